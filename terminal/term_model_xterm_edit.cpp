// The model in the xterm emulation, continued: caret movement (inside the scroll region where the
// caret is in it, or with origin mode), tab stops, erasing in the pen's background, inserting and
// deleting characters and lines, scrolling the region, and REP.
#include "terminal/term_model.h"

#include <algorithm>
#include <cstring>

namespace {

// Counts large enough to empty any grid; bigger ones would only cost time.
int Limit(int Count, int Most) {
    return std::min(Count, Most);
}

} // namespace

void TComTermModel::XtermMoveCaret(int X, int Y) {
    Xterm.PendingWrap = false;
    MoveCaret(X, Y);
}

// Up and down stop at the region's edge when the caret starts inside it, at the screen's otherwise.
void TComTermModel::XtermMoveCaretBy(int Columns, int Rows) {
    int Y = Caret.Y + Rows;
    if (Rows < 0) Y = std::max(Y, Caret.Y >= RegionTop() ? RegionTop() : 1);
    if (Rows > 0) Y = std::min(Y, Caret.Y <= RegionBottom() ? RegionBottom() : RowCount);
    XtermMoveCaret(Caret.X + Columns, Y);
}

// Row and column from 1; with origin mode the row counts from the region's top and stays in it.
void TComTermModel::XtermCursorPosition(int Row, int Column) {
    if (Xterm.Origin)
        XtermMoveCaret(Column, std::clamp(RegionTop() + Row - 1, RegionTop(), RegionBottom()));
    else
        XtermMoveCaret(Column, Row);
}

void TComTermModel::XtermLineFeed() {
    Xterm.PendingWrap = false;
    if (Caret.Y == RegionBottom() && XtermBlank.Ch == 0)
        Screen.ScrollDown(); // the region's own scroll, with nothing to paint into the new row
    else if (Caret.Y == RegionBottom())
        XtermScroll(RegionTop(), RegionBottom(), 1);
    else if (Caret.Y < RowCount)
        ++Caret.Y;
}

void TComTermModel::XtermReverseLineFeed() {
    Xterm.PendingWrap = false;
    if (Caret.Y == RegionTop())
        XtermScroll(RegionTop(), RegionBottom(), -1);
    else if (Caret.Y > 1)
        --Caret.Y;
}

// Forward to the Count-th next stop, or to the last column when there is none; backward for a
// negative Count, to column 1 at most.
void TComTermModel::XtermTab(int Count) {
    int X = Caret.X;
    for (int Step = 0; Step < Limit(Count, ColumnCount); ++Step) {
        const int Stop = Screen.NextTab(X + 1);
        X = Stop > 0 ? Stop : ColumnCount;
    }
    for (int Step = 0; Step < Limit(-Count, ColumnCount) && X > 1; ++Step)
        do
            --X;
        while (X > 1 && !Screen.GetTab(X));
    XtermMoveCaret(X, Caret.Y);
}

void TComTermModel::XtermScroll(int Top, int Bottom, int Count) {
    if (Top > Bottom || Count == 0) return;
    const int SavedTop = RegionTop();
    const int SavedBottom = RegionBottom();
    const int Height = Bottom - Top + 1;
    Screen.SetScrollRegion(Top, Bottom);
    const bool Blank = XtermBlank.Ch != 0;
    for (int Step = 0; Step < Limit(Count, Height); ++Step) {
        Screen.ScrollDown();
        if (Blank) XtermErase(Bottom, 1, ColumnCount);
    }
    for (int Step = 0; Step < Limit(-Count, Height); ++Step) {
        Screen.ScrollUp();
        if (Blank) XtermErase(Top, 1, ColumnCount);
    }
    Screen.SetScrollRegion(SavedTop, SavedBottom);
}

// A wide character loses both halves when an edit takes one: the half at X goes, and the other
// half with it.
void TComTermModel::XtermBlankIfTail(int Y, int X) {
    if (X <= 1 || X > ColumnCount || !(Screen.GetChar(X, Y).Flags & kCellWideTail)) return;
    TComTermChar* Row = Screen.RowCells(Y, X);
    Row[X - 2] = XtermBlank;
    Row[X - 1] = XtermBlank;
    Changes.MarkSpan(Y, X - 1, X);
}

