#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/ui_wait.h"
#include "platform/runtime/waitable_event.h"
#include "qtsupport/engine_pump.h"
#include "tests/qtsupport/spin_until.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(EnginePump, WorkerCallsRunOnTheGuiThreadInOrderThroughQtsLoop) {
    qtsupport::EnginePump pump;
    QThread* guiThread = QThread::currentThread();
    std::vector<int> order;
    std::atomic<int> finished{0};
    std::atomic<bool> allOnGui{true};

    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            platform::Synchronize([&, i] {
                if (QThread::currentThread() != guiThread) allOnGui = false;
                order.push_back(i);
            });
        }
        finished = 1;
    });
    EXPECT_TRUE(SpinUntil([&] { return finished.load() == 1; }));
    worker.join();

    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnGui);
}

// A slow wait of the engine (the user's own open of a network port) holds the user's input back, and
// shows that it does with the busy cursor, until it is over.
TEST(EnginePump, ASlowWaitShowsTheBusyCursorUntilItEnds) {
    qtsupport::EnginePump pump;
    platform::WaitableEvent done(true, false);
    bool busyWhileWaiting = false;
    QTimer::singleShot(50, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busyWhileWaiting = cursor && cursor->shape() == Qt::WaitCursor;
        done.Set();
    });
    EXPECT_TRUE(platform::WaitKeepingUiAlive(done, 10000));
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
