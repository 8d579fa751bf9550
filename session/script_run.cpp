// The thread runs the engine, then posts the outcome to the UI thread.
#include "session/script_run.h"

#include "platform/runtime/ui_thread_sync.h"

ScriptRun::ScriptRun(automation::ScriptLine& line, std::string source, std::string name, EndHandler onEnd,
                     automation::ScriptLimits limits)
    : engine_(line, limits), name_(std::move(name)), onEnd_(std::make_shared<EndHandler>(std::move(onEnd))) {
    thread_ = std::thread([this, source = std::move(source)] {
        const automation::ScriptOutcome outcome = engine_.Run(source, name_);
        platform::PostToUiThread([report = std::weak_ptr<EndHandler>(onEnd_), outcome] {
            if (const auto handler = report.lock(); handler && *handler) (*handler)(outcome);
        });
        ended_.Set();
    });
}

ScriptRun::~ScriptRun() {
    onEnd_.reset();
    engine_.Stop();
    platform::WaitWhileServing(ended_);
    thread_.join();
}
