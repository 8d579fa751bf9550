// The cost of painting a screen of characters the terminal's face lacks (CJK, emoji, full-width
// forms, box drawing and symbols, drawn from fallback faces) against a screen of ASCII: a shown
// 80x24 terminal in the xterm emulation, its whole viewport repainted again and again (after a
// first paint that shapes what it meets), best of several rounds, in microseconds per screen.
// Under valgrind each screen is repainted a fixed number of times and only the repaints are
// counted (callgrind's instructions per screen).
//     bench_terminal_glyphs [--repaints N] [--narrow]
#include "terminal/com_terminal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

namespace {

// --narrow: the fallback screen holds only one-cell characters (box drawing and symbols).
bool NarrowOnly = false;

// 24 rows of 80 cells: ASCII, or the same number of cells in fallback characters.
std::string Screen(bool Fallback) {
    const char* Wide[] = {"漢", "字", "接", "続", "😀", "🎉", "ｗ", "ｉ", "한", "국"};
    const char* Narrow[] = {"╬", "⣿", "★", "☃", "⚡", "▒", "→", "✓"};
    std::string Out = "\x1b[H";
    for (int Row = 1; Row <= 24; ++Row) {
        Out += "\x1b[" + std::to_string(Row) + ";1H";
        int Cells = 0;
        for (int Index = Row; Cells < 80; ++Index) {
            if (!Fallback) {
                Out += static_cast<char>('!' + (Index * 7 + Row) % 94);
                ++Cells;
            } else if (NarrowOnly || Index % 3 == 0 || Cells == 79) {
                Out += Narrow[Index % 8];
                ++Cells;
            } else {
                Out += Wide[Index % 10];
                Cells += 2;
            }
        }
    }
    return Out;
}

double MicrosecondsPerScreen(TComTerminal& Terminal, int Repaints) {
    const bool Counting = RUNNING_ON_VALGRIND;
    double Best = 1e30;
    for (int Round = 0; Round < (Counting ? 1 : 5); ++Round) {
        QElapsedTimer Clock;
        if (Counting) CALLGRIND_TOGGLE_COLLECT;
        Clock.start();
        for (int Step = 0; Step < Repaints; ++Step)
            Terminal.viewport()->repaint();
        const double Elapsed = static_cast<double>(Clock.nsecsElapsed()) / 1000.0 / Repaints;
        if (Counting) CALLGRIND_TOGGLE_COLLECT;
        Best = std::min(Best, Elapsed);
    }
    return Best;
}

} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    int Repaints = RUNNING_ON_VALGRIND ? 20 : 200;
    for (int Index = 1; Index < argc; ++Index) {
        const std::string Arg = argv[Index];
        if (Arg == "--repaints" && Index + 1 < argc) Repaints = std::max(1, std::atoi(argv[++Index]));
        if (Arg == "--narrow") NarrowOnly = true;
    }
    std::printf("%-10s %14s %14s\n", "screen", "first paint us", "repaint us");
    for (const bool Fallback : {false, true}) {
        TComTerminal Terminal;
        Terminal.SetEmulation(teXterm);
        Terminal.SetScrollBars(ssNone);
        Terminal.Loaded();
        Terminal.resize(Terminal.GridSize());
        Terminal.show();
        QApplication::processEvents();
        Terminal.WriteStr(Screen(Fallback));
        QApplication::processEvents();
        QElapsedTimer First;
        First.start();
        Terminal.viewport()->repaint();
        const double FirstPaint = static_cast<double>(First.nsecsElapsed()) / 1000.0;
        std::printf("%-10s %14.0f %14.1f\n", Fallback ? "fallback" : "ascii", FirstPaint,
                    MicrosecondsPerScreen(Terminal, Repaints));
    }
    return 0;
}
