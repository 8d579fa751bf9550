// The terminal model in the xterm emulation: bytes in, then the rows, the caret, the colours, the
// answers and what goes to the unhandled-code handler; keys and typed characters out.

#include "terminal/term_model.h"
#include "tests/terminal/model_recorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string ESC(1, kEscape);
const std::string CSI = ESC + "[";

// Gives each test an 80 by 24 model in the xterm emulation with wrapping on. Model and listener
// live for the whole test, so tests that run a table send ESC c between cases to reset the
// terminal, and clear the recorder where they look at what it collected.
class XtermModelTest : public testing::Test {
  protected:
    XtermModelTest() {
        Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
        Model.WrapLines = true;
        Model.SetListener(&Listener);
    }
    void Receive(const std::string& Bytes) { Model.Write(Bytes.data(), Bytes.size()); }
    // Row Y in UTF-8 up to its last character; an empty cell reads as a space.
    std::string Row(int Y) const {
        std::string Text;
        for (int X = 1, Length = Model.Buffer().GetLineLength(Y); X <= Length; ++X) {
            const TComTermChar Cell = Model.Buffer().GetChar(X, Y);
            // A wide character takes two cells, but it must appear once in the text. Column
            // numbers and positions in the returned string therefore differ after one.
            if (Cell.Flags & kCellWideTail) continue;
            // The base character alone is encoded. Combining marks that are kept apart from the
            // cell do not show up here; a composed character such as é does, because the cell
            // itself holds it.
            Text += Cell.Ch == 0 ? " " : EncodeUtf8(Cell.Ch);
        }
        return Text;
    }
    // Rows 1 to 12 hold "r1" to "r12".
    void NumberRows() {
        // Addresses each row directly, so nothing scrolls or wraps. The caret is left behind
        // "r12", at column 4 of row 12, and callers have to place it themselves.
        for (int Y = 1; Y <= 12; ++Y)
            Receive(CSI + std::to_string(Y) + ";1Hr" + std::to_string(Y));
    }
    // Both ends are included, and empty rows stay in the list as "", so a row in the wrong place
    // shows as a mismatch.
    std::vector<std::string> Rows(int First, int Last) const {
        std::vector<std::string> Out;
        for (int Y = First; Y <= Last; ++Y)
            Out.push_back(Row(Y));
        return Out;
    }

    TComTermModel Model{80, 24};
    Recorder Listener;
};

// Rows lists consecutive screen rows starting at FirstRow, and Caret is the position after the
// last byte. Rows outside that range are not compared.
struct ScreenCase {
    const char* Title;
    std::string Bytes;
    int FirstRow;
    std::vector<std::string> Rows;
    TTermPoint Caret;
};

