#pragma once
// The lamps' pictures: the built-in ones are resources of the program, found by their names
// (LEDREDON, ...); any picture is drawn with the colour of its bottom-left pixel as transparent.
// UI thread only, like all image handling of the lamps.

#include "controls/led_types.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <string_view>

// The resource path of a picture name.
QString LampPictureResource(std::string_view name);

// The picture of that name, or a null image when the program holds none.
QImage LoadLampPicture(std::string_view name);

// The name of a kind's built-in picture for a state; empty for lkCustom and out-of-range values.
std::string_view LedPictureName(TLedKind kind, TLedState state);

// The picture with every pixel of its bottom-left pixel's colour made fully transparent;
// a null image stays null.
QImage TransparentPicture(const QImage& picture);

// The top-left corner at which a picture sits in a client rectangle: centred, but never left of or
// above the rectangle's corner when the picture is the larger.
QPoint CentredPicturePosition(const QRect& client, const QSize& picture);
