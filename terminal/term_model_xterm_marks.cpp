// The model in the xterm emulation, continued: characters of no width joined to the character
// before them (combining marks, Hangul vowels and finals after a leading consonant), composed
// where Unicode has one character for the pair, as xterm's precomposition does; and hyperlinks
// (OSC 8), which cells carry through their extra entry.
#include "terminal/term_model.h"
#include "terminal/utf8_decoder.h"

#include <cstdlib>
#include <memory>
#include <utf8proc.h>

namespace {

// Base and marks in canonical composition (NFC), as long as the base keeps its width.
void Compose(char32_t& Base, std::u32string& Marks) {
    std::string Text = EncodeUtf8(Base);
    for (const char32_t Mark : Marks)
        Text += EncodeUtf8(Mark);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> Composed(
        utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(Text.c_str())), &std::free);
    if (!Composed) return;
    const char* Bytes = reinterpret_cast<const char*>(Composed.get());
    const char* End = Bytes + std::char_traits<char>::length(Bytes);
    std::u32string Points;
    while (Bytes < End) {
        char32_t Point = 0;
        const int Length = TUtf8Decoder::DecodeWhole(Bytes, End, Point);
        if (Length <= 0) return;
        Points += Point;
        Bytes += Length;
    }
    if (Points.empty() || CharacterCells(Points[0]) != CharacterCells(Base)) return;
    Base = Points[0];
    Marks = Points.substr(1);
}

} // namespace

void TComTermModel::XtermCombine(char32_t Point) {
    if (!Screen.HasGrid()) return;
    // The character just written: before the caret, or under it while a wrap is pending.
    int X = Xterm.PendingWrap ? Caret.X : Caret.X - 1;
    if (X < 1) return;
    TComTermChar* Row = Screen.RowCells(Caret.Y, X);
    if ((Row[X - 1].Flags & kCellWideTail) && X > 1) --X;
    TComTermChar& Cell = Row[X - 1];
    if (Cell.Ch == 0) return; // nothing to join
    const TCellExtra& Old = Extras.At(Cell.Extra);
    if (Old.Marks.size() >= TTermCellExtras::MaxMarks) return;
    std::u32string Marks = Old.Marks + Point;
    char32_t Base = Cell.Ch;
    Compose(Base, Marks);
    const std::uint16_t Extra = Extras.Find(Marks, Old.Target);
    if (Extra == 0 && !Marks.empty()) return; // no room for more marks: the base shows alone
    Cell.Ch = Base;
    Cell.Extra = Extra;
    Changes.MarkSpan(Caret.Y, X, std::min(ColumnCount, X + 1));
}

// OSC 8 ; parameters ; target: the text that follows links to the target, up to one with an
// empty target. A target cut by the parser's bound, or holding other than printable ASCII (as
// URIs are written), links nothing.
bool TComTermModel::XtermHyperlink(std::string_view Text) {
    const std::size_t Parameters = Text.find(';');
    const std::size_t TargetStart =
        Parameters == std::string_view::npos ? Parameters : Text.find(';', Parameters + 1);
    if (TargetStart == std::string_view::npos) return false;
    const std::string_view Target = Text.substr(TargetStart + 1);
    bool Clean =
        Target.size() <= TTermCellExtras::MaxTargetLength && Text.size() + 8 < TXtermParser::MaxDataLength;
    for (const char Ch : Target)
        Clean = Clean && static_cast<unsigned char>(Ch) > 0x20 && static_cast<unsigned char>(Ch) < 0x7F;
    Xterm.Link = Clean ? Extras.Find({}, Target) : 0;
    SetXtermPen(Xterm.Pen);
    return true;
}
