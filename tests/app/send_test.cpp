// Paste and file send: the steps and line ends, and the program's session over a pty: pacing seen as
// the blocks the line gets, the wait for each line's echo, keys typed meanwhile, Cancel and failures.
#include "app/paced_sender.h"
#include "app/program_session.h"
#include "app/send_keys.h"
#include "app/send_plan.h"
#include "tests/app/app_fixture.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(SendPlanTest, PastedLineBreaksAreSentAsEnter) {
    struct Case {
        const char* title;
        std::string text;
        bool sendLF;
        std::string bytes;
    };
    // CR LF counts as one break, so "b\r\nc" gives a single CR between the letters. The last case
    // passes its length to std::string, because the text ends in a NUL that would otherwise be
    // taken for the terminator.
    const Case cases[] = {
        {"LF, CR LF and CR alike", "a\nb\r\nc\rd", false, "a\rb\rc\rd"},
        {"with SendLF a line feed follows", "a\nb\r\n", true, "a\r\nb\r\n"},
        {"two breaks stay two", "\n\n", false, "\r\r"},
        {"other control characters pass", std::string("\t\x1b\0", 3), false, std::string("\t\x1b\0", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasteBytes(c.text, c.sendLF), c.bytes) << c.title;
}

TEST(SendPlanTest, StepsFollowThePacing) {
    struct Case {
        const char* title;
        std::string rest;
        SendPacing pacing;
        size_t chunk;
        size_t length;
    };
    // The length is how many bytes of rest go out in one step. A character delay gives 1 whatever
    // the chunk; a line delay or the wait for the echo goes up to and including the line end, but
    // no further than the chunk. So "ab\r\ncd" gives 4 with a chunk of 64, while "ab\r\n" with a
    // chunk of 3 gives 3 and leaves the LF for the next step.
    const Case cases[] = {
        {"unpaced: a whole chunk", "ab\rcd\ref", {}, 4, 4},
        {"unpaced: what is left", "ab", {}, 64, 2},
        {"character delay: one byte", "ab\r", {5, 0, false, 100}, 64, 1},
        {"line delay: up to the CR", "ab\rcd", {0, 5, false, 100}, 64, 3},
        {"echo: CR LF is one line end", "ab\r\ncd", {0, 0, true, 100}, 64, 4},
        {"echo: a long line is cut at the chunk", "abcdefgh\r", {0, 0, true, 100}, 4, 4},
        {"echo: a CR at the chunk's end followed by LF", "ab\r\n", {0, 0, true, 100}, 3, 3},
        {"line delay: a last line without its end", "abc", {0, 5, false, 100}, 64, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextStepLength(c.rest, c.pacing, c.chunk), c.length) << c.title;
    // The second argument is what remains after the step. A CR with an LF still to come does not
    // end the line yet, so a CR LF pair split by the chunk counts as one line end and is not
    // waited for twice.
    EXPECT_FALSE(EndsLine("ab\r", "\n"));
    EXPECT_TRUE(EndsLine("ab\r", ""));
    EXPECT_TRUE(EndsLine("ab\r\n", "x"));
    // The step grows with the speed, though far less than in proportion: a rate twelve times as
    // high takes it from 64 to 230 bytes.
    EXPECT_EQ(UnpacedChunk(9600), 64u);
    EXPECT_EQ(UnpacedChunk(115200), 230u);
    EXPECT_EQ(UnpacedChunk(100000000), 4096u);
}

// The program's window set with its session, the port open on the pty.
class SendTest : public AppTest {
  protected:
    // The settings file is written before the window starts, so that the port finds the pty's name
    // in it. The pacing is set on a session that has already started, since the sender is reached
    // through it. The link is registered last and sees only what is written after the port has
    // opened.
    void StartSession(SendPacing pacing = {}) {
        WriteSettingsForLine();
        Start();
        session = std::make_unique<TProgramSession>(*Form1);
        session->Start();
        session->Sender()->SetPacing(pacing);
        Port().SetConnected(true);
        ASSERT_TRUE(Port().Connected());
        // Each call adds one entry, so written keeps the boundaries between the port's writes. The
        // far end cannot show them: a pty delivers a plain stream of bytes.
        txLink.OnTxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
            written.emplace_back(buffer, static_cast<size_t>(count));
        };
        Port().RegisterLink(&txLink);
    }
    // The port was given a pointer to txLink, a member of this fixture, so the link is taken off
    // before the fixture goes. Form1 is tested first because without the window there is no port
    // to ask. The session works on the form by reference and is ended here while the form is still
    // there.
    void TearDown() override {
        if (Form1) Port().UnRegisterLink(&txLink);
        session.reset();
    }
    TPacedSender& Sender() { return *session->Sender(); }
    // Reads the far end while Qt runs freely (no pauses between its turns), until done holds.
    bool ReadFarEndUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        // The condition is tested before the deadline, so bytes that arrive in the last turn still
        // count.
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd ready{line.master(), POLLIN, 0};
            char block[4096];
            ssize_t got = 0;
            // A poll with no waiting time goes before the read, so an empty line does not hold up
            // the thread that also runs Qt and the sender. Reading in the same loop keeps the pty
            // drained; a long send would otherwise fill it and come to a stop.
            if (::poll(&ready, 1, 0) > 0 && (got = ::read(line.master(), block, sizeof block)) > 0)
                farEnd.append(block, static_cast<size_t>(got));
        }
        return true;
    }
    std::unique_ptr<TProgramSession> session;
    TComLink txLink;
    std::vector<std::string> written; // the blocks as the port wrote them
    // Grows over successive calls of ReadFarEndUntil; a test that sends again clears it first, or
    // its size conditions would already be met by old bytes.
    std::string farEnd;
};

