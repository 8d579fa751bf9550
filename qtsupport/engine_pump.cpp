#include "qtsupport/engine_pump.h"

#include "platform/runtime/ui_descriptor_watch.h"
#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/ui_wait.h"
#include "qtsupport/descriptor_watch.h"
#include "qtsupport/exception_display.h"
#include "qtsupport/termination_signals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMetaObject>

namespace qtsupport {

EnginePump::EnginePump(QObject* parent) : QObject(parent) {
    platform::SetUiThread();
    // Queued by name, so that the worker's side of the wake-up stays inside Qt: the GUI thread then
    // reads nothing the worker wrote before taking the queue's lock, which a race detector blind to
    // Qt's own locking can see.
    platform::SetWakeUpHook([this] { QMetaObject::invokeMethod(this, "Serve", Qt::QueuedConnection); });
    // A port's line is watched by this loop itself, so a received block wakes this thread and no other.
    platform::SetUiDescriptorWatchHook(WatchWithQt);
    // A slow wait of the engine (a network port connecting) keeps the windows painting; clicks and
    // keys wait until it is over, so nothing re-enters the call that waits, and the busy cursor says so.
    platform::SetUiWaitHook([](platform::WaitableEvent& done, int64_t timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        if (done.Wait(10)) return true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        while (!done.Wait(10)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // The program is ending: what it waits for no longer matters.
            if (deadline.hasExpired() || TerminationRequested()) return done.IsSet();
        }
        return true;
    });
}

EnginePump::~EnginePump() {
    platform::SetUiWaitHook({});
    platform::SetUiDescriptorWatchHook({});
    platform::SetWakeUpHook({});
    // Anything still queued is served now so that no worker stays blocked on a pump that is gone.
    platform::CheckSynchronize();
}

void EnginePump::Serve() {
    // The engine reports a handler's exception itself; this guard only keeps Qt's loop clean.
    RunGuarded([] { platform::CheckSynchronize(); });
}

} // namespace qtsupport
