#pragma once
// Tells when serial devices may have come or gone, without polling: a descriptor that becomes
// readable on a change, for the caller's own event loop (Qt's socket notifier, poll()). Nothing
// wakes while nothing changes.
//
// - Where udevd runs, libudev's monitor of the tty subsystem: udevd reports a device once its
//   rules have run, so its node, its serial/by-id and by-path links and its permissions are there.
// - Otherwise inotify on the device folder and on its serial, serial/by-id and serial/by-path
//   folders (added as they appear): devtmpfs creates and removes the nodes itself.
//
// Threading: one thread at a time; the descriptor may be polled from any thread.

#include "platform/runtime/device_tree.h"

#include <memory>
#include <string>

namespace platform {

class HotplugMonitor {
  public:
    virtual ~HotplugMonitor() = default;
    // Readable while changes are pending.
    virtual int Descriptor() const = 0;
    // Takes every pending change without blocking; true when a device node or link may have come,
    // gone or changed its permissions.
    virtual bool TakeChanges() = 0;
};

// True when udevd is running (its control socket exists).
bool UdevRunning();

// For the machine's own tree with udevd running, libudev's monitor; otherwise inotify on the tree's
// device folder. Throws std::system_error when the monitor cannot be set up.
std::unique_ptr<HotplugMonitor> CreateHotplugMonitor(const DeviceTree& tree);

// inotify on devFolder and its serial link folders.
std::unique_ptr<HotplugMonitor> CreateFolderHotplugMonitor(const std::string& devFolder);
// inotify on the folder of path: for a line with no device behind it (a pty, a link to one such as
// socat makes), which tells nothing to udev or to the device folder.
std::unique_ptr<HotplugMonitor> CreatePathHotplugMonitor(const std::string& path);
// libudev's monitor of udevd's tty events; throws std::system_error when libudev refuses.
std::unique_ptr<HotplugMonitor> CreateUdevHotplugMonitor();

} // namespace platform
