#pragma once
// What the terminal's glyph table cannot draw: characters its face lacks (CJK, emoji, full-width
// forms, box drawing, symbols), a character with its combining marks, and bold or italic text in
// the family's own bold or italic face. Each text is shaped once through Qt's font merging, from
// the face the user chose and then the installed fixed-pitch faces that cover these scripts
// (fontconfig's fallback after them), and is then scaled into its one or two cells: the columns
// never shift, whatever the fallback face's size.
//
// Threading: the GUI thread, like the terminal that owns it.

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QRect>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QPainter;

class TCellGlyphs {
  public:
    enum TStyle : std::uint8_t { gsRegular = 0, gsBold = 1, gsItalic = 2 };

    // The terminal's font and cell; forgets every shaped text.
    void SetFont(const QFont& Font, int CellWidth, int CellHeight, int Baseline);
    // Whether the family has a bold face of its own (else bold is the glyph drawn twice).
    bool HasBoldFace() const { return BoldFace; }
    // Whether some installed face has a glyph for Ch.
    bool Covers(char32_t Ch);
    // Text (a character and its marks) over Cells cells from TopLeft, drawn at the next Flush.
    void Add(QPoint TopLeft, int Cells, const std::u32string& Text, int Style);
    // What was added, in the painter's pen, inside Clip: one glyph run per face and scale.
    void Flush(QPainter& Painter, const QRect& Clip);

  private:
    // A shaped text: per face, at the size that fits the cells, its glyphs and their positions
    // from the cells' top left.
    struct TPiece {
        QRawFont Font;
        QVector<quint32> Glyphs;
        QVector<QPointF> Positions;
    };
    struct TShaped {
        std::vector<TPiece> Pieces;
        bool Missing = false;
    };
    const TShaped& Shape(const std::u32string& Text, int Cells, int Style);

    // Glyphs waiting for Flush: those of one face at one size go out in one run.
    std::vector<TPiece> Batches;
    std::size_t BatchesUsed = 0;

    QFont Faces[4];
    int Width = 8;
    int Height = 16;
    int Base = 12;
    bool BoldFace = false;
    // Bounded: a screen holds at most a few thousand different texts.
    static constexpr std::size_t kMaxShaped = 8192;
    std::map<std::pair<std::u32string, int>, TShaped> Shaped;
};
