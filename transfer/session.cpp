/*
 * Ends a session once: the abort bytes are queued while it still runs, then outcome and message
 * are fixed.
 */
#include "transfer/session.h"

namespace transfer {

std::string_view AbortSequence() {
    return "\x18\x18\x18\x18\x18\b\b\b\b\b";
}

void Session::Cancel(const std::string& why) {
    if (!Running()) return;
    Send(AbortSequence());
    Finish(Outcome::Cancelled, why);
}

void Session::Abort(std::string message) {
    if (!Running()) return;
    Send(AbortSequence());
    Fail(std::move(message));
}

void Session::Finish(Outcome outcome, std::string message) {
    if (!Running()) return;
    outcome_ = outcome;
    message_ = std::move(message);
    // Success skips this hook, which is for letting go of unfinished work.
    if (outcome != Outcome::Succeeded) OnEnded();
}

} // namespace transfer
