#include "terminal/escape_codes_xterm.h"

namespace {

// Takes the parser's one result for ProcessChar.
struct OneResult {
    TEscapeCodesXterm& Codes;
    TEscapeResult Result = erNothing;

    void Print(char32_t Point) {
        Codes.Character = Point < 256 ? static_cast<char>(Point) : '?';
        Result = erChar;
    }
    // One byte at a time: an ASCII byte is taken, a lead byte left to the parser's decoder.
    const char* PrintRun(const char* Bytes, const char*) {
        if (static_cast<unsigned char>(*Bytes) >= 0x80) return Bytes;
        Print(static_cast<unsigned char>(*Bytes));
        return Bytes + 1;
    }
    bool Control(unsigned char Byte) {
        Codes.Character = static_cast<char>(Byte);
        Result = erChar;
        return true;
    }
    bool Sequence(const TXtermSequence& Sequence) {
        Codes.Code = ecUnknown;
        Codes.Data.assign(Sequence.Data);
        Result = erCode;
        return true;
    }
};

} // namespace

TEscapeResult TEscapeCodesXterm::ProcessChar(char Ch) {
    OneResult Sink{*this};
    Parser.Feed(Sink, &Ch, &Ch + 1);
    return Sink.Result;
}

std::string TEscapeCodesXterm::KeyToStr(TXtermKey Key, bool AppCursorKeys) {
    const std::string Escape(1, kEscape);
    switch (Key) {
    case xkHome:
        return Escape + (AppCursorKeys ? "OH" : "[H");
    case xkEnd:
        return Escape + (AppCursorKeys ? "OF" : "[F");
    case xkInsert:
        return Escape + "[2~";
    case xkDelete:
        return Escape + "[3~";
    case xkPageUp:
        return Escape + "[5~";
    case xkPageDown:
        return Escape + "[6~";
    case xkF1:
    case xkF2:
    case xkF3:
    case xkF4:
        return Escape + "O" + static_cast<char>('P' + (Key - xkF1));
    default:
        break;
    }
    // F5 to F12 skip the numbers that the VT220's missing keys had.
    static constexpr int Numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
    return Escape + "[" + std::to_string(Numbers[Key - xkF5]) + "~";
}
