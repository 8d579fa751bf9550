#pragma once
// Thin wrappers over the tty ioctls for modem lines, line counters and the transmitter, each
// returning 0 or errno. Which of them a driver supports differs (a pty has none of the modem ones).

#include <cstdint>

namespace platform::line_ioctls {

// TIOCM_* bits as the kernel reports them.
int GetModemBits(int fd, int& bits);
int SetModemBits(int fd, int bits, bool on);

int ModemBitsDtr();
int ModemBitsRts();
int ModemBitsCts();
int ModemBitsDsr();
int ModemBitsCarrier();
int ModemBitsRing();

// The driver's event counters (TIOCGICOUNT).
struct LineCounters {
    int cts = 0, dsr = 0, ring = 0, carrier = 0;
    int frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
};
int GetCounters(int fd, LineCounters& counters);

// Blocks until one of CTS, DSR, carrier or ring changes (TIOCMIWAIT); EINTR when a signal arrives.
int WaitForModemChange(int fd);

// Bytes still in the driver's transmit queue (TIOCOUTQ).
int OutputQueueBytes(int fd, int& bytes);
// Whether the shift register and FIFO are empty (TIOCSERGETLSR); ENOTTY where the driver cannot say.
int TransmitterEmpty(int fd, bool& empty);

// The driver's RS-485 mode with RTS raised while sending, or off again (TIOCSRS485).
int SetRs485RtsOnSend(int fd, bool on);

int SetBreak(int fd, bool on);

} // namespace platform::line_ioctls
