#include "controls/com_setup_dialog.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <array>
#include <memory>

namespace {

// The dialog's small sans-serif face: the desktop's own sans-serif family at 11 pixels.
QFont DialogFont() {
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// The selectors start 16 pixels down, so the caption sits on the frame line rather than above it;
// its own spaces keep the line off the text.
class CaptionOnFrameGroupBox : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QRectF frame = QRectF(rect().adjusted(0, metrics.height() / 2, -1, -1)).translated(0.5, 0.5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRoundedRect(frame, 2, 2);
        const QRect caption(6, 0, metrics.horizontalAdvance(title()), metrics.height());
        painter.fillRect(caption, palette().window());
        style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                              title(), QPalette::WindowText);
    }
};

QLabel* AddLabel(QWidget* parent, const char* caption, int y) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->move(8, y);
    label->adjustSize();
    return label;
}

TComComboBox* AddCombo(QWidget* parent, TComProperty property, const char* storedText, int y) {
    auto* combo = new TComComboBox(parent);
    combo->setGeometry(80, y, 129, 21);
    combo->SetComProperty(property);
    // As a form would restore it; a text the list lacks keeps item 0.
    combo->SetText(storedText);
    return combo;
}

QPushButton* AddButton(QWidget* parent, const char* caption, int x) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setGeometry(x, 184, 75, 25);
    return button;
}

} // namespace

TComSetupFrm::TComSetupFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Setup"));
    setFont(DialogFont());
    setFixedSize(231, 216);
    setSizeGripEnabled(false);

    GroupBox1 = new CaptionOnFrameGroupBox(QStringLiteral(" Settings "), this);
    GroupBox1->setGeometry(8, 8, 217, 169);
    Label1 = AddLabel(GroupBox1, "Port", 24);
    Label2 = AddLabel(GroupBox1, "Baud rate", 48);
    Label3 = AddLabel(GroupBox1, "Data bits", 72);
    Label4 = AddLabel(GroupBox1, "Stop bits", 96);
    Label5 = AddLabel(GroupBox1, "Parity", 120);
    Label6 = AddLabel(GroupBox1, "Flow control", 144);
    Combo1 = AddCombo(GroupBox1, cpPort, "COM1", 16);
    Combo2 = AddCombo(GroupBox1, cpBaudRate, "Custom", 40);
    Combo3 = AddCombo(GroupBox1, cpDataBits, "5", 64);
    Combo4 = AddCombo(GroupBox1, cpStopBits, "1", 88);
    Combo5 = AddCombo(GroupBox1, cpParity, "None", 112);
    Combo6 = AddCombo(GroupBox1, cpFlowControl, "Hardware", 136);

    Button1 = AddButton(this, "OK", 70);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Button2 = AddButton(this, "Cancel", 150);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // The six selectors top to bottom, then OK, then Cancel.
    setTabOrder(Combo1, Combo2);
    setTabOrder(Combo2, Combo3);
    setTabOrder(Combo3, Combo4);
    setTabOrder(Combo4, Combo5);
    setTabOrder(Combo5, Combo6);
    setTabOrder(Combo6, Button1);
    setTabOrder(Button1, Button2);
    Combo1->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TComSetupFrm::~TComSetupFrm() = default;

void EditComPort(TCustomComPort& port) {
    auto dialog = std::make_unique<TComSetupFrm>();
    const std::array<TComComboBox*, 6> selectors = {dialog->Combo1, dialog->Combo2, dialog->Combo3,
                                                    dialog->Combo4, dialog->Combo5, dialog->Combo6};
    for (TComComboBox* selector : selectors)
        selector->SetComPort(&port);
    for (TComComboBox* selector : selectors)
        selector->UpdateSettings();

    if (dialog->exec() != QDialog::Accepted) return;
    // A port destroyed while the dialog was open has unbound its selectors; there is nothing to set.
    if (dialog->Combo1->GetComPort() != &port) return;

    port.BeginUpdate();
    try {
        for (TComComboBox* selector : selectors)
            selector->ApplySettings();
    } catch (...) {
        // End the update all the same, or the port would hold back every later change; the first
        // error is the one reported.
        try {
            port.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    port.EndUpdate();
}

void InstallComSetupDialog() {
    TCustomComPort::SetSetupDialogHook([](TCustomComPort& port) { EditComPort(port); });
}
