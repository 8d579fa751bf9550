// The main window: its components as it is built, its two states and its handlers.
#include "app/main_window.h"

#include "app/about_form.h"
#include "app/button_strings_form.h"
#include "app/compact_style.h"
#include "app/form_fonts.h"
#include "app/monitor_form.h"
#include "app/program_port.h"
#include "platform/network/port_notices.h"
#include "platform/runtime/ui_thread_sync.h"
#include "qtsupport/byte_text.h"
#include "qtsupport/exception_display.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <thread>

TForm1* Form1 = nullptr;

namespace {

constexpr TColor clLime = 0x00FF00;
constexpr TColor kSettingColour = 12252119; // the selectors of port, speed and flow
constexpr TColor kFrameColour = 16368036;   // the selectors of the character frame

const char* const kRtsHint[] = {
    "Disable Disables the RTS line when the device is opened and leaves it disabled.",
    "Enable Enables the RTS line when the device is opened and leaves it on.",
    ("Handshake Enables RTS handshaking. The driver raises the RTS line when the \"type-ahead\" (input) "
     "buffer is less than one-half full and lowers the RTS line when the buffer is more than "
     "three-quarters full. If handshaking is enabled, it is an error for the application to adjust the RTS"),
    ("Toggle Specifies that the RTS line will be high if bytes are available for transmission. After all "
     "buffered bytes have been sent, the RTS line will be low."),
};

// The four lines as paragraphs, so the tip wraps them instead of growing wider than the screen.
QString RtsHintText() {
    QString text;
    for (const char* line : kRtsHint)
        text += QStringLiteral("<p style='white-space:pre-wrap'>") +
                QString::fromLatin1(line).toHtmlEscaped() + QStringLiteral("</p>");
    return text;
}

QPushButton* MakeButton(const QString& caption, const QRect& geometry, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    return button;
}

// Runs a handler at the boundary with Qt: an exception it raises is shown and the window carries on.
template <typename Handler> auto Guarded(TForm1* form, Handler handler) {
    return [form, handler] { qtsupport::RunGuarded([form, handler] { (form->*handler)(nullptr); }); };
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Pelmora"));
    // A fixed single border with system menu and minimise box; no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FormFont(11));
    auto* client = new QWidget(this);
    client->setFixedSize(764, 448);
    setCentralWidget(client);

    CreatePort();
    CreateTerminal(client);
    CreateSelectors(client);
    CreateLamps(client);
    CreateLineControls(client);
    CreateSendStringGroup(client);
    CreateLineStatus(client);
    CreateMenus();
    SetTabOrder();

    // The client area is fixed; the menu bar comes on top of it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(254, 260);
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() {
    // The port closes as it goes (its event thread stops, its queues are purged); the lamps, the
    // selectors, the terminal and the monitor are told of its end and detach.
    ComPort1->OnAfterOpen = nullptr;
    ComPort1->OnAfterClose = nullptr;
    ComPort1->OnDeviceLost = nullptr;
    platform::SetPortNoticeHook({});
    Keeper.reset();
    ComPort1.reset();
    DestroyComponent();
}

// --- Building the window

void TForm1::CreatePort() {
    ComPort1 = std::make_unique<TComPort>();
    SetProgramPortDefaults(*ComPort1);
    ComPort1->OnAfterOpen = [this](platform::TObject* sender) { ComPort1AfterOpen(sender); };
    ComPort1->OnAfterClose = [this](platform::TObject* sender) { ComPort1AfterClose(sender); };
    ComPort1->OnDeviceLost = [this](platform::TObject* sender) { ComPort1DeviceLost(sender); };
}

void TForm1::CreateTerminal(QWidget* client) {
    ComTerminal1 = new TComTerminal(client);
    ComTerminal1->SetName("ComTerminal1");
    ComTerminal1->setGeometry(8, 24, 657, 390);
    ComTerminal1->SetComPort(ComPort1.get());
    ComTerminal1->SetEmulation(teVT100orANSI);
    ComTerminal1->SetColor(clBlack);
    ComTerminal1->SetAltColor(7208159);
    QFont font = ComTerminalFont().Font;
    font.setPixelSize(12);
    ComTerminal1->SetFont(font);
    ComTerminal1->SetFontColor(clLime);
    ComTerminal1->SetScrollBars(ssBoth);
    ComTerminal1->SetWantTab(true);
    ComTerminal1->SetWrapLines(true);
    ComTerminal1->Loaded();
}

void TForm1::CreateSelectors(QWidget* client) {
    const auto make = [this, client](const char* name, int left, int width, TComProperty property,
                                     TColor colour, void (TForm1::*change)(platform::TObject*)) {
        auto* box = new TComComboBox(client);
        box->SetName(name);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(left, 0, width, 21);
        box->setStyle(CompactStyle());
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, ToQColor(colour));
        palette.setColor(QPalette::Button, ToQColor(colour));
        box->setPalette(palette);
        box->SetComProperty(property);
        box->SetAutoApply(true);
        box->SetComPort(ComPort1.get());
        // The list may be wider than the box, so that long port names are not cut off.
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 8);
        box->OnChange = [this, change](platform::TObject* sender) { (this->*change)(sender); };
        return box;
    };
    PortBox = make("PortBox", 8, 65, cpPort, kSettingColour, &TForm1::PortBoxChange);
    SpeedBox = make("SpeedBox", 80, 73, cpBaudRate, kSettingColour, &TForm1::SpeedBoxChange);
    FlowBox = make("FlowBox", 160, 81, cpFlowControl, kSettingColour, &TForm1::FlowBoxChange);
    ParityBox = make("ParityBox", 248, 57, cpParity, kFrameColour, &TForm1::ParityBoxChange);
    DatabitsBox = make("DatabitsBox", 312, 41, cpDataBits, kFrameColour, &TForm1::DatabitsBoxChange);
    StopbitsBox = make("StopbitsBox", 360, 41, cpStopBits, kFrameColour, &TForm1::StopbitsBoxChange);
}

