// A line that goes away: the window closes the port at once and says so without a box, the monitor
// records it, and the same adapter is reopened when it comes back, under its name or another one.
#include "platform/runtime/system_error_text.h"
#include "tests/app/line_lost_fixture.h"
#include "tests/support/stub_port_server.h"

#include <QKeyEvent>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Closed, with "Close Port" left usable to stop the waiting.
const WindowState kWaiting{true, true, false, "Open Port", lsOff};

std::string ScreenRow(int row) {
    std::string text;
    const TComTermBuffer& buffer = Form1->ComTerminal1->Buffer();
    for (int column = 1; column <= buffer.GetLineLength(row); ++column)
        text.push_back(buffer.GetChar(column, row).Ch == 0 ? ' ' : buffer.GetChar(column, row).Ch);
    return text;
}

// Tells whether some program made a pty of this number again after the watch began: then what a
// wait saw there, even for a moment, was that program's.
class PtyNumberWatch {
  public:
    explicit PtyNumberWatch(const std::string& pty)
        : name_(std::filesystem::path(pty).filename()), path_(pty),
          fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, "/dev/pts", IN_CREATE) < 0)
            throw std::runtime_error("cannot watch /dev/pts");
    }
    ~PtyNumberWatch() { ::close(fd_); }
    PtyNumberWatch(const PtyNumberWatch&) = delete;
    PtyNumberWatch& operator=(const PtyNumberWatch&) = delete;

    bool Taken() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && name_ == event->name) taken_ = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return taken_ || std::filesystem::exists(path_);
    }

  private:
    std::string name_;
    std::string path_;
    int fd_;
    bool taken_ = false;
};

} // namespace

