// The terminal's receiving side: received blocks onto the screen, the caret, commands, attributes,
// modes and the answers that reach the device.
#include "tests/terminal/terminal_fixture.h"

#include <vector>

namespace {

// Feeds received bytes to the terminal and checks what they leave behind: caret, cell text,
// colours, modes, grid size and the answers sent back over the port. A table of CaretCase entries
// covers pure caret movement, from a start position through a block of bytes to an end position.
// The single tests after it cover wrapping, scrolling, erasing, tabs, attributes and the handlers.
// Most of them feed text through Receive(), and some call the terminal's methods directly to set
// up a state or to reach a command without its sequence.
struct CaretCase {
    const char* Title;
    TTermPoint Start;
    std::string Bytes;
    TTermPoint Expected;
};

class CaretMovement : public TerminalTest, public ::testing::WithParamInterface<CaretCase> {};

// Points are written as column, then row, while the sequences name the row first: ESC [ 10;20H
// ends at {20, 10}. X and Y are compared separately so that a failure shows which of them is
// wrong.
TEST_P(CaretMovement, EndsWhereTheBytesPutIt) {
    const CaretCase& Case = GetParam();
    terminal->MoveCaret(Case.Start.X, Case.Start.Y);
    Receive(Case.Bytes);
    EXPECT_EQ(Caret().X, Case.Expected.X) << Case.Title;
    EXPECT_EQ(Caret().Y, Case.Expected.Y) << Case.Title;
}

// The tab cases rest on stops every eight columns: 1, 9, 17 and so on up to 73. From 72 the next
// stop is 73; from 73 there is none in an 80-column grid, so the caret stays. The split sequence
// joins "[1" and "0;2" and "0H" into row 10, column 20.
INSTANTIATE_TEST_SUITE_P(
    Vt100, CaretMovement,
    ::testing::Values(
        CaretCase{"CUP row 10 column 20", {1, 1}, Esc("[10;20H"), {20, 10}},
        CaretCase{"CUP beyond the grid stops at the edge", {1, 1}, Esc("[99;99H"), {80, 24}},
        CaretCase{"CUP without parameters goes home", {30, 12}, Esc("[H"), {1, 1}},
        CaretCase{"CUU 0 does not move", {5, 5}, Esc("[0A"), {5, 5}},
        CaretCase{"CUU stops on row 1", {5, 5}, Esc("[9A"), {5, 1}},
        CaretCase{"CUB stops in column 1", {3, 5}, Esc("[9D"), {1, 5}},
        CaretCase{"CUF without a number moves one", {3, 5}, Esc("[C"), {4, 5}},
        CaretCase{"a line feed keeps the column", {7, 3}, "\n", {7, 4}},
        CaretCase{"a form feed is a line feed", {7, 3}, "\f", {7, 4}},
        CaretCase{"a carriage return goes to column 1", {7, 3}, "\r", {1, 3}},
        CaretCase{"a backspace moves left without erasing", {7, 3}, "\b", {6, 3}},
        CaretCase{"a backspace in column 1 stays", {1, 3}, "\b", {1, 3}},
        CaretCase{"a tab goes to the next stop", {1, 3}, "\t", {9, 3}},
        CaretCase{"a tab from column 73 has no stop left", {73, 3}, "\t", {73, 3}},
        CaretCase{"a tab from column 72 reaches 73", {72, 3}, "\t", {73, 3}},
        CaretCase{"the bell does nothing", {7, 3}, "\a", {7, 3}},
        CaretCase{"a sequence split across blocks still moves", {1, 1}, Esc("[1") + "0;2" + "0H", {20, 10}},
        CaretCase{"save and restore the caret", {4, 6}, Esc("7") + Esc("[20;30H") + Esc("8"), {4, 6}}),
    [](const ::testing::TestParamInfo<CaretCase>& Info) { return "Case" + std::to_string(Info.index); });

// The wrap happens as soon as column 80 is filled, not when the next character comes. The caret is
// therefore on row 6 before the carriage return and line feed arrive, and these move it on to row
// 7 and leave row 6 empty.
TEST_F(TerminalTest, EightyCharactersWithWrapLinesLeaveTheCaretOnTheNextLine) {
    terminal->SetWrapLines(true);
    terminal->MoveCaret(1, 5);
    Receive(std::string(80, 'x'));
    EXPECT_EQ(Caret(), (TTermPoint{1, 6}));
    Receive("\r\n");
    EXPECT_EQ(Caret(), (TTermPoint{1, 7}));
    EXPECT_EQ(Row(5), std::string(80, 'x'));
    EXPECT_EQ(Row(6), "");
}

// The caret stops in column 80 and each further character replaces the one there, so the y takes
// the place of the last x.
TEST_F(TerminalTest, WithoutWrapLinesTheLastColumnIsOverwritten) {
    terminal->MoveCaret(1, 5);
    Receive(std::string(80, 'x'));
    EXPECT_EQ(Caret(), (TTermPoint{80, 5}));
    Receive("y");
    EXPECT_EQ(Row(5), std::string(79, 'x') + "y");
    EXPECT_EQ(Row(6), "");
}

// Six letters from column 5 leave the caret in column 11, and the line feed keeps that column. The
// scroll moves the text to row 23 and pushes "top" off the screen.
TEST_F(TerminalTest, ALineFeedOnTheLastRowScrollsAndKeepsTheColumn) {
    Receive("top");
    terminal->MoveCaret(5, 24);
    Receive("bottom\n");
    EXPECT_EQ(Caret(), (TTermPoint{11, 24}));
    EXPECT_EQ(Row(23), "    bottom");
    EXPECT_EQ(Row(24), "");
    EXPECT_EQ(Row(1), "");
}

// The a and b fill columns 79 and 80. Filling column 80 wraps and scrolls at once, so both end up
// on row 23 and the c starts the new last row.
TEST_F(TerminalTest, WrappingOnTheLastRowScrolls) {
    terminal->SetWrapLines(true);
    terminal->MoveCaret(79, 24);
    Receive("abc");
    EXPECT_EQ(Row(23), std::string(78, ' ') + "ab");
    EXPECT_EQ(Row(24), "c");
    EXPECT_EQ(Caret(), (TTermPoint{2, 24}));
}

// The first call just moves the caret from row 2 to row 1. The second finds no row above, so the
// text moves down one row and the caret stays.
TEST_F(TerminalTest, ReverseLineFeedOnTheFirstRowScrollsDown) {
    Receive("first");
    terminal->MoveCaret(3, 2);
    ASSERT_TRUE(terminal->PutEscapeCode(ecReverseLineFeed, nullptr));
    EXPECT_EQ(Caret(), (TTermPoint{3, 1}));
    ASSERT_TRUE(terminal->PutEscapeCode(ecReverseLineFeed, nullptr));
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(2), "first");
    EXPECT_EQ(Caret(), (TTermPoint{3, 1}));
}

