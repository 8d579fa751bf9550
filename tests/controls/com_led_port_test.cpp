// The lamp on a live port: a real port on a pseudo-terminal pair, or on the fake device where a pty has
// no modem lines, with its event thread handing each batch to the UI thread through Qt's event loop.
#include "controls/com_led.h"
#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/waitable_event.h"
#include "qtsupport/engine_pump.h"
#include "serial/com_async.h"
#include "serial/com_port.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/pty_pair.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Failure guard for every wait: only a fault makes one run out.
constexpr int kGuardMs = 10000;

// Runs Qt's event loop, and with it the engine's hand-over, until `done` holds; false when the guard
// ran out first.
bool SpinUntil(const std::function<bool()>& done, int guardMs = kGuardMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(guardMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the loop for a span in which nothing is expected to happen, so that a fault has time to show.
void SpinFor(int spanMs) {
    QEventLoop loop;
    QTimer::singleShot(spanMs, &loop, &QEventLoop::quit);
    loop.exec();
}

const char* Lit(TLedState state) {
    return state == lsOn ? "lit" : "dark";
}

// The Qt pump for the engine, a lamp, and a record of what reached the application exception handler
// (a handler's exception during a dispatch goes there, and none is expected).
class LivePortLampTest : public testing::Test {
  protected:
    LivePortLampTest() {
        previousHandler_ = platform::SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                reported.push_back(e.what());
            }
        });
        lamp.OnChange = [this](platform::TObject*, TLedState state) { changes.push_back(state); };
    }
    ~LivePortLampTest() override {
        EXPECT_TRUE(reported.empty()) << reported.front();
        platform::SetApplicationExceptionHandler(std::move(previousHandler_));
    }

    // First in, last out: it makes this thread the UI thread and serves a port that closes late.
    qtsupport::EnginePump pump;
    std::vector<std::string> reported;
    std::vector<TLedState> changes;
    TComLed lamp;

  private:
    platform::ApplicationExceptionHandler previousHandler_;
};

// --- On a pseudo-terminal pair

class LampOnLineTest : public LivePortLampTest {
  protected:
    LampOnLineTest() { port->SetPort(pty.slavePath()); }
    ~LampOnLineTest() override {
        // The lamp leaves first; closing serves the event thread while it stops.
        lamp.SetComPort(nullptr);
        port.reset();
    }

    testsupport::PtyPair pty;
    std::unique_ptr<TComPort> port = std::make_unique<TComPort>();
};

TEST_F(LampOnLineTest, ConnectionLampFollowsOpenAndCloseAheadOfTheHandlers) {
    std::vector<std::string> seen;
    port->OnAfterOpen = [&](platform::TObject*) { seen.push_back(std::string("open ") + Lit(lamp.State())); };
    port->OnAfterClose = [&](platform::TObject*) {
        seen.push_back(std::string("close ") + Lit(lamp.State()));
    };
    std::string received;
    port->OnRxChar = [&](platform::TObject*, int32_t count) {
        std::string block;
        port->ReadStr(block, count);
        received += block;
    };
    lamp.SetComPort(port.get());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        port->Open();
        EXPECT_EQ(lamp.State(), lsOn);
        // Traffic in between: the lamp hears only its own notification.
        received.clear();
        pty.WriteMaster("abc");
        ASSERT_TRUE(SpinUntil([&] { return received == "abc"; })) << received;
        EXPECT_EQ(lamp.State(), lsOn);
        port->Close();
        EXPECT_EQ(lamp.State(), lsOff);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"open lit", "close dark", "open lit", "close dark", "open lit",
                                              "close dark"}));
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff, lsOn, lsOff, lsOn, lsOff}));
}

TEST_F(LampOnLineTest, ReceiveLampIsLitFromArrivalUntilAReadEmptiesTheQueue) {
    lamp.SetLedSignal(lsRx);
    lamp.SetComPort(port.get());
    // The handler takes the block in two reads: the first leaves bytes waiting.
    std::vector<std::string> seen;
    port->OnRxChar = [&](platform::TObject*, int32_t count) {
        seen.push_back("arrived " + std::to_string(count) + " " + Lit(lamp.State()));
        std::string part;
        port->ReadStr(part, 2);
        seen.push_back("read " + part + " " + Lit(lamp.State()));
        port->ReadStr(part, count - 2);
        seen.push_back("read " + part + " " + Lit(lamp.State()));
    };
    port->Open();
    ASSERT_EQ(lamp.State(), lsOff);

    for (const char* block : {"hello", "world"}) {
        SCOPED_TRACE(block);
        seen.clear();
        changes.clear();
        pty.WriteMaster(block);
        ASSERT_TRUE(SpinUntil([&] { return seen.size() == 3; }));
        const std::string text = block;
        EXPECT_EQ(seen, (std::vector<std::string>{"arrived 5 lit", "read " + text.substr(0, 2) + " lit",
                                                  "read " + text.substr(2) + " dark"}));
        EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
        EXPECT_EQ(lamp.State(), lsOff);
    }
}

