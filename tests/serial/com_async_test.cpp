// Reads and writes on a line: records, their waits and what the links hear of them; WaitForEvent and
// the port stream.
#include "serial/com_stream.h"
#include "tests/serial/line_fixture.h"
#include "tests/serial/port_fixture.h"

namespace {

// Logs what link A hears next to the port's own OnTxEmpty, so a test can compare the exact
// sequence of notifications. Tests clear the log after Open to leave out what opening reports.
class AsyncTest : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        // AttachLink comes before the next line, which takes one handler away again; the other way
        // round, the link could end up with it set.
        log.AttachLink(linkA, "A");
        linkA.OnRxBuf = nullptr; // reads stay the test's
        port.OnTxEmpty = [this](platform::TObject*) { log.Add("TxEmpty"); };
        port.RegisterLink(&linkA);
    }

    // Reads wait until all bytes asked for are there.
    void ReadsWaitForAll() {
        // Under these timeouts a read of 4 stays pending with 3 bytes queued, whereas the default
        // timeouts would return those 3 at once.
        TComTimeouts timeouts;
        timeouts.SetReadInterval(0);
        port.SetTimeouts(timeouts);
    }

    // A record released by the test's end, whatever happens.
    struct Record {
        // InitAsync fills the pointer and DoneAsync sets it back to null. Tying both to the scope
        // releases the record even when a failed ASSERT leaves the test early.
        Record() { InitAsync(async); }
        ~Record() { DoneAsync(async); }
        PAsync async = nullptr;
    };
};

TEST_F(AsyncTest, AWriteTellsTheLinksTxOnThenTheBlockThenTxOffWhenTheQueueRanEmpty) {
    port.Open();
    log.Clear();
    EXPECT_EQ(port.Write("0123456789", 10), 10);
    // Compared before any pumping, so the entries that come with the dispatched events, "A Tx 0"
    // and the two TxEmpty ones, are not there yet.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"A Tx 1", "A TxBuf 0123456789"}));
    EXPECT_EQ(line->Receive(10), "0123456789");
    // The port's own TxEmpty is the last of the five entries, after the link's, so waiting for it
    // leaves the list complete.
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("TxEmpty"); }));
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"A Tx 1", "A TxBuf 0123456789", "A Tx 0", "A TxEmpty", "TxEmpty"}));
}

TEST_F(AsyncTest, EmptyWritesStartNothingOrHandNoBlock) {
    port.Open();
    log.Clear();
    // The two empty writes differ: WriteStr returns 0 without telling the links anything, while
    // Write with count 0 still reports "A Tx 1" and only leaves out the block. The log is not
    // cleared in between, so the last check covers both calls.
    EXPECT_EQ(port.WriteStr(""), 0);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(port.Write("", 0), 0);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"A Tx 1"});
}

TEST_F(AsyncTest, WaitingTwiceForACompletedWriteGivesTheSameCountAndTheBlockTwice) {
    port.Open();
    Record record;
    std::string text = "abc";
    port.WriteStrAsync(text, record.async);
    // The record keeps its result and its own copy of the block after a wait. The second wait
    // therefore returns 3 again and hands the links "abc" again, although the caller's string
    // holds "xyz" by then.
    EXPECT_EQ(port.WaitForAsync(record.async), 3);
    text = "xyz"; // the links get the block as it was written
    EXPECT_EQ(port.WaitForAsync(record.async), 3);
    const std::vector<std::string> entries = log.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "A TxBuf abc"), 2);
    EXPECT_EQ(line->Receive(3), "abc");
}

TEST_F(AsyncTest, APendingReadIsNotCompletedUntilItsBytesArrive) {
    // With no events asked for, the port runs no event thread, so only the test's own reads take
    // bytes from the line. The other tests that count or compare received bytes rely on the same
    // setting.
    port.SetEvents({});
    port.Open();
    ReadsWaitForAll();
    Record record;
    char buffer[4] = {};
    // The 0 means that nothing has been read yet; the real count, 4, comes from WaitForAsync.
    EXPECT_EQ(port.ReadAsync(buffer, 4, record.async), 0);
    EXPECT_FALSE(port.IsAsyncCompleted(record.async));
    line->Send("wxyz");
    ASSERT_TRUE(PumpUntil([&] { return port.IsAsyncCompleted(record.async); }));
    // Cleared after completion, so the "A Rx 0" below can only come from the wait itself, which
    // finds the input queue empty once the 4 bytes are taken.
    log.Clear();
    EXPECT_EQ(port.WaitForAsync(record.async), 4);
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"A Rx 0"});
}

