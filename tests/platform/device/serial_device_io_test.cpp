// Reads, writes, events, purge and hang-up of the serial device (the comm driver on the termios line),
// on real pseudo-terminal pairs.
#include "platform/network/open_serial_device.h"
#include "tests/support/pty_pair.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kGuardMs = 10000; // failure guard only; every wait normally ends on an event

// One overlapped operation with its own event, as the port engine keeps them.
struct Operation {
    WaitableEvent event{true, true};
    Overlapped overlapped;
    // The overlapped holds a plain pointer to the event beside it, so an Operation must stay at
    // its address and outlive its request. A copy would still point at the event of the original.
    Operation() { overlapped.event = &event; }
};

// Gives each test a fresh pseudo-terminal pair with a serial device opened on its slave side. The
// helpers start a request, wait for it if it is pending and check its result, so that a test can
// treat overlapped calls as plain ones.
class DeviceIo : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests may use device without
    // checking it for null.
    void SetUp() override {
        int error = -1;
        device = OpenSerialDevice(pty.slavePath(), &error);
        ASSERT_TRUE(device) << std::strerror(error);
    }

    // Waits for the operation's event, then fetches its result.
    int Finish(Operation& operation, uint32_t& transferred) {
        // After a failed wait the result is still fetched, but without blocking: a request that
        // hangs then yields kIoIncomplete and the test goes on to report it.
        EXPECT_TRUE(operation.event.Wait(kGuardMs)) << "operation never completed";
        return device->GetOverlappedResult(operation.overlapped, transferred, false);
    }

    // Reads with whatever timeouts are set; the bytes that came.
    std::string Read(uint32_t count, int expectedError = 0) {
        std::string buffer(count, '\0');
        // The operation and the buffer are locals the device writes to, so the read has to be over
        // before this method returns.
        Operation operation;
        uint32_t done = 0;
        int started = device->ReadFile(buffer.data(), count, &done, operation.overlapped);
        // A read that ended at once has already left its result in started and its count in done;
        // a pending one delivers both through Finish.
        if (started == kIoPending) started = Finish(operation, done);
        EXPECT_EQ(started, expectedError) << std::strerror(started);
        buffer.resize(done);
        return buffer;
    }

    // Returns the count the device reports as written, which may fall short of the size if a write
    // time-out is set. Waiting here keeps the caller's bytes alive for as long as the device needs
    // them.
    uint32_t Write(const std::string& bytes) {
        Operation operation;
        uint32_t done = 0;
        int started =
            device->WriteFile(bytes.data(), static_cast<uint32_t>(bytes.size()), &done, operation.overlapped);
        if (started == kIoPending) started = Finish(operation, done);
        EXPECT_EQ(started, 0) << std::strerror(started);
        return done;
    }

    // Asks for the queue counts and the error bits in one call. The bits are handed on if the
    // caller passes errors; otherwise they are dropped here.
    CommStatus Status(uint32_t* errors = nullptr) {
        CommStatus status;
        uint32_t pending = 0;
        EXPECT_EQ(device->ClearCommError(pending, &status), 0);
        if (errors) *errors = pending;
        return status;
    }

    // Waits until the input queue holds at least count bytes.
    void AwaitInput(uint32_t count) {
        // This replaces the event mask and leaves EV_RXCHAR in force afterwards, so a test that
        // needs another mask must set it after calling AwaitInput.
        ASSERT_EQ(device->SetCommMask(EV_RXCHAR), 0);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        // The count in the queue decides, not the events: an event missed between the count and
        // the wait costs at most 100 ms. A failed assertion leaves just this helper, and the
        // calling test carries on.
        while (Status().InQueue < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), guard)
                << "only " << Status().InQueue << " bytes came";
            Operation operation;
            uint32_t events = 0;
            if (device->WaitCommEvent(&events, operation.overlapped) == kIoPending)
                operation.event.Wait(100); // rechecks the queue now and then
            // Setting the mask, even to the same value, ends a wait that is still pending. Without
            // it the device would keep pointers to operation and events, which go out of scope at
            // the end of this round.
            device->SetCommMask(EV_RXCHAR);
        }
    }

    // Declared before device and so destroyed after it: the device closes while both ends of the
    // pair still exist.
    testsupport::PtyPair pty;
    std::unique_ptr<SerialDevice> device;
};

