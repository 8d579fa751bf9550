/*
 * Turns a stream of terminal bytes into changes to a character grid, a caret and text attributes,
 * without drawing anything. Write feeds each byte to the decoder, and the result goes either to
 * the character path or to PutEscapeCode. Both paths share the caret, which is 1-based and which
 * the code here moves through MoveCaret so that it stays on the grid. Replies to queries,
 * unhandled codes and full repaints are only counted.
 */
#include "bench/screen_interpreter.h"

#include <algorithm>

// Sizes outside the limits are pulled in rather than rejected: 1 column becomes 2, and 300 become
// 256.
TScreenInterpreter::TScreenInterpreter(TEscapeCodes& TheDecoder, int Columns, int Rows)
    : Decoder(TheDecoder), ColumnCount(std::clamp(Columns, 2, 256)), RowCount(std::clamp(Rows, 2, 100)) {
    ScreenBuffer.Init();
    AttributeCell = GetCharAttr();
}

// One block through a decoder of a known type, so that its ordinary-character path is inlined.
template <typename Codes>
void TScreenInterpreter::WriteThrough(Codes& Codec, const char* Bytes, std::size_t Count) {
    // Params is cleared only after a complete code has been handled, so PutEscapeCode can read the
    // list and even reuse it for a reply, while the next sequence starts with none left over.
    for (const char* End = Bytes + Count; Bytes != End; ++Bytes) {
        switch (Codec.ProcessChar(*Bytes)) {
        case erChar: {
            const char Ch = Codec.Character;
            // Without the cast, bytes from 128 up would be negative where char is signed and would
            // be taken for control characters.
            if (static_cast<unsigned char>(Ch) >= 32) [[likely]]
                PutPrintable(Ch);
            else
                PutChar(Ch);
            break;
        }
        case erCode:
            if (!PutEscapeCode(Codec.Code, Codec.Params)) ++UnhandledCodes;
            Codec.Params.clear();
            break;
        case erNothing:
            break;
        }
    }
}

void TScreenInterpreter::Write(const char* Bytes, std::size_t Count) {
    // The type is looked up once per block, not once per byte. A decoder that is neither of these
    // two still works, through the base class.
    if (auto* Vt100 = dynamic_cast<TEscapeCodesVT100*>(&Decoder))
        WriteThrough(*Vt100, Bytes, Count);
    else if (auto* Vt52 = dynamic_cast<TEscapeCodesVT52*>(&Decoder))
        WriteThrough(*Vt52, Bytes, Count);
    else
        WriteThrough(Decoder, Bytes, Count); // an application's own decoder
}

TComTermChar TScreenInterpreter::GetCharAttr() const {
    TComTermChar Cell;
    // Bold takes precedence over reverse for the front colour only: with both set, the text is
    // AltColor on a FontColor background.
    Cell.FrontColor = Current.Bold ? AltColor : Current.Reverse ? BackgroundColor : FontColor;
    Cell.BackColor = Current.Reverse ? FontColor : BackgroundColor;
    Cell.Underline = Current.Underline;
    return Cell;
}

void TScreenInterpreter::PutChar(char Ch) {
    if (static_cast<unsigned char>(Ch) >= 32) {
        PutPrintable(Ch);
        return;
    }
    switch (Ch) {
    case 8:
        AdvanceCaret(Advance::Backspace);
        return;
    case 9:
        AdvanceCaret(Advance::Tab);
        return;
    case 10:
    case 12:
        AdvanceCaret(Advance::LineFeed);
        return;
    case 13:
        AdvanceCaret(Advance::Return);
        return;
    default:
        return; // the bell and the rest make no mark
    }
}

void TScreenInterpreter::AdvanceCaret(Advance Kind) {
    const int X = CaretColumn;
    const int Y = CaretRow;
    switch (Kind) {
    case Advance::Char:
        // In the last column with wrapping off, the caret stays put. With wrapping on it goes to
        // column 1 of the next row, or of the same row after a scroll when already at the bottom.
        if (X < ColumnCount) {
            MoveCaret(X + 1, Y);
        } else if (WrapLines) {
            if (Y == RowCount) {
                ScreenBuffer.ScrollDown();
                MoveCaret(1, Y);
            } else {
                MoveCaret(1, Y + 1);
            }
        }
        break;
    case Advance::Return:
        MoveCaret(1, Y);
        break;
    case Advance::LineFeed:
        // The column is kept, so a new line at the left edge also needs a carriage return.
        if (Y == RowCount)
            ScreenBuffer.ScrollDown();
        else
            MoveCaret(X, Y + 1);
        break;
    case Advance::ReverseLineFeed:
        if (Y == 1)
            ScreenBuffer.ScrollUp();
        else
            MoveCaret(X, Y - 1);
        break;
    case Advance::Tab:
        // A result of zero or less means there is no further stop, and the caret stays where it
        // is.
        if (const int Stop = ScreenBuffer.NextTab(X + 1); Stop > 0) MoveCaret(Stop, Y);
        break;
    case Advance::Backspace:
        MoveCaret(X - 1, Y);
        break;
    }
}

// Callers pass unchecked targets and rely on this clamp: a backspace in column 1 asks for column 0
// and stays at 1.
void TScreenInterpreter::MoveCaret(int X, int Y) {
    CaretColumn = std::clamp(X, 1, ColumnCount);
    CaretRow = std::clamp(Y, 1, RowCount);
}