TEST_F(AsyncTest, SeveralRecordsRunAtOnceAndEachIsWaitedForOnItsOwn) {
    port.SetEvents({});
    port.Open();
    ReadsWaitForAll();
    Record first, second, write;
    char a[2] = {}, b[3] = {};
    port.ReadAsync(a, 2, first.async);
    port.ReadAsync(b, 3, second.async);
    port.WriteStrAsync("out", write.async);
    line->Send("12345");
    // Waited for in the opposite order to the starts. The bytes still go to the reads in the order
    // they were started: a gets "12" and b gets "345", whichever wait comes first.
    EXPECT_EQ(port.WaitForAsync(second.async), 3);
    EXPECT_EQ(port.WaitForAsync(first.async), 2);
    EXPECT_EQ(std::string(a, 2) + std::string(b, 3), "12345");
    EXPECT_EQ(port.WaitForAsync(write.async), 3);
    EXPECT_EQ(line->Receive(3), "out");
}

TEST_F(AsyncTest, ReadsWithTheDefaultTimeoutsReturnWhatIsQueuedAtOnce) {
    port.SetEvents({});
    port.Open();
    log.Clear();
    char buffer[8];
    // Nothing has been sent, so the read returns 0 instead of blocking, and the link is still told
    // that the queue is empty.
    EXPECT_EQ(port.Read(buffer, 8), 0);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"A Rx 0"});

    line->Send("12345");
    // Bytes cross the line with a delay; reading before all 5 are queued could return fewer under
    // these timeouts.
    ASSERT_TRUE(PumpUntil([&] { return port.InputCount() == 5; }));
    std::string text = "old";
    // ReadStr replaces the string and cuts it to the count read: 100 asked for and 5 queued gives
    // "12345". Asking for 0 leaves it empty.
    EXPECT_EQ(port.ReadStr(text, 100), 5);
    EXPECT_EQ(text, "12345");
    EXPECT_EQ(port.ReadStr(text, 0), 0);
    EXPECT_EQ(text, "");
}

TEST_F(AsyncTest, WaitForEventReturnsTheEventsTheTimeoutOrTheStop) {
    port.SetEvents({});
    port.Open();
    TComEvents events{evRxChar};
    // The set goes in as the events to wait for and comes back as those that occurred, so a
    // time-out leaves it empty and it must be filled again before each wait.
    port.WaitForEvent(events, nullptr, 0);
    EXPECT_TRUE(events.Empty());

    platform::WaitableEvent stop(true, false);
    std::thread stopper([&] { stop.Set(); });
    events = {evRxChar};
    // With -1 as the time-out and nothing sent, the stop event is what ends this wait, and the set
    // comes back empty as it does after a time-out.
    port.WaitForEvent(events, &stop, -1);
    stopper.join();
    EXPECT_TRUE(events.Empty());

    // Only data that arrives once the wait has set the mask counts, so the far end keeps sending.
    platform::WaitableEvent returned(true, false);
    std::thread sender([&] {
        while (!returned.Wait(1))
            line->Send("x");
    });
    events = {evRxChar};
    port.WaitForEvent(events, nullptr, 10000);
    // Set before the join, because the sender goes on until it sees this event and the join would
    // otherwise never return.
    returned.Set();
    sender.join();
    EXPECT_EQ(events, TComEvents{evRxChar});
}

TEST_F(AsyncTest, TheStreamReadsAndWritesThePortAndHasNoPosition) {
    port.SetEvents({});
    port.Open();
    TComStream stream(port);
    line->Send("data");
    ASSERT_TRUE(PumpUntil([&] { return port.InputCount() == 4; }));
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
    EXPECT_EQ(stream.Write("back", 4), 4);
    EXPECT_EQ(line->Receive(4), "back");
    // Seeking to 100 yields 0: the stream ignores the offset, since bytes on a line can only be
    // taken in turn.
    EXPECT_EQ(stream.Seek(100, TComStream::soBeginning), 0);
}

TEST_F(AsyncTest, ANullRecordRaisesCode4) {
    port.Open();
    PAsync none = nullptr;
    char buffer[1] = {};
    // Each entry point that takes a record is listed with its name, which SCOPED_TRACE prints so
    // that a failure in the shared loop shows which call it came from.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"WriteAsync", [&] { port.WriteAsync("x", 1, none); }},
        {"WriteStrAsync", [&] { port.WriteStrAsync("x", none); }},
        {"ReadAsync", [&] { port.ReadAsync(buffer, 1, none); }},
        {"ReadStrAsync",
         [&] {
             std::string text;
             port.ReadStrAsync(text, 1, none);
         }},
        {"WaitForAsync", [&] { port.WaitForAsync(none); }},
        {"IsAsyncCompleted", [&] { port.IsAsyncCompleted(none); }},
    };
    for (const auto& [title, call] : calls) {
        SCOPED_TRACE(title);
        const EComPort error = RaisedBy(call);
        EXPECT_EQ(error.Code(), ComErrorCode::NoAsyncRecord);
        // The error comes from the port's own check, so WinCode is -1 and not a system error such
        // as the EIO in the failure tests below.
        EXPECT_EQ(error.WinCode(), -1);
    }
}

