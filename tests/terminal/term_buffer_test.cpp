// The screen buffer against a recording owner: cells, tab stops, line lengths, and the scrolls and
// erasures together with the cells they report as moved or emptied.

#include "terminal/term_buffer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One request of the buffer to its window.
struct PictureRequest {
    // The values index the names in PrintTo, so a new kind needs its name at the same place there.
    enum Kind { Portion, Scroll } What;
    TTermRect Rect;
    // Negative when the rows move up. It stays 0 for a Portion, which has no movement to compare.
    int Dy = 0;

    bool operator==(const PictureRequest&) const = default;
};

void PrintTo(const PictureRequest& Request, std::ostream* Out) {
    static const char* Names[] = {"InvalidatePortion", "ScrollCells"};
    *Out << Names[Request.What] << "{" << Request.Rect.Left << "," << Request.Rect.Top << ","
         << Request.Rect.Right << "," << Request.Rect.Bottom << "} dy " << Request.Dy;
}

// Stands in for the window: it supplies the grid's size and keeps the requests in the order they
// came. The size is in plain fields, so a test can change it and call Init to have the buffer take
// it up.
class RecordingOwner : public TComTermBufferOwner {
  public:
    int ColumnCount = 80;
    int RowCount = 24;
    std::vector<PictureRequest> Requests;

    int Columns() const override { return ColumnCount; }
    int Rows() const override { return RowCount; }
    void InvalidatePortion(const TTermRect& Cells) override {
        Requests.push_back({PictureRequest::Portion, Cells});
    }
    void ScrollCells(const TTermRect& Cells, int RowsMoved) override {
        Requests.push_back({PictureRequest::Scroll, Cells, RowsMoved});
    }
};

// The cast through unsigned char keeps a character above 127 from turning into a huge code where
// char is signed.
TComTermChar Cell(char Ch) {
    return {static_cast<unsigned char>(Ch), 0xFFFFFF, 0x000000, false};
}

class TermBufferTest : public testing::Test {
  protected:
    void SetUp() override { Buffer.Init(); }

    // Row Y filled with the letter 'A' + Y - 1, so every row is told apart after a scroll.
    void FillRows() {
        // With 24 rows the letters run from A to X. SetChar asks nothing of the owner, so the
        // tests can expect the request list to hold only what the scroll or erasure after it
        // added.
        for (int Y = 1; Y <= Owner.RowCount; ++Y)
            for (int X = 1; X <= Owner.ColumnCount; ++X)
                Buffer.SetChar(X, Y, Cell(static_cast<char>('A' + Y - 1)));
    }

    // The row as text, an empty cell as '.'.
    std::string RowText(int Y) const {
        std::string Text;
        for (int X = 1; X <= Owner.ColumnCount; ++X) {
            // The tests write plain ASCII, so a char is wide enough for the cell's character.
            const char Ch = Buffer.GetChar(X, Y).Ch;
            Text += Ch == 0 ? '.' : Ch;
        }
        return Text;
    }

    // Stricter than a row of dots from RowText: colours or an underline left in a cell without a
    // character also make it fail.
    bool RowIsEmpty(int Y) const {
        for (int X = 1; X <= Owner.ColumnCount; ++X)
            if (!(Buffer.GetChar(X, Y) == TComTermChar{})) return false;
        return true;
    }

    // Must be declared before Buffer, which is constructed with a reference to it; members are
    // built in the order of their declaration.
    RecordingOwner Owner;
    TComTermBuffer Buffer{Owner};
};

TEST_F(TermBufferTest, InitMakesAnEmptyGridOfTheOwnersSize) {
    for (int Y = 1; Y <= 24; ++Y)
        ASSERT_TRUE(RowIsEmpty(Y)) << "row " << Y;
    EXPECT_EQ(Buffer.GetLastLine(), 0);
    EXPECT_TRUE(Owner.Requests.empty());
}

TEST_F(TermBufferTest, CellsAreStoredWholeAndApart) {
    const TComTermChar Written{'x', 0x123456, 0x654321, true};
    // The last column of row 1 is next to the first of row 2 in a row-major grid, so a slip of one
    // in the index would show up in a neighbour checked below.
    Buffer.SetChar(80, 1, Written);
    EXPECT_EQ(Buffer.GetChar(80, 1), Written);
    EXPECT_EQ(Buffer.GetChar(1, 2), TComTermChar{});
    EXPECT_EQ(Buffer.GetChar(79, 1), TComTermChar{});
    Buffer.SetChar(80, 24, Written);
    EXPECT_EQ(Buffer.GetChar(80, 24), Written);
}

struct TabCase {
    int Columns;
    int From;
    int Expected;
};

