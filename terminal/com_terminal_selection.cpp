// The selection's side of the widget: the left button over the model's selection, its text to the
// X selection and the clipboard, and its cells drawn inverted over the painted picture.
#include "terminal/com_terminal_private.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {
// While a drag is past an edge the view moves a row this often.
constexpr int kAutoScrollMilliseconds = 50;
} // namespace

long long TCustomComTerminal::LineOfWindowRow(int Row) const {
    return Model.LinesOffTop() + (Row + TopLeftCell.Y - 1) - HistoryOffset_;
}

TTermTextPoint TCustomComTerminal::TextPointAt(QPoint Position, bool Boundary) const {
    const int Row = std::clamp(Position.y() / CellHeight + 1, 1, std::max(1, ViewRows));
    // A boundary is the nearest edge between two cells, the one before Column.
    const int Shift = Boundary ? CellWidth / 2 : 0;
    const int Column = std::max(0, Position.x() + Shift) / CellWidth + TopLeftCell.X;
    return {LineOfWindowRow(Row), std::clamp(Column, 1, Columns() + (Boundary ? 1 : 0))};
}

QString TCustomComTerminal::SelectedText() const {
    const std::u32string Text = Selection_.Text(Model);
    return QString::fromUcs4(Text.data(), static_cast<qsizetype>(Text.size()));
}

void TCustomComTerminal::CopySelection() {
    FollowSelection(); // data may have come since the last frame
    if (HasSelection()) QApplication::clipboard()->setText(SelectedText(), QClipboard::Clipboard);
}

void TCustomComTerminal::SelectAll() {
    const TTermSelection Old = Selection_;
    Selection_.SelectAll(Model);
    SelectionChanged(Old);
    SelectionRelease();
}

void TCustomComTerminal::ClearSelection() {
    if (!HasSelection()) return;
    const TTermSelection Old = Selection_;
    Selection_.Clear();
    SelectionChanged(Old);
}

void TCustomComTerminal::SelectionPress(const QMouseEvent& Event) {
    const QPoint Position = Event.position().toPoint();
    // Clicks count up to three while each comes soon after the last, near it.
    const bool Again = ClickClock.isValid() && ClickClock.elapsed() < QApplication::doubleClickInterval() &&
                       (Position - LastClick).manhattanLength() < QApplication::startDragDistance();
    ClickCount = Again ? ClickCount % 3 + 1 : 1;
    ClickClock.start();
    LastClick = Position;
    const TTermSelection Old = Selection_;
    const TSelectionUnit Unit = ClickCount == 3   ? TSelectionUnit::Line
                                : ClickCount == 2 ? TSelectionUnit::Word
                                                  : TSelectionUnit::Character;
    if ((Event.modifiers() & Qt::ShiftModifier) && HasSelection() && ClickCount == 1) {
        // Extends in the unit the selection was made in, from where it was pressed.
        Selection_.Extend(Model, TextPointAt(Position, Selection_.Unit() == TSelectionUnit::Character));
    } else {
        Selection_.Start(Model, TextPointAt(Position, Unit == TSelectionUnit::Character), Unit);
    }
    Selecting = true;
    SelectionChanged(Old);
}

void TCustomComTerminal::SelectionDrag(QPoint Position) {
    DragPosition = Position;
    // A drag ends a run of clicks: the next press is a first click.
    if ((Position - LastClick).manhattanLength() >= QApplication::startDragDistance())
        ClickClock.invalidate();
    const TTermSelection Old = Selection_;
    Selection_.Extend(Model, TextPointAt(Position, Selection_.Unit() == TSelectionUnit::Character));
    SelectionChanged(Old);
    const bool PastAnEdge = Position.y() < 0 || Position.y() >= viewport()->height();
    if (PastAnEdge && !AutoScrollTimer) {
        AutoScrollTimer = new QTimer(this);
        connect(AutoScrollTimer, &QTimer::timeout, this, [this] { AutoScroll(); });
    }
    if (AutoScrollTimer) {
        if (PastAnEdge && !AutoScrollTimer->isActive()) AutoScrollTimer->start(kAutoScrollMilliseconds);
        if (!PastAnEdge) AutoScrollTimer->stop();
    }
}

// A row further into the history or the grid, the way the drag went out of the window.
void TCustomComTerminal::AutoScroll() {
    const bool Up = DragPosition.y() < 0;
    QScrollBar* Vertical = verticalScrollBar();
    if (Up && Vertical->value() > Vertical->minimum())
        Vertical->setValue(Vertical->value() - 1);
    else if (!Up && HistoryOffset_ == 0 && Vertical->value() < Vertical->maximum())
        Vertical->setValue(Vertical->value() + 1);
    else
        ScrollHistory(Up ? 1 : -1);
    SelectionDrag(DragPosition);
}

void TCustomComTerminal::SelectionRelease() {
    Selecting = false;
    if (AutoScrollTimer) AutoScrollTimer->stop();
    QClipboard* Clipboard = QApplication::clipboard();
    if (HasSelection() && Clipboard->supportsSelection())
        Clipboard->setText(SelectedText(), QClipboard::Selection);
}

bool TCustomComTerminal::SelectionKey(const QKeyEvent& Event) {
    if (FindKey(Event)) return true;
    const QKeyCombination Pressed = Event.keyCombination();
    if (Pressed != (Qt::CTRL | Qt::SHIFT | Qt::Key_C) && Pressed != (Qt::CTRL | Qt::Key_Insert)) return false;
    CopySelection();
    return true;
}

// The second press of a double click comes as its own event; it counts as a press (for the
// device's reports too).
void TCustomComTerminal::mouseDoubleClickEvent(QMouseEvent* Event) {
    mousePressEvent(Event);
}

// The rows the selection covered before and covers now are painted again.
void TCustomComTerminal::SelectionChanged(const TTermSelection& Old) {
    if (Old.Empty() && !HasSelection()) return;
    const TTermSelection& Either = Old.Empty() ? Selection_ : Old;
    long long First = Either.First().Line, Last = Either.Last().Line;
    if (HasSelection()) {
        First = std::min(First, Selection_.First().Line);
        Last = std::max(Last, Selection_.Last().Line);
    }
    const long long Top = LineOfWindowRow(1);
    const long long FirstRow = std::max<long long>(First - Top + 1, 1);
    const long long LastRow = std::min<long long>(Last - Top + 1, ViewRows);
    if (FirstRow > LastRow) return;
    viewport()->update(QRect(0, static_cast<int>(FirstRow - 1) * CellHeight, viewport()->width(),
                             static_cast<int>(LastRow - FirstRow + 1) * CellHeight));
}

void TCustomComTerminal::FollowSelection() {
    const TTermSelection Old = Selection_;
    if (Selection_.Follow(Model)) SelectionChanged(Old);
}

void TCustomComTerminal::PaintSelection(QPainter& Painter, const QRegion& Region) {
    PaintMatches(Painter, Region);
    if (!HasSelection()) return;
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (int Row = 1; Row <= ViewRows; ++Row) {
        const TTermSpan Span = Selection_.ColumnsOn(LineOfWindowRow(Row), Columns());
        const int Left = std::max(Span.Left - TopLeftCell.X + 1, 1);
        const int Right = std::min(Span.Right - TopLeftCell.X + 1, ViewColumns);
        if (Left > Right) continue;
        const QRect Box(WindowCellRect(Left, Row).topLeft(), WindowCellRect(Right, Row).bottomRight());
        // Only where this paint draws: elsewhere the pixels are inverted already.
        for (const QRect& Area : Region)
            Painter.fillRect(Box & Area, Qt::white);
    }
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
