#pragma once
// The terminal model's state in the xterm emulation, beside what every emulation keeps (caret,
// grid, tab stops): the colour pen, the character sets, the modes, the caret saved by DECSC and
// whether the alternate screen is shown. Carried out by term_model_xterm*.cpp.

#include "terminal/sgr_colours.h"

#include <cstdint>

enum TXtermCharset : std::uint8_t { xcAscii, xcDecGraphics, xcBritish };

// What DECSC saves and DECRC restores.
struct TXtermSavedCaret {
    int X = 1;
    int Y = 1;
    TXtermPen Pen;
    TXtermCharset Charsets[2] = {xcAscii, xcAscii};
    std::uint8_t Shift = 0;
    bool Origin = false;
    bool PendingWrap = false;
};

struct TXtermState {
    TXtermPen Pen;
    TXtermCharset Charsets[2] = {xcAscii, xcAscii}; // G0 and G1
    std::uint8_t Shift = 0;                         // 0: G0 (SI), 1: G1 (SO)
    // The caret stands on the last column, which was just written: the next character wraps first.
    bool PendingWrap = false;
    bool Origin = false;         // DECOM: rows count from the scroll region's top
    bool Insert = false;         // IRM
    bool CaretVisible = true;    // DECTCEM
    bool BracketedPaste = false; // ?2004
    bool Allow132 = false;       // ?40: DECCOLM may change the columns
    bool AltScreen = false;      // the alternate screen is shown
    char32_t LastPrinted = 0;    // for REP
    // DECSC, CSI s, ?1048 and ?1049 save into the slot of the screen shown, as in xterm: one for
    // the main screen, one for the alternate.
    TXtermSavedCaret Saved[2];
    TXtermSavedCaret& SavedHere() { return Saved[AltScreen ? 1 : 0]; }
};