void TForm1::CreateLamps(QWidget* client) {
    const auto lamp = [this, client](const char* name, int left, int top, TComLedSignal signal, TLedKind kind,
                                     const char* hint) {
        auto* led = new TComLed(client);
        led->SetName(name);
        led->setGeometry(left, top, 25, 25);
        led->SetLedSignal(signal);
        led->SetKind(kind);
        led->SetComPort(ComPort1.get());
        led->setToolTip(QString::fromLatin1(hint));
        return led;
    };
    const auto label = [client](int left, int width, const char* caption) {
        auto* text = new QLabel(QString::fromLatin1(caption), client);
        text->setGeometry(left, 432, width, 17);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return text;
    };
    ComLed2 = lamp("ComLed2", 16, 412, lsTx, lkRedLight, "TxD - Transmit Data");
    ComLed1 = lamp("ComLed1", 48, 412, lsRx, lkGreenLight, "RxD - Receive Data");
    ComLed4 = lamp("ComLed4", 80, 412, lsCTS, lkYellowLight, "CTS - Clear To Send");
    ComLed5 = lamp("ComLed5", 112, 412, lsRing, lkYellowLight, "RI - Ring Indicato");
    ComLed3 = lamp("ComLed3", 144, 412, lsDSR, lkYellowLight, "DSR - Data Set Ready");
    ComLed7 = lamp("ComLed7", 178, 412, lsRLSD, lkPurpleLight,
                   "RLSD (DCD) - Receive Line Signal (carrier) Detected");
    // The port's bulb sits in the top row, partly above the client area.
    ComLed6 = lamp("ComLed6", 408, -4, lsConn, lkBulb, "Port Status");
    StaticText1 = label(49, 25, "RxD");
    StaticText2 = label(16, 24, "TxD");
    StaticText3 = label(81, 25, "CTS");
    StaticText4 = label(144, 27, "DSR");
    StaticText5 = label(119, 15, "RI");
    StaticText6 = label(178, 33, "RLSD");
}