// EL and ED without a number erase from the caret to the end and leave the caret alone. The forms
// with 2 erase the whole line or screen and move the caret as well, which the last field of each
// case checks.
TEST_F(TerminalTest, ErasingCommands) {
    struct Case {
        const char* Title;
        std::string Bytes;
        std::vector<std::string> Rows; // rows 1..3 afterwards
        TTermPoint Caret;
    };
    const std::vector<Case> Cases{
        {"EL from the caret", Esc("[2;3H") + Esc("[K"), {"aaaa", "bb", "cccc"}, {3, 2}},
        {"ED from the caret", Esc("[2;3H") + Esc("[J"), {"aaaa", "bb", ""}, {3, 2}},
        {"EL 2: the whole line, caret to column 1", Esc("[2;3H") + Esc("[2K"), {"aaaa", "", "cccc"}, {1, 2}},
        {"ED 2: the whole screen, caret home", Esc("[2;3H") + Esc("[2J"), {"", "", ""}, {1, 1}},
    };
    for (const Case& C : Cases) {
        // Each case needs an empty screen and a caret at home, because the three rows are written
        // from wherever the caret is.
        terminal->ClearScreen();
        Receive("aaaa\r\nbbbb\r\ncccc");
        Receive(C.Bytes);
        for (int Y = 1; Y <= 3; ++Y)
            EXPECT_EQ(Row(Y), C.Rows[static_cast<std::size_t>(Y - 1)]) << C.Title << ", row " << Y;
        EXPECT_EQ(Caret(), C.Caret) << C.Title;
    }
}

