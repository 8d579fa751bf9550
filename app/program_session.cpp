// One run's extras: the options applied once the main window is up.
#include "app/program_session.h"

#include "app/file_transfer.h"
#include "app/main_window.h"
#include "app/monitor_form.h"
#include "app/paced_sender.h"
#include "app/program_text.h"
#include "app/send_keys.h"
#include "app/session_log.h"
#include "app/terminal_menu.h"
#include "monitor/com_monitor.h"
#include "qtsupport/exception_display.h"
#include "qtsupport/termination_signals.h"
#include "session/line_session.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <exception>
#include <stdexcept>

namespace {

TTermEmulation TerminalEmulation(EmulationChoice choice) {
    switch (choice) {
    case EmulationChoice::Vt52:
        return teVT52;
    case EmulationChoice::Xterm:
        return teXterm;
    case EmulationChoice::Vt100:
        break;
    }
    return teVT100orANSI;
}

// A row of the monitor's own, apart from both directions of data.
void ScriptMonitorRow(const std::string& text) {
    if (MonitorForm) MonitorForm->ComMonitor1->AddEventToBuffer(text);
}

} // namespace

TProgramSession::TProgramSession(TForm1& form) : form_(form) {}

// The script goes first, while the line it uses is whole; the menu and the keys go before the
// sender they send through.
TProgramSession::~TProgramSession() {
    transfer_.reset();
    automation_.reset();
    menu_.reset();
    sendKeys_.reset();
    sender_.reset();
}

void TProgramSession::Start() {
    const ProgramOptions& options = form_.Options;
    form_.ComTerminal1->SetEmulation(TerminalEmulation(options.Emulation()));
    // Programs that take TERM=xterm rely on its automatic margins.
    if (options.Emulation() == EmulationChoice::Xterm) form_.ComTerminal1->SetWrapLines(true);
    form_.ComTerminal1->SetHistory(options.History());
    form_.ComTerminal1->SetScreenTimestamps(options.ScreenTimestamps());
    form_.ComTerminal1->SetLineEndMap(options.LineEndMap());
    // The log listens before the port opens, so it has the line from its first byte; a log that
    // cannot be opened is said once the port is open, so that nothing the device sends meanwhile is
    // lost, and the line works without it.
    std::exception_ptr logError;
    if (options.logFile) {
        try {
            log_ = std::make_unique<TSessionLog>(
                *options.logFile, options.LogTruncate(),
                LogFormat{options.LogTimestamps(), options.LogSent(), options.LogJsonl()},
                form_.ComPort1.get());
        } catch (...) {
            logError = std::current_exception();
        }
    }
    automation_ = std::make_unique<LineSession>(
        *form_.ComPort1,
        LineSessionHandlers{[this](const std::string& text) {
                                if (log_) log_->Note(text);
                                ScriptMonitorRow("script: " + text);
                            },
                            [](const std::string& text) { ScriptMonitorRow("script: " + text); },
                            [](const std::string& name, const automation::ScriptOutcome& outcome) {
                                // An error is shown and the window carries on, as after any failure.
                                if (outcome.kind == automation::ScriptOutcome::Kind::Failed)
                                    qtsupport::ShowException(
                                        std::make_exception_ptr(std::runtime_error(outcome.message)));
                                ScriptMonitorRow("script " + name + " ended with status " +
                                                 std::to_string(outcome.exitStatus) +
                                                 (outcome.message.empty() ? "" : ": " + outcome.message));
                            }});
    if (options.scriptFile) automation_->SetOpeningScript(*options.scriptFile, options.ScriptOnReconnect());
    if (options.socketPath) qtsupport::RunGuarded([&] { automation_->OpenSocket(*options.socketPath); });
    // A port on the command line is the one case where the program opens the port itself: the user
    // asked for it. A signal that came meanwhile (during a network port's connect, a box) ends here.
    if (options.port && !qtsupport::TerminationRequested())
        qtsupport::RunGuarded([this] { form_.ComPort1->SetConnected(true); });
    if (logError) qtsupport::ShowException(logError);
    sender_ = std::make_unique<TPacedSender>(form_.ComTerminal1, options.Pacing(), &form_);
    sendKeys_ = std::make_unique<TSendKeys>(form_.ComTerminal1, sender_.get(), &form_);
    if (options.sendFile && !qtsupport::TerminationRequested())
        qtsupport::RunGuarded([&] { sender_->SendFile(*options.sendFile); });
    transfer_ = std::make_unique<TFileTransfer>(*form_.ComPort1, *form_.ComTerminal1, &form_,
                                                options.receiveDir, [this] { return log_.get(); });
    menu_ = std::make_unique<TTerminalMenu>(*form_.ComTerminal1);
    AddMenuItems();
    if (!qtsupport::TerminationRequested()) StartTransfers();
}

// The command line's transfer, once the port is open: the first one it names.
void TProgramSession::StartTransfers() {
    const ProgramOptions& options = form_.Options;
    qtsupport::RunGuarded([&] {
        if (options.xmodemSend)
            transfer_->Send(TransferProtocol::Xmodem, {*options.xmodemSend});
        else if (!options.ymodemSend.empty())
            transfer_->Send(TransferProtocol::Ymodem, options.ymodemSend);
        else if (!options.zmodemSend.empty())
            transfer_->Send(TransferProtocol::Zmodem, options.zmodemSend);
    });
}

