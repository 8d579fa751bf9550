/*
 * Applies the parameters of an SGR sequence to a pen and resolves a pen to the two colours a cell
 * is drawn in. ApplySgr walks the list from left to right and changes the pen in place, so a later
 * parameter overrides an earlier one; 38 and 48 go to ReadExtendedColour, which reports how far it
 * read. The pen holds palette indexes, direct colours or "default", and these become TColor values
 * only in PenColours.
 */
#include "terminal/sgr_colours.h"

#include <array>

namespace {

// Red sits in the lowest byte: Rgb(205, 0, 0) is 0x0000CD and Rgb(0, 0, 238) is 0xEE0000. Each
// part must be 0 to 255, or it spills into its neighbour.
constexpr TColor Rgb(int Red, int Green, int Blue) {
    return static_cast<TColor>(Red) | static_cast<TColor>(Green) << 8 | static_cast<TColor>(Blue) << 16;
}

constexpr std::array<TColor, 256> MakePalette() {
    std::array<TColor, 256> Palette{};
    constexpr TColor Ansi[16] = {Rgb(0, 0, 0),       Rgb(205, 0, 0),   Rgb(0, 205, 0),   Rgb(205, 205, 0),
                                 Rgb(0, 0, 238),     Rgb(205, 0, 205), Rgb(0, 205, 205), Rgb(229, 229, 229),
                                 Rgb(127, 127, 127), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
                                 Rgb(92, 92, 255),   Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255)};
    for (int Index = 0; Index < 16; ++Index)
        Palette[static_cast<std::size_t>(Index)] = Ansi[Index];
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    for (int Index = 16; Index < 232; ++Index) {
        // The cube index is a base-6 number with digits red, green, blue. Index 208 gives Cube
        // 192, digits 5, 2, 0, and so Rgb(255, 135, 0).
        const int Cube = Index - 16;
        Palette[static_cast<std::size_t>(Index)] =
            Rgb(Levels[Cube / 36], Levels[Cube / 6 % 6], Levels[Cube % 6]);
    }
    for (int Index = 232; Index < 256; ++Index) {
        // Runs from 8 at index 232 to 238 at index 255.
        const int Grey = 8 + 10 * (Index - 232);
        Palette[static_cast<std::size_t>(Index)] = Rgb(Grey, Grey, Grey);
    }
    return Palette;
}

constexpr std::array<TColor, 256> Palette = MakePalette();

// Sets Colour from the kind (5: palette index, 2: red, green, blue) and the values that follow it;
// leaves it alone when a value is out of range.
void SetExtendedColour(int Kind, const TControlParams& Params, int First, TXtermColour& Colour) {
    auto Value = [&Params](int At) { return Params.Get(At, 0); };
    if (Kind == 5 && Value(First) <= 255) Colour = TXtermColour::Indexed(Value(First));
    if (Kind == 2 && Value(First) <= 255 && Value(First + 1) <= 255 && Value(First + 2) <= 255)
        Colour = TXtermColour::Direct(Value(First), Value(First + 1), Value(First + 2));
}

// An extended colour (38 or 48) at Index: 38;5;N and 38;2;R;G;B, or with colons 38:5:N,
// 38:2:R:G:B and 38:2:SPACE:R:G:B. Returns the index of the last parameter it took; an incomplete
// colour takes the rest of the list and changes nothing.
int ReadExtendedColour(const TControlParams& Params, int Index, TXtermColour& Colour) {
    const int Kind = Params.Get(Index + 1, -1);
    if (!Params.IsSub(Index + 1)) {
        // Counts the values after the kind: 38;5;208 needs one and 38;2;R;G;B three. An unknown
        // kind needs none, so just the kind is taken and what follows is read as ordinary
        // attributes.
        const int Needed = Kind == 5 ? 1 : Kind == 2 ? 3 : 0;
        if (Index + 1 + Needed >= Params.Count) return Params.Count - 1;
        SetExtendedColour(Kind, Params, Index + 2, Colour);
        return Index + 1 + Needed;
    }
    // With colons the run of sub-parameters bounds the colour, so in 38:5:208;1 the 1 still means
    // bold. The whole run is taken even if it sets nothing.
    int Last = Index + 1;
    while (Params.IsSub(Last + 1))
        ++Last;
    const int Values = Last - (Index + 1);
    if (Kind == 5 && Values >= 1) SetExtendedColour(Kind, Params, Index + 2, Colour);
    // Four or more values mean that a colour space precedes red, which then stands one place
    // further on.
    if (Kind == 2 && Values >= 3)
        SetExtendedColour(Kind, Params, Values >= 4 ? Index + 3 : Index + 2, Colour);
    return Last;
}

} // namespace