// A tab from column 1 shows which stops are left: the new one at 5, then the standard one at 9
// once 5 is cleared, and none after ESC [ 3g, so the caret stays in column 1.
TEST_F(TerminalTest, TabStopsAreSetAndCleared) {
    Receive(Esc("[1;5H") + Esc("H")); // HTS at column 5
    terminal->MoveCaret(1, 1);
    Receive("\t");
    EXPECT_EQ(Caret().X, 5);
    Receive(Esc("[g")); // TBC at column 5
    terminal->MoveCaret(1, 1);
    Receive("\t");
    EXPECT_EQ(Caret().X, 9);
    Receive(Esc("[3g"));
    terminal->MoveCaret(1, 1);
    Receive("\t");
    EXPECT_EQ(Caret().X, 1);
}

// The position report gives the row first, so a caret at column 7, row 3 is answered with 3;7.
TEST_F(TerminalTest, QueriesAreAnsweredOverThePort) {
    terminal->MoveCaret(7, 3);
    Receive(Esc("[6n"));
    EXPECT_EQ(Sent(), Esc("[3;7R"));
    Receive(Esc("[c"));
    EXPECT_EQ(Sent(), Esc("[?1;2c"));
    Receive(Esc("[5n"));
    EXPECT_EQ(Sent(), Esc("[0n"));
    EXPECT_EQ(Row(3), "") << "answers are not shown";
    EXPECT_EQ(Caret(), (TTermPoint{7, 3}));
}

TEST_F(TerminalTest, Vt52IdentifiesItself) {
    terminal->SetEmulation(teVT52);
    Receive(Esc("Z"));
    EXPECT_EQ(Sent(), Esc("/Z"));
    EXPECT_EQ(Row(1), "");
}

TEST_F(TerminalTest, AnswersAreDroppedWhenThePortIsClosed) {
    port.Close();
    Receive(Esc("[6n") + Esc("[c"));
    EXPECT_EQ(Sent(), "");
}

// Reverse swaps the two colours, and bold puts AltColor in front. Cell b has both, so it shows
// AltColor on the font colour, while d has reverse alone and shows the background colour on the
// font colour. Code 31 sets no colour here, so g looks like f.
TEST_F(TerminalTest, AttributesColourTheCellsWrittenAfterThem) {
    Receive("a" + Esc("[1;7m") + "b" + Esc("[m") + "c" + Esc("[7m") + "d" + Esc("[4m") + "e" +
            Esc("[27;24m") + "f" + Esc("[31m") + "g");
    const TColor Font = terminal->FontColor();
    const TColor Back = terminal->Color();
    const TColor Alt = terminal->AltColor();
    struct Expected {
        TColor Front, Background;
        bool Underline;
    };
    const std::vector<Expected> Cells{{Font, Back, false}, {Alt, Font, false}, {Font, Back, false},
                                      {Back, Font, false}, {Back, Font, true}, {Font, Back, false},
                                      {Font, Back, false}};
    for (int X = 1; X <= 7; ++X) {
        const TComTermChar Cell = terminal->Buffer().GetChar(X, 1);
        const Expected& Want = Cells[static_cast<std::size_t>(X - 1)];
        EXPECT_EQ(Cell.FrontColor, Want.Front) << "column " << X;
        EXPECT_EQ(Cell.BackColor, Want.Background) << "column " << X;
        EXPECT_EQ(Cell.Underline, Want.Underline) << "column " << X;
    }
}

