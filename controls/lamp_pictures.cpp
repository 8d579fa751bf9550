/*
 * Turns a lamp's kind and state into a picture name, loads the named picture from the program's
 * resources, clears its background colour and works out where it sits. An empty name yields a null
 * image, which TransparentPicture passes through.
 */
#include "controls/lamp_pictures.h"

#include <algorithm>

namespace {

// Indexed by TLedKind; lkCustom has no built-in picture.
constexpr std::string_view litPictures[] = {"LEDREDON",    "LEDGREENON", "LEDBLUEON", "LEDYELLOWON",
                                            "LEDPURPLEON", "LEDBULBON",  ""};
// Must stay as long as litPictures, the only table LedPictureName checks its index against.
constexpr std::string_view darkPictures[] = {
    "LEDREDOFF", "LEDGREENOFF", "LEDBLUEOFF", "LEDYELLOWOFF", "LEDPURPLEOFF", "LEDBULBOFF", ""};

} // namespace

QString LampPictureResource(std::string_view name) {
    return QStringLiteral(":/lamps/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QImage LoadLampPicture(std::string_view name) {
    if (name.empty()) return {};
    return QImage(LampPictureResource(name));
}

std::string_view LedPictureName(TLedKind kind, TLedState state) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= std::size(litPictures)) return {};
    return state == lsOn ? litPictures[index] : darkPictures[index];
}

QImage TransparentPicture(const QImage& picture) {
    if (picture.isNull()) return {};
    // ARGB32 stores one QRgb per pixel, which the scan line cast below relies on.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = result.pixel(0, result.height() - 1);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        // Alpha is compared too, so the same colour with another alpha stays.
        std::replace(line, line + result.width(), transparent, QRgb{0});
    }
    return result;
}

// A 15-pixel picture in a 20-pixel width starts 2 in; a 30-pixel one gives -5, raised to 0.
QPoint CentredPicturePosition(const QRect& client, const QSize& picture) {
    // Integer division truncates toward zero, so an odd margin leaves the extra pixel on the right.
    return {client.left() + std::max(0, (client.width() - picture.width()) / 2),
            client.top() + std::max(0, (client.height() - picture.height()) / 2)};
}
