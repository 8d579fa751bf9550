#pragma once
// Drives the engine's UI-thread hand-over from Qt's event loop: a worker that queues a call wakes the
// GUI thread by queuing a call of Serve through Qt, and the GUI thread runs platform::CheckSynchronize.
// No timer. Ports watch their lines on this loop (a socket notifier each), so under smThreadSync a
// received block is dispatched on the GUI thread with no thread in between. It also gives the engine's slow
// waits (platform/runtime/ui_wait.h) a wait that keeps the windows painting.
//
// Threading: construct and destroy on the GUI thread, after the QApplication exists.

#include <QObject>

namespace qtsupport {

class EnginePump : public QObject {
    Q_OBJECT
  public:
    explicit EnginePump(QObject* parent = nullptr);
    ~EnginePump() override;

    EnginePump(const EnginePump&) = delete;
    EnginePump& operator=(const EnginePump&) = delete;

  private:
    Q_INVOKABLE void Serve();
};

} // namespace qtsupport