TEST_F(LampOnLineTest, ReceiveLampGoesDarkWhenThePortReadsForAReceiveLink) {
    // Registered ahead of the lamp, the receiver sees each notification just before the lamp does.
    TComLink receiver;
    std::vector<std::string> seen;
    receiver.OnRx = [&](platform::TObject*, bool on) {
        seen.push_back(std::string(on ? "Rx on, lamp " : "Rx off, lamp ") + Lit(lamp.State()));
    };
    receiver.OnRxBuf = [&](platform::TObject*, const char* buffer, int32_t count) {
        seen.push_back("RxBuf " + std::string(buffer, static_cast<size_t>(count)) + ", lamp " +
                       Lit(lamp.State()));
    };
    port->RegisterLink(&receiver);
    lamp.SetLedSignal(lsRx);
    lamp.SetComPort(port.get());
    port->Open();

    pty.WriteMaster("data");
    ASSERT_TRUE(SpinUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Rx on, lamp dark", "Rx off, lamp lit", "RxBuf data, lamp dark"}));
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
    EXPECT_EQ(port->InputCount(), 0);
    port->Close();
    port->UnRegisterLink(&receiver);
}

// Records, from a link registered ahead of the lamp, how the lamp looked at each transmit notification.
struct TransmitSpy {
    TransmitSpy(TComPort& port, const TComLed& lamp) {
        link.OnTx = [&](platform::TObject*, bool on) {
            seen.push_back(std::string(on ? "Tx on, lamp " : "Tx off, lamp ") + Lit(lamp.State()));
        };
        link.OnTxEmpty = [&](platform::TObject*) {
            seen.push_back(std::string("TxEmpty, lamp ") + Lit(lamp.State()));
        };
        port.RegisterLink(&link);
    }
    TComLink link;
    std::vector<std::string> seen;
};

const std::vector<std::string> kOneTransmission = {"Tx on, lamp dark", "Tx off, lamp lit",
                                                   "TxEmpty, lamp dark"};

TEST_F(LampOnLineTest, TransmitLampIsLitFromTheWriteUntilTheTransmitEmptyEvent) {
    TransmitSpy spy(*port, lamp);
    lamp.SetLedSignal(lsTx);
    lamp.SetComPort(port.get());
    port->Open();

    for (const char* block : {"ping", "pong"}) {
        SCOPED_TRACE(block);
        spy.seen.clear();
        changes.clear();
        EXPECT_EQ(port->WriteStr(block), 4);
        EXPECT_EQ(pty.ReadMaster(4), block);
        ASSERT_TRUE(SpinUntil([&] { return spy.seen.size() == 3; }));
        EXPECT_EQ(spy.seen, kOneTransmission);
        EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
    }
    port->Close();
    port->UnRegisterLink(&spy.link);
}

TEST_F(LampOnLineTest, TransmitLampStaysLitWhileTheFarEndHoldsTheOutput) {
    TransmitSpy spy(*port, lamp);
    lamp.SetLedSignal(lsTx);
    lamp.SetComPort(port.get());
    port->FlowControl().SetFlowControl(fcSoftware);
    port->Open();
    // XOFF, then a byte: once the byte is in, the line discipline has taken the XOFF before it.
    pty.WriteMaster(std::string(1, port->FlowControl().XoffChar()) + "z");
    ASSERT_TRUE(SpinUntil([&] { return port->InputCount() == 1; }));

    PAsync async = nullptr;
    InitAsync(async);
    const std::string held = "held"; // the write reads from it until its wait returns
    port->WriteStrAsync(held, async);
    SpinFor(100);
    EXPECT_EQ(lamp.State(), lsOn) << "dark while the output was held";
    EXPECT_FALSE(port->IsAsyncCompleted(async));
    EXPECT_EQ(spy.seen, std::vector<std::string>{"Tx on, lamp dark"});

    pty.WriteMaster(std::string(1, port->FlowControl().XonChar()));
    ASSERT_TRUE(SpinUntil([&] { return spy.seen.size() == 3; }));
    EXPECT_EQ(spy.seen, kOneTransmission);
    EXPECT_EQ(port->WaitForAsync(async), 4);
    DoneAsync(async);
    EXPECT_EQ(pty.ReadMaster(4), "held");
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
    port->Close();
    port->UnRegisterLink(&spy.link);
}

struct OpenLineCase {
    const char* title;
    TComLedSignal signal;
    TLedState expected;
};

void PrintTo(const OpenLineCase& row, std::ostream* out) {
    *out << row.title;
}

// A pty has no modem lines: they read as off.
const OpenLineCase openLineCases[] = {
    {"ConnLit", lsConn, lsOn},   {"CTSDark", lsCTS, lsOff},   {"DSRDark", lsDSR, lsOff},
    {"RLSDDark", lsRLSD, lsOff}, {"RingDark", lsRing, lsOff}, {"RxDark", lsRx, lsOff},
    {"TxDark", lsTx, lsOff},
};

class LampAttachedToAnOpenLine : public LampOnLineTest, public testing::WithParamInterface<OpenLineCase> {};

TEST_P(LampAttachedToAnOpenLine, ShowsTheSignalAtOnce) {
    const OpenLineCase& row = GetParam();
    port->Open();
    // Traffic both ways first, so that the receive and transmit lamps have something they could show.
    port->WriteStr("out");
    pty.WriteMaster("in");
    ASSERT_TRUE(SpinUntil([&] { return port->InputCount() == 2; }));
    lamp.SetLedSignal(row.signal);
    lamp.SetState(row.expected == lsOn ? lsOff : lsOn);
    changes.clear();

    lamp.SetComPort(port.get());
    EXPECT_EQ(lamp.State(), row.expected);
    EXPECT_EQ(changes, std::vector<TLedState>{row.expected});
}

INSTANTIATE_TEST_SUITE_P(Signals, LampAttachedToAnOpenLine, testing::ValuesIn(openLineCases),
                         [](const auto& test) { return std::string(test.param.title); });

// Every kind of lamp on one port that opens and closes while both directions carry data: the lamps'
// processing of pending events inside notifications must neither lose a notification nor hang a close.
TEST_F(LampOnLineTest, AllLampsOnABusyPortThatOpensAndCloses) {
    std::vector<std::unique_ptr<TComLed>> lamps;
    for (TComLedSignal signal : {lsConn, lsCTS, lsDSR, lsRLSD, lsRing, lsRx, lsTx}) {
        lamps.push_back(std::make_unique<TComLed>());
        lamps.back()->SetLedSignal(signal);
        lamps.back()->SetComPort(port.get());
    }
    TComLed& conn = *lamps[0];
    TComLed& receive = *lamps[5];
    TComLed& transmit = *lamps[6];
    TComLink receiver;
    std::string received;
    receiver.OnRxBuf = [&](platform::TObject*, const char* buffer, int32_t count) {
        received.append(buffer, static_cast<size_t>(count));
    };
    port->RegisterLink(&receiver);

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        port->Open();
        EXPECT_EQ(conn.State(), lsOn);
        received.clear();
        const std::string block = "round " + std::to_string(round);
        pty.WriteMaster(block);
        port->WriteStr(block);
        EXPECT_EQ(pty.ReadMaster(block.size()), block);
        ASSERT_TRUE(SpinUntil([&] { return received == block && transmit.State() == lsOff; })) << received;
        EXPECT_EQ(receive.State(), lsOff);
        // More on its way while the port closes.
        pty.WriteMaster("late");
        port->WriteStr("late");
        port->Close();
        EXPECT_EQ(conn.State(), lsOff);
        for (size_t line = 1; line <= 3; ++line)
            EXPECT_EQ(lamps[line]->State(), lsOff) << "line lamp " << line;
        // Close discards what the driver has not sent yet: the far end gets a start of the block or
        // nothing, and nothing of it after the next open (the next round reads its own block first).
        const std::string late = pty.DrainMaster();
        EXPECT_TRUE(std::string_view("late").starts_with(late)) << late;
    }
    port->UnRegisterLink(&receiver);
    lamps.clear();
}

