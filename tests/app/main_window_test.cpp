// The main window over a real pseudo-terminal line: first start and restart, the open and closed
// states, settings reaching the line, the DTR and RTS groups, line wrap, break and the failures.
#include "serial/com_error.h"
#include "tests/app/app_fixture.h"
#include "tests/app/window_state.h"
#include "tests/support/fake_serial_device.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

// No settings file is written before Start, so every value checked here comes from the forms
// themselves.
TEST_F(AppTest, FirstStartWithoutSettingsFileShowsTheDesignTimeValues) {
    Start();
    EXPECT_EQ(Text(*Form1->PortBox), "COM2");
    EXPECT_EQ(Text(*Form1->SpeedBox), "9600");
    EXPECT_EQ(Text(*Form1->FlowBox), "Hardware");
    EXPECT_EQ(Text(*Form1->ParityBox), "None");
    EXPECT_EQ(Text(*Form1->DatabitsBox), "8");
    EXPECT_EQ(Text(*Form1->StopbitsBox), "1");
    // Item 1 of the DTR group is dtrEnable and item 2 of the RTS group is rtsHandshake. Under
    // handshaking the line is not the user's to set, which is why only the RTS buttons start
    // greyed.
    EXPECT_EQ(Form1->dtrRG->ItemIndex(), 1);
    EXPECT_EQ(Form1->rtsRG->ItemIndex(), 2);
    EXPECT_TRUE(Form1->btnRaiseDTR->isEnabled());
    EXPECT_FALSE(Form1->btnRaiseRTS->isEnabled());
    EXPECT_FALSE(Form1->btnClearRTS->isEnabled());
    EXPECT_TRUE(Form1->WrapLines1->isChecked());
    EXPECT_TRUE(Form1->ComTerminal1->WrapLines());
    EXPECT_EQ(StateOf(*Form1), kClosed);
    EXPECT_EQ(QApplication::focusWidget(), Form1->ComTerminal1);
    EXPECT_TRUE(shownErrors.empty());

    // The window itself: its caption, its fixed client area, and only it on the screen.
    EXPECT_EQ(Form1->windowTitle(), "Pelmora");
    EXPECT_EQ(Form1->centralWidget()->size(), QSize(764, 448));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());
    EXPECT_FALSE(AboutForm->isVisible());
    EXPECT_FALSE(MonitorForm->isVisible());
    EXPECT_FALSE(BtnStringsFrm->isVisible());
    // Nothing was written: without Save the settings file stays absent.
    EXPECT_FALSE(std::filesystem::exists(folder.File("pelmora.ini")));
}

TEST_F(AppTest, OpeningWithoutSavedLineSettingsUsesTheDesignTimeOnes) {
    WriteSettingsForLine(); // the line's name only
    Start();
    // The box can only show a listed port, but the port object keeps the name from the file. The
    // click below therefore opens the pseudo-terminal although the box is empty.
    EXPECT_EQ(Text(*Form1->PortBox), "") << "a pseudo-terminal is not among the machine's ports";
    Click(Form1->Button1);
    ASSERT_TRUE(Port().Connected()) << (shownErrors.empty() ? "" : shownErrors.front().toStdString());
    const termios settings = LineSettings();
    EXPECT_EQ(cfgetospeed(&settings), B9600);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
    // The flow control "Hardware" has to arrive as CRTSCTS alone; the next check makes sure that
    // software flow control is not switched on beside it.
    EXPECT_NE(settings.c_cflag & CRTSCTS, 0u) << "hardware flow control";
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
}

