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

struct SerialPortInfo {
    std::string name;   // relative to /dev, as the port opens it: "ttyUSB0"
    std::string driver; // the driver of the hardware behind it ("ftdi_sio", "serial8250"); may be empty
};

// Case-insensitive text order (ASCII letters), ties broken by bytes: "COM10" before "COM2".
bool PortNameLess(std::string_view left, std::string_view right);

// The ports under sysfsRoot ("/sys" on a real system), sorted by PortNameLess. Throws
// std::system_error when the tty class folder cannot be read; no serial hardware gives an empty list.
std::vector<SerialPortInfo> DiscoverSerialPorts(const std::string& sysfsRoot = "/sys");

} // namespace platform