// --- On the fake device, for what a pty cannot show: modem lines and ring

class LampOnFakeTest : public LivePortLampTest {
  protected:
    LampOnFakeTest() { port->SetDeviceOpener(device.MakeOpener()); }
    ~LampOnFakeTest() override {
        lamp.SetComPort(nullptr);
        port.reset();
    }

    // Opens with the event thread waiting on the device, so that a line change is seen by it.
    void OpenAndWait() {
        port->Open();
        ASSERT_TRUE(SpinUntil([&] { return device.WaitPending(); }));
    }

    testsupport::FakeSerialDevice device; // outlives the port's handle
    std::unique_ptr<TComPort> port = std::make_unique<TComPort>();
};

struct LineCase {
    const char* title;
    TComLedSignal signal;
    uint32_t line;   // the lamp's line
    uint32_t others; // the other two lines
};

void PrintTo(const LineCase& row, std::ostream* out) {
    *out << row.title;
}

const LineCase lineCases[] = {
    {"CTS", lsCTS, platform::MS_CTS_ON, platform::MS_DSR_ON | platform::MS_RLSD_ON},
    {"DSR", lsDSR, platform::MS_DSR_ON, platform::MS_CTS_ON | platform::MS_RLSD_ON},
    {"RLSD", lsRLSD, platform::MS_RLSD_ON, platform::MS_CTS_ON | platform::MS_DSR_ON},
};

