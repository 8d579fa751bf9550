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
    // Text (a character and its marks) over Cells cells from Box's top left, in the painter's pen.
    void Draw(QPainter& Painter, QPoint TopLeft, int Cells, const std::u32string& Text, int Style);

  private:
    struct TShaped {
        std::vector<QGlyphRun> Runs;
        qreal Scale = 1;
        QPointF Offset; // of the layout's origin from the cells' top left
        bool Missing = false;
    };
    const TShaped& Shape(const std::u32string& Text, int Cells, int Style);

    QFont Faces[4];
    int Width = 8;
    int Height = 16;
    int Base = 12;
    bool BoldFace = false;
    // Bounded: a screen holds at most a few thousand different texts.
    static constexpr std::size_t kMaxShaped = 8192;
    std::map<std::pair<std::u32string, int>, TShaped> Shaped;
};
