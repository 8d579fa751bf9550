#pragma once
// Decodes the byte stream of a line read with PARMRK: FF FF is a literal FF, FF 00 c is the byte c
// received with a parity or framing error, FF 00 00 is a break; everything else is data. A marker cut
// across two reads is held until the next one. Pure; not thread-safe.

#include <cstdint>
#include <span>
#include <string>

namespace platform {

struct MarkedInputOptions {
    bool parityEnabled = false; // a marked byte counts as a parity error, else as a framing error
    bool replaceErrors = false; // a marked byte becomes errorChar
    char errorChar = 0;
    bool discardNull = false; // received NUL bytes are dropped
};

// Appends block to output without its NUL bytes: the whole decoding a plain raw line needs.
void AppendWithoutNul(std::span<const uint8_t> block, std::string& output);

class MarkedInputDecoder {
  public:
    // Appends the data bytes of block to output; returns the CE_* errors found (CE_BREAK for breaks).
    // output grows by at most block.size() bytes, plus one after a stray marker.
    uint32_t Decode(std::span<const uint8_t> block, const MarkedInputOptions& options, std::string& output);
    void Reset() { state_ = State::Data; }

  private:
    enum class State { Data, Marker, MarkerZero };
    State state_ = State::Data;
};

} // namespace platform
