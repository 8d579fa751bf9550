// One run's extras: the options applied once the main window is up.
#include "app/program_session.h"

#include "app/main_window.h"
#include "app/paced_sender.h"
#include "app/send_keys.h"
#include "app/session_log.h"
#include "qtsupport/exception_display.h"
#include "qtsupport/termination_signals.h"

#include <exception>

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

} // namespace

TProgramSession::TProgramSession(TForm1& form) : form_(form) {}

// The keys go before the sender they send through.
TProgramSession::~TProgramSession() {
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
    // cannot be opened is said once the port is open, so that nothing the device sends meanwhile is
    // lost, and the line works without it.
    std::exception_ptr logError;
    if (options.logFile) {
        try {
            log_ = std::make_unique<TSessionLog>(*options.logFile, options.LogTruncate(),
                                                 LogFormat{options.LogTimestamps(), options.LogSent()},
                                                 form_.ComPort1.get());
        } catch (...) {
            logError = std::current_exception();
        }
    }
    // A port on the command line is the one case where the program opens the port itself: the user
    // asked for it. A signal that came meanwhile (during a network port's connect, a box) ends here.
    if (options.port && !qtsupport::TerminationRequested())
        qtsupport::RunGuarded([this] { form_.ComPort1->SetConnected(true); });
    if (logError) qtsupport::ShowException(logError);
    sender_ = std::make_unique<TPacedSender>(form_.ComTerminal1, options.Pacing(), &form_);
    sendKeys_ = std::make_unique<TSendKeys>(form_.ComTerminal1, sender_.get(), &form_);
    if (options.sendFile && !qtsupport::TerminationRequested())
        qtsupport::RunGuarded([&] { sender_->SendFile(*options.sendFile); });
}