// Each case starts on an empty screen, fed whole and then byte by byte.
TEST_F(XtermModelTest, CarriesOutTheCommandsOnTheScreen) {
    // In the first case the caret goes to column 3, so three inserted blanks push "cdef" to
    // columns 6 to 9 while the caret stays. Some literals are cut in two because a following b or
    // A would be read as another digit of the hex escape. In the scroll region case the x is
    // written on row 24 and the line feed lifts it to row 23, which shows that the whole screen
    // scrolls again.
    const ScreenCase Cases[] = {
        {"ICH inserts blanks", "abcdef\r" + CSI + "2C" + CSI + "3@", 1, {"ab   cdef"}, {3, 1}},
        {"DCH pulls the rest left", "abcdef\r" + CSI + "2C" + CSI + "2P", 1, {"abef"}, {3, 1}},
        {"ECH erases without moving", "abcdef\r" + CSI + "C" + CSI + "3X", 1, {"a   ef"}, {2, 1}},
        {"REP repeats the last character", "x" + CSI + "4b", 1, {"xxxxx"}, {6, 1}},
        {"CHA, HPA and VPA",
         CSI + "5G" + "a" + CSI + "9`b" + CSI + "3dc",
         1,
         {"    a   b", "", "         c"},
         {11, 3}},
        {"CNL and CPL go to column 1",
         CSI + "5;5H" + CSI + "2E" + "a" + CSI + "F" + "b",
         6,
         {"b", "a"},
         {2, 6}},
        {"DEC graphics in G0", ESC + "(0lqk" + ESC + "(Bq", 1, {"┌─┐q"}, {5, 1}},
        {"DEC graphics in G1 through SO and SI", ESC + ")0\x0eqx\x0fqx", 1, {"─│qx"}, {5, 1}},
        {"the British set in national mode", CSI + "?42h" + ESC + "(A#A" + ESC + "(B#", 1, {"£A#"}, {4, 1}},
        {"else A is the Latin-1 supplement", ESC + ")A\x0e#A\x0f#", 1, {"£Á#"}, {4, 1}},
        {"which ESC - A designates too", ESC + "-A\x0e#\x7e\x0f#", 1, {"£þ#"}, {4, 1}},
        {"UTF-8 and a wide character",
         "a\xe6\xbc\xa2"
         "b",
         1,
         {"a漢b"},
         {5, 1}},
        {"a malformed sequence keeps the next byte",
         "\xe6\xbc"
         "A\xff",
         1,
         {"\xef\xbf\xbd"
          "A\xef\xbf\xbd"},
         {4, 1}},
        {"a combining mark joins the character before it", "e\xcc\x81x", 1, {"éx"}, {3, 1}},
        {"the last column waits to wrap",
         std::string(80, 'x') + "\r\n" + "y",
         1,
         {std::string(80, 'x'), "y"},
         {2, 2}},
        {"a pending wrap wraps on the next character", std::string(80, 'x') + "y", 2, {"y"}, {2, 2}},
        {"a wide character at the last column wraps whole", CSI + "80G" + "\xe6\xbc\xa2", 2, {"漢"}, {3, 2}},
        {"tab without a stop goes to the last column",
         CSI + "75G\t" + "z",
         1,
         {std::string(79, ' ') + "z"},
         {80, 1}},
        {"ED 2 keeps the caret", "ab" + CSI + "2J", 1, {""}, {3, 1}},
        {"EL 1 erases up to the caret", "abcdef" + CSI + "3G" + CSI + "1K", 1, {"   def"}, {3, 1}},
        {"DECALN", ESC + "#8", 24, {std::string(80, 'E')}, {1, 1}},
        {"RIS empties the screen", "abc" + ESC + "c", 1, {""}, {1, 1}},
        {"DECSTR keeps the screen and the caret, not the character set",
         "ab" + ESC + "(0" + CSI + "!p" + "q",
         1,
         {"abq"},
         {4, 1}},
        {"DECSTR ends insert mode", "abc\r" + CSI + "4h" + CSI + "!p" + "x", 1, {"xbc"}, {2, 1}},
        {"DECSTR ends origin mode and the scroll region",
         CSI + "2;3r" + CSI + "?6h" + CSI + "!p" + CSI + "24;1Hx\n",
         23,
         {"x", ""},
         {2, 24}},
        {"DECSTR sends the saved caret home",
         CSI + "5;5H" + ESC + "7" + CSI + "!p" + ESC + "8x",
         1,
         {"x"},
         {2, 1}},
    };
    // The second pass hands over one byte per Write, so sequences and multi-byte characters are
    // cut at every possible place and the decoder has to keep its state between calls.
    for (const bool ByteByByte : {false, true})
        for (const ScreenCase& Case : Cases) {
            Model.ClearScreen();
            // Assigning keeps the recorder at the same address, so the pointer given to the model
            // in the constructor stays valid.
            Listener = {};
            if (ByteByByte)
                for (char Ch : Case.Bytes)
                    Receive(std::string(1, Ch));
            else
                Receive(Case.Bytes);
            // The last row is inclusive: two rows starting at row 6 end at 6 + 2 - 1 = 7.
            const int Last = Case.FirstRow + static_cast<int>(Case.Rows.size()) - 1;
            EXPECT_EQ(Rows(Case.FirstRow, Last), Case.Rows)
                << Case.Title << (ByteByByte ? ", byte by byte" : "");
            EXPECT_EQ(Model.CaretPos(), Case.Caret) << Case.Title << (ByteByByte ? ", byte by byte" : "");
            EXPECT_TRUE(Listener.Unhandled.empty()) << Case.Title;
            Receive(ESC + "c"); // every case starts from the same state
        }
}

