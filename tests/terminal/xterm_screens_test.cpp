// Our model in the xterm emulation against xterm 379 itself: each stream in
// tests/terminal/reference/xterm-379/ (NAME.vt) was shown by xterm, whose dump-html of the screen
// is kept beside it (NAME.xhtml, made by xterm-record.sh). The final screens must agree cell by cell:
// the character, bold, italic, underline, strike-out, and the colours shown. Two things the dump
// leaves out are not compared: the combining marks xterm keeps beside a character it has
// precomposed what it could of (the dump shows only that character), and the colours of blinking
// text (the dump paints it on blue, which xterm's window does not show).
#include "terminal/term_model.h"
#include "terminal/utf8_decoder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <utf8proc.h>
#include <vector>

namespace {

struct Shown {
    char32_t Ch = U' ';
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool Blink = false;
    TColor Front = 0xFFFFFF;
    TColor Back = 0;
};

constexpr char32_t kWideTail = 0xFFFFFFFF;

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    EXPECT_TRUE(In.good()) << "cannot read " << Path;
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// "rgb(80.39%, 0.00%, 0.00%)" after Key in Style, as 0x00BBGGRR.
TColor ColourAfter(const std::string& Style, const std::string& Key) {
    const std::size_t At = Style.find(Key + ": rgb(");
    if (At == std::string::npos) return 0;
    double Red = 0, Green = 0, Blue = 0;
    std::sscanf(Style.c_str() + At + Key.size() + 6, "%lf%%, %lf%%, %lf%%", &Red, &Green, &Blue);
    auto Byte = [](double Percent) { return static_cast<TColor>(std::lround(Percent * 255 / 100)); };
    return Byte(Red) | Byte(Green) << 8 | Byte(Blue) << 16;
}

std::string Unescape(std::string Text) {
    const std::pair<const char*, const char*> Entities[] = {{"&lt;", "<"},  {"&gt;", ">"},   {"&quot;", "\""},
                                                            {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [Entity, Plain] : Entities)
        for (std::size_t At; (At = Text.find(Entity)) != std::string::npos;)
            Text.replace(At, std::char_traits<char>::length(Entity), Plain);
    return Text;
}

// xterm's screen from its dump: one span per run of alike cells, rows split at new lines.
std::vector<std::vector<Shown>> XtermScreen(const std::string& Html) {
    std::vector<std::vector<Shown>> Rows(1);
    const std::size_t Start = Html.find("<pre>");
    const std::size_t End = Html.find("</pre>");
    std::size_t At = Start + 5;
    while (At < End) {
        if (Html[At] == '\n') {
            Rows.emplace_back();
            ++At;
            continue;
        }
        if (Html.compare(At, 5, "<span") != 0) {
            ++At;
            continue;
        }
        const std::size_t TagEnd = Html.find('>', At);
        const std::string Tag = Html.substr(At, TagEnd - At);
        const std::size_t Close = Html.find("</span>", TagEnd);
        const std::string Text = Unescape(Html.substr(TagEnd + 1, Close - TagEnd - 1));
        Shown Look;
        const std::string Classes = Tag.substr(0, Tag.find("style"));
        Look.Bold = Classes.find(" bd ") != std::string::npos;
        Look.Italic = Classes.find(" it ") != std::string::npos;
        Look.Underline =
            Classes.find(" ul ") != std::string::npos || Classes.find(" lu ") != std::string::npos;
        Look.Strike = Classes.find(" st ") != std::string::npos || Classes.find(" lu ") != std::string::npos;
        Look.Front = ColourAfter(Tag, "color");
        Look.Back = ColourAfter(Tag, "background");
        for (std::size_t Byte = 0; Byte < Text.size();) {
            char32_t Point = static_cast<unsigned char>(Text[Byte]);
            const int Length = Point < 0x80 ? 1
                                            : TUtf8Decoder::DecodeWhole(Text.data() + Byte,
                                                                        Text.data() + Text.size(), Point);
            Byte += static_cast<std::size_t>(std::max(Length, 1));
            Look.Ch = Point == 0xA0 ? U' ' : Point;
            for (int Cell = 0; Cell < std::max(1, CharacterCells(Point)); ++Cell) {
                Rows.back().push_back(Look);
                Look.Ch = kWideTail;
            }
        }
        At = Close + 7;
    }
    return Rows;
}

Shown Ours(const TComTermModel& Model, int X, int Y) {
    const TComTermChar Cell = Model.Buffer().GetChar(X, Y);
    Shown Look;
    if (Cell == TComTermChar{}) return Look;
    Look.Ch = (Cell.Flags & kCellWideTail)                  ? kWideTail
              : (Cell.Flags & kCellConceal) || Cell.Ch == 0 ? U' '
                                                            : Cell.Ch;
    Look.Bold = Cell.Flags & kCellBold;
    Look.Italic = Cell.Flags & kCellItalic;
    Look.Underline = Cell.Underline != 0;
    Look.Strike = Cell.Flags & kCellStrike;
    Look.Blink = Cell.Flags & kCellBlink;
    Look.Front = Cell.FrontColor;
    Look.Back = Cell.BackColor;
    // Faint is drawn two thirds of the way from the background to the colour, as xterm draws it.
    if (Cell.Flags & kCellFaint) {
        TColor Mixed = 0;
        for (int Shift = 0; Shift < 24; Shift += 8)
            Mixed |= ((2 * (Look.Front >> Shift & 0xFF) + (Look.Back >> Shift & 0xFF)) / 3) << Shift;
        Look.Front = Mixed;
    }
    return Look;
}

// The character decomposed (NFD), in UTF-8.
std::string Decomposed(char32_t Ch) {
    const std::string Text = EncodeUtf8(Ch);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> Out(
        utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(Text.c_str())), &std::free);
    return Out ? reinterpret_cast<const char*>(Out.get()) : Text;
}

// Ours is xterm's character, or its character with more of the marks xterm keeps beside it.
bool SameCharacter(char32_t Ours, char32_t Theirs) {
    if (Ours == Theirs) return true;
    if (Ours == kWideTail || Theirs == kWideTail) return false;
    const std::string Mine = Decomposed(Ours);
    const std::string Their = Decomposed(Theirs);
    return Mine.size() > Their.size() && Mine.compare(0, Their.size(), Their) == 0;
}

bool Near(TColor A, TColor B) {
    for (int Shift = 0; Shift < 24; Shift += 8)
        if (std::abs(static_cast<int>(A >> Shift & 0xFF) - static_cast<int>(B >> Shift & 0xFF)) > 1)
            return false;
    return true;
}

std::string Describe(const Shown& Look) {
    char Text[128];
    std::snprintf(Text, sizeof Text, "'%s' front %06X back %06X%s%s%s%s",
                  Look.Ch == kWideTail ? "(wide tail)" : EncodeUtf8(Look.Ch).c_str(), Look.Front, Look.Back,
                  Look.Bold ? " bold" : "", Look.Italic ? " italic" : "", Look.Underline ? " underline" : "",
                  Look.Strike ? " strike" : "");
    return Text;
}

class AgainstXterm : public testing::TestWithParam<const char*> {};

TEST_P(AgainstXterm, LeavesTheScreenXtermShows) {
    const std::string Base = std::string(PELMORA_XTERM_SCREENS_DIR) + "/" + GetParam();
    const std::string Bytes = "\x1b"
                              "c" +
                              ReadFile(Base + ".vt");
    const auto Theirs = XtermScreen(ReadFile(Base + ".xhtml"));
    ASSERT_GE(Theirs.size(), 24u);
    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
    Model.WrapLines = true;
    Model.SetPalette({0xFFFFFF, 0x000000, 0xFFFFFF});
    Model.Write(Bytes.data(), Bytes.size());
    int Reported = 0;
    for (int Y = 1; Y <= 24; ++Y)
        for (int X = 1; X <= 80; ++X) {
            const Shown Mine = Ours(Model, X, Y);
            const auto& Row = Theirs[static_cast<std::size_t>(Y - 1)];
            const Shown Their =
                X <= static_cast<int>(Row.size()) ? Row[static_cast<std::size_t>(X - 1)] : Shown{};
            const bool Blank = (Mine.Ch == U' ') && (Their.Ch == U' ');
            const bool Lined = Mine.Underline || Mine.Strike;
            const bool Colours =
                Mine.Blink || (Near(Mine.Back, Their.Back) && (Blank ? !Lined || Near(Mine.Front, Their.Front)
                                                                     : Near(Mine.Front, Their.Front)));
            const bool Same = SameCharacter(Mine.Ch, Their.Ch) && Colours &&
                              Mine.Underline == Their.Underline && Mine.Strike == Their.Strike &&
                              (Blank || (Mine.Bold == Their.Bold && Mine.Italic == Their.Italic));
            if (!Same && ++Reported <= 10)
                ADD_FAILURE() << GetParam() << ", cell (" << X << ", " << Y << "): ours " << Describe(Mine)
                              << ", xterm " << Describe(Their);
        }
}

INSTANTIATE_TEST_SUITE_P(Screens, AgainstXterm,
                         testing::Values("attributes", "wide_edits", "combining", "saved_caret", "charsets",
                                         "soft_reset"));

} // namespace