void TForm1::CreateLineControls(QWidget* client) {
    Button1 = MakeButton(QStringLiteral("Open Port"), {432, 0, 75, 21}, client);
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm1::Button1Click));

    dtrRG = new TRadioGroup(
        QStringLiteral("DTR Control"),
        {QStringLiteral("Disable"), QStringLiteral("Enable"), QStringLiteral("Handshake")}, client);
    dtrRG->setGeometry(672, 20, 85, 61);
    dtrRG->SetItemIndex(1);
    dtrRG->OnClick = [this](platform::TObject* sender) { dtrRGClick(sender); };
    btnRaiseDTR = MakeButton(QStringLiteral("Raise DTR"), {672, 82, 85, 20}, client);
    connect(btnRaiseDTR, &QPushButton::clicked, this, Guarded(this, &TForm1::btnRaiseDTRClick));
    btnClearDTR = MakeButton(QStringLiteral("Clear DTR"), {672, 102, 85, 20}, client);
    connect(btnClearDTR, &QPushButton::clicked, this, Guarded(this, &TForm1::btnClearDTRClick));

    rtsRG = new TRadioGroup(QStringLiteral("RTS Control"),
                            {QStringLiteral("Disable"), QStringLiteral("Enable"), QStringLiteral("Handshake"),
                             QStringLiteral("Toggle")},
                            client);
    rtsRG->setGeometry(672, 139, 85, 75);
    rtsRG->SetItemIndex(2);
    rtsRG->setToolTip(RtsHintText());
    rtsRG->OnClick = [this](platform::TObject* sender) { rtsRGClick(sender); };
    btnRaiseRTS = MakeButton(QStringLiteral("Raise RTS"), {672, 216, 85, 20}, client);
    btnRaiseRTS->setEnabled(false);
    connect(btnRaiseRTS, &QPushButton::clicked, this, Guarded(this, &TForm1::btnRaiseRTSClick));
    btnClearRTS = MakeButton(QStringLiteral("Clear RTS"), {672, 236, 85, 20}, client);
    btnClearRTS->setEnabled(false);
    connect(btnClearRTS, &QPushButton::clicked, this, Guarded(this, &TForm1::btnClearRTSClick));
}

void TForm1::CreateSendStringGroup(QWidget* client) {
    GroupBox1 = new QGroupBox(QStringLiteral("Send a String"), client);
    GroupBox1->setGeometry(672, 272, 85, 142);
    // The four string buttons have no command.
    StrBtn1 = MakeButton(QStringLiteral("StrBtn1"), {5, 16, 75, 20}, GroupBox1);
    StrBtn2 = MakeButton(QStringLiteral("StrBtn2"), {5, 37, 75, 20}, GroupBox1);
    StrBtn3 = MakeButton(QStringLiteral("StrBtn3"), {5, 58, 75, 20}, GroupBox1);
    StrBtn4 = MakeButton(QStringLiteral("StrBtn4"), {5, 79, 75, 20}, GroupBox1);
    ConfStrBtn = MakeButton(QStringLiteral("Set Strings"), {5, 111, 75, 20}, GroupBox1);
    connect(ConfStrBtn, &QPushButton::clicked, this, Guarded(this, &TForm1::ConfStrBtnClick));
}

