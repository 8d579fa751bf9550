#pragma once
// TSendKeys: the keys and the mouse button that send through the paced sender, taken from the
// terminal before it sees them: Shift+Insert and Ctrl+Shift+V paste the clipboard, the middle button
// pastes the selection (the clipboard where there is none), Ctrl+Shift+F sends a file chosen in a file
// dialog. While a send runs, keys typed into the terminal are held and typed, in order, once it ends.
// The terminal has the keyboard back after the file dialog and after each send.
//
// Threading: GUI thread only.

#include <QKeySequence>
#include <QObject>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;
class TCustomComTerminal;
class TPacedSender;

class TSendKeys : public QObject {
    Q_OBJECT
  public:
    static constexpr auto kSendFileKey = Qt::CTRL | Qt::SHIFT | Qt::Key_F;

    // Watches the terminal (and its viewport); the file dialog is a child of dialogParent.
    TSendKeys(TCustomComTerminal* terminal, TPacedSender* sender, QWidget* dialogParent);
    ~TSendKeys() override;

    // Asks for a file and sends it.
    void SendFileFromDialog();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool TakeKey(QKeyEvent& event);
    void TypeHeldKeys();

    TCustomComTerminal* terminal_;
    TPacedSender* sender_;
    QWidget* dialogParent_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    bool typingHeld_ = false;
};
