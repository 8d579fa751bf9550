// The display: the collected picture changes handed to Qt, painting cells, the caret and the
// scroll bars over a grid larger than the window.
#include "qtsupport/exception_display.h"
#include "terminal/com_terminal_private.h"

#include <QApplication>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// While a device floods the terminal the picture is brought up to date at most once a frame.
constexpr int kFrameMilliseconds = 16;
} // namespace

// --- Collected changes

void TCustomComTerminal::RefreshViewExtent() {
    const int ColumnsInWindow = (viewport()->width() + CellWidth - 1) / CellWidth;
    const int RowsInWindow = (viewport()->height() + CellHeight - 1) / CellHeight;
    ViewColumns = std::max(0, std::min(ColumnsInWindow, Columns() - TopLeftCell.X + 1));
    ViewRows = std::max(0, std::min(RowsInWindow, Rows() - TopLeftCell.Y + 1));
}

QRect TCustomComTerminal::WindowCellRect(int Column, int Row) const {
    return {(Column - 1) * CellWidth, (Row - 1) * CellHeight, CellWidth, CellHeight};
}

TTermPoint TCustomComTerminal::WindowCellOf(int X, int Y) const {
    const TTermPoint Cell{X - TopLeftCell.X + 1, Y - TopLeftCell.Y + 1};
    if (Cell.X < 1 || Cell.X > ViewColumns || Cell.Y < 1 || Cell.Y > ViewRows) return {0, 0};
    return Cell;
}

void TCustomComTerminal::UpdateWindowCell(TTermPoint Cell) {
    if (Cell.X > 0) viewport()->update(WindowCellRect(Cell.X, Cell.Y));
}

void TCustomComTerminal::InvalidatePortion(const TTermRect& Cells) {
    const int Left = std::max(Cells.Left - TopLeftCell.X, 0);
    const int Top = std::max(Cells.Top - TopLeftCell.Y, 0);
    const int Right = std::max(Cells.Right - TopLeftCell.X + 1, 0);
    const int Bottom = std::max(Cells.Bottom - TopLeftCell.Y + 1, 0);
    viewport()->update(QRect(QPoint(Left * CellWidth, Top * CellHeight),
                             QPoint(Right * CellWidth - 1, Bottom * CellHeight - 1)));
}

void TCustomComTerminal::InvalidateAll() {
    Model.DamageAll();
    if (BatchDepth == 0) FlushUpdates();
}

void TCustomComTerminal::RequestDeferredPaint() {
    if (DeferredPaint.isEmpty()) return;
    viewport()->update(DeferredPaint);
    DeferredPaint = QRegion();
}

void TCustomComTerminal::FlushUpdates() {
    FollowCaretStyle();
    if (!UpdatesPending()) return;
    if (!FrameClock.isValid() || FrameClock.elapsed() >= kFrameMilliseconds) {
        ApplyUpdates();
        return;
    }
    if (!FrameTimer.isActive())
        FrameTimer.start(kFrameMilliseconds - static_cast<int>(FrameClock.elapsed()), this);
}

// One frame: the model's damage since the last one becomes Qt's moves and update requests.
void TCustomComTerminal::ApplyUpdates() {
    FrameTimer.stop();
    if (!UpdatesPending()) return;
    FrameClock.start();
    RefreshViewExtent();
    QWidget* View = viewport();
    const TTermDamage& Damage = Model.Damage();
    // Scrolled back, the rows on show are not where the damage says: they are all repainted.
    if (Damage.All() || (HistoryOffset_ > 0 && Damage.Any())) {
        View->update();
    } else if (Damage.Any()) {
        if (Damage.ScrolledRows() != 0) ApplyScroll(Damage);
        const std::vector<TTermSpan>& Spans = Damage.RowSpans();
        const int LastRow = std::min(static_cast<int>(Spans.size()), TopLeftCell.Y + ViewRows - 1);
        for (int Y = std::max(TopLeftCell.Y, 1); Y <= LastRow; ++Y) {
            const TTermSpan& Span = Spans[static_cast<std::size_t>(Y - 1)];
            const int Left = std::max(Span.Left - TopLeftCell.X + 1, 1);
            const int Right = std::min(Span.Right - TopLeftCell.X + 1, ViewColumns);
            if (Left > Right) continue;
            const int Row = Y - TopLeftCell.Y + 1;
            View->update(
                QRect(WindowCellRect(Left, Row).topLeft(), WindowCellRect(Right, Row).bottomRight()));
        }
    }
    UpdateOverlays();
    ApplyCaret();
    Model.FrameTaken();
    CaretChanged = false;
}

