#pragma once
// A sysfs tree of the shape the kernel builds, in a temporary folder, for port discovery tests.

#include "tests/support/temporary_folder.h"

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

    // A small attribute file of a device, as sysfs shows it: the value and a line end.
    void Attribute(const std::filesystem::path& device, const std::string& name, const std::string& value) {
        WriteWholeFile((device / name).string(), value + "\n");
    }

    // A USB serial adapter on USB port usbPort ("1-1"): the USB device with its vendor, product,
    // model and serial number (none when empty), interface 0, and the usb-serial port with its tty.
    void UsbAdapter(const std::string& tty, const std::string& usbPort, const std::string& serial,
                    const std::string& model = "FT232R USB UART") {
        const std::string usbPath = "pci0000:00/usb1/" + usbPort;
        std::filesystem::path usbDevice = folder_.Path() / "devices" / usbPath;
        if (!std::filesystem::exists(usbDevice / "idVendor")) {
            usbDevice = Device(usbPath, "usb", "usb");
            Attribute(usbDevice, "idVendor", "0403");
            Attribute(usbDevice, "idProduct", "6001");
            Attribute(usbDevice, "manufacturer", "FTDI");
            Attribute(usbDevice, "product", model);
            if (!serial.empty()) Attribute(usbDevice, "serial", serial);
            std::filesystem::path interface = Device(usbPath + "/" + usbPort + ":1.0", "usb", "ftdi_sio");
            Attribute(interface, "bInterfaceNumber", "00");
        }
        Tty(tty, Device(usbPath + "/" + usbPort + ":1.0/" + tty, "usb-serial", "ftdi_sio"));
    }

    // Takes a USB adapter away again, as the kernel does when it is unplugged.
    void RemoveUsbAdapter(const std::string& tty, const std::string& usbPort) {
        std::filesystem::remove(folder_.Path() / "class/tty" / tty);
        std::filesystem::remove_all(folder_.Path() / "devices/pci0000:00/usb1" / usbPort);
    }

  private:
    TemporaryFolder folder_;
};