// xterm 379's rows for the same bytes. Each case runs through the run path and through the
// per-character path that the window takes (character events on), whole and byte by byte.
TEST_F(XtermModelTest, EditingEitherHalfOfAWideCharacterBlanksBoth) {
    // Six characters fill columns 1 to 12: odd columns are left halves, even columns right halves.
    const std::string Wide = "漢字漢字漢字";
    struct WideCase {
        const char* Title;
        std::string Bytes;
        std::string Row;
    };
    // ECH from column 4 over two cells touches the right half of columns 3 and 4 and the left half
    // of columns 5 and 6, so four columns go blank. DCH at column 2 first blanks columns 1 and 2
    // and then removes one, which leaves a single blank before the next character. ICH there adds
    // one instead, giving three.
    const WideCase Table[] = {
        {"ECH on a left half, then text over the right half", Wide + CSI + "1;3H" + CSI + "X\r|ECH 3",
         "|ECH 3字漢字"},
        {"ECH on a whole character", Wide + CSI + "1;3H" + CSI + "2X", "漢  漢字漢字"},
        {"ECH from a right half to a left half", Wide + CSI + "1;4H" + CSI + "2X", "漢    字漢字"},
        {"EL 0 from a right half", Wide + CSI + "1;2H" + CSI + "K", ""},
        {"EL 1 up to a left half", Wide + CSI + "1;3H" + CSI + "1K", "    漢字漢字"},
        {"ICH at a right half", "漢字" + CSI + "1;2H" + CSI + "@", "   字"},
        {"ICH pushes a wide character to the last column", CSI + "1;79H漢" + CSI + "1;1H" + CSI + "@x",
         "x" + std::string(78, ' ') + "漢"},
        {"DCH at a right half", "漢字" + CSI + "1;2H" + CSI + "P", " 字"},
        {"DCH at a left half", "漢字" + CSI + "1;1H" + CSI + "P", " 字"},
        {"a character over a right half", "漢字" + CSI + "1;2Hx", " x字"},
    };
    for (const bool PerCharacter : {false, true})
        for (const bool ByteByByte : {false, true})
            for (const WideCase& Case : Table) {
                // Selects the path: with character events on, text is stored one character at a
                // time instead of in runs. Both must treat the halves alike.
                Model.CharacterEvents = PerCharacter;
                if (ByteByByte)
                    for (char Ch : Case.Bytes)
                        Receive(std::string(1, Ch));
                else
                    Receive(Case.Bytes);
                EXPECT_EQ(Row(1), Case.Row) << Case.Title << (PerCharacter ? ", per character" : ", as a run")
                                            << (ByteByByte ? ", byte by byte" : "");
                Receive(ESC + "c");
            }
}

