// The About, Monitor and send-string windows: hidden at start, hidden (not destroyed) when closed,
// keeping what they hold.
#include "tests/app/app_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

namespace {

// Sends mouse events to the middle of the widget, so a button goes through its own click handling
// instead of having its slot called.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

TEST_F(AppTest, TheMonitorsNotationBoxPicksTheNotationAndTheWindowKeepsItsRows) {
    WriteSettingsForLine();
    Start();
    TComMonitor& monitor = *MonitorForm->ComMonitor1;
    QComboBox& box = *MonitorForm->ViewBox;
    // The box starts with a text that is none of its items, hence the index of -1 beside a text
    // that is not empty.
    EXPECT_EQ(box.currentText(), "ViewBox");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(monitor.MonitorStyle(), msAscii);
    EXPECT_EQ(monitor.ComPort(), Form1->ComPort1.get());

    Form1->Openport1->trigger();
    line.WriteMaster("AB");
    // Waiting runs the event loop, which lets the bytes arrive while the window has not been shown
    // yet. It must succeed before LineText(0) is read below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.LineCount() == 1; }, 5000)) << "hidden, still listening";
    Form1->ShowMonitor1->trigger();
    ASSERT_TRUE(MonitorForm->isVisible());

    ChooseByUser(box, "Hex");
    EXPECT_EQ(monitor.MonitorStyle(), msHex);
    const std::string hexRow = monitor.LineText(0);
    // 41 is the hexadecimal code of the 'A' sent above, so the row received as ASCII has been
    // rewritten in the new notation.
    EXPECT_NE(hexRow.find("41"), std::string::npos) << hexRow;

    // Typed text that is no item selects nothing and changes nothing, not even the row's time.
    box.lineEdit()->selectAll();
    QTest::keyClicks(box.lineEdit(), "Octal");
    EXPECT_EQ(monitor.MonitorStyle(), msHex);
    EXPECT_EQ(monitor.LineText(0), hexRow);
    ChooseByUser(box, "Decimal");
    EXPECT_EQ(monitor.MonitorStyle(), msDecimal);

    // Closed by its button, then by its title bar: hidden both times, rows and notation kept.
    Click(MonitorForm->Button1);
    EXPECT_FALSE(MonitorForm->isVisible());
    Form1->ShowMonitor1->trigger();
    EXPECT_TRUE(MonitorForm->isVisible());
    MonitorForm->close();
    EXPECT_FALSE(MonitorForm->isVisible());
    Form1->ShowMonitor1->trigger();
    // Still the one row from the start: neither way of closing cleared it or added another.
    EXPECT_EQ(monitor.LineCount(), 1);
    EXPECT_EQ(monitor.MonitorStyle(), msDecimal);
    EXPECT_EQ(box.currentText(), "Decimal");
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(AppTest, TheSendStringWindowKeepsItsTextsUntilTheProgramEnds) {
    Start();
    // Goes through the global BtnStringsFrm at each call, so after Restart it reads the newly
    // created window and not the destroyed one.
    const auto texts = [] {
        return std::vector<QString>{BtnStringsFrm->Btn1Edt->text(), BtnStringsFrm->Btn2Edt->text(),
                                    BtnStringsFrm->Btn3Edt->text(), BtnStringsFrm->Btn4Edt->text()};
    };
    const std::vector<QString> initial{"ate1", "ate0", "", ""};
    EXPECT_EQ(texts(), initial);

    Click(Form1->ConfStrBtn);
    ASSERT_TRUE(BtnStringsFrm->isVisible());
    // Not modal, so the main window stays usable while the strings are being edited.
    EXPECT_FALSE(BtnStringsFrm->isModal());
    BtnStringsFrm->Btn1Edt->clear();
    QTest::keyClicks(BtnStringsFrm->Btn1Edt, "atz");
    QTest::keyClicks(BtnStringsFrm->Btn4Edt, "at&f");
    Click(BtnStringsFrm->Button1);
    EXPECT_FALSE(BtnStringsFrm->isVisible());

    Click(Form1->ConfStrBtn);
    EXPECT_EQ(texts(), (std::vector<QString>{"atz", "ate0", "", "at&f"}));
    BtnStringsFrm->close();
    EXPECT_FALSE(BtnStringsFrm->isVisible());
    EXPECT_EQ(texts(), (std::vector<QString>{"atz", "ate0", "", "at&f"}));

    // Destroys all the windows and creates them again in the same working folder. The initial
    // texts coming back show that the edits lived only in the window and were not saved there.
    Restart();
    EXPECT_EQ(texts(), initial);
}

TEST_F(AppTest, TheAboutWindowIsModalAndItsCloseButtonHidesIt) {
    Start();
    bool wasModal = false;
    bool closeHadFocus = false;
    // Queued before the window opens, because trigger() blocks until it closes; the timer then
    // fires inside the modal event loop. The captured locals are still alive at that point. Should
    // the key press fail to close the window, trigger() would not return.
    QTimer::singleShot(0, [&] {
        // Recorded in variables, since these states hold only while the window is showing and are
        // checked after it has closed.
        wasModal = AboutForm->isVisible() && QApplication::activeModalWidget() == AboutForm;
        closeHadFocus = AboutForm->focusWidget() == AboutForm->Button1;
        QTest::keyClick(AboutForm->Button1, Qt::Key_Space); // Space on the focused button
    });
    Form1->About1->trigger(); // returns when the modal showing ends
    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(closeHadFocus);
    EXPECT_FALSE(AboutForm->isVisible());
    EXPECT_EQ(AboutForm->result(), QDialog::Accepted);
    EXPECT_EQ(AboutForm->windowTitle(), "About Pelmora");

    const QStringList lines = AboutText();
    // Has to stop the test on a mismatch, as the checks below index into the list.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_TRUE(lines[0].contains("Pelmora") && lines[0].contains("2000")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("0.3a") && lines[2].contains("0.4a"));
    EXPECT_EQ(lines[5], "Pelmora is a simple freeware terminal used to replace ");
    EXPECT_EQ(lines[9], "it implements vt100 emulation.");
    EXPECT_EQ(lines[15], " ");
    EXPECT_TRUE(AboutForm->Memo1->isReadOnly());
}

// The description reads as one paragraph, every other line stays one row, all of it shows without
// scrolling, and no row runs behind the Close button.
TEST_F(AppTest, AboutTextShowsWholeAndClearOfTheCloseButton) {
    Start();
    AboutForm->show();
    // Rows are measured below, and how the text wraps depends on the size the memo has once it is
    // on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(AboutForm));
    QPlainTextEdit* memo = AboutForm->Memo1;
    const QStringList lines = AboutText();
    const QStringList shown = memo->toPlainText().split('\n');
    // The five description lines, 5 to 9 of the 16, are joined into one: 16 - 5 + 1 = 12.
    ASSERT_EQ(shown.size(), 12);
    EXPECT_EQ(shown[kDescriptionFirst],
              "Pelmora is a simple freeware terminal used to replace the terminal that comes with "
              "the system. It has no file transfer, but it's perfect for line monitoring or "
              "testing. It can also be used as a console for routers, switches or unix boxes as "
              "it implements vt100 emulation.");
    const QRect button = AboutForm->Button1->geometry();
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        // Only the description may wrap; any other block has to fit the width in one row.
        if (block.blockNumber() != kDescriptionFirst) {
            EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
        }
        for (int row = 0; row < block.layout()->lineCount(); ++row) {
            // The caret after the row's last character: where the row ends, and its height.
            const QTextLine line = block.layout()->lineAt(row);
            QTextCursor end(block);
            // textStart() counts from the start of the block, while the cursor wants a position in
            // the whole document, so the block's own position is added.
            end.setPosition(block.position() + line.textStart() + line.textLength());
            const QRect caret = memo->cursorRect(end);
            // Reaches from the viewport's left edge to the caret, so a short row level with the
            // button passes and a long one running under it fails. cursorRect() answers in
            // viewport coordinates, which mapTo turns into those of the window.
            const QRect rowOnWindow(memo->viewport()->mapTo(AboutForm, QPoint(0, caret.top())),
                                    memo->viewport()->mapTo(AboutForm, caret.bottomLeft()));
            EXPECT_FALSE(rowOnWindow.intersects(button)) << block.text().toStdString() << ", row " << row;
            EXPECT_LE(rowOnWindow.bottom(), AboutForm->height()) << block.text().toStdString();
        }
    }
    AboutForm->hide();
}