TEST_F(SendTest, EachPacingWritesItsOwnSteps) {
    struct Case {
        const char* title;
        SendPacing pacing;
        std::vector<std::string> blocks;
    };
    // The three pacings carry the same seven bytes, so only the list of blocks can tell them
    // apart.
    const Case cases[] = {
        {"unpaced: one block", {}, {"ls\rpwd\r"}},
        {"character delay: a byte each", {1, 0, false, 2000}, {"l", "s", "\r", "p", "w", "d", "\r"}},
        {"line delay: a line each", {0, 1, false, 2000}, {"ls\r", "pwd\r"}},
    };
    StartSession();
    for (const Case& c : cases) {
        written.clear();
        farEnd.clear();
        Sender().SetPacing(c.pacing);
        Sender().Paste(QStringLiteral("ls\npwd\n"));
        // Waits for the sender to be idle as well as for the bytes, so that the next case does not
        // change the pacing under a running send.
        ASSERT_TRUE(ReadFarEndUntil([&] { return farEnd.size() >= 7 && !Sender().Busy(); })) << c.title;
        EXPECT_EQ(farEnd, "ls\rpwd\r") << c.title;
        EXPECT_EQ(written, c.blocks) << c.title;
    }
}

TEST_F(AppTest, TheXtermChoiceStartsTheXtermEmulationWithAutomaticMargins) {
    WriteSettingsForLine();
    Start();
    // Set between the window's start and the session's, because the session's Start is what
    // carries the options over to the terminal.
    Form1->Options.emulation = EmulationChoice::Xterm;
    TProgramSession Session(*Form1);
    Session.Start();
    EXPECT_EQ(Form1->ComTerminal1->Emulation(), teXterm);
    EXPECT_TRUE(Form1->ComTerminal1->WrapLines());
}

TEST_F(AppTest, TheHistoryOptionKeepsWhatScrollsOffTheLineAndNewDataReturnsToTheScreen) {
    WriteSettingsForLine();
    Start();
    Form1->Options.history = 50;
    TProgramSession Session(*Form1);
    Session.Start();
    Port().SetConnected(true);
    TComTerminal& terminal = *Form1->ComTerminal1;
    std::string lines;
    for (int number = 1; number <= 40; ++number)
        lines += "L" + std::to_string(number) + "\r\n";
    line.WriteMaster(lines);
    // Forty lines, each ended by CR LF, leave the cursor on a 41st row. A screen of 24 rows would
    // thus push 41 - 24 = 17 lines into the history, which is within the 50 it may keep.
    const int scrolledOff = 40 + 1 - terminal.Rows();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return terminal.TerminalModel().History().Size() == scrolledOff; }, 5000));
    QTest::keyClick(&terminal, Qt::Key_PageUp, Qt::ShiftModifier);
    // Makes sure the view has really moved back; otherwise the return to 0 below would prove
    // nothing.
    EXPECT_GT(terminal.HistoryOffset(), 0);
    line.WriteMaster("x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.HistoryOffset() == 0; }, 5000));
}

