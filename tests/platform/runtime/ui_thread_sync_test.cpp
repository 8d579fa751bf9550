#include "platform/runtime/ui_thread_sync.h"
#include "tests/platform/runtime/ui_thread_fixture.h"

#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using platform::CheckSynchronize;
using platform::Synchronize;
using platform::WaitableEvent;
using platform::WaitWhileServing;

namespace {

using SyncTest = UiThreadTest;

TEST_F(SyncTest, WorkerIsReleasedOnlyAfterTheUiPumpRanTheCall) {
    // Plain variables on purpose: if Synchronize returned before the call ran, the worker would read
    // 0 and ThreadSanitizer would report the race.
    int value = 0;
    std::thread::id ranOn;
    int seenByWorker = -1;
    bool completed = false;
    std::thread worker([&] {
        completed = Synchronize([&] {
            value = 42;
            ranOn = std::this_thread::get_id();
        });
        seenByWorker = value;
    });
    EXPECT_TRUE(WaitForWakeUps(1));
    EXPECT_EQ(value, 0) << "nothing runs before the UI thread pumps";
    EXPECT_TRUE(CheckSynchronize());
    worker.join();
    EXPECT_TRUE(completed);
    EXPECT_EQ(seenByWorker, 42);
    EXPECT_EQ(ranOn, uiThread_);
    EXPECT_FALSE(CheckSynchronize()) << "nothing left to run";
    EXPECT_EQ(WakeUps(), 1);
}

TEST_F(SyncTest, OnTheUiThreadTheCallRunsAtOnceWithoutWakeUp) {
    bool ran = false;
    EXPECT_TRUE(Synchronize([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(Synchronize([] { throw std::runtime_error("direct call failed"); }));
    EXPECT_EQ(WakeUps(), 0);
    EXPECT_FALSE(CheckSynchronize());
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "direct call failed");
}

TEST_F(SyncTest, CallsQueuedByManyWorkersRunInQueuingOrderWithOneWakeUpEach) {
    constexpr int kWorkers = 6;
    std::vector<int> order;
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&order, i] { Synchronize([&order, i] { order.push_back(i); }); });
        EXPECT_TRUE(WaitForWakeUps(i + 1)) << "worker " << i << " queued its call";
    }
    EXPECT_TRUE(CheckSynchronize());
    for (auto& worker : workers)
        worker.join();
    std::vector<int> expected(kWorkers);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(WakeUps(), kWorkers) << "exactly one wake-up per hand-over; pumping wakes nobody";
}

TEST_F(SyncTest, TwoBusyWorkersKeepTheirOwnOrderAndAreServedWithoutAWakeUpHook) {
    platform::SetWakeUpHook({}); // WaitWhileServing must wake on the queuing alone
    constexpr int kCalls = 500;
    std::vector<std::pair<int, int>> ran; // touched only on the UI thread
    WaitableEvent done[2] = {{true, false}, {true, false}};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCalls; ++i)
                Synchronize([&, w, i] { ran.emplace_back(w, i); });
            done[w].Set();
        });
    }
    EXPECT_TRUE(WaitWhileServing(done[0], kGuardMs));
    EXPECT_TRUE(WaitWhileServing(done[1], kGuardMs));
    for (auto& worker : workers)
        worker.join();
    ASSERT_EQ(ran.size(), 2u * kCalls);
    int next[2] = {0, 0};
    for (const auto& [w, i] : ran)
        ASSERT_EQ(i, next[w]++) << "worker " << w << " out of order";
}

TEST_F(SyncTest, ExceptionIsReportedOnTheUiThreadAndTheWorkerCarriesOn) {
    WaitableEvent workerDone(true, false);
    bool firstCompleted = false;
    bool secondRan = false;
    std::thread worker([&] {
        firstCompleted = Synchronize([] { throw std::runtime_error("handler failed"); });
        Synchronize([&] { secondRan = true; });
        workerDone.Set();
    });
    EXPECT_TRUE(WaitWhileServing(workerDone, kGuardMs));
    worker.join();
    EXPECT_TRUE(firstCompleted) << "a call that raised has still finished";
    EXPECT_TRUE(secondRan);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "handler failed");
    EXPECT_EQ(reports[0].thread, uiThread_);
}

