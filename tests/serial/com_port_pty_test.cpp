// The port on the real termios device, over pseudo-terminal pairs: opening by name, the configuration
// as the slave's termios shows it, line commands, purge and queue counts, and a far end that hangs up.
#include "serial/com_port.h"
#include "tests/serial/port_fixture.h"
#include "tests/support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Waits for a condition the device's own thread brings about; the limit only guards against a hang.
template <typename Condition> bool WaitUntil(Condition&& condition, std::chrono::milliseconds guard = 10s) {
    // The steady clock is immune to changes of the wall clock, so the limit can be neither cut
    // short nor stretched. The condition is tested before the first look at the clock, so one that
    // already holds returns true without sleeping, even with a guard of zero.
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    // Leaving the loop means the condition was just seen to hold, even if the deadline passed
    // during the last sleep.
    return true;
}

class PortOnPtyTest : public ::testing::Test {
  protected:
    // The port gets its path here but stays closed, so a test can still change settings or the
    // path before it calls Open.
    PortOnPtyTest() {
        port.SetPort(pty.slavePath());
        port.SetEvents({}); // no event thread: these tests look at the port object alone
    }

    // Reads the settings through the pair's own slave descriptor, not through the port. Termios
    // settings belong to the terminal and not to a descriptor, so this shows what the port wrote.
    // The check is EXPECT because ASSERT cannot be used in a function that returns a value; if it
    // fails, the caller gets zeroed settings.
    termios SlaveTermios() const {
        termios settings{};
        EXPECT_EQ(tcgetattr(pty.slave(), &settings), 0);
        return settings;
    }

    // Declared before the port, so it is destroyed after it: a test that leaves the port open
    // still has its terminal while the port is torn down.
    testsupport::PtyPair pty;
    TComPort port;
};

TEST_F(PortOnPtyTest, OpensByPathAndReportsAPtyHasNoModemLines) {
    EventLog log;
    TComLink link;
    log.Attach(port);
    log.Attach(link);
    port.RegisterLink(&link);
    port.Open();
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(port.Signals().Empty());
    // The order is part of the check: the link hears of the connection before AfterOpen, and for
    // each signal the link's entry comes before the port's own event.
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"BeforeOpen", "link Conn 1", "AfterOpen", "link CTS 0", "CTSChange 0",
                                        "link DSR 0", "DSRChange 0", "link RLSD 0", "RLSDChange 0"}));
    port.Close();
    EXPECT_FALSE(port.Connected());
    // The link is a local and dies before the fixture's port, so it is unregistered while both
    // still exist.
    port.UnRegisterLink(&link);
}

TEST_F(PortOnPtyTest, ANameBelowDevOpensThatDevice) {
    ASSERT_TRUE(pty.slavePath().starts_with("/dev/")) << pty.slavePath();
    // The prefix is five characters long, so "/dev/pts/3" becomes "pts/3". The assertion above
    // must come first, since another prefix would be cut in the wrong place.
    port.SetPort(pty.slavePath().substr(5)); // "pts/N"
    port.Open();
    EXPECT_TRUE(port.Connected());
    // Connected alone would not tell which device was opened; a character arriving at this pair's
    // master does.
    port.TransmitChar('n');
    EXPECT_EQ(pty.ReadMaster(1), "n");
}

TEST_F(PortOnPtyTest, OpenAndCloseWithTheEventThreadRunning) {
    port.SetEvents(TComEvents::All());
    int afterOpen = 0, afterClose = 0;
    port.OnAfterOpen = [&](platform::TObject*) { ++afterOpen; };
    port.OnAfterClose = [&](platform::TObject*) { ++afterClose; };
    for (int round = 0; round < 3; ++round) {
        port.Open();
        // Nothing waits for this byte to be handled, so Close may meet an event thread that still
        // has input to deal with. Repeating the round also shows that the port can be opened again
        // afterwards.
        pty.WriteMaster("x");
        port.Close();
    }
    EXPECT_EQ(afterOpen, 3);
    EXPECT_EQ(afterClose, 3);
}

TEST_F(PortOnPtyTest, MissingDeviceAndNonTerminalAreRefusedWithCodeOne) {
    port.SetPort("/dev/pelmora-no-such-tty");
    EComPort missing = RaisedBy([&] { port.Open(); });
    EXPECT_EQ(missing.Code(), 1);
    EXPECT_EQ(missing.WinCode(), ENOENT);
    EXPECT_FALSE(port.Connected());

    // The process id in the name keeps test runs going on at the same time from using each other's
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("pelmora-not-a-tty-" + std::to_string(getpid()));
    std::FILE* created = std::fopen(file.c_str(), "w");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    port.SetPort(file.string());
    EComPort notTerminal = RaisedBy([&] { port.Open(); });
    // Removed before the expectations, so a failing one leaves no file behind.
    std::filesystem::remove(file);
    EXPECT_EQ(notTerminal.Code(), 1);
    // Only a positive number is required here, while the missing device above must give exactly
    // ENOENT.
    EXPECT_GT(notTerminal.WinCode(), 0);
    EXPECT_FALSE(port.Connected());
}