// ESC c clears the reverse attribute, but the text, the caret and the tab stop set in column 5 all
// stay.
TEST_F(TerminalTest, ResetTouchesOnlyTheAttributes) {
    Receive("text" + Esc("[1;5H") + Esc("H") + Esc("[7m") + Esc("[2;9H") + Esc("c"));
    EXPECT_EQ(terminal->CurrentAttributes(), TTermAttributes{});
    EXPECT_EQ(Row(1), "text");
    EXPECT_EQ(Caret(), (TTermPoint{9, 2}));
    EXPECT_TRUE(terminal->Buffer().GetTab(5));
}

// Bold is on when ESC 7 saves and is cleared before ESC 8, so finding it on again proves that the
// attributes are saved with the caret.
TEST_F(TerminalTest, SaveAndRestoreCaretWithAttributes) {
    Receive(Esc("[4;6H") + Esc("[1m") + Esc("7") + Esc("[0m") + Esc("[10;10H") + Esc("8"));
    EXPECT_EQ(Caret(), (TTermPoint{6, 4}));
    EXPECT_TRUE(terminal->CurrentAttributes().Bold);
}

// The saved position is fitted to the grid at the time of the restore: row 20 becomes 10, the new
// last row, and column 70 still fits. Going to 132 columns and back in between must not lose it.
TEST_F(TerminalTest, ARestoreAfterShrinkingComesBackClamped) {
    terminal->MoveCaret(70, 20);
    terminal->SaveCaretPos();
    Receive(Esc("[?3h") + Esc("[?3l")); // a clear, nothing else
    terminal->SetRows(10);
    terminal->RestoreCaretPos();
    EXPECT_EQ(Caret(), (TTermPoint{70, 10}));
}

// The question mark is part of the mode's name: wrapping follows 7, not ?7, while the cursor keys
// follow ?1.
TEST_F(TerminalTest, Modes) {
    Receive(Esc("[?1h"));
    EXPECT_TRUE(terminal->AppCursorKeys());
    Receive(Esc("[?1l"));
    EXPECT_FALSE(terminal->AppCursorKeys());
    terminal->SetWrapLines(true);
    Receive(Esc("[?7l"));
    EXPECT_TRUE(terminal->WrapLines()) << "?7 is not recognised";
    Receive(Esc("[7l"));
    EXPECT_FALSE(terminal->WrapLines());
    Receive(Esc("[7h"));
    EXPECT_TRUE(terminal->WrapLines());
}

// Both switches empty the buffer, also the one back to 80. The z leaves the caret at the far right
// of the wide grid, which is why its column is checked after the return.
TEST_F(TerminalTest, OneHundredThirtyTwoColumnsClearTheScreen) {
    Receive("old text" + Esc("[5;100H"));
    Receive(Esc("[?3h"));
    EXPECT_EQ(terminal->Columns(), 132);
    EXPECT_EQ(terminal->Buffer().GetLastLine(), 0);
    Receive(Esc("[1;132H") + "z");
    EXPECT_EQ(Row(1), std::string(131, ' ') + "z");
    Receive(Esc("[?3l"));
    EXPECT_EQ(terminal->Columns(), 80);
    EXPECT_EQ(terminal->Buffer().GetLastLine(), 0);
    EXPECT_LE(Caret().X, 80) << "the caret is brought into the smaller grid";
    Receive("after");
}

TEST_F(TerminalTest, AlignmentTestFillsTheScreenWithE) {
    terminal->MoveCaret(3, 4);
    Receive(Esc("[7m") + Esc("#8"));
    for (int Y = 1; Y <= 24; ++Y)
        ASSERT_EQ(Row(Y), std::string(80, 'E')) << "row " << Y;
    const TComTermChar Cell = terminal->Buffer().GetChar(80, 24);
    EXPECT_EQ(Cell.FrontColor, terminal->FontColor()) << "the test ignores the attributes";
    EXPECT_EQ(Cell.BackColor, terminal->Color());
    EXPECT_EQ(Caret(), (TTermPoint{3, 4}));
}