// A posted call does not hold its worker: it runs at the next pump, in order with a synchronised
// call, on the UI thread, even when the UI thread posts it itself; an exception goes to the handler.
TEST_F(SyncTest, PostedCallsRunAtTheNextPumpInQueuingOrder) {
    std::vector<std::string> order; // plain on purpose: the queue's lock must order every access
    platform::PostToUiThread([&] { order.push_back("posted on the UI thread"); });
    EXPECT_TRUE(order.empty()) << "nothing runs before the pump";
    WaitableEvent workerDone(true, false);
    std::thread worker([&] {
        platform::PostToUiThread([&] { order.push_back("posted"); });
        platform::PostToUiThread([] { throw std::runtime_error("posted call failed"); });
        Synchronize([&] { order.push_back("synchronised"); });
        workerDone.Set();
    });
    EXPECT_TRUE(WaitWhileServing(workerDone, kGuardMs));
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string>{"posted on the UI thread", "posted", "synchronised"}));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "posted call failed");
    EXPECT_EQ(reports[0].thread, uiThread_);
}

// Close while the event thread waits for a dispatch: the thread is blocked in Synchronize when the UI
// thread signals it to stop, and only the serving wait lets it finish.
TEST_F(SyncTest, WaitWhileServingServesAThreadBlockedInSynchronizeAndReturnsWhenItEnds) {
    WaitableEvent stop(true, false), finished(true, false);
    int dispatched = 0;
    std::thread worker([&] {
        while (!stop.IsSet())
            Synchronize([&] { ++dispatched; });
        finished.Set();
    });
    EXPECT_TRUE(WaitForWakeUps(1)) << "the worker is waiting for its first dispatch";
    stop.Set();
    EXPECT_TRUE(WaitWhileServing(finished, kGuardMs));
    worker.join();
    EXPECT_GE(dispatched, 1);
    EXPECT_FALSE(CheckSynchronize());
}

// A handler, running inside the worker's own synchronised call, closes the port: it waits for the
// worker, which waits for this very call to end.
TEST_F(SyncTest, WaitFromInsideAWorkersCallReleasesThatWorker) {
    WaitableEvent finished(true, false);
    bool completed = true;
    bool releasedByPlainWait = true;
    bool releasedByTargetedWait = false;
    bool callRanToItsEnd = false;
    std::thread worker([&] {
        const auto self = std::this_thread::get_id();
        completed = Synchronize([&, self] {
            // The worker is blocked on this call, so a wait that does not name it cannot end.
            releasedByPlainWait = WaitWhileServing(finished, 50);
            releasedByTargetedWait = WaitWhileServing(finished, kGuardMs, self);
            callRanToItsEnd = true;
        });
        finished.Set();
    });
    EXPECT_TRUE(WaitForWakeUps(1));
    EXPECT_TRUE(CheckSynchronize());
    worker.join();
    EXPECT_FALSE(releasedByPlainWait);
    EXPECT_TRUE(releasedByTargetedWait);
    EXPECT_TRUE(callRanToItsEnd);
    EXPECT_FALSE(completed) << "Synchronize tells the worker it was released before the call ended";
}

TEST_F(SyncTest, WaitWhileServingTimesOutOrConsumesAnAutoResetSignal) {
    WaitableEvent never(true, false);
    EXPECT_FALSE(WaitWhileServing(never, 0));
    EXPECT_FALSE(WaitWhileServing(never, 20));
    WaitableEvent automatic(false, true);
    EXPECT_TRUE(WaitWhileServing(automatic, 0));
    EXPECT_FALSE(automatic.IsSet());
}

TEST_F(SyncTest, OtherThreadsCannotPump) {
    bool ran = false;
    bool pumpedElsewhere = true;
    bool waitedElsewhere = false;
    WaitableEvent queued(true, false);
    std::thread caller([&] { Synchronize([&] { ran = true; }); });
    EXPECT_TRUE(WaitForWakeUps(1));
    std::thread intruder([&] {
        pumpedElsewhere = CheckSynchronize();
        queued.Set();
        waitedElsewhere = WaitWhileServing(queued, 0); // only waits, serves nothing
    });
    intruder.join();
    EXPECT_FALSE(pumpedElsewhere);
    EXPECT_TRUE(waitedElsewhere);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(CheckSynchronize());
    caller.join();
    EXPECT_TRUE(ran);
}

} // namespace
