// Dispatch of the device events a pseudo-terminal cannot produce (line changes, ring, break, line
// errors), on the recording fake, under each sync method; and the event thread's life on the device.
#include "serial/com_thread.h"
#include "tests/serial/event_fixture.h"
#include "tests/serial/port_fixture.h"
#include "tests/support/fake_serial_device.h"

#include <algorithm>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using platform::EV_BREAK;
using platform::EV_RX80FULL;
using platform::EV_RXFLAG;
using platform::EV_TXEMPTY;

class FakeEventTest : public FakeEventPortTest {
  protected:
    void SetUp() override {
        FakeEventPortTest::SetUp();
        // The prefix "L" tells the link's entries from those of the port's own handlers in the
        // shared log, so their relative order can be checked.
        log.AttachLink(link, "L");
        port.RegisterLink(&link);
    }

    // Pumps until the log holds `count` entries.
    bool PumpUntilEntries(size_t count) {
        // Returns as soon as enough entries are there, so more may follow. A test that must rule
        // out extra entries needs a sentinel event behind the cause.
        return PumpUntil([&] { return log.Entries().size() >= count; });
    }
};

// The cause is applied with the modem lines low and the event wait armed; expected is the full
// list it may add, in order.
struct CauseCase {
    const char* title;
    std::function<void(testsupport::FakeSerialDevice&)> cause;
    std::vector<std::string> expected;
};

// In rows that tell both, the link hears of the event before the port's handler. Break, the 80 %
// mark and line errors reach the handler alone. The number after "Error" is the Bits value of the
// error set, so two errors raised together make one entry.
const std::vector<CauseCase>& Causes() {
    static const std::vector<CauseCase> causes = {
        {"CTS rises", [](auto& d) { d.SetModemStatus(platform::MS_CTS_ON); }, {"L CTS 1", "CTSChange 1"}},
        {"DSR rises", [](auto& d) { d.SetModemStatus(platform::MS_DSR_ON); }, {"L DSR 1", "DSRChange 1"}},
        {"carrier rises",
         [](auto& d) { d.SetModemStatus(platform::MS_RLSD_ON); },
         {"L RLSD 1", "RLSDChange 1"}},
        {"ring", [](auto& d) { d.SetModemStatus(platform::MS_RING_ON); }, {"L Ring", "Ring"}},
        {"break", [](auto& d) { d.RaiseEvents(EV_BREAK); }, {"Break"}},
        {"event character", [](auto& d) { d.RaiseEvents(EV_RXFLAG); }, {"L RxFlag", "RxFlag"}},
        {"receive queue 80 % full", [](auto& d) { d.RaiseEvents(EV_RX80FULL); }, {"Rx80Full"}},
        {"transmit queue empty",
         [](auto& d) { d.RaiseEvents(EV_TXEMPTY); },
         {"L Tx 0", "L TxEmpty", "TxEmpty"}},
        {"framing error", [](auto& d) { d.AddErrors(platform::CE_FRAME); }, {"Error 1"}},
        {"overrun and break errors",
         [](auto& d) { d.AddErrors(platform::CE_OVERRUN | platform::CE_BREAK); },
         {"Error " + std::to_string(TComErrors{ceOverrun, ceBreak}.Bits())}},
    };
    return causes;
}

class EachSyncMethod : public FakeEventTest, public ::testing::WithParamInterface<TSyncMethod> {};

