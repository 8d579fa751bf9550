// The model's commands, by family (caret, erasing, reports, attributes and modes), and the keyboard
// side: typed characters and key commands to bytes, with local echo.
#include "terminal/term_model.h"

namespace {

// Parameters count from 1, as in the loop of SetAttributes. A null List is passed on as it is, so
// callers here need no check of their own.
int Param(int Index, const TEscapeParams* List) {
    return TEscapeCodes::GetParam(Index, List);
}

// Lets SetAttributes and SetMode take a reference when the command came without a list. The empty
// list is static, so the returned reference stays valid after the call. For SGR it means a full
// reset of the pen, for SM and RM no change.
const TEscapeParams& ListOrEmpty(const TEscapeParams* List) {
    static const TEscapeParams Empty;
    return List ? *List : Empty;
}

TEscapeCode CommandOfKey(TTermKey Key) {
    switch (Key) {
    case tkHome:
        return ecCursorHome;
    case tkLeft:
        return ecCursorLeft;
    case tkUp:
        return ecCursorUp;
    case tkRight:
        return ecCursorRight;
    case tkDown:
        return ecCursorDown;
    default:
        return ecUnknown;
    }
}

// ecUnknown tells PressKey to send nothing; Home ends up there, since it has no case here.
TEscapeCode ApplicationCommand(TEscapeCode Command) {
    switch (Command) {
    case ecCursorUp:
        return ecAppCursorUp;
    case ecCursorDown:
        return ecAppCursorDown;
    case ecCursorLeft:
        return ecAppCursorLeft;
    case ecCursorRight:
        return ecAppCursorRight;
    default:
        return ecUnknown;
    }
}

} // namespace

// The families share no code, so at most one of them acts and the order of the calls doesn't
// matter. True means that the command was recognised, even if nothing changed, as with an erase
// while there is no grid or a mode that SetMode doesn't know.
bool TComTermModel::PutEscapeCode(TEscapeCode Code, TEscapeParams* List) {
    return PutCursorCode(Code, List) || PutEraseCode(Code) || PutReportCode(Code, List);
}

bool TComTermModel::PutCursorCode(TEscapeCode Code, const TEscapeParams* List) {
    switch (Code) {
    case ecCursorUp: // CUU
    case ecAppCursorUp:
        // Widened before the minus sign, because negating the smallest int would overflow.
        MoveCaretBy(0, -static_cast<long long>(Param(1, List)));
        return true;
    case ecCursorDown: // CUD
    case ecAppCursorDown:
        MoveCaretBy(0, Param(1, List));
        return true;
    case ecCursorLeft: // CUB
    case ecAppCursorLeft:
        MoveCaretBy(-static_cast<long long>(Param(1, List)), 0);
        return true;
    case ecCursorRight: // CUF
    case ecAppCursorRight:
        MoveCaretBy(Param(1, List), 0);
        return true;
    case ecCursorHome: // CUP: row first
    case ecCursorMove: // HVP
        // The sequence gives the row first and MoveCaret takes the column first: parameters 5 and
        // 10 become X = 10, Y = 5.
        MoveCaret(Param(2, List), Param(1, List));
        return true;
    case ecReverseLineFeed: // RI
        AdvanceCaret(acReverseLineFeed);
        return true;
    case ecSaveCaretAndAttr: // DECSC
        SaveCaretPos();
        SaveAttr();
        return true;
    case ecRestoreCaretAndAttr: // DECRC
        // SavedCaret starts at 0, 0, outside the grid; restoring before any save relies on the
        // clamping in MoveCaret.
        RestoreCaretPos();
        RestoreAttr();
        return true;
    case ecSaveCaret:
        SaveCaretPos();
        return true;
    case ecRestoreCaret:
        RestoreCaretPos();
        return true;
    default:
        return false;
    }
}

// Commands that touch the buffer need a grid; without one they are taken and dropped.
bool TComTermModel::PutEraseCode(TEscapeCode Code) {
    const bool Grid = Screen.HasGrid();
    const int X = Caret.X;
    const int Y = Caret.Y;
    switch (Code) {
    case ecEraseLineFrom: // EL
        if (Grid) Screen.EraseLine(X, Y);
        return true;
    case ecEraseScreenFrom: // ED
        if (Grid) Screen.EraseScreen(X, Y);
        return true;
    case ecEraseLine: // EL 2
        if (Grid) Screen.EraseLine(1, Y);
        // Done without a grid too, since the caret is kept apart from the buffer.
        MoveCaret(1, Y);
        return true;
    case ecEraseScreen: // ED 2
        if (Grid) Screen.EraseScreen(1, 1);
        MoveCaret(1, 1);
        return true;
    case ecSetTab: // HTS
        if (Grid) Screen.SetTab(X, true);
        return true;
    case ecClearTab: // TBC
        if (Grid) Screen.SetTab(X, false);
        return true;
    case ecClearAllTabs: // TBC 3
        if (Grid) Screen.ClearAllTabs();
        return true;
    case ecTest: // DECALN
        PerformTest('E');
        return true;
    default:
        return false;
    }
}