// Returns false for a code it does not handle, which Write's loop counts. List may be overwritten
// with the parameters of a reply, so read what is needed from it first.
bool TScreenInterpreter::PutEscapeCode(TEscapeCode Code, TEscapeParams& List) {
    const int X = CaretColumn;
    const int Y = CaretRow;
    auto P = [&List](int Index) { return TEscapeCodes::GetParam(Index, &List); };
    switch (Code) {
    case ecCursorUp:
    case ecAppCursorUp:
        MoveCaret(X, Y - P(1));
        return true;
    case ecCursorDown:
    case ecAppCursorDown:
        MoveCaret(X, Y + P(1));
        return true;
    case ecCursorLeft:
    case ecAppCursorLeft:
        MoveCaret(X - P(1), Y);
        return true;
    case ecCursorRight:
    case ecAppCursorRight:
        MoveCaret(X + P(1), Y);
        return true;
    case ecCursorHome:
    case ecCursorMove:
        // The row comes first in the parameters: 5 then 10 means column 10, row 5. The position
        // report below uses the same order.
        MoveCaret(P(2), P(1));
        return true;
    case ecReverseLineFeed:
        AdvanceCaret(Advance::ReverseLineFeed);
        return true;
    case ecEraseLineFrom:
        ScreenBuffer.EraseLine(X, Y);
        return true;
    case ecEraseScreenFrom:
        ScreenBuffer.EraseScreen(X, Y);
        return true;
    case ecEraseLine:
        ScreenBuffer.EraseLine(1, Y);
        MoveCaret(1, Y);
        return true;
    case ecEraseScreen:
        ScreenBuffer.EraseScreen(1, 1);
        MoveCaret(1, 1);
        return true;
    case ecSetTab:
        ScreenBuffer.SetTab(X, true);
        return true;
    case ecClearTab:
        ScreenBuffer.SetTab(X, false);
        return true;
    case ecClearAllTabs:
        ScreenBuffer.ClearAllTabs();
        return true;
    case ecIdentify:
        List.assign({"2"});
        SendAnswer(ecIdentResponse, &List);
        return true;
    case ecQueryDevice:
        SendAnswer(ecReportDeviceOK, nullptr);
        return true;
    case ecQueryCursorPos:
        List.assign({std::to_string(Y), std::to_string(X)});
        SendAnswer(ecReportCursorPos, &List);
        return true;
    case ecAttributes:
        SetAttributes(List);
        return true;
    case ecSetMode:
        SetMode(List, true);
        return true;
    case ecResetMode:
        SetMode(List, false);
        return true;
    case ecReset:
        Current = {};
        return true; // only the attributes
    case ecSaveCaretAndAttr:
        // Both save codes share one saved position, so the later one wins; ecSaveCaret leaves the
        // saved attributes alone.
        SavedColumn = X;
        SavedRow = Y;
        Saved = Current;
        return true;
    case ecRestoreCaretAndAttr:
        MoveCaret(SavedColumn, SavedRow);
        Current = Saved;
        AttributeCell = GetCharAttr();
        return true;
    case ecSaveCaret:
        SavedColumn = X;
        SavedRow = Y;
        return true;
    case ecRestoreCaret:
        MoveCaret(SavedColumn, SavedRow);
        return true;
    case ecTest:
        PerformTest('E');
        return true;
    default:
        return false;
    }
}

void TScreenInterpreter::SetAttributes(const TEscapeParams& List) {
    // An empty list counts as a reset. Otherwise parameters apply from left to right, so 1, 0, 4
    // ends with underline alone.
    if (List.empty()) Current = {};
    for (int Index = 1; Index <= static_cast<int>(List.size()); ++Index) {
        switch (TEscapeCodes::GetParam(Index, &List)) {
        case 0:
            Current = {};
            break;
        case 1:
            Current.Bold = true;
            break;
        case 4:
            Current.Underline = true;
            break;
        case 7:
            Current.Reverse = true;
            break;
        case 21:
            Current.Bold = false;
            break;
        case 24:
            Current.Underline = false;
            break;
        case 27:
            Current.Reverse = false;
            break;
        default:
            break; // colours are not shown
        }
    }
}

void TScreenInterpreter::SetMode(const TEscapeParams& List, bool Value) {
    if (List.empty()) return;
    // Only the first parameter is looked at, and it is compared as text because the question mark
    // is part of it.
    const std::string& Mode = List.front();
    if (Mode == "?1")
        AppCursorKeys = Value;
    else if (Mode == "7")
        WrapLines = Value;
    else if (Mode == "?3")
        SetColumns(Value ? 132 : 80);
}

void TScreenInterpreter::SetColumns(int Value) {
    // Asking for the current width must leave the buffer as it is and count no repaint.
    if (Value == ColumnCount) return;
    ColumnCount = Value;
    ScreenBuffer.Init();
    // Clamps the caret to the new width: from column 120 it lands in column 80 when 132 columns
    // become 80.
    MoveCaret(CaretColumn, CaretRow);
    ++Repaints;
}

void TScreenInterpreter::SendAnswer(TEscapeCode Code, const TEscapeParams* List) {
    // The reply is built in full but only its length is kept; nothing is transmitted.
    AnswerBytes += Decoder.EscCodeToStr(Code, List).size();
}

void TScreenInterpreter::PerformTest(char Ch) {
    // The fill ignores the current attributes and leaves the caret where it was, since cells are
    // set directly.
    const TComTermChar Cell{Ch, FontColor, BackgroundColor, false};
    for (int Y = 1; Y <= RowCount; ++Y)
        for (int X = 1; X <= ColumnCount; ++X)
            ScreenBuffer.SetChar(X, Y, Cell);
    ++Repaints;
}
