#pragma once
// The program's one watcher of serial devices coming and going, on Qt's event loop: the platform's
// hot-plug monitor behind a socket notifier, so that nothing runs while nothing changes. Port lists
// and the reconnecting main window share it.
//
// Threading: GUI thread only.

#include "platform/discovery/hotplug_monitor.h"
#include "platform/runtime/device_tree.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qtsupport {

class HotplugNotifier : public QObject {
    Q_OBJECT
  public:
    // The notifier of the current device tree, made on first use and kept while anyone holds it;
    // null when the tree cannot be watched (lists then stay as they were filled).
    static std::shared_ptr<HotplugNotifier> Shared();

    // How often the notifier has woken since the program started, changes or not (for benchmarks).
    static long Wakeups();

    explicit HotplugNotifier(std::unique_ptr<platform::HotplugMonitor> monitor);

  signals:
    // Devices may have come or gone: look again.
    void devicesChanged();

  private:
    void Wake();

    std::unique_ptr<platform::HotplugMonitor> monitor_;
    QSocketNotifier notifier_;
};

} // namespace qtsupport