TEST_F(LineLostTest, ALostLineIsClosedAndToldAndReopenedUnderAnotherNameWithItsSettings) {
    StartOnAdapter();
    line.WriteMaster("hello");
    ASSERT_TRUE(QTest::qWaitFor([] { return ScreenRow(1) == "hello"; }, 5000));
    const TTermPoint caret = Form1->ComTerminal1->CaretPos();

    PullAdapter();
    EXPECT_EQ(StateOf(*Form1), kWaiting);
    EXPECT_EQ(Status(), "ttyUSB0 (FT232R USB UART (A50285BI)) went away: the device was removed. Waiting for "
                        "ttyUSB0 to come back: not present.");
    EXPECT_TRUE(shownErrors.empty()) << "no message box: " << shownErrors.front().toStdString();
    EXPECT_EQ(ScreenRow(1), "hello") << "the screen belongs to the device";
    EXPECT_EQ(ScreenRow(2), "");
    EXPECT_EQ(Form1->ComTerminal1->CaretPos().X, caret.X);
    TComMonitor& monitor = *MonitorForm->ComMonitor1;
    ASSERT_GE(monitor.LineCount(), 1);
    EXPECT_EQ(monitor.Entry(0).Direction, MonitorDirection::Event);
    EXPECT_NE(monitor.LineText(0).find("ttyUSB0 (FT232R USB UART (A50285BI)) went away"), std::string::npos)
        << monitor.LineText(0);

    // The same adapter returns as ttyUSB1 on another USB port; the kernel still held ttyUSB0.
    testsupport::PtyPair returned;
    tree.Plug("ttyUSB1", returned.slavePath(), "A50285BI", "1-3");
    ASSERT_TRUE(WaitForOpen());
    EXPECT_EQ(Port().Port(), "ttyUSB1");
    EXPECT_EQ(StateOf(*Form1), kOpen);
    EXPECT_EQ(Text(*Form1->PortBox), "ttyUSB1");
    EXPECT_EQ(Status(), "ttyUSB0 is back as ttyUSB1: reopened.");
    termios settings{};
    ASSERT_EQ(tcgetattr(returned.slave(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200)) << "the same settings";
    Port().WriteStr("ok");
    EXPECT_EQ(returned.ReadMaster(2), "ok");
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(LineLostTest, TheSameNameComingBackIsReopenedAndEveryLossToldAgain) {
    StartOnAdapter();
    PullAdapter();
    std::vector<std::unique_ptr<testsupport::PtyPair>> returns;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(StateOf(*Form1), kWaiting);
        returns.push_back(std::make_unique<testsupport::PtyPair>());
        tree.Plug("ttyUSB0", returns.back()->slavePath(), "A50285BI");
        ASSERT_TRUE(WaitForOpen());
        EXPECT_EQ(Port().Port(), "ttyUSB0");
        EXPECT_EQ(Status(), "ttyUSB0 (FT232R USB UART (A50285BI)) is back: reopened.");
        PullAdapter(*returns.back());
        EXPECT_NE(Status().find("went away"), std::string::npos) << Status();
    }
    EXPECT_EQ(MonitorForm->ComMonitor1->LineCount(), 7) << "each loss and each return is a row";
}

// A line that hangs up while its node stays (a board resetting its USB port) is reopened at once; an
// unplugged adapter also hangs up first, and is told as removed once its node has gone.
TEST_F(LineLostTest, AHangUpWithTheNodeStillThereIsReopenedOrToldAsRemovedOnceTheNodeGoes) {
    StartOnAdapter();
    testsupport::PtyPair reset;
    // The node leads to a line again before the window hears of the hang-up.
    const std::filesystem::path node = std::filesystem::path(tree.DevFolder()) / "ttyUSB0";
    line.CloseMaster();
    std::filesystem::remove(node);
    std::filesystem::create_symlink(reset.slavePath(), node);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return Form1->ComPort1->DeviceLost() || !Form1->ComPort1->Connected(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status().find("is back") != std::string::npos; }, 5000))
        << Status();
    EXPECT_NE(Form1->LineStatus->toolTip().toStdString().find("back"), std::string::npos);
    EXPECT_NE(MonitorForm->ComMonitor1->LineText(1).find("went away: the line was hung up."),
              std::string::npos)
        << MonitorForm->ComMonitor1->LineText(1);
    EXPECT_EQ(StateOf(*Form1), kOpen);

    // Hung up again, the node still there but held by another program; then the node goes.
    testsupport::PtyPair held;
    int holder = ::open(held.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    reset.CloseMaster();
    std::filesystem::remove(node);
    std::filesystem::create_symlink(held.slavePath(), node);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status().find("busy") != std::string::npos; }, 5000))
        << Status();
    EXPECT_NE(Form1->LineStatus->toolTip().toStdString().find("went away: the line was hung up."),
              std::string::npos);
    tree.Unplug("ttyUSB0");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status().find("not present") != std::string::npos; }, 5000))
        << Status();
    EXPECT_EQ(Status(), "ttyUSB0 (FT232R USB UART (A50285BI)) went away: the device was removed. Waiting for "
                        "ttyUSB0 to come back: not present.");
    ::close(holder);
}

// Back, but another program holds it: the window says so and tries again each second until it is free.
TEST_F(LineLostTest, ABusyDeviceIsToldAndTakenOnceItIsFree) {
    StartOnAdapter();
    PullAdapter();
    testsupport::PtyPair returned;
    int holder = ::open(returned.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    tree.Plug("ttyUSB0", returned.slavePath(), "A50285BI");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status().find("busy") != std::string::npos; }, 5000))
        << Status();
    EXPECT_EQ(Status(), "Waiting for ttyUSB0 to come back: busy, held by another process.");
    EXPECT_NE(Form1->LineStatus->toolTip().toStdString().find("went away"), std::string::npos)
        << "the tool tip still says what happened";
    EXPECT_EQ(StateOf(*Form1), kWaiting);
    ::close(holder);
    ASSERT_TRUE(WaitForOpen()) << "no hot-plug event tells of a freed device: the retry finds it";
    EXPECT_TRUE(shownErrors.empty());
}

