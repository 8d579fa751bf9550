/*
 * Separates received bytes into plain data, appended to a string, and line errors, returned as a
 * bit set. Decode is a three-state machine: it copies whole runs up to an FF, then takes the
 * marker's remaining bytes one at a time. The state outlives the call, so a decoder must get one
 * line's blocks in order, and Reset forgets a half-read marker. AppendWithoutNul uses the same
 * copying helper but needs no state.
 */
#include "platform/device/marked_input.h"

#include "platform/device/serial_device.h"

#include <cstring>

namespace platform {

namespace {

// Appends bytes, dropping NULs when asked; whole runs at a time, as NULs and markers are rare.
void AppendData(const uint8_t* bytes, size_t size, bool discardNull, std::string& output) {
    const char* data = reinterpret_cast<const char*>(bytes);
    if (!discardNull) {
        output.append(data, size);
        return;
    }
    // Each round copies up to the next NUL and steps over it: 41 00 42 appends 41, then 42. A
    // trailing NUL brings size to 0 and ends the loop.
    while (size > 0) {
        const void* nul = std::memchr(data, 0, size);
        const size_t run = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
        output.append(data, run);
        if (!nul) return;
        data += run + 1;
        size -= run + 1;
    }
}

} // namespace

void AppendWithoutNul(std::span<const uint8_t> block, std::string& output) {
    AppendData(block.data(), block.size(), true, output);
}

uint32_t MarkedInputDecoder::Decode(std::span<const uint8_t> block, const MarkedInputOptions& options,
                                    std::string& output) {
    uint32_t errors = 0;
    // Bytes that come out of a marker follow the same NUL rule as the runs in AppendData.
    auto keep = [&](uint8_t byte) {
        if (byte == 0 && options.discardNull) return;
        output.push_back(static_cast<char>(byte));
    };
    const uint8_t* next = block.data();
    const uint8_t* const end = next + block.size();
    while (next != end) {
        if (state_ == State::Data) {
            // The run up to the next marker is plain data.
            const void* marker = std::memchr(next, 0xFF, static_cast<size_t>(end - next));
            const uint8_t* stop = marker ? static_cast<const uint8_t*>(marker) : end;
            AppendData(next, static_cast<size_t>(stop - next), options.discardNull, output);
            // The rest of the block is already copied, and the state stays Data for the next one.
            if (!marker) break;
            state_ = State::Marker;
            next = stop + 1;
            continue;
        }
        const uint8_t byte = *next++;
        if (state_ == State::Marker) {
            if (byte == 0xFF) {
                keep(0xFF);
                state_ = State::Data;
            } else if (byte == 0x00) {
                state_ = State::MarkerZero;
            } else {
                // Not a marker the kernel writes: pass both bytes on rather than lose one.
                keep(0xFF);
                // If the FF ended the previous block, this block's single byte yields two output
                // bytes, so a buffer sized to the block alone is one short.
                keep(byte);
                state_ = State::Data;
            }
            continue;
        }
        // Whatever the third byte is, it completes the marker, so the state is reset before the
        // cases part.
        state_ = State::Data; // after FF 00
        if (byte == 0x00) {
            // A break reports an error bit but adds nothing to the output.
            errors |= CE_BREAK;
            continue;
        }
        errors |= options.parityEnabled ? CE_RXPARITY : CE_FRAME;
        // The replacement does not go through keep, so an errorChar of 0 is stored even when
        // discardNull is set.
        if (options.replaceErrors)
            output.push_back(options.errorChar);
        else
            keep(byte);
    }
    return errors;
}

} // namespace platform
