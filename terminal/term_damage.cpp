/*
 * Folds a scroll into the damage already collected, keeping one net move for one region and
 * falling back to everything changed when that cannot describe the result.
 */
#include "terminal/term_damage.h"

void TTermDamage::Scroll(const TTermRect& Cells, int RowsMoved) {
    Changed = true;
    if (Everything || RowsMoved == 0) return;
    const int Height = Cells.Bottom - Cells.Top + 1;
    if (Scrolled != 0 && (Cells.Top != RegionTop || Cells.Bottom != RegionBottom)) {
        MarkAll();
        return;
    }
    RegionTop = Cells.Top;
    RegionBottom = Cells.Bottom;
    Scrolled += RowsMoved;
    // The second test catches a large move that an earlier opposite one partly cancels: in 24
    // rows, 5 down then 24 up nets 19, yet no old row survives.
    if (std::abs(Scrolled) >= Height || std::abs(RowsMoved) >= Height) {
        MarkAll();
        return;
    }
    const auto First = Spans.begin() + (Cells.Top - 1);
    const auto Last = Spans.begin() + Cells.Bottom;
    const int Moved = std::abs(RowsMoved);
    if (RowsMoved == -1) {
        RotateTowardsFront(First, Last);
        *(Last - 1) = TTermSpan{};
        MarkSpan(Cells.Bottom, 1, ColumnCount);
    } else if (RowsMoved < 0) {
        // For rows 5..10 moved up by 2, the spans of 7..10 land on 5..8, and 9..10 are marked
        // whole.
        std::rotate(First, First + Moved, Last);
        std::fill(Last - Moved, Last, TTermSpan{});
        MarkRect({1, Cells.Bottom - Moved + 1, ColumnCount, Cells.Bottom});
    } else {
        std::rotate(First, Last - Moved, Last);
        std::fill(First, First + Moved, TTermSpan{});
        MarkRect({1, Cells.Top, ColumnCount, Cells.Top + Moved - 1});
    }
}
