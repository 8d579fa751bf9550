// Closing never deadlocks, whatever a handler does: a handler that closes its own port, one that
// raises, one still running, a batch waiting to be dispatched, data still flowing. Each case under
// each sync method.
#include "tests/serial/line_fixture.h"

#include <atomic>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

std::string MethodName(const ::testing::TestParamInfo<TSyncMethod>& method) {
    return method.param == smThreadSync ? "ThreadSync" : method.param == smWindowSync ? "WindowSync" : "None";
}

// On the fake: the batches a handler's close must cut short need several events at once.
class CloseOnFake : public FakeEventPortTest {
  protected:
    void SetUp() override {
        FakeEventPortTest::SetUp();
        port.OnAfterClose = [this](platform::TObject*) { log.Add("AfterClose"); };
    }
    // Raises `first` alone, then gathers `next` into the following batch.
    void TwoBatches(uint32_t first, const std::function<void()>& next) {
        device.RaiseEvents(first);
        next();
    }
};

// What Close reports before and after the thread has gone.
const std::vector<std::string> kCloseReports = {"CTSChange 0", "DSRChange 0", "RLSDChange 0", "AfterClose"};

class CloseOnFakeTest : public CloseOnFake, public ::testing::WithParamInterface<TSyncMethod> {
  protected:
    void SetUp() override {
        CloseOnFake::SetUp();
        port.SetSyncMethod(GetParam());
    }
};

TEST_P(CloseOnFakeTest, AHandlerThatClosesItsPortEndsTheThreadAndTheRestOfTheBatch) {
    link.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) {
        log.Add("link RxBuf " + std::string(b, n));
        port.Close();
    };
    port.RegisterLink(&link);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        log.Clear();
        OpenAndWait();
        // Data and a break in one batch: data is dispatched first, closes, and the break is dropped.
        TwoBatches(platform::EV_RING, [&] {
            device.QueueReceived("x");
            device.RaiseEvents(platform::EV_BREAK);
        });
        ASSERT_TRUE(PumpUntil([&] { return log.Contains("AfterClose"); }));
        EXPECT_FALSE(port.Connected());
        PumpFor(std::chrono::milliseconds(20));
        std::vector<std::string> expected = {"Ring", "RxBuf x", "link RxBuf x"};
        expected.insert(expected.end(), kCloseReports.begin(), kCloseReports.end());
        EXPECT_EQ(log.Entries(), expected);
        EXPECT_EQ(device.OpenHandles(), 0);
    }
}

