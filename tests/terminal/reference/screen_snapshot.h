#pragma once
// A terminal's final screen as a person sees it, for comparing two terminals cell by cell: the
// character of each cell and the colours it shows in (reverse video applied, defaults resolved).
// An empty cell and a space are the same blank; a blank's foreground is not seen, so it does not
// count unless the cell is underlined. The right half of a wide character is marked as such.

#include "terminal/term_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char32_t kWideCharacterTail = 0xFFFFFFFF;

struct TSnapshotCell {
    char32_t Ch = ' ';
    TColor Front = 0;
    TColor Back = 0;
    bool Underline = false;

    bool operator==(const TSnapshotCell& Other) const;
};

struct TScreenSnapshot {
    int Columns = 0;
    int Rows = 0;
    std::vector<TSnapshotCell> Cells; // row-major, row 1 first

    const TSnapshotCell& At(int X, int Y) const {
        return Cells[static_cast<std::size_t>((Y - 1) * Columns + X - 1)];
    }
    // The characters, one line per row, in UTF-8.
    std::string Text() const;
};

// The first MaxReported differing cells, each with both sides; empty when the screens are equal.
std::string DescribeDifferences(const TScreenSnapshot& Ours, const TScreenSnapshot& Theirs,
                                int MaxReported = 10);