// Rows of the buffer moved: the pixels of the part in the window move with them; Qt repaints the
// strip the move uncovers (its rows come from outside the window, or are new).
void TCustomComTerminal::ApplyScroll(const TTermDamage& Damage) {
    const int Top = std::max(Damage.ScrollTop(), TopLeftCell.Y);
    const int Bottom = std::min(Damage.ScrollBottom(), TopLeftCell.Y + ViewRows - 1);
    if (Top > Bottom) return;
    const int Moved = Damage.ScrolledRows();
    const int FirstRow = Top - TopLeftCell.Y + 1;
    const int LastRow = Bottom - TopLeftCell.Y + 1;
    const QRect Area(0, (FirstRow - 1) * CellHeight,
                     std::min(viewport()->width(), (Columns() - TopLeftCell.X + 1) * CellWidth),
                     (LastRow - FirstRow + 1) * CellHeight);
    if (std::abs(Moved) > LastRow - FirstRow) {
        viewport()->update(Area);
        return;
    }
    viewport()->scroll(0, Moved * CellHeight, Area);
    // The caret's pixels travel with the picture: their cell is repainted where they land.
    if (PaintedCaret.X > 0 && PaintedCaret.Y >= FirstRow && PaintedCaret.Y <= LastRow) {
        UpdateWindowCell({PaintedCaret.X, PaintedCaret.Y + Moved});
        PaintedCaret = {0, 0};
    }
}

// The caret is looked at once per frame: where it is drawn now against where it should be.
void TCustomComTerminal::ApplyCaret() {
    FollowCaretStyle();
    const TTermPoint Caret = CaretPos();
    const TTermPoint Wanted = CaretShown() ? WindowCellOf(Caret.X, Caret.Y) : TTermPoint{0, 0};
    if (Wanted == PaintedCaret && Caret == Model.FrameCaret() && !CaretChanged) return;
    UpdateWindowCell(PaintedCaret);
    UpdateWindowCell(Wanted);
}

// --- Painting

void TCustomComTerminal::paintEvent(QPaintEvent* Event) {
    // Reached from inside an operation (the transmit lamp processing events while an answer goes out
    // in the middle of a block): the window keeps its pixels (the viewport is opaque) until the end.
    if (BatchDepth > 0) {
        DeferredPaint += Event->region();
        return;
    }
    QPainter Painter(viewport());
    // Pixels that are still waiting for a move would be moved over what is painted now.
    if (Model.Damage().ScrolledRows() != 0) Model.DamageAll();
    ActivePainter = &Painter;
    qtsupport::RunGuarded([&] {
        Painter.setFont(font());
        const QColor Background = ToQColor(Model.ReverseScreen() ? FontColor() : Color());
        for (const QRect& Area : Event->region()) {
            Painter.fillRect(Area, Background);
            if (!Buffer().HasGrid() || IsDesigning()) continue;
            const TTermRect Cells{Area.left() / CellWidth + 1, Area.top() / CellHeight + 1,
                                  std::min(Area.right() / CellWidth + 1, Columns()),
                                  std::min(Area.bottom() / CellHeight + 1, Rows())};
            PaintTerminal(Cells);
        }
        if (IsDesigning()) {
            PaintDesignSample(Painter);
            return;
        }
        PaintSelection(Painter, Event->region());
        // A repainted cell loses the caret drawn on it.
        if (PaintedCaret.X > 0 && Event->region().intersects(WindowCellRect(PaintedCaret.X, PaintedCaret.Y)))
            PaintedCaret = {0, 0};
        if (CaretShown() && Event->region().intersects(CaretRect())) {
            // Inverting shows the character under a block caret.
            Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            Painter.fillRect(CaretRect(), Qt::white);
            Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            PaintedCaret = {CaretPos().X - TopLeftCell.X + 1, CaretPos().Y - TopLeftCell.Y + 1};
        }
        KeepTextBlinking();
    });
    ActivePainter = nullptr;
}

// In a form designer the control shows what text will look like instead of a buffer.
void TCustomComTerminal::PaintDesignSample(QPainter& Painter) {
    Painter.setPen(ToQColor(FontColor()));
    Painter.drawText(QPoint(0, Baseline), QStringLiteral("Serial terminal"));
    Painter.setPen(ToQColor(AltColor()));
    Painter.drawText(QPoint(0, CellHeight + Baseline), QStringLiteral("Bold characters"));
    Painter.fillRect(QRect(0, 2 * CellHeight, CellWidth, 2 * CellHeight), ToQColor(FontColor()));
}

