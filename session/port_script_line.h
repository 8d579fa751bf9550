#pragma once
// PortScriptLine: a script's line over an open port. Each call is handed to the UI thread, where the
// port lives, and returns once it has run there, so what a script sends goes out in order with what
// the user types. Log and print go to the session's handlers, on the UI thread.
//
// Threading: the calls on the script's thread; the port and the handlers on the UI thread, which
// must keep serving its hand-overs (its event loop, or WaitWhileServing) while a script runs.

#include "automation/script_line.h"

#include <functional>

class TCustomComPort;

class PortScriptLine : public automation::ScriptLine {
  public:
    using TextHandler = std::function<void(const std::string& text)>;
    PortScriptLine(TCustomComPort& port, TextHandler onLog, TextHandler onPrint);

    void Send(std::string_view bytes) override;
    void SetDtr(bool on) override;
    void SetRts(bool on) override;
    void SetBreak(bool on) override;
    automation::ModemLines Modem() override;
    void ApplySettings(const automation::LineSettingsChange& change) override;
    void Log(std::string_view text) override;
    void Print(std::string_view text) override;

  private:
    // Runs `call` on the UI thread; what it throws is thrown here as std::runtime_error.
    void OnUiThread(const std::function<void()>& call);
    // On the UI thread: throws unless the port is open.
    void RequireOpen() const;

    TCustomComPort& port_;
    TextHandler onLog_;
    TextHandler onPrint_;
};
