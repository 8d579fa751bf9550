// The keyboard side: Qt's key events to commands and characters, and the bytes to the port with
// local echo and the line feed after a carriage return.
#include "qtsupport/exception_display.h"
#include "terminal/com_terminal_private.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <optional>

namespace {

// The keys the terminal turns into commands; none for the others.
std::optional<TTermKey> TerminalKey(int Key) {
    switch (Key) {
    case Qt::Key_Home:
        return tkHome;
    case Qt::Key_Left:
        return tkLeft;
    case Qt::Key_Up:
        return tkUp;
    case Qt::Key_Right:
        return tkRight;
    case Qt::Key_Down:
        return tkDown;
    case Qt::Key_End:
        return tkEnd;
    case Qt::Key_Insert:
        return tkInsert;
    case Qt::Key_Delete:
        return tkDelete;
    case Qt::Key_PageUp:
        return tkPageUp;
    case Qt::Key_PageDown:
        return tkPageDown;
    default:
        // F1..F12 are consecutive in both tables; the model sends them in the xterm emulation only.
        if (Key >= Qt::Key_F1 && Key <= Qt::Key_F12) return static_cast<TTermKey>(tkF1 + (Key - Qt::Key_F1));
        return std::nullopt;
    }
}

bool IsMenuKey(const QKeyEvent& Event) {
    return (Event.modifiers() & Qt::AltModifier) && Event.key() >= Qt::Key_A && Event.key() <= Qt::Key_Z;
}

// Keys whose text Qt fills although they type nothing on a terminal keyboard.
bool TypesNothing(int Key) {
    switch (Key) {
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
        return true;
    default:
        return Key >= Qt::Key_F1 && Key <= Qt::Key_F35;
    }
}

// What the key types, as the platform produces it; empty for a key that types nothing. Characters
// beyond Latin-1 are kept only when Unicode (the xterm emulation): an 8-bit line cannot carry them.
std::u32string TypedCharacters(const QKeyEvent& Event, bool WantTab, bool Unicode) {
    const int Key = Event.key();
    if (TypesNothing(Key)) return {};
    // Alt with a letter opens the menus; the device gets nothing.
    if (IsMenuKey(Event)) return {};
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) return WantTab && Key == Qt::Key_Tab ? U"\t" : U"";
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) return U"\r";
    if (Key == Qt::Key_Backspace) return U"\b";
    if (Key == Qt::Key_Escape) return U"\x1b";
    if ((Event.modifiers() & Qt::ControlModifier) && Key >= Qt::Key_A && Key <= Qt::Key_Z)
        return std::u32string(1, static_cast<char32_t>(Key - Qt::Key_A + 1));
    std::u32string Typed;
    for (const char32_t Code : Event.text().toUcs4())
        if (Code <= 0xFF || Unicode) Typed.push_back(Code);
    return Typed;
}

} // namespace

void TCustomComTerminal::keyPressEvent(QKeyEvent* Event) {
    // Keys may write to the port, which raises on failure: nothing may cross into Qt.
    WakeCaret();
    if (SelectionKey(*Event)) return; // copying and finding send nothing
    qtsupport::RunGuarded([this, Event] { HandleKey(Event); });
    // Alt with a letter goes on to the window, whose menus it opens.
    Event->setAccepted(!IsMenuKey(*Event));
}

void TCustomComTerminal::HandleKey(QKeyEvent* Event) {
    if (HistoryKey(*Event)) return;
    int Key = Event->key();
    // What is typed shows on the live screen.
    if (Key != Qt::Key_Shift && Key != Qt::Key_Control && Key != Qt::Key_Alt && Key != Qt::Key_Meta)
        ScrollHistory(-HistoryOffset_);
    KeyDown(Key, Event->modifiers());
    if (Key == 0) return;
    for (const char32_t Ch : TypedCharacters(*Event, WantTab_, Model.XtermMode())) {
        if (Ch <= 0xFF && !(Model.XtermMode() && Ch >= 0x80)) {
            char Byte = static_cast<char>(Ch);
            KeyPress(Byte);
            continue;
        }
        // Beyond ASCII in the xterm emulation: UTF-8, which one byte of OnKeyPress cannot hold.
        UpdateBatch Batch(*this);
        CaretHidden NoCaret(*this);
        Model.SendCharacter(Ch);
    }
}

void TCustomComTerminal::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    const std::optional<TTermKey> Command = TerminalKey(Key);
    if (!Command) return;
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    Model.PressKey(*Command);
}

void TCustomComTerminal::KeyPress(char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
    SendChar(Key);
}

void TCustomComTerminal::SendChar(char Ch) {
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    Model.SendChar(Ch);
}

void TCustomComTerminal::SendCode(TEscapeCode Code, TEscapeParams* List) {
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    Model.SendCode(Code, List);
}

// Typed bytes wait for the line: a failure raises to the caller, before any echo.
void TCustomComTerminal::Send(const std::string& Bytes) {
    WriteToPort(Bytes);
}

void TCustomComTerminal::WriteToPort(const std::string& Str) {
    if (Str.empty() || !Port) return;
    Port->WriteStr(Str);
}

bool TCustomComTerminal::focusNextPrevChild(bool Next) {
    // With WantTab the Tab key is typed into the terminal instead of moving the focus.
    if (WantTab_) return false;
    return QAbstractScrollArea::focusNextPrevChild(Next);
}
