#include "qtsupport/engine_pump.h"

#include "platform/ui_thread_sync.h"
#include "platform/ui_wait.h"
#include "qtsupport/exception_display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>

namespace qtsupport {
namespace {

const QEvent::Type kWakeUpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

EnginePump::EnginePump(QObject* parent) : QObject(parent) {
    platform::SetUiThread();
    // postEvent is thread-safe; the receiver lives on the GUI thread, so the event is handled there.
    platform::SetWakeUpHook([this] { QCoreApplication::postEvent(this, new QEvent(kWakeUpEvent)); });
    // A slow wait of the engine (a network port connecting) keeps the windows painting; clicks and
    // keys wait until it is over, so nothing re-enters the call that waits.
    platform::SetUiWaitHook([](platform::WaitableEvent& done, int64_t timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done.Wait(10)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (deadline.hasExpired()) return done.IsSet();
        }
        return true;
    });
}

EnginePump::~EnginePump() {
    platform::SetUiWaitHook({});
    platform::SetWakeUpHook({});
    // Anything still queued is served now so that no worker stays blocked on a pump that is gone.
    platform::CheckSynchronize();
}

void EnginePump::customEvent(QEvent* event) {
    if (event->type() != kWakeUpEvent) return QObject::customEvent(event);
    // The engine reports a handler's exception itself; this guard only keeps Qt's loop clean.
    RunGuarded([] { platform::CheckSynchronize(); });
}

} // namespace qtsupport
