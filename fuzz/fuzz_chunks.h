#pragma once
// The input format of the fuzz targets that switch settings mid-stream: a length byte; 0 means a
// setting (a control byte and its argument follow), otherwise that many bytes form a received block.

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Calls Setting(control, argument) or Block(bytes, count) for each chunk in turn, then After().
template <typename SettingStep, typename BlockStep, typename AfterStep>
void ForEachChunk(const std::uint8_t* Input, std::size_t Size, SettingStep&& Setting, BlockStep&& Block,
                  AfterStep&& After) {
    std::size_t Pos = 0;
    while (Pos < Size) {
        const std::uint8_t Length = Input[Pos++];
        if (Length == 0) {
            if (Pos + 2 > Size) return;
            Setting(Input[Pos], Input[Pos + 1]);
            Pos += 2;
        } else {
            const std::size_t Count = std::min<std::size_t>(Length, Size - Pos);
            Block(reinterpret_cast<const char*>(Input + Pos), Count);
            Pos += Count;
        }
        After();
    }
}