TEST_F(PortOnPtyTest, SettingsReachTheSlavesTermiosOpenAndWhileOpen) {
    port.SetBaudRate(br115200);
    port.SetStopBits(sbTwoStopBits);
    port.FlowControl().SetFlowControl(fcHardware);
    port.Open();
    // These values were stored while the port was closed, so finding them here shows that Open
    // carried them over. The second half changes them on the open port.
    termios settings = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&settings), B115200);
    EXPECT_TRUE(settings.c_cflag & CSTOPB);
    EXPECT_TRUE(settings.c_cflag & CRTSCTS);
    EXPECT_FALSE(settings.c_iflag & (IXON | IXOFF));

    port.SetBaudRate(br1200);
    port.FlowControl().SetXonChar('A');
    port.FlowControl().SetXoffChar('B');
    // Moving from hardware to software flow must also take CRTSCTS away, not just add IXON and
    // IXOFF; both sides are checked below.
    port.FlowControl().SetFlowControl(fcSoftware);
    port.SetStopBits(sbOneStopBit);
    settings = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&settings), B1200);
    EXPECT_FALSE(settings.c_cflag & CSTOPB);
    EXPECT_FALSE(settings.c_cflag & CRTSCTS);
    EXPECT_TRUE(settings.c_iflag & IXON);
    EXPECT_TRUE(settings.c_iflag & IXOFF);
    EXPECT_EQ(settings.c_cc[VSTART], 'A');
    EXPECT_EQ(settings.c_cc[VSTOP], 'B');
    // A pty keeps 8 data bits whatever it is told.
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    port.BeginUpdate();
    port.SetBaudRate(br38400);
    // cfgetospeed needs an address and a returned value has none, so the fresh snapshot is first
    // assigned to the local variable.
    EXPECT_EQ(cfgetospeed(&(settings = SlaveTermios())), B1200) << "nothing before EndUpdate";
    port.EndUpdate();
    EXPECT_EQ(cfgetospeed(&(settings = SlaveTermios())), B38400);
}

TEST_F(PortOnPtyTest, LineCommandsSucceedWithoutModemLinesAndTransmitCharReachesTheFarEnd) {
    port.Open();
    EXPECT_NO_THROW(port.SetDTR(true));
    EXPECT_NO_THROW(port.SetRTS(true));
    EXPECT_NO_THROW(port.SetDTR(false));
    EXPECT_NO_THROW(port.SetRTS(false));
    EXPECT_NO_THROW(port.SetBreak(true));
    EXPECT_NO_THROW(port.SetBreak(false));
    EXPECT_NO_THROW(port.SetXonXoff(true));
    port.TransmitChar('Z');
    EXPECT_EQ(pty.ReadMaster(1), "Z");
}

TEST_F(PortOnPtyTest, QueueCountsFollowTheFarEndAndPurgeEmptiesTheInput) {
    port.Open();
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.OutputCount(), 0);
    pty.WriteMaster("hello");
    // Bytes written at the master may take a moment to show up in the slave's queue, so the count
    // is polled instead of read once.
    ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == 5; })) << port.InputCount();
    EXPECT_EQ(port.InputCount(), 5) << "the count falls only when the program reads";
    port.ClearBuffer(true, false);
    EXPECT_EQ(port.InputCount(), 0);
    port.ClearBuffer(false, false);
    port.ClearBuffer(true, true);
    EXPECT_TRUE(port.LastErrors().Empty());
}

TEST_F(PortOnPtyTest, FarEndHangingUpIsReportedAndCloseStillWorks) {
    port.Open();
    pty.CloseMaster();
    TComErrors errors;
    // A hang-up may show in two ways, and either ends the wait: the I/O error turns up in the
    // error set, or the query itself throws. Errors are gathered over the polls, so one reported
    // by an earlier query is not lost.
    ASSERT_TRUE(WaitUntil([&] {
        try {
            errors = errors | port.LastErrors();
        } catch (const EComPort&) {
            return true; // the vanished device may also refuse the query itself
        }
        return errors.Contains(ceIO);
    }));
    EXPECT_NO_THROW(port.Close());
    EXPECT_FALSE(port.Connected());
}

} // namespace
