// The display: the collected picture changes handed to Qt, painting cells, the caret and the
// scroll bars over a grid larger than the window.
#include "qtsupport/exception_display.h"
#include "terminal/com_terminal_private.h"

#include <QApplication>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// While a device floods the terminal the picture is brought up to date at most once a frame.
constexpr int kFrameMilliseconds = 16;
} // namespace

// --- Collected changes

int TCustomComTerminal::ClientWidth() const {
    return viewport()->width();
}
int TCustomComTerminal::ClientHeight() const {
    return viewport()->height();
}

void TCustomComTerminal::RefreshViewExtent() {
    const int ColumnsInWindow = (viewport()->width() + CellWidth - 1) / CellWidth;
    const int RowsInWindow = (viewport()->height() + CellHeight - 1) / CellHeight;
    ViewColumns = std::max(0, std::min(ColumnsInWindow, ColumnCount - TopLeftCell.X + 1));
    ViewRows = std::max(0, std::min(RowsInWindow, RowCount - TopLeftCell.Y + 1));
}

QRect TCustomComTerminal::WindowCellRect(int Column, int Row) const {
    return {(Column - 1) * CellWidth, (Row - 1) * CellHeight, CellWidth, CellHeight};
}

void TCustomComTerminal::MarkWindowCells(int Left, int Top, int Right, int Bottom) {
    HasDirt = true;
    if (AllDirty) return;
    Left = std::max(Left, 1);
    Top = std::max(Top, 1);
    Right = std::min(Right, ViewColumns);
    Bottom = std::min(Bottom, ViewRows);
    if (Left > Right || Top > Bottom) return;
    if (static_cast<int>(Dirty.size()) < Bottom) Dirty.resize(static_cast<std::size_t>(Bottom));
    for (int Row = Top; Row <= Bottom; ++Row) {
        DirtySpan& Span = Dirty[static_cast<std::size_t>(Row - 1)];
        if (Span.Left > Span.Right) {
            Span = {Left, Right};
        } else {
            Span.Left = std::min(Span.Left, Left);
            Span.Right = std::max(Span.Right, Right);
        }
    }
}

void TCustomComTerminal::MarkCaretCell() {
    if (!CaretCreated_) return;
    const int Column = Caret_.X - TopLeftCell.X + 1;
    const int Row = Caret_.Y - TopLeftCell.Y + 1;
    MarkWindowCells(Column, Row, Column, Row);
}

void TCustomComTerminal::InvalidatePortion(const TTermRect& Cells) {
    MarkWindowCells(Cells.Left - TopLeftCell.X + 1, Cells.Top - TopLeftCell.Y + 1,
                    Cells.Right - TopLeftCell.X + 1, Cells.Bottom - TopLeftCell.Y + 1);
    if (BatchDepth == 0) FlushUpdates();
}

void TCustomComTerminal::InvalidateAll() {
    HasDirt = true;
    AllDirty = true;
    if (BatchDepth == 0) FlushUpdates();
}

void TCustomComTerminal::ScrollClientArea(const TTermRect&, int Dy) {
    if (Dy == 0 || CellHeight <= 0) return;
    HasDirt = true;
    // The caret's pixels travel with the picture: their cell must be repainted where they land.
    if (PaintedCaret.X > 0) {
        MarkWindowCells(PaintedCaret.X, PaintedCaret.Y, PaintedCaret.X, PaintedCaret.Y);
        PaintedCaret = {0, 0};
    }
    const int Rows = Dy / CellHeight;
    const int Visible = VisibleRows();
    PendingScrollRows += Rows;
    if (std::abs(PendingScrollRows) >= Visible) AllDirty = true;
    if (AllDirty) return;
    // Pending spans move with the pixels; the rows that come in are wholly new.
    Dirty.resize(static_cast<std::size_t>(Visible));
    if (Rows < 0) {
        std::rotate(Dirty.begin(), Dirty.begin() + (-Rows), Dirty.end());
        std::fill(Dirty.end() - (-Rows), Dirty.end(), DirtySpan{});
        MarkWindowCells(1, Visible + Rows + 1, ColumnCount, Visible);
    } else {
        std::rotate(Dirty.rbegin(), Dirty.rbegin() + Rows, Dirty.rend());
        std::fill(Dirty.begin(), Dirty.begin() + Rows, DirtySpan{});
        MarkWindowCells(1, 1, ColumnCount, Rows);
    }
    if (BatchDepth == 0) FlushUpdates();
}

