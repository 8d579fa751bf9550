// Closing never deadlocks, whatever a handler does: a handler that closes its own port, one that
// raises, one still running, a batch waiting to be dispatched, data still flowing. Each case under
// each sync method.
#include "tests/serial/line_fixture.h"

#include <atomic>

namespace {

std::string MethodName(const ::testing::TestParamInfo<TSyncMethod>& method) {
    return method.param == smThreadSync ? "ThreadSync" : method.param == smWindowSync ? "WindowSync" : "None";
}

// On the fake: the batches a handler's close must cut short need several events at once.
class CloseOnFake : public UiPumpTest {
  protected:
    void SetUp() override {
        UiPumpTest::SetUp();
        port.SetDeviceOpener(device.MakeOpener());
        log.AttachEvents(port);
        port.OnAfterClose = [this](platform::TObject*) { log.Add("AfterClose"); };
    }
    void TearDown() override {
        port.Close();
        UiPumpTest::TearDown();
    }
    void OpenAndWait() {
        port.Open();
        ASSERT_TRUE(PumpUntil([&] { return device.WaitPending(); }));
        log.Clear();
    }
    // Raises `first` alone, then gathers `next` into the following batch.
    void TwoBatches(uint32_t first, const std::function<void()>& next) {
        device.RaiseEvents(first);
        next();
    }

    testsupport::FakeSerialDevice device;
    TComLink link;
    TComPort port;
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

// On a line: close while the far end keeps sending.
class CloseOnLineTest : public LineTest, public ::testing::WithParamInterface<TSyncMethod> {};

TEST_P(CloseOnLineTest, CloseWhileDataIsFlowingReturnsAndLosesNothingThatWasDelivered) {
    port.SetSyncMethod(GetParam());
    std::mutex mutex;
    std::string received;
    linkA.OnRxBuf = [&](platform::TObject*, const char* b, int32_t n) {
        std::lock_guard lock(mutex);
        received.append(b, static_cast<size_t>(n));
    };
    port.RegisterLink(&linkA);
    auto receivedSize = [&] {
        std::lock_guard lock(mutex);
        return received.size();
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            std::lock_guard lock(mutex);
            received.clear();
        }
        port.Open();
        std::atomic<bool> sending{true};
        std::thread sender([&] {
            std::string block;
            for (int i = 0; i < 64; ++i)
                block += static_cast<char>('a' + i % 26);
            while (sending)
                line->Send(block);
        });
        ASSERT_TRUE(PumpUntil([&] { return receivedSize() >= 4096; }));
        port.Close();
        sending = false;
        sender.join();
        EXPECT_FALSE(port.Connected());
        std::lock_guard lock(mutex);
        // What was delivered is the stream's beginning, in order.
        for (size_t i = 0; i < received.size(); ++i)
            if (received[i] != static_cast<char>('a' + (i % 64) % 26)) {
                ADD_FAILURE() << "byte " << i << " out of order";
                break;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(SyncMethods, CloseOnLineTest, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         MethodName);

} // namespace
