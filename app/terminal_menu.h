#pragma once
// TTerminalMenu, the terminal's context menu (its PopupMenu; the right button and the menu key show
// it): the home of the program's extras. Each feature adds its items to a section when the program
// starts; the sections show in a fixed order with a line between them, the items of a section in
// the order they were added. The menu is rebuilt from the list each time it opens, so every item's
// text, enabled and checked state follow the program's state then.
//
// Threading: GUI thread only.

#include <QKeySequence>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TCustomComTerminal;

enum class TerminalMenuSection : unsigned char {
    Clipboard, // Copy, Paste, Select All
    Search,    // Find…
    Transfer,  // Send File…, the file-transfer protocols
    Log,       // Start/Stop Log…
    View,      // Time Stamps, Clear Scrollback
    Scripts,   // automation
    Terminal,  // Reset Terminal
};

struct TerminalMenuItem {
    TerminalMenuSection section = TerminalMenuSection::Terminal;
    QString text;          // translated; "&" marks the access key
    QKeySequence shortcut; // shown beside the text; the key itself is handled where it belongs
    std::function<void()> run;
    bool checkable = false;
    // Before the menu shows: may change the action's text, enabled or checked state.
    std::function<void(QAction&)> refresh;
};

class TTerminalMenu {
  public:
    // Becomes the terminal's PopupMenu until destroyed.
    explicit TTerminalMenu(TCustomComTerminal& terminal);
    ~TTerminalMenu();
    TTerminalMenu(const TTerminalMenu&) = delete;
    TTerminalMenu& operator=(const TTerminalMenu&) = delete;

    void Add(TerminalMenuItem item);
    void Add(TerminalMenuSection section, const QString& text, const QKeySequence& shortcut,
             std::function<void()> run, std::function<void(QAction&)> refresh = {}, bool checkable = false) {
        Add(TerminalMenuItem{section, text, shortcut, std::move(run), checkable, std::move(refresh)});
    }
    // The menu as it shows now, built from the items.
    QMenu& Menu();

  private:
    void Rebuild();

    TCustomComTerminal& terminal_;
    std::unique_ptr<QMenu> menu_;
    std::vector<TerminalMenuItem> items_;
};