// In the free space right of the line lamps: a lost line is told there, without a box that waits
// for the user and without touching the terminal's screen.
void TForm1::CreateLineStatus(QWidget* client) {
    LineStatus = new QLabel(client);
    LineStatus->setObjectName(QStringLiteral("LineStatus"));
    LineStatus->setGeometry(220, 412, 444, 36);
    LineStatus->setWordWrap(true);
    LineStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Keeper = std::make_unique<LineKeeper>(*ComPort1);
    Keeper->OnStatus = [this](const QString& text, const QString& detail) {
        LineStatus->setText(text);
        LineStatus->setToolTip(detail);
    };
    Keeper->OnEvent = [](const QString& text) {
        // The monitor keeps 8-bit text, as every row it shows.
        if (MonitorForm) MonitorForm->ComMonitor1->AddEventToBuffer(qtsupport::QStringToBytes(text));
    };
    Keeper->OnPortRenamed = [this] { PortBox->UpdateSettings(); };
    Keeper->OnWaitingChanged = [this] { ShowWaitState(); };
    // Posted on a device's thread: taken on the GUI thread through the engine's own queue, whose lock
    // a race detector sees (a functor queued through Qt would be handed over under Qt's locks alone).
    platform::SetPortNoticeHook([](const std::string&) {
        platform::PostToUiThread([] {
            if (Form1) Form1->ShowPortNotices();
        });
    });
}

void TForm1::ShowPortNotices() {
    for (const std::string& notice : platform::TakePortNotices(ComPort1->Port()))
        if (MonitorForm) MonitorForm->ComMonitor1->AddEventToBuffer(ComPort1->Port() + ": " + notice);
}

