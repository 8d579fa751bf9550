// File transfer in the program: ZMODEM starting by itself when the device runs sz (the terminal
// shows none of it, the session log says what came), and a send named on the command line reaching
// rz; both against lrzsz over a relayed pty line.
#include "app/file_transfer.h"
#include "app/program_session.h"
#include "app/session_log.h"
#include "tests/app/app_fixture.h"
#include "tests/support/line_relay.h"
#include "tests/support/peer_process.h"

#include <random>

namespace {

// The visible screen as text, one line for each row. RowData counts rows from 1, but cells in a
// row from 0. Empty and non-ASCII cells become spaces, so each column keeps its place.
std::string Screen(TComTerminal& terminal) {
    std::string text;
    const auto& buffer = terminal.Buffer();
    for (int y = 1; y <= terminal.Rows(); ++y) {
        const TComTermChar* row = buffer.RowData(y);
        for (int x = 0; x < terminal.Columns(); ++x)
            text.push_back(row[x].Ch > 0 && row[x].Ch < 128 ? static_cast<char>(row[x].Ch) : ' ');
        text.push_back('\n');
    }
    return text;
}

std::string RandomContent(size_t size) {
    // The fixed seed gives the same bytes on every run. They take in control characters too, which
    // the protocol has to carry unchanged.
    std::mt19937 random(5);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

class FileTransferTest : public AppTest {
  protected:
    // The program gets the relay's first end, and Peer puts the far program on the second. The
    // port is named in the options as well as in the settings file; the closed-port test below
    // leaves the option out.
    void StartOnRelay() {
        WriteSettings("[ComPort1]\nPort=" + relay.First().slavePath() + "\n");
        Start();
        Form1->Options.port = relay.First().slavePath();
    }
    std::unique_ptr<testsupport::PeerProcess> Peer(const std::vector<std::string>& argv) {
        return std::make_unique<testsupport::PeerProcess>(argv, relay.Second().slavePath(),
                                                          device.Path().string());
    }
    // Polls about every 10 ms, so 30 seconds make 3000 slices. qWait runs the event loop
    // meanwhile, without which the transfer under test could not advance.
    bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
        for (int slice = 0; slice < seconds * 100; ++slice) {
            if (done()) return true;
            QTest::qWait(10);
        }
        return done();
    }

    testsupport::LineRelay relay;
    TemporaryFolder device;   // the far end's folder
    TemporaryFolder received; // ours
};

TEST_F(FileTransferTest, SzOnTheDeviceStartsAReceiveThatTheTerminalDoesNotShow) {
    StartOnRelay();
    Form1->Options.receiveDir = received.Path().string();
    Form1->Options.logFile = folder.File("session.log");
    Form1->Options.logTimestamps = true;
    TProgramSession session(*Form1);
    session.Start();
    ASSERT_TRUE(Form1->ComPort1->Connected());
    const std::string content = RandomContent(100000);
    WriteWholeFile(device.File("from device.bin"), content);
    auto sz = Peer({"sz", "-b", "from device.bin"});
    // Both conditions are needed: nothing is running before the transfer begins, and the file may
    // exist before it is complete.
    ASSERT_TRUE(WaitFor([&] {
        return std::filesystem::exists(received.File("from device.bin")) &&
               !session.FileTransfer()->Running();
    })) << sz->Log()
        << session.FileTransfer()->LastResult();
    // Compared inside EXPECT_TRUE so that a mismatch does not print 100000 random bytes.
    EXPECT_TRUE(ReadWholeFile(received.File("from device.bin")) == content);
    const std::string screen = Screen(*Form1->ComTerminal1);
    // A ZMODEM hex header begins with "**", a CAN byte and "B"; the parser skips the CAN, so a
    // leaked one would show as "**B00".
    EXPECT_EQ(screen.find("B00"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("**"), std::string::npos) << screen;
    session.SessionLog()->Flush();
    const std::string log = ReadWholeFile(folder.File("session.log"));
    EXPECT_NE(log.find("Pelmora: ZMODEM receive into " + received.Path().string() + ": Received 1 file(s)"),
              std::string::npos)
        << log;
    EXPECT_LT(log.size(), 2000u) << "the protocol's bytes stay out of the log";
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(FileTransferTest, ZmodemSendFromTheCommandLineReachesRz) {
    StartOnRelay();
    const std::string content = RandomContent(300000);
    WriteWholeFile(folder.File("to device.bin"), content);
    Form1->Options.zmodemSend = {folder.File("to device.bin")};
    // Started ahead of the session, so that a receiver is there when the send begins.
    auto rz = Peer({"rz", "-b", "-y"});
    TProgramSession session(*Form1);
    session.Start();
    ASSERT_TRUE(WaitFor([&] { return !session.FileTransfer()->Running(); })) << rz->Log();
    EXPECT_EQ(session.FileTransfer()->LastResult(), "Sent 1 file(s)");
    // The sender can finish before rz has exited, so the file is read only after this wait.
    rz->WaitFor(std::chrono::seconds(5));
    EXPECT_TRUE(ReadWholeFile(device.File("to device.bin")) == content);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(FileTransferTest, TransferOnAClosedPortSaysWhyAndStartsNothing) {
    WriteSettingsForLine();
    Start();
    TProgramSession session(*Form1);
    session.Start();
    // The file named here exists, written by WriteSettingsForLine, so a missing file cannot be
    // what makes this throw.
    EXPECT_THROW(session.FileTransfer()->Send(TransferProtocol::Zmodem, {folder.File("pelmora.ini")}),
                 std::runtime_error);
    EXPECT_FALSE(session.FileTransfer()->Running());
}

} // namespace
