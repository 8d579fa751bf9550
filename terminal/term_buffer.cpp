/*
 * Scrolls, erases and measures the grid. Rows are reached through RowStarts, so a scroll reorders
 * the per-row vectors together and leaves the surviving cells where they are. Scrolls and erases
 * share EmptyRow, which trusts Used for how far a row may hold text, and then report to the owner.
 * Init must run first, and again when the owner's size changes, because the loops apply the
 * owner's current size to vectors that Init sized.
 */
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
    std::vector<int>(Rows, 0).swap(Used);
    std::vector<std::uint8_t>(Rows, 0).swap(WrappedRows);
    std::vector<std::int64_t>(Rows, 0).swap(Arrivals);
    for (std::size_t Y = 0; Y < Rows; ++Y)
        RowStarts[Y] = Y * Columns;
    // Index 0 is column 1, so the stops fall on columns 1, 9, 17 and so on.
    for (std::size_t Column = 0; Column < Columns; Column += kTabInterval)
        TabStops[Column] = 1;
    RegionTop = 1;
    RegionBottom = static_cast<int>(Rows);
}

// An empty cell is all zero bytes, so a plain memset empties it, padding included, at memory speed.
void TComTermBuffer::EmptyRow(int Y, int FromX) {
    WrappedRows[static_cast<std::size_t>(Y - 1)] = 0;
    if (FromX == 1) Arrivals[static_cast<std::size_t>(Y - 1)] = 0;
    int& Extent = Used[static_cast<std::size_t>(Y - 1)];
    // With text up to column 30 and FromX 11, this clears the 20 cells 11..30 and Used drops to
    // 10. With text only up to column 5 the count is negative, so no cell is touched and Used
    // stays 5.
    const int Count = std::min(Extent, Owner.Columns()) - FromX + 1;
    if (Count > 0)
        std::memset(static_cast<void*>(Row(Y) + (FromX - 1)), 0,
                    static_cast<std::size_t>(Count) * sizeof(TComTermChar));
    Extent = std::min(Extent, FromX - 1);
}

// A scroll rotates the region's row starts and empties the row that comes in: one row's work,
// however many rows move.
void TComTermBuffer::ScrollDown() {
    // Must come before the rotation, after which row 1 already names the following row.
    if (ReportLeavingRows && RegionTop == 1 && RegionBottom == static_cast<int>(RowStarts.size()))
        Owner.TopRowLeaving();
    RotateTowardsFront(RowStarts.begin() + (RegionTop - 1), RowStarts.begin() + RegionBottom);
    RotateTowardsFront(Used.begin() + (RegionTop - 1), Used.begin() + RegionBottom);
    RotateTowardsFront(WrappedRows.begin() + (RegionTop - 1), WrappedRows.begin() + RegionBottom);
    RotateTowardsFront(Arrivals.begin() + (RegionTop - 1), Arrivals.begin() + RegionBottom);
    // The rotation brought the departed row's cells and its old Used here; EmptyRow needs that
    // extent to clear all the leftover text.
    EmptyRow(RegionBottom, 1);
    Owner.ScrollCells({1, RegionTop, Owner.Columns(), RegionBottom}, -1);
}

void TComTermBuffer::ScrollUp() {
    RotateTowardsBack(RowStarts.begin() + (RegionTop - 1), RowStarts.begin() + RegionBottom);
    RotateTowardsBack(Used.begin() + (RegionTop - 1), Used.begin() + RegionBottom);
    RotateTowardsBack(WrappedRows.begin() + (RegionTop - 1), WrappedRows.begin() + RegionBottom);
    RotateTowardsBack(Arrivals.begin() + (RegionTop - 1), Arrivals.begin() + RegionBottom);
    // The former bottom row's storage now backs the top row and still holds its text.
    EmptyRow(RegionTop, 1);
    Owner.ScrollCells({1, RegionTop, Owner.Columns(), RegionBottom}, 1);
}

void TComTermBuffer::EraseLine(int X, int Y) {
    EmptyRow(Y, X);
    Owner.InvalidatePortion({X, Y, Owner.Columns(), Y});
}

void TComTermBuffer::EraseScreen(int X, int Y) {
    const int Columns = Owner.Columns();
    const int Rows = Owner.Rows();
    EmptyRow(Y, X);
    for (int Below = Y + 1; Below <= Rows; ++Below)
        EmptyRow(Below, 1);
    Owner.InvalidatePortion({X, Y, Columns, Y});
    // Two rectangles, as the first row may start midway: from (10, 5) on an 80x24 grid they are
    // columns 10..80 of row 5 and all of rows 6..24.
    if (Y < Rows) Owner.InvalidatePortion({1, Y + 1, Columns, Rows});
}

int TComTermBuffer::NextTab(int X) const {
    const int Columns = Owner.Columns();
    // The bound is tested first, so a caller may pass Columns + 1 and get 0 without reading past
    // the stops.
    while (X <= Columns && !GetTab(X))
        ++X;
    return X > Columns ? 0 : X;
}

void TComTermBuffer::ClearAllTabs() {
    std::fill(TabStops.begin(), TabStops.end(), std::uint8_t{0});
}

int TComTermBuffer::GetLineLength(int Y) const {
    const TComTermChar* Cell = Row(Y);
    // Used is only an upper bound, so the scan still looks for a real character; a space counts as
    // one.
    for (int X = std::min(Used[static_cast<std::size_t>(Y - 1)], Owner.Columns()); X >= 1; --X)
        if (Cell[X - 1].Ch != 0) return X;
    return 0;
}

int TComTermBuffer::GetLastLine() const {
    for (int Y = Owner.Rows(); Y >= 1; --Y)
        if (GetLineLength(Y) > 0) return Y;
    return 0;
}