TEST_F(AppTest, SavedSettingsComeBackAfterARestartButTheLineGroupsDoNot) {
    WriteSettingsForLine();
    Start();
    // The groups first: a later DTR or RTS mode would make the flow control a custom one.
    Click(Form1->dtrRG->Button(0));
    // Items 0 and 3 differ from the initial 1 and 2, so the checks after the restart can tell a
    // group that was restored from one that started afresh.
    Click(Form1->rtsRG->Button(3));
    ChooseByUser(*Form1->SpeedBox, "19200");
    ChooseByUser(*Form1->FlowBox, "Software");
    ChooseByUser(*Form1->ParityBox, "Even");
    ChooseByUser(*Form1->DatabitsBox, "7");
    ChooseByUser(*Form1->StopbitsBox, "2");
    Form1->Save1->trigger();
    ASSERT_TRUE(shownErrors.empty()) << shownErrors.front().toStdString();
    const std::string saved = ReadWholeFile(folder.File("pelmora.ini"));
    EXPECT_NE(saved.find("BaudRate=19200"), std::string::npos) << saved;
    // The path is saved from the port, not from the box, which has no entry for a pseudo-terminal.
    EXPECT_NE(saved.find("Port=" + line.slavePath()), std::string::npos) << saved;

    Restart();
    EXPECT_EQ(Port().Port(), line.slavePath());
    EXPECT_EQ(Text(*Form1->SpeedBox), "19200");
    EXPECT_EQ(Text(*Form1->FlowBox), "Software");
    EXPECT_EQ(Text(*Form1->ParityBox), "Even");
    EXPECT_EQ(Text(*Form1->DatabitsBox), "7");
    EXPECT_EQ(Text(*Form1->StopbitsBox), "2");
    EXPECT_EQ(Form1->dtrRG->ItemIndex(), 1) << "the groups keep their initial selection";
    EXPECT_EQ(Form1->rtsRG->ItemIndex(), 2);
    EXPECT_FALSE(Form1->btnRaiseRTS->isEnabled());

    // And the line is opened with them (a pty keeps eight data bits without parity whatever it is told).
    Form1->Openport1->trigger();
    ASSERT_TRUE(Port().Connected());
    // Data bits and parity are asked of the port object because the pty would not show them.
    // Speed, stop bits and flow control do survive in its termios and are read from there.
    EXPECT_EQ(Port().DataBits(), dbSeven);
    EXPECT_EQ(Port().Parity().Bits(), prEven);
    const termios settings = LineSettings();
    EXPECT_EQ(cfgetospeed(&settings), B19200);
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(settings.c_iflag & IXON, 0u);
}

// The state is driven three ways in turn: by the button, which both opens and closes, by the two
// menu actions, and by the terminal. Each has to end in the same kOpen or kClosed.
TEST_F(AppTest, TheWindowFollowsThePortBetweenItsClosedAndOpenStates) {
    WriteSettingsForLine();
    Start();
    ASSERT_EQ(StateOf(*Form1), kClosed);

    Click(Form1->Button1);
    EXPECT_EQ(StateOf(*Form1), kOpen);
    EXPECT_TRUE(Port().Connected());
    EXPECT_EQ(QApplication::focusWidget(), Form1->ComTerminal1) << "opening gives the terminal the keys";

    Click(Form1->Button1); // the click also puts the focus on the button
    EXPECT_EQ(StateOf(*Form1), kClosed);
    EXPECT_FALSE(Port().Connected());
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1) << "closing does not move the focus";

    Form1->Openport1->trigger();
    EXPECT_EQ(StateOf(*Form1), kOpen);
    Form1->ClosePort1->trigger();
    EXPECT_EQ(StateOf(*Form1), kClosed);

    // Closed from elsewhere (the terminal, here): the notification alone moves the window.
    Form1->Openport1->trigger();
    Form1->ComTerminal1->SetConnected(false);
    EXPECT_EQ(StateOf(*Form1), kClosed);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(AppTest, ABaudRateChosenWhileOpenReachesTheLineAtOnce) {
    WriteSettingsForLine();
    Start();
    Form1->Openport1->trigger();
    ASSERT_TRUE(Port().Connected());
    termios settings = LineSettings();
    ASSERT_EQ(cfgetospeed(&settings), B9600);

    ChooseByUser(*Form1->SpeedBox, "57600");
    // LineSettings returns a snapshot, so it has to be read again after each choice; the copy
    // taken above would still say 9600.
    settings = LineSettings();
    EXPECT_EQ(cfgetospeed(&settings), B57600);
    EXPECT_TRUE(Port().Connected());
    EXPECT_EQ(QApplication::focusWidget(), Form1->ComTerminal1) << "the choice hands the keys back";

    ChooseByUser(*Form1->StopbitsBox, "2");
    EXPECT_NE(LineSettings().c_cflag & CSTOPB, 0u);
}

