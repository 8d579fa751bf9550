#pragma once
// The terminal model's state in the xterm emulation, beside what every emulation keeps (caret,
// grid, tab stops): the colour pen, the character sets, the modes, the caret saved by DECSC and
// whether the alternate screen is shown. Carried out by term_model_xterm*.cpp.

#include "terminal/sgr_colours.h"

#include <cstdint>

enum TXtermCharset : std::uint8_t { xcAscii, xcDecGraphics, xcBritish, xcLatin1 };
// Which mouse events the device asked to hear of: none, presses (9, X10), presses and releases
// (1000), also motion with a button down (1002), all motion (1003).
enum TXtermMouseTracking : std::uint8_t { xmNone, xmPresses, xmButtons, xmDrags, xmMotion };
// How a report is written: xterm's bytes (ESC [ M and three bytes), SGR (1006) or urxvt's (1015).
enum TXtermMouseEncoding : std::uint8_t { xeDefault, xeSgr, xeUrxvt };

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
    bool ReverseScreen = false;  // DECSCNM
    bool NationalSets = false;   // DECNRCM: 'A' designates the British set, else the Latin-1 supplement
    std::uint8_t CaretStyle = 0; // DECSCUSR: 0 the user's, 1/2 block, 3/4 underline, 5/6 bar
    TXtermMouseTracking MouseTracking = xmNone;
    TXtermMouseEncoding MouseEncoding = xeDefault;
    std::uint16_t Link = 0;   // the extra entry of the open hyperlink (OSC 8), 0 for none
    char32_t LastPrinted = 0; // for REP
    // DECSC, CSI s, ?1048 and ?1049 save into the slot of the screen shown, as in xterm: one for
    // the main screen, one for the alternate.
    TXtermSavedCaret Saved[2];
    TXtermSavedCaret& SavedHere() { return Saved[AltScreen ? 1 : 0]; }
};