void TComTermModel::XtermBlankIfHead(int Y, int X) {
    if (X < 1 || X >= ColumnCount || !(Screen.GetChar(X, Y).Flags & kCellWide)) return;
    TComTermChar* Row = Screen.RowCells(Y, X + 1);
    Row[X - 1] = XtermBlank;
    Row[X] = XtermBlank;
    Changes.MarkSpan(Y, X, X + 1);
}

void TComTermModel::XtermErase(int Y, int X1, int X2) {
    X1 = std::max(X1, 1);
    X2 = std::min(X2, ColumnCount);
    if (X1 > X2) return;
    XtermBlankIfTail(Y, X1);
    XtermBlankIfHead(Y, X2);
    if (XtermBlank.Ch == 0 && X2 == ColumnCount) {
        Screen.EraseLine(X1, Y); // stops at the row's used part
        return;
    }
    TComTermChar* Row = Screen.RowCells(Y, X2);
    std::fill(Row + (X1 - 1), Row + X2, XtermBlank);
    Changes.MarkSpan(Y, X1, X2);
}

// ICH: blanks at the caret push the rest of the row right; what passes the edge is lost.
void TComTermModel::XtermInsertCells(int Count) {
    const int X = Caret.X;
    const int Y = Caret.Y;
    Count = Limit(Count, ColumnCount - X + 1);
    XtermBlankIfTail(Y, X);
    TComTermChar* Row = Screen.RowCells(Y, ColumnCount);
    std::memmove(static_cast<void*>(Row + (X - 1) + Count), Row + (X - 1),
                 static_cast<std::size_t>(ColumnCount - X + 1 - Count) * sizeof(TComTermChar));
    std::fill(Row + (X - 1), Row + (X - 1) + Count, XtermBlank);
    // A wide character pushed to the last column keeps its left half there, as in xterm.
    Row[ColumnCount - 1].Flags &= static_cast<std::uint8_t>(~kCellWide);
    Changes.MarkSpan(Y, X, ColumnCount);
}

// DCH: the rest of the row moves left over the deleted cells; blanks come in at the edge.
void TComTermModel::XtermDeleteCells(int Count) {
    const int X = Caret.X;
    const int Y = Caret.Y;
    Count = Limit(Count, ColumnCount - X + 1);
    XtermBlankIfTail(Y, X);
    XtermBlankIfHead(Y, X + Count - 1);
    TComTermChar* Row = Screen.RowCells(Y, ColumnCount);
    std::memmove(static_cast<void*>(Row + (X - 1)), Row + (X - 1) + Count,
                 static_cast<std::size_t>(ColumnCount - X + 1 - Count) * sizeof(TComTermChar));
    std::fill(Row + (ColumnCount - Count), Row + ColumnCount, XtermBlank);
    Changes.MarkSpan(Y, X, ColumnCount);
}