// The carriage return brings a line feed of its own and the received one follows, so the caret
// goes down two rows, from 3 to 5.
TEST_F(TerminalTest, AppendLFGivesEveryCarriageReturnALineFeed) {
    terminal->SetAppendLF(true);
    terminal->MoveCaret(5, 3);
    Receive("\r\n");
    EXPECT_EQ(Caret(), (TTermPoint{1, 5}));
}

// Without their top bit C1, E2 and B3 become 41, 62 and 33, the characters A, b and 3.
TEST_F(TerminalTest, Force7BitClearsTheEighthBit) {
    terminal->SetForce7Bit(true);
    Receive("\xc1\xe2\xb3");
    EXPECT_EQ(Row(1), "Ab3");
    terminal->SetForce7Bit(false);
    Receive("\xe9");
    EXPECT_EQ(terminal->Buffer().GetChar(4, 1).Ch, U'\xe9') << "without it all eight bits stay";
}

// The bit is cleared before the decoder sees the byte: 9B becomes 1B, which is ESC, and the rest
// completes a cursor move.
TEST_F(TerminalTest, Force7BitTurnsAnEightBitEscapeIntoASequence) {
    terminal->SetForce7Bit(true);
    Receive("\x9b[2;2H"); // ESC with its top bit set
    EXPECT_EQ(Caret(), (TTermPoint{2, 2}));
}

// The handler runs after AppendLF has added its line feed and before anything is shown. It
// therefore sees "ab\r\n", and its closing bracket lands on row 2, behind the line feed.
TEST_F(TerminalTest, TheReceivedBlockHandlerMayChangeTheText) {
    std::vector<std::string> Seen;
    terminal->OnStrRecieved = [&](platform::TObject* Sender, std::string& Str) {
        EXPECT_EQ(Sender, terminal.get());
        Seen.push_back(Str);
        Str = "<" + Str + ">";
    };
    terminal->SetAppendLF(true);
    Receive("ab\r");
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0], "ab\r\n");
    EXPECT_EQ(Row(1), "<ab");
    EXPECT_EQ(Row(2), ">");
}

// The handler gets the sequence without its ESC, and decoding goes on normally with the x after
// it.
TEST_F(TerminalTest, UnhandledCommandsReachTheirHandlerWithTheirBytes) {
    std::vector<std::pair<TEscapeCode, std::string>> Seen;
    terminal->OnUnhandledCode = [&](platform::TObject*, TEscapeCode Code, const std::string& Data) {
        Seen.emplace_back(Code, Data);
    };
    Receive(Esc("[5q") + "x");
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].first, ecUnknown);
    EXPECT_EQ(Seen[0].second, "[5q");
    EXPECT_EQ(Row(1), "x");
}

// The handler sees printable and control characters, but the bytes of a decoded sequence, here ESC
// [ A, do not reach it.
TEST_F(TerminalTest, EveryCharacterReachesTheCharHandlerControlsToo) {
    std::string Seen;
    terminal->OnChar = [&](platform::TObject*, char Ch) { Seen.push_back(Ch); };
    Receive("a\r\n\a" + Esc("[A") + "b");
    EXPECT_EQ(Seen, "a\r\n\ab");
}

// The ESC itself leaves no cell behind, so the rest of the sequence starts in column 1.
TEST_F(TerminalTest, WithoutADecoderSequencesAreText) {
    terminal->SetEmulation(teNone);
    EXPECT_EQ(terminal->EscapeCodes(), nullptr);
    Receive(Esc("[2J"));
    EXPECT_EQ(Row(1), "[2J");
}