TEST_F(AsyncTest, ACountBelowZeroIsRefusedBeforeTheDeviceSeesIt) {
    port.Open();
    Record record;
    char buffer[1];
    // The code follows the direction of the transfer, for the asynchronous write and the blocking
    // read alike.
    EXPECT_EQ(RaisedBy([&] { port.WriteAsync(buffer, -1, record.async); }).Code(), ComErrorCode::WriteFailed);
    EXPECT_EQ(RaisedBy([&] { port.Read(buffer, -5); }).Code(), ComErrorCode::ReadFailed);
}

// Device refusals a line cannot be made to give.
class AsyncFailureTest : public FakePortTest {};

TEST_F(AsyncFailureTest, AFailedStartRaisesWithTheSystemErrorAndLeavesTheRecordUsable) {
    port.Open();
    PAsync async = nullptr;
    InitAsync(async);
    // FailNext affects only the next call of that name, so the second write on the same record
    // goes through. The errno given here is the one the exception carries as WinCode.
    device.FailNext("WriteFile", EIO);
    EComPort error = RaisedBy([&] { port.WriteStrAsync("abc", async); });
    EXPECT_EQ(error.Code(), ComErrorCode::WriteFailed);
    EXPECT_EQ(error.WinCode(), EIO);
    // The record is filled in before the device is called, so it describes the 3-byte write even
    // though that write never started. The next write overwrites it.
    EXPECT_EQ(async->Kind, okWrite);
    EXPECT_EQ(async->Size, 3);
    EXPECT_EQ(port.WriteStrAsync("de", async), 2);
    EXPECT_EQ(port.WaitForAsync(async), 2);
    DoneAsync(async);
    EXPECT_EQ(async, nullptr);

    device.FailNext("ReadFile", EIO);
    char buffer[4];
    error = RaisedBy([&] { port.Read(buffer, 4); });
    EXPECT_EQ(error.Code(), ComErrorCode::ReadFailed);
    EXPECT_EQ(error.WinCode(), EIO);
}

TEST_F(AsyncFailureTest, ATransferThatEndsInFailureRaisesFromItsWait) {
    port.Open();
    // Held writes stay pending, which gives AbortAllAsync a transfer to cancel; otherwise the fake
    // could complete it first.
    device.HoldWrites(true);
    PAsync async = nullptr;
    InitAsync(async);
    port.WriteStrAsync("abc", async);
    EXPECT_FALSE(port.IsAsyncCompleted(async));
    port.AbortAllAsync();
    // One cancelled transfer gives two codes: polling reports AsyncStatusFailed, while waiting
    // reports WriteFailed, after the kind of operation in the record, with ECANCELED as the system
    // error.
    EXPECT_EQ(RaisedBy([&] { port.IsAsyncCompleted(async); }).Code(), ComErrorCode::AsyncStatusFailed);
    const EComPort error = RaisedBy([&] { port.WaitForAsync(async); });
    EXPECT_EQ(error.Code(), ComErrorCode::WriteFailed);
    EXPECT_EQ(error.WinCode(), ECANCELED);
    DoneAsync(async);

    // Here no transfer was started on the new record; the status query itself fails, and polling
    // reports it with the same code.
    device.FailNext("GetOverlappedResult", EIO);
    InitAsync(async);
    EXPECT_EQ(RaisedBy([&] { port.IsAsyncCompleted(async); }).Code(), ComErrorCode::AsyncStatusFailed);
    DoneAsync(async);
}

TEST_F(AsyncFailureTest, AFailedEventWaitRaisesCode21) {
    port.SetEvents({});
    port.Open();
    device.FailNext("WaitCommEvent", EIO);
    TComEvents events{evRxChar};
    const EComPort error = RaisedBy([&] { port.WaitForEvent(events, nullptr, 0); });
    EXPECT_EQ(error.Code(), ComErrorCode::WaitForEventFailed);
    EXPECT_EQ(error.WinCode(), EIO);
    // The wait sets the device's event mask for its own duration, and a failure must clear it as
    // well, or the device would go on watching for evRxChar.
    EXPECT_EQ(device.Mask(), 0u);
}

} // namespace
