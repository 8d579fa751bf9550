// Hot-plug through inotify on folders: the device folder on machines without udevd, and the folders
// of a line that has no device behind it (a pseudo-terminal, a link to one).
#include "platform/discovery/hotplug_monitor.h"
#include "platform/runtime/unique_fd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Nodes and links coming and going, renamed into place, or given other permissions (udev's chmod
// after an add). Never IN_MODIFY or IN_ACCESS: every write to any device node would wake us.
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

class FolderHotplugMonitor final : public HotplugMonitor {
  public:
    // Watches every folder of `folders` and whichever of `laterFolders` exist, looking again for
    // those after each change.
    FolderHotplugMonitor(const std::vector<std::string>& folders, std::vector<std::string> laterFolders)
        : laterFolders_(std::move(laterFolders)) {
        inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!inotify_.valid()) throw std::system_error(errno, std::generic_category(), "inotify_init1");
        for (const std::string& folder : folders)
            if (!Watch(folder)) throw std::system_error(errno, std::generic_category(), "watching " + folder);
        WatchLaterFolders();
    }

    int Descriptor() const override { return inotify_.get(); }

    bool TakeChanges() override {
        bool changed = false;
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
            if (length <= 0) break; // EAGAIN: nothing more pending
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED) {
                    watches_.erase(event->wd);
                    continue;
                }
                changed = true;
            }
        }
        if (changed) WatchLaterFolders();
        return changed;
    }

  private:
    bool Watch(const std::string& folder) {
        const int watch = ::inotify_add_watch(inotify_.get(), folder.c_str(), kEntryEvents | IN_ONLYDIR);
        if (watch < 0) return false;
        watches_[watch] = folder;
        return true;
    }

    void WatchLaterFolders() {
        for (const std::string& path : laterFolders_) {
            bool watched = false;
            for (const auto& [watch, watchedPath] : watches_)
                watched = watched || watchedPath == path;
            if (!watched) Watch(path); // absent for now
        }
    }

    std::vector<std::string> laterFolders_;
    UniqueFd inotify_;
    std::map<int, std::string> watches_;
};

} // namespace

std::unique_ptr<HotplugMonitor> CreateFolderHotplugMonitor(const std::string& devFolder) {
    // The serial link folders appear with the first adapter udev names and go with the last.
    return std::make_unique<FolderHotplugMonitor>(std::vector<std::string>{devFolder},
                                                  std::vector<std::string>{devFolder + "/serial",
                                                                           devFolder + "/serial/by-id",
                                                                           devFolder + "/serial/by-path"});
}

std::unique_ptr<HotplugMonitor> CreatePathHotplugMonitor(const std::string& path) {
    // A link comes back where the user named it (socat makes it again), a pty's own node in the pty
    // folder. A link left behind is not followed to a pty of its old number: another program's
    // terminal gets that number as soon as it is free. The folder may be missing for now.
    return std::make_unique<FolderHotplugMonitor>(
        std::vector<std::string>{},
        std::vector<std::string>{std::filesystem::path(path).parent_path().string()});
}

bool UdevRunning() {
    return ::access("/run/udev/control", F_OK) == 0;
}

std::unique_ptr<HotplugMonitor> CreateHotplugMonitor(const DeviceTree& tree) {
    if (tree.IsMachines() && UdevRunning()) return CreateUdevHotplugMonitor();
    return CreateFolderHotplugMonitor(tree.devFolder);
}

} // namespace platform
