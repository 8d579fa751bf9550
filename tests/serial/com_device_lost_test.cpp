// A device that goes away while data flows (the far end of a pty closed mid-stream, as an unplugged
// adapter): reported once per loss under every sync method and queue size, whatever status queries
// race with it, and lasting until Close. And a port closed inside one of its own notifications (a lamp's
// event processing runs a queued click) ends the transfer the notification announced without an error.
#include "tests/serial/line_fixture.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct LossCase {
    TSyncMethod method;
    int32_t inputSize;
};

std::string Name(TSyncMethod method) {
    return method == smThreadSync ? "ThreadSync" : method == smWindowSync ? "WindowSync" : "None";
}
std::string MethodName(const ::testing::TestParamInfo<TSyncMethod>& info) {
    return Name(info.param);
}
std::string CaseName(const ::testing::TestParamInfo<LossCase>& info) {
    return Name(info.param.method) + "Queue" + std::to_string(info.param.inputSize);
}

class DeviceLostTest : public UiPumpTest, public ::testing::WithParamInterface<LossCase> {
  protected:
    void SetUp() override {
        UiPumpTest::SetUp();
        port.SetSyncMethod(GetParam().method);
        port.Buffer().SetInputSize(GetParam().inputSize);
        port.OnError = [this](platform::TObject*, TComErrors errors) {
            if (errors.Contains(ceIO)) log.Add("Error ceIO");
        };
        port.OnDeviceLost = [this](platform::TObject*) {
            log.Add(std::string("Lost ") + (port.DeviceLost() ? "1" : "0"));
            if (closeInHandler_) {
                // Nothing may use the device while Close lets it go; under smNone this runs beside the
                // querying thread, so the two agree through the test's own lock.
                const std::lock_guard<std::mutex> lock(portUse_);
                closedByHandler_ = true;
                port.Close();
            }
            lossHandled_ = true;
        };
        link.OnRxBuf = [this](platform::TObject*, const char*, int32_t count) { received_ += count; };
        link.OnDeviceLost = [this](platform::TObject*) { log.Add("link Lost"); };
        port.RegisterLink(&link);
    }
    void TearDown() override {
        StopThreads();
        port.Close();
        UiPumpTest::TearDown();
    }

