#include "platform/device/serial_device.h"
#include "serial/com_types.h"

#include <array>

namespace {

// System bit of each event, by ordinal.
constexpr std::array<uint32_t, 10> kEventBits{
    platform::EV_RXCHAR, platform::EV_TXEMPTY, platform::EV_RXFLAG, platform::EV_RING, platform::EV_BREAK,
    platform::EV_CTS,    platform::EV_DSR,     platform::EV_ERR,    platform::EV_RLSD, platform::EV_RX80FULL};

} // namespace

uint32_t EventsToMask(TComEvents events) {
    uint32_t mask = 0;
    for (TComEvent event : events)
        mask |= kEventBits[event];
    return mask;
}

TComEvents MaskToEvents(uint32_t mask) {
    TComEvents events;
    for (size_t ordinal = 0; ordinal < kEventBits.size(); ++ordinal)
        if (mask & kEventBits[ordinal]) events.Include(static_cast<TComEvent>(ordinal));
    return events;
}
