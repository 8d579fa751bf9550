#pragma once
// Waitable events in the manner of the port engine's threads: manual- or auto-reset, waited for
// singly or as a list ("any one of these"). Thread-safe; no Qt.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

inline constexpr int64_t kInfinite = -1; // time-out: wait without limit
inline constexpr int kWaitTimeout = 258; // result of a wait that ran out of time
inline constexpr int kWaitFailed = -1;   // result of a wait given no events

class WaitableEvent {
  public:
    WaitableEvent(bool manualReset, bool initiallySignalled);
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;
    ~WaitableEvent();

    void Set();
    void Reset();
    bool IsSet() const;

    // True when signalled within the time-out (milliseconds, kInfinite for none).
    bool Wait(int64_t timeoutMs = kInfinite);

  private:
    friend int WaitForAny(std::span<WaitableEvent* const> events, int64_t timeoutMs);
    struct Waiter;

    // Called with mutex_ held: consumes the signal of an auto-reset event.
    bool TryConsumeLocked();

    mutable std::mutex mutex_;
    std::condition_variable signalled_;
    bool manualReset_;
    bool set_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

// Waits until one of the events is signalled. Returns its index (the lowest signalled one),
// kWaitTimeout when the time-out ran out, or kWaitFailed for an empty list.
int WaitForAny(std::span<WaitableEvent* const> events, int64_t timeoutMs);

} // namespace platform
