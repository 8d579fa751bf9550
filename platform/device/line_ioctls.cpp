/*
 * Passes single requests straight to the caller's descriptor and keeps no state between calls.
 * Callers get the TIOCM_* masks through the ModemBits functions, so they can test the bits from
 * GetModemBits or build a mask for SetModemBits without the ioctl headers. The modem watcher
 * combines the wait, the counters and the bits in this way.
 */
#include "platform/device/line_ioctls.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace platform::line_ioctls {

namespace {

// Takes the ioctl's return value directly, so no other call can change errno in between.
int Result(int rc) {
    return rc == 0 ? 0 : errno;
}

} // namespace

int GetModemBits(int fd, int& bits) {
    return Result(ioctl(fd, TIOCMGET, &bits));
}

int SetModemBits(int fd, int bits, bool on) {
    // Both requests touch only the lines named in bits: passing the RTS mask with on false drops
    // RTS and leaves DTR as it was.
    return Result(ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits));
}

int ModemBitsDtr() {
    return TIOCM_DTR;
}
int ModemBitsRts() {
    return TIOCM_RTS;
}
int ModemBitsCts() {
    return TIOCM_CTS;
}
int ModemBitsDsr() {
    return TIOCM_DSR;
}
int ModemBitsCarrier() {
    return TIOCM_CD;
}
int ModemBitsRing() {
    return TIOCM_RNG;
}

int GetCounters(int fd, LineCounters& counters) {
    serial_icounter_struct raw{};
    // The kernel fills a local record, so counters keeps its old values on failure.
    if (ioctl(fd, TIOCGICOUNT, &raw) != 0) return errno;
    counters.cts = raw.cts;
    counters.dsr = raw.dsr;
    counters.ring = raw.rng;
    counters.carrier = raw.dcd;
    counters.frame = raw.frame;
    counters.overrun = raw.overrun;
    counters.parity = raw.parity;
    counters.brk = raw.brk;
    counters.bufferOverrun = raw.buf_overrun;
    return 0;
}

int WaitForModemChange(int fd) {
    // A return of 0 does not say which line moved; the caller has to compare snapshots taken
    // before and after.
    return Result(ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG));
}

int OutputQueueBytes(int fd, int& bytes) {
    return Result(ioctl(fd, TIOCOUTQ, &bytes));
}

int TransmitterEmpty(int fd, bool& empty) {
    unsigned int status = 0;
    if (ioctl(fd, TIOCSERGETLSR, &status) != 0) return errno;
    empty = (status & TIOCSER_TEMT) != 0;
    return 0;
}

int SetRs485RtsOnSend(int fd, bool on) {
    serial_rs485 mode{};
    // When on is false the record stays all zero, and the missing SER_RS485_ENABLED is what
    // switches the mode off.
    if (on) mode.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    return Result(ioctl(fd, TIOCSRS485, &mode));
}

int SetBreak(int fd, bool on) {
    return Result(ioctl(fd, on ? TIOCSBRK : TIOCCBRK));
}

} // namespace platform::line_ioctls