// "Open Port" while waiting tries at once and fails as any open does; "Close Port" stops the waiting.
TEST_F(LineLostTest, OpenAndCloseWhileWaitingDoWhatTheUserMeans) {
    StartOnAdapter();
    PullAdapter();
    Click(Form1->Button1);
    ASSERT_EQ(shownErrors.size(), 1u) << "the device is not there";
    EXPECT_EQ(StateOf(*Form1), kWaiting) << "and the window still waits";

    Form1->ClosePort1->trigger();
    EXPECT_EQ(StateOf(*Form1), kClosed);
    EXPECT_EQ(Status(), "Stopped waiting for ttyUSB0.");
    testsupport::PtyPair returned;
    tree.Plug("ttyUSB0", returned.slavePath(), "A50285BI");
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->PortBox->count() == 1; }, 5000)) << "the list refreshed";
    EXPECT_FALSE(Port().Connected()) << "nobody waits any more";
    Click(Form1->Button1);
    EXPECT_EQ(StateOf(*Form1), kOpen) << "the user opens it";
}

TEST_F(LineLostTest, WithReconnectOffTheLossIsOnlyTold) {
    tree.Plug("ttyUSB0", line.slavePath(), "A50285BI");
    WriteSettings("[ComPort1]\nPort=ttyUSB0\n");
    Start();
    Form1->Options = ReadProgramStart({"pelmora", "--no-reconnect"}).options;
    Click(Form1->Button1);
    PullAdapter();
    EXPECT_EQ(StateOf(*Form1), kClosed);
    EXPECT_EQ(Status(), "ttyUSB0 (FT232R USB UART (A50285BI)) went away: the device was removed.");
    testsupport::PtyPair returned;
    tree.Plug("ttyUSB0", returned.slavePath(), "A50285BI");
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->PortBox->count() == 1; }, 5000));
    EXPECT_FALSE(Port().Connected());
}

// A network port that drops is a lost line too: told, retried while the server refuses, and reopened
// with its settings once the server answers again.
TEST_F(LineLostTest, ANetworkPortThatDropsIsReopenedWhenItsServerIsBack) {
    auto server = std::make_unique<testsupport::StubPortServer>();
    const uint16_t serverPort = server->port();
    const std::string name = server->Name();
    WriteSettings("[ComPort1]\nPort=" + name + "\nBaudRate=19200\n");
    Start();
    Click(Form1->Button1);
    ASSERT_EQ(StateOf(*Form1), kOpen);
    server.reset(); // the connection closes and nothing listens any more
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status().find("refused") != std::string::npos; }, 5000))
        << Status();
    EXPECT_EQ(Status(), "Waiting for " + name + " to come back: Connection refused.");
    EXPECT_EQ(Form1->LineStatus->toolTip().toStdString(),
              name + " went away: the connection was closed. Waiting for " + name +
                  " to come back: Connection refused.");
    EXPECT_EQ(StateOf(*Form1), kWaiting);
    EXPECT_TRUE(shownErrors.empty()) << "no message box: " << shownErrors.front().toStdString();

    testsupport::StubPortServer back({}, serverPort);
    ASSERT_TRUE(WaitForOpen());
    EXPECT_EQ(Status(), name + " is back: reopened.");
    EXPECT_TRUE(back.WaitForCommand(
        [](const testsupport::ComPortCommand& c) { return c.command == 1 && c.Number() == 19200; }));
}