void TCustomComTerminal::GrowDirty(int Rows) {
    Dirty.resize(static_cast<std::size_t>(Rows));
}

void TCustomComTerminal::FlushUpdates() {
    if (!HasDirt) return;
    if (!FrameClock.isValid() || FrameClock.elapsed() >= kFrameMilliseconds) {
        ApplyUpdates();
        return;
    }
    if (!FrameTimer.isActive())
        FrameTimer.start(kFrameMilliseconds - static_cast<int>(FrameClock.elapsed()), this);
}

void TCustomComTerminal::ApplyUpdates() {
    FrameTimer.stop();
    if (!HasDirt) return;
    FrameClock.start();
    QWidget* View = viewport();
    if (AllDirty) {
        View->update();
    } else {
        if (PendingScrollRows != 0) {
            const int Visible = VisibleRows();
            const QRect Grid(0, 0, std::min(View->width(), (ColumnCount - TopLeftCell.X + 1) * CellWidth),
                             std::min(View->height(), Visible * CellHeight));
            View->scroll(0, PendingScrollRows * CellHeight, Grid);
        }
        for (std::size_t Index = 0; Index < Dirty.size(); ++Index) {
            const DirtySpan& Span = Dirty[Index];
            if (Span.Left > Span.Right) continue;
            const int Row = static_cast<int>(Index) + 1;
            View->update(QRect(WindowCellRect(Span.Left, Row).topLeft(),
                               WindowCellRect(Span.Right, Row).bottomRight()));
        }
    }
    Dirty.assign(Dirty.size(), DirtySpan{});
    PendingScrollRows = 0;
    AllDirty = false;
    HasDirt = false;
}

// --- Painting

void TCustomComTerminal::paintEvent(QPaintEvent* Event) {
    QPainter Painter(viewport());
    // Pixels that are still waiting for a move would be moved over what is painted now.
    if (HasDirt && PendingScrollRows != 0) AllDirty = true;
    ActivePainter = &Painter;
    qtsupport::RunGuarded([&] {
        Painter.setFont(font());
        const QColor Background = ToQColor(Color_);
        for (const QRect& Area : Event->region()) {
            Painter.fillRect(Area, Background);
            if (!ScreenBuffer->HasGrid() || IsDesigning()) continue;
            const TTermRect Cells{Area.left() / CellWidth + 1, Area.top() / CellHeight + 1,
                                  std::min(Area.right() / CellWidth + 1, ColumnCount),
                                  std::min(Area.bottom() / CellHeight + 1, RowCount)};
            PaintTerminal(Cells);
        }
        if (IsDesigning()) {
            PaintDesignSample(Painter);
            return;
        }
        if (CaretShown() && Event->region().intersects(CaretRect())) {
            // Inverting shows the character under a block caret.
            Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            Painter.fillRect(CaretRect(), Qt::white);
            Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            PaintedCaret = {Caret_.X - TopLeftCell.X + 1, Caret_.Y - TopLeftCell.Y + 1};
        }
    });
    ActivePainter = nullptr;
}

// In a form designer the control shows what text will look like instead of a buffer.
void TCustomComTerminal::PaintDesignSample(QPainter& Painter) {
    Painter.setPen(ToQColor(FontColor_));
    Painter.drawText(QPoint(0, Baseline), QStringLiteral("Serial terminal"));
    Painter.setPen(ToQColor(AltColor_));
    Painter.drawText(QPoint(0, CellHeight + Baseline), QStringLiteral("Bold characters"));
    Painter.fillRect(QRect(0, 2 * CellHeight, CellWidth, 2 * CellHeight), ToQColor(FontColor_));
}

