// Line control and status queries. None checks Connected: on a closed port the call reaches the
// invalid device, fails there, and raises with the system's number.
#include "serial/com_port.h"

namespace {

struct ErrorBit {
    uint32_t bit;
    TComError member;
};

constexpr ErrorBit kErrorBits[] = {
    {platform::CE_FRAME, ceFrame},   {platform::CE_OVERRUN, ceOverrun}, {platform::CE_RXOVER, ceRxOver},
    {platform::CE_TXFULL, ceTxFull}, {platform::CE_BREAK, ceBreak},     {platform::CE_IOE, ceIO},
    {platform::CE_MODE, ceMode},
};

} // namespace

void TCustomComPort::Escape(uint32_t function) {
    if (int error = Device().EscapeCommFunction(function)) throw EComPort(ComErrorCode::EscapeFailed, error);
}

void TCustomComPort::SetDTR(bool on) {
    Escape(on ? platform::SETDTR : platform::CLRDTR);
}
void TCustomComPort::SetRTS(bool on) {
    Escape(on ? platform::SETRTS : platform::CLRRTS);
}
void TCustomComPort::SetBreak(bool on) {
    Escape(on ? platform::SETBREAK : platform::CLRBREAK);
}
void TCustomComPort::SetXonXoff(bool on) {
    Escape(on ? platform::SETXON : platform::SETXOFF);
}

void TCustomComPort::TransmitChar(char character) {
    if (int error = Device().TransmitCommChar(character))
        throw EComPort(ComErrorCode::TransmitCharFailed, error);
}

void TCustomComPort::ClearBuffer(bool input, bool output) {
    uint32_t flags = 0;
    if (input) flags |= platform::PURGE_RXCLEAR;
    if (output) flags |= platform::PURGE_TXCLEAR;
    if (int error = Device().PurgeComm(flags)) throw EComPort(ComErrorCode::PurgeFailed, error);
}

void TCustomComPort::AbortAllAsync() {
    if (int error = Device().PurgeComm(platform::PURGE_TXABORT | platform::PURGE_RXABORT))
        throw EComPort(ComErrorCode::PurgeFailed, error);
}

platform::CommStatus TCustomComPort::QueryStatus(uint32_t& errors, bool queuedOnly) {
    platform::CommStatus status;
    errors = 0;
    const int error = queuedOnly ? Device().ClearCommErrorQueued(errors, &status)
                                 : Device().ClearCommError(errors, &status);
    if (error) throw EComPort(ComErrorCode::ClearErrorFailed, error);
    if (errors & platform::CE_IOE) deviceLost_ = true;
    return status;
}

int32_t TCustomComPort::InputCount() {
    uint32_t errors;
    return static_cast<int32_t>(QueryStatus(errors).InQueue);
}

int32_t TCustomComPort::QueuedInputCount() {
    uint32_t errors;
    return static_cast<int32_t>(QueryStatus(errors, true).InQueue);
}

int32_t TCustomComPort::OutputCount() {
    uint32_t errors;
    return static_cast<int32_t>(QueryStatus(errors).OutQueue);
}

TComStateFlags TCustomComPort::StateFlags() {
    uint32_t errors;
    return TComStateFlags::FromBits(QueryStatus(errors).Flags);
}

TComErrors TCustomComPort::LastErrors() {
    uint32_t errors;
    QueryStatus(errors);
    TComErrors result;
    for (const ErrorBit& entry : kErrorBits)
        if (errors & entry.bit) result.Include(entry.member);
    // A parity error counts only when the driver was asked to check parity.
    if ((errors & platform::CE_RXPARITY) && parity_->Check()) result.Include(ceRxParity);
    return result;
}

TComSignals TCustomComPort::Signals() {
    uint32_t status = 0;
    if (int error = Device().GetCommModemStatus(status))
        throw EComPort(ComErrorCode::ModemStatusFailed, error);
    TComSignals result;
    if (status & platform::MS_CTS_ON) result.Include(csCTS);
    if (status & platform::MS_DSR_ON) result.Include(csDSR);
    if (status & platform::MS_RING_ON) result.Include(csRing);
    if (status & platform::MS_RLSD_ON) result.Include(csRLSD);
    return result;
}
