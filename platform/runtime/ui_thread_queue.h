#pragma once
// Internal to platform/: the UI thread's queue and the record of what it is running, shared by the
// synchronise facility (ui_thread_sync.h) and the message windows (message_window.h).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::detail {

// A thread blocked until the item it queued has been handled on the UI thread. Thread-safe.
class BlockedCaller {
  public:
    BlockedCaller(); // the constructing thread is the caller
    BlockedCaller(const BlockedCaller&) = delete;
    BlockedCaller& operator=(const BlockedCaller&) = delete;

    // Releases the caller with `result` unless it was released before; the first release wins.
    void Release(intptr_t result);
    // Releases the caller with 0 while its item is still running (see WaitWhileServing).
    void Abandon();
    // Blocks until released and returns the result.
    intptr_t Wait();
    bool Abandoned() const;
    std::thread::id Caller() const { return caller_; }

  private:
    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    bool abandoned_ = false;
    intptr_t result_ = 0;
    const std::thread::id caller_;
};

// What a thread is running now, innermost first: each queued item and each direct call of a window
// procedure holds a frame for its duration. Frames nest when an item pumps.
struct RunningFrame {
    BlockedCaller* caller;    // the thread waiting for this item, or null
    bool sentFromOtherThread; // a message sent by another thread (InSendMessage)
    RunningFrame* outer;
};

class FrameScope {
  public:
    FrameScope(BlockedCaller* caller, bool sentFromOtherThread);
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    ~FrameScope();

  private:
    RunningFrame frame_;
};

// The calling thread's innermost frame, or null.
RunningFrame* InnermostFrame();

// Queues `item` for the UI thread and calls the wake-up hook. `item` must not throw.
void QueueForUiThread(std::function<void()> item);

} // namespace platform::detail