// Makes test data in which a lost or moved block shows. Since 7 is odd, i * 7 alone would repeat
// every 256 bytes; the i / 251 term shifts it. Byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The clock adds up the CPU time of all threads in the process, so work done on a thread of the
// device would count too.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

TEST_F(DeviceIo, DefaultTimeoutsReturnAtOnceWithWhatIsQueued) {
    Operation operation;
    char buffer[16];
    // Starts at 99 so that the 0 expected below must have been stored by the device.
    uint32_t done = 99;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, operation.overlapped), 0)
        << "empty queue: at once";
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(operation.event.IsSet());

    pty.WriteMaster("hello");
    AwaitInput(5);
    // Asks for 100 bytes with five queued: with the default time-outs the read does not wait for
    // the other 95.
    EXPECT_EQ(Read(100), "hello");
    EXPECT_EQ(Status().InQueue, 0u);
}

TEST_F(DeviceIo, InputCountFallsOnlyWhenTheProgramReads) {
    pty.WriteMaster("0123456789");
    AwaitInput(10);
    EXPECT_EQ(Status().InQueue, 10u);
    EXPECT_EQ(Status().InQueue, 10u) << "status queries do not consume";
    // Taking 4 of the 10 bytes must leave 6 in the count, and the next read must go on at the
    // fifth byte.
    EXPECT_EQ(Read(4), "0123");
    EXPECT_EQ(Status().InQueue, 6u);
    EXPECT_EQ(Read(100), "456789");
}

TEST_F(DeviceIo, ReadWithTotalTimeoutReturnsWhatCameWhenTimeRunsOut) {
    // The five values are the read interval, the read time per byte, the read constant, the write
    // time per byte and the write constant, in milliseconds. Here a read of 10 bytes may last 10 *
    // 0 + 200 = 200 ms.
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 200, 0, 0}), 0);
    // Taken before the read starts, so the time measured below cannot come out shorter than the
    // read itself.
    const auto start = std::chrono::steady_clock::now();
    Operation operation;
    char buffer[10];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, operation.overlapped), kIoPending);
    uint32_t transferred = 0;
    // Asking without waiting must report the read as unfinished and leave it running.
    EXPECT_EQ(device->GetOverlappedResult(operation.overlapped, transferred, false), kIoIncomplete);
    pty.WriteMaster("abc");
    // This call blocks until the read is over. Three of ten bytes do not fill it, so the time-out
    // ends it, with the partial count and no error.
    ASSERT_EQ(device->GetOverlappedResult(operation.overlapped, transferred, true), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "ended before its time-out";
    EXPECT_EQ(std::string(buffer, transferred), "abc");
}

TEST_F(DeviceIo, ReadWithTotalTimeoutEndsAsSoonAsTheCountIsThere) {
    // The limit is 5 * 10 + 60000 = 60050 ms, far beyond the guard in Finish, so a read that
    // completes in time was ended by its count.
    ASSERT_EQ(device->SetCommTimeouts({0, 10, 60000, 0, 0}), 0);
    Operation operation;
    char buffer[5];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, operation.overlapped), kIoPending);
    pty.WriteMaster("ab");
    // Seven bytes come in two pieces for a read of five: it must join "ab" with "cde" and leave
    // "fg" behind.
    pty.WriteMaster("cdefg");
    ASSERT_EQ(Finish(operation, done), 0);
    EXPECT_EQ(std::string(buffer, done), "abcde");
    // The last two bytes may still be on their way when the read ends, so the count is checked
    // after waiting for them.
    AwaitInput(2);
    EXPECT_EQ(Status().InQueue, 2u) << "the rest stays queued";
}

TEST_F(DeviceIo, ReadWithoutTimeoutsWaitsForTheWholeCount) {
    // With all five values 0 neither a pause nor a total time ends a read; it takes the sixth byte
    // to do so.
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    Operation operation;
    char buffer[6];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, operation.overlapped), kIoPending);
    pty.WriteMaster("abc");
    AwaitInput(0);
    EXPECT_FALSE(operation.event.Wait(50)) << "three of six bytes must not end it";
    pty.WriteMaster("def");
    ASSERT_EQ(Finish(operation, done), 0);
    EXPECT_EQ(std::string(buffer, done), "abcdef");
}

