// Every call through platform::Synchronize, its failure carried back as text.
#include "session/port_script_line.h"

#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_port.h"
#include "session/line_settings.h"

#include <stdexcept>
#include <string>

// Lets a script on its own thread use a port that lives on the UI thread. Each operation wraps its
// work in a lambda for OnUiThread, which waits until it has run and brings a failure back as an
// exception on the script's thread. Calls that drive or read the line first require an open port,
// inside that same hand-over.
PortScriptLine::PortScriptLine(TCustomComPort& port, TextHandler onLog, TextHandler onPrint)
    : port_(port), onLog_(std::move(onLog)), onPrint_(std::move(onPrint)) {}

void PortScriptLine::OnUiThread(const std::function<void()>& call) {
    std::string failure;
    bool failed = false;
    // The lambda can capture by reference because Synchronize returns only after it has run. An
    // exception is caught on the UI thread and thrown anew on the caller's, keeping its text but
    // not its type: an std::invalid_argument from the settings arrives as std::runtime_error.
    platform::Synchronize([&] {
        try {
            call();
        } catch (const std::exception& error) {
            failed = true;
            failure = error.what();
        }
    });
    if (failed) throw std::runtime_error(failure);
}

// Called within the same hand-over as the operation it guards; checked earlier on the script's
// thread, the port could close in between.
void PortScriptLine::RequireOpen() const {
    if (!port_.Connected()) throw std::runtime_error("the port is not open");
}

void PortScriptLine::Send(std::string_view bytes) {
    const std::string text(bytes);
    OnUiThread([&] {
        RequireOpen();
        port_.WriteStr(text);
    });
}

void PortScriptLine::SetDtr(bool on) {
    OnUiThread([&] {
        RequireOpen();
        port_.SetDTR(on);
    });
}

void PortScriptLine::SetRts(bool on) {
    OnUiThread([&] {
        RequireOpen();
        port_.SetRTS(on);
    });
}

void PortScriptLine::SetBreak(bool on) {
    OnUiThread([&] {
        // The break that ends a stopped script's sendbreak finds the port closed calmly.
        if (!on && !port_.Connected()) return;
        RequireOpen();
        port_.SetBreak(on);
    });
}

automation::ModemLines PortScriptLine::Modem() {
    automation::ModemLines lines;
    OnUiThread([&] {
        RequireOpen();
        const TComSignals signals = port_.Signals();
        lines = {signals.Contains(csCTS), signals.Contains(csDSR), signals.Contains(csRing),
                 signals.Contains(csRLSD)};
    });
    return lines;
}

// Needs no open port, so a script can change the settings while it is closed.
void PortScriptLine::ApplySettings(const automation::LineSettingsChange& change) {
    OnUiThread([&] { ApplyLineSettings(port_, change); });
}

// The text is dropped without an error when no handler is set.
void PortScriptLine::Log(std::string_view text) {
    const std::string line(text);
    OnUiThread([&] {
        if (onLog_) onLog_(line);
    });
}

void PortScriptLine::Print(std::string_view text) {
    const std::string line(text);
    OnUiThread([&] {
        if (onPrint_) onPrint_(line);
    });
}
