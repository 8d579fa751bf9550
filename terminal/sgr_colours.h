#pragma once
// Select Graphic Rendition for the xterm emulation: the pen that SGR parameter lists change, xterm's
// 256-colour palette, and the cell colours a pen gives.
//
// Colours stay as the far end named them (default, palette index or direct RGB) until a cell is
// written, so the defaults can follow the terminal's font colour and background.

#include "terminal/control_params.h"
#include "terminal/term_buffer.h"

#include <cstdint>

struct TXtermColour {
    enum TKind : std::uint8_t { ckDefault, ckIndexed, ckDirect };
    TKind Kind = ckDefault;
    std::uint8_t Index = 0; // ckIndexed: 0..255
    TColor Rgb = 0;         // ckDirect: 0x00BBGGRR

    static TXtermColour Indexed(int Index) { return {ckIndexed, static_cast<std::uint8_t>(Index), 0}; }
    static TXtermColour Direct(int Red, int Green, int Blue) {
        return {ckDirect, 0,
                static_cast<TColor>(Red) | static_cast<TColor>(Green) << 8 | static_cast<TColor>(Blue) << 16};
    }
    bool operator==(const TXtermColour&) const = default;
};

struct TXtermPen {
    TXtermColour Fore;
    TXtermColour Back;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool DoubleUnderline = false; // with Underline
    bool Faint = false;
    bool Italic = false;
    bool Blink = false;
    bool Conceal = false;
    bool Strike = false;

    bool operator==(const TXtermPen&) const = default;
};

// xterm's default palette: 16 ANSI colours, the 6x6x6 cube and 24 greys, as 0x00BBGGRR.
TColor XtermPaletteColour(int Index);

// Carries out one SGR list; an empty list resets. Unknown numbers, and colours with values out of
// range, change nothing (and do not disturb the numbers after them).
void ApplySgr(TXtermPen& Pen, const TControlParams& Params);

struct TCellColours {
    TColor Front;
    TColor Back;
};
// The colours a character written with Pen shows in: defaults resolved, reverse applied.
TCellColours PenColours(const TXtermPen& Pen, TColor DefaultFront, TColor DefaultBack);