TEST_F(DeviceIo, WaitForFirstByteForm) {
    // Interval and time per byte at MAXDWORD with a constant below it select a special form: the
    // read ends with whatever is there as soon as a byte has come, and the constant limits the
    // wait for that first byte.
    ASSERT_EQ(device->SetCommTimeouts({MAXDWORD, MAXDWORD, 60000, 0, 0}), 0);
    Operation operation;
    char buffer[100];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, operation.overlapped), kIoPending);
    pty.WriteMaster("x");
    ASSERT_EQ(Finish(operation, done), 0);
    EXPECT_EQ(std::string(buffer, done), "x");

    pty.WriteMaster("yz");
    AwaitInput(2);
    EXPECT_EQ(Read(100), "yz") << "queued bytes come at once";

    // The same form with a short constant and an empty queue, to see the wait run out.
    ASSERT_EQ(device->SetCommTimeouts({MAXDWORD, MAXDWORD, 100, 0, 0}), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(100), "") << "nothing within the constant: 0 bytes, no error";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(DeviceIo, IntervalTimeoutEndsAReadAfterAPause) {
    // Just the interval is set: 50 ms of silence after a byte end the read, and there is no total
    // limit.
    ASSERT_EQ(device->SetCommTimeouts({50, 0, 0, 0, 0}), 0);
    Operation operation;
    char buffer[100];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, operation.overlapped), kIoPending);
    EXPECT_FALSE(operation.event.Wait(120)) << "the interval runs only once a byte has come";
    pty.WriteMaster("abc");
    // The 100 bytes asked for never come; the pause after "abc" completes the read with 3.
    ASSERT_EQ(Finish(operation, done), 0);
    EXPECT_EQ(std::string(buffer, done), "abc");
}

TEST_F(DeviceIo, ReadsQueueBehindEachOtherInOrder) {
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    Operation first, second;
    char a[3], b[3];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(a, 3, &done, first.overlapped), kIoPending);
    ASSERT_EQ(device->ReadFile(b, 3, &done, second.overlapped), kIoPending);
    // One write serves both reads. The first must get its three bytes before the second gets its
    // own, though both were pending when the data came.
    pty.WriteMaster("123456");
    ASSERT_EQ(Finish(first, done), 0);
    EXPECT_EQ(std::string(a, done), "123");
    ASSERT_EQ(Finish(second, done), 0);
    EXPECT_EQ(std::string(b, done), "456");
}

TEST_F(DeviceIo, WritesArriveAtTheMasterInOrder) {
    EXPECT_EQ(Write("hello world"), 11u);
    EXPECT_EQ(pty.ReadMaster(11), "hello world");

    // Several writes pending at once, and one larger than any kernel buffer, while the far end reads.
    const std::string big = Pattern(300 * 1024);
    std::string received;
    // The far end has to read on a thread of its own: 300 KiB do not fit into the pseudo-terminal,
    // so the writes could not finish otherwise. The count is 307200 + 6 for "abc" and "xyz".
    std::thread reader(
        [&] { received = pty.ReadMaster(big.size() + 6, std::chrono::milliseconds(kGuardMs)); });
    Operation one, two, three;
    uint32_t done = 0;
    // A write may finish at once or stay pending, depending on how much room the line has; both
    // are accepted here, and Finish collects the result either way.
    EXPECT_NE(device->WriteFile("abc", 3, &done, one.overlapped), EIO);
    EXPECT_NE(device->WriteFile(big.data(), static_cast<uint32_t>(big.size()), &done, two.overlapped), EIO);
    EXPECT_NE(device->WriteFile("xyz", 3, &done, three.overlapped), EIO);
    for (Operation* operation : {&one, &two, &three})
        EXPECT_EQ(Finish(*operation, done), 0);
    // The last operation in the loop was "xyz", so done holds its count.
    EXPECT_EQ(done, 3u);
    // The thread stores into received, so the string may be looked at only after the join.
    reader.join();
    EXPECT_EQ(received, "abc" + big + "xyz");
}