void TCustomComTerminal::PaintTerminal(const TTermRect& Cells) {
    if (!ActivePainter) return;
    std::vector<TComTermChar> Run;
    for (int Row = Cells.Top; Row <= Cells.Bottom; ++Row) {
        const int Y = Row + TopLeftCell.Y - 1;
        if (Y < 1 || Y > RowCount) continue;
        // Neighbouring cells that look alike go out in one call; empty cells are not drawn.
        int RunStart = 0;
        Run.clear();
        auto EndRun = [&] {
            if (!Run.empty())
                PaintRun(*ActivePainter, RunStart, Row, Run.data(), static_cast<int>(Run.size()));
            Run.clear();
        };
        for (int Column = Cells.Left; Column <= Cells.Right; ++Column) {
            const int X = Column + TopLeftCell.X - 1;
            if (X < 1 || X > ColumnCount) {
                EndRun();
                continue;
            }
            const TComTermChar Cell = ScreenBuffer->GetChar(X, Y);
            if (Cell.Ch == 0) {
                EndRun();
                continue;
            }
            if (!Run.empty() &&
                (Cell.FrontColor != Run.front().FrontColor || Cell.BackColor != Run.front().BackColor ||
                 Cell.Underline != Run.front().Underline))
                EndRun();
            if (Run.empty()) RunStart = Column;
            Run.push_back(Cell);
        }
        EndRun();
    }
}

void TCustomComTerminal::DrawChar(int Column, int Row, const TComTermChar& Cell) {
    if (ActivePainter)
        PaintRun(*ActivePainter, Column, Row, &Cell, 1);
    else
        MarkWindowCells(Column, Row, Column, Row);
}

void TCustomComTerminal::PaintRun(QPainter& Painter, int Column, int Row, const TComTermChar* Cells,
                                  int Count) {
    const QRect Box(QPoint((Column - 1) * CellWidth, (Row - 1) * CellHeight),
                    QSize(Count * CellWidth, CellHeight));
    Painter.fillRect(Box, ToQColor(Cells[0].BackColor));
    if (!GlyphFont.isValid()) return;
    // Each glyph sits at its own cell, whatever the font's advance: the grid never drifts.
    QVector<quint32> Glyphs(Count);
    QVector<QPointF> Positions(Count);
    for (int Index = 0; Index < Count; ++Index) {
        Glyphs[Index] = GlyphOf[static_cast<unsigned char>(Cells[Index].Ch)];
        Positions[Index] = QPointF(Box.left() + Index * CellWidth, Box.top() + Baseline);
    }
    QGlyphRun Glyphs_;
    Glyphs_.setRawFont(GlyphFont);
    Glyphs_.setGlyphIndexes(Glyphs);
    Glyphs_.setPositions(Positions);
    Painter.setPen(ToQColor(Cells[0].FrontColor));
    Painter.drawGlyphRun(QPointF(0, 0), Glyphs_);
    if (Cells[0].Underline) {
        const QFontMetrics Metrics(font());
        const int Thickness = std::max(1, Metrics.lineWidth());
        const int Y = std::min(Box.top() + Baseline + Metrics.underlinePos(), Box.bottom() - Thickness + 1);
        Painter.fillRect(QRect(Box.left(), Y, Box.width(), Thickness), ToQColor(Cells[0].FrontColor));
    }
}

bool TCustomComTerminal::viewportEvent(QEvent* Event) {
    const bool Handled = QAbstractScrollArea::viewportEvent(Event);
    if (Event->type() == QEvent::Resize) {
        // Pending spans count rows of the old size: repaint it all.
        HasDirt = true;
        AllDirty = true;
        ApplyUpdates();
        RefreshViewExtent();
    }
    return Handled;
}

// --- Caret

void TCustomComTerminal::CreateTerminalCaret() {
    switch (CaretShape) {
    case tcBlock:
        CaretHeight_ = CellHeight;
        break;
    case tcUnderline:
        CaretHeight_ = CellHeight / 8;
        break;
    case tcNone:
        CaretHeight_ = 0;
        break;
    }
    if (CaretHeight_ > 0) {
        CaretCreated_ = true;
        // Like a system caret, a new one is hidden until shown.
        CaretHideCount = 1;
        CaretBlinkOn = true;
    }
}

