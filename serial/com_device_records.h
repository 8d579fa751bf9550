#pragma once
// The device records a port's settings turn into: pure functions, settings in, record out.

#include "platform/device/serial_device.h"

class TCustomComPort;
class TComTimeouts;

// The control block of the port's line, flow-control, parity and buffer settings; every field not
// set from them is zero.
platform::DeviceControlBlock BuildDeviceControlBlock(const TCustomComPort& port);

// The five timeouts in device order; -1 becomes MAXDWORD.
platform::CommTimeouts BuildCommTimeouts(const TComTimeouts& timeouts);
