// Hot-plug through libudev's monitor, for machines where udevd runs.
#include "platform/discovery/hotplug_monitor.h"

#include <libudev.h>
#include <system_error>

namespace platform {

namespace {

class UdevHotplugMonitor final : public HotplugMonitor {
  public:
    UdevHotplugMonitor() : udev_(udev_new()) {
        if (!udev_) throw std::system_error(ENOMEM, std::generic_category(), "udev_new");
        // "udev", not "kernel": udevd's events come after its rules made the node, links and mode.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) Fail(errno, "udev_monitor_new_from_netlink");
        if (int error = udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr); error < 0)
            Fail(-error, "udev_monitor_filter_add_match_subsystem_devtype");
        if (int error = udev_monitor_enable_receiving(monitor_); error < 0)
            Fail(-error, "udev_monitor_enable_receiving");
    }
    ~UdevHotplugMonitor() override { Release(); }

    int Descriptor() const override { return udev_monitor_get_fd(monitor_); }

    bool TakeChanges() override {
        bool changed = false;
        // The monitor's socket is non-blocking: null once nothing is pending.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            changed = true;
            udev_device_unref(device);
        }
        return changed;
    }

  private:
    [[noreturn]] void Fail(int error, const char* what) {
        Release();
        throw std::system_error(error, std::generic_category(), what);
    }
    void Release() {
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
        monitor_ = nullptr;
        udev_ = nullptr;
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

} // namespace

std::unique_ptr<HotplugMonitor> CreateUdevHotplugMonitor() {
    return std::make_unique<UdevHotplugMonitor>();
}

} // namespace platform
