// The terminal's settings dialog: a fixed layout of 295 x 287 pixels, filled from the terminal and
// written back through its setters on OK.
#include "terminal/com_term_setup.h"

#include "terminal/com_terminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <memory>

namespace {

// Handing back the same pointer, with its own type, lets one expression create a control, place it
// and store it in its member. Coordinates count from the control's parent: a check box at 6, 18 in
// a group at 4, 8 sits at 10, 26 in the dialog.
template <typename Control> Control* Place(Control* Widget, int Left, int Top, int Width, int Height) {
    Widget->setGeometry(Left, Top, Width, Height);
    return Widget;
}

// The number the text holds, or Fallback when it holds none.
int NumberOr(const QString& Text, int Fallback) {
    bool Ok = false;
    // A failed conversion also yields 0, so Ok alone tells a typed 0 from no number. " 132 " gives
    // 132; an empty text, "80x" or a value too large for an int gives Fallback. Zero and negative
    // numbers pass through as typed.
    const int Value = Text.trimmed().toInt(&Ok, 10);
    return Ok ? Value : Fallback;
}

} // namespace

// Only builds the controls; EditComTerminal fills and reads them. Each control has a Qt parent
// that deletes it, so the members are plain pointers.
TComTrmSetForm::TComTrmSetForm(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Setup"));
    QFont DialogFont(QStringLiteral("MS Sans Serif"));
    // A size in pixels keeps the text in step with the pixel layout, whatever the screen's DPI.
    DialogFont.setPixelSize(11);
    setFont(DialogFont);
    setFixedSize(295, 287);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The longest caption needs 279 pixels at 11 px, hence the narrow margins.
    GroupBox1 = Place(new QGroupBox(QStringLiteral(" ASCII Settings "), this), 4, 8, 287, 113);
    CheckBox1 =
        Place(new QCheckBox(QStringLiteral("Echo typed charachters locally"), GroupBox1), 6, 18, 279, 17);
    CheckBox2 = Place(new QCheckBox(QStringLiteral("Send line feeds with carriage return"), GroupBox1), 6, 36,
                      279, 17);
    CheckBox3 = Place(new QCheckBox(QStringLiteral("Wrap lines that exceed terminal width"), GroupBox1), 6,
                      54, 279, 17);
    CheckBox4 =
        Place(new QCheckBox(QStringLiteral("Force incoming data to 7 bit ASCII"), GroupBox1), 6, 72, 279, 17);
    CheckBox5 =
        Place(new QCheckBox(QStringLiteral("Append line feeds to incoming carriage return"), GroupBox1), 6,
              90, 279, 17);

    GroupBox2 = Place(new QGroupBox(QStringLiteral(" Terminal Settings "), this), 4, 128, 287, 119);
    Label1 = Place(new QLabel(QStringLiteral("Caret"), GroupBox2), 12, 22, 80, 13);
    ComboBox1 = Place(new QComboBox(GroupBox2), 100, 18, 167, 21);
    // The entries follow TTermCaret's order, since the index is cast to it: Block is 0, Underline
    // 1.
    ComboBox1->addItems({QStringLiteral("Block"), QStringLiteral("Underline")});
    Label2 = Place(new QLabel(QStringLiteral("Emulation"), GroupBox2), 12, 46, 80, 13);
    ComboBox2 = Place(new QComboBox(GroupBox2), 100, 42, 167, 21);
    // Positions are cast to TTermEmulation, so reordering these entries would choose another
    // emulation. The xterm entry, when added, lands at index 3.
    ComboBox2->addItems({QStringLiteral("ANSI/VT100"), QStringLiteral("VT52"), QStringLiteral("None")});
    Label3 = Place(new QLabel(QStringLiteral("Columns"), GroupBox2), 12, 70, 80, 13);
    Edit1 = Place(new QLineEdit(GroupBox2), 100, 66, 49, 21);
    Label4 = Place(new QLabel(QStringLiteral("Rows"), GroupBox2), 160, 70, 40, 13);
    Edit2 = Place(new QLineEdit(GroupBox2), 218, 66, 49, 21);
    Label5 = Place(new QLabel(QStringLiteral("Cursor keys"), GroupBox2), 12, 94, 80, 13);
    ComboBox3 = Place(new QComboBox(GroupBox2), 100, 90, 167, 21);
    ComboBox3->addItems({QStringLiteral("Act as terminal keys"), QStringLiteral("Act as windows keys")});

    Button1 = Place(new QPushButton(QStringLiteral("OK"), this), 131, 255, 75, 25);
    Button1->setDefault(true);
    Button2 = Place(new QPushButton(QStringLiteral("Cancel"), this), 212, 255, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // Uses the size fixed above. On a free area of 1920 x 1040 at the origin, 959, 519 less 147,
    // 143 puts the corner at 812, 376.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
}

// The form has no parent, so the unique_ptr frees it on either way out. While exec runs its own
// event loop the terminal can go on receiving; OK then writes the form's values over whatever it
// holds by then.
void EditComTerminal(TCustomComTerminal& Terminal) {
    auto Form = std::make_unique<TComTrmSetForm>();
    Form->CheckBox1->setChecked(Terminal.LocalEcho());
    Form->CheckBox2->setChecked(Terminal.SendLF());
    Form->CheckBox3->setChecked(Terminal.WrapLines());
    Form->CheckBox4->setChecked(Terminal.Force7Bit());
    Form->CheckBox5->setChecked(Terminal.AppendLF());
    // tcNone has no entry: the list then shows no selection.
    Form->ComboBox1->setCurrentIndex(Terminal.Caret() == tcNone ? -1 : static_cast<int>(Terminal.Caret()));
    // The xterm emulation is chosen by the command line or the settings file; the list offers it
    // only to a terminal that uses it, so that it stays chosen.
    if (Terminal.Emulation() == teXterm) Form->ComboBox2->addItem(QStringLiteral("xterm"));
    // Must follow the adding of the xterm entry: an index past the end would select nothing.
    Form->ComboBox2->setCurrentIndex(static_cast<int>(Terminal.Emulation()));
    Form->Edit1->setText(QString::number(Terminal.Columns()));
    Form->Edit2->setText(QString::number(Terminal.Rows()));
    Form->ComboBox3->setCurrentIndex(static_cast<int>(Terminal.ArrowKeys()));
    if (Form->exec() != QDialog::Accepted) return;

    Terminal.SetLocalEcho(Form->CheckBox1->isChecked());
    Terminal.SetSendLF(Form->CheckBox2->isChecked());
    Terminal.SetWrapLines(Form->CheckBox3->isChecked());
    Terminal.SetForce7Bit(Form->CheckBox4->isChecked());
    Terminal.SetAppendLF(Form->CheckBox5->isChecked());
    // With no selection the index is -1, and skipping the setter keeps tcNone.
    if (Form->ComboBox1->currentIndex() >= 0)
        Terminal.SetCaret(static_cast<TTermCaret>(Form->ComboBox1->currentIndex()));
    // An unchanged choice keeps the running decoder, because SetEmulation returns early on an
    // equal value; a different one replaces it.
    if (Form->ComboBox2->currentIndex() >= 0)
        Terminal.SetEmulation(static_cast<TTermEmulation>(Form->ComboBox2->currentIndex()));
    // Unreadable text gives 80 columns or 24 rows, not the terminal's previous size.
    Terminal.SetColumns(NumberOr(Form->Edit1->text(), 80));
    Terminal.SetRows(NumberOr(Form->Edit2->text(), 24));
    if (Form->ComboBox3->currentIndex() >= 0)
        Terminal.SetArrowKeys(static_cast<TArrowKeys>(Form->ComboBox3->currentIndex()));
}