// The handler must be set before SetEmulation, which is when the decoder is asked for.
TEST_F(TerminalTest, AHandlerMaySupplyTheDecoderForNone) {
    terminal->OnGetEscapeCodes = [](platform::TObject*, std::unique_ptr<TEscapeCodes>& Codes) {
        Codes = std::make_unique<TEscapeCodesVT52>();
    };
    terminal->SetEmulation(teNone);
    ASSERT_NE(terminal->EscapeCodes(), nullptr);
    // VT52 adds 31 to each coordinate: % is 37 and gives row 6, * is 42 and gives column 11.
    Receive(Esc("Y") + "%*" + "q"); // VT52 cursor address: row 6, column 11
    EXPECT_EQ(terminal->Buffer().GetChar(11, 6).Ch, 'q');
}

// With a null list a movement command counts as moving by one and is carried out. The cursor
// report returns false instead. An explicit list holds the parameters as strings, row first.
TEST_F(TerminalTest, PutEscapeCodeWithoutAListTakesOneForEveryParameter) {
    terminal->MoveCaret(5, 5);
    EXPECT_TRUE(terminal->PutEscapeCode(ecCursorDown, nullptr));
    EXPECT_EQ(Caret(), (TTermPoint{5, 6}));
    EXPECT_TRUE(terminal->PutEscapeCode(ecCursorHome, nullptr));
    EXPECT_EQ(Caret(), (TTermPoint{1, 1}));
    EXPECT_FALSE(terminal->PutEscapeCode(ecReportCursorPos, nullptr));
    TEscapeParams List{"3", "4"};
    terminal->WriteEscCode(ecCursorMove, List);
    EXPECT_EQ(Caret(), (TTermPoint{4, 3}));
}

// Columns are held between 2 and 256 and rows between 2 and 100; values inside these ranges are
// kept as they are.
TEST_F(TerminalTest, GridSizesAreClamped) {
    struct Case {
        int Columns, Rows, WantColumns, WantRows;
    };
    for (const Case& C : {Case{1, 0, 2, 2}, Case{300, 150, 256, 100}, Case{100, 50, 100, 50}}) {
        terminal->SetColumns(C.Columns);
        terminal->SetRows(C.Rows);
        EXPECT_EQ(terminal->Columns(), C.WantColumns);
        EXPECT_EQ(terminal->Rows(), C.WantRows);
    }
}

// With wrapping off, all three letters go to column 10 in turn and the c remains.
TEST_F(TerminalTest, ShrinkingTheGridKeepsTheCaretInside) {
    terminal->MoveCaret(80, 24);
    terminal->SetColumns(10);
    terminal->SetRows(5);
    EXPECT_EQ(Caret(), (TTermPoint{10, 5}));
    Receive("abc"); // must not write outside the grid
    EXPECT_EQ(Row(5), "         c") << "the last column is overwritten";
}

// Text written before the buffer has a grid is lost, and even a received clear does not create
// one. ClearScreen does, and writing then works from column 1.
TEST_F(TerminalTest, ATerminalWithoutAGridIgnoresText) {
    TComTerminal Fresh;
    Fresh.WriteStr("text\r\n" + Esc("[2J"));
    EXPECT_FALSE(Fresh.Buffer().HasGrid());
    Fresh.ClearScreen();
    Fresh.WriteStr("now");
    EXPECT_EQ(Fresh.Buffer().GetChar(3, 1).Ch, 'w');
}

TEST_F(TerminalTest, TheTerminalDetachesWhenItsPortGoes) {
    auto Other = std::make_unique<TComPort>();
    terminal->SetComPort(Other.get());
    EXPECT_EQ(terminal->ComPort(), Other.get());
    // Destroying the port while it is attached must clear the terminal's pointer, or the calls
    // below would use a deleted object.
    Other.reset();
    EXPECT_EQ(terminal->ComPort(), nullptr);
    EXPECT_FALSE(terminal->Connected());
    terminal->SetConnected(true); // nothing to open
}

TEST_F(TerminalTest, ConnectedFollowsThePort) {
    EXPECT_TRUE(terminal->Connected());
    terminal->SetConnected(false);
    EXPECT_FALSE(port.Connected());
    terminal->SetConnected(true);
    EXPECT_TRUE(port.Connected());
}

} // namespace
