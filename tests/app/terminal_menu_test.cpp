// The terminal's context menu: the items every feature adds, in their sections, shown by the right
// button; the program's own items and what they do.
#include "app/program_session.h"
#include "app/session_log.h"
#include "app/terminal_menu.h"
#include "session/line_session.h"
#include "tests/app/app_fixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <fstream>

namespace {

// The menu's texts as shown, "-" for a line between sections.
std::vector<std::string> Texts(QMenu& menu) {
    // Keeps the separators, so a test can check where one section ends and the next begins.
    std::vector<std::string> texts;
    for (const QAction* action : menu.actions())
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
}

// Compares the whole text, with its & and dots, and returns the first match or null. A null result
// is how the tests see that an item is absent.
QAction* Item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

TEST(TerminalMenuTest, ItemsShowBySectionInTheOrderAddedAndFollowTheirStateWhenShown) {
    TComTerminal terminal;
    terminal.Loaded();
    using Section = TerminalMenuSection;
    int runs = 0;
    bool enabled = false;
    {
        // Lives in an inner block so that the test can look at the terminal after the menu is
        // destroyed.
        TTerminalMenu menu(terminal);
        EXPECT_EQ(terminal.PopupMenu(), &menu.Menu());
        menu.Add(Section::Terminal, "Reset", {}, [] {});
        // The last argument is run to set the item's state when the menu is built; it reads
        // enabled by reference, so a later change shows at the next build.
        menu.Add(
            Section::Clipboard, "Copy", {}, [] {}, [&](QAction& action) { action.setEnabled(enabled); });
        menu.Add(Section::Transfer, "Send", {}, [&] { ++runs; });
        menu.Add(Section::Clipboard, "Paste", {}, [] {});
        menu.Add(Section::Transfer, "Receive", {}, [] {});
        // Reset was added first but comes last, because the section decides before the order of
        // adding; Copy and Paste stay together although Send was added between them.
        EXPECT_EQ(Texts(menu.Menu()),
                  (std::vector<std::string>{"Copy", "Paste", "-", "Send", "Receive", "-", "Reset"}));
        EXPECT_FALSE(Item(menu.Menu(), "Copy")->isEnabled());

        // The right button rebuilds the menu, so it shows the state of now.
        enabled = true;
        // Built by hand and sent straight to the viewport, which runs the right button's path
        // without a real mouse.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                terminal.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(terminal.viewport(), &click);
        EXPECT_TRUE(click.isAccepted());
        // Looked up again through the terminal, since an action found before the rebuild may no
        // longer be in the menu.
        EXPECT_TRUE(Item(*terminal.PopupMenu(), "Copy")->isEnabled());
        Item(*terminal.PopupMenu(), "Send")->trigger();
        EXPECT_EQ(runs, 1);
        terminal.PopupMenu()->hide();
    }
    EXPECT_EQ(terminal.PopupMenu(), nullptr) << "a menu that went is not shown";
}

TEST_F(AppTest, TheProgramsItemsResetTheTerminalClearTheScrollbackAndStartAndStopALog) {
    WriteSettingsForLine();
    Start();
    // Set before the session starts; the scrollback needs room for the lines that leave the
    // screen.
    Form1->Options.history = 50;
    TProgramSession session(*Form1);
    session.Start();
    QMenu& menu = session.TerminalMenu()->Menu();
    for (const char* text : {"&Copy", "&Paste", "Select &All", "&Find...", "Send &File...", "Start &Log...",
                             "&Time Stamps", "Clear Scroll&back", "&Reset Terminal"})
        EXPECT_NE(Item(menu, text), nullptr) << text;

    TComTerminal& terminal = *Form1->ComTerminal1;
    for (int number = 1; number <= 30; ++number)
        terminal.WriteStr("L" + std::to_string(number) + "\r\n");
    // Leaves bold on and the caret off the first column, so the reset below has something to undo.
    terminal.WriteStr("\x1b[1mlast");
    // Makes sure that lines did scroll off; without them the clearing would be checked on an empty
    // history.
    ASSERT_GT(terminal.TerminalModel().History().Size(), 0);
    Item(menu, "Clear Scroll&back")->trigger();
    EXPECT_EQ(terminal.TerminalModel().History().Size(), 0);
    EXPECT_GT(terminal.Buffer().GetLastLine(), 0) << "the screen stays";

    // Unlike clearing the scrollback, this empties the screen, puts the caret at 1,1 and drops the
    // bold attribute.
    Item(session.TerminalMenu()->Menu(), "&Reset Terminal")->trigger();
    EXPECT_EQ(terminal.Buffer().GetLastLine(), 0);
    EXPECT_EQ(terminal.CaretPos(), (TTermPoint{1, 1}));
    EXPECT_FALSE(terminal.CurrentAttributes().Bold);

    session.StartLog(folder.File("menu.log"));
    ASSERT_NE(session.SessionLog(), nullptr);
    // The same entry changes its text with the log: "Stop &Log" while one runs, "Start &Log..."
    // again afterwards.
    QAction* stop = Item(session.TerminalMenu()->Menu(), "Stop &Log");
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    EXPECT_EQ(session.SessionLog(), nullptr);
    EXPECT_NE(Item(session.TerminalMenu()->Menu(), "Start &Log..."), nullptr);
}

} // namespace

TEST_F(AppTest, StopScriptEndsTheScriptThatRunsAndIsOffWithoutOne) {
    WriteSettingsForLine();
    Start();
    TProgramSession session(*Form1);
    session.Start();
    Form1->ComPort1->Open();
    EXPECT_NE(Item(session.TerminalMenu()->Menu(), "Run &Script..."), nullptr);
    EXPECT_FALSE(Item(session.TerminalMenu()->Menu(), "S&top Script")->isEnabled());
    const std::string path = folder.File("spin.lua");
    // The loop never ends by itself, so only the stop item can make the wait below succeed.
    std::ofstream(path) << "while true do sleep(5) end";
    session.Automation()->RunScript(path);
    QAction* stop = Item(session.TerminalMenu()->Menu(), "S&top Script");
    ASSERT_TRUE(stop->isEnabled());
    stop->trigger();
    // Stopping need not be complete when trigger returns, so the test waits for it while events
    // are served.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.Automation()->ScriptRunning(); }));
}
