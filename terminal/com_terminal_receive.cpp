// The receiving side: received blocks through line-end and bit conversion and the decoder onto the
// screen; the caret's movement; the commands, attributes and modes; the answers to the device.
#include "terminal/com_terminal_private.h"

#include <algorithm>

void TCustomComTerminal::RxBuf(platform::TObject*, const char* Buffer, std::int32_t Count) {
    if (!Buffer || Count <= 0) return;
    std::string Str(Buffer, static_cast<std::size_t>(Count));
    if (AppendLF_) {
        // Every carriage return gets its line feed, also one that already has one.
        std::string Converted;
        Converted.reserve(Str.size() + Str.size() / 8);
        for (char Ch : Str) {
            Converted.push_back(Ch);
            if (Ch == '\r') Converted.push_back('\n');
        }
        Str.swap(Converted);
    }
    if (Force7Bit_) {
        // A line set to 8 data bits on a 7-bit device hands us the parity bit as the eighth: drop it.
        for (char& Ch : Str)
            Ch = static_cast<char>(static_cast<unsigned char>(Ch) & 0x7F);
    }
    StringReceived(std::move(Str));
}

void TCustomComTerminal::StringReceived(std::string Str) {
    DoStrRecieved(Str);
    WriteStr(Str);
}

void TCustomComTerminal::WriteStr(const std::string& Str) {
    Write(Str.data(), static_cast<std::int32_t>(Str.size()));
}

void TCustomComTerminal::Write(const char* Buffer, std::int32_t Count) {
    if (!Buffer || Count <= 0) return;
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    const char* End = Buffer + Count;
    // The built-in decoders are fed through their own type, so their per-character path is inline.
    while (Buffer != End) {
        if (!Decoder) {
            PutChar(*Buffer++);
        } else if (auto* Vt100 = dynamic_cast<TEscapeCodesVT100*>(Decoder.get())) {
            Buffer = Feed(*Vt100, Buffer, End);
        } else if (auto* Vt52 = dynamic_cast<TEscapeCodesVT52*>(Decoder.get())) {
            Buffer = Feed(*Vt52, Buffer, End);
        } else {
            Buffer = Feed(*Decoder, Buffer, End);
        }
    }
}

// Inline in Feed: the call and its register saves cost as much as the cell itself.
inline void TCustomComTerminal::PutPrintable(char Ch) {
    TComTermChar& Cell = ScreenBuffer->CharAt(Caret_.X, Caret_.Y);
    Cell.Ch = Ch;
    Cell.FrontColor = Attributes.Bold ? AltColor_ : Attributes.Reverse ? Color_ : FontColor_;
    Cell.BackColor = Attributes.Reverse ? FontColor_ : Color_;
    Cell.Underline = Attributes.Underline;
    if (ActivePainter)
        DrawChar(Caret_.X - TopLeftCell.X + 1, Caret_.Y - TopLeftCell.Y + 1, Cell);
    else
        MarkWindowCell(Caret_.X - TopLeftCell.X + 1, Caret_.Y - TopLeftCell.Y + 1);
    if (Caret_.X < ColumnCount && !CaretCreated_)
        ++Caret_.X; // the caret has no cell to repaint
    else
        AdvanceCaret(acChar);
    DoChar(Ch);
}

// Feeds bytes until the end or until a handler replaced the decoder; returns where it stopped.
template <typename DecoderType>
const char* TCustomComTerminal::Feed(DecoderType& Codes, const char* Bytes, const char* End) {
    const std::uint32_t Generation = DecoderChanges;
    while (Bytes != End) {
        switch (Codes.ProcessChar(*Bytes++)) {
        case erChar:
            if (static_cast<unsigned char>(Codes.Character) >= 32 && ScreenBuffer->HasGrid())
                PutPrintable(Codes.Character);
            else
                PutChar(Codes.Character);
            break;
        case erCode:
            if (!PutEscapeCode(Codes.Code, &Codes.Params)) {
                const std::string Data = Codes.Data;
                DoUnhandledCode(Codes.Code, Data);
            }
            if (DecoderChanges != Generation) return Bytes;
            Codes.Params.clear();
            break;
        case erNothing:
            break;
        }
        if (DecoderChanges != Generation) return Bytes;
    }
    return Bytes;
}

