// Links, the open and close notifications, and the Do operations that fire the event handlers.
#include "serial/com_port.h"

#include <algorithm>
#include <utility>

// --- Links

void TCustomComPort::RegisterLink(TComLink* link) {
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end())
        throw EComPort(ComErrorCode::LinkRegistration);
    links_.push_back(link);
    hasLink_ = HasLink();
}

void TCustomComPort::UnRegisterLink(TComLink* link) {
    auto found = std::find(links_.begin(), links_.end(), link);
    if (found == links_.end()) throw EComPort(ComErrorCode::LinkRegistration);
    links_.erase(found);
    hasLink_ = HasLink();
}

void MoveLink(platform::TComponent& owner, TComLink& link, TCustomComPort*& attached, TCustomComPort* port) {
    if (port == attached) return;
    if (TCustomComPort* old = std::exchange(attached, nullptr)) {
        owner.RemoveFreeNotification(old);
        old->UnRegisterLink(&link);
    }
    if (port) {
        port->RegisterLink(&link);
        attached = port;
        owner.FreeNotification(port);
    }
}

bool TCustomComPort::HasLink() const {
    return std::any_of(links_.begin(), links_.end(),
                       [](const TComLink* link) { return bool(link->OnRxBuf); });
}

void TCustomComPort::NotifyLink(TComLinkEvent event) {
    TNotifyEvent TComLink::*member = nullptr;
    switch (event) {
    case leRing:
        member = &TComLink::OnRing;
        break;
    case leTxEmpty:
        member = &TComLink::OnTxEmpty;
        break;
    case leRxFlag:
        member = &TComLink::OnRxFlag;
        break;
    default:
        return;
    }
    ForEachLink([&](TComLink& link) {
        if (TNotifyEvent callback = link.*member) callback(this);
    });
}

void TCustomComPort::SendSignalToLink(TComLinkEvent event, bool on) {
    TComSignalEvent TComLink::*member = nullptr;
    switch (event) {
    case leConn:
        member = &TComLink::OnConn;
        break;
    case leCTS:
        member = &TComLink::OnCTSChange;
        break;
    case leDSR:
        member = &TComLink::OnDSRChange;
        break;
    case leRLSD:
        member = &TComLink::OnRLSDChange;
        break;
    case leRx:
        member = &TComLink::OnRx;
        break;
    case leTx:
        member = &TComLink::OnTx;
        break;
    default:
        return;
    }
    ForEachLink([&](TComLink& link) {
        if (TComSignalEvent callback = link.*member) callback(this, on);
    });
}

void TCustomComPort::TxNotifyLink(const char* buffer, int32_t count) {
    ForEachLink([&](TComLink& link) {
        if (TRxBufEvent callback = link.OnTxBuf) callback(this, buffer, count);
    });
}

// --- Open and close notifications

void TCustomComPort::CallBeforeOpen() {
    DoBeforeOpen();
}

void TCustomComPort::CallAfterOpen() {
    SendSignalToLink(leConn, true);
    DoAfterOpen();
    CheckSignals(true);
}

void TCustomComPort::CallBeforeClose() {
    CheckSignals(false);
    DoBeforeClose();
}

void TCustomComPort::CallAfterClose() {
    SendSignalToLink(leConn, false);
    DoAfterClose();
}

void TCustomComPort::CheckSignals(bool open) {
    if (open) {
        // A notification that processes pending events may run a click that closes the port.
        const uint32_t session = OpenSession();
        for (void (TCustomComPort::*call)() : {&TCustomComPort::CallCTSChange, &TCustomComPort::CallDSRChange,
                                               &TCustomComPort::CallRLSDChange}) {
            if (OpenSession() != session) return;
            (this->*call)();
        }
        return;
    }
    SendSignalToLink(leCTS, false);
    SendSignalToLink(leDSR, false);
    SendSignalToLink(leRLSD, false);
    DoCTSChange(false);
    DoDSRChange(false);
    DoRLSDChange(false);
}

void TCustomComPort::SignalChanged(TComSignal signal, TComLinkEvent event,
                                   void (TCustomComPort::*fire)(bool)) {
    // The level when the query runs: a change and its quick return may both report the same level.
    const bool on = Signals().Contains(signal);
    SendSignalToLink(event, on);
    (this->*fire)(on);
}

void TCustomComPort::CallCTSChange() {
    SignalChanged(csCTS, leCTS, &TCustomComPort::DoCTSChange);
}
void TCustomComPort::CallDSRChange() {
    SignalChanged(csDSR, leDSR, &TCustomComPort::DoDSRChange);
}
void TCustomComPort::CallRLSDChange() {
    SignalChanged(csRLSD, leRLSD, &TCustomComPort::DoRLSDChange);
}

// --- Do operations

namespace {

// A copy, so a handler may reassign itself while it runs.
template <typename Handler, typename... Args> void Fire(const Handler& handler, Args&&... args) {
    if (Handler copy = handler) copy(std::forward<Args>(args)...);
}

} // namespace

void TCustomComPort::DoAfterClose() {
    Fire(OnAfterClose, this);
}
void TCustomComPort::DoAfterOpen() {
    Fire(OnAfterOpen, this);
}
void TCustomComPort::DoBeforeClose() {
    Fire(OnBeforeClose, this);
}
void TCustomComPort::DoBeforeOpen() {
    Fire(OnBeforeOpen, this);
}
void TCustomComPort::DoRxChar(int32_t count) {
    Fire(OnRxChar, this, count);
}
void TCustomComPort::DoRxBuf(const char* buffer, int32_t count) {
    Fire(OnRxBuf, this, buffer, count);
}
void TCustomComPort::DoTxEmpty() {
    Fire(OnTxEmpty, this);
}
void TCustomComPort::DoBreak() {
    Fire(OnBreak, this);
}
void TCustomComPort::DoRing() {
    Fire(OnRing, this);
}
void TCustomComPort::DoRxFlag() {
    Fire(OnRxFlag, this);
}
void TCustomComPort::DoCTSChange(bool on) {
    Fire(OnCTSChange, this, on);
}
void TCustomComPort::DoDSRChange(bool on) {
    Fire(OnDSRChange, this, on);
}
void TCustomComPort::DoError(TComErrors errors) {
    Fire(OnError, this, errors);
}
void TCustomComPort::DoRLSDChange(bool on) {
    Fire(OnRLSDChange, this, on);
}
void TCustomComPort::DoRx80Full() {
    Fire(OnRx80Full, this);
}
void TCustomComPort::DoDeviceLost() {
    Fire(OnDeviceLost, this);
}
