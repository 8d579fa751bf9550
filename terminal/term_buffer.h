#pragma once
// The terminal's screen: a grid of character cells and one tab stop flag per column. The grid's
// size is read from the owner each time it is needed; scrolling and erasing also tell the owner
// which cells moved or were emptied, so grid and display move together.
//
// Threading: the buffer belongs to one terminal and is used only on that terminal's thread.

#include <algorithm>
#include <cstdint>
#include <vector>

// The toolkit's 32-bit colour value.
using TColor = std::uint32_t;

// Moves the elements of First..Last (a contiguous range) by one towards the front, the first
// becoming the last: a scroll by one row, as one memory move instead of a general rotation.
template <typename Iterator> void RotateTowardsFront(Iterator First, Iterator Last) {
    if (Last - First < 2) return;
    auto Saved = *First;
    std::move(First + 1, Last, First);
    *(Last - 1) = Saved;
}
// The other way: the last becomes the first.
template <typename Iterator> void RotateTowardsBack(Iterator First, Iterator Last) {
    if (Last - First < 2) return;
    auto Saved = *(Last - 1);
    std::move_backward(First, Last - 1, Last);
    *First = Saved;
}

// One cell; all zero is an empty cell, which is not painted and does not count for a line's length.
// Ch holds the byte received (0..255) in the VT100 and VT52 emulations, a Unicode code point in the
// xterm emulation.
struct TComTermChar {
    char32_t Ch = 0;
    TColor FrontColor = 0;
    TColor BackColor = 0;
    std::uint8_t Underline = 0; // 0, kUnderlineSingle or kUnderlineDouble (the xterm emulation's)
    std::uint8_t Flags = 0;     // kCellBold .. kCellStrike: set by the xterm emulation only
    // 0, or what the cell has beyond these 16 bytes (combining marks, a hyperlink): an entry of
    // the model's TTermCellExtras. Set by the xterm emulation only.
    std::uint16_t Extra = 0;

    bool operator==(const TComTermChar&) const = default;
};
inline constexpr std::uint8_t kUnderlineSingle = 1;
inline constexpr std::uint8_t kUnderlineDouble = 2;
inline constexpr std::uint8_t kCellBold = 1;     // drawn in a heavier face
inline constexpr std::uint8_t kCellWide = 2;     // the character takes this cell and the next
inline constexpr std::uint8_t kCellWideTail = 4; // the right half of the wide character before it
inline constexpr std::uint8_t kCellItalic = 8;
inline constexpr std::uint8_t kCellFaint = 16;   // drawn a third of the way to the background
inline constexpr std::uint8_t kCellBlink = 32;   // shown every other blink phase
inline constexpr std::uint8_t kCellConceal = 64; // not drawn, still copied
inline constexpr std::uint8_t kCellStrike = 128; // crossed out
static_assert(sizeof(TComTermChar) == 16, "a cell is two words: runs of text are stored so");

// A rectangle: of grid cells (from 1, every edge inclusive) or of client pixels (from 0, right and
// bottom exclusive).
struct TTermRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool operator==(const TTermRect&) const = default;
};

// What the buffer needs of its owner (the terminal model; tests use a double): the grid's size, and
// where to report what changed. Reports are in grid cells; whoever paints turns them into pixels.
class TComTermBufferOwner {
  public:
    virtual ~TComTermBufferOwner() = default;

    virtual int Columns() const = 0;
    virtual int Rows() const = 0;

    // These cells were emptied.
    virtual void InvalidatePortion(const TTermRect& Cells) = 0;
    // The rows Cells.Top..Cells.Bottom (all of their columns, Cells.Left..Cells.Right) moved by
    // RowsMoved rows, up when negative; the rows that came in are empty.
    virtual void ScrollCells(const TTermRect& Cells, int RowsMoved) = 0;
    // Row 1 is about to scroll off the top of a region that is the whole grid; its cells are still
    // in place. Only while the buffer's ReportLeavingRows is on.
    virtual void TopRowLeaving() {}
};

class TComTermBuffer {
  public:
    explicit TComTermBuffer(TComTermBufferOwner& TheOwner) : Owner(TheOwner) {}

    // Discards any old grid and makes an empty one of the owner's size with a stop every 8 columns.
    void Init();
    bool HasGrid() const { return !Cells.empty(); }
    std::size_t CellCount() const { return Cells.size(); }

