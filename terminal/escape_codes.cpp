#include "terminal/escape_codes.h"

#include <climits>

namespace {

bool IsAsciiLetter(char Ch) {
    return (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z');
}

int ByteCode(char Ch) {
    return static_cast<unsigned char>(Ch);
}

std::string Sequence(std::string_view Body) {
    std::string Result(1, kEscape);
    Result += Body;
    return Result;
}

// "ESC [ p1 ; p2 <final>", the form of both the caret move and the caret report.
std::string TwoNumberSequence(int First, int Second, char Final) {
    std::string Result = Sequence("[");
    Result += std::to_string(First);
    Result += ';';
    Result += std::to_string(Second);
    Result += Final;
    return Result;
}

// A ";" ends a piece only when the piece has something in it; otherwise it is a byte of the piece.
// Pieces are built in place so that the list's storage is reused from command to command.
void SplitParams(std::string_view Text, TEscapeParams& List) {
    List.clear();
    if (Text.empty()) return;
    List.emplace_back();
    for (char Ch : Text) {
        std::string& Piece = List.back();
        if (Ch == ';' && !Piece.empty())
            List.emplace_back();
        else
            Piece += Ch;
    }
    if (List.back().empty()) List.pop_back();
}

char FirstByteOfFirstPiece(const TEscapeParams& List) {
    return List.empty() ? '\0' : List.front().front();
}

} // namespace

TEscapeCodes::TEscapeCodes() {
    Data.reserve(MaxSequenceLength);
}

TEscapeCodes::~TEscapeCodes() = default;

int TEscapeCodes::GetParam(int Index, const TEscapeParams* List) {
    if (List == nullptr || Index < 1 || static_cast<std::size_t>(Index) > List->size()) return 1;
    const std::string& Text = (*List)[static_cast<std::size_t>(Index) - 1];
    std::size_t Pos = 0;
    bool Negative = false;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
        Negative = Text[Pos] == '-';
        ++Pos;
    }
    if (Pos == Text.size()) return 1;
    // Accumulated negatively so that INT_MIN itself converts.
    long long Value = 0;
    for (; Pos < Text.size(); ++Pos) {
        const char Ch = Text[Pos];
        if (Ch < '0' || Ch > '9') return 1;
        Value = Value * 10 - (Ch - '0');
        if (Value < INT_MIN) return 1;
    }
    if (!Negative) {
        if (-Value > INT_MAX) return 1;
        return static_cast<int>(-Value);
    }
    return static_cast<int>(Value);
}

// ---------------------------------------------------------------------------------------------
// VT52

// An ESC outside a sequence, or any byte inside one.
TEscapeResult TEscapeCodesVT52::ProcessEscapeByte(char Ch) {
    if (!InSequence) {
        Data.clear();
        InSequence = true;
        return erNothing;
    }
    Data += Ch;
    const TEscapeCode Result = DetectCode(Data);
    if (Result == ecNotCompleted) return erNothing;
    Code = Result;
    InSequence = false;
    return erCode;
}

TEscapeCode TEscapeCodesVT52::DetectCode(std::string_view Str) {
    if (Str.empty()) return ecNotCompleted;
    switch (Str[0]) {
    case 'A':
        return ecCursorUp;
    case 'B':
        return ecCursorDown;
    case 'C':
        return ecCursorRight;
    case 'D':
        return ecCursorLeft;
    case 'H':
        return ecCursorHome;
    case 'I':
        return ecReverseLineFeed;
    case 'J':
        return ecEraseScreenFrom;
    case 'K':
        return ecEraseLineFrom;
    case 'Z':
        return ecIdentify;
    case 'Y': // direct cursor address: row and column, each offset by 31 so that a space is 1
        if (Str.size() < 3) return ecNotCompleted;
        Params.push_back(std::to_string(ByteCode(Str[1]) - 31));
        Params.push_back(std::to_string(ByteCode(Str[2]) - 31));
        return ecCursorMove;
    case '/':
        if (Str.size() < 2) return ecNotCompleted;
        return Str[1] == 'Z' ? ecIdentResponse : ecUnknown;
    default:
        return ecUnknown;
    }
}

