#pragma once
// The program's own texts (the windows' beyond the engine's messages), through its text domain.

#include "platform/runtime/translations.h"

#include <QString>

inline QString ProgramText(const char* message) {
    return QString::fromUtf8(platform::Translate("pelmora", message).c_str());
}
