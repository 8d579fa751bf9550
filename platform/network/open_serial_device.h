#pragma once
// The opener of a port by its name: a network port name gets the network transport, anything else a
// termios line. It lives with the network ports because it is the one place that sees both.

#include "platform/device/serial_device.h"

#include <memory>
#include <string>

namespace platform {

// Opens a serial device by port name: an absolute path as it stands, "COMn" (n >= 1) as
// /dev/ttyS(n-1), anything else below /dev/ (the device tree's folder, platform/runtime/device_tree.h).
// Returns the device, or null with *error set.
std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& portName, int* error);

// Maps a port name to the device path OpenSerialDevice uses.
std::string DevicePathForPort(const std::string& portName);

} // namespace platform