TEST_F(DeviceIo, WriteThatRunsOutOfTimeEndsWithTheCountWritten) {
    // Write time per byte 0 and write constant 150: the whole write gets 150 ms, whatever its
    // size.
    ASSERT_EQ(device->SetCommTimeouts({MAXDWORD, 0, 0, 0, 150}), 0);
    const std::string big = Pattern(1 << 20); // the master never reads: the pty takes ~20 KiB
    Operation operation;
    uint32_t done = 0;
    ASSERT_EQ(device->WriteFile(big.data(), static_cast<uint32_t>(big.size()), &done, operation.overlapped),
              kIoPending);
    // While the write is pending the output queue counts bytes still to go: at least one, and no
    // more than were handed over.
    EXPECT_LT(Status().OutQueue, big.size() + 1);
    EXPECT_GT(Status().OutQueue, 0u);
    ASSERT_EQ(Finish(operation, done), 0) << "a time-out is no error";
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, big.size());
    // What did not go out in time is dropped from the queue, not sent later.
    EXPECT_EQ(Status().OutQueue, 0u);
    // The reported count has to match the line exactly: the master holds the first done bytes, no
    // more and no fewer.
    EXPECT_EQ(pty.DrainMaster(), big.substr(0, done));
}

TEST_F(DeviceIo, WaitCommEventReportsReceivedCharsEventCharAndTransmitEmpty) {
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR | EV_RXFLAG | EV_TXEMPTY), 0);
    Operation operation;
    uint32_t events = 0;
    ASSERT_EQ(device->WaitCommEvent(&events, operation.overlapped), kIoPending);
    // The refused second call must leave the first wait untouched; the same operation completes
    // below.
    EXPECT_EQ(device->WaitCommEvent(&events, operation.overlapped), EINVAL) << "one wait at a time";
    pty.WriteMaster("plain");
    uint32_t ignored = 0;
    ASSERT_EQ(Finish(operation, ignored), 0);
    EXPECT_EQ(events, EV_RXCHAR);
    // The event promises at least one byte. The rest of "plain" may still be on its way, so the
    // full text is not demanded.
    EXPECT_EQ(Read(100).size() > 0, true);

    DeviceControlBlock block;
    ASSERT_EQ(device->GetCommState(block), 0);
    // From here on a received newline is the event character that raises EV_RXFLAG.
    block.EvtChar = '\n';
    ASSERT_EQ(device->SetCommState(block), 0);
    // The mask is set before the bytes come: setting it later would clear events already raised.
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR | EV_RXFLAG), 0);
    pty.WriteMaster("line\n");
    uint32_t seen = 0;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    // The line may arrive in pieces: a first batch can carry EV_RXCHAR alone and a later one
    // EV_RXFLAG. The batches are therefore collected until the newline has been reported.
    while ((seen & EV_RXFLAG) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), guard) << "no event-character event";
        Operation wait;
        uint32_t batch = 0;
        int started = device->WaitCommEvent(&batch, wait.overlapped);
        if (started == kIoPending) started = Finish(wait, ignored);
        ASSERT_EQ(started, 0);
        seen |= batch;
    }
    EXPECT_EQ(seen, EV_RXCHAR | EV_RXFLAG);

    // With EV_TXEMPTY alone in the mask, received bytes cannot end the wait; it stays pending
    // until the write below has gone out.
    ASSERT_EQ(device->SetCommMask(EV_TXEMPTY), 0);
    ASSERT_EQ(device->WaitCommEvent(&events, operation.overlapped), kIoPending);
    EXPECT_EQ(Write("out"), 3u);
    ASSERT_EQ(Finish(operation, ignored), 0);
    EXPECT_EQ(events, EV_TXEMPTY);
    EXPECT_EQ(pty.ReadMaster(3), "out");
}

