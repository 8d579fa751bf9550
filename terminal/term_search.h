#pragma once
// TTermSearch, finding a text in the model's numbered lines (the kept rows and the screen): the next
// match before or after a place, wrapping around, and every match of one line for highlighting.
// Matches lie within one row; case is ignored unless asked (Unicode simple case folding); an empty
// cell matches a space; a wide character is one character. A long history is searched by a few
// threads at once, each over its own stretch of lines: the model is only read, and the caller waits.
//
// Threading: called on the model's thread; the model must not change during a call.

#include "terminal/term_model.h"
#include "terminal/term_selection.h"

#include <string>
#include <vector>

struct TTermMatch {
    long long Line = 0;
    int Column = 0; // the first cell, from 1
    int Length = 0; // in cells; 0 when nothing was found
    bool Found() const { return Length > 0; }
    bool operator==(const TTermMatch&) const = default;
};

class TTermSearch {
  public:
    void SetPattern(const std::u32string& Pattern, bool CaseSensitive = false);
    bool Empty() const { return Folded.empty(); }

    // The first match that begins after From (Forward) or before it, going on from the other end
    // of the text when that end is reached; not found when the text has none.
    TTermMatch Find(const TComTermModel& Model, TTermTextPoint From, bool Forward) const;
    // The matches of one line, in column order (columns Left..Right).
    std::vector<TTermSpan> MatchesOn(const TComTermModel& Model, long long Line) const;

  private:
    char32_t Fold(char32_t Ch) const;
    // Where a match that begins at cell Index ends (one past its last cell); 0 when none begins there.
    std::size_t MatchAt(std::span<const TComTermChar> Cells, std::size_t Index) const;
    bool LineHasMatch(std::span<const TComTermChar> Cells) const;
    // The first (Forward) or last line of First..Last with a match; 0 when none has one.
    long long ScanLines(const TComTermModel& Model, long long First, long long Last, bool Forward) const;

    std::u32string Folded;
    bool CaseSensitive_ = false;
    char32_t Starts[3] = {}; // the stored characters a match may begin with
};
