/*
 * Searches the model's numbered lines for a pattern in either direction, going round at the end of
 * the text. SetPattern prepares the folded pattern and the stored characters a match may begin
 * with, which the const searches then share. Find tries the rest of its starting line, has
 * ScanLines pick the nearest other line with a match, on several threads when the range is long,
 * and takes the columns there from MatchesOn. Both ways of looking at a line rest on MatchAt.
 */
#include "terminal/term_search.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utf8proc.h>

namespace {

// Below this many lines one thread is quicker than starting others.
constexpr long long kLinesPerThread = 50000;
constexpr unsigned kMostThreads = 8;

char32_t Lower(char32_t Ch) {
    if (Ch < 0x80) return Ch >= U'A' && Ch <= U'Z' ? Ch + 32 : Ch;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(Ch)));
}

char32_t Upper(char32_t Ch) {
    if (Ch < 0x80) return Ch >= U'a' && Ch <= U'z' ? Ch - 32 : Ch;
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(Ch)));
}

} // namespace

void TTermSearch::SetPattern(const std::u32string& Pattern, bool CaseSensitive) {
    // Fold reads this flag, so it is set before the pattern is folded.
    CaseSensitive_ = CaseSensitive;
    Folded.clear();
    for (const char32_t Ch : Pattern)
        Folded.push_back(Fold(Ch));
    if (Folded.empty()) return;
    // A cell begins a match when it holds the first character in any case; a space may be empty.
    const char32_t First = Folded.front();
    Starts[0] = CaseSensitive ? Pattern.front() : First;
    Starts[1] = CaseSensitive ? Starts[0] : Upper(First);
    // LineHasMatch compares unfolded characters, so a space needs the empty cell's 0 here. Other
    // letters get their title case, which a few have apart from upper case: U+01C6 starts as
    // U+01C6, U+01C4 or U+01C5.
    Starts[2] = First == U' ' ? 0
                : CaseSensitive
                    ? Starts[0]
                    : static_cast<char32_t>(utf8proc_totitle(static_cast<utf8proc_int32_t>(First)));
}

char32_t TTermSearch::Fold(char32_t Ch) const {
    if (Ch == 0) return U' ';
    return CaseSensitive_ ? Ch : Lower(Ch);
}

// The end is also the column, from 1, of the last cell: three narrow characters matched at index 4
// return 7, for columns 5..7. A pattern that is not empty ends at 1 or more, which leaves 0 free
// for no match.
std::size_t TTermSearch::MatchAt(std::span<const TComTermChar> Cells, std::size_t Index) const {
    for (const char32_t Wanted : Folded) {
        while (Index < Cells.size() && (Cells[Index].Flags & kCellWideTail))
            ++Index;
        if (Index >= Cells.size() || Fold(Cells[Index].Ch) != Wanted) return 0;
        ++Index;
    }
    // A wide character matched last takes its right half along.
    while (Index < Cells.size() && (Cells[Index].Flags & kCellWideTail))
        ++Index;
    return Index;
}

bool TTermSearch::LineHasMatch(std::span<const TComTermChar> Cells) const {
    const char32_t A = Starts[0], B = Starts[1], C = Starts[2];
    const std::size_t Size = Cells.size();
    for (std::size_t Index = 0; Index < Size; ++Index) {
        const char32_t Ch = Cells[Index].Ch;
        // Right halves need no test here: MatchAt steps over them, and the same match begins at
        // the next cell, so the answer does not change.
        if ((Ch == A || Ch == B || Ch == C) && MatchAt(Cells, Index) != 0) return true;
    }
    return false;
}

