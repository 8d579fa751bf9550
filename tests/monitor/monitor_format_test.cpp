#include "monitor/monitor_format.h"

#include <bitset>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct BodyCase {
    const char* title;
    TMonitorStyle style;
    bool enclosed;
    int spacing;
    std::string data;
    std::string expected;
};

void PrintTo(const BodyCase& row, std::ostream* out) {
    *out << row.title;
}

const BodyCase bodyCases[] = {
    // A, CR: enclosed without spacing, then open with one space
    {"AsciiEnclosed", msAscii, true, 0, "\x41\x0D", "[A][x0D]"},
    {"AsciiOpenSpaced", msAscii, false, 1, "\x41\x0D", "A x0D "},
    {"HexEnclosed", msHex, true, 0, "\x41\x0D", "[41][0D]"},
    {"HexOpenSpaced", msHex, false, 1, "\x41\x0D", "41 0D "},
    {"HexCEnclosed", msHexC, true, 0, "\x41\x0D", "[0x41][0x0D]"},
    {"HexCOpenSpaced", msHexC, false, 1, "\x41\x0D", "0x41 0x0D "},
    {"HexVBEnclosed", msHexVB, true, 0, "\x41\x0D", "[h41][h0D]"},
    {"HexVBOpenSpaced", msHexVB, false, 1, "\x41\x0D", "h41 h0D "},
    {"HexPascalEnclosed", msHexPascal, true, 0, "\x41\x0D", "[$41][$0D]"},
    {"HexPascalOpenSpaced", msHexPascal, false, 1, "\x41\x0D", "$41 $0D "},
    {"DecimalEnclosed", msDecimal, true, 0, "\x41\x0D", "[065][013]"},
    {"DecimalOpenSpaced", msDecimal, false, 1, "\x41\x0D", "065 013 "},
    {"BinaryEnclosed", msBinary, true, 0, "\x41\x0D", "[01000001][00001101]"},
    {"BinaryOpenSpaced", msBinary, false, 1, "\x41\x0D", "01000001 00001101 "},

    {"DecimalTwoSpacesFollowEveryElement", msDecimal, false, 2, "\x01\xFF", "001  255  "},
    {"EnclosedAndSpacedTogether", msHex, true, 3, "\x01\x02", "[01]   [02]   "},
    {"NegativeSpacingCountsAsNone", msHex, false, -4, "\x01\x02", "0102"},
    {"HexDigitsAreUpperCase", msHex, true, 0, "\xAB\xcd", "[AB][CD]"},
    {"AsciiDigitsAreUpperCase", msAscii, true, 0, "\xAB", "[xAB]"},

    // ASCII shows 32 to 127 as themselves and escapes everything else
    {"AsciiNul", msAscii, true, 0, "\0"s, "[x00]"},
    {"AsciiUnitSeparator", msAscii, true, 0, "\x1F", "[x1F]"},
    {"AsciiSpace", msAscii, true, 0, " ", "[ ]"},
    {"AsciiTilde", msAscii, true, 0, "~", "[~]"},
    {"AsciiDeleteShowsItself", msAscii, true, 0, "\x7F", "[\x7F]"},
    {"AsciiFirstHighByte", msAscii, true, 0, "\x80", "[x80]"},
    {"AsciiLastHighByte", msAscii, true, 0, "\xFF", "[xFF]"},
    {"AsciiBracketsAreData", msAscii, true, 0, "[]", "[[][]]"},
    {"LineEndsStayInOneRow", msAscii, true, 0, "O\r\nK", "[O][x0D][x0A][K]"},
    {"NulInsideDecimal", msDecimal, false, 0, "a\0b"s, "097000098"},

    {"BinaryHighAndLowBits", msBinary, false, 0, "\x80\x01", "1000000000000001"},
    {"EmptyAscii", msAscii, true, 2, "", ""},
    {"EmptyHexC", msHexC, true, 2, "", ""},
    {"EmptyDecimal", msDecimal, true, 2, "", ""},
    {"EmptyBinary", msBinary, true, 2, "", ""},
};

class MonitorBodyTable : public testing::TestWithParam<BodyCase> {};

TEST_P(MonitorBodyTable, RendersTheNotation) {
    const BodyCase& row = GetParam();
    MonitorFormat format;
    format.style = row.style;
    format.enclosed = row.enclosed;
    format.spacing = row.spacing;
    EXPECT_EQ(MonitorBody(row.data, format), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Notations, MonitorBodyTable, testing::ValuesIn(bodyCases),
                         [](const auto& test) { return std::string(test.param.title); });

// Every byte value in every notation, against an element built independently with printf.
TEST(MonitorBody, EveryByteInEveryNotation) {
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        char hex[3], decimal[4];
        std::snprintf(hex, sizeof hex, "%.2X", value);
        std::snprintf(decimal, sizeof decimal, "%.3d", value);
        const std::string ascii = value >= 32 && value <= 127 ? byte : "x"s + hex;
        const struct {
            TMonitorStyle style;
            std::string element;
        } expected[] = {
            {msAscii, ascii},
            {msHex, hex},
            {msHexC, "0x"s + hex},
            {msHexVB, "h"s + hex},
            {msHexPascal, "$"s + hex},
            {msDecimal, decimal},
            {msBinary, std::bitset<8>(static_cast<unsigned>(value)).to_string()},
        };
        for (const auto& [style, element] : expected) {
            MonitorFormat format;
            format.style = style;
            format.spacing = 1;
            EXPECT_EQ(MonitorBody(byte, format), "[" + element + "] ")
                << "byte " << value << ", style " << style;
        }
    }
}

