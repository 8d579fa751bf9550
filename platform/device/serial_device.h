#pragma once
// The serial device as the port engine sees it: a control block, timeouts, driver queues, an event
// mask with an overlapped event wait, overlapped reads and writes, purge, error and modem status, and
// escape functions. One interface; the comm driver (comm_driver.h) over its transports (the termios
// line, a network port, the test fake's line) stands behind it.
//
// Threading: every call may come from any thread (the UI thread and a port's event thread use one
// device at the same time); implementations serialise internally. Overlapped operations complete on
// the device's own thread and signal the record's event.
//
// Results: every call returns 0 on success or a system error number (errno). Overlapped starts also
// return kIoPending; GetOverlappedResult without waiting returns kIoIncomplete while in progress.

#include "platform/runtime/waitable_event.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

inline constexpr int kIoIncomplete = 996;
inline constexpr int kIoPending = 997;

// Device control block: the line settings in one record.
struct DeviceControlBlock {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 0;
    uint32_t Flags = 0; // see namespace dcb
    uint16_t Reserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;   // NOPARITY .. SPACEPARITY
    uint8_t StopBits = 0; // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    uint16_t Reserved1 = 0;

    bool operator==(const DeviceControlBlock&) const = default;
};

namespace dcb {
inline constexpr uint32_t fBinary = 0x0001;
inline constexpr uint32_t fParity = 0x0002;
inline constexpr uint32_t fOutxCtsFlow = 0x0004;
inline constexpr uint32_t fOutxDsrFlow = 0x0008;
inline constexpr uint32_t fDtrControlShift = 4; // two bits: DTR_CONTROL_*
inline constexpr uint32_t fDtrControlMask = 0x0030;
inline constexpr uint32_t fDsrSensitivity = 0x0040;
inline constexpr uint32_t fTXContinueOnXoff = 0x0080;
inline constexpr uint32_t fOutX = 0x0100;
inline constexpr uint32_t fInX = 0x0200;
inline constexpr uint32_t fErrorChar = 0x0400;
inline constexpr uint32_t fNull = 0x0800;
inline constexpr uint32_t fRtsControlShift = 12; // two bits: RTS_CONTROL_*
inline constexpr uint32_t fRtsControlMask = 0x3000;
inline constexpr uint32_t fAbortOnError = 0x4000;
} // namespace dcb

inline constexpr uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
inline constexpr uint32_t DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr uint32_t RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                          RTS_CONTROL_TOGGLE = 3;

// Timeouts in milliseconds; 0xFFFFFFFF in the interval with both read totals 0 means "return at once
// with what is queued".
struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;

    bool operator==(const CommTimeouts&) const = default;
};
inline constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

// Status record of ClearCommError. Flags bits 0..6: CTS hold, DSR hold, RLSD hold, XOFF hold,
// XOFF sent, EOF, character transmitted ahead (TransmitCommChar pending).
struct CommStatus {
    uint32_t Flags = 0;
    uint32_t InQueue = 0;  // bytes received and not yet read
    uint32_t OutQueue = 0; // bytes not yet sent
};

// Pending line errors (ClearCommError reports and clears them). CE_IOE is the exception: it means the
// device is gone (hung up, unplugged) and is reported by every ClearCommError until the device is closed.
inline constexpr uint32_t CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008,
                          CE_BREAK = 0x0010, CE_TXFULL = 0x0100, CE_IOE = 0x0400, CE_MODE = 0x8000;

// Device events (event mask and WaitCommEvent result).
inline constexpr uint32_t EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008,
                          EV_DSR = 0x0010, EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080,
                          EV_RING = 0x0100, EV_RX80FULL = 0x0400;
// The line went away (hung up, unplugged, connection dropped): raised once per loss with EV_ERR, for a
// waiter that asks for it whether or not it asks for errors.
inline constexpr uint32_t EV_LOST = 0x10000;