// The search includes the starting column: from 9 the answer is 9, from 10 it is 17. A result of 0
// means that no stop is left within the width. At 80 columns the last stop is 73, so 74 gives 0,
// as does column 81 beyond the grid.
TEST(TermBufferTabs, DefaultStopsEveryEighthColumn) {
    const TabCase Cases[] = {
        {80, 1, 1},  {80, 2, 9},  {80, 9, 9},  {80, 10, 17},    {80, 73, 73},    {80, 74, 0},
        {80, 80, 0}, {80, 81, 0}, {132, 2, 9}, {132, 128, 129}, {132, 129, 129}, {132, 130, 0},
        {2, 1, 1},   {2, 2, 0},   {9, 2, 9},   {256, 250, 0},
    };
    for (const TabCase& Case : Cases) {
        // A fresh pair for each case, since the default stops depend on the width that the owner
        // reports at Init.
        RecordingOwner Owner;
        Owner.ColumnCount = Case.Columns;
        TComTermBuffer Buffer(Owner);
        Buffer.Init();
        EXPECT_EQ(Buffer.NextTab(Case.From), Case.Expected)
            << Case.Columns << " columns, NextTab(" << Case.From << ")";
    }
}

TEST_F(TermBufferTest, TabStopsAreSetClearedAndWalked) {
    Buffer.ClearAllTabs();
    EXPECT_EQ(Buffer.NextTab(1), 0);
    Buffer.SetTab(40, true);
    EXPECT_TRUE(Buffer.GetTab(40));
    EXPECT_EQ(Buffer.NextTab(1), 40);
    // Column 41 is just past the only stop, and the search does not wrap round to it.
    EXPECT_EQ(Buffer.NextTab(41), 0);
    Buffer.SetTab(80, true);
    EXPECT_EQ(Buffer.NextTab(41), 80);
    Buffer.SetTab(40, false);
    EXPECT_FALSE(Buffer.GetTab(40));
    EXPECT_EQ(Buffer.NextTab(1), 80);
}

TEST_F(TermBufferTest, InitDiscardsTextAndTabStopsSetSince) {
    FillRows();
    Buffer.ClearAllTabs();
    Buffer.SetTab(5, true);
    Buffer.Init();
    EXPECT_EQ(Buffer.GetLastLine(), 0);
    EXPECT_FALSE(Buffer.GetTab(5));
    // The default stops are back too: the search from 2 finds 9, not the 5 set before.
    EXPECT_EQ(Buffer.NextTab(2), 9);
}

// Grows the grid and then shrinks it, writing to the far corner each time. At 132 columns the last
// default stop is 129, so the search from 130 finds none.
TEST_F(TermBufferTest, InitFollowsTheOwnersNewSize) {
    Owner.ColumnCount = 132;
    Owner.RowCount = 100;
    Buffer.Init();
    Buffer.SetChar(132, 100, Cell('z'));
    EXPECT_EQ(Buffer.GetLineLength(100), 132);
    EXPECT_EQ(Buffer.GetLastLine(), 100);
    EXPECT_EQ(Buffer.NextTab(130), 0);
    Owner.ColumnCount = 2;
    Owner.RowCount = 2;
    Buffer.Init();
    Buffer.SetChar(2, 2, Cell('z'));
    EXPECT_EQ(Buffer.GetLastLine(), 2);
    EXPECT_EQ(Buffer.GetLineLength(2), 2);
}

TEST_F(TermBufferTest, LineLengthIsTheLastColumnWithACharacter) {
    EXPECT_EQ(Buffer.GetLineLength(7), 0);
    Buffer.SetChar(3, 7, Cell('a'));
    Buffer.SetChar(10, 7, Cell('b'));
    // The length is a column number, not a count: two characters, in columns 3 and 10, give 10.
    EXPECT_EQ(Buffer.GetLineLength(7), 10);
    Buffer.SetChar(80, 8, Cell('c'));
    EXPECT_EQ(Buffer.GetLineLength(8), 80);
    // Colours or underline without a character still leave the cell empty for the length.
    Buffer.SetChar(20, 9, {0, 0xFFFFFF, 0xFF0000, true});
    EXPECT_EQ(Buffer.GetLineLength(9), 0);
    // A space is a character.
    Buffer.SetChar(1, 10, Cell(' '));
    EXPECT_EQ(Buffer.GetLineLength(10), 1);
}