TEST(BufToHex, FormatsTheBytesAskedFor) {
    const char bytes[] = {'\x41', '\x0D'};
    EXPECT_EQ(BufToHex(bytes, 2, 0, "", true), "[41][0D]");
    EXPECT_EQ(BufToHex(bytes, 1, 1, "0x", false), "0x41 ");
    EXPECT_EQ(BufToHex(bytes, 0, 1, "$", true), "");
    EXPECT_EQ(BufToHex(bytes, -3, 1, "$", true), "");
}

TEST(BufToHex, CountBeyondTheBufferKeepsWhatWasFormatted) {
    const char bytes[] = {'\x41', '\x0D'};
    EXPECT_EQ(BufToHex(bytes, 5, 0, "h", true), "[h41][h0D] (out of bounds)");
    EXPECT_EQ(BufToHex({}, 1, 0, "", true), " (out of bounds)");
}

struct RowCase {
    const char* title;
    TMonitorInfoSet show;
    MonitorDirection direction;
    MonitorStamp stamp;
    std::string expected;
};

void PrintTo(const RowCase& row, std::ostream* out) {
    *out << row.title;
}

const MonitorStamp morning{9, 5, 3, 7, "30.12.2026", "COM1"};

const RowCase rowCases[] = {
    {"NothingShownIsTheBodyAlone", {}, MonitorDirection::Received, morning, "[O][K][x0D][x0A]"},
    {"MonitorWindowSetting",
     {miTime, miDirection},
     MonitorDirection::Received,
     morning,
     "<- 09:05:03:007 : [O][K][x0D][x0A]"},
    {"SentBlock",
     {miTime, miDirection},
     MonitorDirection::Sent,
     morning,
     "-> 09:05:03:007 : [O][K][x0D][x0A]"},
    {"DirectionAlone", {miDirection}, MonitorDirection::Received, morning, "<- : [O][K][x0D][x0A]"},
    {"PortAlone", {miCommPort}, MonitorDirection::Sent, morning, "COM1 : [O][K][x0D][x0A]"},
    {"DateAlone", {miDate}, MonitorDirection::Sent, morning, "30.12.2026 : [O][K][x0D][x0A]"},
    {"EverythingInItsOrder",
     {miCommPort, miDate, miTime, miDirection},
     MonitorDirection::Sent,
     morning,
     "-> COM1 30.12.2026 09:05:03:007 : [O][K][x0D][x0A]"},
    {"LastMillisecondOfTheDay",
     {miTime},
     MonitorDirection::Received,
     {23, 59, 59, 999, "", ""},
     "23:59:59:999 : [O][K][x0D][x0A]"},
    {"Midnight",
     {miTime},
     MonitorDirection::Received,
     {0, 0, 0, 0, "", ""},
     "00:00:00:000 : [O][K][x0D][x0A]"},
};

class MonitorRowTable : public testing::TestWithParam<RowCase> {};

TEST_P(MonitorRowTable, PutsThePrefixesInFront) {
    const RowCase& row = GetParam();
    MonitorFormat format;
    format.style = msAscii;
    format.show = row.show;
    EXPECT_EQ(MonitorRow("OK\r\n", row.direction, format, row.stamp), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, MonitorRowTable, testing::ValuesIn(rowCases),
                         [](const auto& test) { return std::string(test.param.title); });

TEST(MonitorRow, DefaultFormatIsEnclosedHexWithTheDirection) {
    EXPECT_EQ(MonitorRow("OK", MonitorDirection::Received, MonitorFormat{}, morning), "<- : [4F][4B]");
}

TEST(MonitorRow, EmptyBlockKeepsItsPrefixes) {
    MonitorFormat format;
    format.show = {miTime, miDirection};
    EXPECT_EQ(MonitorRow("", MonitorDirection::Sent, format, morning), "-> 09:05:03:007 : ");
}

TEST(TMonitorInfoSet, BitsFollowTheDeclarationOrder) {
    EXPECT_EQ(TMonitorInfoSet({miCommPort}).Bits(), 1u);
    EXPECT_EQ(TMonitorInfoSet({miDirection}).Bits(), 8u);
    EXPECT_EQ(TMonitorInfoSet::FromBits(0b0110), TMonitorInfoSet({miDate, miTime}));
    EXPECT_EQ(TMonitorInfoSet::FromBits(0xF0), TMonitorInfoSet{}) << "bits past miDirection mean nothing";

    TMonitorInfoSet set{miTime, miDirection};
    set.Exclude(miTime);
    EXPECT_EQ(set, TMonitorInfoSet({miDirection}));
    EXPECT_FALSE(set.Contains(miTime));
}

} // namespace