TEST_F(SendTest, TheXtermEmulationPastesUtf8BracketedWhenTheDeviceAsksForIt) {
    StartSession();
    Form1->ComTerminal1->SetEmulation(teXterm);
    Sender().Paste(QStringLiteral("d\u00e9j\u00e0\n"));
    // Seven bytes from five characters and a line end: the two accented letters take two bytes
    // each in UTF-8, and the line feed becomes one CR.
    ASSERT_TRUE(ReadFarEndUntil([&] { return farEnd.size() >= 7 && !Sender().Busy(); }));
    EXPECT_EQ(farEnd, "d\xc3\xa9j\xc3\xa0\r");
    farEnd.clear();
    const std::string Asks = "\x1b[?2004h";
    // Handed to the terminal directly, as if the device had sent it: this is the sequence by which
    // a program asks for bracketed paste.
    Form1->ComTerminal1->WriteStr(Asks);
    Sender().Paste(QStringLiteral("ls\n"));
    // The opening and closing marks are 6 bytes each and "ls" with its CR is 3, which makes 15.
    // The CR stays between the marks.
    ASSERT_TRUE(ReadFarEndUntil([&] { return farEnd.size() >= 15 && !Sender().Busy(); }));
    EXPECT_EQ(farEnd, "\x1b[200~ls\r\x1b[201~");
}

TEST_F(SendTest, AFileGoesUnchangedAndWhole) {
    StartSession();
    // The pattern shifts by one after each 251 bytes, so blocks of 256 do not repeat: byte 0 is 0,
    // while byte 256 is 1793 modulo 256, which is 1. A block lost, doubled or swapped therefore
    // shows. NUL, CR and LF occur too, and a file must pass them unchanged, unlike a paste.
    std::string content(64 * 1024, '\0');
    for (size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>(index * 7 + index / 251);
    WriteWholeFile(folder.File("image.bin"), content);
    Sender().SendFile(folder.File("image.bin"));
    ASSERT_TRUE(ReadFarEndUntil([&] { return farEnd.size() >= content.size(); }, 30000))
        << farEnd.size() << (shownErrors.empty() ? "" : ", " + shownErrors[0].toStdString());
    // Compared inside EXPECT_TRUE so that a failure does not print 64 KiB of binary data twice.
    EXPECT_TRUE(farEnd == content);
}

TEST_F(SendTest, WaitingForTheEchoSendsNoLineBeforeThePreviousOneCameBack) {
    // The limit of 20 seconds is far above the 150 ms the far end takes to answer, so a line
    // cannot go out merely because the wait for the echo ran out.
    StartSession({0, 0, true, 20000});
    // A far end that echoes each line only after a while, and notes any byte that came early.
    std::atomic<bool> early{false};
    // The counter and the early flag are shared between the two threads and hence atomic; received
    // is a plain string and is read only after the join.
    std::atomic<int> lines{0};
    std::string received;
    std::thread slowEcho([&] {
        while (lines < 3) {
            // One byte at a time, so that the thread stops exactly at the CR and leaves anything
            // sent after it for the poll to find. Ten seconds of silence end the thread, which
            // keeps the join below from hanging.
            std::string got = line.ReadMaster(1, std::chrono::seconds(10));
            if (got.empty()) return;
            received += got;
            if (got != "\r") continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            pollfd pending{line.master(), POLLIN, 0};
            // After the pause and before the answer, the line has to be empty: a byte waiting now
            // belongs to the next line and was sent too soon.
            if (lines < 2 && ::poll(&pending, 1, 0) > 0) early = true;
            line.WriteMaster("\r\n");
            ++lines;
        }
    });
    Sender().Paste(QStringLiteral("one\ntwo\nthree\n"));
    const bool done = QTest::qWaitFor([&] { return lines == 3 && !Sender().Busy(); }, 15000);
    // Joined before the assertion, because an ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    slowEcho.join();
    ASSERT_TRUE(done);
    EXPECT_FALSE(early);
    EXPECT_EQ(received, "one\rtwo\rthree\r");
}

TEST_F(SendTest, KeysTypedDuringASendFollowItInOrder) {
    StartSession({3, 0, false, 2000});
    QApplication::clipboard()->setText(QStringLiteral("0123456789\n"));
    QTest::keyClick(Form1->ComTerminal1, Qt::Key_Insert, Qt::ShiftModifier);
    // At 3 ms a character the eleven bytes take some 30 ms, and this confirms that the keys below
    // really fall within the send.
    ASSERT_TRUE(Sender().Busy());
    QTest::keyClicks(Form1->ComTerminal1, QStringLiteral("abc"));
    QTest::keyClick(Form1->ComTerminal1, Qt::Key_Return);
    ASSERT_TRUE(ReadFarEndUntil([&] { return farEnd.size() >= 15; }));
    EXPECT_EQ(farEnd, "0123456789\rabc\r");
}

TEST_F(SendTest, PasteKeysAndTheMiddleButtonTakeTheClipboardWithSendLF) {
    StartSession();
    Form1->ComTerminal1->SetSendLF(true);
    QApplication::clipboard()->setText(QStringLiteral("a\nb"));
    // On platforms with a separate mouse selection the middle button may take its text from there,
    // so both hold the same text and the expected bytes do not depend on the platform.
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(QStringLiteral("a\nb"), QClipboard::Selection);
    QTest::keyClick(Form1->ComTerminal1, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Sent to the viewport, since that is the widget in a scroll area that receives the mouse.
    QTest::mouseClick(Form1->ComTerminal1->viewport(), Qt::MiddleButton);
    QTest::keyClick(Form1->ComTerminal1, Qt::Key_Insert, Qt::ShiftModifier);
    // Three pastes of four bytes each, "a", CR, LF and "b", asked for without waiting in between:
    // they have to come out one after another and not interleaved.
    ASSERT_TRUE(ReadFarEndUntil([&] { return farEnd.size() >= 12; }));
    EXPECT_EQ(farEnd, "a\r\nba\r\nba\r\nb");
}

TEST_F(SendTest, ALongSendShowsProgressAndCancelOrEscapeStopsIt) {
    StartSession({20, 0, false, 2000});
    for (const bool escape : {false, true}) {
        farEnd.clear();
        // 200 characters at 20 ms each take about 4 seconds, which leaves time for the progress
        // window to appear and for the send to be stopped midway.
        Sender().Paste(QString(200, QLatin1Char('x')));
        QPointer<QProgressDialog> progress; // it goes once the send has ended
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                progress = Form1->findChild<QProgressDialog*>();
                return progress && progress->isVisible();
            },
            5000));
        // Keys typed wherever the window system put the keyboard wait for the send, and then reach
        // the line.
        QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : progress.data();
        QTest::keyClicks(keyboard, QStringLiteral("ok"));
        if (escape)
            QTest::keyClick(keyboard, Qt::Key_Escape);
        else
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        // Checked without another turn of the event loop: the sender must already be idle when the
        // click or key has been handled.
        EXPECT_FALSE(Sender().Busy()) << escape;
        EXPECT_TRUE(!progress || !progress->isVisible()) << escape;
        ASSERT_TRUE(
            ReadFarEndUntil([&] { return farEnd.size() >= 2 && farEnd.substr(farEnd.size() - 2) == "ok"; }));
        // The whole text and "ok" would be 202 bytes, so anything less shows that the rest was
        // dropped. The next check finds nothing but x before the final "ok": the typed keys came
        // after the part sent, not within it.
        EXPECT_LT(farEnd.size(), 202u) << escape;
        EXPECT_EQ(farEnd.find_first_not_of('x'), farEnd.size() - 2) << escape;
    }
}

