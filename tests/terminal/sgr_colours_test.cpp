// SGR for the xterm emulation: attribute and colour numbers, the 256-colour and direct-colour
// forms with semicolons and colons, lists that are cut short or out of range, and the palette.

#include "terminal/dec_graphics.h"
#include "terminal/sgr_colours.h"
#include "tests/terminal/xterm_parse_log.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// Stands outside the unnamed namespace so that GoogleTest finds it by the argument's type when it
// reports a failure. The names are indexed by Kind, so their order must follow the values of that
// enumeration.
void PrintTo(const TXtermColour& Colour, std::ostream* Out) {
    static const char* const Kinds[] = {"default", "indexed", "direct"};
    *Out << Kinds[Colour.Kind] << "(" << static_cast<int>(Colour.Index) << ", " << std::hex << Colour.Rgb
         << ")";
}

void PrintTo(const TXtermPen& Pen, std::ostream* Out) {
    *Out << "{fore ";
    PrintTo(Pen.Fore, Out);
    *Out << ", back ";
    PrintTo(Pen.Back, Out);
    *Out << (Pen.Bold ? ", bold" : "") << (Pen.Underline ? ", underline" : "")
         << (Pen.Reverse ? ", reverse" : "") << (Pen.DoubleUnderline ? ", double" : "")
         << (Pen.Faint ? ", faint" : "") << (Pen.Italic ? ", italic" : "") << (Pen.Blink ? ", blink" : "")
         << (Pen.Conceal ? ", conceal" : "") << (Pen.Strike ? ", strike" : "") << "}";
}

namespace {

// The parameters of ESC [ Text m, read by the emulation's own parser.
struct SgrSink : TXtermParseLog {
    // Outlives the parse, so the list can be applied once the parser is done; a later sequence
    // would replace it.
    TControlParams Params;
    bool Sequence(const TXtermSequence& Sequence) {
        Params = Sequence.Params;
        return true;
    }
};

// Takes the pen by value, so a shared one such as Styled stays unchanged. The text goes through
// the real parser: "4:2" becomes ESC [ 4:2 m, which also tests how colons, semicolons and missing
// numbers are split.
TXtermPen AfterSgr(TXtermPen Pen, const std::string& Text) {
    TXtermParser Parser;
    SgrSink Sink;
    const std::string Bytes = "\x1b[" + Text + "m";
    Parser.Feed(Sink, Bytes.data(), Bytes.data() + Bytes.size());
    ApplySgr(Pen, Sink.Params);
    return Pen;
}

// The attributes without a parameter here keep their defaults, so an expected pen built this way
// also demands that faint, italic, blink and the others are off.
TXtermPen Pen(TXtermColour Fore, TXtermColour Back = {}, bool Bold = false, bool Underline = false,
              bool Reverse = false) {
    return {Fore, Back, Bold, Underline, Reverse};
}

const TXtermColour Default{};
// Faint, italic, blink, conceal and strike-out, with a double underline.
TXtermPen Decorated() {
    TXtermPen Out;
    // A double underline is both flags together, not the second one alone.
    Out.Underline = Out.DoubleUnderline = true;
    Out.Faint = Out.Italic = Out.Blink = Out.Conceal = Out.Strike = true;
    return Out;
}
// Lets the cases tell 21 from 4: both set Underline, and a plain 4 must also clear
// DoubleUnderline.
TXtermPen Underline(bool Double) {
    TXtermPen Out;
    Out.Underline = true;
    Out.DoubleUnderline = Double;
    return Out;
}
TXtermColour Index(int Value) {
    return TXtermColour::Indexed(Value);
}
TXtermColour Rgb(int Red, int Green, int Blue) {
    return TXtermColour::Direct(Red, Green, Blue);
}

// Text is only what stands between ESC [ and the final m.
struct SgrCase {
    const char* Title;
    TXtermPen Before;
    std::string Text;
    TXtermPen Expected;
};

class Sgr : public testing::TestWithParam<SgrCase> {};

// Compares the whole pen, so an attribute that the list should have left alone is checked as well.
TEST_P(Sgr, SetsThePen) {
    EXPECT_EQ(AfterSgr(GetParam().Before, GetParam().Text), GetParam().Expected) << GetParam().Title;
}

// Both colours and three attributes differ from the defaults, so a reset that misses one of them
// shows, and so does an "off" number that clears too much.
const TXtermPen Styled = Pen(Index(3), Index(4), true, true, true);

// The colour cases fix how many numbers a colour takes. In "38;5;1;4" the 1 is the index, not
// bold, and the 4 underlines. In "38;5;300;1" the index is above 255, so the colour stays, but its
// three numbers are used up and the 1 still makes the pen bold. In "38;9;1" the unknown kind takes
// only 38 and 9. In ";31" the missing number resets the pen before the red is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sgr,
    testing::ValuesIn(std::vector<SgrCase>{
        {"empty list resets", Styled, "", {}},
        {"0 resets", Styled, "0", {}},
        {"a missing number is 0", Styled, ";31", Pen(Index(1))},
        {"attributes on", {}, "1;4;7", Pen(Default, Default, true, true, true)},
        {"attributes off", Styled, "22;24;27", Pen(Index(3), Index(4))},
        {"21 is a double underline", {}, "21", Underline(true)},
        {"so is 4:2", {}, "4:2", Underline(true)},
        {"and 4 a single one", Underline(true), "4", Underline(false)},
        {"underline styles", {}, "4:3", Pen(Default, Default, false, true)},
        {"underline style 0 is none", Pen(Default, Default, false, true), "4:0", {}},
        {"ANSI colours", {}, "31;42", Pen(Index(1), Index(2))},
        {"bright colours", {}, "97;100", Pen(Index(15), Index(8))},
        {"default colours", Styled, "39;49", Pen(Default, Default, true, true, true)},
        {"256 colours", {}, "38;5;196;48;5;21", Pen(Index(196), Index(21))},
        {"direct colour", {}, "38;2;10;20;30;48;2;1;2;3", Pen(Rgb(10, 20, 30), Rgb(1, 2, 3))},
        {"256 colours with colons", {}, "38:5:196", Pen(Index(196))},
        {"direct colour with colons", {}, "48:2:10:20:30", Pen(Default, Rgb(10, 20, 30))},
        {"direct colour with a colour space", {}, "38:2::10:20:30;1", Pen(Rgb(10, 20, 30), Default, true)},
        {"numbers after a colour still count", {}, "38;5;1;4", Pen(Index(1), Default, false, true)},
        {"an index out of range changes nothing", Pen(Index(2)), "38;5;300;1", Pen(Index(2), Default, true)},
        {"a component out of range changes nothing",
         {},
         "38;2;1;256;3;7",
         Pen(Default, Default, false, false, true)},
        {"a cut-short colour takes the rest", {}, "38;5", {}},
        {"a cut-short direct colour takes the rest", {}, "38;2;1;2", {}},
        {"an unknown colour kind", {}, "38;9;1", Pen(Default, Default, true)},
        {"faint, italic, blink, conceal, strike-out", {}, "2;3;5;8;9;21;53", Decorated()},
        {"and off again", Decorated(), "22;23;25;28;29;24", {}},
        {"rapid blink blinks",
         {},
         "6;25;6",
         [] {
             // Pen() has no parameter for blink, so the expected pen is built in place. The list
             // turns blink on, off and on again.
             TXtermPen Out;
             Out.Blink = true;
             return Out;
         }()},
    }));

