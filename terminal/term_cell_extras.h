#pragma once
// What a cell of the xterm emulation holds beyond its 16 bytes: the combining marks drawn over its
// character and the target of the hyperlink it belongs to (OSC 8). Cells name an entry by a 16-bit
// number (TComTermChar::Extra, 0 for none); equal entries are one entry, so a run of linked text
// or a column of the same accented letter costs one.
//
// Bounds: at most MaxMarks marks a cell (as xterm keeps two by default), targets of at most
// MaxTargetLength bytes, and at most Limit entries; once full, new marks and links are not kept.
// Entries live as long as the model, since rows in the history may still name them.
//
// Threading: belongs to one terminal model and is used only on that model's thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TCellExtra {
    std::u32string Marks;
    std::string Target; // a hyperlink's URI, empty for none
};

class TTermCellExtras {
  public:
    static constexpr std::size_t Limit = 65535;
    static constexpr std::size_t MaxMarks = 2;
    static constexpr std::size_t MaxTargetLength = 2048;

    // The entry for these marks and target, made when new; 0 when both are empty or the table is
    // full.
    std::uint16_t Find(std::u32string_view Marks, std::string_view Target);
    // Entry 0 is the empty one.
    const TCellExtra& At(std::uint16_t Index) const { return Entries[Index]; }
    std::size_t Size() const { return Entries.size() - 1; }

  private:
    std::vector<TCellExtra> Entries{1};
    std::map<std::pair<std::u32string, std::string>, std::uint16_t> Known;
};