TEST_F(DeviceIo, EventsBeforeTheWaitAreKeptAndAMaskChangeClearsThem) {
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR), 0);
    pty.WriteMaster("a");
    ASSERT_EQ(device->SetCommTimeouts({MAXDWORD, MAXDWORD, kGuardMs, 0, 0}), 0);
    Operation operation;
    uint32_t events = 0;
    // Data nobody waited for is announced by the next wait, as long as it is unread.
    AwaitInput(1);
    // AwaitInput has set the mask again and may have used up the event in a wait of its own; the
    // unread byte must be announced all the same, and at once.
    ASSERT_EQ(device->WaitCommEvent(&events, operation.overlapped), 0) << "an event already happened";
    EXPECT_EQ(events, EV_RXCHAR);
    EXPECT_TRUE(operation.event.IsSet());
    pty.WriteMaster("b");
    AwaitInput(2);
    EXPECT_EQ(Read(2), "ab");
    ASSERT_EQ(device->WaitCommEvent(&events, operation.overlapped), kIoPending)
        << "once read, what the pending event announced is gone with it";
    // Ends the wait left pending just above, so that the operation is free for the next one.
    // Setting the same mask again counts as a change.
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR), 0);
    uint32_t transferred = 0;
    ASSERT_EQ(Finish(operation, transferred), 0);

    ASSERT_EQ(device->SetCommMask(EV_RXCHAR | EV_BREAK), 0);
    // A value the device would not report, so that the 0 expected below must have been written by
    // it.
    events = 0xFFFF;
    ASSERT_EQ(device->WaitCommEvent(&events, operation.overlapped), kIoPending);
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR), 0);
    uint32_t ignored = 0;
    ASSERT_EQ(Finish(operation, ignored), 0);
    EXPECT_EQ(events, 0u) << "a mask change ends the wait with no events";

    ASSERT_EQ(device->SetCommMask(0), 0);
    EXPECT_EQ(device->WaitCommEvent(&events, operation.overlapped), EINVAL) << "nothing to wait for";
}

TEST_F(DeviceIo, PurgeAbortsPendingOperationsAndClearsQueues) {
    pty.WriteMaster("stale");
    AwaitInput(5);
    // The clear bit alone drops the five queued bytes; the read below then finds nothing and
    // returns at once under the default time-outs.
    ASSERT_EQ(device->PurgeComm(PURGE_RXCLEAR), 0);
    EXPECT_EQ(Status().InQueue, 0u);
    EXPECT_EQ(Read(10), "");

    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    Operation read;
    char buffer[10];
    uint32_t done = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, read.overlapped), kIoPending);
    pty.WriteMaster("ab");
    // 1 MiB is more than the line takes while the master does not read, so this write is sure to
    // be pending when the purge comes.
    const std::string big = Pattern(1 << 20);
    Operation write;
    ASSERT_EQ(device->WriteFile(big.data(), static_cast<uint32_t>(big.size()), &done, write.overlapped),
              kIoPending);
    // The abort bits end the two pending operations with ECANCELED; the clear bits empty the
    // queues.
    ASSERT_EQ(device->PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR), 0);
    EXPECT_EQ(Finish(read, done), ECANCELED);
    // "ab" may or may not have reached the read before the purge, so any count from 0 to 2 is
    // right.
    EXPECT_LE(done, 2u);
    EXPECT_EQ(Finish(write, done), ECANCELED);
    EXPECT_LT(done, big.size());
    EXPECT_EQ(Status().OutQueue, 0u);
    // Bytes the line took before the purge are out of the device's reach. They are removed here so
    // that the master sees "after" alone.
    pty.DrainMaster();
    EXPECT_EQ(Write("after"), 5u) << "the device works on after a purge";
    EXPECT_EQ(pty.ReadMaster(5), "after");
}

TEST_F(DeviceIo, TransmitCommCharGoesAheadOfPendingOutput) {
    // Puts the output on hold as if an XOFF had come, so the write below must stay pending and the
    // order can be observed.
    ASSERT_EQ(device->EscapeCommFunction(SETXOFF), 0);
    Operation write;
    uint32_t done = 0;
    ASSERT_EQ(device->WriteFile("queued", 6, &done, write.overlapped), kIoPending);
    ASSERT_EQ(device->TransmitCommChar('!'), 0);
    EXPECT_EQ(device->TransmitCommChar('?'), EBUSY) << "one byte ahead at a time";
    const CommStatus held = Status();
    EXPECT_EQ(held.Flags & (1u << 6), 1u << 6) << "fTxim";
    EXPECT_EQ(held.Flags & (1u << 3), 1u << 3) << "fXoffHold";
    // Six bytes of "queued" plus the one character waiting ahead of them.
    EXPECT_EQ(held.OutQueue, 7u);
    ASSERT_EQ(device->EscapeCommFunction(SETXON), 0);
    ASSERT_EQ(Finish(write, done), 0);
    EXPECT_EQ(pty.ReadMaster(7), "!queued");
}

