// The popup menu: the right button (or the menu key) shows PopupMenu, after OnContextPopup.
#include "terminal/com_terminal_private.h"

#include <QContextMenuEvent>
#include <QMenu>

void TCustomComTerminal::contextMenuEvent(QContextMenuEvent* Event) {
    bool Handled = false;
    if (OnContextPopup) OnContextPopup(this, Event->pos(), Handled);
    if (Handled || !PopupMenu_) {
        Event->ignore();
        return;
    }
    PopupMenu_->popup(Event->globalPos());
    Event->accept();
}
