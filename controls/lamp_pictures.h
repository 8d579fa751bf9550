#pragma once

#include <QImage>
#include <QString>
#include <string_view>

// The lamps' built-in pictures are resources of the program, found by their names (LEDREDON, ...).
// UI thread only, like every image load.
QString LampPictureResource(std::string_view name);

// The picture of that name, or a null image when the program holds none.
QImage LoadLampPicture(std::string_view name);
