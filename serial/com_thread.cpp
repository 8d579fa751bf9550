#include "serial/com_thread.h"

#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_port.h"
#include "serial/com_thread_priority.h"

namespace {

// Errors first: reading the input count also clears the device's error flags.
struct DispatchStep {
    uint32_t bit;
    void (TCustomComPort::*call)();
};
constexpr DispatchStep kDispatchOrder[] = {
    {platform::EV_ERR, &TCustomComPort::CallError},
    // After the error, which announces a loss to a port that asks for errors.
    {platform::EV_LOST, &TCustomComPort::CallLineLost},
    {platform::EV_RXCHAR, &TCustomComPort::CallRxChar},
    {platform::EV_TXEMPTY, &TCustomComPort::CallTxEmpty},
    {platform::EV_BREAK, &TCustomComPort::CallBreak},
    {platform::EV_RING, &TCustomComPort::CallRing},
    {platform::EV_CTS, &TCustomComPort::CallCTSChange},
    {platform::EV_DSR, &TCustomComPort::CallDSRChange},
    {platform::EV_RXFLAG, &TCustomComPort::CallRxFlag},
    {platform::EV_RLSD, &TCustomComPort::CallRLSDChange},
    {platform::EV_RX80FULL, &TCustomComPort::CallRx80Full},
};

// A wait the device should end at once when the mask is cleared; past this it is given up.
constexpr int64_t kEventWaitEndGuardMs = 2000;

} // namespace

void DispatchEventBit(TCustomComPort& port, uintptr_t bit) {
    for (const DispatchStep& step : kDispatchOrder)
        if (step.bit == bit) return (port.*step.call)();
}

TComThread::TComThread(TCustomComPort& port, uint32_t serial, platform::MessageWindowHandle window)
    : port_(port), serial_(serial), syncMethod_(port.SyncMethod()), priority_(port.EventThreadPriority()),
      initialBatch_(EventsToMask(port.Events() & TComEvents{evError, evRxChar})), window_(std::move(window)),
      shared_(std::make_shared<Shared>()) {
    shared_->overlapped.event = &shared_->waitEvent;
    // A failure shows as a wait that fails or never completes; the thread stays stoppable either way.
    // The loss of the line is asked for always: the program must learn that its device is gone.
    port_.Device().SetCommMask(EventsToMask(port_.Events()) | platform::EV_LOST);
    if (syncMethod_ == smThreadSync) {
        const std::weak_ptr<Shared> shared = shared_;
        watch_ = platform::WatchOnUiThread(port_.Device().WatchDescriptor(), [this, shared] {
            if (!shared.expired()) WatchReady();
        });
    }
    if (watch_) {
        StartWatching();
        return;
    }
    shared_->overlapped.waiterServes = true; // Execute waits for it inside the device at once
    thread_ = std::thread([this] { Execute(); });
}

TComThread::~TComThread() {
    Stop();
    if (watch_) {
        // Perhaps from inside a batch's dispatch (a handler closing its port): WatchReady finds itself
        // orphaned when the dispatch returns. Stop ended the wait, so its record may go.
        shared_->orphaned = true;
        watch_.reset();
        if (shared_->overlapped.pending) port_.abandonedEventWait_ = shared_;
        port_.Device().PurgeComm(platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR);
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Closed by a handler on the event thread itself (smNone): the thread finds itself orphaned
        // when the dispatch returns and ends without touching this object or the device again. It is
        // still inside the port's dispatch, so the port keeps it to join before reopening or going.
        shared_->orphaned = true;
        port_.JoinOrphanedEventThread();
        if (port_.orphanedEventThread_.joinable()) port_.orphanedEventThread_.detach();
        port_.orphanedEventThread_ = std::move(thread_);
        return;
    }
    // Serve the thread while it may be blocked on the UI thread; a handler of its own batch that closes
    // the port has it released at once.
    platform::WaitWhileServing(shared_->finished, platform::kInfinite, thread_.get_id());
    thread_.join();
    if (shared_->waitAbandoned) port_.abandonedEventWait_ = shared_;
}

void TComThread::Stop() {
    shared_->stop.Set();
    // Ends an event wait in progress (the thread waits inside the device).
    port_.Device().SetCommMask(0);
    std::this_thread::yield();
}

