// The terminal's font: "Fixedsys" resolved to an installed fixed-pitch family, the cell size from
// the font, a proportional or underlined font corrected, and the font chooser.
#include "terminal/com_terminal_private.h"

#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <QScrollBar>

const TTermFont& ComTerminalFont() {
    static const TTermFont Font = [] {
        // "Fixedsys" exists only on another platform; make it name our fixed face from now on.
        qtsupport::StandInWithFixedPitch(QStringLiteral("Fixedsys"));
        TTermFont Initial;
        Initial.Font = QFont(QStringLiteral("Fixedsys"));
        // 9 points at 96 DPI, in pixels so that the cell does not depend on the screen's DPI.
        Initial.Font.setPixelSize(12);
        Initial.Color = clWhite;
        return Initial;
    }();
    return Font;
}

bool TCustomComTerminal::CalculateMetrics() {
    const QFontMetrics Metrics(font());
    CellHeight = std::max(1, Metrics.height());
    CellWidth = std::max(1, Metrics.horizontalAdvance(QLatin1Char('W')));
    // A fixed-pitch face's widest glyph can be wider than its advance (some symbols overhang);
    // cells follow the advance so that text looks as the font intends.
    if (!IsFixedPitch(font())) CellWidth = std::max(CellWidth, Metrics.maxWidth());
    Baseline = Metrics.ascent();
    InvalidateAll();
    RefreshViewExtent();
    GlyphFont = QRawFont::fromFont(font());
    CellGlyphs.SetFont(font(), CellWidth, CellHeight, Baseline);
    GlyphOf.assign(256, 0);
    WideGlyphOf.clear();
    if (GlyphFont.isValid()) {
        for (int Code = 0; Code < 256; ++Code) {
            const QVector<quint32> Indexes = GlyphFont.glyphIndexesForString(QString(QChar(Code)));
            if (!Indexes.isEmpty()) GlyphOf[static_cast<std::size_t>(Code)] = Indexes.front();
        }
    }
    return IsFixedPitch(font());
}

void TCustomComTerminal::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) FontChanged();
}

void TCustomComTerminal::FontChanged() {
    UpdateBatch Batch(*this);
    if (!CalculateMetrics()) {
        // The terminal's own face is fixed-pitch by construction, so this settles at once.
        const QString Fallback = ComTerminalFont().Font.family();
        if (font().family() != Fallback) {
            QFont Replaced = font();
            Replaced.setFamily(Fallback);
            setFont(Replaced); // comes back here through the font change
            return;
        }
    }
    if (font().underline()) {
        // Underlining belongs to cells, never to the whole font.
        QFont Plain = font();
        Plain.setUnderline(false);
        setFont(Plain);
        return;
    }
    updateGeometry();
    UpdateScrollRange();
    if (CaretCreated_) {
        DestroyCaret();
        InitCaret();
    }
    InvalidateAll();
}

void TCustomComTerminal::SelectFont() {
    QFontDialog Dialog(QApplication::activeWindow());
    Dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    // Preset with the family the font really is, in its own style: "Fixedsys" is not in the list.
    QFont Preset = font();
    const QFontInfo Info(Preset);
    Preset.setFamily(Info.family());
    Preset.setStyleName(Info.styleName());
    Dialog.setCurrentFont(Preset);
    if (Dialog.exec() != QDialog::Accepted) return;
    QFont Chosen = Dialog.selectedFont();
    Chosen.setStyleName(QString());
    setFont(Chosen);
}

quint32 TCustomComTerminal::GlyphIndex(char32_t Ch) {
    if (Ch < 256) return GlyphOf[Ch];
    const auto Known = WideGlyphOf.find(Ch);
    if (Known != WideGlyphOf.end()) return Known->second;
    const char32_t Text[1] = {Ch};
    const QVector<quint32> Indexes = GlyphFont.glyphIndexesForString(QString::fromUcs4(Text, 1));
    // A font without the character shows its missing-glyph box; the table stays small, since each
    // character is looked up once.
    const quint32 Index = Indexes.isEmpty() ? 0 : Indexes.front();
    if (WideGlyphOf.size() < 65536) WideGlyphOf.emplace(Ch, Index);
    return Index;
}