TEST_F(SendTest, SendingOnAClosedPortIsSaidOnceAfterTheSendHasEnded) {
    StartSession();
    // While the box is up the send is over, so that no progress window comes up under it.
    bool busyWhileShown = true;
    qtsupport::SetExceptionPresenter([&](const QString& message) {
        shownErrors.push_back(message);
        busyWhileShown = Sender().Busy();
    });
    Port().SetConnected(false);
    Sender().Paste(QStringLiteral("lost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Sender().Busy(); }, 2000));
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0], QStringLiteral("The port is not open: the clipboard was not sent."));
    EXPECT_FALSE(busyWhileShown);
}

TEST_F(AppTest, ALogThatCannotBeOpenedIsSaidOnceThePortIsOpen) {
    WriteSettingsForLine();
    Start();
    Form1->Options.port = line.slavePath();
    Form1->Options.logFile = folder.File("no-such-folder/session.log");
    // Starts as false, so the final check holds only if the message came while the port was open.
    // The test does not open the port itself; the session's Start does, with the port given in the
    // options.
    bool openWhileShown = false;
    qtsupport::SetExceptionPresenter([&](const QString& message) {
        shownErrors.push_back(message);
        openWhileShown = Port().Connected();
    });
    TProgramSession session(*Form1);
    session.Start();
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0],
              QString::fromStdString("Cannot open the session log " + *Form1->Options.logFile +
                                     ": No such file or directory"));
    EXPECT_TRUE(openWhileShown);
}

TEST_F(SendTest, FileToSendThatIsNoRegularFileIsRefusedWithoutWaiting) {
    StartSession();
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a writer that never writes nor ends, so that reading the FIFO would wait for good.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {folder.File("missing.txt"), "No such file or directory"},
        {fifo, "not a regular file"},
        {folder.Path().string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            Sender().SendFile(c.path);
            ADD_FAILURE() << "sent " << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot read " + c.path + ": " + c.reason);
        }
        // A refused file must leave the sender idle, or the next case would meet one that is still
        // busy.
        EXPECT_FALSE(Sender().Busy()) << c.path;
    }
    ::close(writer);
}

} // namespace
