/*
 * Runs one thread per watcher that waits, takes a snapshot, compares it with the last one and
 * reports the difference as EV_* bits. The mutex guards only stop_ and done_, through which the
 * destructor and the thread agree on the end; the snapshots are locals of Run and need no lock.
 * The descriptor is borrowed and must stay open until the destructor returns.
 */
#include "platform/device/modem_watcher.h"

#include "platform/device/line_ioctls.h"
#include "platform/device/serial_device.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>

namespace platform {

namespace {

// A function because glibc works out SIGRTMIN at run time. Nothing else in the process may use
// this signal.
int WakeSignal() {
    return SIGRTMIN + 4;
}

// The empty handler is needed: by default a real-time signal ends the process, and an ignored one
// would not interrupt the wait.
void IgnoreWake(int) {}

void InstallWakeHandler() {
    static std::once_flag once;
    // Signal handlers belong to the whole process, so one installation serves every watcher.
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the interrupted ioctl must return EINTR
        sigaction(WakeSignal(), &action, nullptr);
    });
}

// Tests for inequality, so a wrapped counter still shows as a change. If CTS drops and returns
// between two looks, its count goes from 4 to 6 and gives EV_CTS, though the modem bits look the
// same.
uint32_t EventsFromCounters(const line_ioctls::LineCounters& before, const line_ioctls::LineCounters& after) {
    uint32_t events = 0;
    if (after.cts != before.cts) events |= EV_CTS;
    if (after.dsr != before.dsr) events |= EV_DSR;
    if (after.carrier != before.carrier) events |= EV_RLSD;
    if (after.ring != before.ring) events |= EV_RING;
    return events;
}

uint32_t EventsFromBits(int before, int after) {
    const int changed = before ^ after;
    uint32_t events = 0;
    if (changed & line_ioctls::ModemBitsCts()) events |= EV_CTS;
    if (changed & line_ioctls::ModemBitsDsr()) events |= EV_DSR;
    if (changed & line_ioctls::ModemBitsCarrier()) events |= EV_RLSD;
    // From bits alone, ring is reported only when it turns on; the other lines report both
    // directions.
    if ((changed & line_ioctls::ModemBitsRing()) && (after & line_ioctls::ModemBitsRing())) events |= EV_RING;
    return events;
}

} // namespace

ModemWatcher::ModemWatcher(int fd, std::function<void(uint32_t)> onChange,
                           std::function<void()> onUnsupported)
    : fd_(fd), onChange_(std::move(onChange)), onUnsupported_(std::move(onUnsupported)) {
    // The handler must be in place before the thread exists, or an early wake signal would end the
    // process.
    InstallWakeHandler();
    thread_ = std::thread([this] { Run(); });
}

ModemWatcher::~ModemWatcher() {
    std::unique_lock lock(mutex_);
    stop_ = true;
    while (!done_) {
        // done_ is read under the lock and the thread is not yet joined, so its handle is still
        // valid. The timed wait releases the mutex, which lets Run see stop_ or set done_.
        pthread_kill(thread_.native_handle(), WakeSignal());
        exited_.wait_for(lock, std::chrono::milliseconds(10));
    }
    lock.unlock();
    thread_.join();
}

void ModemWatcher::Run() {
    line_ioctls::LineCounters before;
    // Counters tell which line moved even when it moved back before we looked; bits are the fallback.
    const bool counted = line_ioctls::GetCounters(fd_, before) == 0;
    int bitsBefore = 0;
    line_ioctls::GetModemBits(fd_, bitsBefore);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
        }
        const int error = line_ioctls::WaitForModemChange(fd_);
        // Goes back to the stop check, so an unrelated signal merely restarts the wait.
        if (error == EINTR) continue;
        if (error != 0) {
            if (error == ENOTTY || error == EINVAL) onUnsupported_();
            break;
        }
        uint32_t events = 0;
        line_ioctls::LineCounters after;
        int bitsAfter = 0;
        line_ioctls::GetModemBits(fd_, bitsAfter);
        if (counted && line_ioctls::GetCounters(fd_, after) == 0) {
            events = EventsFromCounters(before, after);
            before = after;
        } else {
            events = EventsFromBits(bitsBefore, bitsAfter);
        }
        // Updated even when the counters were used, so a later fallback to bits compares with the
        // latest state.
        bitsBefore = bitsAfter;
        // Called without the mutex held; the destructor has to wait until a running handler
        // returns.
        if (events) onChange_(events);
    }
    std::lock_guard lock(mutex_);
    // Set on every way out of the loop, including an unsupported driver, so the destructor never
    // waits for a thread that has already left.
    done_ = true;
    exited_.notify_all();
}

} // namespace platform
