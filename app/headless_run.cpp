// The main thread serves the engine's hand-overs until the run's end is signalled.
#include "app/headless_run.h"

#include "app/program_port.h"
#include "app/session_log.h"
#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_error.h"
#include "serial/com_port.h"
#include "session/line_session.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

constexpr int kPortUnavailable = 3;

void Say(const std::string& message) {
    std::fprintf(stderr, "pelmora: %s\n", message.c_str());
}

// Waits for SIGTERM, SIGINT or SIGHUP on a thread of its own; they are blocked in every other
// thread (all started after it), so none of them is ever interrupted by one.
class TerminationSignals {
  public:
    explicit TerminationSignals(platform::WaitableEvent& finished) {
        sigemptyset(&signals_);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&signals_, signal);
        // A new thread inherits the mask of the thread that starts it, which is why this must run
        // before any other thread exists; sigwait also needs the signals blocked.
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = std::thread([this, &finished] {
            int signal = 0;
            sigwait(&signals_, &signal);
            // The destructor wakes the wait with a signal too; the flag, set before that signal is
            // sent, keeps it from counting as a request to stop.
            if (!leaving_.load()) {
                received_ = true;
                finished.Set();
            }
        });
    }
    ~TerminationSignals() {
        leaving_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM); // releases the wait; blocked, so it kills nothing
        thread_.join();
    }
    bool Received() const { return received_.load(); }

  private:
    sigset_t signals_{};
    std::atomic<bool> leaving_{false};
    std::atomic<bool> received_{false};
    std::thread thread_;
};

} // namespace

// Settings, log, script and socket are prepared before the port opens. A failure in the settings,
// the log or the socket returns 2; a port that will not open returns its own status.
int RunHeadless(const ProgramOptions& options) {
    platform::WaitableEvent finished(true, false);
    // Declared after the event its thread sets, so it is destroyed first and the thread is joined
    // while the event still exists.
    TerminationSignals signals(finished);
    platform::SetUiThread();
    platform::SetApplicationExceptionHandler([](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Say(e.what());
        } catch (...) {
            Say("an unknown failure");
        }
    });
    InitComEngineMessages();

    TComPort port;
    SetProgramPortDefaults(port);
    std::unique_ptr<TSessionLog> log;
    try {
        port.LoadSettings(stIniFile, options.SettingsFile());
        // Applied after the settings file, so the command line wins where both set a value.
        ApplyLineOptions(options, port);
        if (options.logFile)
            log = std::make_unique<TSessionLog>(
                *options.logFile, options.LogTruncate(),
                LogFormat{options.LogTimestamps(), options.LogSent(), options.LogJsonl()}, &port,
                [](const std::string& message) { Say(message); });
    } catch (const std::exception& error) {
        Say(error.what());
        return 2;
    }

    int status = 0;
    LineSessionHandlers handlers;
    handlers.onLog = [&log](const std::string& text) {
        if (log) log->Note(text);
        Say(text);
    };
    handlers.onPrint = [](const std::string& text) {
        // Written by length, so a zero byte in the text does not cut it short; the flush lets a
        // reader on a pipe see each line at once.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    handlers.onScriptEnd = [&](const std::string&, const automation::ScriptOutcome& outcome) {
        if (!outcome.message.empty()) Say(outcome.message);
        // Stored before the event is set, so the status is in place when the main thread wakes.
        status = outcome.exitStatus;
        finished.Set();
    };
    // Declared last, so it is destroyed before the port, the log and the status that it and its
    // handlers refer to.
    LineSession session(port, handlers);
    if (options.scriptFile) session.SetOpeningScript(*options.scriptFile, options.ScriptOnReconnect());
    try {
        if (options.socketPath) session.OpenSocket(*options.socketPath);
    } catch (const std::exception& error) {
        Say(error.what());
        return 2;
    }

    try {
        port.Open();
    } catch (const std::exception& error) {
        Say("cannot open " + port.Port() + ": " + error.what());
        return kPortUnavailable;
    }
    platform::WaitWhileServing(finished);
    // A signal changes the status only if it interrupts a script: SIGINT during one gives 1,
    // without one it leaves 0, and a script that has already ended keeps its own status.
    if (signals.Received() && session.ScriptRunning()) {
        Say("stopped by a signal");
        status = 1;
    }
    return status;
}