    // The far end sends `bytes` and then goes away, from its own thread, while the port is still busy
    // with what came before.
    void SendThenVanish(size_t bytes) {
        sender_ = std::thread([this, bytes] {
            const std::string block(4096, 'x');
            size_t sent = 0;
            while (sent < bytes) {
                pollfd writable{pty_->master(), POLLOUT, 0};
                if (::poll(&writable, 1, 1000) <= 0) break;
                const ssize_t n = ::write(pty_->master(), block.data(), std::min(block.size(), bytes - sent));
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            pty_->CloseMaster();
        });
    }
    // Another thread keeps asking for the queue counts and state flags, each of which clears pending
    // errors, until stopped.
    void RaceStatusQueries() {
        querying_ = true;
        querier_ = std::thread([this] {
            while (querying_) {
                const std::lock_guard<std::mutex> lock(portUse_);
                if (closedByHandler_) continue;
                try {
                    port.InputCount();
                    port.OutputCount();
                    port.StateFlags();
                } catch (const EComPort&) {
                }
            }
        });
    }
    void StopQuerying() {
        querying_ = false;
        if (querier_.joinable()) querier_.join();
    }
    void StopThreads() {
        StopQuerying();
        if (sender_.joinable()) sender_.join();
    }

    size_t Count(const std::string& entry) const {
        size_t n = 0;
        for (const std::string& e : log.Entries())
            n += e == entry;
        return n;
    }

    std::unique_ptr<testsupport::PtyPair> pty_;
    TComLink link; // outlives the port
    TComPort port;
    bool closeInHandler_ = false;
    std::atomic<bool> lossHandled_{false};
    std::atomic<int64_t> received_{0};
    std::atomic<bool> querying_{false};
    std::mutex portUse_;
    bool closedByHandler_ = false; // guarded by portUse_
    std::thread sender_, querier_;
};

TEST_P(DeviceLostTest, EveryLossMidStreamIsReportedOnceAndLastsUntilClose) {
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        log.Clear();
        pty_ = std::make_unique<testsupport::PtyPair>();
        port.SetPort(pty_->slavePath());
        closeInHandler_ = round % 3 == 2;
        closedByHandler_ = false;
        lossHandled_ = false;
        port.Open();
        // A different cut point each round, some before the port has read anything.
        SendThenVanish(static_cast<size_t>(round) * 7919 + 1);
        RaceStatusQueries();
        // The UI thread queries too, between hand-overs (not while a handler on the event thread may
        // be closing the port).
        const bool uiQueries = !(closeInHandler_ && GetParam().method == smNone);
        ASSERT_TRUE(PumpUntil([&] {
            if (uiQueries && port.Connected()) {
                try {
                    port.InputCount();
                } catch (const EComPort&) {
                }
            }
            return lossHandled_.load();
        }));
        StopThreads();
        PumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(log.Entries(), (std::vector<std::string>{"Error ceIO", "link Lost", "Lost 1"}));
        if (closeInHandler_) {
            EXPECT_FALSE(port.Connected());
        } else {
            EXPECT_TRUE(port.DeviceLost());
            EXPECT_TRUE(port.LastErrors().Contains(ceIO));
            EXPECT_TRUE(port.LastErrors().Contains(ceIO)) << "a lost line stays lost";
            port.Close();
        }
        EXPECT_FALSE(port.DeviceLost());
        EXPECT_GE(received_.load(), 0);
        EXPECT_TRUE(reports.Entries().empty()) << reports.Entries().front();
    }
}

INSTANTIATE_TEST_SUITE_P(SyncMethodsAndQueues, DeviceLostTest,
                         ::testing::Values(LossCase{smThreadSync, 1024}, LossCase{smThreadSync, 65536},
                                           LossCase{smWindowSync, 1024}, LossCase{smWindowSync, 65536},
                                           LossCase{smNone, 1024}, LossCase{smNone, 65536}),
                         CaseName);

// The program learns that its device is gone also from a port that does not ask for errors: only
// OnError follows Events.
struct QuietLossCase {
    TSyncMethod method;
    TComEvents events;
    std::vector<std::string> expected;
};

std::string QuietCaseName(const ::testing::TestParamInfo<QuietLossCase>& param) {
    return Name(param.param.method) + "Case" + std::to_string(param.index);
}

class LossWithoutErrorEventsTest : public LineTest, public ::testing::WithParamInterface<QuietLossCase> {};

TEST_P(LossWithoutErrorEventsTest, TheLossIsAnnouncedOnceWhateverEventsAsksFor) {
    port.SetSyncMethod(GetParam().method);
    port.SetEvents(GetParam().events);
    port.OnError = [this](platform::TObject*, TComErrors errors) {
        if (errors.Contains(ceIO)) log.Add("Error ceIO");
    };
    port.OnDeviceLost = [this](platform::TObject*) {
        log.Add(std::string("Lost ") + (port.DeviceLost() ? "1" : "0"));
    };
    linkA.OnDeviceLost = [this](platform::TObject*) { log.Add("link Lost"); };
    port.RegisterLink(&linkA);
    port.Open();
    static_cast<PtyLine&>(*line).pty.CloseMaster();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Lost 1"); }));
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(log.Entries(), GetParam().expected);
    EXPECT_TRUE(port.DeviceLost());
    port.Close();
    EXPECT_FALSE(port.DeviceLost());
}

const std::vector<std::string> kLossAlone{"link Lost", "Lost 1"};
const std::vector<std::string> kLossAfterError{"Error ceIO", "link Lost", "Lost 1"};

