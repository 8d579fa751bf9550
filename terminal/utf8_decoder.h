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

#include <cstdint>
#include <string>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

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
int CharacterCells(char32_t Point);

// The UTF-8 bytes of a code point; nothing for one beyond U+10FFFF.
std::string EncodeUtf8(char32_t Point);
