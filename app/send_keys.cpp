// Paste and file-send keys, and the keys held while a send runs.
#include "app/send_keys.h"

#include "app/paced_sender.h"
#include "qtsupport/exception_display.h"
#include "terminal/com_terminal.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>

TSendKeys::TSendKeys(TCustomComTerminal* terminal, TPacedSender* sender, QWidget* dialogParent)
    : terminal_(terminal), sender_(sender), dialogParent_(dialogParent) {
    terminal->installEventFilter(this);
    terminal->viewport()->installEventFilter(this);
    sender->OnIdle = [this] {
        terminal_->setFocus(Qt::OtherFocusReason);
        TypeHeldKeys();
    };
}

TSendKeys::~TSendKeys() {
    sender_->OnIdle = nullptr;
}

void TSendKeys::SendFileFromDialog() {
    const QString path = QFileDialog::getOpenFileName(dialogParent_, QStringLiteral("Send a File"), QString(),
                                                      QString(), nullptr, QFileDialog::DontUseNativeDialog);
    // Without a window manager nobody activates the main window again once the dialog has gone.
    terminal_->activateWindow();
    terminal_->setFocus(Qt::OtherFocusReason);
    if (path.isEmpty()) return;
    qtsupport::RunGuarded([&] { sender_->SendFile(path.toLocal8Bit().toStdString()); });
}

bool TSendKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == terminal_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QApplication::clipboard();
        sender_->Paste(
            clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard));
        return true;
    }
    if (watched == terminal_ && event->type() == QEvent::KeyPress)
        return TakeKey(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool TSendKeys::TakeKey(QKeyEvent& event) {
    const QKeyCombination pressed = event.keyCombination();
    if (pressed == (Qt::SHIFT | Qt::Key_Insert) || pressed == (Qt::CTRL | Qt::SHIFT | Qt::Key_V)) {
        sender_->Paste(QApplication::clipboard()->text());
        return true;
    }
    if (pressed == kSendFileKey) {
        SendFileFromDialog();
        return true;
    }
    if (!sender_->Busy() || typingHeld_) return false;
    // As the progress window's Cancel; the keys typed before it still follow.
    if (pressed == QKeyCombination(Qt::Key_Escape)) {
        sender_->Cancel();
        return true;
    }
    held_.push_back(std::make_unique<QKeyEvent>(
        event.type(), event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(),
        event.nativeModifiers(), event.text(), event.isAutoRepeat(), event.count()));
    return true;
}

void TSendKeys::TypeHeldKeys() {
    // Through the terminal's own key handling, in order; a held paste key may start another send,
    // and the keys after it wait for that one.
    typingHeld_ = true;
    size_t typed = 0;
    while (typed < held_.size() && !sender_->Busy())
        QApplication::sendEvent(terminal_, held_[typed++].get());
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(typed));
    typingHeld_ = false;
}
