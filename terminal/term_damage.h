#pragma once
// What changed on the screen since the painter last looked: per grid row the span of columns that
// changed, and the rows that moved. The terminal model collects it while bytes arrive; a painter
// takes it once per frame and turns it into pixels, so nothing is repainted per byte.
//
// Threading: belongs to one terminal model, used on its thread.

#include "terminal/term_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Columns Left..Right of one row, from 1, inclusive; empty when Left > Right.
struct TTermSpan {
    int Left = 1;
    int Right = 0;
    bool Empty() const { return Left > Right; }
    bool operator==(const TTermSpan&) const = default;
};

class TTermDamage {
  public:
    // A grid of a new size: nothing of the old picture holds.
    void Resize(int Columns, int Rows) {
        ColumnCount = Columns;
        Spans.assign(static_cast<std::size_t>(std::max(Rows, 0)), TTermSpan{});
        ClearScroll();
        MarkAll();
    }

    void MarkSpan(int Y, int Left, int Right) {
        Changed = true;
        if (Everything) return;
        TTermSpan& Span = Spans[static_cast<std::size_t>(Y - 1)];
        if (Span.Empty()) {
            Span = {Left, Right};
            return;
        }
        Span.Left = std::min(Span.Left, Left);
        Span.Right = std::max(Span.Right, Right);
    }
    void MarkCell(int X, int Y) { MarkSpan(Y, X, X); }
    void MarkRect(const TTermRect& Cells) {
        for (int Y = Cells.Top; Y <= Cells.Bottom; ++Y)
            MarkSpan(Y, Cells.Left, Cells.Right);
    }
    void MarkAll() { Changed = Everything = true; }

    // The rows Cells.Top..Cells.Bottom moved by RowsMoved (up when negative). Spans already
    // collected move with them, and the rows that came in are wholly changed. Moves of one region
    // add up; a move of another region, or one past the region's height, makes everything changed.
    void Scroll(const TTermRect& Cells, int RowsMoved);

    // The painter has taken everything.
    void Clear() {
        std::fill(Spans.begin(), Spans.end(), TTermSpan{});
        ClearScroll();
        Changed = Everything = false;
    }

    bool Any() const { return Changed; }
    bool All() const { return Everything; }
    // Rows ScrollTop..ScrollBottom moved by ScrolledRows before the spans were collected; 0 when
    // nothing moved.
    int ScrolledRows() const { return Scrolled; }
    int ScrollTop() const { return RegionTop; }
    int ScrollBottom() const { return RegionBottom; }
    // Per grid row (index Y - 1), where the row stands after the move.
    const std::vector<TTermSpan>& RowSpans() const { return Spans; }

  private:
    void ClearScroll() {
        Scrolled = 0;
        RegionTop = 1;
        RegionBottom = 0;
    }

    std::vector<TTermSpan> Spans;
    int ColumnCount = 0;
    int Scrolled = 0;
    int RegionTop = 1;
    int RegionBottom = 0;
    bool Changed = false;
    bool Everything = false;
};
