// The xterm emulation's parser: which bytes print, which are controls, how sequences and strings
// end, what their parameters are, and that hostile streams stay bounded.

#include "tests/terminal/xterm_parse_log.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

using namespace std::string_literals;

namespace {

// Expected is written in the tokens of TXtermParseLog, separated by single spaces, so order and
// kind of the events are compared together.
struct ParseCase {
    const char* Title;
    std::string Bytes;
    std::string Expected;
};

// A sequence cut by ESC, CAN or an 8-bit byte is logged as ABANDONED, but a string cut by ESC is
// still delivered with the text it has. A final "!" marks a malformed sequence, which is handed
// over all the same. In "\x1b[1\n2A" the line feed is logged first and the digits on both sides of
// it still join to 12. Literals are split where a following digit or letter would otherwise be
// read as part of the hex escape.
const ParseCase ParseCases[] = {
    {"text and controls", "ab\r\n", "P0061 P0062 C0d C0a"},
    {"cursor position", "\x1b[12;40H", "CSIH[12;40]"},
    {"missing parameters", "\x1b[;5H", "CSIH[_;5]"},
    {"trailing separator", "\x1b[5;H", "CSIH[5;_]"},
    {"no parameters", "\x1b[m", "CSIm"},
    {"private marker", "\x1b[?25l", "CSI?l[25]"},
    {"secondary attributes query", "\x1b[>c", "CSI>c"},
    {"non-letter finals", "\x1b[4@\x1b[7`", "CSI@[4] CSI`[7]"},
    {"sub-parameters", "\x1b[38:2::1:2:3m", "CSIm[38:2:_:1:2:3]"},
    {"intermediate in CSI", "\x1b[2 q", "CSI q[2]"},
    {"designate DEC graphics", "\x1b(0q\x1b(B", "ESC(0 P0071 ESC(B"},
    {"escape finals",
     "\x1b"
     "7\x1b"
     "8\x1bM\x1b#8",
     "ESC7 ESC8 ESCM ESC#8"},
    {"a control inside a sequence acts at once", "\x1b[1\n2A", "C0a CSIA[12]"},
    {"ESC cuts a sequence short", "\x1b[1\x1b[2A", "ABANDONED CSIA[2]"},
    {"CAN abandons a sequence",
     "\x1b[1\x18"
     "A",
     "ABANDONED P0041"},
    {"ESC ESC", "\x1b\x1b[A", "ABANDONED CSIA"},
    {"DEL is ignored inside a sequence",
     "\x1b[1\x7f"
     "2A",
     "CSIA[12]"},
    {"parameter bytes after an intermediate", "\x1b[1 2A", "CSI A[1]!"},
    {"private marker out of place", "\x1b[1?h", "CSIh[1]!"},
    {"OSC ended by BEL", "\x1b]0;title\x07x", "STR][0]:0;title P0078"},
    {"OSC ended by ST", "\x1b]2;name\x1b\\", "STR][2]:2;name"},
    {"controls inside a string are dropped", "\x1b]0;a\nb\x07", "STR][0]:0;ab"},
    {"a string ended by another sequence", "\x1b]0;x\x1b[A", "STR][0]:0;x CSIA"},
    {"DCS runs to ST, not BEL", "\x1bPq\x07#0\x1b\\", "STRP:q#0"},
    {"SOS, PM and APC", "\x1bXa\x1b\\\x1b^b\x1b\\\x1b_c\x1b\\", "STRX:a STR^:b STR_:c"},
    {"CAN abandons a string", "\x1b]0;x\x18y", "ABANDONED P0079"},
    {"UTF-8", "\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80", "P00e9 P6f22 P1f600"},
    {"UTF-8 cut by a control", "\xc3\n", "Pfffd C0a"},
    {"UTF-8 cut by ESC", "\xe6\xbc\x1b[A", "Pfffd CSIA"},
    {"UTF-8 cut by ASCII",
     "\xe6\xbc"
     "A",
     "Pfffd P0041"},
    {"C1 bytes are malformed text, not controls",
     "\x9b"
     "2J",
     "Pfffd P0032 P004a"},
    {"decoded C1 controls are not shown",
     "\xc2\x9b"
     "A",
     "P0041"},
    {"DEL and SUB in text",
     "a\x7f\x1a"
     "b",
     "P0061 P0062"},
    {"an 8-bit byte after ESC is text again", "\x1b\xc3\xa9", "ABANDONED P00e9"},
    {"an 8-bit byte inside CSI is text again", "\x1b[1\xc3\xa9", "ABANDONED P00e9"},
};

class XtermParse : public testing::TestWithParam<ParseCase> {};

TEST_P(XtermParse, GivesTheEvents) {
    EXPECT_EQ(ParseLog(GetParam().Bytes), GetParam().Expected) << GetParam().Title;
}

// Every case cut into two blocks at every place gives the same events as in one block.
TEST_P(XtermParse, GivesTheSameEventsWhenSplitAcrossWrites) {
    const std::string& Bytes = GetParam().Bytes;
    // Cut runs from 1 to the size less one, so neither block is empty. One parser takes both, so a
    // half-read parameter, string or UTF-8 character has to survive between the calls: "\x1b[1"
    // and "2;40H" must still give 12 and 40.
    for (std::size_t Cut = 1; Cut < Bytes.size(); ++Cut) {
        TXtermParser Parser;
        TXtermParseLog Log;
        Parser.Feed(Log, Bytes.data(), Bytes.data() + Cut);
        Parser.Feed(Log, Bytes.data() + Cut, Bytes.data() + Bytes.size());
        EXPECT_EQ(Log.Log, GetParam().Expected) << GetParam().Title << ", cut at " << Cut;
    }
}

// Both parameterized tests above run for each entry of the table.
INSTANTIATE_TEST_SUITE_P(Cases, XtermParse, testing::ValuesIn(ParseCases));

TEST(XtermParser, KeepsTheSequenceBytesForTheUnhandledCodeHandler) {
    TXtermParser Parser;
    TXtermParseLog Log;
    const std::string Bytes = "\x1b[5q";
    Parser.Feed(Log, Bytes.data(), Bytes.data() + Bytes.size());
    // The kept bytes leave out the ESC and include the final byte.
    EXPECT_EQ(Log.LastData, "[5q");
}

TEST(XtermParser, CapsHugeParameterValuesAndCounts) {
    // A value too large stops at 65535 instead of wrapping round to some small number.
    EXPECT_EQ(ParseLog("\x1b[" + std::string(100000, '9') + "A"), "CSIA[65535]");
    std::string Many = "\x1b[";
    for (int Index = 0; Index < 1000; ++Index)
        Many += "1;";
    const std::string Log = ParseLog(Many + "m");
    // Nothing else in the log contains a '1', as the name is "CSIm" and a missing parameter prints
    // as "_". Counting that digit therefore counts the parameters kept out of the 1000 sent.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), '1'), TControlParams::MaxCount) << Log;
}

TEST(XtermParser, KeepsOnlyTheStartOfAnEndlessSequenceOrString) {
    TXtermParser Parser;
    TXtermParseLog Log;
    // A little over a million digits and no final byte: the sequence is still open, so the log
    // must stay empty.
    const std::string Endless = "\x1b[" + std::string(1 << 20, '1');
    Parser.Feed(Log, Endless.data(), Endless.data() + Endless.size());
    EXPECT_EQ(Log.Log, "");
    const std::string_view Final = "m";
    Parser.Feed(Log, Final.data(), Final.data() + Final.size());
    // The final byte, coming in a later block, still ends the sequence, but only the first
    // MaxDataLength bytes of it were stored.
    EXPECT_EQ(Log.LastData.size(), TXtermParser::MaxDataLength);

    const std::string Title = "\x1b]0;" + std::string(1 << 20, 'x') + "\x07" + "A";
    // Clears the log but keeps the parser, which must be back in plain text after the "m".
    Log = {};
    Parser.Feed(Log, Title.data(), Title.data() + Title.size());
    EXPECT_EQ(Log.Log.substr(0, 8), "STR][0]:");
    EXPECT_LE(Log.LastData.size(), TXtermParser::MaxDataLength);
    // The BEL is still recognized after the part that was not stored, so the "A" behind it prints
    // as text and is not swallowed by the string.
    EXPECT_EQ(Log.Log.substr(Log.Log.size() - 6), " P0041");
}

// A sink that stops the feed after its first sequence, as the terminal does when a handler
// replaced the decoder.
struct StoppingSink : TXtermParseLog {
    // Hides the base method, which is not virtual, so the false counts only when the parser is
    // given the sink as a StoppingSink. The base call keeps the sequence in the log.
    bool Sequence(const TXtermSequence& Sequence) {
        TXtermParseLog::Sequence(Sequence);
        return false;
    }
};

TEST(XtermParser, StopsRightAfterTheSequenceWhenTheSinkSaysSo) {
    TXtermParser Parser;
    StoppingSink Sink;
    const std::string Bytes = "a\x1b[Hbc";
    const char* Stop = Parser.Feed(Sink, Bytes.data(), Bytes.data() + Bytes.size());
    // The bytes 'a', ESC, '[' and 'H' are taken, so the returned pointer is at 'b'. The caller can
    // hand the rest, "bc", to another decoder without losing or repeating a byte.
    EXPECT_EQ(Stop - Bytes.data(), 4);
    EXPECT_EQ(Sink.Log, "P0061 CSIH");
}

} // namespace