// A line with no device behind it (the demo's socat link, a pty named by its own path) tells nothing to
// the hot-plug notifier: the wait watches the folder of its path, and nothing runs while it is away. A
// link left behind is not followed to whoever gets its old pty number next.
TEST_F(LineLostTest, ALineWithoutADeviceIsReopenedWhenItsPathComesBack) {
    const std::string link = (folder.Path() / "line").string();
    const struct {
        const char* title;
        bool viaLink;
        bool linkStays; // the link is left behind, pointing at the pty that went
        const char* waiting;
    } rows[] = {
        {"a link made again in its folder, as socat does", true, false, "not present."},
        {"a link left behind, its pty's number taken again, then the link made again", true, true,
         "it led to PTY, which went away."},
        {"a pty named by its own path", false, false, "not present."},
    };
    for (const auto& row : rows) {
        // Another program may take the pty's number while it is free (ctest runs suites side by
        // side): then what the wait saw was that program's pty, and the row starts again.
        bool ran = false;
        for (int round = 0; round < 10 && !ran; ++round) {
            SCOPED_TRACE(row.title);
            auto far = std::make_unique<testsupport::PtyPair>();
            const std::string pty = far->slavePath();
            const std::string path = row.viaLink ? link : pty;
            if (row.viaLink) std::filesystem::create_symlink(pty, link);
            WriteSettings("[ComPort1]\nPort=" + path + "\n");
            Start();
            Click(Form1->Button1);
            ASSERT_EQ(StateOf(*Form1), kOpen);

            if (row.viaLink && !row.linkStays) std::filesystem::remove(link);
            PtyNumberWatch numberWatch(pty);
            far.reset(); // both ends close, so the pty's number is free again
            ASSERT_TRUE(
                QTest::qWaitFor([this] { return Status().find("Waiting") != std::string::npos; }, 5000));
            std::string waiting = row.waiting;
            if (const size_t at = waiting.find("PTY"); at != std::string::npos) waiting.replace(at, 3, pty);
            const std::string told = Form1->LineStatus->toolTip().toStdString();
            // Its first look, made once the loss has been told, found nothing.
            const bool looked = QTest::qWaitFor([] { return Form1->Keeper->Attempts() > 0; }, 5000);
            const bool polling = Form1->Keeper->Polling();
            // Read before this check, so a number taken while they were read is caught here.
            const bool samePty = !row.viaLink || row.linkStays;
            if (samePty && numberWatch.Taken()) {
                forms.reset();
                std::filesystem::remove(link);
                continue;
            }
            EXPECT_EQ(told, path + " went away: the device was removed. Waiting for " + path +
                                " to come back: " + waiting);
            ASSERT_TRUE(looked);
            EXPECT_FALSE(polling) << "nothing runs while the line is away";

            // Back: a new pty, under the old pty's name where the row needs it (the lowest free number).
            std::vector<std::unique_ptr<testsupport::PtyPair>> others;
            auto back = std::make_unique<testsupport::PtyPair>();
            while (samePty && back->slavePath() != pty && others.size() < 64) {
                others.push_back(std::move(back));
                back = std::make_unique<testsupport::PtyPair>();
            }
            if (samePty && back->slavePath() != pty) {
                forms.reset();
                std::filesystem::remove(link);
                continue;
            }
            if (row.linkStays) {
                QTest::qWait(200);
                EXPECT_FALSE(Port().Connected()) << "the pty of that number is someone else's";
                std::filesystem::remove(link);
            }
            if (row.viaLink) std::filesystem::create_symlink(back->slavePath(), link);
            ASSERT_TRUE(WaitForOpen()) << Status();
            EXPECT_EQ(Status(), path + " is back: reopened.");
            Port().WriteStr("ok");
            EXPECT_EQ(back->ReadMaster(2), "ok");
            forms.reset();
            std::filesystem::remove(link);
            ran = true;
        }
        EXPECT_TRUE(ran) << "other programs kept taking the pty's number";
    }
}

// A pty's node appears before its master unlocks it, and nothing tells of the unlock: the node is
// there, so the wait says why the open failed and tries again, never "not present".
TEST_F(LineLostTest, APtyThatIsThereButStillLockedIsTriedAgainNotCalledAbsent) {
    const std::string link = (folder.Path() / "line").string();
    auto far = std::make_unique<testsupport::PtyPair>();
    std::filesystem::create_symlink(far->slavePath(), link);
    WriteSettings("[ComPort1]\nPort=" + link + "\n");
    Start();
    Click(Form1->Button1);
    ASSERT_EQ(StateOf(*Form1), kOpen);
    std::filesystem::remove(link);
    far.reset();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->Keeper->Attempts() > 0; }, 5000));

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    std::filesystem::create_symlink(::ptsname(master), link);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return Status().find("Input/output error") != std::string::npos; }, 5000))
        << Status();
    EXPECT_EQ(Status(), "Waiting for " + link + " to come back: Input/output error.");
    EXPECT_TRUE(Form1->Keeper->Polling());
    ASSERT_EQ(::unlockpt(master), 0);
    ASSERT_TRUE(WaitForOpen()) << Status();
    EXPECT_EQ(Status(), link + " is back: reopened.");
    forms.reset();
    ::close(master);
}

