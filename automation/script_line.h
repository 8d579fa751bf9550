#pragma once
// ScriptLine: what a script may do to the line it runs on, and nothing more. The session implements
// it over the open port; the engine calls it from the script's thread, so an implementation hands
// each call over to wherever the port lives and returns once it is done there. A call that cannot
// be done throws std::runtime_error with a one-line message, which the script sees as an error at
// its own line.

#include <optional>
#include <string>
#include <string_view>

namespace automation {

struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool rlsd = false; // carrier detect
};

// Line settings a script changes; what it leaves unset stays as it is.
struct LineSettingsChange {
    std::optional<int> baudRate;
    std::optional<int> dataBits;
    std::optional<std::string> parity;   // none, odd, even, mark or space
    std::optional<std::string> stopBits; // 1, 1.5 or 2
    std::optional<std::string> flow;     // none, hardware or software
};

class ScriptLine {
  public:
    virtual ~ScriptLine() = default;
    virtual void Send(std::string_view bytes) = 0;
    virtual void SetDtr(bool on) = 0;
    virtual void SetRts(bool on) = 0;
    virtual void SetBreak(bool on) = 0;
    virtual ModemLines Modem() = 0;
    virtual void ApplySettings(const LineSettingsChange& change) = 0;
    // log(text): a line in the session log and a row in the monitor.
    virtual void Log(std::string_view text) = 0;
    // print(...): the script's own output (the terminal of a headless run, the monitor of a window).
    virtual void Print(std::string_view text) = 0;
};

} // namespace automation
