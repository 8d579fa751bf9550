#pragma once
// The engine's texts are 8-bit bytes. Latin-1 gives each byte a character of its own, so a text
// goes to Qt and back unchanged, whatever the bytes are.

#include <QString>
#include <string>
#include <string_view>

namespace qtsupport {

inline QString BytesToQString(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string QStringToBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

} // namespace qtsupport