TEST_F(TermBufferTest, LastLineIsTheLowestRowWithText) {
    Buffer.SetChar(1, 5, Cell('a'));
    EXPECT_EQ(Buffer.GetLastLine(), 5);
    Buffer.SetChar(1, 2, Cell('a'));
    // A later write higher up does not change the answer.
    EXPECT_EQ(Buffer.GetLastLine(), 5);
    Buffer.SetChar(80, 24, Cell('a'));
    EXPECT_EQ(Buffer.GetLastLine(), 24);
}

TEST_F(TermBufferTest, ScrollDownDiscardsTheFirstRowAndLeavesTheLastEmpty) {
    FillRows();
    // Tab stops belong to columns, so a scroll must leave them where they are.
    Buffer.SetTab(5, true);
    Buffer.ScrollDown();
    for (int Y = 1; Y < 24; ++Y)
        ASSERT_EQ(RowText(Y), std::string(80, static_cast<char>('A' + Y))) << "row " << Y;
    EXPECT_TRUE(RowIsEmpty(24));
    EXPECT_TRUE(Buffer.GetTab(5));
    EXPECT_EQ(Buffer.NextTab(2), 5);
    // Every row of the grid moves up by one.
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Scroll, {1, 1, 80, 24}, -1}}));
}

TEST_F(TermBufferTest, ScrollUpDiscardsTheLastRowAndLeavesTheFirstEmpty) {
    FillRows();
    Buffer.SetTab(5, true);
    Buffer.ScrollUp();
    EXPECT_TRUE(RowIsEmpty(1));
    for (int Y = 2; Y <= 24; ++Y)
        ASSERT_EQ(RowText(Y), std::string(80, static_cast<char>('A' + Y - 2))) << "row " << Y;
    EXPECT_TRUE(Buffer.GetTab(5));
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Scroll, {1, 1, 80, 24}, 1}}));
}

// Region rows 3 to 5 start as C, D, E. Scrolling down drops C and leaves D, E, empty; scrolling up
// then drops that empty row and gives empty, D, E. C does not come back, and rows 2 and 6 keep
// their text throughout.
TEST_F(TermBufferTest, ScrollMovesOnlyTheScrollRegionAndReportsIt) {
    FillRows();
    Buffer.SetScrollRegion(3, 5);
    Buffer.ScrollDown();
    EXPECT_EQ(RowText(2), std::string(80, 'B'));
    EXPECT_EQ(RowText(3), std::string(80, 'D'));
    EXPECT_EQ(RowText(4), std::string(80, 'E'));
    EXPECT_TRUE(RowIsEmpty(5));
    EXPECT_EQ(RowText(6), std::string(80, 'F'));
    Buffer.ScrollUp();
    EXPECT_TRUE(RowIsEmpty(3));
    EXPECT_EQ(RowText(4), std::string(80, 'D'));
    EXPECT_EQ(RowText(5), std::string(80, 'E'));
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Scroll, {1, 3, 80, 5}, -1},
                                                           {PictureRequest::Scroll, {1, 3, 80, 5}, 1}}));
    // Init also widens the region to the whole grid again.
    Buffer.Init();
    EXPECT_EQ(Buffer.ScrollRegionTop(), 1);
    EXPECT_EQ(Buffer.ScrollRegionBottom(), 24);
}

TEST_F(TermBufferTest, EraseLineFromTheFirstColumnEmptiesTheRow) {
    FillRows();
    Buffer.EraseLine(1, 5);
    EXPECT_TRUE(RowIsEmpty(5));
    EXPECT_EQ(RowText(4), std::string(80, 'D'));
    EXPECT_EQ(RowText(6), std::string(80, 'F'));
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Portion, {1, 5, 80, 5}}}));
}

TEST_F(TermBufferTest, EraseLineFromTheLastColumnEmptiesOneCell) {
    FillRows();
    Buffer.EraseLine(80, 24);
    // The starting column is itself erased: 79 letters remain and column 80 is empty.
    EXPECT_EQ(RowText(24), std::string(79, 'X') + ".");
    EXPECT_EQ(Buffer.GetLineLength(24), 79);
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Portion, {80, 24, 80, 24}}}));
}

TEST_F(TermBufferTest, EraseScreenFromHomeEmptiesTheGrid) {
    FillRows();
    Buffer.EraseScreen(1, 1);
    EXPECT_EQ(Buffer.GetLastLine(), 0);
    // An erasure is reported in two parts: the rest of the starting row, then the full rows below
    // as one rectangle.
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Portion, {1, 1, 80, 1}},
                                                           {PictureRequest::Portion, {1, 2, 80, 24}}}));
}