void TCustomComTerminal::PaintTerminal(const TTermRect& Cells) {
    if (!ActivePainter) return;
    std::vector<TComTermChar> Run;
    for (int Row = Cells.Top; Row <= Cells.Bottom; ++Row) {
        const int Y = Row + TopLeftCell.Y - 1;
        if (Y < 1 || Y > Rows()) continue;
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
            if (X < 1 || X > Columns()) {
                EndRun();
                continue;
            }
            const TComTermChar Cell = ShownChar(X, Y);
            if (Cell.Ch == 0) {
                EndRun();
                // The right half of a wide character at the area's left edge: its left half draws it.
                if ((Cell.Flags & kCellWideTail) && Column == Cells.Left && X > 1) {
                    const TComTermChar Head = ShownChar(X - 1, Y);
                    if (Head.Flags & kCellWide) PaintRun(*ActivePainter, Column - 1, Row, &Head, 1);
                }
                continue;
            }
            if (!Run.empty() &&
                (Cell.FrontColor != Run.front().FrontColor || Cell.BackColor != Run.front().BackColor ||
                 Cell.Underline != Run.front().Underline || Cell.Flags != Run.front().Flags ||
                 Cell.Extra != Run.front().Extra))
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
    else if (Column >= 1 && Row >= 1)
        viewport()->update(WindowCellRect(Column, Row));
}

void TCustomComTerminal::PaintRun(QPainter& Painter, int Column, int Row, const TComTermChar* Cells,
                                  int Count) {
    // A run shares its flags: either every character is wide (two cells each) or none is.
    const int CellsEach = (Cells[0].Flags & kCellWide) ? 2 : 1;
    const QRect Box(QPoint((Column - 1) * CellWidth, (Row - 1) * CellHeight),
                    QSize(Count * CellsEach * CellWidth, CellHeight));
    const TCellLook Look = LookOf(Cells[0]);
    Painter.fillRect(Box, Look.Back);
    if (!GlyphFont.isValid()) return;
    if (Look.Glyphs) PaintGlyphs(Painter, Box, Cells, Count, CellsEach, Look.Front);
    PaintLines(Painter, Box, Cells[0], Look.Front);
}

void TCustomComTerminal::PaintGlyphs(QPainter& Painter, const QRect& Box, const TComTermChar* Cells,
                                     int Count, int CellsEach, const QColor& Front) {
    Painter.setPen(Front);
    const std::uint8_t Flags = Cells[0].Flags;
    const int Style = ((Flags & kCellBold) && CellGlyphs.HasBoldFace() ? TCellGlyphs::gsBold : 0) |
                      ((Flags & kCellItalic) ? TCellGlyphs::gsItalic : 0);
    // Each glyph sits at its own cell, whatever the font's advance: the grid never drifts.
    QVector<quint32> Glyphs;
    QVector<QPointF> Positions;
    Glyphs.reserve(Count);
    Positions.reserve(Count);
    for (int Index = 0; Index < Count; ++Index) {
        const TComTermChar& Cell = Cells[Index];
        const QPoint TopLeft(Box.left() + Index * CellsEach * CellWidth, Box.top());
        const std::u32string& Marks = Model.CellExtras().At(Cell.Extra).Marks;
        const quint32 Glyph = GlyphIndex(Cell.Ch);
        // Control codes have no glyph anywhere: they keep the face's box.
        const bool Drawable = Cell.Ch >= 0x20 && (Cell.Ch < 0x7F || Cell.Ch >= 0xA0);
        if (Drawable && (Style != 0 || !Marks.empty() || Glyph == 0)) {
            CellGlyphs.Add(TopLeft, CellsEach, Cell.Ch + Marks, Style);
            continue;
        }
        Glyphs.push_back(Glyph);
        Positions.push_back(QPointF(TopLeft.x(), Box.top() + Baseline));
    }
    CellGlyphs.Flush(Painter, Box);
    if (Glyphs.isEmpty()) return;
    QGlyphRun Run;
    Run.setRawFont(GlyphFont);
    Run.setGlyphIndexes(Glyphs);
    Run.setPositions(Positions);
    Painter.drawGlyphRun(QPointF(0, 0), Run);
    // Bold without a bold face is the glyph drawn again a pixel to the right.
    if ((Flags & kCellBold) && !(Style & TCellGlyphs::gsBold)) Painter.drawGlyphRun(QPointF(1, 0), Run);
}

bool TCustomComTerminal::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        const auto* Help = static_cast<QHelpEvent*>(Event);
        ShowLinkTip(Help->pos(), Help->globalPos());
        return true;
    }
    const bool Handled = QAbstractScrollArea::viewportEvent(Event);
    if (Event->type() == QEvent::Resize) {
        // The pixels of the old size are gone: repaint it all.
        Model.DamageAll();
        RefreshViewExtent();
        ApplyUpdates();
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
    // The device's choice (DECSCUSR) over the user's: a block, an underline or a bar.
    AppliedCaretStyle = Model.CaretStyle();
    if (AppliedCaretStyle > 0)
        CaretHeight_ = AppliedCaretStyle <= 2   ? CellHeight
                       : AppliedCaretStyle <= 4 ? std::max(1, CellHeight / 8)
                                                : CellHeight;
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
    ShowCaret();
}