// Each row first returns the lines to low and flushes what that reports, then applies its cause
// and closes the list with a sentinel break. The same rows run under each sync method, which may
// change the calling thread but not the order.
TEST_P(EachSyncMethod, EachCauseTellsLinksAndHandlersInOrderOnTheMethodsThread) {
    port.SetSyncMethod(GetParam());
    OpenAndWait();
    for (const CauseCase& row : Causes()) {
        SCOPED_TRACE(row.title);
        log.Clear();
        // The previous row may have left a line high, and its fall is a change that gets reported
        // too.
        device.SetModemStatus(0);
        ASSERT_TRUE(PumpUntil([&] { return device.WaitPending(); }));
        // The wait is armed again before the lines' fall has reached the UI thread: a sentinel
        // batch behind it shows it has.
        device.RaiseEvents(EV_BREAK);
        ASSERT_TRUE(PumpUntil([&] { return !log.Entries().empty() && log.Entries().back() == "Break"; }));
        // Armed again before the cause, so that the cause completes a wait of its own instead of
        // joining the sentinel's batch.
        ASSERT_TRUE(PumpUntil([&] { return device.WaitPending(); }));
        log.Clear();
        row.cause(device);
        ASSERT_TRUE(PumpUntilEntries(row.expected.size()));
        // A sentinel batch: anything the cause wrongly added would come before it.
        device.RaiseEvents(EV_BREAK);
        // The size test matters for the break row: its expected list is already {"Break"}, so the
        // last entry alone would match before the sentinel arrives. Two entries are needed there.
        ASSERT_TRUE(PumpUntil(
            [&] { return log.Entries().back() == "Break" && log.Entries().size() > row.expected.size(); }));
        std::vector<std::string> entries = log.Entries();
        entries.pop_back();
        EXPECT_EQ(entries, row.expected);
        // With smNone the handlers run off the UI thread; the other two methods bring them over to
        // it.
        for (std::thread::id thread : log.Threads()) {
            if (GetParam() == smNone)
                EXPECT_NE(thread, uiThread);
            else
                EXPECT_EQ(thread, uiThread);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SyncMethods, EachSyncMethod, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         [](const ::testing::TestParamInfo<TSyncMethod>& method) {
                             // Names the instances by method, using letters only, as GoogleTest
                             // accepts just alphanumeric characters and underscores in a parameter
                             // name.
                             return std::string(method.param == smThreadSync   ? "ThreadSync"
                                                : method.param == smWindowSync ? "WindowSync"
                                                                               : "None");
                         });

TEST_F(FakeEventTest, ParityErrorsCountOnlyWhenTheDriverChecksParity) {
    OpenAndWait();
    device.AddErrors(platform::CE_RXPARITY);
    device.RaiseEvents(EV_BREAK);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Break"); }));
    // The break came after the parity error, so its being alone shows that the error was dropped
    // and not merely late.
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"Break"});

    TComParity checked;
    checked.SetCheck(true);
    // Set on the open port: the check takes effect without reopening.
    port.SetParity(checked);
    log.Clear();
    device.AddErrors(platform::CE_RXPARITY);
    ASSERT_TRUE(PumpUntilEntries(1));
    EXPECT_EQ(log.Entries(),
              std::vector<std::string>{"Error " + std::to_string(TComErrors{ceRxParity}.Bits())});
}

TEST_F(FakeEventTest, ErrorsOfABatchAreReadBeforeItsData) {
    OpenAndWait();
    // The first event completes the wait; what follows gathers into the next batch.
    device.RaiseEvents(EV_BREAK);
    device.QueueReceived("ab");
    // Added after the data but reported before it: the order within a batch is fixed by the
    // dispatch, not by arrival.
    device.AddErrors(platform::CE_FRAME);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("RxBuf ab"); }));
    // The lamp goes on and off before the data is handed over. For data the port's handler comes
    // before the link, the reverse of the line changes.
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"Break", "Error 1", "L Rx 1", "L Rx 0", "RxBuf ab", "L RxBuf ab"}));
}

TEST_F(FakeEventTest, ReceivedDataEventWithAnEmptyQueueTellsNobody) {
    OpenAndWait();
    device.RaiseEvents(platform::EV_RXCHAR);
    device.RaiseEvents(EV_BREAK); // sentinel, in a later batch
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Break"); }));
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"Break"});
    // An empty queue must not even be read, so neither the lamp nor a handler has anything to
    // announce.
    for (const testsupport::DeviceCall& call : device.Calls())
        EXPECT_NE(call.name, "ReadFile");
}

