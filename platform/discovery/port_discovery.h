#pragma once
// Finds the serial ports of this machine in sysfs: every tty with a device behind it (USB serial and
// ACM adapters, platform UARTs, legacy ttyS ports that have a UART), leaving out virtual terminals,
// pseudo-terminals and the placeholder ttyS ports that kernels register without hardware. Reads sysfs
// only; no device is opened.
//
// Threading: any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What tells one adapter from another whatever name the kernel gives it (ttyUSB0 today, ttyUSB1 after
// a replug while the old name was still held). Each part is empty when unknown.
struct DeviceIdentity {
    std::string usbSerial; // "0403:6001:A50285BI:00": vendor, product, serial number, interface
    std::string byId;      // the name of udev's serial/by-id link to it
    std::string byPath;    // udev's serial/by-path link name, else the hardware's place in sysfs

    bool Empty() const { return usbSerial.empty() && byId.empty() && byPath.empty(); }
    // The strongest part, for people: the by-id name, the serial number's identity, or the path.
    std::string Text() const;
};

// Whether two identities name the same device: compared by the strongest part both have (USB serial
// number, by-id link, path); identities that share no part are different devices.
bool SameDevice(const DeviceIdentity& left, const DeviceIdentity& right);

struct SerialPortInfo {
    std::string name;        // relative to the device folder, as the port opens it: "ttyUSB0"
    std::string driver;      // the driver of the hardware behind it ("ftdi_sio", "serial8250"); may be empty
    std::string description; // a USB adapter's product and serial number: "FT232R USB UART (A50285BI)"
    DeviceIdentity identity;
};

// Case-insensitive text order (ASCII letters), ties broken by bytes: "COM10" before "COM2".
bool PortNameLess(std::string_view left, std::string_view right);

// The ports under sysfsRoot ("/sys" on a real system), sorted by PortNameLess, with the by-id and
// by-path links found below devFolder/serial. Throws std::system_error when the tty class folder
// cannot be read; no serial hardware gives an empty list.
std::vector<SerialPortInfo> DiscoverSerialPorts(const std::string& sysfsRoot = "/sys",
                                                const std::string& devFolder = "/dev");

} // namespace platform
