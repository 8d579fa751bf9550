#include "terminal/term_buffer.h"

#include <algorithm>

namespace {
constexpr int kTabInterval = 8;
} // namespace

void TComTermBuffer::Init() {
    const auto Columns = static_cast<std::size_t>(Owner.Columns());
    const auto Rows = static_cast<std::size_t>(Owner.Rows());
    // Fresh vectors rather than resizing, so that a shrunk grid gives its memory back.
    std::vector<TComTermChar>(Columns * Rows).swap(Cells);
    std::vector<std::uint8_t>(Columns, 0).swap(TabStops);
    for (std::size_t Column = 0; Column < Columns; Column += kTabInterval)
        TabStops[Column] = 1;
}

TTermRect TComTermBuffer::GridArea() const {
    return {0, 0, std::min(Owner.ClientWidth(), Owner.Columns() * Owner.CharWidth()),
            std::min(Owner.ClientHeight(), Owner.Rows() * Owner.CharHeight())};
}

// Moving the pixels already on screen repaints only the uncovered row; a double-buffered
// control repaints everything anyway.
void TComTermBuffer::ScrollPicture(int Dy) {
    if (Owner.DoubleBuffered())
        Owner.InvalidateAll();
    else
        Owner.ScrollClientArea(GridArea(), Dy);
}

void TComTermBuffer::ScrollDown() {
    const auto Columns = static_cast<std::ptrdiff_t>(Owner.Columns());
    std::copy(Cells.begin() + Columns, Cells.end(), Cells.begin());
    std::fill(Cells.end() - Columns, Cells.end(), TComTermChar{});
    ScrollPicture(-Owner.CharHeight());
}

void TComTermBuffer::ScrollUp() {
    const auto Columns = static_cast<std::ptrdiff_t>(Owner.Columns());
    std::copy_backward(Cells.begin(), Cells.end() - Columns, Cells.end());
    std::fill(Cells.begin(), Cells.begin() + Columns, TComTermChar{});
    ScrollPicture(Owner.CharHeight());
}

void TComTermBuffer::EraseLine(int X, int Y) {
    const int Columns = Owner.Columns();
    std::fill(Cells.begin() + static_cast<std::ptrdiff_t>(Index(X, Y)),
              Cells.begin() + static_cast<std::ptrdiff_t>(Index(Columns, Y)) + 1, TComTermChar{});
    if (Owner.DoubleBuffered())
        Owner.InvalidateAll();
    else
        Owner.InvalidatePortion({X, Y, Columns, Y});
}

void TComTermBuffer::EraseScreen(int X, int Y) {
    const int Columns = Owner.Columns();
    const int Rows = Owner.Rows();
    std::fill(Cells.begin() + static_cast<std::ptrdiff_t>(Index(X, Y)), Cells.end(), TComTermChar{});
    if (Owner.DoubleBuffered()) {
        Owner.InvalidateAll();
        return;
    }
    Owner.InvalidatePortion({X, Y, Columns, Y});
    if (Y < Rows) Owner.InvalidatePortion({1, Y + 1, Columns, Rows});
}

int TComTermBuffer::NextTab(int X) const {
    const int Columns = Owner.Columns();
    while (X <= Columns && !GetTab(X))
        ++X;
    return X > Columns ? 0 : X;
}

void TComTermBuffer::ClearAllTabs() {
    std::fill(TabStops.begin(), TabStops.end(), std::uint8_t{0});
}

int TComTermBuffer::GetLineLength(int Y) const {
    const int Columns = Owner.Columns();
    const TComTermChar* Row = Cells.data() + Index(1, Y);
    for (int X = Columns; X >= 1; --X)
        if (Row[X - 1].Ch != 0) return X;
    return 0;
}

int TComTermBuffer::GetLastLine() const {
    for (int Y = Owner.Rows(); Y >= 1; --Y)
        if (GetLineLength(Y) > 0) return Y;
    return 0;
}