TEST_F(FakeEventTest, TheThreadSetsTheMaskOnceAndOnItsWayOutClearsItAndPurgesBothQueues) {
    port.SetEvents({evRxChar, evCTS});
    port.Open();
    ASSERT_TRUE(PumpUntil([&] { return device.WaitPending(); }));
    // The loss of the line is asked for whatever Events holds.
    EXPECT_EQ(device.Mask(), EventsToMask({evRxChar, evCTS}) | platform::EV_LOST);
    // Drops the calls made while opening, so the list below shows the shutdown alone.
    device.ClearCalls();
    port.Close();
    std::vector<std::string> tail;
    for (const testsupport::DeviceCall& call : device.Calls())
        if (call.name == "SetCommMask" || call.name == "PurgeComm" || call.name == "Close")
            tail.push_back(call.name + " " + call.argument);
    // The order matters as much as the calls: the mask is cleared between the two purges, and the
    // device is closed last because the others still need it.
    EXPECT_EQ(tail,
              (std::vector<std::string>{"PurgeComm 0x3", "SetCommMask 0x0", "PurgeComm 0xc", "Close "}));
    EXPECT_FALSE(device.WaitPending());
}

// With no events asked for, no thread holds the device's event wait, which leaves it free for
// WaitForEvent.
TEST_F(FakeEventTest, EmptyEventsOpenWithoutAThreadAndWaitForEventThenWorks) {
    port.SetEvents({});
    port.Open();
    EXPECT_EQ(device.Mask(), 0u);
    for (const std::string& name : device.CallNames())
        EXPECT_NE(name, "WaitCommEvent");
    // Used in both directions: it goes in as the events to wait for and comes back as those that
    // occurred, so it is empty after a timeout of 0 with no new ring.
    TComEvents events{evRing};
    device.SetModemStatus(platform::MS_RING_ON);
    // The ring came before the wait: only events from the wait on count.
    port.WaitForEvent(events, nullptr, 0);
    EXPECT_TRUE(events.Empty());
}

TEST_F(FakeEventTest, WaitForEventWithTheThreadRunningRaisesCode20BeforeTouchingTheDevice) {
    OpenAndWait();
    // The thread is inside its pending wait and makes no calls of its own, so any call recorded
    // from here would come from WaitForEvent.
    device.ClearCalls();
    TComEvents events{evRxChar};
    EXPECT_EQ(RaisedBy([&] { port.WaitForEvent(events, nullptr, 0); }).Code(),
              ComErrorCode::EventThreadExists);
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(FakeEventTest, AFailedEventWaitLeavesTheThreadStoppable) {
    device.FailNext("WaitCommEvent", EIO);
    port.Open();
    // The thread sleeps on its stop event instead of spinning on a refused wait.
    PumpFor(std::chrono::milliseconds(50));
    const std::vector<std::string> names = device.CallNames();
    // A thread that retried at once would have recorded many waits within the 50 ms.
    EXPECT_EQ(std::count(names.begin(), names.end(), "WaitCommEvent"), 1);
    // Close has to end a thread that has no device wait to be woken from.
    port.Close();
    EXPECT_FALSE(port.Connected());
}

TEST_F(FakeEventTest, RegisteringTwiceOrUnregisteringAnUnknownLinkRaisesCode18) {
    // SetUp has already registered this link, so this is the second time.
    EXPECT_EQ(RaisedBy([&] { port.RegisterLink(&link); }).Code(), ComErrorCode::LinkRegistration);
    port.UnRegisterLink(&link);
    EXPECT_EQ(RaisedBy([&] { port.UnRegisterLink(&link); }).Code(), ComErrorCode::LinkRegistration);
    TComLink connOnly;
    // This link listens to connection changes but not to received data, so the port goes on
    // triggering OnRxChar.
    connOnly.OnConn = [](platform::TObject*, bool) {};
    port.RegisterLink(&connOnly);
    EXPECT_TRUE(port.TriggersOnRxChar());
    // Taken off before the local link is destroyed, as the port outlives it.
    port.UnRegisterLink(&connOnly);
    port.RegisterLink(&link); // has OnRxBuf
    EXPECT_FALSE(port.TriggersOnRxChar());
    // While a link takes the received data, the setting cannot be forced back on.
    EXPECT_EQ(RaisedBy([&] { port.SetTriggersOnRxChar(true); }).Code(), ComErrorCode::ReceiveLinked);
}

} // namespace

