#pragma once
// How Qt hands painted pixels to an X server. Qt's X11 backing store puts them through shared
// memory by default, and before painting over pixels it has handed over that way it waits for the
// server to have read them (a round trip). The lamps repaint the same few pixels twice per received
// block, so each block would wait for the server twice; putting the pixels into a server-side pixmap
// instead needs no waiting, at the price of copying them through the socket.
//
// Threading: call before the QApplication exists.

namespace qtsupport {

// Makes Qt's X11 backing store copy pixels to the server instead of sharing memory with it, unless
// the environment already says how.
void PaintWithoutWaitingForTheXServer();

} // namespace qtsupport
