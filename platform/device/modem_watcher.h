#pragma once
// Waits in the kernel for modem-line changes (TIOCMIWAIT) on a thread of its own, so that an idle line
// costs nothing, and tells which lines moved from the driver's counters (TIOCGICOUNT).
//
// TIOCMIWAIT ignores close() and eventfds; only a signal delivered to the waiting thread ends it, and
// only when the handler was installed without SA_RESTART. Stopping therefore sets a flag and repeats
// the signal until the thread has left, since a signal sent just before it enters the wait is lost.
//
// Threading: the handlers run on the watcher thread; the destructor (any other thread) stops it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class ModemWatcher {
  public:
    // onChange gets the EV_CTS/EV_DSR/EV_RLSD/EV_RING bits of each change; onUnsupported runs once
    // when the driver has no TIOCMIWAIT (the caller then polls the lines instead).
    ModemWatcher(int fd, std::function<void(uint32_t)> onChange, std::function<void()> onUnsupported);
    ModemWatcher(const ModemWatcher&) = delete;
    ModemWatcher& operator=(const ModemWatcher&) = delete;
    ~ModemWatcher();

  private:
    void Run();

    int fd_;
    std::function<void(uint32_t)> onChange_;
    std::function<void()> onUnsupported_;
    std::mutex mutex_;
    std::condition_variable exited_;
    bool stop_ = false;
    bool done_ = false;
    std::thread thread_;
};

} // namespace platform
