/*
 * Keeps one process-wide table of pending notices per port name behind a single mutex. Posting
 * fills a port's queue and then calls the hook; taking empties that queue and forgets the port
 * until the next post.
 */
#include "platform/network/port_notices.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct Notices {
    std::mutex mutex;
    std::map<std::string, std::deque<std::string>> byPort;
    PortNoticeHook hook;
};

Notices& AllNotices() {
    static Notices notices;
    return notices;
}

} // namespace

void PostPortNotice(const std::string& port, std::string text) {
    Notices& notices = AllNotices();
    PortNoticeHook hook;
    {
        std::lock_guard lock(notices.mutex);
        auto& queue = notices.byPort[port];
        // At 64 entries the oldest goes first, so the 65th post leaves notices 2 to 65.
        if (queue.size() == kMaxPortNotices) queue.pop_front();
        queue.push_back(std::move(text));
        // Copied under the lock and called after it, so the hook may itself call TakePortNotices
        // without deadlocking on this non-recursive mutex.
        hook = notices.hook;
    }
    if (hook) hook(port);
}

std::vector<std::string> TakePortNotices(const std::string& port) {
    Notices& notices = AllNotices();
    std::lock_guard lock(notices.mutex);
    const auto found = notices.byPort.find(port);
    if (found == notices.byPort.end()) return {};
    std::vector<std::string> taken(std::make_move_iterator(found->second.begin()),
                                   std::make_move_iterator(found->second.end()));
    notices.byPort.erase(found);
    return taken;
}

PortNoticeHook SetPortNoticeHook(PortNoticeHook hook) {
    Notices& notices = AllNotices();
    std::lock_guard lock(notices.mutex);
    return std::exchange(notices.hook, std::move(hook));
}

} // namespace platform
