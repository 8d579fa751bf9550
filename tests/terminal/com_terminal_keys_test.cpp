// Typed keys to the device: characters, cursor keys in both emulations and in application mode,
// local echo, the line feed after a carriage return, Tab and the focus.
#include "qtsupport/exception_display.h"
#include "tests/terminal/terminal_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cerrno>

namespace {

// Checks which bytes a key press puts on the line and what it does to the local screen and caret.
// A table of KeyCase entries drives the cursor and function keys through the emulations with
// application mode off and on; the single tests after it cover typed text, echo, the added line
// feed, handlers, focus and failing or closed ports. Keys go in as Qt events, and the outcome is
// read back through Sent(), Caret() and Row(). Sent() is expected to give just the bytes written
// since it was last asked, so the order of the checks matters.
struct KeyCase {
    const char* Title;
    TTermEmulation Emulation;
    bool Application;
    Qt::Key Key;
    std::string Expected;
};

class CursorKeys : public TerminalTest, public ::testing::WithParamInterface<KeyCase> {};

// The mode is set after the emulation, so that it applies to the decoder under test. The caret
// must still be at home afterwards, because local echo is off and a key sent to the device moves
// nothing here.
TEST_P(CursorKeys, SendTheirSequence) {
    const KeyCase& Case = GetParam();
    terminal->SetEmulation(Case.Emulation);
    if (Case.Application) {
        // The parameter "?1" with true has the same effect as receiving ESC [ ? 1 h, without going
        // through the decoder. That matters for VT52 and for no decoder, which have no such
        // sequence.
        TEscapeParams Mode{"?1"};
        terminal->SetMode(Mode, true);
    }
    QTest::keyClick(terminal.get(), Case.Key);
    EXPECT_EQ(Sent(), Case.Expected) << Case.Title;
    EXPECT_EQ(Caret(), (TTermPoint{1, 1})) << Case.Title << ": no echo";
}

// An empty Expected means that the key must send nothing at all. Home shows how the emulations
// differ in application mode: VT100 sends nothing, xterm sends ESC O H. The tests are named by
// index because the titles contain spaces, which GoogleTest does not accept in names; a new case
// in the middle therefore renames those after it.
INSTANTIATE_TEST_SUITE_P(
    AllModes, CursorKeys,
    ::testing::Values(KeyCase{"VT100 up", teVT100orANSI, false, Qt::Key_Up, Esc("[A")},
                      KeyCase{"VT100 down", teVT100orANSI, false, Qt::Key_Down, Esc("[B")},
                      KeyCase{"VT100 right", teVT100orANSI, false, Qt::Key_Right, Esc("[C")},
                      KeyCase{"VT100 left", teVT100orANSI, false, Qt::Key_Left, Esc("[D")},
                      KeyCase{"VT100 home", teVT100orANSI, false, Qt::Key_Home, Esc("[H")},
                      KeyCase{"VT100 application up", teVT100orANSI, true, Qt::Key_Up, Esc("OA")},
                      KeyCase{"VT100 application down", teVT100orANSI, true, Qt::Key_Down, Esc("OB")},
                      KeyCase{"VT100 application right", teVT100orANSI, true, Qt::Key_Right, Esc("OC")},
                      KeyCase{"VT100 application left", teVT100orANSI, true, Qt::Key_Left, Esc("OD")},
                      KeyCase{"VT100 application home sends nothing", teVT100orANSI, true, Qt::Key_Home, ""},
                      KeyCase{"VT52 up", teVT52, false, Qt::Key_Up, Esc("A")},
                      KeyCase{"VT52 down", teVT52, false, Qt::Key_Down, Esc("B")},
                      KeyCase{"VT52 right", teVT52, false, Qt::Key_Right, Esc("C")},
                      KeyCase{"VT52 left", teVT52, false, Qt::Key_Left, Esc("D")},
                      KeyCase{"VT52 home", teVT52, false, Qt::Key_Home, Esc("H")},
                      KeyCase{"VT52 application mode has no bytes", teVT52, true, Qt::Key_Up, ""},
                      KeyCase{"no decoder, no bytes", teNone, false, Qt::Key_Up, ""},
                      KeyCase{"function keys send nothing", teVT100orANSI, false, Qt::Key_F1, ""},
                      KeyCase{"delete sends nothing", teVT100orANSI, false, Qt::Key_Delete, ""},
                      KeyCase{"page down sends nothing", teVT100orANSI, false, Qt::Key_PageDown, ""},
                      KeyCase{"xterm up", teXterm, false, Qt::Key_Up, Esc("[A")},
                      KeyCase{"xterm application up", teXterm, true, Qt::Key_Up, Esc("OA")},
                      KeyCase{"xterm home", teXterm, false, Qt::Key_Home, Esc("[H")},
                      KeyCase{"xterm application home", teXterm, true, Qt::Key_Home, Esc("OH")},
                      KeyCase{"xterm end", teXterm, false, Qt::Key_End, Esc("[F")},
                      KeyCase{"xterm insert", teXterm, false, Qt::Key_Insert, Esc("[2~")},
                      KeyCase{"xterm delete", teXterm, false, Qt::Key_Delete, Esc("[3~")},
                      KeyCase{"xterm page up", teXterm, false, Qt::Key_PageUp, Esc("[5~")},
                      KeyCase{"xterm page down", teXterm, false, Qt::Key_PageDown, Esc("[6~")},
                      KeyCase{"xterm F1", teXterm, false, Qt::Key_F1, Esc("OP")},
                      KeyCase{"xterm F5", teXterm, false, Qt::Key_F5, Esc("[15~")},
                      KeyCase{"xterm F12", teXterm, false, Qt::Key_F12, Esc("[24~")}),
    [](const ::testing::TestParamInfo<KeyCase>& Info) { return "Case" + std::to_string(Info.index); });

// The same key is pressed three times, and only the received mode sequences between the presses
// change the bytes: [A, then OA, then [A again.
TEST_F(TerminalTest, TheDeviceSwitchesApplicationCursorKeys) {
    QTest::keyClick(terminal.get(), Qt::Key_Up);
    EXPECT_EQ(Sent(), Esc("[A"));
    Receive(Esc("[?1h"));
    QTest::keyClick(terminal.get(), Qt::Key_Up);
    EXPECT_EQ(Sent(), Esc("OA"));
    Receive(Esc("[?1l"));
    QTest::keyClick(terminal.get(), Qt::Key_Up);
    EXPECT_EQ(Sent(), Esc("[A"));
}

// Control keys arrive as the control codes Qt puts in the event text, for example 0x03 for Ctrl+C.
// Alt with a letter is withheld from the line, also when Shift or Ctrl is held too, while Alt with
// a digit still goes out.
TEST_F(TerminalTest, TypedCharactersAreSentAsThePlatformProducesThem) {
    struct Case {
        const char* Title;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::string Expected;
    };
    const std::vector<Case> Cases{
        {"a letter", Qt::Key_A, Qt::NoModifier, "a"},
        {"Enter", Qt::Key_Return, Qt::NoModifier, "\r"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r"},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b"},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03"},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a"},
        {"Alt+F belongs to the menus", Qt::Key_F, Qt::AltModifier, ""},
        {"Alt+Shift+X too", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, ""},
        {"Ctrl+Alt+C too", Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, ""},
        {"Alt with a digit is typed", Qt::Key_1, Qt::AltModifier, "1"},
    };
    for (const Case& C : Cases) {
        QTest::keyClick(terminal.get(), C.Key, C.Modifiers);
        EXPECT_EQ(Sent(), C.Expected) << C.Title;
    }
    // A last line of 0 means that the buffer holds no text in any row.
    EXPECT_EQ(terminal->Buffer().GetLastLine(), 0) << "without echo nothing is shown";
}

