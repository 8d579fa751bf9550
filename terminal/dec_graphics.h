#pragma once
// The DEC special graphics set (ESC ( 0): what the printable ASCII characters show as while it is
// the active set. Full-screen programs draw their boxes with it (menuconfig, dialog, mc).

// The Unicode character that Ch (32..126) stands for in the set; other characters stand for
// themselves.
constexpr char32_t DecSpecialGraphic(char32_t Ch) {
    // 0x5F to 0x7E; the rest of the set is ASCII.
    constexpr char32_t Graphics[32] = {
        0x0020, // _ blank, as xterm shows it
        0x25C6, // ` diamond
        0x2592, // a checkerboard
        0x2409, // b HT
        0x240C, // c FF
        0x240D, // d CR
        0x240A, // e LF
        0x00B0, // f degree
        0x00B1, // g plus or minus
        0x2424, // h NL
        0x240B, // i VT
        0x2518, // j lower right corner
        0x2510, // k upper right corner
        0x250C, // l upper left corner
        0x2514, // m lower left corner
        0x253C, // n crossing lines
        0x23BA, // o scan line 1
        0x23BB, // p scan line 3
        0x2500, // q horizontal line (scan line 5)
        0x23BC, // r scan line 7
        0x23BD, // s scan line 9
        0x251C, // t left tee
        0x2524, // u right tee
        0x2534, // v bottom tee
        0x252C, // w top tee
        0x2502, // x vertical bar
        0x2264, // y less than or equal
        0x2265, // z greater than or equal
        0x03C0, // { pi
        0x2260, // | not equal
        0x00A3, // } pound
        0x00B7, // ~ centred dot
    };
    return Ch >= 0x5F && Ch <= 0x7E ? Graphics[Ch - 0x5F] : Ch;
}