// The queue size asked for is a recommendation: the device keeps at least 64 KiB, so that a hand-over
// is never cut at the recommended size.
TEST_F(DeviceIo, FullInputQueueHoldsTheSenderAndLosesNothing) {
    constexpr uint32_t kQueue = 96 * 1024;
    ASSERT_EQ(device->SetupComm(1024, 1024), 0);
    ASSERT_EQ(device->SetupComm(kQueue, 1024), 0);
    // Without time-outs each read waits for its full chunk. The chunk is capped at what is still
    // missing, so the last read does not wait for bytes that will not come.
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    const std::string sent = Pattern(200 * 1024);
    // The sender needs its own thread: 200 KiB exceed the 96 KiB queue, so it is held up until the
    // loop below reads.
    std::thread writer([&] { pty.WriteMaster(sent); });
    // Let the queue fill up before reading anything.
    AwaitInput(kQueue);
    // AwaitInput ensures at least this many bytes; the equality shows that the queue did not grow
    // past its size.
    EXPECT_EQ(Status().InQueue, kQueue);
    std::string received;
    while (received.size() < sent.size()) {
        // 204800 bytes make 26 reads of 7777 and a last one of 2598, so read ends do not fall on
        // round buffer sizes.
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(7777, sent.size() - received.size()));
        received += Read(chunk);
        ASSERT_LE(Status().InQueue, kQueue);
    }
    writer.join();
    // Compared as a truth value, so that a failure prints the message and not 200 KiB of data.
    EXPECT_TRUE(received == sent) << "bytes lost or reordered";
    uint32_t errors = 0;
    Status(&errors);
    EXPECT_EQ(errors, 0u) << "nothing was dropped, so no overrun";
}

// The device reads without its lock, so the queue may shrink under a read in flight: what no longer
// fits must wait, not vanish.
TEST_F(DeviceIo, QueueResizedWhileReceivingLosesNothing) {
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    const std::string sent = Pattern(256 * 1024);
    std::thread writer([&] { pty.WriteMaster(sent); });
    std::string received;
    for (int round = 0; received.size() < sent.size(); ++round) {
        // Even rounds ask for 16 bytes and odd ones for 65536, so the request changes before each
        // read while the writer is busy.
        ASSERT_EQ(device->SetupComm(round % 2 ? 65536 : 16, 1024), 0);
        // 262144 bytes make 64 reads of 4093 and one of 192.
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(4093, sent.size() - received.size()));
        received += Read(chunk);
    }
    writer.join();
    EXPECT_TRUE(received == sent) << "bytes lost or reordered";
    uint32_t errors = 0;
    Status(&errors);
    EXPECT_EQ(errors, 0u);
}

// 80 % of the size asked for, also of one below the queue's floor (the queue itself is larger).
TEST_F(DeviceIo, QueueCrossingEightyPercentOfTheAskedSizeRaisesRx80Full) {
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR | EV_RX80FULL), 0);
    // Collects events until the queue holds count bytes.
    auto eventsUntilQueued = [&](uint32_t count) {
        uint32_t seen = 0;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        // The guard ends the loop instead of failing the test; the caller then judges the events
        // seen so far.
        while (Status().InQueue < count && std::chrono::steady_clock::now() < guard) {
            Operation operation;
            uint32_t events = 0, ignored = 0;
            if (device->WaitCommEvent(&events, operation.overlapped) == kIoPending)
                Finish(operation, ignored);
            seen |= events;
        }
        return seen;
    };
    for (const uint32_t queue : {1024u, 100u * 1024}) {
        SCOPED_TRACE(queue);
        // Rounds up. For 1024 it is (8192 + 9) / 10 = 820, since 80 % is 819.2; for 102400 it is
        // exactly 81920.
        const uint32_t eighty = (queue * 8 + 9) / 10; // the first count at or above 80 %
        ASSERT_EQ(device->SetupComm(static_cast<int32_t>(queue), 100), 0);
        // Sends on a thread while the events are collected here, so that a large amount cannot
        // block the test.
        std::thread below([&] { pty.WriteMaster(std::string(eighty - 1, 'a')); });
        EXPECT_EQ(eventsUntilQueued(eighty - 1) & EV_RX80FULL, 0u) << "one byte short of 80 %";
        below.join();
        pty.WriteMaster("b");
        uint32_t seen = eventsUntilQueued(eighty);
        Operation operation;
        uint32_t events = 0;
        // The loop above stops as soon as the count is reached, possibly before the event of the
        // last byte was fetched. One more wait picks it up.
        const int started = device->WaitCommEvent(&events, operation.overlapped);
        if (started == kIoPending) device->SetCommMask(EV_RXCHAR | EV_RX80FULL); // ends the wait
        uint32_t ignored = 0;
        Finish(operation, ignored);
        seen |= events;
        EXPECT_EQ(seen & EV_RX80FULL, EV_RX80FULL);
        // Nothing in this test reads the queue, so it is emptied here; otherwise the next size
        // would start with old bytes in it.
        ASSERT_EQ(device->PurgeComm(PURGE_RXCLEAR), 0);
    }
}