// Decomposed text shows composed where Unicode has the character (xterm's precomposition); other
// marks stay with their base, two at most as in xterm; Hangul vowels and finals join the leading
// consonant's cell.
TEST_F(XtermModelTest, KeepsCombiningMarksWithTheirBase) {
    // Base is what the cell itself holds and Marks what is kept beside it. Marks is empty when the
    // whole sequence composed into a single character.
    struct MarkCase {
        const char* Title;
        std::string Bytes;
        char32_t Base;
        std::u32string Marks;
        TTermPoint Caret;
    };
    // Composition goes step by step: o with the dot below becomes ọ, and the circumflex then turns
    // that into ộ, so no mark is left over. q has no composed form with an acute, so the mark is
    // stored. The syllable is wide and leaves the caret at column 3.
    const MarkCase Cases[] = {
        {"e and an acute", "e\xcc\x81", U'é', U"", {2, 1}},
        {"a and a diaeresis", "a\xcc\x88", U'ä', U"", {2, 1}},
        {"o, a dot below and a circumflex", "o\xcc\xa3\xcc\x82", U'ộ', U"", {2, 1}},
        {"n and a tilde", "n\xcc\x83", U'ñ', U"", {2, 1}},
        {"a mark Unicode does not compose", "q\xcc\x81", U'q', U"\u0301", {2, 1}},
        {"a third mark is dropped", "q\xcc\x81\xcc\x82\xcc\x83", U'q', U"\u0301\u0302", {2, 1}},
        {"Hangul jamo join into a syllable", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", U'각', U"", {3, 1}},
        {"a mark after a wide character joins its left half",
         "\xe6\xbc\xa2\xcc\x81",
         U'漢',
         U"\u0301",
         {3, 1}},
    };
    for (const bool ByteByByte : {false, true})
        for (const MarkCase& Case : Cases) {
            if (ByteByByte)
                for (char Ch : Case.Bytes)
                    Receive(std::string(1, Ch));
            else
                Receive(Case.Bytes);
            const TComTermChar Cell = Model.Buffer().GetChar(1, 1);
            EXPECT_EQ(Cell.Ch, Case.Base) << Case.Title;
            // The cell holds only a key into the model's table of extras, so marks have to be
            // looked up there. A cell without any finds an entry with empty Marks.
            EXPECT_EQ(Model.CellExtras().At(Cell.Extra).Marks, Case.Marks) << Case.Title;
            EXPECT_EQ(Model.CaretPos(), Case.Caret) << Case.Title;
            Receive(ESC + "c");
        }
    // The first mark arrives with the caret at column 1 and has no base. The x at column 80 leaves
    // the caret on that same column, so taking the cell to the left of the caret would wrongly put
    // the second mark on column 79.
    Receive("\xcc\x81" + CSI + "80Gx\xcc\x81");
    EXPECT_EQ(Model.Buffer().GetChar(1, 1), TComTermChar{}) << "nothing before the caret: the mark goes";
    EXPECT_EQ(Model.Buffer().GetChar(80, 1).Ch, U'x');
    EXPECT_EQ(Model.CellExtras().At(Model.Buffer().GetChar(80, 1).Extra).Marks, U"\u0301")
        << "with a wrap pending the mark joins the last column";
}

TEST_F(XtermModelTest, GivesCellsEveryGraphicRendition) {
    // Each pair holds the expected flags and the underline style, which is a separate field. The
    // last entry switches the attributes on and then off again; 22 has to end both bold and faint.
    const std::pair<const char*, std::pair<std::uint8_t, std::uint8_t>> Cases[] = {
        {"1", {kCellBold, 0}},          {"2", {kCellFaint, 0}},
        {"3", {kCellItalic, 0}},        {"4", {0, kUnderlineSingle}},
        {"4:2", {0, kUnderlineDouble}}, {"21", {0, kUnderlineDouble}},
        {"5", {kCellBlink, 0}},         {"8", {kCellConceal, 0}},
        {"9", {kCellStrike, 0}},        {"1;2;3;4;5;8;9;22;23;24;25;28;29", {0, 0}},
    };
    for (const auto& [Sgr, Want] : Cases) {
        Receive(ESC + "c" + CSI + Sgr + "mx");
        const TComTermChar Cell = Model.Buffer().GetChar(1, 1);
        // Compares the whole flag byte rather than one bit, so an attribute that sets another one
        // along with its own fails too.
        EXPECT_EQ(Cell.Flags, Want.first) << "SGR " << Sgr;
        EXPECT_EQ(Cell.Underline, Want.second) << "SGR " << Sgr;
        EXPECT_EQ(Cell.Ch, U'x') << "SGR " << Sgr << ": concealed text is still there to copy";
    }
}

TEST_F(XtermModelTest, TakesTheScreenAndCaretModes) {
    Receive(CSI + "?5h");
    EXPECT_TRUE(Model.ReverseScreen());
    Receive(CSI + "?5l");
    EXPECT_FALSE(Model.ReverseScreen());
    // Ends with 0, so the return to the default is checked after another style was in force.
    for (const int Style : {1, 2, 3, 4, 5, 6, 0}) {
        Receive(CSI + std::to_string(Style) + " q");
        EXPECT_EQ(Model.CaretStyle(), Style);
    }
    Receive(CSI + "6 q" + ESC + "c");
    EXPECT_EQ(Model.CaretStyle(), 0) << "RIS gives the user's caret back";
    EXPECT_TRUE(Listener.Unhandled.empty());
}

// OSC 8: the text between a target and an empty one links to it; a target that is not plain
// printable ASCII, or longer than is kept, links nothing.
TEST_F(XtermModelTest, LinksTextToTheHyperlinkTarget) {
    Receive("a" + ESC + "]8;;https://example.org/x" + ESC + "\\" + "bc" + ESC + "]8;;\x07" + "d");
    // Looks the cell up anew on every call, so it also sees text written later in the test.
    auto Target = [&](int X) { return Model.CellExtras().At(Model.Buffer().GetChar(X, 1).Extra).Target; };
    EXPECT_EQ(Target(1), "");
    EXPECT_EQ(Target(2), "https://example.org/x");
    EXPECT_EQ(Target(3), "https://example.org/x");
    EXPECT_EQ(Target(4), "");
    EXPECT_EQ(Model.CellExtras().Size(), 1u) << "one entry for the whole run";
    // Writes x, y and w over columns 1 to 3. Columns 2 and 3 were linked before, so the empty
    // targets below also show that new text drops the link of the cell it replaces.
    Receive("\r" + ESC + "]8;id=1;http://a/\x18" + "x" + ESC + "]8;;ht tp://b\x07" + "y" + ESC + "]8;;" +
            std::string(3000, 'z') + "\x07" + "w");
    EXPECT_EQ(Target(1), "") << "CAN abandoned the string";
    EXPECT_EQ(Target(2), "") << "a space in the target";
    EXPECT_EQ(Target(3), "") << "a target too long to keep";
    EXPECT_TRUE(Listener.Unhandled.empty());
}

// Reports as xterm writes them, for each mode and encoding.
TEST_F(XtermModelTest, ReportsTheMouseEventsTheDeviceAskedFor) {
    const TTermMouse LeftPress{maPress, 0, {3, 4}};
    const TTermMouse LeftRelease{maRelease, 0, {3, 4}};
    const TTermMouse Drag{maMove, 0, {5, 4}};
    const TTermMouse Hover{maMove, -1, {6, 4}};
    const TTermMouse WheelDown{maWheelDown, 0, {3, 4}};
    const TTermMouse ShiftControlRight{maPress, 2, {3, 4}, true, false, true};
    // Sent and Taken are separate because an event can be taken without producing bytes: under ?9
    // a release sends nothing, yet ReportMouse returns true and the caller must not use the event
    // itself.
    struct MouseCase {
        const char* Modes;
        TTermMouse Event;
        std::string Sent;
        bool Taken;
    };
    // In the byte encodings each value is sent plus 32, so column 3 is '#' and row 4 is '$'. The
    // button value adds 4 for Shift, 16 for Control and 32 for motion: right with Shift and
    // Control is 2 + 4 + 16 + 32 = 54, the character '6'. A release is button 3 there, while ?1006
    // keeps the real button and ends in a small m. ?9 leaves the modifiers out.
    const MouseCase Cases[] = {
        {"", LeftPress, "", false},
        {"?9h", LeftPress, CSI + "M #$", true},
        {"?9h", LeftRelease, "", true},
        {"?9h", ShiftControlRight, CSI + "M\"#$", true},
        {"?1000h", LeftRelease, CSI + "M##$", true},
        {"?1000h", Drag, "", false},
        {"?1000h", WheelDown, CSI + "Ma#$", true},
        {"?1000h", ShiftControlRight, CSI + "M6#$", true},
        {"?1002h", Drag, CSI + "M@%$", true},
        {"?1002h", Hover, "", false},
        {"?1003h", Hover, CSI + "MC&$", true},
        {"?1000h?1006h", LeftPress, CSI + "<0;3;4M", true},
        {"?1000h?1006h", LeftRelease, CSI + "<0;3;4m", true},
        {"?1002h?1006h", Drag, CSI + "<32;5;4M", true},
        {"?1000h?1015h", LeftRelease, CSI + "35;3;4M", true},
        {"?1000h?1005h", LeftPress, CSI + "M #$", true},
        {"?1000h?1000l", LeftPress, "", false},
        {"?1000h?1006h?1015l", LeftPress, CSI + "<0;3;4M", true},
    };
    for (const MouseCase& Case : Cases) {
        Receive(ESC + "c");
        for (std::string_view Modes = Case.Modes; !Modes.empty();) {
            // Searches from index 1 to step over the leading question mark. "?1000h?1006h" is thus
            // cut into two settings, and each is sent with a CSI of its own; the loop ends when no
            // further mark is found.
            const std::size_t Next = Modes.find('?', 1);
            Receive(CSI + std::string(Modes.substr(0, Next)));
            Modes = Next == std::string_view::npos ? std::string_view{} : Modes.substr(Next);
        }
        Listener.Sent.clear();
        EXPECT_EQ(Model.ReportMouse(Case.Event), Case.Taken) << Case.Modes << " action " << Case.Event.Action;
        EXPECT_EQ(Listener.Sent, Case.Sent) << Case.Modes << " action " << Case.Event.Action;
    }
    Receive(ESC + "c" + CSI + "?1000h");
    Listener.Sent.clear();
    // 224 + 32 is 256, one more than a byte can hold. Column 223 gives 255 and is the last that
    // fits, so the report is dropped rather than sent with a wrong column.
    Model.ReportMouse({maPress, 0, {224, 4}});
    EXPECT_EQ(Listener.Sent, "") << "a column past 223 cannot be written in bytes";
}

TEST_F(XtermModelTest, ScrollsOnlyTheRegionAndKeepsTheCaretInIt) {
    NumberRows();
    Receive(CSI + "5;10r");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 1})) << "DECSTBM homes the caret";
    // A line feed on the bottom margin moves rows 5 to 10 up by one: r5 is lost, row 10 becomes
    // empty, and r4 and r11 stay where they are.
    Receive(CSI + "10;1H\n");
    EXPECT_EQ(Rows(4, 11), (std::vector<std::string>{"r4", "r6", "r7", "r8", "r9", "r10", "", "r11"}));
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 10}));

    // The reverse move pushes the region down. The empty row 10 falls out, so r6 to r10 are back
    // in their own rows and row 5 is blank.
    Receive(CSI + "5;1H" + ESC + "M"); // RI at the region's top
    EXPECT_EQ(Rows(4, 11), (std::vector<std::string>{"r4", "", "r6", "r7", "r8", "r9", "r10", "r11"}));

    Receive(CSI + "7;1H" + CSI + "20B");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 10})) << "CUD stops at the bottom margin";
    Receive(CSI + "20A");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 5})) << "CUU stops at the top margin";
    // The margins hold a caret that starts between them. From row 12, below the region, the same
    // command runs on to row 24.
    Receive(CSI + "12;1H" + CSI + "20B");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 24})) << "below the region, the screen's edge";
    Receive("\n");
    EXPECT_EQ(Row(12), "r12") << "a line feed on the last row outside the region scrolls nothing";
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 24}));
}

