#include "terminal/utf8_decoder.h"

#include <utf8proc.h>

void TUtf8Decoder::FeedSlow(unsigned char Byte, TOutput& Out) {
    if (Remaining == 0) {
        Start(Byte, Out);
        return;
    }
    if (Byte < Lower || Byte > Upper) {
        // The sequence ends unfinished; the byte that ended it begins anew.
        Remaining = 0;
        Out.Points[Out.Count++] = kReplacementCharacter;
        Start(Byte, Out);
        return;
    }
    Partial = (Partial << 6) | (Byte & 0x3F);
    Lower = 0x80;
    Upper = 0xBF;
    if (--Remaining == 0) Out.Points[Out.Count++] = Partial;
}

// The first byte of a sequence; the bounds of the second byte rule out overlong forms, surrogates
// and code points above U+10FFFF, so a finished sequence is always well formed.
void TUtf8Decoder::Start(unsigned char Byte, TOutput& Out) {
    Lower = 0x80;
    Upper = 0xBF;
    if (Byte < 0x80) {
        Out.Points[Out.Count++] = Byte;
    } else if (Byte >= 0xC2 && Byte <= 0xDF) {
        Partial = Byte & 0x1F;
        Remaining = 1;
    } else if (Byte >= 0xE0 && Byte <= 0xEF) {
        Partial = Byte & 0x0F;
        Remaining = 2;
        if (Byte == 0xE0) Lower = 0xA0;
        if (Byte == 0xED) Upper = 0x9F;
    } else if (Byte >= 0xF0 && Byte <= 0xF4) {
        Partial = Byte & 0x07;
        Remaining = 3;
        if (Byte == 0xF0) Lower = 0x90;
        if (Byte == 0xF4) Upper = 0x8F;
    } else {
        // A continuation byte without a lead, C0, C1 and F5..FF never begin a character.
        Out.Points[Out.Count++] = kReplacementCharacter;
    }
}

int CharacterCells(char32_t Point) {
    if (Point < 0x300) return 1; // Latin, before the first combining mark
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(Point));
}

std::string EncodeUtf8(char32_t Point) {
    std::string Bytes;
    if (Point < 0x80) {
        Bytes += static_cast<char>(Point);
    } else if (Point < 0x800) {
        Bytes += static_cast<char>(0xC0 | Point >> 6);
        Bytes += static_cast<char>(0x80 | (Point & 0x3F));
    } else if (Point < 0x10000) {
        Bytes += static_cast<char>(0xE0 | Point >> 12);
        Bytes += static_cast<char>(0x80 | (Point >> 6 & 0x3F));
        Bytes += static_cast<char>(0x80 | (Point & 0x3F));
    } else if (Point <= 0x10FFFF) {
        Bytes += static_cast<char>(0xF0 | Point >> 18);
        Bytes += static_cast<char>(0x80 | (Point >> 12 & 0x3F));
        Bytes += static_cast<char>(0x80 | (Point >> 6 & 0x3F));
        Bytes += static_cast<char>(0x80 | (Point & 0x3F));
    }
    return Bytes;
}