TEST_P(CloseOnFakeTest, AHandlerThatRaisesIsReportedAndTheThreadCarriesOn) {
    port.OnBreak = [](platform::TObject*) { throw EComPort(ComErrorCode::WriteFailed, EIO); };
    OpenAndWait();
    device.RaiseEvents(platform::EV_BREAK);
    ASSERT_TRUE(PumpUntil([&] { return !reports.Entries().empty(); }));
    EXPECT_EQ(reports.Entries().front().rfind("WriteFile function failed", 0), 0u);
    EXPECT_EQ(reports.Threads().front() == uiThread, GetParam() != smNone);
    device.SetModemStatus(platform::MS_RING_ON);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Ring"); }));
    port.Close();
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(SyncMethods, CloseOnFakeTest, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         MethodName);

TEST_F(CloseOnFake, ABatchWaitingForTheUiThreadWhenCloseBeginsIsDropped) {
    for (TSyncMethod method : {smThreadSync, smWindowSync}) {
        SCOPED_TRACE(method);
        port.SetSyncMethod(method);
        OpenAndWait();
        device.RaiseEvents(platform::EV_BREAK);
        ASSERT_TRUE(WaitForHandOver());
        port.Close();
        EXPECT_EQ(log.Entries(), kCloseReports);
    }
}

// A closing notification that pumps (a lamp does) must not run the waiting batch either: it would
// report the lines of a port that is going, after they were reported off.
TEST_F(CloseOnFake, ABatchWaitingWhenCloseBeginsIsDroppedAlsoWhenAClosingHandlerPumps) {
    port.OnBeforeClose = [&](platform::TObject*) {
        while (platform::CheckSynchronize()) {
        }
    };
    for (TSyncMethod method : {smThreadSync, smWindowSync}) {
        SCOPED_TRACE(method);
        port.SetSyncMethod(method);
        OpenAndWait();
        device.RaiseEvents(platform::EV_DSR);
        ASSERT_TRUE(WaitForHandOver());
        port.Close();
        EXPECT_EQ(log.Entries(), kCloseReports);
    }
}

TEST_F(CloseOnFake, CloseWaitsForAHandlerStillRunningOnTheEventThread) {
    port.SetSyncMethod(smNone);
    platform::WaitableEvent entered(true, false), release(true, false);
    port.OnBreak = [&](platform::TObject*) {
        entered.Set();
        release.Wait();
        log.Add("Break done");
    };
    port.OnBeforeClose = [&](platform::TObject*) { release.Set(); };
    OpenAndWait();
    device.RaiseEvents(platform::EV_BREAK);
    ASSERT_TRUE(entered.Wait(10000));
    port.Close();
    EXPECT_TRUE(log.Contains("Break done"));
    EXPECT_EQ(log.Entries().back(), "AfterClose");
}

// On a pty: the far end keeps sending while the port closes.
class CloseOnLineTest : public LineTest, public ::testing::WithParamInterface<TSyncMethod> {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        port.SetSyncMethod(GetParam());
    }
    void TearDown() override {
        port.Close();
        StopSending();
        LineTest::TearDown();
    }

    // The far end sends the pattern until stopped; it never blocks on a line nobody reads any more.
    void StartSending() {
        sending_ = true;
        sender_ = std::thread([this] {
            const int master = static_cast<PtyLine&>(*line).pty.master();
            std::string block;
            for (int i = 0; i < 64; ++i)
                block += Pattern(static_cast<size_t>(i));
            while (sending_) {
                pollfd writable{master, POLLOUT, 0};
                if (::poll(&writable, 1, 10) > 0 && ::write(master, block.data(), block.size()) < 0) return;
            }
        });
    }
    void StopSending() {
        sending_ = false;
        if (sender_.joinable()) sender_.join();
    }
    static char Pattern(size_t offset) { return static_cast<char>('a' + (offset % 64) % 26); }

    // Received bytes, appended by a link from whichever thread the sync method dispatches on.
    void Collect(const char* buffer, int32_t count) {
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<size_t>(count));
    }
    std::string Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // What was delivered is the stream's beginning, in order, nothing lost or doubled.
    void ExpectInOrder() {
        const std::string received = Received();
        for (size_t i = 0; i < received.size(); ++i)
            if (received[i] != Pattern(i)) {
                ADD_FAILURE() << "byte " << i << " of " << received.size() << " is wrong";
                return;
            }
    }

    // Handlers may still run on the event thread after a test body ends: what they use lives here.
    std::atomic<bool> closeOnce_{true};
    std::atomic<bool> raiseOnce_{true};

  private:
    std::atomic<bool> sending_{false};
    std::thread sender_;
    std::mutex mutex_;
    std::string received_;
};

TEST_P(CloseOnLineTest, CloseWhileDataIsFlowingReturnsAndWhatWasDeliveredIsInOrder) {
    linkA.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) { Collect(b, n); };
    port.RegisterLink(&linkA);
    port.Open();
    StartSending();
    ASSERT_TRUE(PumpUntil([&] { return Received().size() >= 8192; }));
    port.Close();
    EXPECT_FALSE(port.Connected());
    ExpectInOrder();
}

TEST_P(CloseOnLineTest, AReceiveHandlerThatClosesItsPortWhileDataFlows) {
    linkA.OnRxBuf = [&](platform::TObject*, const char* b, int32_t n) {
        Collect(b, n);
        if (Received().size() >= 8192 && closeOnce_.exchange(false)) port.Close();
    };
    port.RegisterLink(&linkA);
    port.Open();
    StartSending();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("AfterClose"); }));
    EXPECT_FALSE(port.Connected());
    const size_t atClose = Received().size();
    // The port opens again on the same line and receives again.
    port.Open();
    ASSERT_TRUE(PumpUntil([&] { return Received().size() > atClose; }));
}

TEST_P(CloseOnLineTest, AReceiveHandlerThatRaisesIsReportedAndDataKeepsComing) {
    port.OnRxBuf = [&](platform::TObject*, const char*, int32_t) {
        if (raiseOnce_.exchange(false)) throw std::runtime_error("handler failed");
    };
    linkA.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) { Collect(b, n); };
    port.RegisterLink(&linkA);
    port.Open();
    line->Send("first");
    ASSERT_TRUE(PumpUntil([&] { return !reports.Entries().empty(); }));
    EXPECT_EQ(reports.Entries().front(), "handler failed");
    // The port's OnRxBuf raised before the link was called; the next block still arrives.
    line->Send("second");
    ASSERT_TRUE(PumpUntil([&] { return Received().find("second") != std::string::npos; }));
    port.Close();
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(SyncMethods, CloseOnLineTest, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         MethodName);

} // namespace