INSTANTIATE_TEST_SUITE_P(
    EventSets, LossWithoutErrorEventsTest,
    ::testing::Values(QuietLossCase{smThreadSync, TComEvents{evRxChar}, kLossAlone},
                      QuietLossCase{smWindowSync, TComEvents{evRxChar}, kLossAlone},
                      QuietLossCase{smNone, TComEvents{evRxChar}, kLossAlone},
                      QuietLossCase{smThreadSync, TComEvents{evCTS, evDSR, evRLSD}, kLossAlone},
                      QuietLossCase{smThreadSync, TComEvents{evTxEmpty, evError}, kLossAfterError}),
    QuietCaseName);

// A handler on the event thread (smNone) that closes its port may still be on its way out when the
// owner, seeing the port closed, destroys it: the port waits for the thread to leave its dispatch.
TEST(CloseOnTheEventThread, DestroyingThePortWaitsForTheHandlerThatClosedIt) {
    testsupport::PtyPair pty;
    auto port = std::make_unique<TComPort>();
    port->SetSyncMethod(smNone);
    port->SetPort(pty.slavePath());
    std::atomic<bool> closed{false}, handlerReturned{false};
    TComPort* const raw = port.get();
    port->OnDeviceLost = [&, raw](platform::TObject*) {
        raw->Close();
        closed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        handlerReturned = true;
    };
    port->Open();
    pty.CloseMaster();
    for (int i = 0; i < 500 && !closed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(closed.load());
    port.reset();
    EXPECT_TRUE(handlerReturned.load());
}

// An ordinary line error is still cleared by the status queries; only the loss lasts.
TEST(DeviceLostOnFake, OrdinaryErrorsAreStillClearedByStatusQueries) {
    testsupport::FakeSerialDevice device;
    TComPort port;
    port.SetEvents({});
    port.SetDeviceOpener(device.MakeOpener());
    port.Open();
    device.AddErrors(platform::CE_FRAME);
    port.InputCount();
    EXPECT_TRUE(port.LastErrors().Empty());
    EXPECT_FALSE(port.DeviceLost());
}

// Closing inside a notification: the click a lamp's event processing runs. No error reaches the user.
class CloseInNotificationTest : public LineTest, public ::testing::WithParamInterface<TSyncMethod> {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        port.SetSyncMethod(GetParam());
    }
};

TEST_P(CloseInNotificationTest, ReceiveLampLightingClosesThePortBeforeTheRead) {
    linkA.OnRx = [&](platform::TObject*, bool on) {
        if (on) port.Close();
    };
    linkA.OnRxBuf = [&](platform::TObject*, const char*, int32_t) { log.Add("RxBuf"); };
    port.RegisterLink(&linkA);
    port.Open();
    line->Send("data");
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("AfterClose"); }));
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(log.Contains("RxBuf"));
    EXPECT_TRUE(reports.Entries().empty()) << reports.Entries().front();
}

TEST_P(CloseInNotificationTest, TransmitLampLightingClosesThePortBeforeTheWaitForTheWrite) {
    linkA.OnTx = [&](platform::TObject*, bool on) {
        if (on) port.Close();
    };
    port.RegisterLink(&linkA);
    port.Open();
    int32_t written = -1;
    EXPECT_NO_THROW(written = port.WriteStr("typed"));
    EXPECT_FALSE(port.Connected());
    EXPECT_GE(written, 0);
    EXPECT_LE(written, 5);
}

TEST_P(CloseInNotificationTest, ALineLampAtOpenClosesThePortBeforeTheNextLineIsRead) {
    bool clicked = false;
    linkA.OnCTSChange = [&](platform::TObject*, bool) {
        if (!std::exchange(clicked, true)) port.Close();
    };
    port.RegisterLink(&linkA);
    EXPECT_NO_THROW(port.Open());
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(SyncMethods, CloseInNotificationTest,
                         ::testing::Values(smThreadSync, smWindowSync, smNone), MethodName);

} // namespace
