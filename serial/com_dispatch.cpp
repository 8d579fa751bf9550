// The event thread's life on the port, the dispatch of each device event, the receive path and the
// hidden window's procedure.
#include "platform/runtime/application_exception.h"
#include "serial/com_port.h"
#include "serial/com_thread.h"

#include <memory>

// --- The event thread

void TCustomComPort::CreateEventThread() {
    if (syncMethod_ == smWindowSync)
        window_ = std::make_unique<platform::MessageWindow>(
            [this](const platform::Message& message) { return WindowMethod(message); });
    const uint32_t serial = ++eventThreadSerial_;
    try {
        eventThread_ = std::make_unique<TComThread>(
            *this, serial, window_ ? window_->Handle() : platform::MessageWindowHandle{});
    } catch (...) {
        window_.reset();
        throw;
    }
    threadCreated_ = true;
}

void TCustomComPort::DestroyEventThread() {
    // From here on no batch of this thread dispatches anything, also one the wait below serves.
    ++eventThreadSerial_;
    std::unique_ptr<TComThread> thread = std::move(eventThread_);
    threadCreated_ = false;
    thread.reset();
    window_.reset();
}

void TCustomComPort::JoinOrphanedEventThread() {
    if (orphanedEventThread_.joinable() && orphanedEventThread_.get_id() != std::this_thread::get_id())
        orphanedEventThread_.join();
}

// --- Dispatch of each device event

void TCustomComPort::CallError() {
    TComErrors errors = LastErrors();
    // A lost line reports ceIO on every query; it is announced once, later batches carry only news.
    const bool announce = deviceLost_ && !lossAnnounced_.exchange(true);
    if (announce)
        errors.Include(ceIO);
    else if (deviceLost_)
        errors.Exclude(ceIO);
    if (!errors.Empty()) DoError(errors);
    if (announce) CallDeviceLost();
}

void TCustomComPort::CallLineLost() {
    deviceLost_ = true;
    if (!lossAnnounced_.exchange(true)) CallDeviceLost();
}

void TCustomComPort::CallDeviceLost() {
    ForEachLink([&](TComLink& link) {
        if (TNotifyEvent callback = link.OnDeviceLost) callback(this);
    });
    DoDeviceLost();
}

void TCustomComPort::CallRxChar() {
    int32_t count = QueuedInputCount();
    if (count <= 0) return;
    const uint32_t session = OpenSession();
    SendSignalToLink(leRx, true);
    // Closed by the notification (a lamp's event processing ran a click): nothing left to read.
    if (OpenSession() != session) return;
    if (!TriggersOnRxChar()) {
        // One read of everything waiting and one buffer for every receiver; it is freed on the way out,
        // also when a callback raises. The receivers get the count actually read, so a queue that
        // shrank meanwhile never hands out bytes that were not read.
        std::unique_ptr<char[]> buffer;
        int32_t got = 0;
        auto readOnce = [&] {
            buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(count));
            got = Read(buffer.get(), count);
            if (got > 0) DoRxBuf(buffer.get(), got);
        };
        ForEachLink([&](TComLink& link) {
            TRxBufEvent callback = link.OnRxBuf;
            if (!callback) return;
            if (!buffer) readOnce();
            if (got > 0) callback(this, buffer.get(), got);
        });
        if (!buffer && !triggersOnRxChar_) readOnce();
        if (buffer) count = 0;
    }
    if (count > 0) DoRxChar(count);
}

void TCustomComPort::CallTxEmpty() {
    SendSignalToLink(leTx, false);
    NotifyLink(leTxEmpty);
    DoTxEmpty();
}

void TCustomComPort::CallBreak() {
    DoBreak();
}

void TCustomComPort::CallRing() {
    NotifyLink(leRing);
    DoRing();
}

void TCustomComPort::CallRxFlag() {
    NotifyLink(leRxFlag);
    DoRxFlag();
}

void TCustomComPort::CallRx80Full() {
    DoRx80Full();
}

// --- The hidden window

intptr_t TCustomComPort::WindowMethod(const platform::Message& message) {
    if (message.id != kComEventMessage) return platform::DefaultWindowProcedure(message);
    // Release the event thread at once: it may queue the next event while this one is handled.
    if (platform::InSendMessage()) platform::ReplyMessage(0);
    if (!connected_ || !threadCreated_ || closing_) return 0;
    try {
        DispatchEventBit(*this, message.wParam);
    } catch (...) {
        platform::HandleApplicationException(std::current_exception());
    }
    return 0;
}
