// The session log: its formatting, its writer thread and file, and a port's traffic in the file.
#include "app/log_writer.h"
#include "app/session_log.h"
#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"
#include "serial/com_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temporary_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Direction = LogFormatter::Direction;
using Clock = std::chrono::system_clock;

// 2026-12-30 09:41:07.123 UTC and one and a half seconds later.
const Clock::time_point kFirst = Clock::time_point(std::chrono::milliseconds(1798710067123));
// Shows as 08.623 seconds where kFirst shows 07.123, so an expected line tells which block's time
// was used.
const Clock::time_point kSecond = kFirst + std::chrono::milliseconds(1500);

// The arguments of one LogFormatter::Add call; a case lists several to show what the formatter
// carries from one block to the next.
struct Block {
    Direction direction;
    std::string bytes;
    Clock::time_point when;
};

// Runs all blocks through one formatter, so an unfinished line or character carries over. Finish
// is not called, so bytes still held back at the end are missing from the result.
std::string Format(LogFormat format, const std::vector<Block>& blocks) {
    LogFormatter formatter(format);
    std::string out;
    for (const Block& block : blocks)
        formatter.Add(block.direction, block.bytes, block.when, out);
    return out;
}

TEST(LogFormatterTest, LinesStartWithTheTimeTheirFirstByteArrived) {
    // The expected stamps come from IsoTimestamp too, so the cases hold in any time zone; the
    // shape of a stamp has its own test below.
    const std::string first = IsoTimestamp(kFirst) + ' ';
    const std::string second = IsoTimestamp(kSecond) + ' ';
    struct Case {
        const char* title;
        LogFormat format;
        std::vector<Block> blocks;
        std::string expected;
    };
    // The first flag of a LogFormat turns on time stamps and the second adds the sent bytes. Text
    // with a NUL in it is built with its length (5 and 7), since a bare literal would end at the
    // NUL. In the last case neither "Password:" nor "secret\r" ends in \n when the direction
    // changes, so the formatter adds one; the echoed "\r\n" then makes a line of its own.
    const Case cases[] = {
        {"raw keeps every byte, both directions in order",
         {false, true},
         {{Direction::Received, std::string("a\r\n\0b", 5), kFirst}, {Direction::Sent, "x\n", kSecond}},
         std::string("a\r\n\0bx\n", 7)},
        {"a line cut across blocks has one stamp",
         {true, false},
         {{Direction::Received, "log", kFirst}, {Direction::Received, "in:\r\nok\n", kSecond}},
         first + "login:\r\n" + second + "ok\n"},
        {"a block ending a line leaves the next line's stamp to the next block",
         {true, false},
         {{Direction::Received, "one\n", kFirst}, {Direction::Received, "two", kSecond}},
         first + "one\n" + second + "two"},
        {"empty lines are stamped too",
         {true, false},
         {{Direction::Received, "\n\n", kFirst}},
         first + "\n" + first + "\n"},
        {"sent bytes end the received line and are marked",
         {true, true},
         {{Direction::Received, "Password:", kFirst},
          {Direction::Sent, "secret\r", kSecond},
          {Direction::Received, "\r\n$ ", kSecond}},
         first + "RX Password:\n" + second + "TX secret\r\n" + second + "RX \r\n" + second + "RX $ "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.format, c.blocks), c.expected) << c.title;
}

