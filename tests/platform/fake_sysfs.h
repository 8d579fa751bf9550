#pragma once
// A sysfs tree of the shape the kernel builds, in a temporary folder, for port discovery tests.

#include "tests/platform/temporary_folder.h"

#include <filesystem>
#include <string>

// A sysfs tree of the shape the kernel builds: devices under devices/, buses with their drivers under
// bus/, and class/tty holding a link per tty whose "device" link leads to the hardware.
class FakeSysfs {
  public:
    std::string Root() const { return folder_.Path().string(); }

    // A device folder with its subsystem and, when given, its driver.
    std::filesystem::path Device(const std::string& path, const std::string& subsystem,
                                 const std::string& driver = "") {
        std::filesystem::path device = folder_.Path() / "devices" / path;
        std::filesystem::create_directories(device);
        std::filesystem::path bus = folder_.Path() / "bus" / subsystem;
        std::filesystem::create_directories(bus / "drivers");
        std::filesystem::create_symlink(bus, device / "subsystem");
        if (!driver.empty()) {
            std::filesystem::create_directories(bus / "drivers" / driver);
            std::filesystem::create_symlink(bus / "drivers" / driver, device / "driver");
        }
        return device;
    }

    // A tty under the given device (none for a virtual one), with a "type" attribute when given.
    void Tty(const std::string& name, const std::filesystem::path& device, const std::string& type = "") {
        std::filesystem::path tty =
            device.empty() ? folder_.Path() / "devices/virtual/tty" / name : device / "tty" / name;
        std::filesystem::create_directories(tty);
        if (!device.empty()) std::filesystem::create_symlink(device, tty / "device");
        if (!type.empty()) WriteWholeFile((tty / "type").string(), type + "\n");
        std::filesystem::create_directories(folder_.Path() / "class/tty");
        std::filesystem::create_symlink(tty, folder_.Path() / "class/tty" / name);
    }

  private:
    TemporaryFolder folder_;
};