// A plain raw line passes 0xFF as it is; a parity-checked one (PARMRK) gets every literal 0xFF
// doubled, and a marker may be cut across two reads. Either way each byte arrives once.
TEST_F(DeviceIo, EveryByteValuePassesUnchangedIncludingFF) {
    std::string all;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            all.push_back(static_cast<char>(value));
    // A run that looks like markers. With PARMRK a faulty byte arrives as FF 00 and the byte, a
    // literal FF as FF FF, so these five come as six FF, one 00 and two FF. The whole text has 2 *
    // 256 + 5 = 517 bytes.
    all += std::string("\xFF\xFF\xFF\x00\xFF", 5);
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "parity checked" : "plain raw");
        DeviceControlBlock block;
        ASSERT_EQ(device->GetCommState(block), 0);
        block.Flags = checked ? block.Flags | dcb::fParity : block.Flags & ~dcb::fParity;
        ASSERT_EQ(device->SetCommState(block), 0);
        pty.WriteMaster(all);
        // The queue must count bytes after the doubling has been undone: 517 in both rounds.
        AwaitInput(static_cast<uint32_t>(all.size()));
        EXPECT_TRUE(Read(4096) == all);
        uint32_t errors = 0;
        Status(&errors);
        EXPECT_EQ(errors, 0u);
    }
}

TEST_F(DeviceIo, DiscardNullDropsNulBytes) {
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "parity checked" : "plain raw");
        DeviceControlBlock block;
        ASSERT_EQ(device->GetCommState(block), 0);
        block.Flags |= dcb::fNull;
        if (checked) block.Flags |= dcb::fParity;
        ASSERT_EQ(device->SetCommState(block), 0);
        // Nine bytes, five of them NUL: four remain, and those four are what the queue counts.
        pty.WriteMaster(std::string("\0a\0b\0\0c\xFF\0", 9));
        AwaitInput(4);
        EXPECT_EQ(Read(10), "abc\xFF");
    }
}

