#include "terminal/term_buffer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<TComTermChar>, "cells are emptied with memset");

namespace {
constexpr int kTabInterval = 8;
} // namespace

void TComTermBuffer::Init() {
    const auto Columns = static_cast<std::size_t>(Owner.Columns());
    const auto Rows = static_cast<std::size_t>(Owner.Rows());
    // Fresh vectors rather than resizing, so that a shrunk grid gives its memory back.
    std::vector<TComTermChar>(Columns * Rows).swap(Cells);
    std::vector<std::uint8_t>(Columns, 0).swap(TabStops);
    std::vector<std::size_t>(Rows).swap(RowStarts);
    for (std::size_t Y = 0; Y < Rows; ++Y)
        RowStarts[Y] = Y * Columns;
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

// An empty cell is all zero bytes, so a plain memset empties it, padding included, at memory speed.
void TComTermBuffer::EmptyRow(int Y, int FromX) {
    const int Count = Owner.Columns() - FromX + 1;
    if (Count > 0)
        std::memset(static_cast<void*>(Row(Y) + (FromX - 1)), 0,
                    static_cast<std::size_t>(Count) * sizeof(TComTermChar));
}

void TComTermBuffer::ScrollDown() {
    std::rotate(RowStarts.begin(), RowStarts.begin() + 1, RowStarts.end());
    EmptyRow(Owner.Rows(), 1);
    ScrollPicture(-Owner.CharHeight());
}

void TComTermBuffer::ScrollUp() {
    std::rotate(RowStarts.rbegin(), RowStarts.rbegin() + 1, RowStarts.rend());
    EmptyRow(1, 1);
    ScrollPicture(Owner.CharHeight());
}

void TComTermBuffer::EraseLine(int X, int Y) {
    const int Columns = Owner.Columns();
    EmptyRow(Y, X);
    if (Owner.DoubleBuffered())
        Owner.InvalidateAll();
    else
        Owner.InvalidatePortion({X, Y, Columns, Y});
}

void TComTermBuffer::EraseScreen(int X, int Y) {
    const int Columns = Owner.Columns();
    const int Rows = Owner.Rows();
    EmptyRow(Y, X);
    for (int Below = Y + 1; Below <= Rows; ++Below)
        EmptyRow(Below, 1);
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
    const TComTermChar* Cell = Row(Y);
    for (int X = Columns; X >= 1; --X)
        if (Cell[X - 1].Ch != 0) return X;
    return 0;
}

int TComTermBuffer::GetLastLine() const {
    for (int Y = Owner.Rows(); Y >= 1; --Y)
        if (GetLineLength(Y) > 0) return Y;
    return 0;
}