std::vector<TTermSpan> TTermSearch::MatchesOn(const TComTermModel& Model, long long Line) const {
    std::vector<TTermSpan> Spans;
    if (Empty() || Line < Model.FirstLine() || Line > Model.LastLine()) return Spans;
    const std::span<const TComTermChar> Cells = Model.LineCells(Line);
    for (std::size_t Index = 0; Index < Cells.size();) {
        // From a right half MatchAt would step on to the next character, and the match would be
        // reported a column too early.
        const std::size_t End = (Cells[Index].Flags & kCellWideTail) ? 0 : MatchAt(Cells, Index);
        if (End == 0) {
            ++Index;
            continue;
        }
        Spans.push_back({static_cast<int>(Index) + 1, static_cast<int>(End)});
        // Matches do not overlap: "aa" in "aaaa" gives columns 1..2 and 3..4.
        Index = End;
    }
    return Spans;
}

long long TTermSearch::ScanLines(const TComTermModel& Model, long long First, long long Last,
                                 bool Forward) const {
    auto Scan = [&](long long From, long long To) -> long long {
        if (Forward) {
            for (long long Line = From; Line <= To; ++Line)
                if (LineHasMatch(Model.LineCells(Line))) return Line;
        } else {
            for (long long Line = To; Line >= From; --Line)
                if (LineHasMatch(Model.LineCells(Line))) return Line;
        }
        return 0;
    };
    const long long Count = Last - First + 1;
    if (Count <= 0) return 0;
    // Under 100000 lines the division gives at most 1 and the caller scans alone; 250001 lines
    // allow 5 threads. hardware_concurrency may return 0, hence the floor of 1.
    const unsigned Threads = static_cast<unsigned>(
        std::clamp<long long>(Count / kLinesPerThread, 1,
                              std::min(kMostThreads, std::max(1u, std::thread::hardware_concurrency()))));
    if (Threads == 1) return Scan(First, Last);
    // Each thread takes a stretch; the stretch nearest the start that has a match decides.
    std::vector<std::future<long long>> Stretches;
    // Rounded up so that the stretches cover the whole range: 250001 lines over 5 threads make
    // four of 50001 and a last one of 49997.
    const long long Each = (Count + Threads - 1) / Threads;
    for (unsigned Index = 0; Index < Threads; ++Index) {
        const long long From = First + Index * Each;
        const long long To = std::min(Last, From + Each - 1);
        Stretches.push_back(std::async(std::launch::async, Scan, From, To));
    }
    long long Found = 0;
    for (unsigned Index = 0; Index < Threads; ++Index) {
        const long long Line = Stretches[Forward ? Index : Threads - 1 - Index].get();
        // Later results are still waited for, as the running scans use this call's variables by
        // reference.
        if (Found == 0) Found = Line;
    }
    return Found;
}

TTermMatch TTermSearch::Find(const TComTermModel& Model, TTermTextPoint From, bool Forward) const {
    if (Empty()) return {};
    const long long First = Model.FirstLine();
    const long long Last = Model.LastLine();
    From.Line = std::clamp(From.Line, First, Last);
    auto OnLine = [&](long long Line, bool Ahead) -> TTermMatch {
        const std::vector<TTermSpan> Spans = MatchesOn(Model, Line);
        if (Forward) {
            // Strictly after From, so a search from the match just found moves on: with matches at
            // columns 3 and 9, From at 3 gives 9.
            for (const TTermSpan& Span : Spans)
                if (!Ahead || Span.Left > From.Column) return {Line, Span.Left, Span.Right - Span.Left + 1};
        } else {
            for (auto Span = Spans.rbegin(); Span != Spans.rend(); ++Span)
                if (!Ahead || Span->Left < From.Column)
                    return {Line, Span->Left, Span->Right - Span->Left + 1};
        }
        return {};
    };
    // The rest of From's line, then the lines beyond it to the end, then from the other end round
    // to From's line again (its part before From last).
    if (const TTermMatch Match = OnLine(From.Line, true); Match.Found()) return Match;
    long long Line =
        Forward ? ScanLines(Model, From.Line + 1, Last, true) : ScanLines(Model, First, From.Line - 1, false);
    // From's line is included again, so a text with a single match finds that same match each
    // time.
    if (Line == 0)
        Line = Forward ? ScanLines(Model, First, From.Line, true) : ScanLines(Model, From.Line, Last, false);
    if (Line == 0) return {};
    return OnLine(Line, false);
}
