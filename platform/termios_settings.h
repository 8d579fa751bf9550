#pragma once
// Pure termios builders: a device control block in, a termios record edited. Nothing here touches a
// descriptor, so every rule can be tested without a device; the device composes them when it applies
// a control block.

#include "platform/serial_device.h"

#include <cstdint>
#include <termios.h>

namespace platform {

// The raw line the driver needs: no translation, no signals, no echo; receiver on; modem status ignored
// for hang-up (CLOCAL); lines left as they are on close (no HUPCL); parity and framing errors and
// breaks marked in the byte stream (INPCK|PARMRK, and never ISTRIP, IGNPAR, IGNBRK or BRKINT, which
// would strip, drop or turn them into signals); reads return whatever has arrived (VMIN 1, VTIME 0).
void MakeRaw(termios& settings);

// 0 when the block's data bits, parity, stop bits and rate can be expressed, else EINVAL.
int CheckControlBlock(const DeviceControlBlock& block);

// Data bits, parity (mark and space through CMSPAR) and stop bits. 1.5 stop bits exist only with
// 5 data bits, where the UART's CSTOPB means 1.5; every other use of 1.5, and 2 with 5 data bits, is
// refused with EINVAL.
int ApplyFraming(const DeviceControlBlock& block, termios& settings);

// Hardware and software flow control as far as termios has them: CRTSCTS for CTS output flow (it
// always covers RTS input flow too), IXON/IXOFF with the block's XON and XOFF characters. DSR output
// flow, DTR handshake and DSR sensitivity have no termios flag; the device does them in user space.
void ApplyFlowControl(const DeviceControlBlock& block, termios& settings);

// The Bnnn constant of a rate termios knows by name, or B0 when the rate needs an arbitrary-rate
// request (BOTHER).
speed_t SpeedConstantFor(uint32_t rate);
// The rate of a Bnnn constant, or 0 for B0 and unknown constants.
uint32_t RateForSpeedConstant(speed_t speed);

// Validation, framing, flow control and, for a named rate, the speed. Returns EINVAL for a block the
// line cannot take; *needsArbitraryRate tells the caller to set the rate through BOTHER.
int ApplyControlBlock(const DeviceControlBlock& block, termios& settings, bool* needsArbitraryRate);

// The control block a termios record describes, for a device nobody has configured yet.
DeviceControlBlock ControlBlockFromTermios(const termios& settings, uint32_t rate);

} // namespace platform
