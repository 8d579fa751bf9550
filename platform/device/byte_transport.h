#pragma once
// A byte transport: a serial line below the comm semantics. The driver on top (CommDriver) keeps the
// input queue, the pending reads and writes with their time-outs, the event mask and event wait, the
// pending errors, purge and the lost state, and every approximation of a control mode that can be made
// from modem lines alone. A transport moves bytes without blocking, applies line settings, drives and
// reports the modem lines. The termios line, a network port and the test fake are transports.
//
// Threading: the driver calls a transport with the driver's lock held, one call at a time, from any of
// the threads that use the device; a transport needs no lock for those calls. Receive and Send never
// block; the line calls may wait a bounded time (a network server's answer), never without limit.
// Only the sink's calls may come from a thread of the transport's own (a modem-line watcher); they
// take the driver's lock themselves.
//
// Results: 0 on success or a system error number (errno). ENOTSUP from a line call means "this line
// cannot do that": the driver then does without (or does it itself, where it says so).

#include "platform/device/serial_device.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// What a transport tells the driver unasked, from its own threads.
class TransportSink {
  public:
    // Line events (EV_CTS, EV_DSR, EV_RLSD, EV_RING, EV_BREAK, EV_ERR) and the CE_* errors learnt with
    // them, from a notification the transport received: the events are raised as given (EV_ERR with the
    // errors is the transport's to add), the errors made pending.
    virtual void LineEvents(uint32_t events, uint32_t errors) = 0;
    // Something the driver asks of the transport between calls has changed (NotifiesModemChanges,
    // readiness not shown on the descriptor): the driver looks again.
    virtual void Changed() = 0;

  protected:
    ~TransportSink() = default;
};

// One Receive: the data bytes put at the start of the buffer and what was learnt with them.
struct TransportReceived {
    size_t bytes = 0;
    // Events and errors found in the stream (a parity mark, a break, a modem-state notification); the
    // driver adds EV_ERR for line errors and EV_BREAK for CE_BREAK itself.
    uint32_t events = 0;
    uint32_t errors = 0;
    // 0: bytes (maybe none) were taken; EAGAIN: nothing now; anything else: the line is gone (a hang-up,
    // a closed connection), also when some bytes came with it.
    int error = 0;
};

enum class ModemLine { Dtr, Rts };

class ByteTransport {
  public:
    virtual ~ByteTransport() = default;

    // Called once, before any other call. From then until the destructor has returned the transport may
    // call the sink from its own threads.
    virtual int Start(TransportSink& sink) = 0;

    // The descriptor the driver polls: POLLIN when Receive may have something, POLLOUT when Send may
    // take bytes, POLLHUP/POLLERR when the line is gone (a Receive then says so). It stays the same
    // from Start to the destructor.
    virtual int PollDescriptor() const = 0;

    // Takes received data bytes into buffer, never blocking. Data bytes only: line-protocol bytes
    // (telnet commands, error marks) are the transport's; errors found in them come in the result.
    virtual TransportReceived Receive(std::span<uint8_t> buffer) = 0;
    // Hands bytes to the line, never blocking; *sent is how many it took (possibly 0 with EAGAIN). Any
    // error other than EAGAIN means the line is gone.
    virtual int Send(std::span<const uint8_t> bytes, size_t* sent) = 0;

    // The line settings of a control block: rate, data bits, parity, stop bits, CTS/RTS and XON/XOFF
    // flow control, the XON and XOFF characters. What the line cannot carry is refused with EINVAL, and
    // on any failure the line keeps its previous settings. The rate the line really runs at is checked
    // (read back) and a different one is a failure. Parity checking (fParity) and the error character
    // (fErrorChar) are the transport's where it knows which bytes were bad. DTR and RTS levels, DSR
    // flow, DSR sensitivity and dropping NULs (fNull) are the driver's.
    virtual int Configure(const DeviceControlBlock& block) = 0;
    // The settings the line has before anybody configured it (the driver's first GetCommState).
    virtual DeviceControlBlock InitialSettings() const = 0;

    // False for a line without modem lines (a pty, raw TCP): the driver then treats DTR, RTS and the
    // modem status as absent (line commands succeed and do nothing, the status reads all off).
    virtual bool HasModemLines() const = 0;
    virtual int SetModemLine(ModemLine line, bool on) = 0;
    // MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON.
    virtual int GetModemStatus(uint32_t& modemStatus) = 0;
    // True when modem-line changes reach the driver by themselves (the sink, or Receive's events);
    // false when the driver must poll GetModemStatus to see them.
    virtual bool NotifiesModemChanges() const = 0;
    // RTS raised by the line itself while sending (RS-485 direction control); ENOTSUP when the driver
    // has to toggle RTS around its writes.
    virtual int SetRtsToggle(bool on) = 0;

    virtual int SetBreak(bool on) = 0;
    // Output held as after a received XOFF (suspended) or going on as after an XON. The driver holds its
    // own output as well, so ENOTSUP is fine.
    virtual int SuspendOutput(bool suspended) = 0;
    // Drops what the line holds and the driver has not taken yet (input), or has taken but not sent
    // (output).
    virtual int Flush(bool input, bool output) = 0;
    // Bytes Send took that are not on the wire yet, where the line can tell (else 0), and whether the
    // transmitter itself is empty (else true). Together they make "transmit queue empty".
    virtual int OutputQueued(size_t& bytes) = 0;
    virtual bool TransmitterEmpty() = 0;
};

} // namespace platform