TEST(LogFormatterTest, JsonLinesCarryEachBlockWithNonUtf8BytesEscaped) {
    // Builds one expected JSON line; data must already be escaped, as it is pasted in unchanged.
    const auto line = [](const std::string& stamp, const char* direction, const std::string& data) {
        return "{\"t\":\"" + stamp + "\",\"dir\":\"" + direction + "\",\"data\":\"" + data + "\"}\n";
    };
    const std::string first = IsoTimestamp(kFirst), second = IsoTimestamp(kSecond);
    struct Case {
        const char* title;
        std::vector<Block> blocks;
        std::string expected;
    };
    // A stray byte becomes the text \xff, whose backslash JSON doubles. In "\xc3(" only the first
    // byte is escaped, because "(" cannot continue a character, and \xed\xa0\x80 encodes a
    // surrogate, which UTF-8 forbids, so its three bytes are escaped one by one. The cut euro sign
    // gives no line for the first block, and the joined line carries the second block's time.
    const Case cases[] = {
        {"both directions, JSON's own characters escaped",
         {{Direction::Received, "say \"hi\"\\\r\n\t", kFirst}, {Direction::Sent, "ok", kSecond}},
         line(first, "rx", "say \\\"hi\\\"\\\\\\r\\n\\t") + line(second, "tx", "ok")},
        {"control bytes, DEL and NUL as \\u00NN",
         {{Direction::Received, std::string("\x1b[0m\x7f\0", 6), kFirst}},
         line(first, "rx", "\\u001b[0m\\u007f\\u0000")},
        {"valid UTF-8 as it is, stray bytes as \\xNN",
         {{Direction::Received, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xff\xc3(\xed\xa0\x80", kFirst}},
         line(first, "rx", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \\\\xff\\\\xc3(\\\\xed\\\\xa0\\\\x80")},
        {"a character cut across blocks waits for its end",
         {{Direction::Received, "\xe2\x82", kFirst}, {Direction::Received, "\xac!", kSecond}},
         line(second, "rx", "\xe2\x82\xac!")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format({false, true, true}, c.blocks), c.expected) << c.title;
    // What is held back at the end is written then, escaped; notes are lines of their own.
    LogFormatter formatter({false, false, true});
    std::string out;
    // These two bytes begin a four-byte character, so Add writes nothing yet. The note therefore
    // comes out first, and Finish writes the held bytes after it under its own time, kSecond.
    formatter.Add(Direction::Received, "\xf0\x9f", kFirst, out);
    formatter.Note("logged \"in\"", kFirst, out);
    formatter.Finish(kSecond, out);
    EXPECT_EQ(out, line(first, "log", "logged \\\"in\\\"") + line(second, "rx", "\\\\xf0\\\\x9f"));
}

TEST(LogFormatterTest, StampIsIso8601LocalTimeWithMillisecondsAndOffset) {
    const std::string stamp = IsoTimestamp(kFirst);
    // The zone of the machine can change the date, the time and the offset, but not the
    // milliseconds, so only .123 is matched literally.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123[+-]\d\d:\d\d)")))
        << stamp;
}

class LogWriterTest : public ::testing::Test {
  protected:
    // Has no lock of its own, so the tests look at it only after the writer has been destroyed.
    std::vector<std::string> errors;
    // The handler captures the fixture, so a writer must not outlive it; the writers here are
    // locals of the test bodies.
    LogWriter::ErrorHandler Record() {
        return [this](const std::string& message) { errors.push_back(message); };
    }
    TemporaryFolder folder;
};

TEST_F(LogWriterTest, AppendsByDefaultAndTruncatesWhenAsked) {
    const std::string file = folder.File("session.log");
    WriteWholeFile(file, "before\n");
    {
        // The block ends the writer before the file is read. There is no Flush, so the destructor
        // itself has to bring the queued bytes to the file.
        LogWriter writer(file, false, Record());
        writer.Add("after\n");
    }
    EXPECT_EQ(ReadWholeFile(file), "before\nafter\n");
    {
        LogWriter writer(file, true, Record());
        writer.Add("only\n");
    }
    EXPECT_EQ(ReadWholeFile(file), "only\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(LogWriterTest, ManyBlocksOfAnySizeArriveWholeAndInOrder) {
    const std::string file = folder.File("session.log");
    // A fixed seed makes a failing run repeat with the same blocks.
    std::mt19937 random(7);
    std::string expected;
    {
        LogWriter writer(file, false, Record());
        while (expected.size() < 16 * 1024 * 1024) {
            // Sizes run from 0 to 8999, so empty blocks are covered as well.
            std::string block(random() % 9000, '\0');
            for (char& byte : block)
                byte = static_cast<char>(random());
            writer.Add(block);
            expected += block;
            // Flushes at about one block in 97, to mix forced writes with those the writer
            // chooses; what follows the last flush is left to the destructor.
            if (random() % 97 == 0) writer.Flush();
        }
    }
    EXPECT_EQ(ReadWholeFile(file), expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(LogWriterTest, FlushPutsEverythingInTheFileWhileOpen) {
    const std::string file = folder.File("session.log");
    LogWriter writer(file, false, Record());
    writer.Add("first");
    // The writer is still open at the read below, so Flush may return only when the bytes are in
    // the file.
    writer.Flush();
    EXPECT_EQ(ReadWholeFile(file), "first");
}

TEST_F(LogWriterTest, WriteFailureIsReportedOnceAndTheCallerGoesOn) {
    // A file size limit of 0 stands for a full disk: every write to the file fails (EFBIG).
    const std::string file = folder.File("session.log");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process; ignored, the write
    // returns EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = before;
    // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
    // afterwards.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    {
        LogWriter writer(file, false, Record());
        writer.Add("lost");
        writer.Flush();
        // The first block has already failed by now. This one must neither block the caller nor
        // cause a second report.
        writer.Add("dropped");
        writer.Flush();
        EXPECT_TRUE(writer.Failed());
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    // Checked once the limit is restored, because a failed ASSERT leaves the test at once and
    // later tests need to write files. It also guards the errors[0] below.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot write the session log " + file +
                             ": File too large. Logging has stopped; the line goes on.");
}

TEST_F(LogWriterTest, FileThatCannotBeOpenedNamesItselfAndTheReason) {
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a reader, so that opening the FIFO would succeed (and not hang) without the check.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    // Only the first path is missing, so its reason is the system's text. The other three exist
    // and are turned down for their kind: a FIFO, a folder and a device.
    const Case cases[] = {
        {folder.File("no-such-folder/session.log"), "No such file or directory"},
        {fifo, "not a regular file"},
        {folder.Path().string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            // The constructor has to throw; the line after it runs only if it did not.
            LogWriter writer(c.path, true, Record());
            ADD_FAILURE() << "opened " << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open the session log " + c.path + ": " + c.reason);
        }
    }
    ::close(reader);
}

// A port on a pty with the log attached: what the far end sends, and what the port answers.
class SessionLogTest : public ::testing::Test {
  protected:
    // The log is attached before the port connects, so that it sees the first bytes too.
    void Open(LogFormat format) {
        port.SetPort(line.slavePath());
        log = std::make_unique<TSessionLog>(file, false, format, &port);
        port.SetConnected(true);
    }
    TemporaryFolder folder;
    const std::string file = folder.File("session.log");
    testsupport::PtyPair line;
    qtsupport::EnginePump pump;
    TComPort port;
    // Declared after the port and therefore destroyed before it, so the log can still detach from
    // a live port when a test ends early.
    std::unique_ptr<TSessionLog> log;
};

TEST_F(SessionLogTest, ReceivedBlocksReachTheFileBeforeTheAnswerTheyCause) {
    // The answer is written from the port's receive handler, as the terminal answers a query.
    TComLink answering;
    // Answers from inside the receive callback, the hardest case for the order: the sent "!"
    // reaches the log while the block with "?" is still being handed out.
    answering.OnRxBuf = [&](platform::TObject*, const char* buffer, int32_t count) {
        if (std::string(buffer, static_cast<size_t>(count)).find('?') != std::string::npos)
            port.WriteStr("!");
    };
    port.RegisterLink(&answering);
    Open({true, true});
    line.WriteMaster("query?");
    std::string answer;
    // The drained bytes are added up over the rounds, and the wait ends only when they are exactly
    // "!", so an echo or a second answer fails the test.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (answer += line.DrainMaster(std::chrono::milliseconds(10))) == "!"; }, 5000))
        << answer;
    log->Flush();
    const std::string written = ReadWholeFile(file);
    // "query?" has no line end, so the break before TX is the formatter's own.
    EXPECT_TRUE(std::regex_match(written, std::regex(R"(\S+ RX query\?\n\S+ TX !)"))) << written;
    port.SetConnected(false);
    // The link is a local and dies before the fixture's port, which must not keep a pointer to it.
    port.UnRegisterLink(&answering);
}

TEST_F(SessionLogTest, RawLogKeepsAFastStreamWholeAndLeavesThePortAsItWas) {
    Open({false, false});
    std::string sent(256 * 1024, '\0');
    std::mt19937 random(3);
    for (char& byte : sent)
        byte = static_cast<char>(random());
    // From another thread: the far end blocks while the line is full, until this thread reads.
    std::atomic<bool> farEndDone{false};
    std::thread farEnd([&] {
        line.WriteMaster(sent);
        farEndDone = true;
    });
    // Each hand-over is served as it comes (qWaitFor would sleep between looks and set the pace), with
    // a timer to wake the loop for the guard; the guard is generous for a sanitized build.
    QTimer tick;
    tick.start(50);
    const QDeadlineTimer guard(60000);
    bool whole = false;
    while (!guard.hasExpired()) {
        // Brings what has been received so far into the file, so that its size can be compared.
        log->Flush();
        std::error_code unreadable;
        // On an error file_size returns the largest possible value, which would pass the
        // comparison; the error code has to be checked as well.
        if ((whole = std::filesystem::file_size(file, unreadable) >= sent.size() && !unreadable)) break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!whole) {
        // Take the rest off the line, so that the far end finishes and the failure does not hang.
        port.SetConnected(false);
        while (!farEndDone) {
            // Reads the slave end directly, since the port is closed. The 100 ms limit lets the
            // loop look at farEndDone again when nothing arrives.
            pollfd readable{line.slave(), POLLIN, 0};
            char block[4096];
            if (::poll(&readable, 1, 100) > 0) (void)!::read(line.slave(), block, sizeof block);
        }
    }
    // Must come before the ASSERT: leaving the test with a joinable thread would end the whole
    // program.
    farEnd.join();
    ASSERT_TRUE(whole) << ReadWholeFile(file).size();
    // Compared inside EXPECT_TRUE so that a failure does not print 256 KiB of random bytes.
    EXPECT_TRUE(ReadWholeFile(file) == sent);
    port.SetConnected(false);
    log.reset();
    // A handler left on the port would call into a log that is gone.
    EXPECT_FALSE(port.OnRxBuf);
}

TEST_F(SessionLogTest, TextLogAppendedToAnUnendedLineStartsANewOne) {
    struct Case {
        const char* title;
        const char* before;
        LogFormat format;
        const char* expected; // "@" for a time stamp
    };
    const Case cases[] = {
        {"last line without its end", "OLD", {true, false}, "OLD\n@ NEW\n"},
        {"last line ended", "OLD\n", {true, false}, "OLD\n@ NEW\n"},
        {"empty file", "", {true, false}, "@ NEW\n"},
        {"raw log keeps the bytes as they come", "OLD", {false, false}, "OLDNEW\n"},
    };
    for (const Case& c : cases) {
        // The old content has to be in place before Open, as the log is opened for appending to
        // it.
        WriteWholeFile(file, c.before);
        Open(c.format);
        line.WriteMaster("NEW\n");
        // Turns "OLD\n@ NEW\n" into a pattern with \S+ for the stamp, whose value is not known
        // beforehand.
        const std::regex expected(std::regex_replace(c.expected, std::regex("@"), R"(\S+)"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                log->Flush();
                return std::regex_match(ReadWholeFile(file), expected);
            },
            5000))
            << c.title << ": " << ReadWholeFile(file);
        // Closes the port and the log, so that the next round can rewrite the file and open both
        // afresh.
        port.SetConnected(false);
        log.reset();
    }
}

TEST_F(SessionLogTest, PortDestroyedFirstLeavesTheLogWithWhatItHad) {
    // A port of the test's own, as the fixture's would outlive the log.
    auto ownPort = std::make_unique<TComPort>();
    ownPort->SetPort(line.slavePath());
    log = std::make_unique<TSessionLog>(file, false, LogFormat{}, ownPort.get());
    ownPort->SetConnected(true);
    line.WriteMaster("bye");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            log->Flush();
            return ReadWholeFile(file) == "bye";
        },
        5000));
    // The reverse of the usual order: the log loses its port first, and its destructor must then
    // manage without one.
    ownPort.reset();
    log.reset();
    EXPECT_EQ(ReadWholeFile(file), "bye");
}

} // namespace
