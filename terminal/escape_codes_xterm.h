#pragma once
// The decoder of the xterm emulation. The terminal model feeds it whole blocks through its parser
// (TXtermParser) and carries out what the parser finds; this class is what the model holds as its
// decoder, and it turns commands and keys into the bytes an xterm sends.
//
// Threading: a decoder belongs to one terminal and is used only on that terminal's thread.

#include "terminal/escape_codes.h"
#include "terminal/xterm_parser.h"

#include <cstdint>
#include <string>

// The keys beyond the cursor keys that an xterm sends sequences for.
enum TXtermKey : std::uint8_t {
    xkHome,
    xkEnd,
    xkInsert,
    xkDelete,
    xkPageUp,
    xkPageDown,
    xkF1,
    xkF2,
    xkF3,
    xkF4,
    xkF5,
    xkF6,
    xkF7,
    xkF8,
    xkF9,
    xkF10,
    xkF11,
    xkF12,
};

class TEscapeCodesXterm final : public TEscapeCodes {
  public:
    // One byte at a time, for an owner that is not the terminal model: an ordinary character (a
    // code point above 255 reads as '?') or a control is erChar, any sequence is erCode with
    // ecUnknown and its bytes in Data.
    TEscapeResult ProcessChar(char Ch) override;
    // The answers and cursor keys are the VT100 emulation's.
    std::string EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const override {
        return Vt100.EscCodeToStr(Command, List);
    }
    // Home and End follow the cursor key mode, as the arrows do.
    static std::string KeyToStr(TXtermKey Key, bool AppCursorKeys);

    TXtermParser Parser;

  private:
    TEscapeCodesVT100 Vt100;
};
