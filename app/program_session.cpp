// One run's extras: the options applied once the main window is up.
#include "app/program_session.h"

#include "app/main_window.h"
#include "app/monitor_form.h"
#include "app/paced_sender.h"
#include "app/send_keys.h"
#include "app/session_log.h"
#include "monitor/com_monitor.h"
#include "qtsupport/exception_display.h"
#include "session/line_session.h"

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
void MonitorRow(const std::string& text) {
    if (MonitorForm) MonitorForm->ComMonitor1->AddEventToBuffer(text);
}

} // namespace

TProgramSession::TProgramSession(TForm1& form) : form_(form) {}

// The script goes first, while the line it uses is whole; the keys go before the sender they send
// through.
TProgramSession::~TProgramSession() {
    automation_.reset();
    sendKeys_.reset();
    sender_.reset();
}

void TProgramSession::Start() {
    const ProgramOptions& options = form_.Options;
    form_.ComTerminal1->SetEmulation(TerminalEmulation(options.Emulation()));
    // Programs that take TERM=xterm rely on its automatic margins.
    if (options.Emulation() == EmulationChoice::Xterm) form_.ComTerminal1->SetWrapLines(true);
    form_.ComTerminal1->SetHistory(options.History());
    // The log listens before the port opens, so it has the line from its first byte; a log that
    // cannot be opened is said once and the line works without it.
    if (options.logFile)
        qtsupport::RunGuarded([&] {
            log_ = std::make_unique<TSessionLog>(*options.logFile, options.LogTruncate(),
                                                 LogFormat{options.LogTimestamps(), options.LogSent()},
                                                 form_.ComPort1.get());
        });
    automation_ = std::make_unique<LineSession>(
        *form_.ComPort1,
        LineSessionHandlers{
            [this](const std::string& text) {
                if (log_) log_->Note(text);
                MonitorRow("script: " + text);
            },
            [](const std::string& text) { MonitorRow("script: " + text); },
            [](const std::string& name, const automation::ScriptOutcome& outcome) {
                // An error is shown and the window carries on, as after any failure.
                if (outcome.kind == automation::ScriptOutcome::Kind::Failed)
                    qtsupport::ShowException(std::make_exception_ptr(std::runtime_error(outcome.message)));
                MonitorRow("script " + name + " ended with status " + std::to_string(outcome.exitStatus) +
                           (outcome.message.empty() ? "" : ": " + outcome.message));
            }});
    if (options.scriptFile) automation_->SetOpeningScript(*options.scriptFile, options.ScriptOnReconnect());
    // A port on the command line is the one case where the program opens the port itself: the user
    // asked for it.
    if (options.port) qtsupport::RunGuarded([this] { form_.ComPort1->SetConnected(true); });
    sender_ = std::make_unique<TPacedSender>(form_.ComTerminal1, options.Pacing(), &form_);
    sendKeys_ = std::make_unique<TSendKeys>(form_.ComTerminal1, sender_.get(), &form_);
    if (options.sendFile) qtsupport::RunGuarded([&] { sender_->SendFile(*options.sendFile); });
}
