// The receive path on a line: one read of everything waiting, one buffer for the port's OnRxBuf and
// every receiving link in registration order, leRx around the read; OnRxChar when nobody reads.
#include "tests/serial/line_fixture.h"

#include <map>
#include <thread>

namespace {

// One received block as each receiver saw it.
struct Delivery {
    std::string receiver;
    // Kept to compare addresses between receivers, not to be read later. The content is in bytes,
    // copied while the callback runs.
    const char* buffer;
    std::string bytes;
};

class ReceiveTest : public LineTest {
  protected:
    // Takes the length from count, so zero bytes in a block are kept.
    void Record(const std::string& receiver, const char* buffer, int32_t count) {
        std::lock_guard lock(mutex_);
        deliveries_.push_back({receiver, buffer, std::string(buffer, static_cast<size_t>(count))});
    }
    // Returns a copy made under the lock, so callers can loop over it while further blocks are
    // recorded.
    std::vector<Delivery> Deliveries() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }
    // Joins the blocks, because the line may hand over one Send in several pieces.
    std::string ReceivedBy(const std::string& receiver) {
        std::string bytes;
        for (const Delivery& delivery : Deliveries())
            if (delivery.receiver == receiver) bytes += delivery.bytes;
        return bytes;
    }

  private:
    // Guards deliveries_, and is held for a single access at a time.
    std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

TEST_F(ReceiveTest, OneReadServesThePortThenEachLinkInOrderWithTheSameBuffer) {
    port.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) { Record("port", b, n); };
    port.OnRxChar = [this](platform::TObject*, int32_t) { log.Add("RxChar"); };
    linkA.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) { Record("A", b, n); };
    linkB.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) { Record("B", b, n); };
    // The leRx changes go into the same list as the data, with an empty buffer, so that one
    // sequence shows the order of both.
    linkA.OnRx = [this](platform::TObject*, bool on) { Record(on ? "A Rx 1" : "A Rx 0", "", 0); };
    port.RegisterLink(&linkA);
    port.RegisterLink(&linkB);
    port.Open();

    const std::string sent = "hello, line";
    line->Send(sent);
    // B is served last, so once it has everything, the port and link A have it too.
    ASSERT_TRUE(PumpUntil([&] { return ReceivedBy("B") == sent; }));

    // Per block: leRx on, leRx off (the read emptied the queue), then port, A, B with one buffer.
    const std::vector<Delivery> deliveries = Deliveries();
    // The number of blocks is left open. Each must add exactly five records, which lets the loop
    // step by five.
    ASSERT_EQ(deliveries.size() % 5, 0u);
    for (size_t i = 0; i < deliveries.size(); i += 5) {
        EXPECT_EQ(deliveries[i].receiver, "A Rx 1");
        EXPECT_EQ(deliveries[i + 1].receiver, "A Rx 0");
        EXPECT_EQ(deliveries[i + 2].receiver, "port");
        EXPECT_EQ(deliveries[i + 3].receiver, "A");
        EXPECT_EQ(deliveries[i + 4].receiver, "B");
        // Equal addresses show that the links get the port's own buffer and not a copy.
        EXPECT_EQ(deliveries[i + 3].buffer, deliveries[i + 2].buffer);
        EXPECT_EQ(deliveries[i + 4].buffer, deliveries[i + 2].buffer);
        EXPECT_EQ(deliveries[i + 4].bytes, deliveries[i + 2].bytes);
    }
    EXPECT_EQ(ReceivedBy("port"), sent);
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_FALSE(log.Contains("RxChar"));
}