void TCustomComTerminal::InitCaret() {
    UpdateBatch Batch(*this);
    CreateTerminalCaret();
    MoveCaret(Caret_.X, Caret_.Y);
    ShowCaret();
}

void TCustomComTerminal::DestroyCaret() {
    if (!CaretCreated_) return;
    UpdateBatch Batch(*this);
    MarkCaretCell();
    if (PaintedCaret.X > 0) MarkWindowCells(PaintedCaret.X, PaintedCaret.Y, PaintedCaret.X, PaintedCaret.Y);
    CaretCreated_ = false;
    BlinkTimer.stop();
}

void TCustomComTerminal::HideCaret() {
    if (!CaretCreated_) return;
    if (CaretHideCount++ == 0) {
        UpdateBatch Batch(*this);
        MarkCaretCell();
    }
}

void TCustomComTerminal::ShowCaret() {
    if (!CaretCreated_ || CaretHideCount == 0) return;
    if (--CaretHideCount == 0) {
        UpdateBatch Batch(*this);
        RestartBlink();
        MarkCaretCell();
    }
}

void TCustomComTerminal::RestartBlink() {
    CaretBlinkOn = true;
    const int FlashTime = QApplication::cursorFlashTime();
    if (FlashTime > 0)
        BlinkTimer.start(FlashTime / 2, this);
    else
        BlinkTimer.stop();
}

bool TCustomComTerminal::CaretShown() const {
    return CaretCreated_ && CaretHideCount == 0 && CaretBlinkOn;
}

QRect TCustomComTerminal::CaretRect() const {
    if (CaretHeight_ <= 0) return {};
    return {(Caret_.X - TopLeftCell.X) * CellWidth,
            (Caret_.Y - TopLeftCell.Y + 1) * CellHeight - CaretHeight_, CellWidth, CaretHeight_};
}

void TCustomComTerminal::SetCaret(TTermCaret Value) {
    if (Value == CaretShape) return;
    CaretShape = Value;
    if (hasFocus()) {
        UpdateBatch Batch(*this);
        DestroyCaret();
        InitCaret();
    }
}

void TCustomComTerminal::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    InitCaret();
}

void TCustomComTerminal::focusOutEvent(QFocusEvent* Event) {
    DestroyCaret();
    QAbstractScrollArea::focusOutEvent(Event);
}

void TCustomComTerminal::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FrameTimer.timerId()) {
        ApplyUpdates();
    } else if (Event->timerId() == BlinkTimer.timerId()) {
        UpdateBatch Batch(*this);
        CaretBlinkOn = !CaretBlinkOn;
        MarkCaretCell();
    } else {
        QAbstractScrollArea::timerEvent(Event);
    }
}

// --- Scroll bars

void TCustomComTerminal::UpdateScrollRange() {
    if (ScrollBars_ == ssNone || UpdatingScrollRange || CellWidth <= 0 || CellHeight <= 0) return;
    // The bars' own size changes must not run this again.
    UpdatingScrollRange = true;
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } ResetFlag{UpdatingScrollRange};

    const bool HorizontalAllowed = ScrollBars_ == ssHorizontal || ScrollBars_ == ssBoth;
    const bool VerticalAllowed = ScrollBars_ == ssVertical || ScrollBars_ == ssBoth;
    QScrollBar* Horizontal = horizontalScrollBar();
    QScrollBar* Vertical = verticalScrollBar();
    // The viewport's size without bars, and what each bar takes away when it shows.
    const QSize Full = maximumViewportSize();
    const int BarHeight = Horizontal->sizeHint().height();
    const int BarWidth = Vertical->sizeHint().width();

    int Width = Full.width();
    int Height = Full.height();
    auto HorizontalShown = [&] { return HorizontalAllowed && Width / CellWidth < ColumnCount; };
    auto VerticalShown = [&] { return VerticalAllowed && Height / CellHeight < RowCount; };
    if (HorizontalShown()) Height = Full.height() - BarHeight;
    if (VerticalShown()) {
        Width = Full.width() - BarWidth;
        Height = HorizontalShown() ? Full.height() - BarHeight : Full.height();
    }
    const int ColumnsVisible = std::max(0, Width / CellWidth);
    const int RowsVisible = std::max(0, Height / CellHeight);
    if (HorizontalAllowed) {
        Horizontal->setRange(0, ColumnsVisible < ColumnCount ? ColumnCount - ColumnsVisible : 0);
        Horizontal->setPageStep(std::max(1, ColumnsVisible));
        Horizontal->setSingleStep(1);
    }
    if (VerticalAllowed) {
        Vertical->setRange(0, RowsVisible < RowCount ? RowCount - RowsVisible : 0);
        Vertical->setPageStep(std::max(1, RowsVisible));
        Vertical->setSingleStep(1);
    }
    UpdateScrollPos();
}