void TProgramSession::StartLog(const std::string& path) {
    const ProgramOptions& options = form_.Options;
    log_.reset();
    log_ = std::make_unique<TSessionLog>(
        path, false, LogFormat{options.LogTimestamps(), options.LogSent(), options.LogJsonl()},
        form_.ComPort1.get());
}

void TProgramSession::StopLog() {
    log_.reset();
}

void TProgramSession::StartLogFromDialog() {
    TCustomComTerminal* terminal = form_.ComTerminal1;
    const QString path =
        QFileDialog::getSaveFileName(&form_, ProgramText("Start a Log"), QString(), QString(), nullptr,
                                     QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // Without a window manager nobody activates the main window again once the dialog has gone.
    terminal->activateWindow();
    terminal->setFocus(Qt::OtherFocusReason);
    if (!path.isEmpty()) StartLog(path.toLocal8Bit().toStdString());
}

void TProgramSession::AddMenuItems() {
    using Section = TerminalMenuSection;
    TCustomComTerminal* terminal = form_.ComTerminal1;
    menu_->Add(
        Section::Clipboard, ProgramText("&Copy"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [terminal] { terminal->CopySelection(); },
        [terminal](QAction& action) { action.setEnabled(terminal->HasSelection()); });
    menu_->Add(Section::Clipboard, ProgramText("&Paste"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
               [this] { sender_->Paste(QApplication::clipboard()->text()); });
    menu_->Add(Section::Clipboard, ProgramText("Select &All"), {}, [terminal] { terminal->SelectAll(); });
    menu_->Add(Section::Search, ProgramText("&Find..."), QKeySequence(TCustomComTerminal::kFindKey),
               [terminal] { terminal->ShowFindBar(); });
    menu_->Add(Section::Transfer, ProgramText("Send &File..."), QKeySequence(TSendKeys::kSendFileKey),
               [this] { sendKeys_->SendFileFromDialog(); });
    const auto guarded = [](auto run) { return [run] { qtsupport::RunGuarded(run); }; };
    const auto idle = [this](QAction& action) { action.setEnabled(!transfer_->Running()); };
    const struct {
        const char* text;
        TransferProtocol protocol;
        QKeySequence key;
    } sends[] = {
        {"Send with &XMODEM...", TransferProtocol::Xmodem, {}},
        {"Send with XMODEM-&1K...", TransferProtocol::Xmodem1K, {}},
        {"Send with &YMODEM...", TransferProtocol::Ymodem, {}},
        {"Send with &ZMODEM...", TransferProtocol::Zmodem, QKeySequence(TFileTransfer::kSendKey)},
    };
    for (const auto& send : sends)
        menu_->Add(Section::Transfer, ProgramText(send.text), send.key,
                   guarded([this, protocol = send.protocol] { transfer_->SendFromDialog(protocol); }), idle);
    const struct {
        const char* text;
        TransferProtocol protocol;
        QKeySequence key;
    } receives[] = {
        {"Receive with X&MODEM...", TransferProtocol::Xmodem, {}},
        {"Receive with Y&MODEM...", TransferProtocol::Ymodem, {}},
        {"&Receive with ZMODEM...", TransferProtocol::Zmodem, QKeySequence(TFileTransfer::kReceiveKey)},
    };
    for (const auto& receive : receives)
        menu_->Add(Section::Transfer, ProgramText(receive.text), receive.key,
                   guarded([this, protocol = receive.protocol] { transfer_->ReceiveFromDialog(protocol); }),
                   idle);
    menu_->Add(
        Section::Log, ProgramText("Start &Log..."), {}, [this] { log_ ? StopLog() : StartLogFromDialog(); },
        [this](QAction& action) {
            action.setText(log_ ? ProgramText("Stop &Log") : ProgramText("Start &Log..."));
        });
    menu_->Add(
        Section::View, ProgramText("&Time Stamps"), {},
        [terminal] { terminal->SetScreenTimestamps(!terminal->ScreenTimestamps()); },
        [terminal](QAction& action) { action.setChecked(terminal->ScreenTimestamps()); }, true);
    menu_->Add(
        Section::View, ProgramText("Clear Scroll&back"), {}, [terminal] { terminal->ClearHistory(); },
        [terminal](QAction& action) { action.setEnabled(terminal->History() > 0); });
    menu_->Add(Section::Scripts, ProgramText("Run &Script..."), {}, [this] { RunScriptFromDialog(); });
    menu_->Add(
        Section::Scripts, ProgramText("S&top Script"), {}, [this] { automation_->StopScript(); },
        [this](QAction& action) { action.setEnabled(automation_->ScriptRunning()); });
    menu_->Add(Section::Terminal, ProgramText("&Reset Terminal"), {},
               [terminal] { terminal->ResetTerminal(); });
}

void TProgramSession::RunScriptFromDialog() {
    TCustomComTerminal* terminal = form_.ComTerminal1;
    const QString path = QFileDialog::getOpenFileName(&form_, ProgramText("Run a Script"), QString(),
                                                      ProgramText("Lua scripts (*.lua);;All files (*)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    // Without a window manager nobody activates the main window again once the dialog has gone.
    terminal->activateWindow();
    terminal->setFocus(Qt::OtherFocusReason);
    if (!path.isEmpty()) automation_->RunScript(path.toLocal8Bit().toStdString());
}