// The cube starts at 16 as 16 + 36 * red + 6 * green + blue, with the levels 0, 95, 135, 175, 215
// and 255. Entry 110 is 16 + 72 + 18 + 4, so levels 2, 3 and 4: 135, 175, 215. The greys run from
// 232 in steps of 10, from 8 up to 8 + 23 * 10 = 238.
TEST(XtermPalette, HoldsTheAnsiColoursTheCubeAndTheGreys) {
    // Hides the helper of the same name: the palette gives packed TColor values with red lowest,
    // not pen colours.
    auto Rgb = [](int Red, int Green, int Blue) {
        return static_cast<TColor>(Red) | static_cast<TColor>(Green) << 8 | static_cast<TColor>(Blue) << 16;
    };
    EXPECT_EQ(XtermPaletteColour(0), Rgb(0, 0, 0));
    EXPECT_EQ(XtermPaletteColour(1), Rgb(205, 0, 0));
    EXPECT_EQ(XtermPaletteColour(12), Rgb(92, 92, 255));
    EXPECT_EQ(XtermPaletteColour(16), Rgb(0, 0, 0));
    EXPECT_EQ(XtermPaletteColour(21), Rgb(0, 0, 255));
    EXPECT_EQ(XtermPaletteColour(196), Rgb(255, 0, 0));
    EXPECT_EQ(XtermPaletteColour(110), Rgb(135, 175, 215));
    EXPECT_EQ(XtermPaletteColour(231), Rgb(255, 255, 255));
    EXPECT_EQ(XtermPaletteColour(232), Rgb(8, 8, 8));
    EXPECT_EQ(XtermPaletteColour(255), Rgb(238, 238, 238));
}

TEST(PenColours, ResolvesDefaultsAndSwapsForReverse) {
    const TColor Font = 0x112233, Background = 0x445566;
    EXPECT_EQ(PenColours({}, Font, Background).Front, Font);
    EXPECT_EQ(PenColours({}, Font, Background).Back, Background);
    // The default background must be resolved before the swap, or the reversed text would take the
    // font's colour in front instead of the background's.
    const TCellColours Reversed = PenColours(Pen(Index(1), Default, false, false, true), Font, Background);
    EXPECT_EQ(Reversed.Front, Background);
    EXPECT_EQ(Reversed.Back, XtermPaletteColour(1));
    EXPECT_EQ(PenColours(Pen(Rgb(1, 2, 3)), Font, Background).Front, 0x030201u);
}

// The last two checks cover characters that have no graphic: they come back unchanged.
TEST(DecSpecialGraphics, MapsTheLineDrawingCharacters) {
    EXPECT_EQ(DecSpecialGraphic('q'), U'\u2500');
    EXPECT_EQ(DecSpecialGraphic('x'), U'\u2502');
    EXPECT_EQ(DecSpecialGraphic('l'), U'\u250c');
    EXPECT_EQ(DecSpecialGraphic('k'), U'\u2510');
    EXPECT_EQ(DecSpecialGraphic('m'), U'\u2514');
    EXPECT_EQ(DecSpecialGraphic('j'), U'\u2518');
    EXPECT_EQ(DecSpecialGraphic('n'), U'\u253c');
    EXPECT_EQ(DecSpecialGraphic('`'), U'\u25c6');
    EXPECT_EQ(DecSpecialGraphic('a'), U'\u2592');
    EXPECT_EQ(DecSpecialGraphic('~'), U'\u00b7');
    EXPECT_EQ(DecSpecialGraphic('A'), U'A');
    EXPECT_EQ(DecSpecialGraphic('0'), U'0');
}

} // namespace
