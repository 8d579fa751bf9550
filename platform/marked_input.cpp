/*
 * Turns a tty's byte stream with 0xFF-marked errors back into plain data and CE_* bits: FF FF is
 * one data byte FF, FF 00 00 a break, FF 00 41 a byte 41 received in error. The state outlives the
 * call, so a marker cut between two blocks is finished by the next.
 */
#include "platform/marked_input.h"

#include "platform/serial_device.h"

namespace platform {

uint32_t MarkedInputDecoder::Decode(std::span<const uint8_t> block, const MarkedInputOptions& options,
                                    std::string& output) {
    uint32_t errors = 0;
    // The replacement character is pushed without this filter, so discardNull does not apply to
    // it.
    auto keep = [&](uint8_t byte) {
        if (byte == 0 && options.discardNull) return;
        output.push_back(static_cast<char>(byte));
    };
    for (uint8_t byte : block) {
        switch (state_) {
        case State::Data:
            if (byte == 0xFF)
                state_ = State::Marker;
            else
                keep(byte);
            break;
        case State::Marker:
            if (byte == 0xFF) {
                keep(0xFF);
                state_ = State::Data;
            } else if (byte == 0x00) {
                state_ = State::MarkerZero;
            } else {
                // Not a marker the kernel writes: pass both bytes on rather than lose one.
                keep(0xFF);
                keep(byte);
                state_ = State::Data;
            }
            break;
        case State::MarkerZero:
            state_ = State::Data;
            if (byte == 0x00) {
                errors |= CE_BREAK;
                break;
            }
            // Both faults share one marker, so the options decide: a parity error with parity on,
            // else a framing error.
            errors |= options.parityEnabled ? CE_RXPARITY : CE_FRAME;
            if (options.replaceErrors)
                output.push_back(options.errorChar);
            else
                keep(byte);
            break;
        }
    }
    return errors;
}

} // namespace platform
