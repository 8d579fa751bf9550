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
    static int GetParam(int Index, const TEscapeParams* List);
    static int GetParam(int Index, const TEscapeParams& List) { return GetParam(Index, &List); }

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

  private:
    TEscapeResult ProcessEscapeByte(char Ch);

    bool InSequence = false;
};

class TEscapeCodesVT100 final : public TEscapeCodes {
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
    // Str is "[" followed by what came after it.
    TEscapeCode DetectExtCode(std::string_view Str);

  private:
    TEscapeResult ProcessEscapeByte(char Ch);

    bool InSequence = false;
    bool InBracketSequence = false;
};
