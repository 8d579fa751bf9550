#pragma once
// A descriptor watched by the UI thread's own event loop: while it is readable, the loop calls the
// watcher's `ready` on the UI thread. The application's loop provides the watching (the Qt layer: a
// socket notifier); without it WatchOnUiThread gives nothing, and the caller waits on a thread of its
// own instead.
//
// Threading: UI thread only (installing the hook, watching, and ending a watch).

#include <functional>
#include <memory>

namespace platform {

// One watch; ending it (destroying it) stops the calls, also from inside its own `ready`.
class UiDescriptorWatch {
  public:
    virtual ~UiDescriptorWatch() = default;
};

using UiDescriptorWatchHook =
    std::function<std::unique_ptr<UiDescriptorWatch>(int descriptor, std::function<void()> ready)>;

// Installs the hook and returns the previous one; an empty hook means no loop watches descriptors.
UiDescriptorWatchHook SetUiDescriptorWatchHook(UiDescriptorWatchHook hook);

// A watch of `descriptor` by the UI thread's loop, or null when the loop cannot watch one.
std::unique_ptr<UiDescriptorWatch> WatchOnUiThread(int descriptor, std::function<void()> ready);

} // namespace platform
