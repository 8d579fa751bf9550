#pragma once
// Hand-over of calls from worker threads (a port's event thread) to the user-interface thread.
//
// The UI thread is the thread that last called SetUiThread(); until one has, the first thread that
// pumps (CheckSynchronize or WaitWhileServing) becomes it. There is one UI thread and one queue per
// process, shared with the message windows (message_window.h), so synchronised calls and sent
// messages are served by the same pump in the order they were queued.
//
// A worker queues a call with Synchronize; queuing calls the wake-up hook, and the application's
// event loop answers the wake-up by calling CheckSynchronize on the UI thread (the Qt layer posts an
// event to its GUI thread; tests pump by hand). Queued calls run one at a time on the UI thread, in
// queuing order. A call may run inside another one when that one pumps (a nested event loop,
// WaitWhileServing), so the pump is re-entrant.
//
// Threading contract:
//  - SetUiThread, CheckSynchronize: UI thread.
//  - WaitWhileServing: UI thread (on any other thread it only waits).
//  - Synchronize, PostToUiThread, SetWakeUpHook, IsUiThread: any thread.
//  - No lock is held while a call or the wake-up hook runs.

#include "platform/runtime/waitable_event.h"

#include <functional>
#include <thread>

namespace platform {

// Makes the calling thread the UI thread (call it once at start-up; a test fixture calls it in its
// set-up). Calls already queued stay queued for the new UI thread.
void SetUiThread();

// True on the UI thread.
bool IsUiThread();

using WakeUpHook = std::function<void()>;

// Installs the wake-up hook and returns the previous one; an empty hook means nobody is woken (tests
// that pump by hand). The hook is called on the queuing thread exactly once for every call or message
// queued for the UI thread, after it is queued and with no lock held. It must be thread-safe, must not
// block, and must not pump itself: it only makes the UI thread's loop call CheckSynchronize soon.
// An exception from the hook goes to HandleApplicationException.
WakeUpHook SetWakeUpHook(WakeUpHook hook);

// Runs `call` on the UI thread and returns once it has run there; called on the UI thread itself, it
// runs `call` at once. An exception from `call` is caught on the UI thread and handed to
// HandleApplicationException (application_exception.h); it never reaches the caller, who is released
// either way. `call` and whatever it holds are destroyed before the caller is released.
// Blocks without limit while nobody pumps: the UI thread must pump (its event loop, or
// WaitWhileServing) whenever it waits for a thread that may be inside Synchronize.
// Returns true when `call` ran to its end (or raised), false when the caller was released while `call`
// was still running on the UI thread (WaitWhileServing with `releaseCallsOf` naming this thread): the
// caller must then leave `call`'s data alone and is expected to be on its way out.
bool Synchronize(std::function<void()> call);

// Queues `call` for the UI thread and returns at once; it runs at the UI thread's next pump (its
// event loop, CheckSynchronize), in queuing order with the synchronised calls, and is destroyed there.
// An exception from `call` goes to HandleApplicationException. Any thread; on the UI thread it is
// queued too.
void PostToUiThread(std::function<void()> call);

// UI thread: runs the calls and messages pending when it is called, in queuing order, and returns
// whether it ran any. Items queued meanwhile wait for the next pump (their wake-up has been sent), so
// a busy worker cannot hold the event loop here. Called on a thread other than the UI thread it runs
// nothing and returns false.
bool CheckSynchronize();

// UI thread: waits until `done` is signalled (consuming the signal of an auto-reset event) while
// serving every synchronised call and sent message queued meanwhile, woken by the queuing itself (no
// polling, no wake-up hook needed). Returns true when `done` was signalled, false when `timeoutMs`
// (milliseconds, kInfinite for none) ran out.
//
// To wait for a thread to end: let the thread signal an event as the last thing it does, wait for that
// event here, then join the thread (the join returns at once).
//
// `releaseCallsOf`: when the wait is entered from inside a synchronised call or sent message of that
// thread (a handler that closes its own port), that thread is released at once, as if the call had
// finished (a sent message answers 0 unless it was replied to), since it could never be released
// otherwise and both sides would wait for ever. The call itself carries on when the wait returns.
// On a thread other than the UI thread this only waits for `done`.
bool WaitWhileServing(WaitableEvent& done, int64_t timeoutMs = kInfinite,
                      std::thread::id releaseCallsOf = {});

} // namespace platform
