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
    default:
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

// What the key types, as the platform produces it; empty for a key that types nothing and for
// characters beyond Latin-1, which an 8-bit line cannot carry.
std::string TypedCharacters(const QKeyEvent& Event, bool WantTab) {
    const int Key = Event.key();
    if (TypesNothing(Key)) return {};
    // Alt with a letter opens the menus; the device gets nothing.
    if (IsMenuKey(Event)) return {};
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) return WantTab && Key == Qt::Key_Tab ? "\t" : "";
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) return "\r";
    if (Key == Qt::Key_Backspace) return "\b";
    if (Key == Qt::Key_Escape) return "\x1b";
    if ((Event.modifiers() & Qt::ControlModifier) && Key >= Qt::Key_A && Key <= Qt::Key_Z)
        return std::string(1, static_cast<char>(Key - Qt::Key_A + 1));
    std::string Typed;
    for (const QChar Ch : Event.text()) {
        const char16_t Code = Ch.unicode();
        if (Code <= 0xFF) Typed.push_back(static_cast<char>(Code));
    }
    return Typed;
}

} // namespace

void TCustomComTerminal::keyPressEvent(QKeyEvent* Event) {
    // Keys may write to the port, which raises on failure: nothing may cross into Qt.
    qtsupport::RunGuarded([this, Event] { HandleKey(Event); });
    // Alt with a letter goes on to the window, whose menus it opens.
    Event->setAccepted(!IsMenuKey(*Event));
}

void TCustomComTerminal::HandleKey(QKeyEvent* Event) {
    int Key = Event->key();
    KeyDown(Key, Event->modifiers());
    if (Key == 0) return;
    for (char Ch : TypedCharacters(*Event, WantTab_))
        KeyPress(Ch);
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

void TCustomComTerminal::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && TabStop() && isEnabled() && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(Event);
}
