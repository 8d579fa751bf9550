#pragma once
// TTermSelection, the text the user marked with the mouse, over the model's numbered lines (the
// kept rows and the screen, TComTermModel::LineCells): characters from a press to a drag, words
// (xterm's default character classes) from a double click, lines from a triple click, extended by
// a drag or a Shift+click. It stays on its text while the text scrolls, and goes when that text is
// overwritten or no longer kept. Its text joins wrapped rows without a line break and drops each
// row's trailing blanks.
//
// Threading: belongs to one terminal, used on its thread.

#include "terminal/term_model.h"

#include <string>
#include <vector>

// A cell of the text: a line number of the model and a column from 1.
struct TTermTextPoint {
    long long Line = 0;
    int Column = 0;
    auto operator<=>(const TTermTextPoint&) const = default;
};

enum class TSelectionUnit : std::uint8_t { Character, Word, Line };

// xterm's default class of a character: characters of one class make a word.
int CharacterClass(char32_t Ch);

// The text of lines From..To (inclusive), each from column 1 to its last column, as shown: a wide
// character once, empty cells as spaces, trailing blanks dropped, a line break after each line
// that did not wrap into the next (none after the last).
std::u32string TextBetween(const TComTermModel& Model, TTermTextPoint From, TTermTextPoint To);

class TTermSelection {
  public:
    bool Empty() const { return !Active; }
    TSelectionUnit Unit() const { return Unit_; }
    // A press: selects the unit at the point (nothing yet for characters).
    void Start(const TComTermModel& Model, TTermTextPoint At, TSelectionUnit Unit);
    // A drag or a Shift+click: from the unit pressed on to the unit at the point.
    void Extend(const TComTermModel& Model, TTermTextPoint To);
    void SelectAll(const TComTermModel& Model);
    void Clear() { Active = false; }

    // The first and the last selected cell.
    TTermTextPoint First() const { return Begin; }
    TTermTextPoint Last() const { return End; }
    // Columns of Line that are selected, Left..Right; Left > Right when none.
    TTermSpan ColumnsOn(long long Line, int Columns) const;
    std::u32string Text(const TComTermModel& Model) const;

    // After the model changed: goes when its text is no longer what was selected. Returns whether
    // it went.
    bool Follow(const TComTermModel& Model);

  private:
    // Where the unit of Unit at At begins (Begin) or ends.
    TTermTextPoint UnitEdge(const TComTermModel& Model, TTermTextPoint At, bool Begin) const;
    void Select(const TComTermModel& Model, TTermTextPoint From, TTermTextPoint To);
    void TakeSnapshot(const TComTermModel& Model);

    bool Active = false;
    TSelectionUnit Unit_ = TSelectionUnit::Character;
    TTermTextPoint AnchorBegin, AnchorEnd; // the unit pressed on
    TTermTextPoint Begin, End;
    // The characters of the selected lines that were on the screen when selected (kept rows do
    // not change): Follow compares them.
    long long SnapshotFirst = 0;
    std::vector<std::u32string> Snapshot;
};