void TCustomComTerminal::DestroyCaret() {
    if (!CaretCreated_) return;
    UpdateBatch Batch(*this);
    CaretCreated_ = false;
    CaretChanged = true;
    BlinkTimer.stop();
}

// Hiding and showing only count: the caret's pixels are brought up to date once per frame.
void TCustomComTerminal::HideCaret() {
    if (!CaretCreated_) return;
    if (CaretHideCount++ == 0) CaretChanged = true;
}

void TCustomComTerminal::ShowCaret() {
    if (!CaretCreated_ || CaretHideCount == 0) return;
    if (--CaretHideCount == 0) {
        CaretChanged = true;
        RestartBlink();
        if (BatchDepth == 0) FlushUpdates();
    }
}

void TCustomComTerminal::RestartBlink() {
    CaretBlinkOn = true;
    BlinkClock.start();
    const int FlashTime = QApplication::cursorFlashTime();
    // DECSCUSR's even styles are steady.
    const bool Steady = AppliedCaretStyle > 0 && AppliedCaretStyle % 2 == 0;
    if (FlashTime > 0 && !Steady)
        BlinkTimer.start(FlashTime / 2, this);
    else
        BlinkTimer.stop();
}

void TCustomComTerminal::WakeCaret() {
    if (!CaretCreated_ || CaretHideCount != 0) return;
    UpdateBatch Batch(*this);
    if (!CaretBlinkOn) CaretChanged = true;
    RestartBlink();
}

bool TCustomComTerminal::CaretShown() const {
    return CaretCreated_ && CaretHideCount == 0 && CaretBlinkOn && Model.CaretVisible() &&
           HistoryOffset_ == 0;
}

QRect TCustomComTerminal::CaretRect() const {
    if (CaretHeight_ <= 0) return {};
    if (AppliedCaretStyle >= 5) // a bar at the cell's left edge
        return {(CaretPos().X - TopLeftCell.X) * CellWidth, (CaretPos().Y - TopLeftCell.Y) * CellHeight,
                std::max(2, CellWidth / 6), CellHeight};
    return {(CaretPos().X - TopLeftCell.X) * CellWidth,
            (CaretPos().Y - TopLeftCell.Y + 1) * CellHeight - CaretHeight_, CellWidth, CaretHeight_};
}

void TCustomComTerminal::FollowCaretStyle() {
    if (Model.CaretStyle() == AppliedCaretStyle) return;
    if (!CaretCreated_) {
        AppliedCaretStyle = Model.CaretStyle();
        return;
    }
    // The old caret's cell is repainted; the new one is made as focus makes it.
    UpdateWindowCell(PaintedCaret);
    const int HideCount = CaretHideCount;
    CreateTerminalCaret();
    CaretHideCount = HideCount;
    CaretChanged = true;
    RestartBlink();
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
    KeepTextBlinking();
}

void TCustomComTerminal::focusOutEvent(QFocusEvent* Event) {
    DestroyCaret();
    KeepTextBlinking();
    QAbstractScrollArea::focusOutEvent(Event);
}

void TCustomComTerminal::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FrameTimer.timerId()) {
        // Inside an operation the frame waits for its end, which hands the changes over.
        if (BatchDepth == 0) ApplyUpdates();
    } else if (Event->timerId() == BlinkTimer.timerId()) {
        UpdateBatch Batch(*this);
        const bool Tired = CaretBlinkTimeout_ > 0 && BlinkClock.elapsed() >= CaretBlinkTimeout_;
        if (Tired) BlinkTimer.stop(); // shown steadily until the next key, click or data
        CaretBlinkOn = Tired || !CaretBlinkOn;
        CaretChanged = true;
    } else if (Event->timerId() == TextBlinkTimer.timerId()) {
        BlinkText();
    } else if (Event->timerId() == AnswerTimer.timerId()) {
        ReapAnswers();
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
    const int ColumnCount = Columns();
    const int RowCount = Rows();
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
    if (CaretCreated_) UpdateWindowCell(WindowCellOf(CaretPos().X, CaretPos().Y));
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
    return {CellWidth * Columns() + Frame, CellHeight * Rows() + Frame};
}

QSize TCustomComTerminal::sizeHint() const {
    return GridSize();
}
