#pragma once
// Pure termios builders: a device control block in, a termios record edited. Nothing here touches a
// descriptor, so every rule can be tested without a device; the device composes them when it applies
// a control block.

#include "platform/device/serial_device.h"

#include <cstdint>
#include <termios.h>

namespace platform {

// The raw line the driver needs: no translation, no signals, no echo; receiver on; modem status ignored
// for hang-up (CLOCAL); lines left as they are on close (no HUPCL); no parity check and breaks ignored
// (IGNBRK, never INPCK or PARMRK), which keeps n_tty on its fast raw path; reads return whatever has
// arrived (VMIN 1, VTIME 0).
void MakeRaw(termios& settings);

// Whether the block asks for errors to be marked at their position in the byte stream: only when it
// asks for parity checking (fParity), since marking takes n_tty off its fast path.
bool MarksErrorsInBand(const DeviceControlBlock& block);

// With parity checking, bad bytes and breaks are marked in the stream (INPCK|PARMRK, IGNBRK cleared;
// never ISTRIP, IGNPAR or BRKINT, which would strip, drop or turn them into signals); without it the
// line stays as MakeRaw left it.
void ApplyErrorMarking(const DeviceControlBlock& block, termios& settings);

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

// Validation, framing, flow control, error marking and, for a named rate, the speed of both directions
// (an input rate left from an arbitrary rate is dropped, so input follows output). Returns EINVAL for a
// block the line cannot take; *needsArbitraryRate tells the caller to set the rate through BOTHER.
int ApplyControlBlock(const DeviceControlBlock& block, termios& settings, bool* needsArbitraryRate);

// The control block a termios record describes, for a device nobody has configured yet.
DeviceControlBlock ControlBlockFromTermios(const termios& settings, uint32_t rate);

} // namespace platform
