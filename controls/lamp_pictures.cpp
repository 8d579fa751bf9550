#include "controls/lamp_pictures.h"

QString LampPictureResource(std::string_view name) {
    return QStringLiteral(":/lamps/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QImage LoadLampPicture(std::string_view name) {
    if (name.empty()) return {};
    return QImage(LampPictureResource(name));
}
