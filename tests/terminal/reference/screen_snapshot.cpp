/*
 * Compares two screen snapshots and describes where they differ. Cell equality ignores what cannot
 * be seen, and the difference report is built on it.
 */
#include "tests/terminal/reference/screen_snapshot.h"

#include "terminal/utf8_decoder.h"

#include <cstdio>

namespace {

bool Blank(const TSnapshotCell& Cell) {
    return Cell.Ch == ' ' || Cell.Ch == 0;
}

std::string Describe(const TSnapshotCell& Cell) {
    char Text[96];
    // The tail marker is no real character, so it is named in words and shown as U+0000.
    std::snprintf(Text, sizeof Text, "'%s' U+%04X front %06X back %06X%s",
                  Cell.Ch == kWideCharacterTail ? "(wide tail)" : EncodeUtf8(Cell.Ch).c_str(),
                  static_cast<unsigned>(Cell.Ch == kWideCharacterTail ? 0 : Cell.Ch), Cell.Front, Cell.Back,
                  Cell.Underline ? " underlined" : "");
    return Text;
}

} // namespace

bool TSnapshotCell::operator==(const TSnapshotCell& Other) const {
    if (Back != Other.Back || Underline != Other.Underline) return false;
    // NUL and space look alike, and the front colour of a blank shows only through its underline.
    if (Blank(*this) && Blank(Other)) return !Underline || Front == Other.Front;
    return Ch == Other.Ch && Front == Other.Front;
}

std::string TScreenSnapshot::Text() const {
    std::string Out;
    for (int Y = 1; Y <= Rows; ++Y) {
        for (int X = 1; X <= Columns; ++X) {
            const char32_t Ch = At(X, Y).Ch;
            // The wide character before it already fills both columns.
            if (Ch == kWideCharacterTail) continue;
            Out += Ch == 0 ? std::string(" ") : EncodeUtf8(Ch);
        }
        Out += '\n';
    }
    return Out;
}

std::string DescribeDifferences(const TScreenSnapshot& Ours, const TScreenSnapshot& Theirs, int MaxReported) {
    // Checked first, because the loop below reads both screens at the same positions.
    if (Ours.Columns != Theirs.Columns || Ours.Rows != Theirs.Rows)
        return "sizes differ: " + std::to_string(Ours.Columns) + "x" + std::to_string(Ours.Rows) + " and " +
               std::to_string(Theirs.Columns) + "x" + std::to_string(Theirs.Rows) + "\n";
    std::string Out;
    int Count = 0;
    for (int Y = 1; Y <= Ours.Rows; ++Y)
        for (int X = 1; X <= Ours.Columns; ++X) {
            if (Ours.At(X, Y) == Theirs.At(X, Y)) continue;
            // Counts beyond the limit: 25 differences with a limit of 10 give ten lines and "15
            // more cells differ".
            if (++Count <= MaxReported)
                Out += "cell (" + std::to_string(X) + ", " + std::to_string(Y) + "): ours " +
                       Describe(Ours.At(X, Y)) + ", reference " + Describe(Theirs.At(X, Y)) + "\n";
        }
    if (Count > MaxReported) Out += std::to_string(Count - MaxReported) + " more cells differ\n";
    // An empty result means that the screens are equal.
    if (!Out.empty()) Out += "ours:\n" + Ours.Text() + "reference:\n" + Theirs.Text();
    return Out;
}