void TForm1::CreateMenus() {
    const auto item = [this](QMenu* menu, const char* name, const char* caption,
                             void (TForm1::*handler)(platform::TObject*)) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (handler) connect(action, &QAction::triggered, this, Guarded(this, handler));
        return action;
    };
    File1 = menuBar()->addMenu(QStringLiteral("&Log"));
    New1 = item(File1, "New1", "&New", nullptr);
    Print1 = item(File1, "Print1", "&Save", nullptr);
    N1 = File1->addSeparator();
    Exit1 = item(File1, "Exit1", "E&xit", &TForm1::Exit1Click);

    Options1 = menuBar()->addMenu(QStringLiteral("&Actions"));
    Openport1 = item(Options1, "Openport1", "&Open Port", &TForm1::Openport1Click);
    ClosePort1 = item(Options1, "ClosePort1", "&Close Port", &TForm1::ClosePort1Click);
    ClosePort1->setEnabled(false);
    N3 = Options1->addSeparator();
    SendBreak1 = item(Options1, "SendBreak1", "Send &Break (1 sec)", &TForm1::SendBreak1Click);
    SendBreak1->setEnabled(false);
    ShowMonitor1 = item(Options1, "ShowMonitor1", "Show Monitor", &TForm1::ShowMonitor1Click);

    Options2 = menuBar()->addMenu(QStringLiteral("&Options"));
    Font1 = item(Options2, "Font1", "&Font", &TForm1::Font1Click);
    WrapLines1 = item(Options2, "WrapLines1", "Line &Wrap", nullptr);
    WrapLines1->setCheckable(true);
    WrapLines1->setChecked(true);
    // Qt flips a checkable item before it reports the choice; the handler wants the mark as it was.
    connect(WrapLines1, &QAction::triggered, this, [this](bool checked) {
        WrapLines1->setChecked(!checked);
        qtsupport::RunGuarded([this] { WrapLines1Click(nullptr); });
    });
    ConfigureTerminal1 =
        item(Options2, "ConfigureTerminal1", "&Configure Terminal", &TForm1::ConfigureTerminal1Click);
    Save1 = item(Options2, "Save1", "&Save configuration", &TForm1::Save1Click);

    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    About1 = item(Help1, "About1", "&About", &TForm1::About1Click);

    // A menu chosen from the keyboard, and the dialog its item ran, leave the keyboard with the
    // terminal, not with the menu bar; also a menu left with Escape or a click elsewhere.
    for (QMenu* menu : {File1, Options1, Options2, Help1}) {
        connect(menu, &QMenu::triggered, this, [this] { ReturnFocusToTerminal(); });
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, [this] { ReturnFocusToTerminal(); }); });
    }
    ComTerminal1->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Alt and a menu's letter that reached the terminal: after a dialog opened from a menu, Qt's menu
    // bar can lose its Alt shortcuts until the next click; the letter still opens its menu.
    if (watched == ComTerminal1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::AltModifier)
            for (QMenu* menu : {File1, Options1, Options2, Help1})
                if (QKeySequence::mnemonic(menu->title()) == QKeySequence(Qt::ALT | key->key())) {
                    menuBar()->setActiveAction(menu->menuAction());
                    return true;
                }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::ReturnFocusToTerminal() {
    // A dialog still open keeps the keyboard, and so does a window the item showed (the monitor).
    if (QApplication::activeModalWidget()) return;
    const QWidget* active = QApplication::activeWindow();
    if (active && active != this && active->isVisible()) return;
    // Without a window manager nobody activates this window again once the dialog has gone, and
    // the menus' Alt keys work only in the active window.
    activateWindow();
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::SetTabOrder() {
    std::vector<QWidget*> order{ComTerminal1, PortBox, SpeedBox,    FlowBox,     ParityBox,  DatabitsBox,
                                StopbitsBox,  Button1, btnRaiseDTR, btnClearRTS, btnRaiseRTS};
    for (int index = 0; index < dtrRG->ItemCount(); ++index)
        order.push_back(dtrRG->Button(index));
    for (int index = 0; index < rtsRG->ItemCount(); ++index)
        order.push_back(rtsRG->Button(index));
    for (QWidget* widget :
         {static_cast<QWidget*>(btnClearDTR), static_cast<QWidget*>(StrBtn4), static_cast<QWidget*>(StrBtn3),
          static_cast<QWidget*>(StrBtn2), static_cast<QWidget*>(StrBtn1), static_cast<QWidget*>(ConfStrBtn)})
        order.push_back(widget);
    for (size_t index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}

// --- Qt events

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_) return;
    shownBefore_ = true;
    qtsupport::RunGuarded([this] { FormShow(nullptr); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, even while the monitor or the string window is open.
    if (event->isAccepted()) QCoreApplication::quit();
}

// --- Handlers

void TForm1::FormShow(platform::TObject*) {
    ComPort1->LoadSettings(stIniFile, Options.SettingsFile());
    ApplyLineOptions(Options, *ComPort1);
    SpeedBox->UpdateSettings();
    FlowBox->UpdateSettings();
    PortBox->UpdateSettings();
    ParityBox->UpdateSettings();
    DatabitsBox->UpdateSettings();
    StopbitsBox->UpdateSettings();
}

void TForm1::Button1Click(platform::TObject* Sender) {
    if (ComPort1->Connected())
        ComPort1->SetConnected(false);
    else
        Openport1Click(Sender);
}

void TForm1::Openport1Click(platform::TObject*) {
    // While waiting for a lost device, opening means that device, wherever it is now.
    if (Keeper->Waiting())
        Keeper->OpenNow();
    else
        ComPort1->SetConnected(true);
}

void TForm1::ClosePort1Click(platform::TObject*) {
    if (Keeper->Waiting())
        Keeper->StopWaiting();
    else
        ComPort1->SetConnected(false);
}

void TForm1::SendBreak1Click(platform::TObject*) {
    if (!ComPort1->Connected()) return;
    ComPort1->SetBreak(true);
    // On the GUI thread on purpose: the window does not respond while the line is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ComPort1->SetBreak(false);
}

void TForm1::ShowMonitor1Click(platform::TObject*) {
    MonitorForm->show();
    MonitorForm->raise();
    MonitorForm->activateWindow();
}

void TForm1::Font1Click(platform::TObject*) {
    ComTerminal1->SelectFont();
}

void TForm1::WrapLines1Click(platform::TObject*) {
    // The check mark decides, even when the terminal's wrapping was changed elsewhere.
    if (WrapLines1->isChecked()) {
        ComTerminal1->SetWrapLines(false);
        WrapLines1->setChecked(false);
    } else {
        ComTerminal1->SetWrapLines(true);
        WrapLines1->setChecked(true);
    }
}

void TForm1::ConfigureTerminal1Click(platform::TObject*) {
    ComTerminal1->ShowSetupDialog();
}

void TForm1::Save1Click(platform::TObject*) {
    ComPort1->StoreSettings(stIniFile, Options.SettingsFile());
}

void TForm1::About1Click(platform::TObject*) {
    AboutForm->exec();
}

void TForm1::Exit1Click(platform::TObject*) {
    close();
}

void TForm1::PortBoxChange(platform::TObject*) {
    // The user chose another port: the lost one is no longer awaited.
    Keeper->StopWaiting();
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::SpeedBoxChange(platform::TObject*) {
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::FlowBoxChange(platform::TObject*) {
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ParityBoxChange(platform::TObject*) {
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::DatabitsBoxChange(platform::TObject*) {
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::StopbitsBoxChange(platform::TObject*) {
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::dtrRGClick(platform::TObject*) {
    btnRaiseDTR->setEnabled(dtrRG->ItemIndex() != 2);
    btnClearDTR->setEnabled(btnRaiseDTR->isEnabled());
    switch (dtrRG->ItemIndex()) {
    case 0:
        ComPort1->FlowControl().SetControlDTR(dtrDisable);
        break;
    case 1:
        ComPort1->FlowControl().SetControlDTR(dtrEnable);
        break;
    case 2:
        ComPort1->FlowControl().SetControlDTR(dtrHandshake);
        break;
    default:
        break;
    }
}

void TForm1::rtsRGClick(platform::TObject*) {
    // Also for no selection (-1): only the handshaking modes own the line.
    btnRaiseRTS->setEnabled(rtsRG->ItemIndex() < 2);
    btnClearRTS->setEnabled(btnRaiseRTS->isEnabled());
    switch (rtsRG->ItemIndex()) {
    case 0:
        ComPort1->FlowControl().SetControlRTS(rtsDisable);
        break;
    case 1:
        ComPort1->FlowControl().SetControlRTS(rtsEnable);
        break;
    case 2:
        ComPort1->FlowControl().SetControlRTS(rtsHandshake);
        break;
    case 3:
        ComPort1->FlowControl().SetControlRTS(rtsToggle);
        break;
    default:
        break;
    }
}

void TForm1::btnRaiseDTRClick(platform::TObject*) {
    ComPort1->SetDTR(true);
}

void TForm1::btnClearDTRClick(platform::TObject*) {
    ComPort1->SetDTR(false);
}

void TForm1::btnRaiseRTSClick(platform::TObject*) {
    ComPort1->SetRTS(true);
}

void TForm1::btnClearRTSClick(platform::TObject*) {
    ComPort1->SetRTS(false);
}

void TForm1::ConfStrBtnClick(platform::TObject*) {
    BtnStringsFrm->show();
    BtnStringsFrm->raise();
    BtnStringsFrm->activateWindow();
}

void TForm1::ComPort1AfterOpen(platform::TObject*) {
    Keeper->PortOpened();
    SendBreak1->setEnabled(true);
    Openport1->setEnabled(false);
    ClosePort1->setEnabled(true);
    Button1->setText(QStringLiteral("Close Port"));
    ComTerminal1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ComPort1AfterClose(platform::TObject*) {
    SendBreak1->setEnabled(false);
    Openport1->setEnabled(true);
    ClosePort1->setEnabled(false);
    Button1->setText(QStringLiteral("Open Port"));
    ShowWaitState();
}

void TForm1::ComPort1DeviceLost(platform::TObject*) {
    Keeper->SetReconnect(Options.Reconnect());
    Keeper->DeviceLost();
}

void TForm1::ShowWaitState() {
    if (!ComPort1->Connected()) ClosePort1->setEnabled(Keeper->Waiting());
}