void TCustomComTerminal::WriteEscCode(TEscapeCode Code, TEscapeParams& List) {
    if (!Decoder) return;
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    PutEscapeCode(Code, &List);
}

void TCustomComTerminal::PutChar(char Ch) {
    UpdateBatch Batch(*this);
    switch (static_cast<unsigned char>(Ch)) {
    case 8:
        AdvanceCaret(acBackspace);
        break;
    case 9:
        AdvanceCaret(acTab);
        break;
    case 10:
    case 12:
        AdvanceCaret(acLineFeed);
        break;
    case 13:
        AdvanceCaret(acReturn);
        break;
    default:
        // The bell and the other control characters make no mark.
        if (static_cast<unsigned char>(Ch) < 32 || !ScreenBuffer->HasGrid()) break;
        PutPrintable(Ch); // tells DoChar itself
        return;
    }
    DoChar(Ch);
}

void TCustomComTerminal::AdvanceCaret(TAdvanceCaret Kind) {
    if (!ScreenBuffer->HasGrid()) return;
    UpdateBatch Batch(*this);
    const int X = Caret_.X;
    const int Y = Caret_.Y;
    switch (Kind) {
    case acChar:
        if (X < ColumnCount) {
            MoveCaret(X + 1, Y);
        } else if (WrapLines_) {
            if (Y == RowCount) {
                ScreenBuffer->ScrollDown();
                MoveCaret(1, Y);
            } else {
                MoveCaret(1, Y + 1);
            }
        }
        break;
    case acReturn:
        MoveCaret(1, Y);
        break;
    case acLineFeed:
        if (Y == RowCount)
            ScreenBuffer->ScrollDown();
        else
            MoveCaret(X, Y + 1);
        break;
    case acReverseLineFeed:
        if (Y == 1)
            ScreenBuffer->ScrollUp();
        else
            MoveCaret(X, Y - 1);
        break;
    case acTab:
        if (const int Stop = ScreenBuffer->NextTab(X + 1); Stop > 0) MoveCaret(Stop, Y);
        break;
    case acBackspace:
        MoveCaret(X - 1, Y);
        break;
    }
}

void TCustomComTerminal::MoveCaret(int X, int Y) {
    const TTermPoint Clamped{std::clamp(X, 1, ColumnCount), std::clamp(Y, 1, RowCount)};
    if (Clamped == Caret_) return;
    UpdateBatch Batch(*this);
    // The caret's old and new cells are repainted, so it leaves no trace behind.
    MarkCaretCell();
    Caret_ = Clamped;
    MarkCaretCell();
}

