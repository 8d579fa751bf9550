#pragma once
// The fonts the windows were laid out with, mapped to what this desktop has. The pixel geometry of
// every window assumes these heights, so the sizes are kept in pixels, never in points.
//
// Threading: GUI thread, after the QApplication exists.

#include <QFont>

// "MS Sans Serif": the desktop's sans-serif family at the given pixel height.
QFont FormFont(int pixelHeight);
// "Courier" and "Fixedsys": the installed fixed-pitch family the terminal uses, at the given height.
QFont FixedFormFont(int pixelHeight);