bool TComTermModel::XtermCaretCsi(const TXtermSequence& Sequence) {
    const TControlParams& Params = Sequence.Params;
    if (Sequence.Private != 0 || Sequence.IntermediateCount != 0) return false;
    const int N = Params.Count1(0);
    switch (Sequence.Final) {
    case 'A': // CUU
        XtermMoveCaretBy(0, -N);
        return true;
    case 'B': // CUD
    case 'e': // VPR
        XtermMoveCaretBy(0, N);
        return true;
    case 'C': // CUF
    case 'a': // HPR
        XtermMoveCaretBy(N, 0);
        return true;
    case 'D': // CUB
        XtermMoveCaretBy(-N, 0);
        return true;
    case 'E': // CNL
        XtermMoveCaretBy(0, N);
        XtermMoveCaret(1, Caret.Y);
        return true;
    case 'F': // CPL
        XtermMoveCaretBy(0, -N);
        XtermMoveCaret(1, Caret.Y);
        return true;
    case 'G': // CHA
    case '`': // HPA
        XtermMoveCaret(N, Caret.Y);
        return true;
    case 'd': // VPA
        XtermCursorPosition(N, Caret.X);
        return true;
    case 'H': // CUP
    case 'f': // HVP
        XtermCursorPosition(N, Params.Count1(1));
        return true;
    case 'I': // CHT
        XtermTab(N);
        return true;
    case 'Z': // CBT
        XtermTab(-N);
        return true;
    case 's': // SCOSC
        if (Params.Count != 0) return false;
        XtermSaveCaret(Xterm.SavedHere());
        return true;
    case 'u': // SCORC
        if (Params.Count != 0) return false;
        XtermRestoreCaret(Xterm.SavedHere());
        return true;
    case 'r': { // DECSTBM: a region of two rows at least, then the caret goes home
        const int Top = Params.Count1(0);
        const int Bottom = std::min(Params.Get(1, 0) == 0 ? RowCount : Params.Get(1, 0), RowCount);
        if (Top >= Bottom) return true;
        Screen.SetScrollRegion(Top, Bottom);
        XtermCursorPosition(1, 1);
        return true;
    }
    default:
        return false;
    }
}

bool TComTermModel::XtermEditCsi(const TXtermSequence& Sequence) {
    const TControlParams& Params = Sequence.Params;
    if (Sequence.Private != 0 || Sequence.IntermediateCount != 0) return false;
    const int N = Params.Count1(0);
    const int X = Caret.X;
    const int Y = Caret.Y;
    switch (Sequence.Final) {
    case 'J': // ED
        switch (Params.Get(0, 0)) {
        case 0:
            XtermErase(Y, X, ColumnCount);
            for (int Row = Y + 1; Row <= RowCount; ++Row)
                XtermErase(Row, 1, ColumnCount);
            return true;
        case 1:
            for (int Row = 1; Row < Y; ++Row)
                XtermErase(Row, 1, ColumnCount);
            XtermErase(Y, 1, X);
            return true;
        case 2:
            for (int Row = 1; Row <= RowCount; ++Row)
                XtermErase(Row, 1, ColumnCount);
            return true;
        case 3: // the saved lines
            Scrollback.Clear();
            return true;
        default:
            return false;
        }
    case 'K': // EL
        switch (Params.Get(0, 0)) {
        case 0:
            XtermErase(Y, X, ColumnCount);
            return true;
        case 1:
            XtermErase(Y, 1, X);
            return true;
        case 2:
            XtermErase(Y, 1, ColumnCount);
            return true;
        default:
            return false;
        }
    case 'X': // ECH
        XtermErase(Y, X, X + Limit(N, ColumnCount) - 1);
        return true;
    case '@': // ICH
        XtermInsertCells(N);
        return true;
    case 'P': // DCH
        XtermDeleteCells(N);
        return true;
    case 'L': // IL: only inside the region; the caret goes to column 1
    case 'M': // DL
        if (Y < RegionTop() || Y > RegionBottom()) return true;
        XtermScroll(Y, RegionBottom(), Sequence.Final == 'L' ? -N : N);
        XtermMoveCaret(1, Y);
        return true;
    case 'S': // SU
        XtermScroll(RegionTop(), RegionBottom(), N);
        return true;
    case 'T': // SD; with more parameters it is a mouse tracking request
        if (Params.Count > 1) return false;
        XtermScroll(RegionTop(), RegionBottom(), -N);
        return true;
    case 'b': { // REP: past a full screen of them, only where the caret ends differs
        if (Xterm.LastPrinted == 0) return true;
        const int Screenful = ColumnCount * RowCount;
        const int Count = N > Screenful ? Screenful + (N - Screenful) % ColumnCount : N;
        for (int Step = 0; Step < Count; ++Step)
            XtermShow(Xterm.LastPrinted); // already through the character set
        return true;
    }
    case 'g': // TBC
        if (Params.Get(0, 0) == 0) {
            Screen.SetTab(X, false);
            return true;
        }
        if (Params.Get(0, 0) == 3) {
            Screen.ClearAllTabs();
            return true;
        }
        return false;
    default:
        return false;
    }
}
