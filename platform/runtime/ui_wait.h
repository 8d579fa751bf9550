#pragma once
// How the UI thread waits for a worker that may take a while (a network port's name resolution and
// connect): by default while serving the engine's hand-overs (WaitWhileServing); the Qt layer installs
// a wait that also keeps the windows painting, holding back the user's input until the wait is over.
//
// Threading: SetUiWaitHook on the UI thread at start-up and shut-down; WaitKeepingUiAlive on any
// thread (off the UI thread it is a plain wait).

#include "platform/runtime/waitable_event.h"

#include <cstdint>
#include <functional>

namespace platform {

// Waits until done is signalled or timeoutMs ran out; returns whether done was signalled.
using UiWaitHook = std::function<bool(WaitableEvent& done, int64_t timeoutMs)>;
// Installs the hook and returns the previous one; empty restores the default.
UiWaitHook SetUiWaitHook(UiWaitHook hook);

bool WaitKeepingUiAlive(WaitableEvent& done, int64_t timeoutMs);

} // namespace platform
