#pragma once
// The application's standard handling of an exception: its message in a message box, after which the
// window carries on in its previous state. Exceptions never cross Qt's event loop: our code catches at
// its boundary with Qt (RunGuarded), the engine reports through platform::HandleApplicationException,
// and GuardedApplication::notify is the last safety net.
//
// Threading: ShowException may be called from any thread; the box is shown on the GUI thread.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace qtsupport {

// The text the box shows for an exception.
QString ExceptionMessage(std::exception_ptr error);

// Shows the exception's message in a modal message box (on the GUI thread; from another thread the
// box is queued there). Boxes never nest: a second exception while one is shown is written to stderr.
void ShowException(std::exception_ptr error) noexcept;

// Makes ShowException the engine's application exception handler.
void InstallExceptionDisplay();

// Replaces the box by another presenter (tests record instead of showing); returns the previous one.
using ExceptionPresenter = std::function<void(const QString& message)>;
ExceptionPresenter SetExceptionPresenter(ExceptionPresenter presenter);

// Runs `action` and shows any exception it raises. Use it in every slot and event handler that calls
// into the engine.
void RunGuarded(const std::function<void()>& action) noexcept;

class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qtsupport