TColor XtermPaletteColour(int Index) {
    // The mask keeps the lookup inside the table: 256 reads entry 0.
    return Palette[static_cast<std::size_t>(Index & 0xFF)];
}

void ApplySgr(TXtermPen& Pen, const TControlParams& Params) {
    if (Params.Count == 0) {
        Pen = {};
        return;
    }
    for (int Index = 0; Index < Params.Count; ++Index) {
        // Case 4 leaves its sub-parameters to this test; without it 4:3 would also switch on
        // italic.
        if (Params.IsSub(Index)) continue; // the sub-parameters of a number we do not know
        const int Number = Params.Get(Index, 0);
        switch (Number) {
        case 0:
            Pen = {};
            break;
        case 1:
            Pen.Bold = true;
            break;
        case 2:
            Pen.Faint = true;
            break;
        case 3:
            Pen.Italic = true;
            break;
        case 4: // 4:0 is "not underlined", 4:1 to 4:5 are underline styles, 4:2 the double one
            // A plain 4 also ends a double underline. 4;0 differs from 4:0: its 0 is a parameter
            // of its own and resets the whole pen.
            Pen.Underline = !(Params.IsSub(Index + 1) && Params.Get(Index + 1, 1) == 0);
            Pen.DoubleUnderline = Params.IsSub(Index + 1) && Params.Get(Index + 1, 1) == 2;
            break;
        case 5: // slow and rapid blink blink alike
        case 6:
            Pen.Blink = true;
            break;
        case 7:
            Pen.Reverse = true;
            break;
        case 8:
            Pen.Conceal = true;
            break;
        case 9:
            Pen.Strike = true;
            break;
        case 21: // doubly underlined
            Pen.Underline = true;
            Pen.DoubleUnderline = true;
            break;
        case 22:
            Pen.Bold = false;
            Pen.Faint = false;
            break;
        case 23:
            Pen.Italic = false;
            break;
        case 24:
            Pen.Underline = false;
            Pen.DoubleUnderline = false;
            break;
        case 25:
            Pen.Blink = false;
            break;
        case 27:
            Pen.Reverse = false;
            break;
        case 28:
            Pen.Conceal = false;
            break;
        case 29:
            Pen.Strike = false;
            break;
        case 38:
            // Index moves to the last parameter taken and the loop steps past it; otherwise the 5
            // and 1 of 38;5;1 would set blink and bold.
            Index = ReadExtendedColour(Params, Index, Pen.Fore);
            break;
        case 39:
            Pen.Fore = {};
            break;
        case 48:
            Index = ReadExtendedColour(Params, Index, Pen.Back);
            break;
        case 49:
            Pen.Back = {};
            break;
        default:
            if (Number >= 30 && Number <= 37) Pen.Fore = TXtermColour::Indexed(Number - 30);
            if (Number >= 40 && Number <= 47) Pen.Back = TXtermColour::Indexed(Number - 40);
            // The bright colours follow the first eight in the palette, so 90 to 97 become 8 to
            // 15.
            if (Number >= 90 && Number <= 97) Pen.Fore = TXtermColour::Indexed(Number - 90 + 8);
            if (Number >= 100 && Number <= 107) Pen.Back = TXtermColour::Indexed(Number - 100 + 8);
            break; // fonts and the rest are not shown
        }
    }
}

TCellColours PenColours(const TXtermPen& Pen, TColor DefaultFront, TColor DefaultBack) {
    auto Resolve = [](const TXtermColour& Colour, TColor Default) {
        switch (Colour.Kind) {
        case TXtermColour::ckIndexed:
            return XtermPaletteColour(Colour.Index);
        case TXtermColour::ckDirect:
            return Colour.Rgb;
        case TXtermColour::ckDefault:
            break;
        }
        return Default;
    };
    const TColor Front = Resolve(Pen.Fore, DefaultFront);
    const TColor Back = Resolve(Pen.Back, DefaultBack);
    // Swapped after resolving, so that a reversed pen with no colours set gives DefaultBack on
    // DefaultFront. Swapping Fore and Back beforehand would leave such a pen unchanged.
    if (Pen.Reverse) return {Back, Front};
    return {Front, Back};
}
