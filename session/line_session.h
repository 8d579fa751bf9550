#pragma once
// LineSession: the automation of one port, the same for the window and the headless run: a script
// run by hand or at each opening of the port (the first only, or every one after a reconnect too),
// fed every received block once, with its log and print lines and its end handed to the owner.
//
// Threading: UI thread only (where the port hands over its blocks).

#include "automation/script_engine.h"
#include "platform/runtime/component.h"
#include "serial/com_link.h"
#include "session/control_socket.h"
#include "session/port_script_line.h"
#include "session/script_run.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TCustomComPort;

struct LineSessionHandlers {
    std::function<void(const std::string& text)> onLog;   // log(text): the session log and the monitor
    std::function<void(const std::string& text)> onPrint; // print(...)
    // A script ended: its file's name and how; also when its file could not be read.
    std::function<void(const std::string& name, const automation::ScriptOutcome& outcome)> onScriptEnd;
};

class LineSession : public platform::TComponent {
  public:
    LineSession(TCustomComPort& port, LineSessionHandlers handlers, automation::ScriptLimits limits = {});
    ~LineSession() override;
    std::string ClassName() const override { return "LineSession"; }

    // The script run each time the port opens: at its first opening, or at every one with `again`.
    void SetOpeningScript(const std::string& path, bool again);
    // Runs the script in the file, stopping one that runs.
    void RunScript(const std::string& path);
    void StopScript();
    bool ScriptRunning() const { return run_ && run_->Running(); }
    // Opens the control socket at path (control_socket.h): what the line sends goes to its clients,
    // what they write goes to the line. Throws std::runtime_error naming the path.
    void OpenSocket(const std::string& path);

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    void Opened();
    void Received(const char* buffer, int32_t count);
    void Ended(const std::string& name, const automation::ScriptOutcome& outcome);

    LineSessionHandlers handlers_;
    const automation::ScriptLimits limits_;
    TCustomComPort* port_ = nullptr;
    TComLink link_;
    PortScriptLine line_;
    std::unique_ptr<ScriptRun> run_;
    std::unique_ptr<ControlSocket> socket_;
    // What the socket's clients write is handed to the UI thread holding this weakly.
    std::shared_ptr<LineSession*> alive_ = std::make_shared<LineSession*>(this);
    std::optional<std::string> openingScript_;
    bool openingScriptAgain_ = false;
    int openings_ = 0;
};
