// Writes the pelmora.ini that "Save configuration" writes for a given line: the main window at its
// design-time settings, only the port's name changed, saved into the working folder. The whole-program
// benchmark (program_bench.cpp) starts the program next to it, so the program runs at its defaults.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_program_settings PORT   (in the folder to write to)

#include "app/main_window.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_program_settings PORT\n");
        return 2;
    }
    QApplication application(argc, argv);
    TForm1 window;
    window.ComPort1->SetPort(argv[1]);
    window.Save1Click(nullptr);
    return 0;
}