namespace {

// The nice value and policy the event thread runs with, read inside a handler on that thread.
struct PrioritySeen {
    int nice = 0;
    int policy = 0;
};

// Opens the port once per priority and lets a break handler report the scheduling of the thread it
// runs on. Raising a priority may be refused by the system, so the checks allow for that.
TEST_F(FakeEventTest, TheEventThreadRunsAtThePortsPriorityWhereTheSystemAllowsIt) {
    struct Row {
        TThreadPriority priority;
        int nice;
        int policy;
    };
    const Row rows[] = {
        {tpIdle, 0, SCHED_IDLE},    {tpLowest, 10, SCHED_OTHER}, {tpLower, 5, SCHED_OTHER},
        {tpNormal, 0, SCHED_OTHER}, {tpHigher, -5, SCHED_OTHER}, {tpHighest, -10, SCHED_OTHER},
    };
    // The thread starts with the nice value of the process (a run under nice has another one).
    const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Makes the handler run on the event thread itself; on the UI thread it would measure the
    // wrong one.
    port.SetSyncMethod(smNone);
    std::mutex mutex;
    std::optional<PrioritySeen> seen;
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.priority));
        // Ends the previous round's thread, so seen and OnBreak can be replaced without the lock,
        // and the next opening starts a thread with the new priority.
        port.Close();
        port.SetEventThreadPriority(row.priority);
        seen.reset();
        port.OnBreak = [&](platform::TObject*) {
            std::lock_guard lock(mutex);
            seen =
                PrioritySeen{getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), sched_getscheduler(0)};
        };
        OpenAndWait();
        device.RaiseEvents(EV_BREAK);
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard lock(mutex);
            return seen.has_value();
        }));
        // Held until this round ends, also through continue, and so released before the next
        // Close, which could otherwise wait for a handler that wants the same mutex.
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen->policy, row.policy);
        // The idle row is told apart by its policy; its nice value is not compared.
        if (row.policy != SCHED_OTHER) continue;
        // Normal leaves the nice value alone instead of setting 0: a process started at nice 5
        // keeps 5.
        if (row.priority == tpNormal) {
            EXPECT_EQ(seen->nice, inherited);
            continue;
        }
        // Raising a thread's priority needs CAP_SYS_NICE; refused, it keeps what it inherited.
        if (row.nice < inherited && seen->nice == inherited) continue;
        // The values are absolute, not added to the inherited one: tpLowest gives 10 also when the
        // process runs at 5.
        EXPECT_EQ(seen->nice, row.nice);
    }
    port.Close(); // before the handler's locals go
}

} // namespace

namespace {

// Nothing was listening when these arrived, so no event announces them. Unless the thread looks
// for them when it starts, they would lie there until something else happens on the line.
TEST_F(FakeEventTest, DataAndErrorsThatCameBeforeTheMaskAreDispatchedOnceTheThreadRuns) {
    device.QueueReceived("early");
    device.AddErrors(platform::CE_FRAME);
    port.Open();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("RxBuf early"); }));
    const std::vector<std::string> entries = log.Entries();
    const auto error = std::find(entries.begin(), entries.end(), "Error 1");
    const auto data = std::find(entries.begin(), entries.end(), "RxBuf early");
    // Compares positions only, as lamp entries may stand between. If the error was never reported,
    // find returns the end, which is not before the data, and the check fails.
    EXPECT_LT(error, data);
}

} // namespace