// Modem status (GetCommModemStatus).
inline constexpr uint32_t MS_CTS_ON = 0x0010, MS_DSR_ON = 0x0020, MS_RING_ON = 0x0040, MS_RLSD_ON = 0x0080;

// EscapeCommFunction codes.
inline constexpr uint32_t SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6,
                          SETBREAK = 8, CLRBREAK = 9;

// PurgeComm flags.
inline constexpr uint32_t PURGE_TXABORT = 0x0001, PURGE_RXABORT = 0x0002, PURGE_TXCLEAR = 0x0004,
                          PURGE_RXCLEAR = 0x0008;

// An overlapped operation: the caller owns the record and its event and keeps both alive until the
// operation has ended. The device fills the result and then signals the event.
struct Overlapped {
    WaitableEvent* event = nullptr;
    // Written by the device; read through GetOverlappedResult.
    std::atomic<bool> pending{false};
    std::atomic<uint32_t> transferred{0};
    std::atomic<int> error{0};
    // Set by a caller that will wait for this operation in GetOverlappedResult (with wait) as soon as
    // it has started it: a device that serves its line from the waiting thread then leaves it to that
    // thread and wakes nobody else.
    bool waiterServes = false;
    // Set by a caller that waits for this event wait in its own event loop, watching WatchDescriptor,
    // instead of in GetOverlappedResult: the line is then left to that caller alone.
    bool waiterWatches = false;
};

class SerialDevice {
  public:
    virtual ~SerialDevice() = default;

    virtual int SetCommState(const DeviceControlBlock& block) = 0;
    virtual int GetCommState(DeviceControlBlock& block) = 0;
    virtual int SetCommTimeouts(const CommTimeouts& timeouts) = 0;
    virtual int GetCommTimeouts(CommTimeouts& timeouts) = 0;
    virtual int SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) = 0;

    virtual int SetCommMask(uint32_t mask) = 0;
    virtual int GetCommMask(uint32_t& mask) = 0;
    // Completes when an event of the mask occurs (its bits go to *mask) or the mask is changed
    // (*mask becomes 0). *mask and the record must stay valid until then.
    virtual int WaitCommEvent(uint32_t* mask, Overlapped& overlapped) = 0;

    // Starts a transfer; returns 0 when it completed at once (count in *done), kIoPending when it
    // runs on, or an error. buffer must stay valid until the transfer ends.
    virtual int ReadFile(void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) = 0;
    virtual int WriteFile(const void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) = 0;
    virtual int GetOverlappedResult(Overlapped& overlapped, uint32_t& transferred, bool wait) = 0;

    virtual int PurgeComm(uint32_t flags) = 0;
    virtual int ClearCommError(uint32_t& errors, CommStatus* status) = 0;
    // ClearCommError as the receive path asks it, right after an event wait announced received data:
    // while an event wait looks after the line, the queue is counted as it is, with no look at the line
    // (whatever came since is the next wait's news).
    virtual int ClearCommErrorQueued(uint32_t& errors, CommStatus* status) {
        return ClearCommError(errors, status);
    }
    virtual int GetCommModemStatus(uint32_t& modemStatus) = 0;
    virtual int EscapeCommFunction(uint32_t function) = 0;
    virtual int TransmitCommChar(char character) = 0;

    // For a caller that waits for an event wait in its own event loop (started with `waiterWatches`): a
    // descriptor that is readable whenever that wait needs the caller (the line has input for it, or the
    // wait has ended); -1 when the device offers none.
    virtual int WatchDescriptor() { return -1; }
    // Called by that caller when the descriptor is readable: takes what the line has, as a thread waiting
    // in the device would. GetOverlappedResult without wait then tells whether the wait has ended.
    virtual void ServeWatch() {}
};

// The device of a closed port: every call fails with EBADF, as calls on an invalid handle do.
SerialDevice& InvalidDevice();

} // namespace platform