    // Coordinates count from 1 and must lie inside the grid: the callers keep the caret there.
    void SetChar(int X, int Y, const TComTermChar& Cell) { CharAt(X, Y) = Cell; }
    TComTermChar GetChar(int X, int Y) const { return Cells[Index(X, Y)]; }
    const TComTermChar* RowData(int Y) const { return Row(Y); }
    // The cell itself, for a caller that fills it field by field (copying a cell assembled a byte
    // at a time costs a store-forwarding stall on the per-character path).
    TComTermChar& CharAt(int X, int Y) {
        Touch(Y, X);
        return Cells[Index(X, Y)];
    }
    // Row Y's cells, column 1 first, for a caller that writes a run of them up to column LastX.
    TComTermChar* RowCells(int Y, int LastX) {
        Touch(Y, LastX);
        return Row(Y);
    }

    // Text of the scroll region moves up one row, an empty row comes in at its bottom (a line feed
    // on the last row).
    void ScrollDown();
    // Text of the scroll region moves down one row, an empty row comes in at its top (a reverse line
    // feed on the first).
    void ScrollUp();
    // The rows that scroll, from 1, inclusive; Init makes it the whole grid.
    void SetScrollRegion(int Top, int Bottom) {
        RegionTop = Top;
        RegionBottom = Bottom;
    }
    int ScrollRegionTop() const { return RegionTop; }
    int ScrollRegionBottom() const { return RegionBottom; }
    // Whether ScrollDown tells the owner of each row leaving the whole grid's top. Off, a scroll
    // costs nothing more; Init and SwapGrid leave it as it is.
    void SetReportLeavingRows(bool Value) { ReportLeavingRows = Value; }
    // Whether the text of row Y went on in the next row (the caret wrapped at its end); moves with
    // the row, and goes when the row's end is erased.
    bool Wrapped(int Y) const { return WrappedRows[static_cast<std::size_t>(Y - 1)] != 0; }
    void SetWrapped(int Y) { WrappedRows[static_cast<std::size_t>(Y - 1)] = 1; }
    // When row Y's first character arrived (milliseconds since the epoch; 0 for none); moves with
    // the row, and goes when the whole row is erased.
    std::int64_t Arrival(int Y) const { return Arrivals[static_cast<std::size_t>(Y - 1)]; }
    void SetArrival(int Y, std::int64_t Milliseconds) {
        Arrivals[static_cast<std::size_t>(Y - 1)] = Milliseconds;
    }
    // Empties row Y from column X to its end.
    void EraseLine(int X, int Y);
    // Empties everything from cell (X, Y) to the end of the grid.
    void EraseScreen(int X, int Y);
    // Exchanges the cells with Other's (a grid of the same size), keeping the tab stops and the
    // scroll region: the xterm emulation's alternate screen.
    void SwapGrid(TComTermBuffer& Other) {
        Cells.swap(Other.Cells);
        RowStarts.swap(Other.RowStarts);
        Used.swap(Other.Used);
        WrappedRows.swap(Other.WrappedRows);
        Arrivals.swap(Other.Arrivals);
    }

    bool GetTab(int X) const { return TabStops[static_cast<std::size_t>(X - 1)] != 0; }
    void SetTab(int X, bool Value) { TabStops[static_cast<std::size_t>(X - 1)] = Value ? 1 : 0; }
    // The first column at or after X that has a stop; 0 if there is none.
    int NextTab(int X) const;
    void ClearAllTabs();

    // The highest column of row Y holding a character; 0 for a row of empty cells.
    int GetLineLength(int Y) const;
    // The highest row with a length above 0; 0 if the grid is empty.
    int GetLastLine() const;

  private:
    std::size_t Index(int X, int Y) const {
        return RowStarts[static_cast<std::size_t>(Y - 1)] + static_cast<std::size_t>(X - 1);
    }
    TComTermChar* Row(int Y) { return Cells.data() + RowStarts[static_cast<std::size_t>(Y - 1)]; }
    const TComTermChar* Row(int Y) const { return Cells.data() + RowStarts[static_cast<std::size_t>(Y - 1)]; }
    void EmptyRow(int Y, int FromX);
    // Column X of row Y may hold a character now.
    void Touch(int Y, int X) {
        int& Extent = Used[static_cast<std::size_t>(Y - 1)];
        if (Extent < X) Extent = X;
    }

    TComTermBufferOwner& Owner;
    // Rows x Columns cells in one block; RowStarts[Y - 1] is where row Y begins. A scroll rotates
    // the row starts and empties one row instead of moving every cell, so a line feed on the last
    // row costs one row, not the whole screen.
    std::vector<TComTermChar> Cells;
    std::vector<std::size_t> RowStarts;
    // Per row (moving with RowStarts), a column at or after which every cell is empty: erasing
    // stops there, so clearing an emptied screen costs nothing.
    std::vector<int> Used;
    std::vector<std::uint8_t> WrappedRows; // per row, moving with RowStarts
    std::vector<std::int64_t> Arrivals;    // the same
    std::vector<std::uint8_t> TabStops;
    int RegionTop = 1;
    int RegionBottom = 0;
    bool ReportLeavingRows = false;
};
