// The escape decoders, byte by byte: which bytes are characters, which end a sequence, and what
// each sequence decodes to; and commands back to bytes.

#include "terminal/escape_codes.h"

#include <cctype>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Selects which of the two decoder classes a case runs against; the case tables and the round-trip
// test below pass it to MakeDecoder.
enum class Emulation { VT52, VT100 };

// Hands back a new decoder on each call, owned by the caller, so no half-read sequence or leftover
// Params passes from one case to the next. A Kind other than VT52 ends up as VT100.
std::unique_ptr<TEscapeCodes> MakeDecoder(Emulation Kind) {
    if (Kind == Emulation::VT52) return std::make_unique<TEscapeCodesVT52>();
    return std::make_unique<TEscapeCodesVT100>();
}

// Bytes written out for failure messages: printable as they are, the rest as <hex>, ESC as ESC.
std::string Visible(const std::string& Bytes) {
    std::string Out;
    for (char Ch : Bytes) {
        // Bytes from 0x80 up are negative where char is signed; without the cast they would miss
        // the range test properly and index Hex below its start.
        const auto Code = static_cast<unsigned char>(Ch);
        // Tested before the printable range, since ESC lies below 32 and would otherwise come out
        // as a hex pair.
        if (Ch == kEscape) {
            Out += "<ESC>";
        } else if (Code >= 32 && Code < 127) {
            Out += Ch;
        } else {
            // The high half comes first: 0xe9 gives Hex[14] and Hex[9], so the text is <e9>.
            static const char Hex[] = "0123456789abcdef";
            Out += '<';
            Out += Hex[Code >> 4];
            Out += Hex[Code & 15];
            Out += '>';
        }
    }
    return Out;
}

// A copy of what the decoder holds at the moment it returns erCode. The copy is needed because
// Feed clears Params and later sequences overwrite the decoder's fields. The defaulted comparison
// lets whole vectors of commands go into EXPECT_EQ.
struct DecodedCommand {
    TEscapeCode Code;
    TEscapeParams Params;
    std::string Data;