TEST_F(XtermModelTest, InsertsAndDeletesLinesInsideTheRegion) {
    NumberRows();
    // The two blank rows go in at row 6 and push r6, r7 and r8 down to rows 8 to 10. r9 and r10
    // leave at the bottom margin and are lost, while r11 does not move.
    Receive(CSI + "5;10r" + CSI + "6;4H" + CSI + "2L");
    EXPECT_EQ(Rows(5, 11), (std::vector<std::string>{"r5", "", "", "r6", "r7", "r8", "r11"}));
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 6})) << "IL goes to column 1";
    // The caret is still on row 6, so this removes the two blanks and r6. r7 and r8 move up, and
    // three empty rows come in above the margin.
    Receive(CSI + "3M");
    EXPECT_EQ(Rows(5, 11), (std::vector<std::string>{"r5", "r7", "r8", "", "", "", "r11"}));
    Receive(CSI + "12;1H" + CSI + "L");
    EXPECT_EQ(Row(12), "r12") << "outside the region IL does nothing";
}

TEST_F(XtermModelTest, OriginModeCountsRowsFromTheRegion) {
    // Row 2 counts from the top margin, so the caret lands on screen row 5 + 2 - 1 = 6. The
    // position report uses the same counting and answers 2, not 6, so a device can send back what
    // it was told.
    Receive(CSI + "5;10r" + CSI + "?6h" + CSI + "2;3H" + CSI + "6n");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{3, 6}));
    EXPECT_EQ(Listener.Answers, CSI + "2;3R");
    Receive(CSI + "99;1H");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 10})) << "and stays in it";
}