// The events are built by hand so that their text can hold characters that no simulated key would
// give. U+00E9 goes out as the single byte E9. U+20AC lies above FF and is dropped, and from the
// mixed text only the middle character is lost, so x and y still go out.
TEST_F(TerminalTest, TypedTextIsSentAsItIsUpToLatin1AndNothingBeyond) {
    QKeyEvent Capital(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(terminal.get(), &Capital);
    QKeyEvent Accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    QApplication::sendEvent(terminal.get(), &Accent);
    QKeyEvent Euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));
    QApplication::sendEvent(terminal.get(), &Euro);
    QKeyEvent Mixed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x\u4e2dy"));
    QApplication::sendEvent(terminal.get(), &Mixed);
    EXPECT_EQ(Sent(), "A\xe9xy");
}

// Here nothing is dropped: U+00E9 becomes C3 A9, U+4E2D becomes E4 B8 AD and U+20AC becomes E2 82
// AC, with the plain x in its place between them.
TEST_F(TerminalTest, TheXtermEmulationSendsTypedTextInUtf8) {
    terminal->SetEmulation(teXterm);
    QKeyEvent Accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    QApplication::sendEvent(terminal.get(), &Accent);
    QKeyEvent Mixed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x\u4e2d\u20ac"));
    QApplication::sendEvent(terminal.get(), &Mixed);
    EXPECT_EQ(Sent(), "\xc3\xa9x\xe4\xb8\xad\xe2\x82\xac");
}