namespace {

// Records the keys that reach a window, and what the status line said when each came.
class KeyWitness : public QObject {
  public:
    std::vector<std::string> statusAtKey;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) statusAtKey.push_back(Form1->LineStatus->text().toStdString());
        return false;
    }
};

// A listener on 127.0.0.1:port whose queue is full: the kernel drops every further SYN, so a connect
// waits until it gives up, as with a host that stopped answering.
struct SilentServer {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::vector<int> queued;
    explicit SilentServer(uint16_t port) {
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0)
            throw std::runtime_error("silent server: cannot listen");
        for (int filler = 0; filler < 4; ++filler) {
            queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            ::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~SilentServer() {
        for (int fd : queued)
            ::close(fd);
        ::close(listener);
    }
};

} // namespace

// Regression: each reconnect try was a connect of up to 5 s on the GUI thread with the user's input
// held back, once a second, for as long as the server stayed silent.
TEST_F(LineLostTest, ReconnectTriesToASilentServerNeverHoldTheUsersInput) {
    auto server = std::make_unique<testsupport::StubPortServer>();
    const uint16_t serverPort = server->port();
    WriteSettings("[ComPort1]\nPort=" + server->Name() + "\n");
    Start();
    Click(Form1->Button1);
    ASSERT_EQ(StateOf(*Form1), kOpen);
    server.reset();
    SilentServer silent(serverPort); // before the window hears of the loss, so every try meets it
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->Keeper->Attempts() > 0; }, 5000));

    KeyWitness witness;
    Form1->installEventFilter(&witness);
    QCoreApplication::postEvent(Form1, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !witness.statusAtKey.empty(); }, 10000));
    Form1->removeEventFilter(&witness);
    ASSERT_FALSE(witness.statusAtKey.empty());
    EXPECT_EQ(witness.statusAtKey.front().find("timed out"), std::string::npos)
        << "the key came only once the try gave up: " << witness.statusAtKey.front();
    EXPECT_EQ(StateOf(*Form1), kWaiting);
}

// Why the last try failed, for each way an open of a device that is back can fail.
TEST(LineKeeperTexts, TheWaitSaysWhyTheLastTryFailed) {
    const QString device = QStringLiteral("ttyUSB0");
    const QString waiting = QStringLiteral("Waiting for ttyUSB0 to come back: ");
    const struct {
        int error;
        const char* reason;
    } rows[] = {
        {0, "not present."},
        {ENOENT, "not present."},
        {ENODEV, "No such device."},
        {ENXIO, "No such device or address."},
        {EIO, "Input/output error."}, // a node that is there is never called absent
        {EACCES, "permission denied. Join the dialout group (sudo usermod -aG dialout $USER) and "
                 "log in again."},
        {EPERM, "permission denied. Join the dialout group (sudo usermod -aG dialout $USER) and "
                "log in again."},
        {EBUSY, "busy, held by another process."},
        {EAGAIN, "busy, held by another process."},
        {ENOTTY, "Inappropriate ioctl for device."},
        {ECONNREFUSED, "Connection refused."},
        {platform::ResolverError(EAI_NONAME, 0), "Name or service not known."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LineKeeper::WaitingText(device, row.error).toStdString(),
                  (waiting + QString::fromLatin1(row.reason)).toStdString())
            << row.error;
}

// What the server did not confirm is a monitor row, beside the line's own events.
TEST_F(LineLostTest, WhatANetworkPortsServerDidNotConfirmIsAMonitorRow) {
    testsupport::StubPortServer server(
        {false, [](const testsupport::ComPortCommand& c) -> std::optional<std::vector<uint8_t>> {
             if (c.command == 5 && c.value[0] == 8) return std::nullopt; // DTR on, never answered
             return c.value;
         }});
    WriteSettings("[ComPort1]\nPort=" + server.Name() + "\n");
    Start();
    Click(Form1->Button1);
    ASSERT_EQ(StateOf(*Form1), kOpen);
    TComMonitor& monitor = *MonitorForm->ComMonitor1;
    const std::string expected = server.Name() + ": server did not confirm DTR on";
    const auto shown = [&] {
        for (int row = 0; row < monitor.LineCount(); ++row)
            if (monitor.LineText(row).find(expected) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(shown, 5000));
}
