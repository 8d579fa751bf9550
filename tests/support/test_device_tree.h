#pragma once
// A device tree of the test's own, made current while it lives: a device folder whose nodes are
// symbolic links to pseudo-terminals, and a fake sysfs describing them as USB serial adapters.
// Plugging makes the sysfs entry first and the node last, as the kernel and devtmpfs do; unplugging
// takes the node away first.

#include "platform/runtime/device_tree.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <string>

class TestDeviceTree {
  public:
    TestDeviceTree() {
        std::filesystem::create_directories(devices_.Path() / "dev");
        std::filesystem::create_directories(std::filesystem::path(sysfs_.Root()) / "class/tty");
        previous_ = platform::SetDeviceTree({DevFolder(), sysfs_.Root()});
    }
    ~TestDeviceTree() { platform::SetDeviceTree(previous_); }
    TestDeviceTree(const TestDeviceTree&) = delete;
    TestDeviceTree& operator=(const TestDeviceTree&) = delete;

    std::string DevFolder() const { return (devices_.Path() / "dev").string(); }
    FakeSysfs& Sysfs() { return sysfs_; }

    // An adapter with serial number serial on USB port usbPort, its line the pty slave at target.
    void Plug(const std::string& tty, const std::string& target, const std::string& serial,
              const std::string& usbPort = "1-1") {
        sysfs_.UsbAdapter(tty, usbPort, serial);
        std::filesystem::create_symlink(target, std::filesystem::path(DevFolder()) / tty);
    }
    void Unplug(const std::string& tty, const std::string& usbPort = "1-1") {
        std::filesystem::remove(std::filesystem::path(DevFolder()) / tty);
        sysfs_.RemoveUsbAdapter(tty, usbPort);
    }

  private:
    TemporaryFolder devices_;
    FakeSysfs sysfs_;
    platform::DeviceTree previous_;
};
