// A port under smThreadSync on Qt's loop: the loop watches the line itself, so a received block is
// dispatched on the GUI thread with no event thread in between, in the order the receive path gives.
#include "qtsupport/engine_pump.h"
#include "serial/com_port.h"
#include "tests/qtsupport/spin_until.h"
#include "tests/support/pty_pair.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

class LineWatchTest : public testing::Test {
  protected:
    LineWatchTest() {
        port.SetPort(pty.slavePath());
        link.OnRx = [this](platform::TObject*, bool on) { Note(on ? "rx on" : "rx off"); };
        link.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
            received.append(buffer, static_cast<size_t>(count));
            Note("block");
        };
        port.RegisterLink(&link);
    }
    ~LineWatchTest() override { port.Close(); }

    void Note(const std::string& what) {
        if (QThread::currentThread() != gui) offGui = true;
        notes.push_back(what);
    }

    qtsupport::EnginePump pump;
    testsupport::PtyPair pty;
    TComPort port;
    TComLink link;
    QThread* gui = QThread::currentThread();
    bool offGui = false;
    std::vector<std::string> notes;
    std::string received;
};

TEST_F(LineWatchTest, BlocksAreDispatchedOnTheGuiThreadWithNoEventThread) {
    // A port without an event thread runs the device's own threads only; the watched port no more.
    port.SetEvents({});
    port.Open();
    const int withoutEventThread = ThreadCount();
    port.Close();
    port.SetEvents(TComEvents{evRxChar, evTxEmpty, evError});
    port.Open();
    EXPECT_EQ(ThreadCount(), withoutEventThread);

    for (const std::string block : {"one", "two", "three"}) {
        const size_t before = received.size();
        pty.WriteMaster(block);
        ASSERT_TRUE(SpinUntil([&] { return received.size() == before + block.size(); }));
    }
    EXPECT_EQ(received, "onetwothree");
    EXPECT_FALSE(offGui);
    // Each block: the lamp's "on" before the read, "off" once the read emptied the queue, then the block.
    ASSERT_EQ(notes.size() % 3, 0u);
    for (size_t i = 0; i < notes.size(); i += 3)
        EXPECT_EQ(notes[i] + "," + notes[i + 1] + "," + notes[i + 2], "rx on,rx off,block") << "at " << i;
}

// A handler that closes its own port inside the dispatch, then a reopen: the watch of the old line
// ends with the dispatch, and the new one hears the line again.
TEST_F(LineWatchTest, AHandlerClosingItsPortEndsTheWatchAndAReopenWatchesAgain) {
    link.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
        received.append(buffer, static_cast<size_t>(count));
        port.Close();
    };
    port.Open();
    pty.WriteMaster("bye");
    ASSERT_TRUE(SpinUntil([&] { return !port.Connected(); }));
    EXPECT_EQ(received, "bye");
    link.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
        received.append(buffer, static_cast<size_t>(count));
    };
    port.Open();
    pty.WriteMaster("again");
    EXPECT_TRUE(SpinUntil([&] { return received == "byeagain"; }));
}

} // namespace
