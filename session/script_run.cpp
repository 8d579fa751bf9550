// The thread runs the engine, then posts the outcome to the UI thread.
#include "session/script_run.h"

#include "platform/runtime/ui_thread_sync.h"

ScriptRun::ScriptRun(automation::ScriptLine& line, std::string source, std::string name, EndHandler onEnd,
                     automation::ScriptLimits limits)
    : engine_(line, limits), name_(std::move(name)), onEnd_(std::make_shared<EndHandler>(std::move(onEnd))) {
    thread_ = std::thread([this, source = std::move(source), report = std::weak_ptr<EndHandler>(onEnd_)] {
        const automation::ScriptOutcome outcome = engine_.Run(source, name_);
        // Ended before it is reported, so that the report's handler sees the run ended.
        ended_.Set();
        platform::PostToUiThread([report, outcome] {
            if (const auto handler = report.lock(); handler && *handler) (*handler)(outcome);
        });
    });
}

ScriptRun::~ScriptRun() {
    onEnd_.reset();
    engine_.Stop();
    platform::WaitWhileServing(ended_);
    thread_.join();
}