// Runs the same five bytes through both settings, with a registered link that does not take data.
TEST_F(ReceiveTest, WithoutReceiveLinksTheSettingDecidesWhetherThePortReads) {
    struct Row {
        const char* title;
        bool triggersOnRxChar;
        bool portReads;
    };
    linkA.OnRx = [this](platform::TObject*, bool on) { log.Add("A Rx", on); };
    port.RegisterLink(&linkA); // no OnRxBuf: not a receive link
    int32_t announced = 0;
    std::string read;
    for (const Row& row : {Row{"OnRxChar announces, data stays queued", true, false},
                           Row{"TriggersOnRxChar false: the port reads", false, true}}) {
        SCOPED_TRACE(row.title);
        // The first row leaves its five bytes unread. Closing separates the rows, since leftovers
        // would make read longer than "12345" and the second wait would fail.
        port.Close();
        log.Clear();
        port.SetTriggersOnRxChar(row.triggersOnRxChar);
        announced = 0;
        read.clear();
        // The count is assigned, not added up. To reach 5 it must report everything waiting, even
        // if the bytes come in pieces.
        port.OnRxChar = [&](platform::TObject*, int32_t count) { announced = count; };
        port.OnRxBuf = [&](platform::TObject*, const char* b, int32_t n) { read.append(b, n); };
        port.Open();
        line->Send("12345");
        if (row.portReads) {
            ASSERT_TRUE(PumpUntil([&] { return read == "12345"; }));
            EXPECT_EQ(announced, 0);
            EXPECT_EQ(log.Entries().back(), "A Rx 0");
        } else {
            ASSERT_TRUE(PumpUntil([&] { return announced == 5; }));
            EXPECT_EQ(read, "");
            EXPECT_EQ(port.InputCount(), 5);
            // Nobody read: leRx stays on.
            EXPECT_EQ(log.Entries().back(), "A Rx 1");
        }
    }
}

TEST_F(ReceiveTest, AReadInTheOnRxCharHandlerTakesTheDataAndTurnsLeRxOff) {
    std::string read;
    port.OnRxChar = [&](platform::TObject*, int32_t count) {
        std::string text;
        // Reading inside the handler empties the queue, so leRx goes off before ReadStr returns
        // and before "read" is logged.
        port.ReadStr(text, count);
        read += text;
        log.Add("read " + text);
    };
    linkA.OnRx = [this](platform::TObject*, bool on) { log.Add("A Rx", on); };
    port.RegisterLink(&linkA);
    port.Open();
    line->Send("abc");
    ASSERT_TRUE(PumpUntil([&] { return read == "abc"; }));
    const std::vector<std::string> entries = log.Entries();
    ASSERT_GE(entries.size(), 3u);
    // Counts from the end because earlier pieces may have logged entries of their own. The last
    // three are on, off, read.
    EXPECT_EQ(entries[entries.size() - 3], "A Rx 1");
    EXPECT_EQ(entries[entries.size() - 2], "A Rx 0");
    EXPECT_EQ(port.InputCount(), 0);
}

TEST_F(ReceiveTest, LinkCallbacksAreReadAtTheMomentOfTheCall) {
    std::string first, second;
    linkA.OnRxBuf = [&](platform::TObject*, const char* b, int32_t n) { first.append(b, n); };
    port.RegisterLink(&linkA);
    port.Open();
    line->Send("one");
    ASSERT_TRUE(PumpUntil([&] { return first == "one"; }));
    // Replaced while the port is open and the link registered. A callback copied at registration
    // would send "two" to first.
    linkA.OnRxBuf = [&](platform::TObject*, const char* b, int32_t n) { second.append(b, n); };
    line->Send("two");
    ASSERT_TRUE(PumpUntil([&] { return second == "two"; }));
    EXPECT_EQ(first, "one");
}

// The queue size is a recommendation: at the port's default of 1024 bytes, what waited while the UI
// thread was busy comes as one block, not cut into pieces of 1024.
TEST_F(ReceiveTest, WhatWaitedComesInOneBlockWhateverTheRecommendedQueueSize) {
    // The test depends on this default being far below the 8000 bytes sent.
    ASSERT_EQ(port.Buffer().InputSize(), 1024);
    linkA.OnRxBuf = [this](platform::TObject*, const char* b, int32_t n) { Record("A", b, n); };
    port.RegisterLink(&linkA);
    port.Open();
    const std::string sent(8000, 'w');
    // Sending from another thread leaves this one free to watch InputCount while Send is still
    // running.
    std::thread farEnd([&] { line->Send(sent); });
    // The UI thread is busy (does not pump) until all of it is at the port.
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    // The time limit ends the wait if the bytes never arrive, and the checks below then fail
    // instead of the test hanging.
    while (port.InputCount() < static_cast<int32_t>(sent.size()) && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    farEnd.join();
    ASSERT_TRUE(PumpUntil([&] { return ReceivedBy("A") == sent; }));
    size_t largest = 0;
    for (const Delivery& delivery : Deliveries())
        largest = std::max(largest, delivery.bytes.size());
    // One block of 8000 is expected. Cut at 1024 it would be seven full blocks and one of 832,
    // with 1024 as the largest.
    EXPECT_EQ(largest, sent.size());
}

} // namespace
