/*
 * Checks that an exception thrown in a guarded action, in a call handed over by a worker or
 * reported from another thread ends up as message text at the presenter. The fixture swaps in a
 * presenter that records into shown_, and the cases with a worker spin Qt's loop until that list
 * fills.
 */
#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_sync.h"
#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

class ExceptionDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        qtsupport::InstallExceptionDisplay();
        previous_ = qtsupport::SetExceptionPresenter([this](const QString& message) { shown_ << message; });
    }
    void TearDown() override {
        // The recording presenter captures this fixture, so it has to be replaced before the
        // fixture is destroyed.
        qtsupport::SetExceptionPresenter(previous_);
        platform::SetApplicationExceptionHandler({});
    }

    void SpinFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QStringList shown_;
    qtsupport::ExceptionPresenter previous_;
};

TEST_F(ExceptionDisplay, GuardedActionShowsTheMessageAndCarriesOn) {
    bool after = false;
    qtsupport::RunGuarded([] { throw std::runtime_error("Unable to open com port"); });
    after = true;
    EXPECT_TRUE(after);
    EXPECT_EQ(shown_, QStringList{"Unable to open com port"});
}

TEST_F(ExceptionDisplay, HandlerRaisingDuringAWorkersDispatchIsShownOnTheGuiThread) {
    qtsupport::EnginePump pump;
    std::thread worker(
        [] { platform::Synchronize([] { throw std::runtime_error("ReadFile function failed"); }); });
    // The loop runs before the join so that the worker's call can be dispatched here; 1000 rounds
    // of 5 ms give up after about 5 s.
    for (int i = 0; i < 1000 && shown_.isEmpty(); ++i)
        SpinFor(5);
    worker.join();
    EXPECT_EQ(shown_, QStringList{"ReadFile function failed"});
}

TEST_F(ExceptionDisplay, ExceptionReportedFromAnotherThreadIsQueuedToTheGuiThread) {
    std::thread worker(
        [] { platform::HandleApplicationException(std::make_exception_ptr(std::runtime_error("late"))); });
    worker.join();
    EXPECT_TRUE(shown_.isEmpty()) << "shown only once the GUI thread runs its loop";
    for (int i = 0; i < 200 && shown_.isEmpty(); ++i)
        SpinFor(5);
    EXPECT_EQ(shown_, QStringList{"late"});
}

TEST_F(ExceptionDisplay, SecondExceptionWhileABoxIsUpDoesNotNest) {
    // Raises again from inside the presenter: if "inner" were shown too, this lambda would
    // re-enter itself without end.
    qtsupport::SetExceptionPresenter([this](const QString& message) {
        shown_ << message;
        qtsupport::RunGuarded([] { throw std::runtime_error("inner"); });
    });
    qtsupport::RunGuarded([] { throw std::runtime_error("outer"); });
    EXPECT_EQ(shown_, QStringList{"outer"});
}

} // namespace