TEST_F(TerminalTest, LocalEchoPutsTheTypedLetterAtTheCaret) {
    terminal->SetLocalEcho(true);
    QTest::keyClicks(terminal.get(), "hi");
    EXPECT_EQ(Sent(), "hi");
    EXPECT_EQ(Row(1), "hi");
    EXPECT_EQ(Caret(), (TTermPoint{3, 1}));
}

TEST_F(TerminalTest, EnterWithSendLFSendsTwoWritesAndEchoesBoth) {
    terminal->SetSendLF(true);
    terminal->SetLocalEcho(true);
    terminal->MoveCaret(5, 2);
    // Clearing the recorded calls here makes the count below cover this one key press.
    device.ClearCalls();
    QTest::keyClick(terminal.get(), Qt::Key_Return);
    EXPECT_EQ(Sent(), "\r\n");
    int Writes = 0;
    for (const std::string& Name : device.CallNames())
        Writes += Name == "WriteFile";
    EXPECT_EQ(Writes, 2);
    // The echoed carriage return takes the caret from column 5 to column 1, and the echoed line
    // feed takes it from row 2 to row 3.
    EXPECT_EQ(Caret(), (TTermPoint{1, 3}));
}

// Echo depends on the write: with the port closed, neither the carriage return, the letter nor the
// cursor key may change the caret or the screen, even though echo and the added line feed are on.
TEST_F(TerminalTest, AClosedPortTakesNoKeysAndEchoesNothing) {
    terminal->SetLocalEcho(true);
    terminal->SetSendLF(true);
    port.Close();
    QTest::keyClick(terminal.get(), Qt::Key_Return);
    QTest::keyClick(terminal.get(), Qt::Key_X);
    QTest::keyClick(terminal.get(), Qt::Key_Down);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Caret(), (TTermPoint{1, 1}));
    EXPECT_EQ(Row(1), "");
}

TEST_F(TerminalTest, WindowsArrowKeysMoveOnlyTheLocalCaret) {
    terminal->SetArrowKeys(akWindows);
    terminal->MoveCaret(2, 2);
    QTest::keyClick(terminal.get(), Qt::Key_Left);
    EXPECT_EQ(Caret(), (TTermPoint{1, 2}));
    // The caret is already in column 1, so a second Left must leave it there and not wrap to the
    // row above.
    QTest::keyClick(terminal.get(), Qt::Key_Left);
    EXPECT_EQ(Caret(), (TTermPoint{1, 2}));
    QTest::keyClick(terminal.get(), Qt::Key_Down);
    EXPECT_EQ(Caret(), (TTermPoint{1, 3}));
    QTest::keyClick(terminal.get(), Qt::Key_Home);
    EXPECT_EQ(Caret(), (TTermPoint{1, 1}));
    EXPECT_EQ(Sent(), "");
    // Received application mode takes precedence over akWindows, so the next arrow key goes to the
    // device.
    Receive(Esc("[?1h"));
    QTest::keyClick(terminal.get(), Qt::Key_Right);
    EXPECT_EQ(Sent(), Esc("OC")) << "application mode sends whatever ArrowKeys says";
}

