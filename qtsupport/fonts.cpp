/*
 * Picks one installed family that measures as fixed-pitch and registers it as Qt's substitute for
 * font names that don't. Candidates go through the same check, whether preferred, found by search
 * or named by the caller.
 */
#include "qtsupport/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

namespace qtsupport {
namespace {

bool IsUsableFixedFamily(const QString& family, const QStringList& installed) {
    if (family.isEmpty() || !installed.contains(family)) return false;
    QFont candidate(family);
    candidate.setPixelSize(12);
    // QFontInfo describes the font Qt really matched, so a different family here means the request
    // was silently replaced.
    return QFontInfo(candidate).family() == family && IsFixedPitch(candidate);
}

QString FindFixedPitchFamily() {
    const QStringList installed = QFontDatabase::families();
    const QStringList preferred{QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                                QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                QStringLiteral("Noto Sans Mono"), QStringLiteral("FreeMono")};
    for (const QString& family : preferred)
        if (IsUsableFixedFamily(family, installed)) return family;
    for (const QString& family : installed)
        if (QFontDatabase::isFixedPitch(family) && IsUsableFixedFamily(family, installed)) return family;
    // The last resort is returned without the check, so callers may get a family that is not
    // fixed-pitch.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace

bool IsFixedPitch(const QFont& font) {
    if (!QFontInfo(font).fixedPitch()) return false;
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

QString FixedPitchFamily() {
    static const QString family = FindFixedPitchFamily();
    return family;
}

void StandInWithFixedPitch(const QString& name) {
    if (IsUsableFixedFamily(name, QFontDatabase::families())) return;
    // insertSubstitution adds to the name's list, so an earlier substitute would otherwise stay
    // ahead of this one.
    QFont::removeSubstitutions(name);
    QFont::insertSubstitution(name, FixedPitchFamily());
}

} // namespace qtsupport
