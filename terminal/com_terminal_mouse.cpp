// The mouse for the device: presses, releases, motion and the wheel go to the model's reports
// while the device asked for them (htop, mc, vim, tmux), Shift keeping every click for the
// terminal's own use; hyperlinks show their target as a tool tip and open on Ctrl+click only.
#include "terminal/com_terminal_private.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

namespace {

constexpr int kAnglePerNotch = 120;

int ButtonNumber(Qt::MouseButton Button) {
    switch (Button) {
    case Qt::LeftButton:
        return 0;
    case Qt::MiddleButton:
        return 1;
    case Qt::RightButton:
        return 2;
    default:
        return -1;
    }
}

// Targets that a browser or a mail program opens; anything else (a file, a command) is not
// opened from text a device sent.
bool OpensSafely(const QUrl& Target) {
    const QString Scheme = Target.scheme().toLower();
    return Target.isValid() && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https") ||
                                Scheme == QLatin1String("ftp") || Scheme == QLatin1String("mailto"));
}

} // namespace

TTermPoint TCustomComTerminal::GridCellAt(QPoint Position) const {
    const int X = std::clamp(Position.x() / std::max(1, CellWidth) + TopLeftCell.X, 1, Columns());
    const int Y = std::clamp(Position.y() / std::max(1, CellHeight) + TopLeftCell.Y, 1, Rows());
    return {X, Y};
}

bool TCustomComTerminal::MouseToDevice(const QMouseEvent& Event, TTermMouseAction Action) {
    // A selection begun with Shift stays the terminal's until its button comes up.
    if (!Model.MouseReporting() || (Event.modifiers() & Qt::ShiftModifier) || Selecting ||
        HistoryOffset_ > 0 || !Buffer().HasGrid())
        return false;
    TTermMouse Mouse;
    Mouse.Action = Action;
    Mouse.Cell = GridCellAt(Event.position().toPoint());
    Mouse.Alt = (Event.modifiers() & Qt::AltModifier) != 0;
    Mouse.Control = (Event.modifiers() & Qt::ControlModifier) != 0;
    if (Action == maMove) {
        // Motion is told once per cell, with the lowest button held.
        if (Mouse.Cell == LastMouseCell) return true;
        Mouse.Button = -1;
        for (const Qt::MouseButton Button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
            if (Event.buttons() & Button) {
                Mouse.Button = ButtonNumber(Button);
                break;
            }
    } else {
        Mouse.Button = ButtonNumber(Event.button());
        if (Mouse.Button < 0) return false;
    }
    LastMouseCell = Mouse.Cell;
    return Model.ReportMouse(Mouse);
}

bool TCustomComTerminal::WheelToDevice(const QWheelEvent& Event) {
    if (!Model.MouseReporting() || (Event.modifiers() & Qt::ShiftModifier) || HistoryOffset_ > 0 ||
        !Buffer().HasGrid())
        return false;
    WheelAngle += Event.angleDelta().y();
    const int Notches = WheelAngle / kAnglePerNotch;
    WheelAngle -= Notches * kAnglePerNotch;
    TTermMouse Mouse;
    Mouse.Action = Notches > 0 ? maWheelUp : maWheelDown;
    Mouse.Cell = GridCellAt(Event.position().toPoint());
    Mouse.Alt = (Event.modifiers() & Qt::AltModifier) != 0;
    Mouse.Control = (Event.modifiers() & Qt::ControlModifier) != 0;
    for (int Step = 0; Step < std::abs(Notches); ++Step)
        Model.ReportMouse(Mouse);
    return true;
}

bool TCustomComTerminal::OpenLinkAt(QPoint Position) {
    if (!Buffer().HasGrid()) return false;
    const TTermPoint Cell = GridCellAt(Position);
    const std::string& Target = Model.CellExtras().At(ShownChar(Cell.X, Cell.Y).Extra).Target;
    if (Target.empty()) return false;
    const QUrl Url(QString::fromStdString(Target), QUrl::StrictMode);
    if (OpensSafely(Url)) QDesktopServices::openUrl(Url);
    return true;
}

bool TCustomComTerminal::ShowLinkTip(QPoint Position, QPoint GlobalPosition) {
    if (!Buffer().HasGrid()) return false;
    const TTermPoint Cell = GridCellAt(Position);
    const std::string& Target = Model.CellExtras().At(ShownChar(Cell.X, Cell.Y).Extra).Target;
    if (Target.empty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(GlobalPosition, QString::fromStdString(Target), viewport());
    return true;
}

void TCustomComTerminal::mousePressEvent(QMouseEvent* Event) {
    WakeCaret();
    if (Event->button() == Qt::LeftButton && TabStop() && isEnabled() && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (Event->button() == Qt::LeftButton && Event->modifiers() == Qt::ControlModifier &&
        OpenLinkAt(Event->position().toPoint())) {
        Event->accept();
        return;
    }
    if (MouseToDevice(*Event, maPress)) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::LeftButton) SelectionPress(*Event);
    QAbstractScrollArea::mousePressEvent(Event);
}

void TCustomComTerminal::mouseReleaseEvent(QMouseEvent* Event) {
    if (MouseToDevice(*Event, maRelease)) {
        Event->accept();
        return;
    }
    if (Selecting && Event->button() == Qt::LeftButton) SelectionRelease();
    QAbstractScrollArea::mouseReleaseEvent(Event);
}

void TCustomComTerminal::mouseMoveEvent(QMouseEvent* Event) {
    if (MouseToDevice(*Event, maMove)) {
        Event->accept();
        return;
    }
    if (Selecting && (Event->buttons() & Qt::LeftButton)) SelectionDrag(Event->position().toPoint());
    QAbstractScrollArea::mouseMoveEvent(Event);
}