bool TComTermModel::PutReportCode(TEscapeCode Code, TEscapeParams* List) {
    switch (Code) {
    case ecIdentify: { // DA
        // The caller's list comes back empty, so its parameters can't be read after this call. The
        // answer is built in a list of its own.
        if (List) List->clear();
        const TEscapeParams Answer{"2"};
        SendCodeNoEcho(ecIdentResponse, &Answer);
        return true;
    }
    case ecQueryDevice: // DSR 5
        SendCodeNoEcho(ecReportDeviceOK, nullptr);
        return true;
    case ecQueryCursorPos: { // DSR 6
        if (List) List->clear();
        const TEscapeParams Answer{std::to_string(Caret.Y), std::to_string(Caret.X)};
        SendCodeNoEcho(ecReportCursorPos, &Answer);
        return true;
    }
    case ecAttributes: // SGR
        SetAttributes(ListOrEmpty(List));
        return true;
    case ecSetMode: // SM
        SetMode(ListOrEmpty(List), true);
        return true;
    case ecResetMode: // RM
        SetMode(ListOrEmpty(List), false);
        return true;
    case ecReset: // RIS: only the attributes
        if (List) List->clear();
        SetAttributes({"0"});
        return true;
    default:
        // ecUnknown, ecNotCompleted and the answers, which only a terminal sends.
        return false;
    }
}

// Parameters act in order on a copy of the pen, which is set once at the end. A later one
// overrides an earlier one: 1, 0, 7 leaves only Reverse on.
void TComTermModel::SetAttributes(const TEscapeParams& List) {
    TTermAttributes Next = Pen;
    if (List.empty()) Next = {};
    for (int Index = 1; Index <= static_cast<int>(List.size()); ++Index) {
        switch (TEscapeCodes::GetParam(Index, List)) {
        case 0:
            Next = {};
            break;
        case 1:
            Next.Bold = true;
            break;
        case 4:
            Next.Underline = true;
            break;
        case 7:
            Next.Reverse = true;
            break;
        case 21:
            Next.Bold = false;
            break;
        case 24:
            Next.Underline = false;
            break;
        case 27:
            Next.Reverse = false;
            break;
        default:
            break; // colours are not shown
        }
    }
    SetPen(Next);
}

void TComTermModel::SetMode(const TEscapeParams& List, bool Value) {
    // front() on an empty list would be undefined.
    if (List.empty()) return;
    const std::string& Mode = List.front();
    if (Mode == "?1") {
        AppCursorKeys = Value; // DECCKM
    } else if (Mode == "7") {
        WrapLines = Value;
    } else if (Mode == "?3") { // DECCOLM
        const int Wanted = Value ? 132 : 80;
        // The listener is asked first; the model resizes itself only if there is no listener or it
        // returns false.
        if (!Listener || !Listener->ColumnsRequested(Wanted)) SetColumns(Wanted);
    }
}

// Goes out through Answer, so neither CanSend nor LocalEcho has a say, unlike in SendCode.
void TComTermModel::SendCodeNoEcho(TEscapeCode Code, const TEscapeParams* List) {
    if (!Codes || !Listener) return;
    const std::string Bytes = Codes->EscCodeToStr(Code, List);
    if (!Bytes.empty()) Listener->Answer(Bytes);
}

void TComTermModel::SendChar(char Ch) {
    if (!Listener || !Listener->CanSend()) return;
    // Sent before the echo, so that a Send that throws leaves the screen untouched.
    Listener->Send(LineEnds.Sent(std::string_view(&Ch, 1)));
    // Echoes the typed character, not its translated line end.
    if (LocalEcho) PutChar(Ch);
    // The line feed takes the whole path again, with its own CanSend check and echo. The recursion
    // stops there, as it isn't a carriage return.
    if (Ch == '\r' && SendLF) SendChar('\n');
}

void TComTermModel::SendCode(TEscapeCode Code, TEscapeParams* List) {
    if (!Listener || !Listener->CanSend() || !Codes) return;
    // Encoded before the echo, because PutEscapeCode may empty List.
    const std::string Bytes = Codes->EscCodeToStr(Code, List);
    if (!Bytes.empty()) Listener->Send(Bytes);
    if (LocalEcho) PutEscapeCode(Code, List);
}

void TComTermModel::PressKey(TTermKey Key) {
    // Home takes this path only in application mode; otherwise it is handled below like an arrow.
    if (XtermCodes && (Key > tkDown || (Key == tkHome && AppCursorKeys))) {
        // The keys beyond the cursor keys: xterm's sequences, no local effect.
        static_assert(tkF12 - tkEnd == xkF12 - xkEnd);
        // Both enums must keep the same order from End to F12, since the assertion compares only
        // the distance between the two ends. tkDelete is 2 past tkEnd and so becomes xkEnd + 2.
        // Home lies outside that run and is mapped by itself.
        const TXtermKey XtermKey = Key == tkHome ? xkHome : static_cast<TXtermKey>(Key - tkEnd + xkEnd);
        if (Listener && Listener->CanSend())
            Listener->Send(TEscapeCodesXterm::KeyToStr(XtermKey, AppCursorKeys));
        return;
    }
    if (Key > tkDown) return; // the other emulations send nothing for them
    const TEscapeCode Command = CommandOfKey(Key);
    if (!AppCursorKeys) {
        // With akWindows the key only moves the caret here and nothing is sent. Otherwise it goes
        // to the device, and the caret moves only with LocalEcho on.
        if (ArrowKeys == akWindows)
            PutEscapeCode(Command, nullptr);
        else
            SendCode(Command, nullptr);
        return;
    }
    // Application mode sends the four arrows whatever ArrowKeys says, and nothing for Home.
    if (const TEscapeCode AppCommand = ApplicationCommand(Command); AppCommand != ecUnknown)
        SendCode(AppCommand, nullptr);
}