    bool operator==(const DecodedCommand&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as DecodedCommand.
void PrintTo(const DecodedCommand& Command, std::ostream* Out) {
    *Out << "{code " << static_cast<int>(Command.Code) << ", params [";
    for (std::size_t I = 0; I < Command.Params.size(); ++I)
        *Out << (I ? ", " : "") << '"' << Visible(Command.Params[I]) << '"';
    *Out << "], data \"" << Visible(Command.Data) << "\"}";
}

// What the owner of a decoder sees over a run of bytes: one letter per byte ('C' erChar,
// 'N' erNothing, 'E' erCode), the characters, and the commands in order.
struct Transcript {
    // As long as the input, so a position here is the position of the byte that caused it.
    std::string Results;
    std::string Characters;
    std::vector<DecodedCommand> Commands;
};

// The owner reads the decoder right after each byte and clears Params after each command.
void Feed(TEscapeCodes& Decoder, const std::string& Bytes, Transcript& Out) {
    // Appends to Out and never resets it, and leaves the decoder where the last byte put it. Two
    // calls with the halves of an input therefore act as one run, which the split test relies on.
    for (char Ch : Bytes) {
        switch (Decoder.ProcessChar(Ch)) {
        case erChar:
            Out.Results += 'C';
            Out.Characters += Decoder.Character;
            break;
        case erCode:
            Out.Results += 'E';
            // Has to come before the clear below, which empties the Params copied here.
            Out.Commands.push_back({Decoder.Code, Decoder.Params, Decoder.Data});
            // The VT52 direct address appends to Params, so without this a second one in the same
            // run would also carry the positions of the first.
            Decoder.Params.clear();
            break;
        case erNothing:
            Out.Results += 'N';
            break;
        }
    }
}

// The tables fill this by position, so the order of the members matters. Characters comes last and
// has a default: a row that leaves it out expects that no byte is taken as a character.
struct DecodeCase {
    const char* Title;
    Emulation Kind;
    std::string Input;
    std::string Results;
    std::vector<DecodedCommand> Commands;
    std::string Characters = {};
};

// Keeps failure output to the title; the input itself is printed by the assertions through
// Visible.
void PrintTo(const DecodeCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

// A std::string and not a char, so that ESC + "[H" joins text instead of moving a pointer along
// the literal.
const std::string ESC(1, kEscape);

std::string Repeat(char Ch, std::size_t Count) {
    return std::string(Count, Ch);
}

// Data is expected to hold all bytes after the first ESC, the final one included. ESC [12;40H is
// eight bytes: seven give N, the H gives E, and Data is "[12;40H".
std::vector<DecodeCase> Vt100Cases() {
    // A ; ends a piece only if the piece already has a byte; otherwise it becomes the first byte
    // of that piece. So "5;;7" splits into "5" and ";7", ";5" stays whole, and the trailing ; of
    // "1;" adds no empty piece. Line ends, an ESC and most punctuation do not end a bracket
    // sequence either; they are collected like digits.
    const auto V = Emulation::VT100;
    // The erase, tab and status rows expect empty Params, because the parameter has already chosen
    // the code: "[2J" is ecEraseScreen and "[J" is ecEraseScreenFrom. Cursor, attribute and mode
    // rows keep their pieces. The last two rows sit on either side of the length limit: "[", 254
    // digits and "A" make 256 bytes and still complete, while "[" and 255 digits reach 256 without
    // a letter, so the last digit ends the sequence as ecUnknown and the "A" is plain text.
    return {
        {"CUP with row and column",
         V,
         ESC + "[12;40H",
         "NNNNNNNE",
         {{ecCursorHome, {"12", "40"}, "[12;40H"}}},
        {"CUP without parameters", V, ESC + "[H", "NNE", {{ecCursorHome, {}, "[H"}}},
        {"HVP", V, ESC + "[10;20f", "NNNNNNNE", {{ecCursorMove, {"10", "20"}, "[10;20f"}}},
        {"CUU without count", V, ESC + "[A", "NNE", {{ecCursorUp, {}, "[A"}}},
        {"CUD with count", V, ESC + "[3B", "NNNE", {{ecCursorDown, {"3"}, "[3B"}}},
        {"CUF", V, ESC + "[C", "NNE", {{ecCursorRight, {}, "[C"}}},
        {"CUB with count 0 keeps the 0", V, ESC + "[0D", "NNNE", {{ecCursorLeft, {"0"}, "[0D"}}},
        {"ED 2 drops its parameter", V, ESC + "[2J", "NNNE", {{ecEraseScreen, {}, "[2J"}}},
        {"ED 1 is not supported", V, ESC + "[1J", "NNNE", {{ecUnknown, {}, "[1J"}}},
        {"ED without parameter", V, ESC + "[J", "NNE", {{ecEraseScreenFrom, {}, "[J"}}},
        {"ED 0", V, ESC + "[0J", "NNNE", {{ecEraseScreenFrom, {}, "[0J"}}},
        {"ED 20: only the first byte counts", V, ESC + "[20J", "NNNNE", {{ecEraseScreen, {}, "[20J"}}},
        {"EL without parameter", V, ESC + "[K", "NNE", {{ecEraseLineFrom, {}, "[K"}}},
        {"EL 0", V, ESC + "[0K", "NNNE", {{ecEraseLineFrom, {}, "[0K"}}},
        {"EL 2", V, ESC + "[2K", "NNNE", {{ecEraseLine, {}, "[2K"}}},
        {"EL 1 is not supported", V, ESC + "[1K", "NNNE", {{ecUnknown, {}, "[1K"}}},
        {"TBC without parameter", V, ESC + "[g", "NNE", {{ecClearTab, {}, "[g"}}},
        {"TBC 0", V, ESC + "[0g", "NNNE", {{ecClearTab, {}, "[0g"}}},
        {"TBC 3", V, ESC + "[3g", "NNNE", {{ecClearAllTabs, {}, "[3g"}}},
        {"TBC 1 is not supported", V, ESC + "[1g", "NNNE", {{ecUnknown, {}, "[1g"}}},
        {"DSR status query", V, ESC + "[5n", "NNNE", {{ecQueryDevice, {}, "[5n"}}},
        {"DSR device OK", V, ESC + "[0n", "NNNE", {{ecReportDeviceOK, {}, "[0n"}}},
        {"DSR device failure", V, ESC + "[3n", "NNNE", {{ecReportDeviceFailure, {}, "[3n"}}},
        {"DSR caret position query", V, ESC + "[6n", "NNNE", {{ecQueryCursorPos, {}, "[6n"}}},
        {"DSR without parameter", V, ESC + "[n", "NNE", {{ecUnknown, {}, "[n"}}},
        {"DSR 7 is not supported", V, ESC + "[7n", "NNNE", {{ecUnknown, {}, "[7n"}}},
        {"DA without parameter", V, ESC + "[c", "NNE", {{ecIdentify, {}, "[c"}}},
        {"DA 0", V, ESC + "[0c", "NNNE", {{ecIdentify, {"0"}, "[0c"}}},
        {"DA answer", V, ESC + "[?1;2c", "NNNNNNE", {{ecIdentResponse, {"?1", "2"}, "[?1;2c"}}},
        {"DA 1 is not supported", V, ESC + "[1c", "NNNE", {{ecUnknown, {"1"}, "[1c"}}},
        {"a first piece beginning with NUL is not an empty list (EL)",
         V,
         ESC + "[\0K"s,
         "NNNE",
         {{ecUnknown, {}, "[\0K"s}}},
        {"a first piece beginning with NUL is not an empty list (ED)",
         V,
         ESC + "[\0J"s,
         "NNNE",
         {{ecUnknown, {}, "[\0J"s}}},
        {"a first piece beginning with NUL is not an empty list (TBC)",
         V,
         ESC + "[\0g"s,
         "NNNE",
         {{ecUnknown, {}, "[\0g"s}}},
        {"DA answer without its second piece", V, ESC + "[?1c", "NNNNE", {{ecUnknown, {"?1"}, "[?1c"}}},
        {"CPR", V, ESC + "[5;10R", "NNNNNNE", {{ecReportCursorPos, {"5", "10"}, "[5;10R"}}},
        {"SM private mode", V, ESC + "[?1h", "NNNNE", {{ecSetMode, {"?1"}, "[?1h"}}},
        {"RM", V, ESC + "[7l", "NNNE", {{ecResetMode, {"7"}, "[7l"}}},
        {"SGR list", V, ESC + "[1;7m", "NNNNNE", {{ecAttributes, {"1", "7"}, "[1;7m"}}},
        {"SGR without parameters", V, ESC + "[m", "NNE", {{ecAttributes, {}, "[m"}}},
        {"save caret", V, ESC + "[s", "NNE", {{ecSaveCaret, {}, "[s"}}},
        {"restore caret", V, ESC + "[u", "NNE", {{ecRestoreCaret, {}, "[u"}}},
        {"unknown final letter", V, ESC + "[5q", "NNNE", {{ecUnknown, {"5"}, "[5q"}}},
        {"punctuation continues the sequence", V, ESC + "[5=x", "NNNNE", {{ecUnknown, {"5="}, "[5=x"}}},
        {"CR and LF are swallowed into the parameters",
         V,
         ESC + "[1;5\r\nm",
         "NNNNNNNE",
         {{ecAttributes, {"1", "5\r\n"}, "[1;5\r\nm"}}},
        {"a leading ; belongs to the piece", V, ESC + "[;5H", "NNNNE", {{ecCursorHome, {";5"}, "[;5H"}}},
        {"a doubled ; starts the next piece",
         V,
         ESC + "[5;;7H",
         "NNNNNNE",
         {{ecCursorHome, {"5", ";7"}, "[5;;7H"}}},
        {"a trailing ; adds nothing", V, ESC + "[1;H", "NNNNE", {{ecCursorHome, {"1"}, "[1;H"}}},
        {"a lone ; is a piece", V, ESC + "[;H", "NNNE", {{ecCursorHome, {";"}, "[;H"}}},
        {"an ESC inside a bracket sequence is one of its bytes",
         V,
         ESC + "[1" + ESC + "[2J",
         "NNNNNNE",
         {{ecUnknown, {}, "[1" + ESC + "[2J"}}},
        {"DECSC", V, ESC + "7", "NE", {{ecSaveCaretAndAttr, {}, "7"}}},
        {"DECRC", V, ESC + "8", "NE", {{ecRestoreCaretAndAttr, {}, "8"}}},
        {"HTS", V, ESC + "H", "NE", {{ecSetTab, {}, "H"}}},
        {"RIS", V, ESC + "c", "NE", {{ecReset, {}, "c"}}},
        {"DECALN", V, ESC + "#8", "NNE", {{ecTest, {}, "#8"}}},
        {"# with another byte", V, ESC + "#3", "NNE", {{ecUnknown, {}, "#3"}}},
        {"application cursor up", V, ESC + "OA", "NNE", {{ecAppCursorUp, {}, "OA"}}},
        {"application cursor down", V, ESC + "OB", "NNE", {{ecAppCursorDown, {}, "OB"}}},
        {"application cursor right", V, ESC + "OC", "NNE", {{ecAppCursorRight, {}, "OC"}}},
        {"application cursor left", V, ESC + "OD", "NNE", {{ecAppCursorLeft, {}, "OD"}}},
        {"O with another byte", V, ESC + "Ox", "NNE", {{ecUnknown, {}, "Ox"}}},
        {"unknown ESC sequence, then text again", V, ESC + "Qx", "NEC", {{ecUnknown, {}, "Q"}}, "x"},
        {"VT52 caret up is unknown here", V, ESC + "A", "NE", {{ecUnknown, {}, "A"}}},
        {"ESC ESC: the second ESC ends the sequence",
         V,
         ESC + ESC + "[A",
         "NECC",
         {{ecUnknown, {}, ESC}},
         "[A"},
        {"control bytes and 8-bit bytes are characters",
         V,
         "\r\n\t\x07\x00\xe9\x7f"s,
         "CCCCCCC",
         {},
         "\r\n\t\x07\x00\xe9\x7f"s},
        {"a sequence between characters", V, "a" + ESC + "[Kb", "CNNEC", {{ecEraseLineFrom, {}, "[K"}}, "ab"},
        {"two sequences in a row",
         V,
         ESC + "[2J" + ESC + "[H",
         "NNNENNE",
         {{ecEraseScreen, {}, "[2J"}, {ecCursorHome, {}, "[H"}}},
        {"a letter as the 256th byte still completes",
         V,
         ESC + "[" + Repeat('1', 254) + "A",
         "NN" + Repeat('N', 254) + "E",
         {{ecCursorUp, {Repeat('1', 254)}, "[" + Repeat('1', 254) + "A"}}},
        {"an endless bracket sequence is cut at 256 bytes",
         V,
         ESC + "[" + Repeat('1', 255) + "A",
         "NN" + Repeat('N', 254) + "EC",
         {{ecUnknown, {}, "[" + Repeat('1', 255)}},
         "A"},
    };
}

// Here one byte after the ESC ends the sequence, except that / waits for one more and Y for two.
// This is why "[" is already a complete unknown command and the "A" behind it is text.
std::vector<DecodeCase> Vt52Cases() {
    const auto V = Emulation::VT52;
    // A direct address position is the byte value less 31, so a space (32) is 1, 0x2C (44) is 13
    // and 0x3F (63) is 32. Nothing is clamped: byte 0 gives -31, 0xff gives 224, and an ESC (27)
    // in that place gives -4 instead of starting a new sequence.
    return {
        {"caret up", V, ESC + "A", "NE", {{ecCursorUp, {}, "A"}}},
        {"caret down", V, ESC + "B", "NE", {{ecCursorDown, {}, "B"}}},
        {"caret right", V, ESC + "C", "NE", {{ecCursorRight, {}, "C"}}},
        {"caret left", V, ESC + "D", "NE", {{ecCursorLeft, {}, "D"}}},
        {"caret home", V, ESC + "H", "NE", {{ecCursorHome, {}, "H"}}},
        {"reverse line feed", V, ESC + "I", "NE", {{ecReverseLineFeed, {}, "I"}}},
        {"erase to end of screen", V, ESC + "J", "NE", {{ecEraseScreenFrom, {}, "J"}}},
        {"erase to end of line", V, ESC + "K", "NE", {{ecEraseLineFrom, {}, "K"}}},
        {"identify", V, ESC + "Z", "NE", {{ecIdentify, {}, "Z"}}},
        {"direct address", V, ESC + "Y\x2C\x3F", "NNNE", {{ecCursorMove, {"13", "32"}, "Y\x2C\x3F"}}},
        {"direct address of the first cell", V, ESC + "Y  ", "NNNE", {{ecCursorMove, {"1", "1"}, "Y  "}}},
        {"direct address below the space",
         V,
         ESC + "Y\x00\xff"s,
         "NNNE",
         {{ecCursorMove, {"-31", "224"}, "Y\x00\xff"s}}},
        {"direct address takes an ESC as a position",
         V,
         ESC + "Y" + ESC + "!",
         "NNNE",
         {{ecCursorMove, {"-4", "2"}, "Y" + ESC + "!"}}},
        {"identification answer", V, ESC + "/Z", "NNE", {{ecIdentResponse, {}, "/Z"}}},
        {"/ with another byte", V, ESC + "/X", "NNE", {{ecUnknown, {}, "/X"}}},
        {"unknown sequence, then text again", V, ESC + "Qx", "NEC", {{ecUnknown, {}, "Q"}}, "x"},
        {"a bracket is unknown here", V, ESC + "[A", "NEC", {{ecUnknown, {}, "["}}, "A"},
        {"ESC ESC", V, ESC + ESC + "A", "NEC", {{ecUnknown, {}, ESC}}, "A"},
        {"control bytes and 8-bit bytes are characters", V, "\r\n\x00\xe9"s, "CCCC", {}, "\r\n\x00\xe9"s},
    };
}

// Carries no state of its own; the two tables are attached to it by the INSTANTIATE lines below,
// so each TEST_P runs once per row in both emulations.
class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ResultsPerByteAndCommands) {
    const DecodeCase& Case = GetParam();
    auto Decoder = MakeDecoder(Case.Kind);
    Transcript Out;
    Feed(*Decoder, Case.Input, Out);
    // EXPECT and not ASSERT, so a failing row shows its letters, commands and characters together.
    EXPECT_EQ(Out.Results, Case.Results) << "input " << Visible(Case.Input);
    EXPECT_EQ(Out.Commands, Case.Commands) << "input " << Visible(Case.Input);
    // Both sides go through Visible so that NUL and other control bytes can be read in the failure
    // message.
    EXPECT_EQ(Visible(Out.Characters), Visible(Case.Characters));
}

// A sequence cut across two received blocks decodes as if it came in one.
TEST_P(DecodeTest, EverySplitIntoTwoBlocksGivesTheSameResult) {
    const DecodeCase& Case = GetParam();
    Transcript Whole;
    // The temporary decoder lives until the end of this statement, and Whole holds copies, so
    // nothing refers to it afterwards.
    Feed(*MakeDecoder(Case.Kind), Case.Input, Whole);
    // Both blocks are non-empty at each cut: ESC [ H is cut after 1 byte and after 2. An input of
    // one byte would have no cut at all.
    for (std::size_t Cut = 1; Cut < Case.Input.size(); ++Cut) {
        // A new decoder for each cut; one that was reused would bring its Params and state from
        // the cut before.
        auto Decoder = MakeDecoder(Case.Kind);
        Transcript Split;
        Feed(*Decoder, Case.Input.substr(0, Cut), Split);
        Feed(*Decoder, Case.Input.substr(Cut), Split);
        // Stops at the first bad cut, since a long row has over 250 cuts that would likely fail in
        // the same way.
        ASSERT_EQ(Split.Results, Whole.Results) << "cut after " << Cut << " bytes";
        ASSERT_EQ(Split.Commands, Whole.Commands) << "cut after " << Cut << " bytes";
    }
}

// GoogleTest accepts only letters, digits and underscores here and needs the names to be unique.
// The index provides that even if two titles become the same text once their punctuation is
// replaced. The first VT52 row becomes "0_caret_up".
std::string CaseName(const testing::TestParamInfo<DecodeCase>& Info) {
    std::string Name = std::to_string(Info.index) + "_";
    // std::isalnum is undefined for negative values other than EOF, hence the cast of each title
    // byte.
    for (const char* P = Info.param.Title; *P; ++P)
        Name += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
    return Name;
}

// The first argument becomes the prefix of the test name, as in
// VT100/DecodeTest.ResultsPerByteAndCommands/0_CUP_with_row_and_column.
INSTANTIATE_TEST_SUITE_P(VT100, DecodeTest, testing::ValuesIn(Vt100Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(VT52, DecodeTest, testing::ValuesIn(Vt52Cases()), CaseName);

// A plain TEST uses testing::Test and not the fixture class of the same name. Its suite is called
// just DecodeTest, while the parameterized ones have a VT100/ or VT52/ prefix, so they do not
// clash.
TEST(DecodeTest, ParametersOfTheLastCommandStayUntilTheOwnerClearsThem) {
    TEscapeCodesVT100 Decoder;
    for (char Ch : ESC + "[12;40H")
        Decoder.ProcessChar(Ch);
    // Parameter indexes start at 1, not 0.
    EXPECT_EQ(TEscapeCodes::GetParam(1, Decoder.Params), 12);
    EXPECT_EQ(TEscapeCodes::GetParam(2, Decoder.Params), 40);
    // A plain character changes neither Params nor Code, so an owner may still read both after
    // later text has arrived.
    EXPECT_EQ(Decoder.ProcessChar('x'), erChar);
    EXPECT_EQ(Decoder.Params, (TEscapeParams{"12", "40"}));
    EXPECT_EQ(Decoder.Code, ecCursorHome);
}

TEST(DecodeTest, Vt52DirectAddressAppendsToParametersNotClearedByTheOwner) {
    TEscapeCodesVT52 Decoder;
    Decoder.Params = {"old"};
    // Each ! is 33, and 33 less 31 is 2. The old entry stays in front, so an owner that skipped
    // the clear would read it as the first position.
    for (char Ch : ESC + "Y!!")
        Decoder.ProcessChar(Ch);
    EXPECT_EQ(Decoder.Params, (TEscapeParams{"old", "2", "2"}));
}

TEST(DecodeTest, Vt100BracketSequenceReplacesParametersNotClearedByTheOwner) {
    TEscapeCodesVT100 Decoder;
    Decoder.Params = {"old"};
    // Unlike the VT52 direct address, a bracket sequence sets Params afresh, so "old" must be gone
    // and not just followed by "5".
    for (char Ch : ESC + "[5A")
        Decoder.ProcessChar(Ch);
    EXPECT_EQ(Decoder.Params, (TEscapeParams{"5"}));
}

// A hostile stream of endless parameter bytes keeps the decoder bounded and working.
TEST(DecodeTest, EndlessBracketSequencesKeepDataBounded) {
    TEscapeCodesVT100 Decoder;
    std::size_t Unknown = 0;
    for (int Round = 0; Round < 1000; ++Round) {
        // The "[" and 255 of the semicolons reach the limit of 256 and end the sequence as
        // unknown. The other 745 semicolons arrive outside a sequence and are characters, so each
        // round gives exactly one erCode.
        for (char Ch : ESC + "[" + Repeat(';', 1000)) {
            if (Decoder.ProcessChar(Ch) == erCode) {
                EXPECT_EQ(Decoder.Code, ecUnknown);
                ++Unknown;
            }
            // Checked after each byte and not once per round, because the bound has to hold in the
            // middle of a sequence too.
            ASSERT_LE(Decoder.Data.size(), TEscapeCodes::MaxSequenceLength);
        }
    }
    // One per round: a lower count would mean that sequences ran on past the limit, a higher one
    // that plain semicolons were taken for commands.
    EXPECT_EQ(Unknown, 1000u);
    Transcript Out;
    // The same decoder goes on with a normal sequence, to show that the cut ones left it ready for
    // the next ESC.
    Feed(Decoder, ESC + "[2J", Out);
    EXPECT_EQ(Out.Commands, (std::vector<DecodedCommand>{{ecEraseScreen, {}, "[2J"}}));
}

struct ParamCase {
    const char* Title;
    std::vector<std::string> List;
    // Tells a null list from an empty one, which List alone cannot express.
    bool HasList;
    int Index;
    int Expected;
};

TEST(GetParamTest, ConvertsDecimalTextAndFallsBackToOne) {
    // The whole text must be one decimal int with at most one sign. Anything else gives 1: a space
    // in front, bytes left over as in "12x", or a value out of range. "2147483648" is one above
    // INT_MAX and reads as 1, not as INT_MAX. A valid "0" stays 0, so it is not mistaken for a
    // missing parameter.
    const ParamCase Cases[] = {
        {"no list", {}, false, 1, 1},
        {"empty list", {}, true, 1, 1},
        {"first entry", {"12", "40"}, true, 1, 12},
        {"second entry", {"12", "40"}, true, 2, 40},
        {"index past the end", {"12", "40"}, true, 3, 1},
        {"index 0", {"12"}, true, 0, 1},
        {"zero stays zero", {"0"}, true, 1, 0},
        {"leading zeros", {"007"}, true, 1, 7},
        {"minus sign", {"-5"}, true, 1, -5},
        {"plus sign", {"+7"}, true, 1, 7},
        {"private marker", {"?1"}, true, 1, 1},
        {"leading semicolon", {";5"}, true, 1, 1},
        {"empty text", {""}, true, 1, 1},
        {"letters", {"abc"}, true, 1, 1},
        {"trailing letters", {"12x"}, true, 1, 1},
        {"sign alone", {"-"}, true, 1, 1},
        {"two signs", {"+-5"}, true, 1, 1},
        {"space before", {" 5"}, true, 1, 1},
        {"control bytes", {"5\r\n"}, true, 1, 1},
        {"largest int", {"2147483647"}, true, 1, INT_MAX},
        {"smallest int", {"-2147483648"}, true, 1, INT_MIN},
        {"too large", {"2147483648"}, true, 1, 1},
        {"far too large", {"99999999999999999999999"}, true, 1, 1},
    };
    for (const ParamCase& Case : Cases) {
        // The address of List is used as a TEscapeParams pointer without a cast, so the two types
        // have to stay the same.
        const TEscapeParams* List = Case.HasList ? &Case.List : nullptr;
        EXPECT_EQ(TEscapeCodes::GetParam(Case.Index, List), Case.Expected) << Case.Title;
    }
}

// A command whose default is not 1 can tell a missing parameter from an explicit 1.
TEST(GetParamTest, ParamValueTellsAMissingParameterFromOne) {
    // Holds an explicit 1, an empty piece, a piece that is no number and a 0. GetParam gives 1 for
    // the first three, while ParamValue gives a value only for the first and the last.
    const TEscapeParams List{"1", "", "x", "0"};
    EXPECT_EQ(TEscapeCodes::ParamValue(1, &List), 1);
    EXPECT_EQ(TEscapeCodes::ParamValue(2, &List), std::nullopt) << "an empty piece";
    EXPECT_EQ(TEscapeCodes::ParamValue(3, &List), std::nullopt) << "not a number";
    EXPECT_EQ(TEscapeCodes::ParamValue(4, &List), 0);
    EXPECT_EQ(TEscapeCodes::ParamValue(5, &List), std::nullopt) << "past the end";
    EXPECT_EQ(TEscapeCodes::ParamValue(1, nullptr), std::nullopt) << "no list";
    EXPECT_EQ(TEscapeCodes::GetParam(2, List), 1) << "GetParam still reads it as 1";
}

// The bytes expected from each emulation when no parameters are given. An empty text means that
// the emulation has no encoding for the command.
struct EncodeCase {
    TEscapeCode Code;
    std::string Vt100;
    std::string Vt52;
};

// Every command without parameters, in ordinal order.
std::vector<EncodeCase> EncodeCases() {
    // Missing numbers are sent as 1: ecCursorMove is "[1;1f" in VT100, and Y with two spaces in
    // VT52, as 1 + 31 is 32. A new code needs its row at the place of its ordinal, because the
    // tests below index this table by it.
    return {
        {ecUnknown, "", ""},
        {ecNotCompleted, "", ""},
        {ecCursorUp, ESC + "[A", ESC + "A"},
        {ecCursorDown, ESC + "[B", ESC + "B"},
        {ecCursorLeft, ESC + "[D", ESC + "D"},
        {ecCursorRight, ESC + "[C", ESC + "C"},
        {ecCursorHome, ESC + "[H", ESC + "H"},
        {ecCursorMove, ESC + "[1;1f", ESC + "Y  "},
        {ecReverseLineFeed, "", ESC + "I"},
        {ecAppCursorLeft, ESC + "OD", ""},
        {ecAppCursorRight, ESC + "OC", ""},
        {ecAppCursorUp, ESC + "OA", ""},
        {ecAppCursorDown, ESC + "OB", ""},
        {ecEraseLineFrom, ESC + "[K", ESC + "K"},
        {ecEraseScreenFrom, ESC + "[J", ESC + "J"},
        {ecEraseLine, ESC + "[2K", ""},
        {ecEraseScreen, ESC + "[2J", ""},
        {ecSetTab, ESC + "H", ""},
        {ecClearTab, ESC + "[g", ""},
        {ecClearAllTabs, ESC + "[3g", ""},
        {ecIdentify, ESC + "[c", ESC + "Z"},
        {ecIdentResponse, ESC + "[?1;1c", ESC + "/Z"},
        {ecQueryDevice, ESC + "[5n", ""},
        {ecReportDeviceOK, ESC + "[0n", ""},
        {ecReportDeviceFailure, ESC + "[3n", ""},
        {ecQueryCursorPos, ESC + "[6n", ""},
        {ecReportCursorPos, ESC + "[1;1R", ""},
        {ecAttributes, ESC + "[m", ""},
        {ecSetMode, ESC + "[h", ""},
        {ecResetMode, ESC + "[l", ""},
        {ecReset, ESC + "c", ""},
        {ecSaveCaretAndAttr, ESC + "7", ""},
        {ecRestoreCaretAndAttr, ESC + "8", ""},
        {ecSaveCaret, ESC + "[s", ""},
        {ecRestoreCaret, ESC + "[u", ""},
        {ecTest, ESC + "#8", ""},
    };
}

TEST(EscCodeToStrTest, EveryCommandInBothEmulations) {
    const auto Cases = EncodeCases();
    // Catches a code added without a row, and keeps the indexing by ordinal within the table.
    ASSERT_EQ(Cases.size(), static_cast<std::size_t>(kEscapeCodeCount));
    TEscapeCodesVT100 Vt100;
    TEscapeCodesVT52 Vt52;
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        const EncodeCase& Case = Cases[I];
        // ASSERT, because one misplaced row would shift all the rows after it and bury the cause
        // under false failures.
        ASSERT_EQ(static_cast<std::size_t>(Case.Code), I) << "table out of ordinal order";
        EXPECT_EQ(Visible(Vt100.EscCodeToStr(Case.Code, nullptr)), Visible(Case.Vt100)) << "VT100 code " << I;
        EXPECT_EQ(Visible(Vt52.EscCodeToStr(Case.Code, nullptr)), Visible(Case.Vt52)) << "VT52 code " << I;
        // An empty list reads like no list.
        const TEscapeParams Empty;
        EXPECT_EQ(Vt100.EscCodeToStr(Case.Code, &Empty), Case.Vt100) << "VT100 code " << I;
        EXPECT_EQ(Vt52.EscCodeToStr(Case.Code, &Empty), Case.Vt52) << "VT52 code " << I;
    }
}

TEST(EscCodeToStrTest, CommandsWithParameters) {
    TEscapeCodesVT100 Vt100;
    TEscapeCodesVT52 Vt52;
    const TEscapeParams Move{"5", "10"};
    EXPECT_EQ(Vt100.EscCodeToStr(ecCursorMove, &Move), ESC + "[5;10f");
    // The reverse of decoding: 5 + 31 is 0x24 and 10 + 31 is 0x29.
    EXPECT_EQ(Vt52.EscCodeToStr(ecCursorMove, &Move), ESC + "Y\x24\x29");
    const TEscapeParams Position{"3", "7"};
    EXPECT_EQ(Vt100.EscCodeToStr(ecReportCursorPos, &Position), ESC + "[3;7R");
    const TEscapeParams Identity{"2"};
    // The single parameter fills the place after the fixed "?1;". The VT52 answer has no place for
    // it and stays the same.
    EXPECT_EQ(Vt100.EscCodeToStr(ecIdentResponse, &Identity), ESC + "[?1;2c");
    EXPECT_EQ(Vt52.EscCodeToStr(ecIdentResponse, &Identity), ESC + "/Z");
    const TEscapeParams Big{"123", "4567"};
    EXPECT_EQ(Vt100.EscCodeToStr(ecCursorMove, &Big), ESC + "[123;4567f");
    const TEscapeParams NotNumbers{"?1", "x"};
    // Parameters that are no numbers are replaced by 1 and not copied into the output.
    EXPECT_EQ(Vt100.EscCodeToStr(ecCursorMove, &NotNumbers), ESC + "[1;1f");
    const TEscapeParams Negative{"-3", "0"};
    // Negative numbers and 0 are valid values and go out as they are; only unreadable ones fall
    // back to 1.
    EXPECT_EQ(Vt100.EscCodeToStr(ecReportCursorPos, &Negative), ESC + "[-3;0R");
    // Parameters of attributes and modes are not sent.
    const TEscapeParams Attributes{"1", "7"};
    EXPECT_EQ(Vt100.EscCodeToStr(ecAttributes, &Attributes), ESC + "[m");
    EXPECT_EQ(Vt100.EscCodeToStr(ecSetMode, &Attributes), ESC + "[h");
    // Only the low eight bits of a position beyond one byte travel.
    const TEscapeParams Far{"300", "225"};
    // 300 + 31 is 331, whose low byte is 75; 225 + 31 is 256, whose low byte is 0. The s suffix
    // keeps that NUL, which a plain literal would drop as its terminator.
    EXPECT_EQ(Vt52.EscCodeToStr(ecCursorMove, &Far), ESC + "Y" + std::string(1, char(331 & 255)) + "\x00"s);
}

// The command table the decoders and EscCodeToStr read: one row per ordinal, named after its code.
TEST(EscCodeToStrTest, TheCommandTableMatchesTheCodes) {
    const auto Cases = EncodeCases();
    // Indexed by ordinal like EncodeCases, so a new code needs its name at the same place in this
    // list.
    const char* const Names[] = {"ecUnknown",
                                 "ecNotCompleted",
                                 "ecCursorUp",
                                 "ecCursorDown",
                                 "ecCursorLeft",
                                 "ecCursorRight",
                                 "ecCursorHome",
                                 "ecCursorMove",
                                 "ecReverseLineFeed",
                                 "ecAppCursorLeft",
                                 "ecAppCursorRight",
                                 "ecAppCursorUp",
                                 "ecAppCursorDown",
                                 "ecEraseLineFrom",
                                 "ecEraseScreenFrom",
                                 "ecEraseLine",
                                 "ecEraseScreen",
                                 "ecSetTab",
                                 "ecClearTab",
                                 "ecClearAllTabs",
                                 "ecIdentify",
                                 "ecIdentResponse",
                                 "ecQueryDevice",
                                 "ecReportDeviceOK",
                                 "ecReportDeviceFailure",
                                 "ecQueryCursorPos",
                                 "ecReportCursorPos",
                                 "ecAttributes",
                                 "ecSetMode",
                                 "ecResetMode",
                                 "ecReset",
                                 "ecSaveCaretAndAttr",
                                 "ecRestoreCaretAndAttr",
                                 "ecSaveCaret",
                                 "ecRestoreCaret",
                                 "ecTest"};
    for (int Ordinal = 0; Ordinal < kEscapeCodeCount; ++Ordinal) {
        const TEscapeCommand& Command = EscapeCommand(static_cast<TEscapeCode>(Ordinal));
        // Row and ordinal must agree, because a lookup by code is trusted to return the row of
        // that code.
        EXPECT_EQ(Command.Code, Ordinal);
        EXPECT_EQ(Command.Name, Names[Ordinal]);
        // A text without parameters is the encoding itself.
        if (Command.Vt100.find('%') == std::string_view::npos) {
            // The table keeps its texts without the leading ESC. An empty text stands for no
            // encoding, so it must not turn into a lone ESC.
            const std::string Bytes = Command.Vt100.empty() ? "" : ESC + std::string(Command.Vt100);
            EXPECT_EQ(Cases[static_cast<std::size_t>(Ordinal)].Vt100, Bytes) << Command.Name;
        }
    }
    // 200 lies beyond the last ordinal, 35, so the lookup has to fall back to the ecUnknown row.
    EXPECT_EQ(EscapeCommand(static_cast<TEscapeCode>(200)).Code, ecUnknown)
        << "out of range reads as unknown";
}

// What one emulation sends, the same emulation decodes back to the same command.
TEST(EscCodeToStrTest, EncodedCommandsDecodeBackToThemselves) {
    for (Emulation Kind : {Emulation::VT100, Emulation::VT52}) {
        // One encoder serves all commands, as it is never fed bytes; each decoder below is new, so
        // a failed command cannot disturb the next.
        auto Encoder = MakeDecoder(Kind);
        for (int Ordinal = 0; Ordinal < kEscapeCodeCount; ++Ordinal) {
            const auto Code = static_cast<TEscapeCode>(Ordinal);
            const std::string Bytes = Encoder->EscCodeToStr(Code, nullptr);
            // Commands this emulation does not send, ecUnknown and ecNotCompleted among them, have
            // nothing to decode.
            if (Bytes.empty()) continue;
            auto Decoder = MakeDecoder(Kind);
            Transcript Out;
            Feed(*Decoder, Bytes, Out);
            // Must hold before Commands[0] is read; on failure the test ends here.
            ASSERT_EQ(Out.Commands.size(), 1u) << Visible(Bytes);
            // Also keeps near twins apart: "[1;1f" must come back as ecCursorMove and not as
            // ecCursorHome, whose final letter is H.
            EXPECT_EQ(Out.Commands[0].Code, Code) << Visible(Bytes);
            // The last byte sent has to be the one that completes the command, with no text left
            // over behind it.
            EXPECT_EQ(Out.Results.back(), 'E') << Visible(Bytes);
        }
    }
}

// Fixes the ordinals at compile time, so a code inserted in the middle of the enum stops the build
// here.
static_assert(ecUnknown == 0 && ecNotCompleted == 1 && ecCursorMove == 7 && ecAttributes == 27 &&
              ecTest == 35);
static_assert(erChar == 0 && erCode == 1 && erNothing == 2);

} // namespace
