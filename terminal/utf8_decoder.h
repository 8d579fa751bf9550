#pragma once
// UTF-8 for the xterm emulation: received bytes into code points, one byte at a time, and the number
// of cells a code point takes on the screen.
//
// A malformed sequence yields U+FFFD once per maximal ill-formed part (as the Unicode standard and
// the WHATWG decoder count them), and the byte that broke a sequence is decoded afresh, so no
// following byte is ever lost. Surrogates, overlong forms and code points above U+10FFFF are
// malformed.
//
// Threading: a decoder belongs to one terminal and is used only on that terminal's thread.

#include <array>
#include <cstdint>
#include <string>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

namespace utf8_leads {
// What a byte says as the first of a sequence: how many continuation bytes follow (0: it begins
// none), the bounds of the next one (which rule out overlong forms, surrogates and code points
// above U+10FFFF) and its own bits of the code point.
struct TLead {
    std::uint8_t Remaining;
    std::uint8_t Lower;
    std::uint8_t Upper;
    char32_t Bits;
};
constexpr TLead LeadOf(unsigned Byte) {
    if (Byte >= 0xC2 && Byte <= 0xDF) return {1, 0x80, 0xBF, Byte & 0x1Fu};
    if (Byte >= 0xE0 && Byte <= 0xEF)
        return {2, static_cast<std::uint8_t>(Byte == 0xE0 ? 0xA0 : 0x80),
                static_cast<std::uint8_t>(Byte == 0xED ? 0x9F : 0xBF), Byte & 0x0Fu};
    if (Byte >= 0xF0 && Byte <= 0xF4)
        return {3, static_cast<std::uint8_t>(Byte == 0xF0 ? 0x90 : 0x80),
                static_cast<std::uint8_t>(Byte == 0xF4 ? 0x8F : 0xBF), Byte & 0x07u};
    return {0, 0x80, 0xBF, 0};
}
// LeadOf for the bytes C0..FF, looked up on the per-character path.
constexpr std::array<TLead, 64> MakeLeads() {
    std::array<TLead, 64> Table{};
    for (unsigned Index = 0; Index < 64; ++Index)
        Table[Index] = LeadOf(0xC0 + Index);
    return Table;
}
inline constexpr std::array<TLead, 64> Leads = MakeLeads();
} // namespace utf8_leads

class TUtf8Decoder {
  public:
    // At most two code points come out of one byte: the replacement for a sequence that the byte
    // broke, then the byte's own result.
    struct TOutput {
        char32_t Points[2];
        int Count = 0;
    };

    // Feeds one byte of any value.
    TOutput Feed(unsigned char Byte) {
        TOutput Out;
        if (Remaining == 0 && Byte < 0x80) [[likely]] {
            Out.Points[Out.Count++] = Byte;
            return Out;
        }
        FeedSlow(Byte, Out);
        return Out;
    }

    // A control character or an escape sequence interrupts a sequence: true when one was pending,
    // which then shows as one U+FFFD. The decoder is idle afterwards.
    bool Interrupt() {
        const bool Pending = Remaining != 0;
        Remaining = 0;
        return Pending;
    }

    bool Pending() const { return Remaining != 0; }

    // A whole well-formed sequence from its lead byte at Bytes, when all of it is before End:
    // its length, with the code point in Point; 0 otherwise (feed the bytes one by one then).
    static int DecodeWhole(const char* Bytes, const char* End, char32_t& Point) {
        const auto First = static_cast<unsigned char>(*Bytes);
        if (First < 0xC0) return 0;
        const utf8_leads::TLead& Lead = utf8_leads::Leads[First - 0xC0];
        if (Lead.Remaining == 0 || End - Bytes <= Lead.Remaining) return 0;
        auto Byte = [Bytes](int At) { return static_cast<unsigned char>(Bytes[At]); };
        if (Byte(1) < Lead.Lower || Byte(1) > Lead.Upper) return 0;
        char32_t Value = Lead.Bits << 6 | (Byte(1) & 0x3F);
        for (int At = 2; At <= Lead.Remaining; ++At) {
            if ((Byte(At) & 0xC0) != 0x80) return 0;
            Value = Value << 6 | (Byte(At) & 0x3F);
        }
        Point = Value;
        return Lead.Remaining + 1;
    }

  private:
    void FeedSlow(unsigned char Byte, TOutput& Out);
    void Start(unsigned char Byte, TOutput& Out);

    char32_t Partial = 0;
    std::uint8_t Remaining = 0; // continuation bytes still to come
    std::uint8_t Lower = 0x80;  // bounds of the next continuation byte
    std::uint8_t Upper = 0xBF;
};

// Cells that a printable code point takes: 2 for wide (East Asian wide and full-width, emoji
// presentation), 0 for combining marks and other zero-width characters, 1 otherwise.
namespace utf8_widths {
// Two bits for each code point below U+10000, taken from utf8proc when the program starts: the
// lookup is then a few instructions, where utf8proc's own costs some twenty.
extern const std::uint8_t* const Bmp;
int BeyondBmp(char32_t Point);
} // namespace utf8_widths

inline int CharacterCells(char32_t Point) {
    if (Point < 0x300) return 1; // no combining mark comes before U+0300
    if (Point < 0x10000) return utf8_widths::Bmp[Point >> 2] >> ((Point & 3) * 2) & 3;
    return utf8_widths::BeyondBmp(Point);
}

// The UTF-8 bytes of a code point; nothing for one beyond U+10FFFF.
std::string EncodeUtf8(char32_t Point);
