#include "app/monitor_form.h"

#include "app/form_fonts.h"
#include "app/main_window.h"
#include "qtsupport/exception_display.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

TMonitorForm* MonitorForm = nullptr;

TMonitorForm::TMonitorForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Monitor"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FormFont(11));
    setFixedSize(639, 271);
    move(411, 279);

    GroupBox1 = new QGroupBox(QStringLiteral("Data Monitor"), this);
    GroupBox1->setGeometry(rect());

    ComMonitor1 = new TComMonitor(GroupBox1);
    ComMonitor1->SetName("ComMonitor1");
    // Aligned to the group's left side: the full height of the group under its caption.
    ComMonitor1->setGeometry(2, 15, 533, GroupBox1->height() - 15 - 2);
    ComMonitor1->setFont(FixedFormFont(11));
    ComMonitor1->SetMonitorStyle(msAscii);
    ComMonitor1->SetMonitorShow({miTime, miDirection});
    ComMonitor1->SetComPort(Form1->ComPort1.get());
    ComMonitor1->Loaded();

    ViewBox = new QComboBox(GroupBox1);
    ViewBox->setGeometry(540, 16, 89, 21);
    ViewBox->setEditable(true);
    // Typed text picks an item at most; it never becomes one.
    ViewBox->setInsertPolicy(QComboBox::NoInsert);
    ViewBox->addItems({QStringLiteral("Ascii"), QStringLiteral("Hex"), QStringLiteral("HexC"),
                       QStringLiteral("HexVB"), QStringLiteral("HexPascal"), QStringLiteral("Decimal"),
                       QStringLiteral("Binary")});
    ViewBox->setCurrentIndex(-1);
    ViewBox->setEditText(QStringLiteral("ViewBox"));
    // A pick from the list puts its text in the box as well, so the text alone says what is chosen.
    connect(ViewBox, &QComboBox::editTextChanged, this,
            [this] { qtsupport::RunGuarded([this] { ViewBoxChange(nullptr); }); });

    Button1 = new QPushButton(QStringLiteral("Close"), GroupBox1);
    Button1->setGeometry(548, 232, 75, 25);
    connect(Button1, &QPushButton::clicked, this,
            [this] { qtsupport::RunGuarded([this] { Button1Click(nullptr); }); });

    setTabOrder(ComMonitor1, ViewBox);
    setTabOrder(ViewBox, Button1);
}

void TMonitorForm::ViewBoxChange(platform::TObject*) {
    // The items stand in the order of the notations. Text that is no item's selects none, whatever
    // was picked before it was typed.
    const int index = ViewBox->findText(ViewBox->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) ComMonitor1->SetMonitorStyle(static_cast<TMonitorStyle>(index));
}

void TMonitorForm::Button1Click(platform::TObject*) {
    hide();
}
