/*
 * Forwards a descriptor to the hook installed for the whole process, and returns null for a
 * negative descriptor or an empty hook so that the caller can fall back.
 */
#include "platform/runtime/ui_descriptor_watch.h"

#include <utility>

namespace platform {

namespace {
UiDescriptorWatchHook& Hook() {
    static UiDescriptorWatchHook hook;
    return hook;
}
} // namespace

UiDescriptorWatchHook SetUiDescriptorWatchHook(UiDescriptorWatchHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

std::unique_ptr<UiDescriptorWatch> WatchOnUiThread(int descriptor, std::function<void()> ready) {
    if (descriptor < 0 || !Hook()) return nullptr;
    return Hook()(descriptor, std::move(ready));
}

} // namespace platform
