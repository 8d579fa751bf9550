/*
 * Runs work from any thread on one UI thread, first in, first out. Queuing appends a closure,
 * signals an event and calls the wake-up hook; CheckSynchronize pops closures and runs them
 * unlocked, and WaitWhileServing repeats that while it waits for an event. Synchronize blocks on a
 * BlockedCaller that its closure releases. Frames on the stack link the items a thread is running,
 * which lets a nested wait find and release the callers of the calls around it.
 */
#include "platform/runtime/ui_thread_sync.h"

#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_queue.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

namespace platform {
namespace detail {

BlockedCaller::BlockedCaller() : caller_(std::this_thread::get_id()) {}

void BlockedCaller::Release(intptr_t result) {
    std::lock_guard lock(mutex_);
    if (released_) return;
    released_ = true;
    result_ = result;
    // Notified under the lock: the caller may destroy this object as soon as it sees the release.
    releasedChanged_.notify_all();
}

void BlockedCaller::Abandon() {
    std::lock_guard lock(mutex_);
    // A caller that was already answered, for instance by ReplyMessage, keeps its result and does
    // not count as abandoned.
    if (released_) return;
    released_ = true;
    abandoned_ = true;
    result_ = 0;
    releasedChanged_.notify_all();
}

intptr_t BlockedCaller::Wait() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a release that came before the wait began.
    releasedChanged_.wait(lock, [this] { return released_; });
    return result_;
}

bool BlockedCaller::Abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

namespace {
thread_local RunningFrame* innermostFrame = nullptr;
} // namespace

FrameScope::FrameScope(BlockedCaller* caller, bool sentFromOtherThread)
    : frame_{caller, sentFromOtherThread, innermostFrame} {
    // Links the address of a member, so scopes must stay in place and end in reverse order of
    // construction.
    innermostFrame = &frame_;
}

FrameScope::~FrameScope() {
    innermostFrame = frame_.outer;
}

RunningFrame* InnermostFrame() {
    return innermostFrame;
}

} // namespace detail

namespace {

std::atomic<std::thread::id> uiThread{};

struct UiQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    // Shared so that a queuing thread can call it after dropping the lock while it is replaced.
    std::shared_ptr<const WakeUpHook> wakeUpHook;
    // Set on every queuing: wakes WaitWhileServing without the help of the wake-up hook.
    WaitableEvent queued{false, false};
};

UiQueue& Queue() {
    static UiQueue queue;
    return queue;
}

// True on the UI thread; makes the caller the UI thread when there is none yet.
bool ClaimUiThread() {
    std::thread::id current{};
    const auto self = std::this_thread::get_id();
    // On failure the exchange writes the present UI thread's id into `current`, which the next
    // line compares.
    if (uiThread.compare_exchange_strong(current, self)) return true;
    return current == self;
}

void RunReportingExceptions(const std::function<void()>& call) noexcept {
    try {
        call();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

} // namespace

void detail::QueueForUiThread(std::function<void()> item) {
    UiQueue& queue = Queue();
    std::shared_ptr<const WakeUpHook> hook;
    {
        std::lock_guard lock(queue.mutex);
        queue.items.push_back(std::move(item));
        hook = queue.wakeUpHook;
    }
    queue.queued.Set();
    if (hook && *hook) RunReportingExceptions(*hook);
}

void SetUiThread() {
    uiThread.store(std::this_thread::get_id());
}

bool IsUiThread() {
    return uiThread.load() == std::this_thread::get_id();
}

WakeUpHook SetWakeUpHook(WakeUpHook hook) {
    auto installed = hook ? std::make_shared<const WakeUpHook>(std::move(hook)) : nullptr;
    UiQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    std::swap(queue.wakeUpHook, installed);
    // Returns a copy, since a queuing thread may still be calling the old hook through its own
    // pointer.
    return installed ? *installed : WakeUpHook{};
}

void PostToUiThread(std::function<void()> call) {
    detail::QueueForUiThread([call = std::move(call)]() mutable noexcept {
        RunReportingExceptions(call);
        call = nullptr;
    });
}

bool Synchronize(std::function<void()> call) {
    if (IsUiThread()) {
        RunReportingExceptions(call);
        return true;
    }
    auto caller = std::make_shared<detail::BlockedCaller>();
    // The closure shares ownership of `caller`: after Abandon, Synchronize returns while the call
    // still runs, and the final Release needs a live object.
    detail::QueueForUiThread([call = std::move(call), caller]() mutable noexcept {
        detail::FrameScope frame(caller.get(), false);
        RunReportingExceptions(call);
        // Destroyed before the release, because its captures may refer to the caller's stack.
        call = nullptr;
        caller->Release(0);
    });
    caller->Wait();
    return !caller->Abandoned();
}

bool CheckSynchronize() {
    if (!ClaimUiThread()) return false;
    UiQueue& queue = Queue();
    size_t budget;
    {
        std::lock_guard lock(queue.mutex);
        // Fixes the number of items to run: with three queued, a fourth added by the first stays
        // for the next pump. A nested pump may empty the queue sooner, hence the check in the
        // loop.
        budget = queue.items.size();
    }
    bool ranAny = false;
    // One item at a time, so that an item which pumps (re-entrantly) takes the next ones in order.
    for (; budget > 0; --budget) {
        std::function<void()> item;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.items.empty()) break;
            // Taken off the queue before it runs, so a nested pump cannot run it again.
            item = std::move(queue.items.front());
            queue.items.pop_front();
        }
        item();
        ranAny = true;
    }
    return ranAny;
}

bool WaitWhileServing(WaitableEvent& done, int64_t timeoutMs, std::thread::id releaseCallsOf) {
    if (!ClaimUiThread()) return done.Wait(timeoutMs);
    if (releaseCallsOf != std::thread::id{}) {
        // Walks every frame outwards, as that thread's call may lie beneath other nested items.
        for (auto* frame = detail::InnermostFrame(); frame; frame = frame->outer)
            if (frame->caller && frame->caller->Caller() == releaseCallsOf) frame->caller->Abandon();
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));
    WaitableEvent* const events[] = {&done, &Queue().queued};
    for (;;) {
        CheckSynchronize();
        int64_t remaining = kInfinite;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Time spent serving counts: with a timeout of 100 ms and a call that took 130, -30
            // becomes 0 and `done` still gets a last check.
            remaining = std::max<int64_t>(left.count(), 0);
        }
        // Index 0 is `done` and 1 is newly queued work, which goes round again; any other answer
        // ends the wait as not signalled.
        const int which = WaitForAny(events, remaining);
        if (which == 0) return true;
        if (which != 1) return false;
    }
}

} // namespace platform