std::string TEscapeCodesVT52::EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const {
    switch (Command) {
    case ecCursorUp:
        return Sequence("A");
    case ecCursorDown:
        return Sequence("B");
    case ecCursorRight:
        return Sequence("C");
    case ecCursorLeft:
        return Sequence("D");
    case ecCursorHome:
        return Sequence("H");
    case ecCursorMove: {
        // Only the low eight bits of an out-of-range position can travel in one byte.
        std::string Result = Sequence("Y");
        Result += static_cast<char>(static_cast<unsigned char>(GetParam(1, List) + 31));
        Result += static_cast<char>(static_cast<unsigned char>(GetParam(2, List) + 31));
        return Result;
    }
    case ecReverseLineFeed:
        return Sequence("I");
    case ecEraseLineFrom:
        return Sequence("K");
    case ecEraseScreenFrom:
        return Sequence("J");
    case ecIdentify:
        return Sequence("Z");
    case ecIdentResponse:
        return Sequence("/Z");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// VT100 / ANSI

// An ESC outside a sequence, or any byte inside one.
TEscapeResult TEscapeCodesVT100::ProcessEscapeByte(char Ch) {
    if (!InSequence) {
        Data.clear();
        InSequence = true;
        return erNothing;
    }
    Data += Ch;
    TEscapeCode Result;
    if (InBracketSequence) {
        // Parameter bytes only continue the sequence: the recogniser would say so for any of them.
        if (!IsAsciiLetter(Ch) && Data.size() < MaxSequenceLength) return erNothing;
        Result = DetectExtCode(Data);
        if (Result == ecNotCompleted && Data.size() >= MaxSequenceLength) {
            Params.clear();
            Result = ecUnknown;
        }
    } else if (Data[0] == '[') {
        InBracketSequence = true;
        Result = ecNotCompleted;
    } else {
        Result = DetectCode(Data);
    }
    if (Result == ecNotCompleted) return erNothing;
    Code = Result;
    InSequence = false;
    InBracketSequence = false;
    return erCode;
}

TEscapeCode TEscapeCodesVT100::DetectCode(std::string_view Str) {
    if (Str.empty()) return ecNotCompleted;
    switch (Str[0]) {
    case '7':
        return ecSaveCaretAndAttr; // DECSC
    case '8':
        return ecRestoreCaretAndAttr; // DECRC
    case 'H':
        return ecSetTab; // HTS
    case 'c':
        return ecReset; // RIS
    case '#':
        if (Str.size() < 2) return ecNotCompleted;
        return Str[1] == '8' ? ecTest : ecUnknown; // DECALN
    case 'O':
        if (Str.size() < 2) return ecNotCompleted;
        switch (Str[1]) {
        case 'A':
            return ecAppCursorUp;
        case 'B':
            return ecAppCursorDown;
        case 'C':
            return ecAppCursorRight;
        case 'D':
            return ecAppCursorLeft;
        default:
            return ecUnknown;
        }
    default:
        return ecUnknown;
    }
}

TEscapeCode TEscapeCodesVT100::DetectExtCode(std::string_view Str) {
    // Everything up to a letter continues the sequence: digits, ";", "?", spaces, control bytes.
    if (Str.empty() || !IsAsciiLetter(Str.back())) return ecNotCompleted;
    SplitParams(Str.size() >= 2 ? Str.substr(1, Str.size() - 2) : std::string_view{}, Params);

    // For these letters only the first byte of the first piece counts, and the list is dropped.
    auto BySelector = [this](auto Select) {
        const TEscapeCode Result = Select(FirstByteOfFirstPiece(Params));
        Params.clear();
        return Result;
    };
    switch (Str.back()) {
    case 'A':
        return ecCursorUp; // CUU
    case 'B':
        return ecCursorDown; // CUD
    case 'C':
        return ecCursorRight; // CUF
    case 'D':
        return ecCursorLeft; // CUB
    case 'H':
        return ecCursorHome; // CUP
    case 'f':
        return ecCursorMove; // HVP
    case 'J':                // ED
        return BySelector([](char First) {
            return First == '\0' || First == '0' ? ecEraseScreenFrom
                   : First == '2'                ? ecEraseScreen
                                                 : ecUnknown;
        });
    case 'K': // EL
        return BySelector([](char First) {
            return First == '\0' || First == '0' ? ecEraseLineFrom : First == '2' ? ecEraseLine : ecUnknown;
        });
    case 'g': // TBC
        return BySelector([](char First) {
            return First == '\0' || First == '0' ? ecClearTab : First == '3' ? ecClearAllTabs : ecUnknown;
        });
    case 'n': // DSR
        return BySelector([](char First) {
            switch (First) {
            case '5':
                return ecQueryDevice;
            case '0':
                return ecReportDeviceOK;
            case '3':
                return ecReportDeviceFailure;
            case '6':
                return ecQueryCursorPos;
            default:
                return ecUnknown;
            }
        });
    case 'c': // DA
        if (Params.empty() || (Params.size() == 1 && Params[0] == "0")) return ecIdentify;
        if (Params.size() == 2 && Params[0] == "?1") return ecIdentResponse;
        return ecUnknown;
    case 'R':
        return ecReportCursorPos; // CPR
    case 'h':
        return ecSetMode; // SM
    case 'l':
        return ecResetMode; // RM
    case 'm':
        return ecAttributes; // SGR
    case 's':
        return ecSaveCaret;
    case 'u':
        return ecRestoreCaret;
    default:
        return ecUnknown;
    }
}

std::string TEscapeCodesVT100::EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const {
    switch (Command) {
    case ecCursorUp:
        return Sequence("[A");
    case ecCursorDown:
        return Sequence("[B");
    case ecCursorRight:
        return Sequence("[C");
    case ecCursorLeft:
        return Sequence("[D");
    case ecCursorHome:
        return Sequence("[H");
    case ecCursorMove:
        return TwoNumberSequence(GetParam(1, List), GetParam(2, List), 'f');
    case ecAppCursorLeft:
        return Sequence("OD");
    case ecAppCursorRight:
        return Sequence("OC");
    case ecAppCursorUp:
        return Sequence("OA");
    case ecAppCursorDown:
        return Sequence("OB");
    case ecEraseLineFrom:
        return Sequence("[K");
    case ecEraseScreenFrom:
        return Sequence("[J");
    case ecEraseLine:
        return Sequence("[2K");
    case ecEraseScreen:
        return Sequence("[2J");
    case ecSetTab:
        return Sequence("H");
    case ecClearTab:
        return Sequence("[g");
    case ecClearAllTabs:
        return Sequence("[3g");
    case ecIdentify:
        return Sequence("[c");
    case ecIdentResponse:
        return Sequence("[?1;" + std::to_string(GetParam(1, List)) + "c");
    case ecQueryDevice:
        return Sequence("[5n");
    case ecReportDeviceOK:
        return Sequence("[0n");
    case ecReportDeviceFailure:
        return Sequence("[3n");
    case ecQueryCursorPos:
        return Sequence("[6n");
    case ecReportCursorPos:
        return TwoNumberSequence(GetParam(1, List), GetParam(2, List), 'R');
    case ecAttributes:
        return Sequence("[m");
    case ecSetMode:
        return Sequence("[h");
    case ecResetMode:
        return Sequence("[l");
    case ecReset:
        return Sequence("c");
    case ecSaveCaretAndAttr:
        return Sequence("7");
    case ecRestoreCaretAndAttr:
        return Sequence("8");
    case ecSaveCaret:
        return Sequence("[s");
    case ecRestoreCaret:
        return Sequence("[u");
    case ecTest:
        return Sequence("#8");
    default:
        return {}; // ecUnknown, ecNotCompleted, ecReverseLineFeed
    }
}
