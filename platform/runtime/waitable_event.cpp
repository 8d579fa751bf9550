/*
 * Signals between threads. Set marks an event under its mutex and wakes threads in Wait, through
 * the event's own condition variable, and threads in WaitForAny, through a Waiter registered with
 * each listed event. Woken threads compete for the signal in TryConsumeLocked, which clears it for
 * an auto-reset event, so a thread that finds it taken goes on waiting.
 */
#include "platform/runtime/waitable_event.h"

#include <algorithm>

namespace platform {

// A waiter of WaitForAny registers itself with every event of its list, so that any Set wakes it.
struct WaitableEvent::Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    // Stays true until the waiter clears it, so a Poke that comes between a scan and the wait is
    // not lost.
    bool poked = false;

    void Poke() {
        std::lock_guard lock(mutex);
        poked = true;
        wake.notify_all();
    }
};

WaitableEvent::WaitableEvent(bool manualReset, bool initiallySignalled)
    : manualReset_(manualReset), set_(initiallySignalled) {}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Set() {
    std::vector<std::shared_ptr<Waiter>> toPoke;
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        // Copied so that Poke runs without mutex_ held; the shared pointers keep a Waiter alive
        // even if its WaitForAny returns meanwhile.
        toPoke = waiters_;
        if (manualReset_)
            signalled_.notify_all();
        else
            signalled_.notify_one();
    }
    for (auto& waiter : toPoke)
        waiter->Poke();
}

void WaitableEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool WaitableEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool WaitableEvent::TryConsumeLocked() {
    if (!set_) return false;
    if (!manualReset_) set_ = false;
    return true;
}

bool WaitableEvent::Wait(int64_t timeoutMs) {
    std::unique_lock lock(mutex_);
    if (timeoutMs < 0) {
        signalled_.wait(lock, [this] { return set_; });
    } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    return TryConsumeLocked();
}

int WaitForAny(std::span<WaitableEvent* const> events, int64_t timeoutMs) {
    if (events.empty()) return kWaitFailed;
    auto waiter = std::make_shared<WaitableEvent::Waiter>();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));

    auto tryAll = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->TryConsumeLocked()) return static_cast<int>(i);
        }
        return -1;
    };

    // Registration comes before the first scan: a Set after the scan then pokes this waiter, and
    // an earlier one is found by the scan.
    for (auto* event : events) {
        std::lock_guard lock(event->mutex_);
        event->waiters_.push_back(waiter);
    }
    int result = kWaitTimeout;
    for (;;) {
        if (int index = tryAll(); index >= 0) {
            result = index;
            break;
        }
        std::unique_lock lock(waiter->mutex);
        if (timeoutMs < 0) {
            waiter->wake.wait(lock, [&] { return waiter->poked; });
        } else if (!waiter->wake.wait_until(lock, deadline, [&] { return waiter->poked; })) {
            // One last scan catches a signal that arrived as the time ran out.
            lock.unlock();
            if (int index = tryAll(); index >= 0) result = index;
            break;
        }
        waiter->poked = false;
    }
    for (auto* event : events) {
        std::lock_guard lock(event->mutex_);
        std::erase(event->waiters_, waiter);
    }
    return result;
}

} // namespace platform
