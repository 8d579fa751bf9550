#pragma once
// The escape decoders: received bytes in, ordinary characters or decoded commands out; and commands
// back to the bytes a terminal of the same kind sends. They know nothing of screens, carets or ports.
//
// Threading: a decoder belongs to one terminal and is used only on that terminal's thread.
//
// Allocation: the per-byte path reuses the storage of Data and Params, so printable text and short
// sequences allocate nothing once the first few sequences have been seen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ordinals are part of the interface between decoder and terminal: never reorder.
enum TEscapeCode : std::uint8_t {
    ecUnknown = 0,
    ecNotCompleted = 1,
    ecCursorUp = 2,
    ecCursorDown = 3,
    ecCursorLeft = 4,
    ecCursorRight = 5,
    ecCursorHome = 6,
    ecCursorMove = 7,
    ecReverseLineFeed = 8,
    ecAppCursorLeft = 9,
    ecAppCursorRight = 10,
    ecAppCursorUp = 11,
    ecAppCursorDown = 12,
    ecEraseLineFrom = 13,
    ecEraseScreenFrom = 14,
    ecEraseLine = 15,
    ecEraseScreen = 16,
    ecSetTab = 17,
    ecClearTab = 18,
    ecClearAllTabs = 19,
    ecIdentify = 20,
    ecIdentResponse = 21,
    ecQueryDevice = 22,
    ecReportDeviceOK = 23,
    ecReportDeviceFailure = 24,
    ecQueryCursorPos = 25,
    ecReportCursorPos = 26,
    ecAttributes = 27,
    ecSetMode = 28,
    ecResetMode = 29,
    ecReset = 30,
    ecSaveCaretAndAttr = 31,
    ecRestoreCaretAndAttr = 32,
    ecSaveCaret = 33,
    ecRestoreCaret = 34,
    ecTest = 35,
};

inline constexpr int kEscapeCodeCount = 36;

// One row per command, in ordinal order: what the decoders recognise and what EscCodeToStr sends.
// The texts are the bytes after the ESC, empty where an emulation has none. In them "%d" stands for
// the next parameter in decimal and, for VT52, "%c" for the next parameter as one byte offset by 31
// (so that a space is 1); a VT100 text beginning with "[" is recognised by its final letter and, for
// the letters that select by it, the first byte of the first parameter.
struct TEscapeCommand {
    TEscapeCode Code;
    std::string_view Name;
    std::string_view Vt100;
    std::string_view Vt52;
};

inline constexpr TEscapeCommand kEscapeCommands[kEscapeCodeCount] = {
    {ecUnknown, "ecUnknown", "", ""},
    {ecNotCompleted, "ecNotCompleted", "", ""},
    {ecCursorUp, "ecCursorUp", "[A", "A"},              // CUU
    {ecCursorDown, "ecCursorDown", "[B", "B"},          // CUD
    {ecCursorLeft, "ecCursorLeft", "[D", "D"},          // CUB
    {ecCursorRight, "ecCursorRight", "[C", "C"},        // CUF
    {ecCursorHome, "ecCursorHome", "[H", "H"},          // CUP
    {ecCursorMove, "ecCursorMove", "[%d;%df", "Y%c%c"}, // HVP, VT52 direct address
    {ecReverseLineFeed, "ecReverseLineFeed", "", "I"},  // RI
    {ecAppCursorLeft, "ecAppCursorLeft", "OD", ""},
    {ecAppCursorRight, "ecAppCursorRight", "OC", ""},
    {ecAppCursorUp, "ecAppCursorUp", "OA", ""},
    {ecAppCursorDown, "ecAppCursorDown", "OB", ""},
    {ecEraseLineFrom, "ecEraseLineFrom", "[K", "K"},     // EL
    {ecEraseScreenFrom, "ecEraseScreenFrom", "[J", "J"}, // ED
    {ecEraseLine, "ecEraseLine", "[2K", ""},             // EL 2
    {ecEraseScreen, "ecEraseScreen", "[2J", ""},         // ED 2
    {ecSetTab, "ecSetTab", "H", ""},                     // HTS
    {ecClearTab, "ecClearTab", "[g", ""},                // TBC
    {ecClearAllTabs, "ecClearAllTabs", "[3g", ""},       // TBC 3
    {ecIdentify, "ecIdentify", "[c", "Z"},               // DA
    {ecIdentResponse, "ecIdentResponse", "[?1;%dc", "/Z"},
    {ecQueryDevice, "ecQueryDevice", "[5n", ""}, // DSR 5
    {ecReportDeviceOK, "ecReportDeviceOK", "[0n", ""},
    {ecReportDeviceFailure, "ecReportDeviceFailure", "[3n", ""},
    {ecQueryCursorPos, "ecQueryCursorPos", "[6n", ""},         // DSR 6
    {ecReportCursorPos, "ecReportCursorPos", "[%d;%dR", ""},   // CPR
    {ecAttributes, "ecAttributes", "[m", ""},                  // SGR
    {ecSetMode, "ecSetMode", "[h", ""},                        // SM
    {ecResetMode, "ecResetMode", "[l", ""},                    // RM
    {ecReset, "ecReset", "c", ""},                             // RIS
    {ecSaveCaretAndAttr, "ecSaveCaretAndAttr", "7", ""},       // DECSC
    {ecRestoreCaretAndAttr, "ecRestoreCaretAndAttr", "8", ""}, // DECRC
    {ecSaveCaret, "ecSaveCaret", "[s", ""},
    {ecRestoreCaret, "ecRestoreCaret", "[u", ""},
    {ecTest, "ecTest", "#8", ""}, // DECALN
};

