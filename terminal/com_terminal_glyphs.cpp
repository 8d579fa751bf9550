#include "terminal/com_terminal_glyphs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Fixed-pitch faces that cover what a programmer's font usually lacks; Debian's packages
// fonts-dejavu, fonts-noto-cjk and fonts-noto-color-emoji bring them.
const QStringList& FallbackFamilies() {
    static const QStringList Families = {
        QStringLiteral("DejaVu Sans Mono"),      QStringLiteral("Noto Sans Mono CJK SC"),
        QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Color Emoji"),
        QStringLiteral("DejaVu Sans"),           QStringLiteral("Noto Sans Symbols2"),
    };
    return Families;
}

} // namespace

void TCellGlyphs::SetFont(const QFont& Font, int CellWidth, int CellHeight, int Baseline) {
    Width = CellWidth;
    Height = CellHeight;
    Base = Baseline;
    Shaped.clear();
    const QString Family = QFontInfo(Font).family();
    QStringList Families = {Family};
    Families += FallbackFamilies();
    BoldFace = false;
    for (const QString& Style : QFontDatabase::styles(Family))
        BoldFace = BoldFace || Style.contains(QStringLiteral("Bold"), Qt::CaseInsensitive);
    for (int Style = 0; Style < 4; ++Style) {
        QFont Face = Font;
        Face.setFamilies(Families);
        Face.setBold((Style & gsBold) != 0);
        Face.setItalic((Style & gsItalic) != 0);
        Face.setKerning(false);

        Faces[Style] = Face;
    }
}

const TCellGlyphs::TShaped& TCellGlyphs::Shape(const std::u32string& Text, int Cells, int Style) {
    const std::pair<std::u32string, int> Key{Text, Style | Cells << 2};
    const auto Found = Shaped.find(Key);
    if (Found != Shaped.end()) return Found->second;
    if (Shaped.size() >= kMaxShaped) Shaped.clear();
    TShaped& Out = Shaped[Key];
    QTextLayout Layout(QString::fromUcs4(Text.data(), static_cast<qsizetype>(Text.size())), Faces[Style & 3]);
    Layout.beginLayout();
    QTextLine Line = Layout.createLine();
    if (!Line.isValid()) {
        Layout.endLayout();
        Out.Missing = true;
        return Out;
    }
    Line.setLineWidth(1e6);
    Layout.endLayout();
    const QList<QGlyphRun> Runs = Layout.glyphRuns();
    QRectF Bounds;
    for (const QGlyphRun& Run : Runs) {
        Bounds = Bounds.united(Run.boundingRect());
        // A glyph index of 0 is the face's missing-glyph box: no installed face has the character.
        for (const quint32 Index : Run.glyphIndexes())
            Out.Missing = Out.Missing || Index == 0;
    }
    const qreal Advance = std::max<qreal>(1, Line.naturalTextWidth());
    const qreal Box = Cells * Width;
    const qreal Scale =
        std::min<qreal>({1.0, Box / Advance, Bounds.height() > Height ? Height / Bounds.height() : 1.0});
    // The layout's baseline on the cell's, centred across the cells; moved back inside the cell
    // where the scaled glyphs would stick out at the top or bottom.
    qreal Y = Base - Line.ascent() * Scale;
    const qreal Top = Y + Bounds.top() * Scale;
    const qreal Bottom = Y + Bounds.bottom() * Scale;
    // A pixel row is left free above where the glyph fits, so that it does not touch the row above.
    const qreal Margin = Bottom - Top <= Height - 1 ? 1 : 0;
    if (Top < Margin)
        Y += Margin - Top;
    else if (Bottom > Height)
        Y -= std::min(Top - Margin, Bottom - Height);
    // On whole pixels, as the glyph table's glyphs are: crisp, and the same wherever it is drawn.
    const QPointF Offset(std::round((Box - Advance * Scale) / 2), Y);
    // Scaled by the face's size rather than by the painter, so that Qt's glyph cache holds them.
    for (const QGlyphRun& Run : Runs) {
        TPiece Piece{Run.rawFont(), Run.glyphIndexes(), {}};
        if (Scale != 1) Piece.Font.setPixelSize(Piece.Font.pixelSize() * Scale);
        for (const QPointF& Position : Run.positions())
            Piece.Positions.push_back(
                QPointF(Offset.x() + Position.x() * Scale, std::ceil(Offset.y() + Position.y() * Scale)));
        Out.Pieces.push_back(std::move(Piece));
    }
    return Out;
}

bool TCellGlyphs::Covers(char32_t Ch) {
    return !Shape(std::u32string(1, Ch), 1, gsRegular).Missing;
}

void TCellGlyphs::Add(QPoint TopLeft, int Cells, const std::u32string& Text, int Style) {
    const TShaped& Glyphs = Shape(Text, Cells, Style);
    for (const TPiece& Piece : Glyphs.Pieces) {
        TPiece* Into = nullptr;
        for (std::size_t Index = 0; Index < BatchesUsed && !Into; ++Index)
            if (Batches[Index].Font == Piece.Font) Into = &Batches[Index];
        if (!Into) {
            if (BatchesUsed == Batches.size()) Batches.emplace_back();
            Into = &Batches[BatchesUsed++];
            Into->Font = Piece.Font;
            Into->Glyphs.clear();
            Into->Positions.clear();
        }
        Into->Glyphs += Piece.Glyphs;
        for (const QPointF& Position : Piece.Positions)
            Into->Positions.push_back(Position + TopLeft);
    }
}

void TCellGlyphs::Flush(QPainter& Painter, const QRect& Clip) {
    if (BatchesUsed == 0) return;
    Painter.save();
    // Nothing of a fallback glyph reaches past its run, even where it is antialiased.
    Painter.setClipRect(Clip, Qt::IntersectClip);
    for (std::size_t Index = 0; Index < BatchesUsed; ++Index) {
        QGlyphRun Run;
        Run.setRawFont(Batches[Index].Font);
        Run.setGlyphIndexes(Batches[Index].Glyphs);
        Run.setPositions(Batches[Index].Positions);
        Painter.drawGlyphRun(QPointF(0, 0), Run);
    }
    Painter.restore();
    BatchesUsed = 0;
}
