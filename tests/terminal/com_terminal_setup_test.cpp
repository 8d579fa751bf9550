// The settings dialog, the font chooser and the screen's text saved to and loaded from a stream.
#include "terminal/com_term_setup.h"
#include "tests/terminal/terminal_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <sstream>

namespace {

// Runs Action on the modal dialog of type Dialog as soon as it is shown.
template <typename Dialog> void WhenShown(std::function<void(Dialog&)> Action) {
    // The timer has no parent and lives on the heap because this function returns before the
    // dialog exists. Poll and Action are captured by value for the same reason, and the handler
    // deletes the timer once it has found its dialog.
    auto* Poll = new QTimer;
    QObject::connect(Poll, &QTimer::timeout, [Poll, Action] {
        // With no modal widget yet, or one of another type, the cast gives null and the next tick
        // tries again.
        if (auto* Shown = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer stops before Action runs, so an event loop started inside Action can't
            // fire it a second time.
            Poll->stop();
            Poll->deleteLater();
            Action(*Shown);
        }
    });
    // The ticks arrive in the event loop of the modal dialog itself, so WhenShown must be called
    // before the call that opens the dialog and blocks.
    Poll->start(10);
}

class SetupDialogTest : public TerminalTest {
  protected:
    // Opens the dialog, lets Edit change its controls, and closes it with OK or Cancel.
    void RunDialog(const std::function<void(TComTrmSetForm&)>& Edit, bool Ok = true) {
        // Edit is captured by reference, which holds only as long as ShowSetupDialog does not
        // return before the dialog is closed.
        WhenShown<TComTrmSetForm>([&, Ok](TComTrmSetForm& Form) {
            Edit(Form);
            (Ok ? Form.Button1 : Form.Button2)->click();
        });
        terminal->ShowSetupDialog();
    }
};

// A plain TEST, since the form is built on its own, without a terminal, and is measured without
// being shown.
TEST(SetupDialogLayout, EveryCaptionFitsItsControl) {
    TComTrmSetForm Form;
    // sizeHint is the room the caption needs in the present font and style, width is what the form
    // gives it. A longer caption or a wider font fails here.
    for (QCheckBox* Box : Form.findChildren<QCheckBox*>())
        EXPECT_LE(Box->sizeHint().width(), Box->width()) << Box->text().toStdString();
    for (QLabel* Label : Form.findChildren<QLabel*>())
        EXPECT_LE(Label->sizeHint().width(), Label->width()) << Label->text().toStdString();
    // Only direct children are compared, because geometry() is relative to the parent: a control
    // inside a group box has coordinates that mean nothing against the form's rectangle.
    for (QWidget* Child : Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(Form.rect().contains(Child->geometry())) << Child->metaObject()->className();
}

// The setters give each combo box and number field a value other than the terminal's default, so a
// dialog that shows fixed values instead of reading the terminal fails. Texts are compared
// exactly, including the spaces around the group titles.
TEST_F(SetupDialogTest, ShowsItsTextsAndTheTerminalsSettings) {
    terminal->SetSendLF(true);
    terminal->SetAppendLF(true);
    terminal->SetCaret(tcUnderline);
    terminal->SetEmulation(teVT52);
    terminal->SetColumns(100);
    terminal->SetRows(30);
    terminal->SetArrowKeys(akWindows);
    RunDialog([](TComTrmSetForm& Form) {
        EXPECT_EQ(Form.windowTitle(), "Setup");
        EXPECT_EQ(Form.size(), QSize(295, 287));
        EXPECT_EQ(Form.GroupBox1->title(), " ASCII Settings ");
        EXPECT_EQ(Form.CheckBox1->text(), "Echo typed charachters locally");
        EXPECT_EQ(Form.CheckBox4->text(), "Force incoming data to 7 bit ASCII");
        EXPECT_EQ(Form.GroupBox2->title(), " Terminal Settings ");
        EXPECT_EQ(Form.Label5->text(), "Cursor keys");
        EXPECT_EQ(Form.ComboBox2->itemText(0), "ANSI/VT100");
        EXPECT_EQ(Form.ComboBox3->itemText(1), "Act as windows keys");
        EXPECT_EQ(Form.Button1->text(), "OK");
        EXPECT_TRUE(Form.Button1->isDefault());
        EXPECT_EQ(Form.Button2->text(), "Cancel");

        // Only SendLF and AppendLF were turned on, so just boxes 2 and 5 may be checked; a box
        // tied to the wrong setting shows up here.
        EXPECT_FALSE(Form.CheckBox1->isChecked());
        EXPECT_TRUE(Form.CheckBox2->isChecked());
        EXPECT_FALSE(Form.CheckBox3->isChecked());
        EXPECT_FALSE(Form.CheckBox4->isChecked());
        EXPECT_TRUE(Form.CheckBox5->isChecked());
        EXPECT_EQ(Form.ComboBox1->currentIndex(), 1);
        EXPECT_EQ(Form.ComboBox2->currentIndex(), 1);
        EXPECT_EQ(Form.Edit1->text(), "100");
        EXPECT_EQ(Form.Edit2->text(), "30");
        EXPECT_EQ(Form.ComboBox3->currentIndex(), 1);
    });
}

// The emulation list depends on the terminal at the time the dialog opens: three entries normally,
// and a fourth for xterm when that is in use. Without the fourth entry the list could not show the
// current emulation, and OK might replace it.
TEST_F(SetupDialogTest, OffersTheXtermEmulationOnlyToATerminalThatUsesIt) {
    RunDialog([](TComTrmSetForm& Form) { EXPECT_EQ(Form.ComboBox2->count(), 3); });
    terminal->SetEmulation(teXterm);
    RunDialog([](TComTrmSetForm& Form) {
        EXPECT_EQ(Form.ComboBox2->count(), 4);
        EXPECT_EQ(Form.ComboBox2->currentText(), "xterm");
    });
    EXPECT_EQ(terminal->Emulation(), teXterm) << "OK keeps it";
}

// Each control is moved away from its default and the matching getter is read after OK, which ties
// each control to its setting.
TEST_F(SetupDialogTest, OkStoresEverySetting) {
    RunDialog([](TComTrmSetForm& Form) {
        for (QCheckBox* Box :
             {Form.CheckBox1, Form.CheckBox2, Form.CheckBox3, Form.CheckBox4, Form.CheckBox5})
            Box->setChecked(true);
        Form.ComboBox1->setCurrentIndex(1);
        Form.ComboBox2->setCurrentIndex(1);
        Form.Edit1->setText("132");
        Form.Edit2->setText("40");
        Form.ComboBox3->setCurrentIndex(1);
    });
    EXPECT_TRUE(terminal->LocalEcho());
    EXPECT_TRUE(terminal->SendLF());
    EXPECT_TRUE(terminal->WrapLines());
    EXPECT_TRUE(terminal->Force7Bit());
    EXPECT_TRUE(terminal->AppendLF());
    EXPECT_EQ(terminal->Caret(), tcUnderline);
    EXPECT_EQ(terminal->Emulation(), teVT52);
    EXPECT_EQ(terminal->Columns(), 132);
    EXPECT_EQ(terminal->Rows(), 40);
    EXPECT_EQ(terminal->ArrowKeys(), akWindows);
    // VT52 addresses the caret as row, then column, each sent as a character 31 above its 1-based
    // number: '%' is 37, so row 6, and '*' is 42, so column 11. GetChar takes the column first.
    Receive(Esc("Y") + "%*" + "q"); // decoded as VT52 from now on
    EXPECT_EQ(terminal->Buffer().GetChar(11, 6).Ch, 'q');
}

TEST_F(SetupDialogTest, GridNumbersAreConvertedAndClamped) {
    struct Case {
        const char* Columns;
        const char* Rows;
        int WantColumns, WantRows;
    };
    // Text that is no number falls back to 80 columns or 24 rows, numbers out of range go to the
    // nearest limit (500 to 256, 0 and -5 to 2), and spaces around a number are ignored.
    for (const Case& C : {Case{"x", "", 80, 24}, Case{"500", "0", 256, 2}, Case{" 90 ", "-5", 90, 2}}) {
        // The grid starts at 40 by 10, which no case expects, so a field that was merely left
        // unapplied can't pass as a fallback to 80 or 24.
        terminal->SetColumns(40);
        terminal->SetRows(10);
        RunDialog([&](TComTrmSetForm& Form) {
            Form.Edit1->setText(C.Columns);
            Form.Edit2->setText(C.Rows);
        });
        EXPECT_EQ(terminal->Columns(), C.WantColumns) << C.Columns;
        EXPECT_EQ(terminal->Rows(), C.WantRows) << C.Rows;
    }
}

// The dialog opens with the current values, so OK has nothing new to store. Applying equal values
// must not reset the grid, or the received text would be lost.
TEST_F(SetupDialogTest, OkWithoutChangesLeavesTheScreenAlone) {
    Receive("keep me");
    RunDialog([](TComTrmSetForm&) {});
    EXPECT_EQ(Row(1), "keep me");
}

TEST_F(SetupDialogTest, CancelChangesNothing) {
    Receive("keep me");
    RunDialog(
        [](TComTrmSetForm& Form) {
            Form.CheckBox1->setChecked(true);
            Form.ComboBox2->setCurrentIndex(2);
            Form.Edit1->setText("132");
        },
        false);
    EXPECT_FALSE(terminal->LocalEcho());
    EXPECT_EQ(terminal->Emulation(), teVT100orANSI);
    EXPECT_EQ(terminal->Columns(), 80);
    EXPECT_EQ(Row(1), "keep me");
}

// Entry 2 is teNone. EscapeCodes() is then null, so code that uses the decoder must allow for
// that.
TEST_F(SetupDialogTest, NoneLeavesTheTerminalWithoutADecoder) {
    RunDialog([](TComTrmSetForm& Form) { Form.ComboBox2->setCurrentIndex(2); });
    EXPECT_EQ(terminal->Emulation(), teNone);
    EXPECT_EQ(terminal->EscapeCodes(), nullptr);
}

// Index -1 is Qt's "no selection". OK must leave the caret setting as it is then, not convert -1
// to a caret shape.
TEST_F(SetupDialogTest, ANoneCaretHasNoEntryAndStays) {
    terminal->SetCaret(tcNone);
    RunDialog([](TComTrmSetForm& Form) { EXPECT_EQ(Form.ComboBox1->currentIndex(), -1); });
    EXPECT_EQ(terminal->Caret(), tcNone);
}

TEST_F(TerminalTest, TheFontChooserListsFixedPitchFontsAndAppliesTheChoice) {
    WhenShown<QFontDialog>([](QFontDialog& Dialog) {
        EXPECT_TRUE(Dialog.testOption(QFontDialog::MonospacedFonts));
        EXPECT_EQ(Dialog.currentFont().family(), FixedPitchFamily());
        QFont Larger = Dialog.currentFont();
        Larger.setPointSize(16);
        Dialog.setCurrentFont(Larger);
        Dialog.accept();
    });
    const int Before = terminal->CharHeight();
    terminal->SelectFont();
    EXPECT_EQ(terminal->Font().pointSize(), 16);
    EXPECT_GT(terminal->CharHeight(), Before);

    // Each WhenShown serves one dialog, so the second needs its own. The font is changed before
    // reject(), which shows that a choice counts only when accepted: the size stays 16, not 8.
    WhenShown<QFontDialog>([](QFontDialog& Dialog) {
        QFont Smaller = Dialog.currentFont();
        Smaller.setPointSize(8);
        Dialog.setCurrentFont(Smaller);
        Dialog.reject();
    });
    terminal->SelectFont();
    EXPECT_EQ(terminal->Font().pointSize(), 16);
}

// --- The text stream

std::string Saved(const TComTerminal& Terminal) {
    std::ostringstream Stream;
    Terminal.SaveToStream(Stream);
    return Stream.str();
}

TEST_F(TerminalTest, SavingWritesTheTextWithLineEndsBetweenRows) {
    Receive("abc" + Esc("[3;3H") + "d");
    // The untouched row 2 gives two line ends in a row, and the two cells before the d are written
    // as spaces. Blanks after a row's text and empty rows after the last text are left out.
    EXPECT_EQ(Saved(*terminal), "abc\r\n\r\n  d");
}

TEST_F(TerminalTest, AnEmptyScreenSavesAsNothing) {
    EXPECT_EQ(Saved(*terminal), "");
    Receive(Esc("[7m") + Esc("[5;5H")); // attributes and a caret are not text
    EXPECT_EQ(Saved(*terminal), "");
}

TEST_F(TerminalTest, SavedTextLoadsBackAfterAClear) {
    Receive(Esc("[1m") + "first line" + Esc("[m") + "\r\n\r\n" + Esc("[3;40H") + "third\xe9");
    const std::string Text = Saved(*terminal);
    std::string Chars;
    terminal->OnChar = [&](platform::TObject*, char Ch) { Chars.push_back(Ch); };
    // Without the clear, the old text would still be on screen and the comparison below could pass
    // even if nothing was loaded.
    terminal->ClearScreen();
    std::istringstream Stream(Text);
    terminal->LoadFromStream(Stream);
    EXPECT_EQ(Saved(*terminal), Text);
    EXPECT_EQ(Chars, Text) << "every byte reaches OnChar";
    EXPECT_EQ(terminal->Buffer().GetChar(1, 1).FrontColor, terminal->FontColor()) << "no attributes";
}

TEST_F(TerminalTest, TheXtermEmulationSavesAndLoadsItsTextInUtf8) {
    terminal->SetEmulation(teXterm);
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xa2 escape. After Esc("(0"), the letters l, q and k stand for a corner, a line and a
    // corner, saved as their three-byte UTF-8 characters.
    Receive("a\xe6\xbc\xa2"
            "b \xc3\xa9\r\n" +
            Esc("(0") + "lqk");
    const std::string Text = Saved(*terminal);
    EXPECT_EQ(Text, "a\xe6\xbc\xa2"
                    "b \xc3\xa9\r\n\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90")
        << "a wide character once, line drawing as drawn";
    terminal->ClearScreen();
    std::istringstream Stream(Text);
    terminal->LoadFromStream(Stream);
    EXPECT_EQ(Saved(*terminal), Text);
}

TEST_F(TerminalTest, LoadingDoesNotDecodeSequences) {
    std::istringstream Stream(Esc("[2J") + "x");
    terminal->LoadFromStream(Stream);
    // Decoded, the sequence would clear the screen and leave only the x; here its printable
    // characters land in the grid as text.
    EXPECT_EQ(Row(1), "[2Jx");
}

TEST_F(TerminalTest, AFailingStreamRaises) {
    Receive("text");
    std::ostringstream Broken;
    // A standard stream does not throw by default when it fails, so SaveToStream has to check the
    // state and raise the exception itself.
    Broken.setstate(std::ios::badbit);
    EXPECT_THROW(terminal->SaveToStream(Broken), std::ios_base::failure);
}

} // namespace
