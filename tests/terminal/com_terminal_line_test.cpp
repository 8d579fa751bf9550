// The terminal end to end: a real port on a pseudo-terminal pair, its event thread handing received
// blocks to the GUI thread through Qt's loop, the far end writing and reading raw bytes.
#include "qtsupport/engine_pump.h"
#include "serial/com_port.h"
#include "terminal/com_terminal.h"
#include "tests/support/pty_pair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::string Esc(const std::string& Rest) {
    return "\x1b" + Rest;
}

class LineTerminalTest : public ::testing::Test {
  protected:
    LineTerminalTest() {
        port.SetPort(pty.slavePath());
        port.Open();
        terminal->SetComPort(&port);
        terminal->Loaded();
    }
    ~LineTerminalTest() override {
        terminal.reset();
        port.Close();
    }

    // Runs Qt's loop until Condition holds; fails after a generous guard.
    bool WaitFor(const std::function<bool()>& Condition) {
        QElapsedTimer Guard;
        Guard.start();
        while (!Condition()) {
            if (Guard.elapsed() > 10000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    std::string Row(int Y) const {
        std::string Text;
        for (int X = 1, Length = terminal->Buffer().GetLineLength(Y); X <= Length; ++X) {
            const char Ch = terminal->Buffer().GetChar(X, Y).Ch;
            Text.push_back(Ch == 0 ? ' ' : Ch);
        }
        return Text;
    }
    // Sends bytes from the far end and waits until the terminal has seen them all. The far end
    // writes on a thread of its own: a full line blocks it until the GUI thread has read.
    void FarSends(const std::string& Bytes) {
        const std::size_t Wanted = Received.size() + Bytes.size();
        std::thread Writer([this, Bytes] { pty.WriteMaster(Bytes); });
        const bool Arrived = WaitFor([&] { return Received.size() >= Wanted; });
        Writer.join();
        ASSERT_TRUE(Arrived) << "received " << Received.size() << " of " << Wanted;
    }
    // What the far end reads, once Count bytes are there.
    std::string FarReads(std::size_t Count) {
        std::string Bytes;
        EXPECT_TRUE(WaitFor([&] {
            Bytes += pty.ReadMaster(Count - Bytes.size(), std::chrono::milliseconds(20));
            return Bytes.size() >= Count;
        }));
        return Bytes;
    }

    testsupport::PtyPair pty; // outlives the port
    qtsupport::EnginePump pump;
    TComPort port;
    std::unique_ptr<TComTerminal> terminal = [this] {
        auto Made = std::make_unique<TComTerminal>();
        Made->OnStrRecieved = [this](platform::TObject*, std::string& Str) { Received += Str; };
        return Made;
    }();
    std::string Received;
};

TEST_F(LineTerminalTest, BytesFromTheFarEndReachTheScreen) {
    terminal->SetWrapLines(true);
    FarSends("line one\r\n" + Esc("[1;7m") + "bold" + Esc("[m") + "\tafter tab\r\n");
    FarSends(Esc("[24;1H") + std::string(85, 'w')); // wraps on the last row and scrolls
    FarSends(Esc("[2;6H") + Esc("[K"));             // erase the rest of row 2 (was row 3)
    EXPECT_EQ(Row(1), "bold    after tab");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Row(23), std::string(80, 'w'));
    EXPECT_EQ(Row(24), "wwwww");
    EXPECT_EQ(terminal->Buffer().GetChar(1, 1).FrontColor, terminal->AltColor());
    EXPECT_EQ(terminal->CaretPos(), (TTermPoint{6, 2}));
}

TEST_F(LineTerminalTest, ASequenceCutAcrossTwoWritesStillActs) {
    FarSends(Esc("[1"));
    FarSends("0;20Hx");
    EXPECT_EQ(terminal->Buffer().GetChar(20, 10).Ch, 'x');
}

TEST_F(LineTerminalTest, OneHundredThirtyTwoColumnsFromTheDevice) {
    FarSends("gone" + Esc("[?3h") + Esc("[1;130H") + "abc");
    EXPECT_EQ(terminal->Columns(), 132);
    EXPECT_EQ(Row(1), std::string(129, ' ') + "abc");
}

TEST_F(LineTerminalTest, QueriesAreAnsweredAtTheFarEnd) {
    FarSends(Esc("[3;7H") + Esc("[6n"));
    EXPECT_EQ(FarReads(6), Esc("[3;7R"));
    FarSends(Esc("[c"));
    EXPECT_EQ(FarReads(7), Esc("[?1;2c"));
    FarSends(Esc("[5n"));
    EXPECT_EQ(FarReads(4), Esc("[0n"));
    terminal->SetEmulation(teVT52);
    FarSends(Esc("Z"));
    EXPECT_EQ(FarReads(3), Esc("/Z"));
}

TEST_F(LineTerminalTest, TypedKeysArriveAtTheFarEnd) {
    QTest::keyClicks(terminal.get(), "ls");
    QTest::keyClick(terminal.get(), Qt::Key_Return);
    EXPECT_EQ(FarReads(3), "ls\r");
    QTest::keyClick(terminal.get(), Qt::Key_Up);
    EXPECT_EQ(FarReads(3), Esc("[A"));
    FarSends(Esc("[?1h"));
    QTest::keyClick(terminal.get(), Qt::Key_Up);
    EXPECT_EQ(FarReads(3), Esc("OA"));
    terminal->SetEmulation(teVT52);
    FarSends(Esc("[?1l")); // VT52 does not know it: application mode stays on
    QTest::keyClick(terminal.get(), Qt::Key_Left);
    QTest::keyClick(terminal.get(), Qt::Key_X);
    EXPECT_EQ(FarReads(1), "x") << "VT52 has no application cursor bytes";
}

TEST_F(LineTerminalTest, EchoAndLineFeedAfterEnter) {
    terminal->SetLocalEcho(true);
    terminal->SetSendLF(true);
    QTest::keyClicks(terminal.get(), "hi");
    QTest::keyClick(terminal.get(), Qt::Key_Return);
    EXPECT_EQ(FarReads(4), "hi\r\n");
    EXPECT_EQ(Row(1), "hi");
    EXPECT_EQ(terminal->CaretPos(), (TTermPoint{1, 2}));
}

// Regression: an answer's write is waited for later, by a timer, so the links (the monitor, the
// session log) heard a key typed right after it first, although the answer went to the line first.
TEST_F(LineTerminalTest, LinksHearAnAnswerAndAKeyTypedAfterItInTheLinesOrder) {
    TComLink Link;
    std::vector<std::string> Heard;
    Link.OnTxBuf = [&](platform::TObject*, const char* Buffer, std::int32_t Count) {
        Heard.emplace_back(Buffer, static_cast<std::size_t>(Count));
    };
    port.RegisterLink(&Link);
    FarSends(Esc("[3;7H") + Esc("[6n") + Esc("[5n"));
    QTest::keyClick(terminal.get(), Qt::Key_X); // before the answers' timer looked at them
    EXPECT_EQ(FarReads(11), Esc("[3;7R") + Esc("[0n") + "x");
    const std::vector<std::string> Expected{Esc("[3;7R"), Esc("[0n"), "x"};
    EXPECT_EQ(Heard, Expected);
    QTest::qWait(200); // the answers' timer finds them told already
    EXPECT_EQ(Heard, Expected) << "each block is told once";
    port.UnRegisterLink(&Link);
}

// Regression: each answer was a blocking write that waited for the far end, up to its time-out, so
// a device that asks and never reads froze the window for seconds per query.
TEST_F(LineTerminalTest, AFarEndThatAsksAndNeverReadsDoesNotStallTheTerminal) {
    // Enough answers to fill the pty's buffers many times over.
    std::string Queries;
    for (int Query = 0; Query < 20000; ++Query)
        Queries += Esc("[6n");
    FarSends(Queries + "done");
    EXPECT_EQ(Row(1), "done");
    EXPECT_GT(terminal->DroppedAnswers(), 0u) << "the line could not take them all";
    // What did get through is answers, in order, none mixed with another. A write that ran out of
    // time on the full line may have put in the start of its answer only (a busy machine makes that
    // likely); such an answer counts as dropped.
    FarSends(Esc("[2;1H") + "still here");
    EXPECT_EQ(Row(2), "still here");
    const std::string Arrived = pty.DrainMaster(std::chrono::milliseconds(300));
    ASSERT_FALSE(Arrived.empty());
    const std::string Answer = Esc("[1;1R");
    std::uint64_t Cut = 0;
    for (std::size_t Pos = 0; Pos < Arrived.size();) {
        const std::size_t Next = Arrived.find('\x1b', Pos + 1);
        const std::string One = Arrived.substr(Pos, Next == std::string::npos ? Next : Next - Pos);
        ASSERT_TRUE(Answer.starts_with(One)) << "at byte " << Pos << ": " << One;
        if (One != Answer) ++Cut;
        Pos += One.size();
    }
    EXPECT_LE(Cut, terminal->DroppedAnswers());
}

TEST_F(LineTerminalTest, ALargeFloodArrivesWhole) {
    std::string Text;
    for (int Line = 1; Line <= 3000; ++Line)
        Text += "line " + std::to_string(Line) + "\r\n";
    FarSends(Text);
    EXPECT_EQ(Row(23), "line 3000");
    EXPECT_EQ(Row(1), "line 2978");
}

} // namespace
