#include "platform/runtime/ui_wait.h"

#include "platform/runtime/ui_thread_sync.h"

#include <utility>

namespace platform {

namespace {

// Set and used on the UI thread only.
UiWaitHook& Hook() {
    static UiWaitHook hook;
    return hook;
}

} // namespace

UiWaitHook SetUiWaitHook(UiWaitHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

bool WaitKeepingUiAlive(WaitableEvent& done, int64_t timeoutMs) {
    if (!IsUiThread()) return done.Wait(timeoutMs);
    if (const UiWaitHook& hook = Hook()) return hook(done, timeoutMs);
    return WaitWhileServing(done, timeoutMs);
}

} // namespace platform
