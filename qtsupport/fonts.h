#pragma once
// Fixed-pitch fonts on this desktop. The windows name faces of another platform ("Fixedsys",
// "Courier"); those names are made to stand for a really fixed-pitch installed family, chosen once,
// instead of whatever a font-configuration alias happens to pick.
//
// Threading: GUI thread, after the QApplication exists.

#include <QFont>
#include <QString>

namespace qtsupport {

// True when the font is fixed-pitch in fact: some proportional faces claim a fixed pitch, so the
// advances of 'i' and 'W' are compared too.
bool IsFixedPitch(const QFont& font);

// The installed fixed-pitch family: the desktop's fixed font, else a well-known one, else the first
// installed fixed-pitch family. Looked up once.
QString FixedPitchFamily();

// Makes `name` stand for FixedPitchFamily() unless it already names an installed fixed-pitch family.
void StandInWithFixedPitch(const QString& name);

} // namespace qtsupport
