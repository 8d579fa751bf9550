#include "terminal/escape_codes.h"

#include <array>
#include <climits>

namespace {

bool IsAsciiLetter(char Ch) {
    return (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z');
}

int ByteCode(char Ch) {
    return static_cast<unsigned char>(Ch);
}

// The bytes of a table text: ESC, then the text with "%d" and "%c" filled from the list.
std::string Encode(std::string_view Text, const TEscapeParams* List) {
    if (Text.empty()) return {};
    std::string Result(1, kEscape);
    int Next = 1;
    for (std::size_t Pos = 0; Pos < Text.size(); ++Pos) {
        if (Text[Pos] != '%' || Pos + 1 == Text.size()) {
            Result += Text[Pos];
            continue;
        }
        const int Value = TEscapeCodes::GetParam(Next++, List);
        if (Text[++Pos] == 'd')
            Result += std::to_string(Value);
        else // only the low eight bits of an out-of-range position can travel in one byte
            Result += static_cast<char>(static_cast<unsigned char>(static_cast<unsigned>(Value) + 31u));
    }
    return Result;
}

// The rows whose text in one emulation's column is not a bracket sequence, gathered once.
struct PlainRows {
    std::array<std::uint8_t, kEscapeCodeCount> Ordinals{};
    int Count = 0;
};

constexpr PlainRows GatherPlainRows(std::string_view TEscapeCommand::*Column) {
    PlainRows Rows{};
    for (const TEscapeCommand& Command : kEscapeCommands) {
        const std::string_view Text = Command.*Column;
        if (!Text.empty() && Text.front() != '[')
            Rows.Ordinals[static_cast<std::size_t>(Rows.Count++)] = static_cast<std::uint8_t>(Command.Code);
    }
    return Rows;
}

constexpr PlainRows kVt100PlainRows = GatherPlainRows(&TEscapeCommand::Vt100);
constexpr PlainRows kVt52PlainRows = GatherPlainRows(&TEscapeCommand::Vt52);

// Recognises a sequence that is not a bracket sequence by the texts of one emulation's column:
// a text matched whole gives its command ("%c" takes any byte, appended to List as a number); a
// sequence that is still the start of some text needs more bytes; anything else is unknown.
TEscapeCode MatchPlain(std::string_view Data, std::string_view TEscapeCommand::*Column, const PlainRows& Rows,
                       TEscapeParams& List) {
    bool Prefix = false;
    for (int Row = 0; Row < Rows.Count; ++Row) {
        const TEscapeCommand& Command = kEscapeCommands[Rows.Ordinals[static_cast<std::size_t>(Row)]];
        const std::string_view Text = Command.*Column;
        if (Text.front() != Data.front()) continue;
        std::size_t TextPos = 0;
        std::size_t DataPos = 0;
        bool Matches = true;
        while (Matches && TextPos < Text.size() && DataPos < Data.size()) {
            if (Text[TextPos] == '%') {
                TextPos += 2;
                ++DataPos;
            } else {
                Matches = Text[TextPos++] == Data[DataPos++];
            }
        }
        if (!Matches || DataPos < Data.size()) continue;
        if (TextPos < Text.size()) {
            Prefix = true;
            continue;
        }
        for (std::size_t Pos = 0, At = 0; Pos < Text.size(); ++Pos, ++At)
            if (Text[Pos] == '%') {
                List.push_back(std::to_string(ByteCode(Data[At]) - 31));
                ++Pos;
            }
        return Command.Code;
    }
    return Prefix ? ecNotCompleted : ecUnknown;
}

// What a VT100 bracket sequence's final letter means, gathered from the table once. A letter whose
// texts differ in one leading digit selects by the first byte of the first piece (and the pieces
// are dropped); a letter that also has a text with fixed pieces (the DA answer) takes its plain text
// only without pieces or with the one piece "0".
struct FinalLetter {
    TEscapeCode Plain = ecUnknown;
    bool Selects = false;
    std::array<std::pair<char, TEscapeCode>, 4> BySelector{};
    int Selectors = 0;
    TEscapeCode Shaped = ecUnknown; // the text with fixed pieces
    std::string_view ShapedFirst;   // its first piece
};

constexpr std::array<FinalLetter, 128> GatherFinalLetters() {
    std::array<FinalLetter, 128> Letters{};
    for (const TEscapeCommand& Command : kEscapeCommands) {
        const std::string_view Text = Command.Vt100;
        if (Text.size() < 2 || Text.front() != '[') continue;
        FinalLetter& Letter = Letters[static_cast<unsigned char>(Text.back())];
        const std::string_view Middle = Text.substr(1, Text.size() - 2);
        if (Middle.size() == 1 && Middle[0] >= '0' && Middle[0] <= '9') {
            Letter.Selects = true;
            Letter.BySelector[static_cast<std::size_t>(Letter.Selectors++)] = {Middle[0], Command.Code};
        } else if (!Middle.empty() && Middle[0] != '%') {
            Letter.Shaped = Command.Code;
            Letter.ShapedFirst = Middle.substr(0, Middle.find(';'));
        } else {
            Letter.Plain = Command.Code;
        }
    }
    return Letters;
}

constexpr std::array<FinalLetter, 128> kFinalLetters = GatherFinalLetters();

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

TEscapeCode BySelector(const FinalLetter& Letter, const TEscapeParams& List) {
    // "No pieces" is not the same as a first piece whose first byte happens to be NUL.
    if (List.empty()) return Letter.Plain;
    const char First = List.front().front();
    for (int Index = 0; Index < Letter.Selectors; ++Index)
        if (Letter.BySelector[static_cast<std::size_t>(Index)].first == First)
            return Letter.BySelector[static_cast<std::size_t>(Index)].second;
    return First == '0' ? Letter.Plain : ecUnknown;
}

} // namespace

TEscapeCodes::TEscapeCodes() {
    Data.reserve(MaxSequenceLength);
}

TEscapeCodes::~TEscapeCodes() = default;

std::optional<int> TEscapeCodes::ParamValue(int Index, const TEscapeParams* List) {
    if (List == nullptr || Index < 1 || static_cast<std::size_t>(Index) > List->size()) return std::nullopt;
    const std::string& Text = (*List)[static_cast<std::size_t>(Index) - 1];
    std::size_t Pos = 0;
    bool Negative = false;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
        Negative = Text[Pos] == '-';
        ++Pos;
    }
    if (Pos == Text.size()) return std::nullopt;
    // Accumulated negatively so that INT_MIN itself converts.
    long long Value = 0;
    for (; Pos < Text.size(); ++Pos) {
        const char Ch = Text[Pos];
        if (Ch < '0' || Ch > '9') return std::nullopt;
        Value = Value * 10 - (Ch - '0');
        if (Value < INT_MIN) return std::nullopt;
    }
    if (!Negative) {
        if (-Value > INT_MAX) return std::nullopt;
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
    return MatchPlain(Str, &TEscapeCommand::Vt52, kVt52PlainRows, Params);
}

std::string TEscapeCodesVT52::EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const {
    return Encode(EscapeCommand(Command).Vt52, List);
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
    return MatchPlain(Str, &TEscapeCommand::Vt100, kVt100PlainRows, Params);
}

TEscapeCode TEscapeCodesVT100::DetectExtCode(std::string_view Str) {
    // Everything up to a letter continues the sequence: digits, ";", "?", spaces, control bytes.
    if (Str.empty() || !IsAsciiLetter(Str.back())) return ecNotCompleted;
    SplitParams(Str.size() >= 2 ? Str.substr(1, Str.size() - 2) : std::string_view{}, Params);
    const FinalLetter& Letter = kFinalLetters[static_cast<unsigned char>(Str.back())];
    if (Letter.Selects) {
        const TEscapeCode Result = BySelector(Letter, Params);
        Params.clear();
        return Result;
    }
    if (Letter.Shaped == ecUnknown) return Letter.Plain;
    if (Params.empty() || (Params.size() == 1 && Params[0] == "0")) return Letter.Plain;
    if (Params.size() == 2 && Params[0] == Letter.ShapedFirst) return Letter.Shaped;
    return ecUnknown;
}

std::string TEscapeCodesVT100::EscCodeToStr(TEscapeCode Command, const TEscapeParams* List) const {
    return Encode(EscapeCommand(Command).Vt100, List);
}
