#pragma once
// TComThread, a port's event thread: waits on the device's event wait and on a stop event, and hands
// each batch of device events to the port's dispatch by the port's SyncMethod.
//
// Under smThreadSync, where the UI thread's own loop can watch the device (a Qt loop, and a device that
// offers a watch descriptor), no thread stands between the line and the UI thread: the UI thread makes
// the event wait itself, its loop watches the line, and each batch is dispatched there as it ends. The
// batches keep their order and never overlap, as when a thread hands them over and waits; what must
// run off the UI thread (writes the line cannot take at once, the drain check, modem polling) is the
// device's own service thread's.
//
// Threading: created and destroyed by the port on the UI thread (Open, Close). Execute runs on the
// thread itself; DoEvents runs on the UI thread (smThreadSync) or on the event thread (smNone);
// SendEvents sends one message per event to the port's hidden window (smWindowSync). The destructor
// stops the thread and waits for it while serving the calls and messages it may be blocked on, so a
// handler that closes its own port (from inside DoEvents) cannot deadlock: the thread is released,
// ends, and is freed under the handler's feet. DoEvents therefore never touches the thread object
// once it has called a handler. A handler on the event thread itself (smNone) that closes the port
// leaves the thread to the port, which joins it before it opens again or is destroyed.

#include "platform/device/serial_device.h"
#include "platform/runtime/message_window.h"
#include "platform/runtime/ui_descriptor_watch.h"
#include "platform/runtime/waitable_event.h"
#include "serial/com_types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class TCustomComPort;

// The window message of one device event under smWindowSync; its first parameter is the event's bit.
inline constexpr uint32_t kComEventMessage = 0x0401;

// Runs the port's dispatch of the device event with this bit; an unknown bit runs nothing.
void DispatchEventBit(TCustomComPort& port, uintptr_t bit);

class TComThread {
  public:
    // Gives the thread the port's priority, sets the device's event mask to the port's Events and
    // starts the thread. `serial` names this thread to the port (TCustomComPort::DispatchesFor);
    // `window` is the port's hidden window under smWindowSync.
    TComThread(TCustomComPort& port, uint32_t serial, platform::MessageWindowHandle window = {});
    TComThread(const TComThread&) = delete;
    TComThread& operator=(const TComThread&) = delete;
    // Stop, then wait until Execute has returned.
    ~TComThread();

    // Signals the stop event, clears the device's event mask (which ends the wait) and yields.
    void Stop();

  protected:
    // The thread body: event wait, dispatch, repeat until stopped; then purge both driver queues. The
    // wait is made inside the device (GetOverlappedResult with wait), which serves the line from this
    // thread meanwhile; Stop ends it by clearing the event mask.
    void Execute();
    void DispatchComMsg();
    // smWindowSync: one message per event of the batch, in dispatch order.
    void SendEvents();
    // Calls the port's dispatch for each event of the batch, in the fixed order (errors first).
    void DoEvents();

  private:
    // What Execute needs after a dispatch that may have freed the thread object (a handler closing its
    // port on the event thread itself under smNone), and the record of the event wait, which must
    // outlive a wait the device does not end.
    struct Shared {
        platform::WaitableEvent stop{true, false};
        // Signalled by Execute as the last thing it does, so that the port can wait for it while serving.
        platform::WaitableEvent finished{true, false};
        std::atomic<bool> orphaned{false};
        // Set by Execute when the device did not end its event wait; read after the join.
        bool waitAbandoned = false;
        platform::WaitableEvent waitEvent{true, true};
        platform::Overlapped overlapped;
        uint32_t mask = 0;
        // A watched wait: set while a batch is dispatched, so that an event loop run by a handler does
        // not start on the next one.
        bool dispatching = false;
    };
    // Ends a still-pending event wait; true when it has ended and its record may go.
    bool EndEventWait(bool pending);
    // The UI thread's side of a watched wait: the first batch, then each ended wait's batch; Arm starts
    // the next wait.
    void StartWatching();
    void WatchReady();
    void Arm();
    // DoEvents with a handler's exception reported, as Synchronize reports it.
    void DoEventsGuarded();

    TCustomComPort& port_;
    const uint32_t serial_;
    const TSyncMethod syncMethod_;
    const TThreadPriority priority_;
    // The first batch, made before the first wait: what Events asks of errors and received data.
    const uint32_t initialBatch_;
    const platform::MessageWindowHandle window_;
    const std::shared_ptr<Shared> shared_;
    // The batch last received (device event bits); written by the event thread before each hand-over.
    uint32_t batch_ = 0;
    std::thread thread_;
    // The UI loop's watch of the device, when it waits there instead of on this thread.
    std::unique_ptr<platform::UiDescriptorWatch> watch_;
};
