// Mouse reports of the xterm emulation: which events the device asked for (modes 9, 1000, 1002,
// 1003) and how each is written (xterm's bytes, SGR with 1006, urxvt's with 1015), as xterm
// writes them. The reports go out as typed bytes do.
#include "terminal/term_model.h"

#include <string>

bool TComTermModel::ReportMouse(const TTermMouse& Event) {
    if (!MouseReporting()) return false;
    const TXtermMouseTracking Tracking = Xterm.MouseTracking;
    const bool Wheel = Event.Action == maWheelUp || Event.Action == maWheelDown;
    if (Event.Action == maRelease && Tracking == xmPresses) return true;
    if (Event.Action == maMove &&
        (Tracking == xmPresses || Tracking == xmButtons || (Tracking == xmDrags && Event.Button < 0)))
        return false;
    int Code = Wheel ? 64 + (Event.Action == maWheelDown ? 1 : 0) : Event.Button < 0 ? 3 : Event.Button;
    // Outside SGR a release names no button.
    if (Event.Action == maRelease && Xterm.MouseEncoding != xeSgr) Code = 3;
    if (Event.Action == maMove) Code += 32;
    if (Tracking != xmPresses) Code += (Event.Shift ? 4 : 0) + (Event.Alt ? 8 : 0) + (Event.Control ? 16 : 0);
    const int X = Event.Cell.X;
    const int Y = Event.Cell.Y;
    if (X < 1 || Y < 1) return true;
    std::string Report = "\x1b[";
    switch (Xterm.MouseEncoding) {
    case xeSgr:
        Report += "<" + std::to_string(Code) + ";" + std::to_string(X) + ";" + std::to_string(Y) +
                  (Event.Action == maRelease ? "m" : "M");
        break;
    case xeUrxvt:
        Report += std::to_string(32 + Code) + ";" + std::to_string(X) + ";" + std::to_string(Y) + "M";
        break;
    case xeDefault:
        // One byte each: a cell past column or row 223 cannot be written.
        if (X > 223 || Y > 223) return true;
        Report += "M";
        Report += static_cast<char>(32 + Code);
        Report += static_cast<char>(32 + X);
        Report += static_cast<char>(32 + Y);
        break;
    }
    if (Listener && Listener->CanSend()) Listener->Send(Report);
    return true;
}
