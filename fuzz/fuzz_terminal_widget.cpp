// The terminal widget under arbitrary input, offscreen and painting: the bytes are cut into chunks,
// each either a setting switched mid-stream (emulation, xterm included, columns, rows, wrap,
// AppendLF, Force7Bit, local echo, caret shape, the focus, scroll bars, the window's size, the
// scroll position) or a block received as the port hands it over. After each step the widget
// paints, and what must hold is checked: the caret inside the grid and its rectangle where its cell
// is, the view's top-left cell inside the grid, the buffer of the grid's size.

#include "fuzz/fuzz_chunks.h"
#include "terminal/com_terminal.h"

#include <QApplication>
#include <QScrollBar>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QApplication* Application = nullptr;

void CheckInvariants(const TComTerminal& Terminal) {
    const TTermPoint Caret = Terminal.CaretPos();
    if (Caret.X < 1 || Caret.X > Terminal.Columns() || Caret.Y < 1 || Caret.Y > Terminal.Rows()) std::abort();
    const TTermPoint TopLeft = Terminal.TopLeft();
    if (TopLeft.X < 1 || TopLeft.X > Terminal.Columns() || TopLeft.Y < 1 || TopLeft.Y > Terminal.Rows())
        std::abort();
    if (Terminal.Buffer().CellCount() != static_cast<std::size_t>(Terminal.Columns()) * Terminal.Rows())
        std::abort();
    if (Terminal.CaretCreated()) {
        const QRect Rect = Terminal.CaretRect();
        if (Rect.left() != (Caret.X - TopLeft.X) * Terminal.CharWidth() ||
            Rect.height() != Terminal.CaretHeight())
            std::abort();
    }
}

void ChangeSetting(TComTerminal& Terminal, std::uint8_t Control, std::uint8_t Argument) {
    switch (Control % 13) {
    case 0:
        Terminal.SetEmulation(static_cast<TTermEmulation>(Argument % 4));
        break;
    case 1:
        Terminal.SetColumns(Argument + 1);
        break;
    case 2:
        Terminal.SetRows(Argument % 110);
        break;
    case 3:
        Terminal.SetWrapLines((Argument & 1) != 0);
        break;
    case 4:
        Terminal.SetAppendLF((Argument & 1) != 0);
        break;
    case 5:
        Terminal.SetForce7Bit((Argument & 1) != 0);
        break;
    case 6:
        Terminal.SetLocalEcho((Argument & 1) != 0);
        break;
    case 7:
        Terminal.SetCaret(static_cast<TTermCaret>(Argument % 3));
        break;
    case 8:
        if ((Argument & 1) != 0) {
            Terminal.activateWindow();
            QApplication::setActiveWindow(&Terminal);
            Terminal.setFocus(Qt::OtherFocusReason);
        } else {
            Terminal.clearFocus();
        }
        break;
    case 9:
        Terminal.SetScrollBars(static_cast<TScrollStyle>(Argument % 4));
        break;
    case 10:
        Terminal.resize(40 + (Argument & 15) * 60, 40 + (Argument >> 4) * 50);
        break;
    case 11:
        Terminal.ModifyScrollBar((Argument & 1) != 0 ? sbVertical : sbHorizontal,
                                 static_cast<TScrollCode>((Argument >> 1) % 9), Argument >> 4);
        break;
    default:
        Terminal.PutChar(static_cast<char>(Argument)); // as LoadFromStream puts bytes
        break;
    }
}

} // namespace

// fontconfig keeps what Qt asks it for matching fonts to the end of the process, one set per new
// font object; that is its cache, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "fuzz_terminal_widget";
    static char* Argv[] = {Name, nullptr};
    Application = new QApplication(Argc, Argv);
    // The font database and glyph caches fill on the first terminal; they live until the end.
    TComTerminal WarmUp;
    WarmUp.Loaded();
    WarmUp.show();
    WarmUp.WriteStr("warm up\r\n");
    WarmUp.viewport()->repaint();
    QApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Input, std::size_t Size) {
    TComTerminal Terminal;
    Terminal.Loaded();
    Terminal.resize(420, 260);
    Terminal.show();
    ForEachChunk(
        Input, Size,
        [&](std::uint8_t Control, std::uint8_t Argument) { ChangeSetting(Terminal, Control, Argument); },
        [&](const char* Bytes, std::size_t Count) {
            Terminal.RxBuf(nullptr, Bytes, static_cast<std::int32_t>(Count));
        },
        [&] {
            // Paint now what the step changed, then let Qt run its timers and the paint it asked for.
            Terminal.viewport()->repaint();
            QApplication::processEvents();
            CheckInvariants(Terminal);
        });
    return 0;
}
