/*
 * Turns activity on the hot-plug monitor's descriptor into the devicesChanged signal, and hands
 * out one shared notifier per device tree. Only a weak reference is kept here, so the notifier
 * ends with its last holder and the next request makes a new one.
 */
#include "qtsupport/hotplug_notifier.h"

#include <system_error>

namespace qtsupport {

namespace {

long wakeups = 0;

struct SharedNotifier {
    std::weak_ptr<HotplugNotifier> notifier;
    platform::DeviceTree tree;
};

SharedNotifier& Current() {
    static SharedNotifier shared;
    return shared;
}

} // namespace

std::shared_ptr<HotplugNotifier> HotplugNotifier::Shared() {
    SharedNotifier& shared = Current();
    const platform::DeviceTree& tree = platform::CurrentDeviceTree();
    std::shared_ptr<HotplugNotifier> notifier = shared.notifier.lock();
    // After a change of tree, earlier holders keep their old notifier while new callers get
    // another.
    if (notifier && shared.tree.devFolder == tree.devFolder && shared.tree.sysfsRoot == tree.sysfsRoot)
        return notifier;
    try {
        notifier = std::make_shared<HotplugNotifier>(platform::CreateHotplugMonitor(tree));
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Reached only on success, so a failed attempt is not remembered and the next call tries
    // again.
    shared = {notifier, tree};
    return notifier;
}

long HotplugNotifier::Wakeups() {
    return wakeups;
}

HotplugNotifier::HotplugNotifier(std::unique_ptr<platform::HotplugMonitor> monitor)
    : monitor_(std::move(monitor)), notifier_(monitor_->Descriptor(), QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Wake(); });
}

void HotplugNotifier::Wake() {
    ++wakeups;
    if (monitor_->TakeChanges()) emit devicesChanged();
}

} // namespace qtsupport
