// The history: rows that scrolled off the top, shown above the screen while the view is scrolled
// back with Shift+PageUp/PageDown or the wheel; received data brings the view back to the screen.
#include "terminal/com_terminal_private.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {
constexpr int kAnglePerNotch = 120; // eighths of a degree in one step of a wheel
} // namespace

void TCustomComTerminal::SetHistory(int Rows) {
    Model.SetHistoryLimit(Rows);
    ScrollHistory(0);
}

void TCustomComTerminal::ScrollHistory(int Rows) {
    const int Wanted = std::clamp(HistoryOffset_ + Rows, 0, Model.History().Size());
    if (Wanted == HistoryOffset_) return;
    UpdateBatch Batch(*this);
    HistoryOffset_ = Wanted;
    CaretChanged = true;
    Model.DamageAll();
}

void TCustomComTerminal::ClearHistory() {
    UpdateBatch Batch(*this);
    ScrollHistory(-HistoryOffset_);
    Model.ClearHistory();
}

void TCustomComTerminal::ResetTerminal() {
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    ScrollHistory(-HistoryOffset_);
    Model.Reset();
}

TComTermChar TCustomComTerminal::ShownChar(int X, int Y) const {
    const int Live = Y - HistoryOffset_;
    if (Live >= 1) return Buffer().GetChar(X, Live);
    const int Back = 1 - Live;
    if (Back > Model.History().Size()) return {};
    const std::vector<TComTermChar>& Line = Model.History().Line(Back);
    return X <= static_cast<int>(Line.size()) ? Line[static_cast<std::size_t>(X - 1)] : TComTermChar{};
}

bool TCustomComTerminal::HistoryKey(const QKeyEvent& Event) {
    const int Key = Event.key();
    if (Model.History().Limit() == 0 || Event.modifiers() != Qt::ShiftModifier ||
        (Key != Qt::Key_PageUp && Key != Qt::Key_PageDown))
        return false;
    // A page is the rows drawn: whole rows of the window, never more than the screen has below the
    // view's top (a window taller than the screen leaves blank pixels, not rows).
    const int RowsInWindow = viewport()->height() / CellHeight;
    const int Page = std::max(1, std::min(RowsInWindow, Rows() - TopLeftCell.Y + 1));
    ScrollHistory(Key == Qt::Key_PageUp ? Page : -Page);
    return true;
}

// Turned up at the top of the screen (or further back), the wheel moves through the history;
// anywhere else it moves the scroll bar as it always did.
void TCustomComTerminal::wheelEvent(QWheelEvent* Event) {
    if (WheelToDevice(*Event)) {
        Event->accept();
        return;
    }
    const int Angle = Event->angleDelta().y();
    const QScrollBar* Vertical = verticalScrollBar();
    const bool IntoHistory = Angle > 0 ? Vertical->value() == Vertical->minimum() : HistoryOffset_ > 0;
    if (Model.History().Size() == 0 || Angle == 0 || !IntoHistory) {
        WheelAngle = 0;
        QAbstractScrollArea::wheelEvent(Event);
        return;
    }
    WheelAngle += Angle;
    const int Notches = WheelAngle / kAnglePerNotch;
    WheelAngle -= Notches * kAnglePerNotch;
    ScrollHistory(Notches * QApplication::wheelScrollLines());
    Event->accept();
}
