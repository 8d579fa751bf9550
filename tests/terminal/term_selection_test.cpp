// The selection over the model's lines: what each unit selects and the text it copies, and how it
// follows the text when new data scrolls it or writes over it.
#include "terminal/term_selection.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// WrapLines is on because some cases run past column 20 and expect the rest on the next row. Row
// turns a 1-based screen row into an absolute line; 0 and negative rows reach into the history.
// Its result goes stale once a write scrolls the screen, so take it just before use.
struct SelectionModel {
    explicit SelectionModel(TTermEmulation Emulation = teVT100orANSI, int Columns = 20, int Rows = 4)
        : Model(Columns, Rows) {
        Model.SetDecoder(TComTermModel::MakeDecoder(Emulation));
        Model.WrapLines = true;
        Model.SetHistoryLimit(100);
    }
    void Write(const std::string& Bytes) { Model.Write(Bytes.data(), Bytes.size()); }
    // Screen row Y's line.
    long long Row(int Y) const { return Model.LinesOffTop() + Y; }
    TComTermModel Model;
};

// Turns the copied text into bytes, so the cases can state what they expect as plain string
// literals.
std::string Utf8(const std::u32string& Text) {
    std::string Out;
    for (const char32_t Ch : Text) {
        if (Ch < 0x80) {
            Out.push_back(static_cast<char>(Ch));
        } else if (Ch < 0x800) {
            // Two bytes carry 5 + 6 bits: U+00FC gives 0xC0 | 3 = 0xC3 and 0x80 | 0x3C = 0xBC.
            Out.push_back(static_cast<char>(0xC0 | (Ch >> 6)));
            Out.push_back(static_cast<char>(0x80 | (Ch & 0x3F)));
        } else {
            // Three bytes carry 4 + 6 + 6 bits: U+6F22 gives E6 BC A2.
            Out.push_back(static_cast<char>(0xE0 | (Ch >> 12)));
            Out.push_back(static_cast<char>(0x80 | ((Ch >> 6) & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | (Ch & 0x3F)));
        }
    }
    return Out;
}

TEST(TermSelectionTest, EachUnitSelectsItsTextAndCopiesItAsShown) {
    struct Case {
        const char* title;
        TTermEmulation emulation;
        std::string stream;
        TSelectionUnit unit;
        TTermTextPoint from; // screen rows; for characters the boundaries before the columns
        TTermTextPoint to;
        std::string text;
    };
    // Columns count cells from 1. For characters a point is the boundary before its column, so {1,
    // 1} to {1, 6} takes cells 1 to 5, and column 21 is the boundary after the last of 20 cells.
    // For words and lines the point names a cell inside the unit. In the wrap case the word begins
    // at column 18, fills the row to column 20 and goes on with "defgh" on row 2. In the last case
    // column 4 is the right half of the first wide character, and the whole word is still taken.
    const Case cases[] = {
        {"a drag selects the characters between two boundaries",
         teVT100orANSI,
         "hello world",
         TSelectionUnit::Character,
         {1, 1},
         {1, 6},
         "hello"},
        {"dragged backwards the same",
         teVT100orANSI,
         "hello world",
         TSelectionUnit::Character,
         {1, 6},
         {1, 1},
         "hello"},
        {"trailing blanks of a row are dropped, rows end in a line break",
         teVT100orANSI,
         "hello world\r\nsecond",
         TSelectionUnit::Character,
         {1, 7},
         {2, 21},
         "world\nsecond"},
        {"a wrapped line joins without a break",
         teVT100orANSI,
         "abcdefghijklmnopqrstuvwxy",
         TSelectionUnit::Line,
         {2, 3},
         {2, 3},
         "abcdefghijklmnopqrstuvwxy"},
        {"a line ends where the device ended it",
         teVT100orANSI,
         "one  \r\ntwo",
         TSelectionUnit::Line,
         {1, 1},
         {1, 1},
         "one"},
        {"a word: letters, digits and underscore",
         teVT100orANSI,
         "ls foo_bar9,baz ///x",
         TSelectionUnit::Word,
         {1, 6},
         {1, 6},
         "foo_bar9"},
        {"a run of one mark is a word of its own",
         teVT100orANSI,
         "ls foo_bar9,baz ///x",
         TSelectionUnit::Word,
         {1, 18},
         {1, 18},
         "///"},
        {"a word goes on across a wrap",
         teVT100orANSI,
         "0123456789012345 abcdefgh",
         TSelectionUnit::Word,
         {1, 19},
         {1, 19},
         "abcdefgh"},
        {"words extend to the word dragged to",
         teVT100orANSI,
         "one two three",
         TSelectionUnit::Word,
         {1, 6},
         {1, 10},
         "two three"},
        {"Latin-1 as shown",
         teVT100orANSI,
         "gr\xFC\xDF",
         TSelectionUnit::Word,
         {1, 1},
         {1, 1},
         "gr\u00fc\u00df"},
        {"a wide character is copied once",
         teXterm,
         "a\u6f22\u5b57b c",
         TSelectionUnit::Character,
         {1, 2},
         {1, 6},
         "\u6f22\u5b57"},
        {"combining marks go with their character",
         teXterm,
         "caq\u0301 au",
         TSelectionUnit::Word,
         {1, 2},
         {1, 2},
         "caq\u0301"},
        {"a word of wide characters",
         teXterm,
         "x \u6f22\u5b57 y",
         TSelectionUnit::Word,
         {1, 4},
         {1, 4},
         "\u6f22\u5b57"},
    };
    for (const Case& c : cases) {
        SelectionModel Terminal(c.emulation);
        Terminal.Write(c.stream);
        TTermSelection Selection;
        Selection.Start(Terminal.Model, {Terminal.Row(static_cast<int>(c.from.Line)), c.from.Column}, c.unit);
        // Extending to the starting point stands for a click: a word or line is then selected
        // whole, while words dragged further grow to include the word at the other end.
        Selection.Extend(Terminal.Model, {Terminal.Row(static_cast<int>(c.to.Line)), c.to.Column});
        EXPECT_EQ(Utf8(Selection.Text(Terminal.Model)), c.text) << c.title;
    }
}

TEST(TermSelectionTest, APressAloneSelectsNothingAndSelectAllTakesTheHistoryToo) {
    SelectionModel Terminal;
    Terminal.Write("L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6");
    TTermSelection Selection;
    Selection.Start(Terminal.Model, {Terminal.Row(1), 2}, TSelectionUnit::Character);
    // Both ends are the same boundary, with no cell between them, so the character selection is
    // empty.
    Selection.Extend(Terminal.Model, {Terminal.Row(1), 2});
    EXPECT_TRUE(Selection.Empty());
    Selection.SelectAll(Terminal.Model);
    EXPECT_EQ(Utf8(Selection.Text(Terminal.Model)), "L1\nL2\nL3\nL4\nL5\nL6");
}

TEST(TermSelectionTest, ADragIntoTheHistorySelectsKeptRows) {
    SelectionModel Terminal;
    Terminal.Write("L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6");
    // Six lines on four rows: L1 and L2 are kept, L3 to L6 are on the screen.
    ASSERT_EQ(Terminal.Model.History().Size(), 2);
    TTermSelection Selection;
    // Screen row 2 is L4, and column 3 is the boundary after its two characters. The drag goes
    // upwards from there, so the start is the later end of the selected text.
    Selection.Start(Terminal.Model, {Terminal.Row(2), 3}, TSelectionUnit::Character);
    Selection.Extend(Terminal.Model, {Terminal.Row(-1), 1}); // the oldest kept row
    EXPECT_EQ(Utf8(Selection.Text(Terminal.Model)), "L1\nL2\nL3\nL4");
}

TEST(TermSelectionTest, TheSelectionStaysOnItsTextAsItScrollsAndGoesWhenItIsOverwritten) {
    struct Case {
        const char* title;
        std::string after;
        bool stays;
    };
    // The selected line is on row 2 of 4 and the cursor on row 3, so the first line break only
    // moves to row 4 and later ones scroll. In the second case five breaks scroll four times,
    // which takes the line off the screen. Scrolling up keeps the selection, as the text keeps its
    // absolute line; writing, erasing or a reverse scroll changes what that line holds and ends
    // it.
    const Case cases[] = {
        {"new lines scroll it up the screen", "\r\nmore\r\n", true},
        {"new lines scroll it into the history", "\r\n1\r\n2\r\n3\r\n4\r\n5", true},
        {"text elsewhere leaves it", "\x1b[4;1Hother", true},
        {"a character over it", "\x1b[2;2HX", false},
        {"an erase of its row", "\x1b[2;1H\x1b[K", false},
        {"the screen cleared", "\x1b[2J", false},
        {"the history emptied after it scrolled there", "\r\n1\r\n2\r\n3\r\n4\x1b[3J", false},
        {"a reverse scroll moves the text under it", "\x1b[1;1H\x1bM", false},
    };
    for (const Case& c : cases) {
        SelectionModel Terminal(teXterm);
        Terminal.Write("top\r\nselected line\r\nbelow");
        TTermSelection Selection;
        Selection.Start(Terminal.Model, {Terminal.Row(2), 1}, TSelectionUnit::Line);
        ASSERT_EQ(Utf8(Selection.Text(Terminal.Model)), "selected line");
        Terminal.Write(c.after);
        // Follow returns true when it has dropped the selection and false when the selection still
        // stands, hence the negation. It runs after the write and before the selection is asked
        // for its state.
        EXPECT_EQ(Selection.Follow(Terminal.Model), !c.stays) << c.title;
        EXPECT_EQ(Selection.Empty(), !c.stays) << c.title;
        if (c.stays) {
            EXPECT_EQ(Utf8(Selection.Text(Terminal.Model)), "selected line") << c.title;
            // A second write and Follow show that the first one left the selection ready to be
            // followed again, even when this output scrolls it further.
            Terminal.Write("\r\nagain\r\n");
            EXPECT_FALSE(Selection.Follow(Terminal.Model)) << c.title << ": once more";
        }
    }
}

} // namespace

namespace {

// Regression: a selection whose oldest rows the history dropped before the next frame read rows
// that were no longer kept.
TEST(TermSelectionTest, RowsTheHistoryDroppedGiveNoText) {
    SelectionModel Terminal;
    // Replaces the fixture's limit of 100 before anything is written, so three further lines are
    // enough to push out selected rows.
    Terminal.Model.SetHistoryLimit(2);
    Terminal.Write("L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6");
    TTermSelection Selection;
    Selection.SelectAll(Terminal.Model);
    // Now L6 to L9 are on the screen and L4 and L5 are kept; L1 to L3, the start of the selection,
    // are gone.
    Terminal.Write("\r\nL7\r\nL8\r\nL9");
    // Text is asked before Follow on purpose, while the selection still names the dropped rows. It
    // gives nothing at all, not the part from L4 to L6 that is still there. Follow then reports
    // the selection as dropped.
    EXPECT_EQ(Selection.Text(Terminal.Model), U"");
    EXPECT_TRUE(Selection.Follow(Terminal.Model));
}

} // namespace