// The two sides are independent: from row 23 the first Down reaches row 24 and the second has no
// row left, yet both sequences go out.
TEST_F(TerminalTest, EchoedCursorKeysMoveTheLocalCaretAndStopAtTheEdge) {
    terminal->SetLocalEcho(true);
    terminal->MoveCaret(4, 23);
    QTest::keyClick(terminal.get(), Qt::Key_Down);
    QTest::keyClick(terminal.get(), Qt::Key_Down);
    EXPECT_EQ(Sent(), Esc("[B") + Esc("[B"));
    EXPECT_EQ(Caret(), (TTermPoint{4, 24}));
    EXPECT_EQ(Row(1), "") << "no scrolling";
}

TEST_F(TerminalTest, KeyHandlersMayChangeOrSwallowTheKey) {
    // The handler gets the key by reference before it is translated. Up becomes Down and so sends
    // [B, and setting the key to 0 also suppresses the character that Q would have typed.
    terminal->OnKeyDown = [](platform::TObject*, int& Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Up) Key = Qt::Key_Down;
        if (Key == Qt::Key_Q) Key = 0;
    };
    // This handler sees the character, not the key code, so the a is replaced just before it is
    // sent.
    terminal->OnKeyPress = [](platform::TObject*, char& Key) {
        if (Key == 'a') Key = 'b';
    };
    QTest::keyClick(terminal.get(), Qt::Key_Up);
    QTest::keyClick(terminal.get(), Qt::Key_Q);
    QTest::keyClick(terminal.get(), Qt::Key_A);
    EXPECT_EQ(Sent(), Esc("[B") + "b");
}

TEST_F(TerminalTest, TabMovesTheFocusUnlessTheTerminalWantsIt) {
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    terminal->setParent(&Window);
    Layout->addWidget(terminal.get());
    auto* Next = new QLineEdit(&Window);
    Layout->addWidget(Next);
    Window.show();
    QApplication::setActiveWindow(&Window);
    terminal->setFocus();
    // Activation and focus changes take effect through the event loop, so it has to run before the
    // focus is checked.
    QApplication::processEvents();
    ASSERT_TRUE(terminal->hasFocus());

    // The key goes to whichever widget has the focus, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(Next->hasFocus());
    EXPECT_EQ(Sent(), "");

    terminal->SetWantTab(true);
    terminal->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(terminal->hasFocus());
    EXPECT_EQ(Sent(), "\t");
    // A QWidget deletes its children when it is destroyed. The terminal belongs to the fixture, so
    // it has to leave the window before the window goes out of scope, or it would be deleted
    // twice.
    terminal->setParent(nullptr);
}

// The click lands on the viewport, the child widget that covers the terminal's area, but it is the
// terminal itself that must take the focus.
TEST_F(TerminalTest, AClickGivesTheFocusOnlyWithATabStop) {
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    auto* Other = new QLineEdit(&Window);
    Layout->addWidget(Other);
    terminal->setParent(&Window);
    Layout->addWidget(terminal.get());
    Window.show();
    QApplication::setActiveWindow(&Window);
    Other->setFocus();
    QApplication::processEvents();

    terminal->SetTabStop(false);
    QTest::mouseClick(terminal->viewport(), Qt::LeftButton);
    EXPECT_TRUE(Other->hasFocus());
    terminal->SetTabStop(true);
    QTest::mouseClick(terminal->viewport(), Qt::LeftButton);
    EXPECT_TRUE(terminal->hasFocus());
    terminal->setParent(nullptr);
}

// Only the first write is made to fail. If the line feed were still tried it would succeed and
// appear in Sent(), and a second failure would add a second message.
TEST_F(TerminalTest, AFailedWriteIsShownAndNeitherEchoNorLineFeedFollows) {
    std::vector<QString> Shown;
    auto Previous =
        qtsupport::SetExceptionPresenter([&](const QString& Message) { Shown.push_back(Message); });
    terminal->SetLocalEcho(true);
    terminal->SetSendLF(true);
    device.FailNext("WriteFile", EIO);
    QTest::keyClick(terminal.get(), Qt::Key_Return);
    // The presenter refers to the local vector Shown, so the previous one is put back before
    // ASSERT_EQ, which can leave the test early.
    qtsupport::SetExceptionPresenter(Previous);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Caret(), (TTermPoint{1, 1}));
}

} // namespace
