/*
 * Gets the text of an exception to the user, on the GUI thread when there is an application
 * object. RunGuarded and GuardedApplication::notify catch, ShowException carries the message to
 * the application's thread, and Present chooses between the installed presenter, the message box
 * and stderr. The presenter is shared between threads under a mutex, while the flag against nested
 * boxes has no lock and relies on the GUI thread.
 */
#include "qtsupport/exception_display.h"

#include "platform/runtime/application_exception.h"
#include "qtsupport/termination_signals.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <mutex>

namespace qtsupport {
namespace {

std::mutex presenterMutex;
ExceptionPresenter presenter;
bool showing = false; // GUI thread only

void ShowBox(const QString& message) {
    QWidget* parent = QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName().isEmpty()
                              ? QStringLiteral("Pelmora")
                              : QApplication::applicationDisplayName();
    QMessageBox::critical(parent, title, message);
}

void Present(const QString& message) {
    // A box opened while the program ends would keep it from ending.
    if (showing || TerminationRequested()) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    // Copied under the lock but called after its release, so a presenter may itself call
    // SetExceptionPresenter without deadlocking.
    ExceptionPresenter current;
    {
        std::lock_guard lock(presenterMutex);
        current = presenter;
    }
    // A modal box runs its own event loop, so another exception can arrive here before this call
    // returns.
    showing = true;
    // Nothing thrown by the presenter leaves this block, so the flag is cleared afterwards; left
    // set, it would send later messages to stderr only.
    try {
        if (current)
            current(message);
        else
            ShowBox(message);
    } catch (...) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
    showing = false;
}

} // namespace

QString ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ShowException(std::exception_ptr error) noexcept {
    if (!error) return;
    try {
        const QString message = ExceptionMessage(error);
        QCoreApplication* app = QCoreApplication::instance();
        // Only the text crosses to the other thread, captured by value, and the caller goes on
        // without waiting for the box.
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app, [message] { Present(message); }, Qt::QueuedConnection);
            return;
        }
        Present(message);
    } catch (...) {
        std::fprintf(stderr, "exception while reporting an exception\n");
    }
}

void InstallExceptionDisplay() {
    platform::SetApplicationExceptionHandler(ShowException);
}

ExceptionPresenter SetExceptionPresenter(ExceptionPresenter replacement) {
    std::lock_guard lock(presenterMutex);
    std::swap(presenter, replacement);
    return replacement;
}

void RunGuarded(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

} // namespace qtsupport
