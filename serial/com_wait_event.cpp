// WaitForEvent: a blocking wait for device events, for a port opened without an event thread.
#include "serial/com_port.h"

#include <cerrno>
#include <memory>

namespace {

// The wait's record, on the heap: a wait the device does not end must not leave it dangling.
struct EventWait {
    platform::WaitableEvent occurred{true, false};
    platform::Overlapped overlapped;
    uint32_t mask = 0;
};

// How long a wait whose mask could not be cleared may take to end before it is given up.
constexpr int64_t kEndGuardMs = 2000;

} // namespace

void TCustomComPort::WaitForEvent(TComEvents& events, platform::WaitableEvent* stopEvent, int32_t timeoutMs) {
    if (threadCreated_) throw EComPort(ComErrorCode::EventThreadExists);
    platform::SerialDevice& device = Device();
    auto wait = std::make_shared<EventWait>();
    wait->overlapped.event = &wait->occurred;
    platform::WaitableEvent* const waitList[] = {&wait->occurred, stopEvent};

    device.SetCommMask(EventsToMask(events));
    const int started = device.WaitCommEvent(&wait->mask, wait->overlapped);
    if (started != 0 && started != platform::kIoPending) {
        device.SetCommMask(0);
        throw EComPort(ComErrorCode::WaitForEventFailed, started);
    }
    const int which = platform::WaitForAny(std::span(waitList, stopEvent ? 2 : 1),
                                           timeoutMs < 0 ? platform::kInfinite : timeoutMs);
    // Clearing the mask ends a wait still pending, with an empty mask.
    const bool cleared = device.SetCommMask(0) == 0;
    if (!wait->occurred.Wait(cleared ? platform::kInfinite : kEndGuardMs)) {
        abandonedEventWait_ = wait; // the device still holds the record; it goes with the device
        throw EComPort(ComErrorCode::WaitForEventFailed, EIO);
    }
    if (which != 0 && which != 1 && which != platform::kWaitTimeout)
        throw EComPort(ComErrorCode::WaitForEventFailed, EINVAL);
    events = MaskToEvents(wait->mask);
}