void TComThread::Execute() {
    ApplyThreadPriority(priority_);
    const std::shared_ptr<Shared> shared = shared_;
    platform::SerialDevice& device = port_.Device();
    bool pending = false;
    // Data (or an error) that came between opening and setting the mask raised no event, and a queue
    // that filled meanwhile would never raise one: the first batch looks at the queue unasked.
    batch_ = initialBatch_;
    if (batch_ != 0) {
        DispatchComMsg();
        if (shared->orphaned) return;
    }
    while (!shared->stop.IsSet()) {
        // Reset here, not only by the device: a start that fails leaves the event unsignalled, so the
        // thread sleeps until it is stopped instead of spinning on a device that refuses every wait.
        shared->waitEvent.Reset();
        const int started = device.WaitCommEvent(&shared->mask, shared->overlapped);
        if (started != 0 && started != platform::kIoPending) {
            shared->stop.Wait();
            break;
        }
        // The wait is made in the device, which then serves the line from this thread: nothing stands
        // between the line and this thread. Stop ends it by clearing the event mask.
        pending = true;
        uint32_t transferred = 0;
        const int result = device.GetOverlappedResult(shared->overlapped, transferred, true);
        pending = result == platform::kIoIncomplete;
        if (shared->stop.IsSet()) break;
        if (result == 0) {
            batch_ = shared->mask;
            DispatchComMsg();
            if (shared->orphaned) return;
        }
    }
    shared->waitAbandoned = !EndEventWait(pending);
    // Unsent and unread data goes with the thread.
    device.PurgeComm(platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR);
    shared->finished.Set();
}

// Stop cleared the event mask, which ends a wait still pending; a device that fails to is given up on.
bool TComThread::EndEventWait(bool pending) {
    if (!pending) return true;
    return shared_->waitEvent.Wait(kEventWaitEndGuardMs);
}

void TComThread::StartWatching() {
    // As Execute does, the first batch looks at the queue unasked, at the UI thread's next pump, never
    // inside the Open that made this thread.
    const std::weak_ptr<Shared> weak = shared_;
    platform::PostToUiThread([this, weak] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared || shared->orphaned) return;
        if (initialBatch_ != 0) {
            batch_ = initialBatch_;
            shared->dispatching = true;
            DoEventsGuarded();
            if (shared->orphaned) return;
            shared->dispatching = false;
        }
        shared->overlapped.waiterWatches = true;
        Arm();
    });
}

void TComThread::Arm() {
    if (shared_->stop.IsSet()) return;
    shared_->waitEvent.Reset();
    // A wait that ends at once has the device signal the watch, so the loop comes back to it after what
    // else waits; one that cannot start leaves the watch silent until the thread is stopped.
    port_.Device().WaitCommEvent(&shared_->mask, shared_->overlapped);
}

void TComThread::WatchReady() {
    const std::shared_ptr<Shared> shared = shared_;
    platform::SerialDevice& device = port_.Device();
    device.ServeWatch();
    if (shared->dispatching || shared->stop.IsSet() || !shared->overlapped.waiterWatches) return;
    uint32_t transferred = 0;
    const int result = device.GetOverlappedResult(shared->overlapped, transferred, false);
    if (result == platform::kIoIncomplete) return;
    if (result == 0) {
        batch_ = shared->mask;
        shared->dispatching = true;
        DoEventsGuarded();
        // A handler closed the port: this object is gone.
        if (shared->orphaned) return;
        shared->dispatching = false;
    }
    Arm();
}

void TComThread::DoEventsGuarded() {
    try {
        DoEvents();
    } catch (...) {
        platform::HandleApplicationException(std::current_exception());
    }
}

void TComThread::DispatchComMsg() {
    switch (syncMethod_) {
    case smThreadSync:
        // A handler's exception is reported on the UI thread by Synchronize itself.
        platform::Synchronize([this] { DoEvents(); });
        break;
    case smWindowSync:
        SendEvents();
        break;
    case smNone:
        try {
            DoEvents();
        } catch (...) {
            platform::HandleApplicationException(std::current_exception());
        }
        break;
    }
}

void TComThread::SendEvents() {
    for (const DispatchStep& step : kDispatchOrder) {
        if (!(batch_ & step.bit)) continue;
        if (shared_->stop.IsSet()) return;
        window_.SendMessage(kComEventMessage, step.bit, 0);
    }
}

void TComThread::DoEvents() {
    // A handler may close the port and so free this object: only these copies are used from here on.
    TCustomComPort& port = port_;
    const uint32_t batch = batch_;
    const uint32_t serial = serial_;
    for (const DispatchStep& step : kDispatchOrder) {
        if (!(batch & step.bit)) continue;
        if (!port.DispatchesFor(serial)) return;
        (port.*step.call)();
    }
}