TEST_F(XtermModelTest, ColoursTheCells) {
    const TTermPalette Palette = Model.Palette();
    Receive(CSI + "31;44mx" + CSI + "38;2;1;2;3;48;5;196my" + CSI + "7mz" + CSI + "0mw");
    // A reference to the live buffer, so the later checks see what is received after this point.
    const TComTermBuffer& Screen = Model.Buffer();
    EXPECT_EQ(Screen.GetChar(1, 1).FrontColor, XtermPaletteColour(1));
    EXPECT_EQ(Screen.GetChar(1, 1).BackColor, XtermPaletteColour(4));
    // Direct colours are stored with red in the lowest byte: red 1, green 2 and blue 3 give
    // 0x030201.
    EXPECT_EQ(Screen.GetChar(2, 1).FrontColor, 0x030201u);
    EXPECT_EQ(Screen.GetChar(2, 1).BackColor, XtermPaletteColour(196));
    EXPECT_EQ(Screen.GetChar(3, 1).FrontColor, XtermPaletteColour(196)) << "reverse swaps";
    EXPECT_EQ(Screen.GetChar(4, 1).FrontColor, Palette.Font);
    EXPECT_EQ(Screen.GetChar(4, 1).BackColor, Palette.Background);

    Receive(CSI + "2;1H" + CSI + "42m" + CSI + "K");
    EXPECT_EQ(Screen.GetChar(80, 2).BackColor, XtermPaletteColour(2)) << "erasing fills with the background";
    // With no background set, the erased cells must equal a default-constructed cell and not carry
    // the palette's background as a colour of their own.
    Receive(CSI + "3;1H" + CSI + "49m" + CSI + "K");
    EXPECT_EQ(Screen.GetChar(80, 3), TComTermChar{}) << "with the default background cells are empty";
}

TEST_F(XtermModelTest, SavesAndRestoresTheCaretWithPenAndCharacterSet) {
    // The save happens at (5,5) with a red pen and the graphics set. All three are then changed,
    // so the q comes out as a red line at (5,5) only if ESC 8 brings every one of them back.
    Receive(CSI + "31m" + ESC + "(0" + CSI + "5;5H" + ESC + "7" + CSI + "m" + ESC + "(B" + CSI + "H" + ESC +
            "8q");
    EXPECT_EQ(Model.Buffer().GetChar(5, 5).Ch, U'─');
    EXPECT_EQ(Model.Buffer().GetChar(5, 5).FrontColor, XtermPaletteColour(1));
}

TEST_F(XtermModelTest, SwitchesToTheAlternateScreenAndBack) {
    Receive("main" + CSI + "?1049h");
    EXPECT_EQ(Row(1), "") << "?1049 shows an empty alternate screen";
    // "main" left the caret at column 5 of row 1 before the switch. That is the place to come back
    // to, although the caret was moved on the alternate screen.
    Receive(CSI + "5;5Halt" + CSI + "?1049l");
    EXPECT_EQ(Row(1), "main");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{5, 1})) << "and restores the caret";

    // The text is written on the alternate screen, which is then left and entered again. Finding
    // it there proves that ?47 clears in neither direction.
    Receive(CSI + "?47h" + CSI + "Hkept" + CSI + "?47l" + CSI + "?47h");
    EXPECT_EQ(Row(1), "kept") << "?47 neither clears nor is cleared";
    // Clearing happens on the way out, so the second ?1047h finds an empty screen. The main screen
    // is untouched by all of this, as the next check shows.
    Receive(CSI + "?47l" + CSI + "?1047h" + CSI + "Hgone" + CSI + "?1047l" + CSI + "?1047h");
    EXPECT_EQ(Row(1), "") << "?1047 clears the alternate screen when leaving it";
    Receive(CSI + "?1047l");
    EXPECT_EQ(Row(1), "main");

    Receive(CSI + "?1049h" + "x");
    // The decoder is replaced while the alternate screen is shown. The new emulation would have no
    // way back in the text it receives, so the change itself has to restore the main screen.
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    EXPECT_EQ(Row(1), "main") << "leaving the emulation shows the main screen";
}

