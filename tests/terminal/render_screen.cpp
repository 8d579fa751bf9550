// Not a test: the terminal in the xterm emulation, fed a file of bytes, painted into a PNG, for the
// eye and the README's screenshots beside xterm's.
//     terminal_render_screen BYTES OUT.png [COLUMNS ROWS]
#include "terminal/com_terminal.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BYTES OUT.png [COLUMNS ROWS]\n", argv[0]);
        return 2;
    }
    std::ifstream In(argv[1], std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TComTerminal Terminal;
    Terminal.SetEmulation(teXterm);
    if (argc > 4) {
        Terminal.SetColumns(std::atoi(argv[3]));
        Terminal.SetRows(std::atoi(argv[4]));
    }
    Terminal.SetScrollBars(ssNone);
    Terminal.Loaded();
    Terminal.resize(Terminal.CharWidth() * Terminal.Columns() + 2,
                    Terminal.CharHeight() * Terminal.Rows() + 2);
    Terminal.WriteStr(Bytes);
    QImage Picture(Terminal.size(), QImage::Format_RGB32);
    Terminal.render(&Picture);
    if (!Picture.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
