/*
 * Keeps a list of items in section order and turns it into the terminal's context menu afresh for
 * each popup request, or when Menu() asks for it. The constructor hooks the terminal's popup event
 * and the destructor unhooks it, so the terminal must outlive this object. Adding an item only
 * changes the list; the item shows at the next rebuild.
 */
#include "app/terminal_menu.h"

#include "qtsupport/exception_display.h"
#include "terminal/com_terminal.h"

#include <QMenu>
#include <algorithm>

TTerminalMenu::TTerminalMenu(TCustomComTerminal& terminal)
    : terminal_(terminal), menu_(std::make_unique<QMenu>(&terminal)) {
    menu_->setObjectName(QStringLiteral("TerminalMenu"));
    terminal_.SetPopupMenu(menu_.get());
    terminal_.OnContextPopup = [this](platform::TObject*, QPoint, bool&) { Rebuild(); };
}

TTerminalMenu::~TTerminalMenu() {
    terminal_.OnContextPopup = nullptr;
    terminal_.SetPopupMenu(nullptr);
}

void TTerminalMenu::Add(TerminalMenuItem item) {
    // After the last of its section: the list stays in section order.
    const auto after = std::upper_bound(
        items_.begin(), items_.end(), item.section,
        [](TerminalMenuSection section, const TerminalMenuItem& other) { return section < other.section; });
    items_.insert(after, std::move(item));
}

QMenu& TTerminalMenu::Menu() {
    Rebuild();
    return *menu_;
}

void TTerminalMenu::Rebuild() {
    menu_->clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TerminalMenuItem& item = items_[i];
        if (i > 0 && items_[i - 1].section != item.section) menu_->addSeparator();
        QAction* action = menu_->addAction(item.text);
        action->setShortcut(item.shortcut);
        // The key works where it belongs (the terminal's own handling); the menu only names it.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setCheckable(item.checkable);
        if (item.refresh) item.refresh(*action);
        // The action holds its own copy of run, so a later Add that moves items about in the
        // vector does not leave it dangling.
        QObject::connect(action, &QAction::triggered, menu_.get(),
                         [run = item.run] { qtsupport::RunGuarded([&] { run(); }); });
    }
}