TEST_F(TermBufferTest, EraseScreenFromMidRowKeepsWhatComesBefore) {
    FillRows();
    Buffer.EraseScreen(5, 3);
    EXPECT_EQ(RowText(1), std::string(80, 'A'));
    EXPECT_EQ(RowText(2), std::string(80, 'B'));
    // Column 5 is the first to go, which leaves four letters and 80 - 4 = 76 empty cells.
    EXPECT_EQ(RowText(3), "CCCC" + std::string(76, '.'));
    for (int Y = 4; Y <= 24; ++Y)
        ASSERT_TRUE(RowIsEmpty(Y)) << "row " << Y;
    // Every emptied cell is repainted, so none shows a leftover character.
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Portion, {5, 3, 80, 3}},
                                                           {PictureRequest::Portion, {1, 4, 80, 24}}}));
}

TEST_F(TermBufferTest, EraseScreenOnTheLastRowRepaintsOnlyThatRow) {
    FillRows();
    Buffer.EraseScreen(80, 24);
    EXPECT_EQ(Buffer.GetLineLength(24), 79);
    EXPECT_EQ(Buffer.GetLineLength(23), 80);
    // There are no rows below, so the second rectangle must not be sent at all, not even an empty
    // one.
    EXPECT_EQ(Owner.Requests, (std::vector<PictureRequest>{{PictureRequest::Portion, {80, 24, 80, 24}}}));
}

// Rows move by their starts, not their cells, so scrolls in both directions, writes and erasures
// interleaved must still leave exactly what a plain row-by-row model holds.
TEST(TermBufferModel, InterleavedScrollsWritesAndErasuresMatchAPlainModel) {
    RecordingOwner Owner;
    // A small grid makes thousands of steps scroll through it many times over, so row starts that
    // wrap round are met often.
    Owner.ColumnCount = 7;
    Owner.RowCount = 5;
    TComTermBuffer Buffer(Owner);
    Buffer.Init();
    std::vector<std::string> Model(5, std::string(7, '.'));
    // A fixed seed repeats the same steps in each run, so a step number in a failure can be
    // reached again.
    std::uint32_t Seed = 12345;
    auto Next = [&Seed](std::uint32_t Below) {
        Seed = Seed * 1103515245u + 12345u;
        // Takes the upper bits because the low bits of such a generator repeat after short
        // periods. The unsigned multiplication wraps by design.
        return (Seed >> 16) % Below;
    };
    for (int Step = 0; Step < 5000; ++Step) {
        const int X = 1 + static_cast<int>(Next(7));
        const int Y = 1 + static_cast<int>(Next(5));
        switch (Next(6)) {
        // Writes get two of the six cases, to keep text on the grid for the scrolls and erasures
        // to act on.
        case 0:
        case 1: {
            const char Ch = static_cast<char>('a' + Next(26));
            Buffer.SetChar(X, Y, Cell(Ch));
            Model[Y - 1][X - 1] = Ch;
            break;
        }
        case 2:
            Buffer.ScrollDown();
            Model.erase(Model.begin());
            Model.push_back(std::string(7, '.'));
            break;
        case 3:
            Buffer.ScrollUp();
            Model.pop_back();
            Model.insert(Model.begin(), std::string(7, '.'));
            break;
        case 4:
            Buffer.EraseLine(X, Y);
            // Replaces columns X to 7, which are 8 - X cells: from X = 3 it is five dots. The row
            // keeps its seven characters.
            Model[Y - 1].replace(X - 1, std::string::npos, 8 - X, '.');
            break;
        case 5:
            // One in eight of these draws goes on to erase, about one step in 48.
            if (Next(8) != 0) break; // rarely, or the grid would stay empty
            Buffer.EraseScreen(X, Y);
            Model[Y - 1].replace(X - 1, std::string::npos, 8 - X, '.');
            // The model counts rows from 0, so index Y is the row just below row Y.
            for (int Below = Y; Below < 5; ++Below)
                Model[Below] = std::string(7, '.');
            break;
        }
        // Checks the whole grid after each step, so the failure names the first step that went
        // wrong.
        for (int Row = 1; Row <= 5; ++Row) {
            std::string Text;
            for (int Column = 1; Column <= 7; ++Column) {
                const char Ch = Buffer.GetChar(Column, Row).Ch;
                Text += Ch == 0 ? '.' : Ch;
            }
            ASSERT_EQ(Text, Model[Row - 1]) << "row " << Row << " after step " << Step;
            // Only lower-case letters are written, so a dot can only mean an empty cell. The index
            // found counts from 0; one more is the column, and a row of dots has length 0.
            const auto Last = Model[Row - 1].find_last_not_of('.');
            ASSERT_EQ(Buffer.GetLineLength(Row), Last == std::string::npos ? 0 : static_cast<int>(Last) + 1);
        }
    }
}

} // namespace
