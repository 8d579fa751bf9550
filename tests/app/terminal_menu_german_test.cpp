// The terminal's context menu in German: run with LANGUAGE=de and LC_ALL=C.UTF-8.
#include "app/program_session.h"
#include "app/terminal_menu.h"
#include "tests/app/app_fixture.h"

#include <QAction>
#include <QMenu>

TEST_F(AppTest, TheTerminalMenuSpeaksGerman) {
    Start();
    TProgramSession session(*Form1);
    session.Start();
    std::vector<std::string> texts;
    // Separators have no text to translate, so they are left out; the order of the items still
    // counts.
    for (const QAction* action : session.TerminalMenu()->Menu().actions())
        if (!action->isSeparator()) texts.push_back(action->text().toStdString());
    // The & marks the access key and is part of the text, so a translation that moves it fails
    // here too. No log is running, which is why the item reads "Protokoll starten..." and not its
    // stop form.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "&Kopieren", "E&infügen", "&Alles auswählen", "&Suchen...", "&Datei senden...",
                         "Mit &XMODEM senden...", "Mit XMODEM-&1K senden...", "Mit &YMODEM senden...",
                         "Mit &ZMODEM senden...", "Mit X&MODEM empfangen...", "Mit Y&MODEM empfangen...",
                         "Mit ZMODEM e&mpfangen...", "&Protokoll starten...", "&Zeitstempel", "&Verlauf löschen",
                         "Skript a&usführen...", "Skript an&halten", "Terminal &zurücksetzen"}));
}
