/*
 * Builds fonts sized in pixels, from the desktop's general family or from the fixed-pitch family
 * the terminal uses.
 */
#include "app/form_fonts.h"

#include "terminal/com_terminal.h"

#include <QFontDatabase>

QFont FormFont(int pixelHeight) {
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(pixelHeight);
    return font;
}

QFont FixedFormFont(int pixelHeight) {
    QFont font(FixedPitchFamily());
    font.setFixedPitch(true);
    font.setPixelSize(pixelHeight);
    return font;
}
