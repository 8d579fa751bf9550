#pragma once
// The numeric parameters of a control sequence as the xterm emulation reads them: ';' separates
// parameters, ':' separates the sub-parameters of one (as in 38:2::255:0:0). An empty parameter is
// missing, which each command reads as its own default.
//
// Bounds: at most MaxCount parameters are kept (later ones are dropped) and each value stops at
// MaxValue, so a hostile stream costs neither memory nor overflowing arithmetic.

#include <cstdint>

struct TControlParams {
    static constexpr int MaxCount = 32;
    static constexpr int MaxValue = 65535;

    std::uint16_t Values[MaxCount] = {};
    std::uint32_t GivenMask = 0; // bit i: parameter i had digits
    std::uint32_t SubMask = 0;   // bit i: parameter i followed a ':', so it belongs to the one before
    int Count = 0;

    bool Given(int Index) const { return Index < Count && (GivenMask >> Index & 1) != 0; }
    bool IsSub(int Index) const { return Index < Count && (SubMask >> Index & 1) != 0; }
    // The value, or Default when the parameter is missing.
    int Get(int Index, int Default) const { return Given(Index) ? Values[Index] : Default; }
    // A count or a coordinate: missing and 0 both mean 1.
    int Count1(int Index) const {
        const int Value = Get(Index, 1);
        return Value == 0 ? 1 : Value;
    }

    void Clear() {
        GivenMask = 0;
        SubMask = 0;
        Count = 0;
    }
};
