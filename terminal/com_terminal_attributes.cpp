// How a cell's attributes show: its colours (the reverse screen, faint), whether its glyph is drawn
// (concealed text never, blinking text every other phase while the window has the focus), and the
// lines drawn with it (single or double underline, strike-out, a hyperlink's underline), and the
// slow blink itself, which runs only while blinking text is on show.
#include "terminal/com_terminal_private.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// xterm's slow blink: on for most of a second, off for less.
constexpr int kBlinkOnMilliseconds = 800;
constexpr int kBlinkOffMilliseconds = 400;
} // namespace

TCustomComTerminal::TCellLook TCustomComTerminal::LookOf(const TComTermChar& Cell) {
    TColor Front = Cell.FrontColor;
    TColor Back = Cell.BackColor;
    if (Model.ReverseScreen()) {
        // The default colours change places; a colour the device chose stays.
        const TTermPalette Palette = Model.Palette();
        auto Swap = [&](TColor Colour) {
            return Colour == Palette.Font         ? Palette.Background
                   : Colour == Palette.Background ? Palette.Font
                                                  : Colour;
        };
        Front = Swap(Front);
        Back = Swap(Back);
    }
    TCellLook Look{ToQColor(Front), ToQColor(Back), (Cell.Flags & kCellConceal) == 0};
    // Faint is two thirds of the way from the background to the colour, as xterm draws it.
    if (Cell.Flags & kCellFaint)
        Look.Front = QColor((2 * Look.Front.red() + Look.Back.red()) / 3,
                            (2 * Look.Front.green() + Look.Back.green()) / 3,
                            (2 * Look.Front.blue() + Look.Back.blue()) / 3);
    if (Cell.Flags & kCellBlink) {
        BlinkSeen = true;
        Look.Glyphs = Look.Glyphs && TextBlinkOn;
    }
    return Look;
}

void TCustomComTerminal::PaintLines(QPainter& Painter, const QRect& Box, const TComTermChar& Cell,
                                    const QColor& Front) {
    const bool Linked = Cell.Extra != 0 && !Model.CellExtras().At(Cell.Extra).Target.empty();
    if (!Cell.Underline && !Linked && !(Cell.Flags & kCellStrike)) return;
    const QFontMetrics Metrics(font());
    const int Thickness = std::max(1, Metrics.lineWidth());
    if (Cell.Underline || Linked) {
        const int Y = std::min(Box.top() + Baseline + Metrics.underlinePos(), Box.bottom() - Thickness + 1);
        if (Cell.Underline == kUnderlineDouble) {
            // The second line below the first where the cell has room, else above it.
            const int Second =
                Y + 2 * Thickness <= Box.bottom() - Thickness + 1 ? Y + 2 * Thickness : Y - 2 * Thickness;
            Painter.fillRect(QRect(Box.left(), Second, Box.width(), Thickness), Front);
        }
        if (Linked && !Cell.Underline) {
            // A hyperlink's own underline is dotted, so that it reads apart from underlined text.
            for (int X = Box.left(); X <= Box.right(); X += 2 * Thickness)
                Painter.fillRect(QRect(X, Y, Thickness, Thickness), Front);
        } else {
            Painter.fillRect(QRect(Box.left(), Y, Box.width(), Thickness), Front);
        }
    }
    if (Cell.Flags & kCellStrike) {
        const int Y = Box.top() + Baseline - Metrics.strikeOutPos();
        Painter.fillRect(QRect(Box.left(), Y, Box.width(), Thickness), Front);
    }
}

// After a paint: blinking text on show keeps the blink going, at its slow pace, while the window
// has the focus; otherwise the timer stops and the text shows steadily.
void TCustomComTerminal::KeepTextBlinking() {
    if (BlinkSeen && hasFocus()) {
        if (!TextBlinkTimer.isActive())
            TextBlinkTimer.start(TextBlinkOn ? kBlinkOnMilliseconds : kBlinkOffMilliseconds, this);
        return;
    }
    TextBlinkTimer.stop();
    if (!TextBlinkOn) {
        TextBlinkOn = true;
        if (BlinkSeen) InvalidateAll();
    }
}

void TCustomComTerminal::BlinkText() {
    TextBlinkTimer.stop();
    if (!BlinkSeen || !hasFocus()) {
        KeepTextBlinking();
        return;
    }
    TextBlinkOn = !TextBlinkOn;
    // The next paint says again whether anything blinks.
    BlinkSeen = false;
    TextBlinkTimer.start(TextBlinkOn ? kBlinkOnMilliseconds : kBlinkOffMilliseconds, this);
    InvalidateAll();
}