void TCustomComTerminal::UpdateScrollPos() {
    const bool HorizontalAllowed = ScrollBars_ == ssHorizontal || ScrollBars_ == ssBoth;
    const bool VerticalAllowed = ScrollBars_ == ssVertical || ScrollBars_ == ssBoth;
    const TTermPoint Wanted{HorizontalAllowed ? horizontalScrollBar()->value() + 1 : TopLeftCell.X,
                            VerticalAllowed ? verticalScrollBar()->value() + 1 : TopLeftCell.Y};
    if (Wanted == TopLeftCell) return;
    ApplyUpdates();
    TopLeftCell = Wanted;
    RefreshViewExtent();
    InvalidateAll();
}

void TCustomComTerminal::scrollContentsBy(int Dx, int Dy) {
    // Changes collected so far count cells of the old view: hand them over before it moves.
    ApplyUpdates();
    const TTermPoint OldCaret = PaintedCaret;
    TopLeftCell = {horizontalScrollBar()->value() + 1, verticalScrollBar()->value() + 1};
    if (ScrollBars_ == ssNone || ScrollBars_ == ssVertical) TopLeftCell.X = 1;
    if (ScrollBars_ == ssNone || ScrollBars_ == ssHorizontal) TopLeftCell.Y = 1;
    RefreshViewExtent();
    viewport()->scroll(Dx * CellWidth, Dy * CellHeight);
    if (OldCaret.X > 0) {
        viewport()->update(WindowCellRect(OldCaret.X + Dx, OldCaret.Y + Dy));
        PaintedCaret = {0, 0};
    }
    if (CaretCreated_)
        viewport()->update(WindowCellRect(Caret_.X - TopLeftCell.X + 1, Caret_.Y - TopLeftCell.Y + 1));
}

void TCustomComTerminal::ModifyScrollBar(TScrollBarKind Bar, TScrollCode Code, int Position) {
    if (Code == scEndScroll || (Code == scTrack && !SmoothScroll_)) return;
    QScrollBar* ScrollBar = Bar == sbVertical ? verticalScrollBar() : horizontalScrollBar();
    const int Unit = Bar == sbVertical ? CellHeight : CellWidth;
    const int Extent = Bar == sbVertical ? viewport()->height() : viewport()->width();
    const int Old = ScrollBar->value();
    int New = Old;
    switch (Code) {
    case scLineUp:
        New = Old - 1;
        break;
    case scLineDown:
        New = Old + 1;
        break;
    case scPageUp:
        New = Old - Extent / Unit;
        break;
    case scPageDown:
        New = Old + Extent / Unit;
        break;
    case scPosition:
    case scTrack:
        New = Position;
        break;
    case scTop:
    case scBottom:
    case scEndScroll:
        break;
    }
    // The bar clamps; its value change moves the picture (scrollContentsBy).
    ScrollBar->setValue(New);
}

void TCustomComTerminal::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollRange();
}

QSize TCustomComTerminal::GridSize() const {
    const int Frame = 2 * frameWidth();
    return {CellWidth * ColumnCount + Frame, CellHeight * RowCount + Frame};
}

QSize TCustomComTerminal::sizeHint() const {
    return GridSize();
}
