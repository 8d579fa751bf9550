// Finding text in the kept rows and on the screen: forward and back from a place, round the ends,
// case, wide characters, and every match of a line.
#include "terminal/term_search.h"

#include <gtest/gtest.h>
#include <string>

// gtest prints a match so.
std::ostream& operator<<(std::ostream& Out, const TTermMatch& Match);
// Stands in the global namespace, not in the unnamed one below, so that gtest's printer finds it
// by argument-dependent lookup; without it a failed comparison would show the match as raw bytes.
std::ostream& operator<<(std::ostream& Out, const TTermMatch& Match) {
    return Out << "{line " << Match.Line << ", column " << Match.Column << ", " << Match.Length << " cells}";
}

namespace {

// The decoder and the history limit are set before the one Write, so the stream is decoded under
// the chosen emulation and the rows it scrolls off are kept for the search.
struct SearchModel {
    explicit SearchModel(const std::string& Stream, TTermEmulation Emulation = teVT100orANSI) : Model(20, 4) {
        Model.SetDecoder(TComTermModel::MakeDecoder(Emulation));
        Model.SetHistoryLimit(1000);
        Model.Write(Stream.data(), Stream.size());
    }
    TComTermModel Model;
};

TEST(TermSearchTest, FindsForwardAndBackFromAPlaceAndRoundTheEnds) {
    // Lines 1..3 are kept rows, 4..7 the screen.
    const SearchModel Text("alpha\r\nerror one\r\nbeta\r\nError two\r\ngamma\r\nerrors: ERROR\r\nend");
    // Seven lines on four rows leave 7 - 4 = 3 in the history. The cases name absolute lines, so
    // these counts have to hold first.
    ASSERT_EQ(Text.Model.FirstLine(), 1);
    ASSERT_EQ(Text.Model.History().Size(), 3);
    struct Case {
        const char* title;
        std::u32string pattern;
        bool caseSensitive;
        TTermTextPoint from;
        bool forward;
        TTermMatch match;
    };
    // A match that begins at the starting place is passed over: back from {6, 9} gives column 1 of
    // the same line, not column 9 again. It comes up only after a full round, as "gamma" does.
    const Case cases[] = {
        {"back from the end: the last on the screen", U"error", false, {7, 4}, false, {6, 9, 5}},
        {"back again: earlier on its line", U"error", false, {6, 9}, false, {6, 1, 5}},
        {"back into the history", U"error", false, {4, 1}, false, {2, 1, 5}},
        {"back past the top goes on from the end", U"error", false, {2, 1}, false, {6, 9, 5}},
        {"forward from the history onto the screen", U"error", false, {2, 1}, true, {4, 1, 5}},
        {"forward past the end goes on from the top", U"error", false, {6, 9}, true, {2, 1, 5}},
        {"case is kept when asked", U"Error", true, {7, 1}, false, {4, 1, 5}},
        {"the only match is found again", U"gamma", false, {5, 1}, true, {5, 1, 5}},
        {"nothing found", U"delta", false, {7, 1}, false, {}},
    };
    for (const Case& c : cases) {
        TTermSearch Search;
        Search.SetPattern(c.pattern, c.caseSensitive);
        EXPECT_EQ(Search.Find(Text.Model, c.from, c.forward), c.match) << c.title;
    }
}

TEST(TermSearchTest, EveryMatchOfALineWideCharactersAndUnicodeCase) {
    // The first word takes cells 1 to 5, the two wide characters 7 to 10, and the second word 12
    // to 16. The lower-case pattern also finds the capital, as SetPattern ignores case here
    // without a second argument.
    const SearchModel Text("\xc3\x84rger \u6f22\u5b57 \xc3\xa4rger\r\n", teXterm);
    TTermSearch Search;
    Search.SetPattern(U"\u00e4rger");
    const std::vector<TTermSpan> Spans = Search.MatchesOn(Text.Model, 1);
    ASSERT_EQ(Spans.size(), 2u);
    EXPECT_EQ(Spans[0], (TTermSpan{1, 5}));
    EXPECT_EQ(Spans[1], (TTermSpan{12, 16})) << "the wide characters take two cells each";
    Search.SetPattern(U"\u6f22\u5b57");
    EXPECT_EQ(Search.Find(Text.Model, {1, 1}, true), (TTermMatch{1, 7, 4}));

    // The escape sequence moves the cursor two cells right without writing, so b is in cell 2,
    // cells 3 and 4 stay empty, and c is in cell 5.
    const SearchModel Gap("ab\x1b[2Ccd");
    Search.SetPattern(U"b  c");
    EXPECT_EQ(Search.MatchesOn(Gap.Model, 1), (std::vector<TTermSpan>{{2, 5}})) << "empty cells match spaces";
}

TEST(TermSearchTest, ALongHistoryIsSearchedInStretchesAndTheNearestMatchWins) {
    std::string Stream;
    for (int Line = 1; Line <= 240000; ++Line)
        Stream += Line == 1000 || Line == 200000 ? "needle\r\n" : "hay\r\n";
    TComTermModel Model(20, 4);
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    Model.SetHistoryLimit(1000000);
    Model.Write(Stream.data(), Stream.size());
    TTermSearch Search;
    Search.SetPattern(U"NEEDLE");
    const long long Last = Model.LastLine();
    EXPECT_EQ(Search.Find(Model, {Last, 1}, false).Line, 200000);
    // The start is itself a match and is skipped, so the search has to cross 199000 lines to the
    // other one.
    EXPECT_EQ(Search.Find(Model, {200000, 1}, false).Line, 1000);
    EXPECT_EQ(Search.Find(Model, {1, 1}, true).Line, 1000);
    EXPECT_EQ(Search.Find(Model, {1000, 1}, true).Line, 200000);
}

} // namespace