TEST_F(DeviceIo, MasterClosingIsALastingErrorAndNothingSpinsOrHangs) {
    ASSERT_EQ(device->SetCommMask(EV_ERR | EV_RXCHAR), 0);
    pty.WriteMaster("kept");
    AwaitInput(4);
    // EV_RXCHAR is taken out of the mask because "kept" stays unread and would end the wait below
    // at once.
    ASSERT_EQ(device->SetCommMask(EV_ERR), 0);
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    Operation wait, read;
    uint32_t events = 0, done = 0;
    ASSERT_EQ(device->WaitCommEvent(&events, wait.overlapped), kIoPending);
    char buffer[10];
    // Asks for ten bytes with four queued and no time-out, so the read is pending when the line
    // goes down.
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, read.overlapped), kIoPending);

    pty.CloseMaster();
    ASSERT_EQ(Finish(wait, done), 0);
    EXPECT_EQ(events, EV_ERR);
    ASSERT_EQ(Finish(read, done), 0) << "bytes received before the hang-up are handed over";
    EXPECT_EQ(std::string(buffer, done), "kept");
    uint32_t errors = 0;
    Status(&errors);
    EXPECT_EQ(errors, CE_IOE);
    Status(&errors);
    EXPECT_EQ(errors, CE_IOE) << "a lost line stays lost until it is closed";

    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(300ms); // a window to measure the idle device in, not a synchronisation
    // A thread turning in a loop would use about 0.3 s of CPU time in this window; waiting uses
    // next to none.
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.1) << "the device spins on the dead descriptor";

    Operation after;
    // The queued bytes are gone by now, so a read reports the error itself. Both calls fail at the
    // start and leave nothing pending, which lets them share one operation.
    EXPECT_EQ(device->ReadFile(buffer, sizeof buffer, &done, after.overlapped), EIO);
    EXPECT_EQ(device->WriteFile("x", 1, &done, after.overlapped), EIO);
    DeviceControlBlock block;
    EXPECT_EQ(device->GetCommState(block), EIO);
    EXPECT_EQ(device->SetCommState(block), EIO);
    uint32_t modem = 0;
    EXPECT_EQ(device->GetCommModemStatus(modem), EIO);
    EXPECT_EQ(device->EscapeCommFunction(SETDTR), EIO);
    EXPECT_EQ(device->TransmitCommChar('x'), EIO);
    EXPECT_EQ(device->PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR), 0)
        << "closing the port purges first, so purge must keep working";
    // An event thread keeps waiting quietly until it is stopped by a mask change.
    ASSERT_EQ(device->SetCommMask(EV_ERR | EV_RXCHAR), 0);
    // EV_ERR was reported once already; the lost line must not raise it again, or an event loop
    // would run without pause.
    ASSERT_EQ(device->WaitCommEvent(&events, wait.overlapped), kIoPending);
    ASSERT_EQ(device->SetCommMask(0), 0);
    ASSERT_EQ(Finish(wait, done), 0);
    EXPECT_EQ(events, 0u);
    // Closed inside the test, so that a hang while closing a dead line would show here.
    device.reset();
}

TEST_F(DeviceIo, ClosingEndsPendingOperations) {
    ASSERT_EQ(device->SetCommTimeouts({0, 0, 0, 0, 0}), 0);
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR), 0);
    Operation read, wait;
    char buffer[10];
    uint32_t done = 0, events = 0;
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, &done, read.overlapped), kIoPending);
    ASSERT_EQ(device->WaitCommEvent(&events, wait.overlapped), kIoPending);
    // Destroys the device with a read and a wait pending. Both operations outlive it, and their
    // results are read from the overlapped itself because there is no device left to ask.
    device.reset();
    EXPECT_TRUE(read.event.IsSet());
    EXPECT_FALSE(read.overlapped.pending);
    EXPECT_EQ(read.overlapped.error, ECANCELED);
    EXPECT_TRUE(wait.event.IsSet());
    EXPECT_EQ(wait.overlapped.error, ECANCELED);
}

// A thread waiting for events polls the line itself; a write the line cannot take at once must still
// go out as the far end makes room, not wait for the next event.
TEST_F(DeviceIo, AWriteTheLineCannotTakeAtOnceGoesOutWhileAnotherThreadWaitsForEvents) {
    ASSERT_EQ(device->SetCommMask(EV_RXCHAR), 0);
    Operation wait;
    uint32_t events = 0;
    ASSERT_EQ(device->WaitCommEvent(&events, wait.overlapped), kIoPending);
    // Blocks inside GetOverlappedResult, so this thread is the one that waits on the line while
    // the main thread writes.
    std::thread waiter([&] {
        uint32_t ignored = 0;
        device->GetOverlappedResult(wait.overlapped, ignored, true);
    });
    std::this_thread::sleep_for(20ms); // the waiter is asleep in poll() before the write comes
    const std::string sent = Pattern(256 * 1024);
    std::string received;
    std::thread farEnd([&] {
        std::this_thread::sleep_for(50ms); // the line fills up first
        received = pty.ReadMaster(sent.size(), 10s);
    });
    EXPECT_EQ(Write(sent), sent.size());
    farEnd.join();
    EXPECT_TRUE(received == sent);
    // Ends the wait; otherwise the waiter would stay blocked and the join below would not return.
    ASSERT_EQ(device->SetCommMask(0), 0);
    waiter.join();
}
