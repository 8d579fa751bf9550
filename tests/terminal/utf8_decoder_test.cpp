// UTF-8 decoding for the xterm emulation: well-formed sequences, each kind of malformed one (one
// U+FFFD per maximal ill-formed part, no following byte lost), and character widths.

#include "terminal/utf8_decoder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds one byte at a time, as the decoder keeps an unfinished sequence between calls.
std::vector<char32_t> Decode(const std::string& Bytes) {
    TUtf8Decoder Decoder;
    std::vector<char32_t> Points;
    for (char Ch : Bytes) {
        const TUtf8Decoder::TOutput Out = Decoder.Feed(static_cast<unsigned char>(Ch));
        // One byte can yield no point, one, or two: in C3 41 the 41 gives the replacement for the
        // cut lead and then its own 'A'.
        Points.insert(Points.end(), Out.Points, Out.Points + Out.Count);
    }
    // No byte follows to show that the last sequence was cut, so the end of input has to be
    // reported by Interrupt; otherwise "a\xe6\xbc" would lose its replacement.
    if (Decoder.Interrupt()) Points.push_back(kReplacementCharacter);
    return Points;
}

constexpr char32_t R = kReplacementCharacter;

struct DecodeCase {
    const char* Title;
    std::string Bytes;
    std::vector<char32_t> Expected;
};

class Utf8Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesTheCodePoints) {
    EXPECT_EQ(Decode(GetParam().Bytes), GetParam().Expected) << GetParam().Title;
}

// The count of R shows where an ill-formed part ends. E6 BC is a valid beginning, so cutting it
// gives one R. E0 80 can't begin a character, since E0 needs A0 to BF next, so E0 80 80 gives
// three. ED A0 and F4 90 fail at the second byte in the same way. Some literals are split before
// the "A" because a hex escape would take it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    testing::ValuesIn(std::vector<DecodeCase>{
        {"ASCII", "Az~", {'A', 'z', '~'}},
        {"two bytes", "\xc3\xa9\xc2\xa0", {0xE9, 0xA0}},
        {"three bytes", "\xe6\xbc\xa2\xe2\x94\x80", {0x6F22, 0x2500}},
        {"four bytes", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", {0x1F600, 0x10FFFF}},
        {"smallest of each length", "\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", {0x80, 0x800, 0x10000}},
        {"a lead cut by ASCII keeps the ASCII",
         "\xc3"
         "A",
         {R, 'A'}},
        {"a lead cut by another lead", "\xc3\xc3\xa9", {R, 0xE9}},
        {"a three-byte sequence cut after two bytes is one replacement",
         "\xe6\xbc"
         "A",
         {R, 'A'}},
        {"a four-byte sequence cut after three bytes",
         "\xf0\x9f\x98"
         "A",
         {R, 'A'}},
        {"lone continuation bytes, one each", "\x80\xbf", {R, R}},
        {"overlong two-byte lead", "\xc0\x80\xc1\xbf", {R, R, R, R}},
        {"overlong three-byte form", "\xe0\x80\x80", {R, R, R}},
        {"overlong four-byte form", "\xf0\x80\x80\x80", {R, R, R, R}},
        {"surrogate", "\xed\xa0\x80", {R, R, R}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {R, R, R, R}},
        {"bytes that never begin a character", "\xf5\xfe\xff", {R, R, R}},
        {"an unfinished sequence at the end", "a\xe6\xbc", {'a', R}},
    }));

TEST(Utf8Decoder, InterruptSaysWhetherASequenceWasPending) {
    TUtf8Decoder Decoder;
    EXPECT_FALSE(Decoder.Interrupt());
    Decoder.Feed(0xE6);
    // Interrupt also clears the pending sequence, so the next byte starts afresh.
    EXPECT_TRUE(Decoder.Interrupt());
    EXPECT_FALSE(Decoder.Pending());
    const TUtf8Decoder::TOutput Out = Decoder.Feed(0xBC); // a continuation byte on its own now
    ASSERT_EQ(Out.Count, 1);
    EXPECT_EQ(Out.Points[0], R);
}

TEST(CharacterCells, CountsWideNarrowAndZeroWidthCharacters) {
    struct WidthCase {
        char32_t Point;
        int Cells;
    };
    // Cells are terminal columns: a combining mark takes none, as it goes with the character
    // before it.
    const WidthCase Cases[] = {
        {'A', 1},    {0xE9, 1},   {0x2500, 1}, {0x2022, 1},  {0xFFFD, 1}, // narrow
        {0x6F22, 2}, {0x3042, 2}, {0xFF21, 2}, {0x1F600, 2},              // wide
        {0x0301, 0}, {0x200B, 0},                                         // combining, zero width
    };
    for (const WidthCase& Case : Cases)
        EXPECT_EQ(CharacterCells(Case.Point), Case.Cells)
            << std::hex << "U+" << static_cast<unsigned>(Case.Point);
}

} // namespace