// Each row flips the buttons' state as well as the selection. DTR starts enabled and goes off, on,
// off, on; RTS starts greyed and goes on, off, on, off. A handler that did nothing would fail at
// the first row, and a new row should keep this alternation.
TEST_F(AppTest, TheLineControlGroupsGreyTheirButtonsForTheHandshakingModes) {
    Start();
    struct DtrCase {
        int item;
        bool buttons;
        TDTRFlowControl control;
    };
    for (const DtrCase& c : {DtrCase{2, false, dtrHandshake}, DtrCase{0, true, dtrDisable},
                             DtrCase{2, false, dtrHandshake}, DtrCase{1, true, dtrEnable}}) {
        SCOPED_TRACE("DTR item " + std::to_string(c.item));
        Click(Form1->dtrRG->Button(c.item));
        EXPECT_EQ(Form1->dtrRG->ItemIndex(), c.item);
        EXPECT_EQ(Form1->btnRaiseDTR->isEnabled(), c.buttons);
        EXPECT_EQ(Form1->btnClearDTR->isEnabled(), c.buttons);
        EXPECT_EQ(Port().FlowControl().ControlDTR(), c.control);
    }
    struct RtsCase {
        int item;
        bool buttons;
        TRTSFlowControl control;
    };
    for (const RtsCase& c : {RtsCase{0, true, rtsDisable}, RtsCase{3, false, rtsToggle},
                             RtsCase{1, true, rtsEnable}, RtsCase{2, false, rtsHandshake}}) {
        SCOPED_TRACE("RTS item " + std::to_string(c.item));
        Click(Form1->rtsRG->Button(c.item));
        EXPECT_EQ(Form1->rtsRG->ItemIndex(), c.item);
        EXPECT_EQ(Form1->btnRaiseRTS->isEnabled(), c.buttons);
        EXPECT_EQ(Form1->btnClearRTS->isEnabled(), c.buttons);
        EXPECT_EQ(Port().FlowControl().ControlRTS(), c.control);
    }
    // No selection counts as a usable RTS line and changes no mode.
    Form1->rtsRG->SetItemIndex(-1);
    // The handler is called directly, so the check does not depend on whether clearing the
    // selection notifies it. The last row left the mode at rtsHandshake, and it must still be that
    // afterwards, although the buttons are now enabled.
    Form1->rtsRGClick(nullptr);
    EXPECT_TRUE(Form1->btnRaiseRTS->isEnabled());
    EXPECT_EQ(Port().FlowControl().ControlRTS(), rtsHandshake);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(AppTest, LineWrapFollowsItsCheckMarkNotTheTerminal) {
    Start();
    Form1->WrapLines1->trigger();
    EXPECT_FALSE(Form1->WrapLines1->isChecked());
    EXPECT_FALSE(Form1->ComTerminal1->WrapLines());
    Form1->WrapLines1->trigger();
    EXPECT_TRUE(Form1->WrapLines1->isChecked());
    EXPECT_TRUE(Form1->ComTerminal1->WrapLines());

    // Wrapping switched off elsewhere: the mark still says on, so the next choice switches it off.
    Form1->ComTerminal1->SetWrapLines(false);
    EXPECT_TRUE(Form1->WrapLines1->isChecked());
    // Triggering turns the mark from on to off, and the terminal is given the mark's new value.
    // Had the handler inverted the terminal's own state instead, wrapping would have come back on
    // here.
    Form1->WrapLines1->trigger();
    EXPECT_FALSE(Form1->WrapLines1->isChecked());
    EXPECT_FALSE(Form1->ComTerminal1->WrapLines());
    Form1->WrapLines1->trigger();
    EXPECT_TRUE(Form1->ComTerminal1->WrapLines());
}

// A pty has no break condition the far end could see; the recording device shows when it was on.
TEST_F(AppTest, SendBreakHoldsTheLineForOneSecond) {
    // Declared before the guard below, because locals are destroyed in reverse order: the guard
    // drops the windows first, and the device outlives the port that uses it. The guard also runs
    // when an ASSERT leaves the test early.
    testsupport::FakeSerialDevice device;
    // The windows go first: the port's handle forwards to the device.
    struct WindowsFirst {
        AppTest& test;
        ~WindowsFirst() { test.forms.reset(); }
    } windowsFirst{*this};
    Start();
    // The opener has to be replaced after Start, which creates the port, and before the port is
    // opened, or the open would look for a real device.
    Port().SetDeviceOpener(device.MakeOpener());
    EXPECT_FALSE(Form1->SendBreak1->isEnabled());
    // The handler is called by hand because triggering a disabled action does nothing and would
    // never reach its own check for a closed port.
    Form1->SendBreak1Click(nullptr); // closed: nothing reaches the device
    EXPECT_EQ(device.Calls().size(), 0u);

    Form1->Openport1->trigger();
    ASSERT_TRUE(Form1->SendBreak1->isEnabled());
    Form1->SendBreak1->trigger();
    EXPECT_FALSE(device.Break()) << "the line is released when the handler returns";
    // Timed by the device's own record of the calls, so that a busy machine cannot shorten it.
    std::vector<uint32_t> escapes;
    std::vector<std::chrono::steady_clock::time_point> times;
    // Opening the port makes device calls of its own, so only the escape calls are kept, each with
    // its time at the same index in both lists.
    for (const testsupport::DeviceCall& call : device.Calls())
        if (call.name == "EscapeCommFunction") {
            escapes.push_back(call.value);
            times.push_back(call.at);
        }
    // This must stop the test on a mismatch, since the next line reads times[0] and times[1].
    ASSERT_EQ(escapes, (std::vector<uint32_t>{platform::SETBREAK, platform::CLRBREAK}));
    // Only a lower bound is checked: a busy machine may stretch the break, which does no harm
    // here. The 5 ms below a full second leave room for rounding and timer granularity.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(times[1] - times[0]).count(), 995);
}

TEST_F(AppTest, EngineFailuresAreShownAndTheWindowCarriesOn) {
    WriteSettings("[ComPort1]\nPort=/nonexistent/line\n");
    Start();
    Click(Form1->Button1);
    ASSERT_EQ(shownErrors.size(), 1u);
    // Only the beginning is compared, so whatever the message adds after the engine's text may
    // vary.
    EXPECT_TRUE(shownErrors[0].startsWith(QString::fromStdString(ComEngineMessage(ComErrorCode::OpenFailed))))
        << shownErrors[0].toStdString();
    EXPECT_EQ(StateOf(*Form1), kClosed) << "a failed open leaves the closed state";
    Form1->Openport1->trigger();
    // The list was not cleared, so the second failure makes two: one message for each attempt,
    // whether by button or by menu.
    EXPECT_EQ(shownErrors.size(), 2u);
    EXPECT_EQ(StateOf(*Form1), kClosed);

    // The line commands on a closed port: the device call fails, the window says so.
    shownErrors.clear();
    // Only the DTR buttons can be tried. The settings name just the port, so RTS stays in its
    // initial handshake mode, its buttons are greyed and a click on them would do nothing.
    for (QPushButton* button : {Form1->btnRaiseDTR, Form1->btnClearDTR}) {
        Click(button);
        ASSERT_EQ(shownErrors.size(), 1u) << button->text().toStdString();
        EXPECT_TRUE(
            shownErrors[0].startsWith(QString::fromStdString(ComEngineMessage(ComErrorCode::EscapeFailed))))
            << shownErrors[0].toStdString();
        // Emptied in each round so that the count of one belongs to the button just clicked.
        shownErrors.clear();
    }
    // The window still works: a good line opens.
    Port().SetPort(line.slavePath());
    Click(Form1->Button1);
    EXPECT_EQ(StateOf(*Form1), kOpen);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(AppTest, TheStringButtonsAndTheLogMenuDoNothing) {
    WriteSettingsForLine();
    Start();
    for (QPushButton* button : {Form1->StrBtn1, Form1->StrBtn2, Form1->StrBtn3, Form1->StrBtn4})
        Click(button);
    Form1->New1->trigger();
    Form1->Print1->trigger();
    EXPECT_EQ(StateOf(*Form1), kClosed);
    EXPECT_TRUE(shownErrors.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("pelmora.ini.bak")));
    // The file has to be exactly what was written before the start, so a save that only added
    // default values would be noticed too.
    EXPECT_EQ(ReadWholeFile(folder.File("pelmora.ini")), "[ComPort1]\nPort=" + line.slavePath() + "\n");
}

TEST_F(AppTest, ClosingTheProgramClosesTheOpenPortAndFreesTheLine) {
    WriteSettingsForLine();
    Start();
    Form1->Openport1->trigger();
    Form1->ShowMonitor1->trigger();
    ASSERT_TRUE(Port().Connected());
    line.WriteMaster("traffic");
    // Waiting for the row makes sure the data has gone through the open port to the monitor before
    // the program is closed, so the shutdown is tried on a line that was in use.
    ASSERT_TRUE(QTest::qWaitFor([] { return MonitorForm->ComMonitor1->LineCount() == 1; }, 5000));
    Form1->Exit1->trigger();
    EXPECT_FALSE(Form1->isVisible());
    // Exit only has to hide the window; it is the reset that destroys the forms, and Form1 must be
    // null afterwards rather than point at a deleted window.
    forms.reset();
    EXPECT_EQ(Form1, nullptr);
    // The line is free again: another port may take it.
    TComPort other;
    other.SetEvents({});
    other.SetPort(line.slavePath());
    EXPECT_NO_THROW(other.Open());
}

TEST_F(AppTest, AMachineWhosePortsCannotBeListedGetsNoMainWindow) {
    // The lister fails as on a machine that denies access, and the exception has to pass out of
    // CreateForm unchanged, with its code.
    SetComPortLister([](std::vector<std::string>&) { throw EComPort(ComErrorCode::RegistryFailed, EACCES); });
    TApplicationForms failing;
    try {
        failing.CreateForm(Form1);
        FAIL() << "the main window was built";
    } catch (const EComPort& error) {
        EXPECT_EQ(error.Code(), ComErrorCode::RegistryFailed);
    }
    // Form1 was handed to CreateForm, so a failed construction must not leave it pointing at a
    // half-built window.
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(AppTest, TheTabOrderIsTheWindowsOwn) {
    Start();
    // The order is not the one the names suggest: btnClearRTS comes before btnRaiseRTS,
    // btnClearDTR follows both radio groups, and the string buttons run from 4 down to 1.
    std::vector<QWidget*> expected{Form1->ComTerminal1, Form1->PortBox,    Form1->SpeedBox,
                                   Form1->FlowBox,      Form1->ParityBox,  Form1->DatabitsBox,
                                   Form1->StopbitsBox,  Form1->Button1,    Form1->btnRaiseDTR,
                                   Form1->btnClearRTS,  Form1->btnRaiseRTS};
    for (int index = 0; index < Form1->dtrRG->ItemCount(); ++index)
        expected.push_back(Form1->dtrRG->Button(index));
    for (int index = 0; index < Form1->rtsRG->ItemCount(); ++index)
        expected.push_back(Form1->rtsRG->Button(index));
    for (QWidget* widget : std::initializer_list<QWidget*>{Form1->btnClearDTR, Form1->StrBtn4, Form1->StrBtn3,
                                                           Form1->StrBtn2, Form1->StrBtn1, Form1->ConfStrBtn})
        expected.push_back(widget);

    std::vector<QWidget*> chain{Form1->ComTerminal1};
    // The focus chain is a ring, so the walk ends when it is back at the terminal it began with.
    for (QWidget* widget = Form1->ComTerminal1->nextInFocusChain(); widget != Form1->ComTerminal1;
         widget = widget->nextInFocusChain())
        if ((widget->focusPolicy() & Qt::TabFocus) && Form1->isAncestorOf(widget) &&
            std::find(expected.begin(), expected.end(), widget) != expected.end())
            chain.push_back(widget);
    EXPECT_EQ(chain, expected);
}
