// Prints libvterm's final screen for a recorded stream, to look at a recording:
//     vterm_screen_dump FILE [COLUMNS ROWS]
#include "tests/terminal/reference/vterm_reference.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [COLUMNS ROWS]\n", argv[0]);
        return 2;
    }
    std::ifstream In(argv[1], std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TVtermReference Reference(argc > 3 ? std::atoi(argv[2]) : 80, argc > 3 ? std::atoi(argv[3]) : 24);
    Reference.Feed(Bytes);
    std::fputs(Reference.Snapshot(0xFFFFFF, 0).Text().c_str(), stdout);
    std::printf("caret (%d, %d)\n", Reference.CaretX(), Reference.CaretY());
    return 0;
}