// xterm restores the caret on every ?1049l, on the main screen too; DECSC and ?1049 share the slot
// of the screen shown, one slot per screen.
TEST_F(XtermModelTest, SavesTheCaretInTheSlotOfTheScreenShown) {
    // The X moves the caret one column past the restored place. First case: the second ?1049l
    // finds (5,5) still in the slot. Second: ?1049h at (10,10) overwrites what ESC 7 saved at
    // (3,3), as both use the main slot. Third: the ESC 7 on the alternate screen goes to the other
    // slot, so the main screen still has (3,3).
    const std::pair<std::string, TTermPoint> Carets[] = {
        {CSI + "5;5H" + CSI + "?1049h" + CSI + "?1049l" + CSI + "20;1H" + CSI + "?1049lX", {6, 5}},
        {CSI + "3;3H" + ESC + "7" + CSI + "10;10H" + CSI + "?1049h" + CSI + "?1049l" + ESC + "8X", {11, 10}},
        {CSI + "3;3H" + ESC + "7" + CSI + "?1049h" + CSI + "10;10H" + ESC + "7" + CSI + "?1049l" + ESC + "8X",
         {4, 3}},
    };
    for (const auto& [Bytes, Caret] : Carets) {
        Receive(ESC + "c" + Bytes);
        EXPECT_EQ(Model.CaretPos(), Caret) << Bytes.substr(1);
    }
}

TEST_F(XtermModelTest, HidesAndShowsTheCaret) {
    Receive(CSI + "?25l");
    EXPECT_FALSE(Model.CaretVisible());
    Receive(CSI + "?25h");
    EXPECT_TRUE(Model.CaretVisible());
    Receive(CSI + "?25l" + CSI + "!p");
    EXPECT_TRUE(Model.CaretVisible()) << "DECSTR shows it";
}

TEST_F(XtermModelTest, AnswersQueriesButNeverReportsTextItWasSent) {
    Receive(CSI + "c" + CSI + "5n");
    EXPECT_EQ(Listener.Answers, CSI + "?62;22c" + CSI + "0n") << "a VT220 with colour";
    Listener = {};
    // Titles and window operations are taken without effect; the title report in particular
    // would send the device's own bytes back as if typed.
    Receive(ESC + "]0;rm -rf /\x07" + ESC + "]2;x" + ESC + "\\" + CSI + "21t" + CSI + "20t" + CSI + "14t" +
            CSI + "8;50;100t");
    EXPECT_EQ(Listener.Answers, "");
    EXPECT_TRUE(Listener.Unhandled.empty());
    // The title text has to be swallowed with its sequence; none of it may reach the screen.
    EXPECT_EQ(Row(1), "");
}

TEST_F(XtermModelTest, HandsUnknownSequencesToTheUnhandledCodeHandler) {
    // Each sequence is handed over complete, without its ESC but with its terminator, BEL or ESC
    // \. "5q" differs from the caret style command by the missing space and is therefore unknown.
    Receive(CSI + "5q" + ESC + "]52;c;eA==\x07" + ESC + "P$qm" + ESC + "\\" + CSI + "?9999h" + CSI + ">c" +
            ESC + "N");
    const std::vector<std::pair<TEscapeCode, std::string>> Expected = {
        {ecUnknown, "[5q"},        {ecUnknown, "]52;c;eA==\x07"},
        {ecUnknown, "P$qm\x1b\\"}, {ecUnknown, "[?9999h"},
        {ecUnknown, "[>c"},        {ecUnknown, "N"}};
    EXPECT_EQ(Listener.Unhandled, Expected);
    EXPECT_EQ(Listener.Answers, "") << "DECRQSS and the secondary attributes go unanswered";
}

TEST_F(XtermModelTest, WrapsPastedTextWhileTheDeviceAskedForBracketedPaste) {
    EXPECT_EQ(Model.WrapPaste("ls\r"), "ls\r");
    Receive(CSI + "?2004h");
    EXPECT_EQ(Model.WrapPaste("ls\r"), CSI + "200~ls\r" + CSI + "201~");
    // The end marker inside the pasted text is removed and the text around it closes up: "a",
    // marker, "b" becomes "ab" between the real markers.
    EXPECT_EQ(Model.WrapPaste("a" + CSI + "201~b"), CSI + "200~ab" + CSI + "201~")
        << "pasted text cannot end the bracket early";
    Receive(CSI + "?2004l");
    EXPECT_EQ(Model.WrapPaste("x"), "x");
}

