/*
 * Turns bytes into code points one at a time, keeps the cell widths of the first 0x10000 code
 * points in a packed table, and encodes code points as UTF-8. Start opens a sequence and FeedSlow
 * continues it; the state between them lives in the decoder, so a character may be split across
 * calls.
 */
#include "terminal/utf8_decoder.h"

#include <algorithm>
#include <array>
#include <utf8proc.h>

void TUtf8Decoder::FeedSlow(unsigned char Byte, TOutput& Out) {
    if (Remaining == 0) {
        Start(Byte, Out);
        return;
    }
    if (Byte < Lower || Byte > Upper) {
        // The sequence ends unfinished; the byte that ended it begins anew.
        Remaining = 0;
        // One byte can put out two points, so Out needs room for both: E2 82 41 gives the
        // replacement character and then 'A'.
        Out.Points[Out.Count++] = kReplacementCharacter;
        Start(Byte, Out);
        return;
    }
    Partial = (Partial << 6) | (Byte & 0x3F);
    // The lead's own bounds hold just for the byte after it; later ones may be anything in 80..BF.
    Lower = 0x80;
    Upper = 0xBF;
    if (--Remaining == 0) Out.Points[Out.Count++] = Partial;
}

void TUtf8Decoder::Start(unsigned char Byte, TOutput& Out) {
    if (Byte < 0x80) {
        Out.Points[Out.Count++] = Byte;
        return;
    }
    const utf8_leads::TLead Lead = utf8_leads::LeadOf(Byte);
    if (Lead.Remaining == 0) {
        // A continuation byte without a lead, C0, C1 and F5..FF never begin a character.
        Out.Points[Out.Count++] = kReplacementCharacter;
        return;
    }
    Partial = Lead.Bits;
    Remaining = Lead.Remaining;
    Lower = Lead.Lower;
    Upper = Lead.Upper;
}

namespace {

struct TBmpWidths {
    std::array<std::uint8_t, 0x10000 / 4> Packed{};
    TBmpWidths() {
        for (char32_t Point = 0; Point < 0x10000; ++Point) {
            // Hangul vowels and finals join the leading consonant's cell, as in xterm.
            const bool Jamo = (Point >= 0x1160 && Point <= 0x11FF) || (Point >= 0xD7B0 && Point <= 0xD7FF);
            const int Width =
                Jamo ? 0 : std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(Point)), 0, 2);
            // Four widths share a byte, two bits each, which the clamp to 0..2 keeps from spilling
            // over. U+4E2D, of width 2, sets 2 << 2 in byte 0x138B.
            Packed[Point >> 2] |= static_cast<std::uint8_t>(Width << ((Point & 3) * 2));
        }
    }
};

const TBmpWidths BmpWidths;

} // namespace

namespace utf8_widths {
// The table is filled during static initialisation, so static initialisers in other source files
// cannot count on it.
const std::uint8_t* const Bmp = BmpWidths.Packed.data();
int BeyondBmp(char32_t Point) {
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(Point));
}
} // namespace utf8_widths

// A value above 10FFFF gives an empty string. U+00E9 gives C3 A9.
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