bool TCustomComTerminal::PutEscapeCode(TEscapeCode Code, TEscapeParams* List) {
    UpdateBatch Batch(*this);
    const int X = Caret_.X;
    const int Y = Caret_.Y;
    auto P = [List](int Index) { return TEscapeCodes::GetParam(Index, List); };
    // Commands that touch the buffer need a grid; without one they are taken and dropped.
    const bool Grid = ScreenBuffer->HasGrid();
    TEscapeParams Answer;
    switch (Code) {
    case ecCursorUp: // CUU
    case ecAppCursorUp:
        MoveCaret(X, Y - P(1));
        return true;
    case ecCursorDown: // CUD
    case ecAppCursorDown:
        MoveCaret(X, Y + P(1));
        return true;
    case ecCursorLeft: // CUB
    case ecAppCursorLeft:
        MoveCaret(X - P(1), Y);
        return true;
    case ecCursorRight: // CUF
    case ecAppCursorRight:
        MoveCaret(X + P(1), Y);
        return true;
    case ecCursorHome: // CUP
    case ecCursorMove:
        MoveCaret(P(2), P(1));
        return true;
    case ecReverseLineFeed: // RI
        AdvanceCaret(acReverseLineFeed);
        return true;
    case ecEraseLineFrom: // EL
        if (Grid) ScreenBuffer->EraseLine(X, Y);
        return true;
    case ecEraseScreenFrom: // ED
        if (Grid) ScreenBuffer->EraseScreen(X, Y);
        return true;
    case ecEraseLine: // EL 2
        if (Grid) ScreenBuffer->EraseLine(1, Y);
        MoveCaret(1, Y);
        return true;
    case ecEraseScreen: // ED 2
        if (Grid) ScreenBuffer->EraseScreen(1, 1);
        MoveCaret(1, 1);
        return true;
    case ecSetTab: // HTS
        if (Grid) ScreenBuffer->SetTab(X, true);
        return true;
    case ecClearTab: // TBC
        if (Grid) ScreenBuffer->SetTab(X, false);
        return true;
    case ecClearAllTabs: // TBC 3
        if (Grid) ScreenBuffer->ClearAllTabs();
        return true;
    case ecIdentify: // DA
        if (List) List->clear();
        Answer = {"2"};
        SendCodeNoEcho(ecIdentResponse, &Answer);
        return true;
    case ecQueryDevice: // DSR 5
        SendCodeNoEcho(ecReportDeviceOK, nullptr);
        return true;
    case ecQueryCursorPos: // DSR 6
        if (List) List->clear();
        Answer = {std::to_string(Y), std::to_string(X)};
        SendCodeNoEcho(ecReportCursorPos, &Answer);
        return true;
    case ecAttributes: // SGR
        SetAttributes(List ? *List : TEscapeParams{});
        return true;
    case ecSetMode: // SM
        SetMode(List ? *List : TEscapeParams{}, true);
        return true;
    case ecResetMode: // RM
        SetMode(List ? *List : TEscapeParams{}, false);
        return true;
    case ecReset: // RIS: only the attributes
        if (List) List->clear();
        SetAttributes({"0"});
        return true;
    case ecSaveCaretAndAttr: // DECSC
        SaveCaretPos();
        SaveAttr();
        return true;
    case ecRestoreCaretAndAttr: // DECRC
        RestoreCaretPos();
        RestoreAttr();
        return true;
    case ecSaveCaret:
        SaveCaretPos();
        return true;
    case ecRestoreCaret:
        RestoreCaretPos();
        return true;
    case ecTest: // DECALN
        PerformTest('E');
        return true;
    case ecUnknown:
    case ecNotCompleted:
    case ecIdentResponse:
    case ecReportDeviceOK:
    case ecReportDeviceFailure:
    case ecReportCursorPos:
        return false;
    }
    return false;
}

void TCustomComTerminal::SetAttributes(const TEscapeParams& List) {
    if (List.empty()) Attributes = {};
    for (int Index = 1; Index <= static_cast<int>(List.size()); ++Index) {
        switch (TEscapeCodes::GetParam(Index, List)) {
        case 0:
            Attributes = {};
            break;
        case 1:
            Attributes.Bold = true;
            break;
        case 4:
            Attributes.Underline = true;
            break;
        case 7:
            Attributes.Reverse = true;
            break;
        case 21:
            Attributes.Bold = false;
            break;
        case 24:
            Attributes.Underline = false;
            break;
        case 27:
            Attributes.Reverse = false;
            break;
        default:
            break; // colours are not shown
        }
    }
}

void TCustomComTerminal::SetMode(const TEscapeParams& List, bool Value) {
    if (List.empty()) return;
    const std::string& Mode = List.front();
    if (Mode == "?1")
        AppCursorKeys_ = Value; // DECCKM
    else if (Mode == "7")
        WrapLines_ = Value;
    else if (Mode == "?3")
        SetColumns(Value ? 132 : 80); // DECCOLM
}

void TCustomComTerminal::PerformTest(char Ch) {
    if (!ScreenBuffer->HasGrid()) return;
    UpdateBatch Batch(*this);
    const TComTermChar Cell{Ch, FontColor_, Color_, false};
    for (int Y = 1; Y <= RowCount; ++Y)
        for (int X = 1; X <= ColumnCount; ++X)
            ScreenBuffer->SetChar(X, Y, Cell);
    InvalidateAll();
}

void TCustomComTerminal::ClearScreen() {
    UpdateBatch Batch(*this);
    ScreenBuffer->Init();
    MoveCaret(1, 1);
    InvalidateAll();
}

void TCustomComTerminal::SendCodeNoEcho(TEscapeCode Code, TEscapeParams* List) {
    if (!Connected() || !Decoder) return;
    WriteToPort(Decoder->EscCodeToStr(Code, List));
}
