#pragma once
// ScriptRun: one script running on a thread of its own against a line. Received bytes are fed in as
// they arrive; the end (the script's own, an error, a stop) is reported once, on the UI thread,
// unless the run is destroyed first.
//
// Threading: construct, Feed, Stop and destroy on the UI thread. The destructor stops the script and
// waits for its thread while serving the hand-overs the script may be waiting on.

#include "automation/script_engine.h"
#include "platform/runtime/waitable_event.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class ScriptRun {
  public:
    using EndHandler = std::function<void(const automation::ScriptOutcome& outcome)>;
    ScriptRun(automation::ScriptLine& line, std::string source, std::string name, EndHandler onEnd,
              automation::ScriptLimits limits = {});
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    void Feed(std::string_view bytes) { engine_.Feed(bytes); }
    void Stop() { engine_.Stop(); }
    bool Running() const { return !ended_.IsSet(); }
    const std::string& Name() const { return name_; }

  private:
    automation::ScriptEngine engine_;
    const std::string name_;
    platform::WaitableEvent ended_{true, false};
    // The report of the end holds this weakly, so a run destroyed first is not reported.
    std::shared_ptr<EndHandler> onEnd_;
    std::thread thread_;
};