class ModemLineLamp : public LampOnFakeTest, public testing::WithParamInterface<LineCase> {};

TEST_P(ModemLineLamp, FollowsItsLineThroughTheEventThreadAndGoesDarkOnClose) {
    const LineCase& row = GetParam();
    lamp.SetLedSignal(row.signal);
    lamp.SetComPort(port.get());
    OpenAndWait();
    EXPECT_EQ(changes, std::vector<TLedState>{lsOff}) << "the level at open";

    // The other lines alone are not the lamp's business.
    device.SetModemStatus(row.others);
    device.SetModemStatus(row.others | row.line);
    ASSERT_TRUE(SpinUntil([&] { return lamp.State() == lsOn; }));
    device.SetModemStatus(row.line);
    device.SetModemStatus(row.others);
    ASSERT_TRUE(SpinUntil([&] { return lamp.State() == lsOff; }));
    device.SetModemStatus(row.line);
    ASSERT_TRUE(SpinUntil([&] { return lamp.State() == lsOn; }));
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOff, lsOn, lsOff, lsOn}));

    port->Close();
    EXPECT_EQ(lamp.State(), lsOff) << "closing darkens a lit line lamp";
    EXPECT_EQ(changes.back(), lsOff);
}

INSTANTIATE_TEST_SUITE_P(Lines, ModemLineLamp, testing::ValuesIn(lineCases),
                         [](const auto& test) { return std::string(test.param.title); });

// A lamp processes pending events inside the close's "line off" notification; a batch of the event
// thread that is waiting for the UI thread then must not run and light the lamp again.
TEST_F(LampOnFakeTest, LineLampStaysDarkWhenABatchWaitsAsThePortCloses) {
    platform::WaitableEvent handedOver(false, false);
    platform::WakeUpHook qtHook;
    qtHook = platform::SetWakeUpHook([&] {
        handedOver.Set();
        qtHook();
    });
    lamp.SetLedSignal(lsDSR);
    lamp.SetComPort(port.get());
    device.SetModemStatus(platform::MS_DSR_ON);
    OpenAndWait();
    ASSERT_EQ(lamp.State(), lsOn);
    handedOver.Reset();

    device.RaiseEvents(platform::EV_DSR);
    ASSERT_TRUE(handedOver.Wait(kGuardMs)); // queued for the UI thread, which does not pump yet
    port->Close();
    EXPECT_EQ(lamp.State(), lsOff);
    EXPECT_EQ(changes.back(), lsOff);
    platform::SetWakeUpHook(std::move(qtHook));
}

TEST_F(LampOnFakeTest, RingLightsTheLampForItsDurationAtEveryRing) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(port.get());
    lamp.SetRingDuration(50);
    int rings = 0;
    port->OnRing = [&](platform::TObject*) { ++rings; };
    OpenAndWait();

    for (int ring = 1; ring <= 2; ++ring) {
        SCOPED_TRACE(ring);
        device.SetModemStatus(platform::MS_RING_ON);
        ASSERT_TRUE(SpinUntil([&] { return rings == ring; }));
        EXPECT_EQ(lamp.State(), lsOn);
        // The ring line is still on: only the timer darkens the lamp.
        ASSERT_TRUE(SpinUntil([&] { return lamp.State() == lsOff; }));
        device.SetModemStatus(0);
    }
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff, lsOn, lsOff}));
}

TEST_F(LampOnFakeTest, RingWithDurationZeroStaysLitUntilTheDurationIsSet) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(port.get());
    lamp.SetRingDuration(0);
    int rings = 0;
    port->OnRing = [&](platform::TObject*) { ++rings; };
    OpenAndWait();
    device.SetModemStatus(platform::MS_RING_ON);
    ASSERT_TRUE(SpinUntil([&] { return rings == 1; }));
    SpinFor(50);
    EXPECT_EQ(lamp.State(), lsOn);
    lamp.SetRingDuration(20);
    EXPECT_TRUE(SpinUntil([&] { return lamp.State() == lsOff; }));
}

} // namespace
