// The popup menu: the right button (or the menu key) shows PopupMenu, after OnContextPopup.
#include "terminal/com_terminal_private.h"

#include <QContextMenuEvent>
#include <QMenu>

void TCustomComTerminal::contextMenuEvent(QContextMenuEvent* Event) {
    // The right button is the device's while it asks for the mouse; Shift keeps it for the menu.
    if (Event->reason() == QContextMenuEvent::Mouse && Model.MouseReporting() &&
        !(Event->modifiers() & Qt::ShiftModifier) && HistoryOffset_ == 0) {
        Event->accept();
        return;
    }
    bool Handled = false;
    if (OnContextPopup) OnContextPopup(this, Event->pos(), Handled);
    if (Handled || !PopupMenu_) {
        Event->ignore();
        return;
    }
    PopupMenu_->popup(Event->globalPos());
    Event->accept();
}