constexpr bool CommandsInOrdinalOrder() {
    for (int Ordinal = 0; Ordinal < kEscapeCodeCount; ++Ordinal)
        if (kEscapeCommands[Ordinal].Code != Ordinal) return false;
    return true;
}
static_assert(CommandsInOrdinalOrder(), "the command table is indexed by ordinal");

constexpr const TEscapeCommand& EscapeCommand(TEscapeCode Code) {
    return kEscapeCommands[Code < kEscapeCodeCount ? Code : ecUnknown];
}

enum TEscapeResult : std::uint8_t {
    erChar = 0,    // an ordinary character, now in Character
    erCode = 1,    // a sequence just completed, its command in Code
    erNothing = 2, // the byte was taken into a sequence, or began one
};

// The parameters of a command, each as the text that stood in the sequence.
using TEscapeParams = std::vector<std::string>;

inline constexpr char kEscape = '\x1b';

// The extension point: a terminal without a built-in emulation may be handed any subclass.
class TEscapeCodes {
  public:
    TEscapeCodes();
    virtual ~TEscapeCodes();
    TEscapeCodes(const TEscapeCodes&) = delete;
    TEscapeCodes& operator=(const TEscapeCodes&) = delete;

    char Character = 0;
    TEscapeCode Code = ecUnknown;
    std::string Data;     // the current or last sequence, without its ESC
    TEscapeParams Params; // cleared by the owner after it acted on each command

    virtual TEscapeResult ProcessChar(char Ch) = 0;
    // The empty string for a command this emulation cannot express.
    virtual std::string EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const = 0;

    // Entry Index (from 1) as a decimal number; 1 when missing or not a number.
    static int GetParam(int Index, const TEscapeParams* List) { return ParamValue(Index, List).value_or(1); }
    static int GetParam(int Index, const TEscapeParams& List) { return GetParam(Index, &List); }
    // The same, but empty when the entry is missing or not a number, for a command whose default
    // is not 1.
    static std::optional<int> ParamValue(int Index, const TEscapeParams* List);

    // Longest sequence kept, counted after the ESC: a stream that never finishes a sequence must not
    // exhaust memory, and no real sequence comes near it.
    static constexpr std::size_t MaxSequenceLength = 256;
};

class TEscapeCodesVT52 final : public TEscapeCodes {
  public:
    // Inline, so that a caller holding this exact type pays a compare for an ordinary character.
    TEscapeResult ProcessChar(char Ch) override {
        if (!InSequence && Ch != kEscape) [[likely]] {
            Character = Ch;
            return erChar;
        }
        return ProcessEscapeByte(Ch);
    }
    std::string EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const override;
    TEscapeCode DetectCode(std::string_view Str);
    // Outside a sequence: every byte but ESC is an ordinary character.
    bool Idle() const { return !InSequence; }

  private:
    TEscapeResult ProcessEscapeByte(char Ch);

    bool InSequence = false;
};

class TEscapeCodesVT100 final : public TEscapeCodes {
  public:
    // Inline, so that a caller holding this exact type pays a compare for an ordinary character,
    // and little more for a parameter byte.
    TEscapeResult ProcessChar(char Ch) override {
        if (!InSequence && Ch != kEscape) [[likely]] {
            Character = Ch;
            return erChar;
        }
        // Parameter bytes only continue the sequence: the recogniser would say so for any of them.
        if (InBracketSequence && static_cast<unsigned char>((Ch | 0x20) - 'a') >= 26 &&
            Data.size() + 1 < MaxSequenceLength) {
            Data.push_back(Ch);
            return erNothing;
        }
        return ProcessEscapeByte(Ch);
    }
    std::string EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const override;
    TEscapeCode DetectCode(std::string_view Str);
    // Str is "[" followed by what came after it.
    TEscapeCode DetectExtCode(std::string_view Str);
    // Outside a sequence: every byte but ESC is an ordinary character.
    bool Idle() const { return !InSequence; }

  private:
    TEscapeResult ProcessEscapeByte(char Ch);

    bool InSequence = false;
    bool InBracketSequence = false;
};