TEST_F(XtermModelTest, KeysSendXtermsSequences) {
    // F1 to F4 use ESC O with a letter, and the later function keys a number and a tilde. The
    // numbers have gaps, 15 for F5 and 17 for F6, so they cannot be computed from the key's
    // position.
    const std::pair<TTermKey, std::string> Cases[] = {
        {tkHome, CSI + "H"},    {tkEnd, CSI + "F"},       {tkInsert, CSI + "2~"}, {tkDelete, CSI + "3~"},
        {tkPageUp, CSI + "5~"}, {tkPageDown, CSI + "6~"}, {tkF1, ESC + "OP"},     {tkF4, ESC + "OS"},
        {tkF5, CSI + "15~"},    {tkF6, CSI + "17~"},      {tkF10, CSI + "21~"},   {tkF11, CSI + "23~"},
        {tkF12, CSI + "24~"},   {tkUp, CSI + "A"},
    };
    for (const auto& [Key, Bytes] : Cases) {
        Listener.Sent.clear();
        Model.PressKey(Key);
        EXPECT_EQ(Listener.Sent, Bytes) << "key " << static_cast<int>(Key);
    }
    // Home and End change form along with the arrows here, while the VT100/ANSI decoder sends
    // nothing for Home in this mode.
    Receive(CSI + "?1h");
    Listener.Sent.clear();
    Model.PressKey(tkHome);
    Model.PressKey(tkEnd);
    Model.PressKey(tkUp);
    EXPECT_EQ(Listener.Sent, ESC + "OH" + ESC + "OF" + ESC + "OA") << "application cursor keys";
}

TEST_F(XtermModelTest, SendsTypedCharactersInUtf8) {
    // The four characters need one, two, three and four bytes in UTF-8, which covers each length
    // the encoding has.
    Model.SendCharacter(U'a');
    Model.SendCharacter(U'é');
    Model.SendCharacter(U'漢');
    Model.SendCharacter(U'\U0001F600');
    EXPECT_EQ(Listener.Sent, "a\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80");
    Model.LocalEcho = true;
    // The echo has to fill one cell with ü. Echoing the two encoded bytes as separate characters
    // would show two wrong ones.
    Model.SendCharacter(U'ü');
    EXPECT_EQ(Row(1), "ü") << "the echo is the character, not its bytes";
}

TEST(OtherEmulations, KeepTheirKeysAndEightBitCharacters) {
    TComTermModel Model(80, 24);
    Recorder Listener;
    Model.SetListener(&Listener);
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    // None of these keys has a sequence in this emulation, so Sent stays empty until the
    // characters below; é then adds the single byte 0xe9 and 漢 adds nothing.
    for (const TTermKey Key : {tkEnd, tkInsert, tkDelete, tkPageUp, tkPageDown, tkF1, tkF12})
        Model.PressKey(Key);
    Model.SendCharacter(U'é');
    Model.SendCharacter(U'漢');
    EXPECT_EQ(Listener.Sent, "\xe9") << "Latin-1 as one byte, nothing beyond it, no function keys";
    const std::string Colour = "\x1b[31mx";
    Model.Write(Colour.data(), Colour.size());
    EXPECT_EQ(Model.Buffer().GetChar(1, 1).FrontColor, Model.Palette().Font) << "VT100 shows no colours";
}

// Hostile streams: endless parameters and strings, huge counts; memory is the parser's fixed
// state and each byte costs a bounded amount (the test finishing is the check).
TEST_F(XtermModelTest, StaysBoundedOnHostileStreams) {
    // More than a million digits without a final byte. The sequence stays open across the Write
    // and is closed by the "m" that comes first in the next one.
    Receive(CSI + std::string(1 << 20, '9'));
    Receive("m" + ESC + "]0;" + std::string(1 << 20, 'x') + "\x07");
    std::string Repeats = "x";
    // Taken literally, 2000 repeats of 65535 characters would be about 131 million cells to write,
    // so the model has to limit the work of each count.
    for (int Index = 0; Index < 2000; ++Index)
        Repeats += CSI + "65535b";
    Receive(Repeats);
    // Runs the line, character, scroll and tab commands with a count far beyond the grid. Each has
    // to stop at the grid's size.
    Receive(CSI + "65535L" + CSI + "65535M" + CSI + "65535@" + CSI + "65535P" + CSI + "65535X" + CSI +
            "65535S" + CSI + "65535T" + CSI + "65535I" + CSI + "65535Z");
    Receive(ESC + "c" + "ok");
    EXPECT_EQ(Row(1), "ok");
    // The buffer must still be exactly the grid: no command above may have added rows or columns
    // to it.
    EXPECT_EQ(Model.Buffer().CellCount(), 80u * 24u);
}

} // namespace
