#include "qtsupport/engine_pump.h"

#include "platform/ui_thread_sync.h"
#include "qtsupport/exception_display.h"

#include <QMetaObject>

namespace qtsupport {

EnginePump::EnginePump(QObject* parent) : QObject(parent) {
    platform::SetUiThread();
    // Queued by name, so that the worker's side of the wake-up stays inside Qt: the GUI thread then
    // reads nothing the worker wrote before taking the queue's lock, which a race detector blind to
    // Qt's own locking can see.
    platform::SetWakeUpHook([this] { QMetaObject::invokeMethod(this, "Serve", Qt::QueuedConnection); });
}

EnginePump::~EnginePump() {
    platform::SetWakeUpHook({});
    // Anything still queued is served now so that no worker stays blocked on a pump that is gone.
    platform::CheckSynchronize();
}

void EnginePump::Serve() {
    // The engine reports a handler's exception itself; this guard only keeps Qt's loop clean.
    RunGuarded([] { platform::CheckSynchronize(); });
}

} // namespace qtsupport
