#include "qtsupport/engine_pump.h"

#include "platform/ui_thread_sync.h"
#include "qtsupport/exception_display.h"

#include <QCoreApplication>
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
}

EnginePump::~EnginePump() {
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
