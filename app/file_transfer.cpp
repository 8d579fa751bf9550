// File transfer over the main window's port: starting, the received bytes' path, the progress.
#include "app/file_transfer.h"

#include "app/session_log.h"
#include "app/transfer_dialog.h"
#include "qtsupport/exception_display.h"
#include "serial/com_port.h"
#include "terminal/com_terminal.h"
#include "transfer/send_files.h"
#include "transfer/xmodem_receiver.h"
#include "transfer/xmodem_sender.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <filesystem>
#include <stdexcept>

namespace {

// Zmodem leaves the switch for the last return, so every path returns a name while the switch
// still lists each enumerator.
const char* Name(TransferProtocol protocol) {
    switch (protocol) {
    case TransferProtocol::Xmodem:
        return "XMODEM";
    case TransferProtocol::Xmodem1K:
        return "XMODEM-1K";
    case TransferProtocol::Ymodem:
        return "YMODEM";
    case TransferProtocol::Zmodem:
        break;
    }
    return "ZMODEM";
}

// Puts the separator before every name but the first: a.bin and b.bin give "a.bin, b.bin", and an
// empty list gives an empty text.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

TFileTransfer::TFileTransfer(TCustomComPort& port, TCustomComTerminal& terminal, QWidget* dialogParent,
                             std::optional<std::string> receiveFolder,
                             std::function<TSessionLog*()> sessionLog)
    : port_(port), terminal_(terminal), dialogParent_(dialogParent), receiveFolder_(std::move(receiveFolder)),
      sessionLog_(std::move(sessionLog)) {
    // The filter edits the block in place: what it leaves there is what the terminal goes on to
    // show.
    terminal_.ReceiveFilter = [this](std::string& block) { Filter(block); };
    terminal_.installEventFilter(this);
    poll_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, [this] { qtsupport::RunGuarded([this] { Poll(); }); });
    held_.setSingleShot(true);
    connect(&held_, &QTimer::timeout, this, [this] {
        // A transfer or an offer may have begun since the timer was started; the held bytes are
        // then not put on the screen.
        if (!transfer_ && !offering_) terminal_.WriteStr(detector_.TakeHeld());
    });
}

TFileTransfer::~TFileTransfer() {
    // The filter captures this object, so it is removed before anything is torn down. The terminal
    // is held by reference and must still exist here.
    terminal_.ReceiveFilter = nullptr;
    if (transfer_) {
        transfer_->Cancel();
        transfer_.reset();
    }
}

// --- Received bytes, before the terminal sees them

void TFileTransfer::Filter(std::string& block) {
    // The order of the tests decides who owns the bytes: a running transfer first, then an offer
    // waiting for the user, and only then the detector. In the first two cases the block is
    // emptied, so the terminal shows nothing.
    if (transfer_) {
        transfer_->Received(block.data(), block.size());
        block.clear();
        return;
    }
    if (offering_) {
        early_ += block;
        block.clear();
        return;
    }
    transfer::ZmodemDetector::Result found = detector_.Feed(block);
    block = std::move(found.show);
    // Each block that leaves something held restarts the 100 ms, so the bytes are released only
    // after the line has paused that long.
    if (detector_.Holding()) held_.start(100);
    switch (found.found) {
    case transfer::ZmodemDetector::Found::Nothing:
        return;
    case transfer::ZmodemDetector::Found::SenderStarted:
        // Started from inside the port's hand-over: what follows goes through the session.
        early_ = std::move(found.header);
        // Set before the timer fires, so that blocks arriving in between are already collected in
        // early_ instead of reaching the detector.
        offering_ = true;
        QTimer::singleShot(0, this, [this] {
            qtsupport::RunGuarded([this] {
                // What the sender says while the user chooses waits in early_.
                const std::optional<std::string> folder = receiveFolder_ ? receiveFolder_ : AskFolder();
                offering_ = false;
                // Takes the collected bytes and leaves early_ empty for the next offer, whichever
                // way this one ends.
                std::string early = std::exchange(early_, {});
                if (!folder) {
                    port_.WriteStr(std::string(transfer::AbortSequence()));
                    return;
                }
                Receive(TransferProtocol::Zmodem, *folder);
                // Receive already polls once and may have ended the transfer, hence the test. The
                // collected bytes begin with the header the detector took out, so the session sees
                // the sender's opening in its original order.
                if (transfer_) transfer_->Received(early.data(), early.size());
            });
        });
        return;
    case transfer::ZmodemDetector::Found::ReceiverWaiting:
        early_ = std::move(found.header);
        offering_ = true;
        QTimer::singleShot(0, this, [this] { qtsupport::RunGuarded([this] { OfferSend(); }); });
        return;
    }
}

// The device's rz waits: the user picks what to send, or the receiver is told to stop.
void TFileTransfer::OfferSend() {
    const QStringList paths =
        QFileDialog::getOpenFileNames(dialogParent_, QStringLiteral("ZMODEM: Send Files"), QString(),
                                      QString(), nullptr, QFileDialog::DontUseNativeDialog);
    // The file dialog runs its own event loop, so Filter goes on collecting until it closes; only
    // then is the offer over.
    offering_ = false;
    std::string early = std::exchange(early_, {});
    if (paths.isEmpty()) {
        port_.WriteStr(std::string(transfer::AbortSequence()));
        return;
    }
    std::vector<std::string> files;
    for (const QString& path : paths)
        files.push_back(path.toLocal8Bit().toStdString());
    Send(TransferProtocol::Zmodem, files);
    if (transfer_) transfer_->Received(early.data(), early.size());
}

// --- Starting

void TFileTransfer::CheckOpen() const {
    // Called before a dialog opens and again when the transfer starts, because the port or the
    // running state can change while the user is choosing.
    if (transfer_) throw std::runtime_error("A file transfer is running already");
    if (!port_.Connected()) throw std::runtime_error("Open the port first: a file transfer needs the line");
}

// Opens the files, checks their number against the protocol, builds the matching session and hands
// it to Begin. Everything that can be refused is refused before Begin, so a failure here leaves no
// dialog and no paused log behind.
void TFileTransfer::Send(TransferProtocol protocol, const std::vector<std::string>& paths) {
    CheckOpen();
    std::string why;
    std::vector<std::unique_ptr<transfer::SendFile>> files = transfer::OpenSendFiles(paths, why);
    if (files.empty()) throw std::runtime_error(why);
    const bool batch = protocol == TransferProtocol::Ymodem || protocol == TransferProtocol::Zmodem;
    if (!batch && files.size() != 1)
        throw std::runtime_error(std::string(Name(protocol)) + " sends one file");
    // The names are copied now because the files are moved into the session below, while the log
    // text still needs them.
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file->Name());
    std::unique_ptr<transfer::Session> session;
    if (protocol == TransferProtocol::Zmodem)
        session = std::make_unique<transfer::ZmodemSender>(std::move(files));
    else
        session = std::make_unique<transfer::XmodemSender>(batch, protocol == TransferProtocol::Xmodem1K,
                                                           std::move(files));
    Begin(std::move(session), QStringLiteral("%1: Sending").arg(QLatin1String(Name(protocol))),
          std::string(Name(protocol)) + " send of " + Joined(names));
}

void TFileTransfer::Receive(TransferProtocol protocol, const std::string& folder,
                            const std::string& xmodemName) {
    CheckOpen();
    // Kept in a member because the session is built on it. End drops the transfer before the
    // folder, and the folder is declared before transfer_, so destruction follows the same order.
    folder_ = std::make_unique<transfer::ReceiveFolder>(folder);
    std::unique_ptr<transfer::Session> session;
    if (protocol == TransferProtocol::Zmodem)
        session = std::make_unique<transfer::ZmodemReceiver>(*folder_);
    else
        session = std::make_unique<transfer::XmodemReceiver>(protocol == TransferProtocol::Ymodem, *folder_,
                                                             xmodemName);
    Begin(std::move(session), QStringLiteral("%1: Receiving").arg(QLatin1String(Name(protocol))),
          std::string(Name(protocol)) + " receive into " + folder);
}

// Returns nothing when the user cancels, which callers must tell apart from a folder. The dialog
// starts in the preset receive folder if there is one, otherwise in the current directory.
std::optional<std::string> TFileTransfer::AskFolder() {
    const QString start = receiveFolder_ ? QString::fromLocal8Bit(*receiveFolder_) : QDir::currentPath();
    const QString folder =
        QFileDialog::getExistingDirectory(dialogParent_, QStringLiteral("Receive Into"), start,
                                          QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    terminal_.activateWindow();
    if (folder.isEmpty()) return std::nullopt;
    return folder.toLocal8Bit().toStdString();
}

void TFileTransfer::SendFromDialog(TransferProtocol protocol) {
    CheckOpen();
    const bool batch = protocol == TransferProtocol::Ymodem || protocol == TransferProtocol::Zmodem;
    const QString title = QStringLiteral("%1: Send").arg(QLatin1String(Name(protocol)));
    QStringList paths;
    // Only the batch protocols may pick several files; the others get the single-file dialog, so
    // the one-file check in Send cannot fail from here.
    if (batch) {
        paths = QFileDialog::getOpenFileNames(dialogParent_, title, QString(), QString(), nullptr,
                                              QFileDialog::DontUseNativeDialog);
    } else {
        const QString path = QFileDialog::getOpenFileName(dialogParent_, title, QString(), QString(), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty()) paths.push_back(path);
    }
    terminal_.activateWindow();
    terminal_.setFocus(Qt::OtherFocusReason);
    if (paths.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& path : paths)
        files.push_back(path.toLocal8Bit().toStdString());
    Send(protocol, files);
}

void TFileTransfer::ReceiveFromDialog(TransferProtocol protocol) {
    CheckOpen();
    const std::optional<std::string> folder = AskFolder();
    if (!folder) return;
    std::string name;
    if (protocol == TransferProtocol::Xmodem || protocol == TransferProtocol::Xmodem1K) {
        // XMODEM names no file: the user does.
        bool ok = false;
        name = QInputDialog::getText(dialogParent_, QStringLiteral("XMODEM: Receive"),
                                     QStringLiteral("File name:"), QLineEdit::Normal,
                                     QStringLiteral("received.bin"), &ok)
                   .toLocal8Bit()
                   .toStdString();
        if (!ok || name.empty()) return;
    }
    Receive(protocol, *folder, name);
}

// Common start of both directions: takes over the session, notes and pauses the log, replaces the
// dialog, then starts the protocol and polls at once. That first Poll arms the timer, or ends the
// transfer if it is already done, so callers must test transfer_ afterwards.
void TFileTransfer::Begin(std::unique_ptr<transfer::Session> session, const QString& title, std::string what,
                          std::string early) {
    transfer_ = std::make_unique<transfer::PortTransfer>(port_, std::move(session));
    what_ = std::move(what);
    started_ = std::chrono::steady_clock::now();
    if (TSessionLog* log = sessionLog_()) {
        log->Note("Pelmora: " + what_ + " started");
        log->SetPaused(true);
    }
    // End leaves the previous dialog in place with its result, so it is removed only when the next
    // transfer begins; on the first one the pointer is null.
    delete dialog_;
    dialog_ = new TTransferDialog(dialogParent_, title);
    dialog_->OnCancel = [this] {
        // The dialog outlives the transfer, so Cancel can still be called when there is nothing
        // left to cancel.
        if (transfer_) transfer_->Cancel();
    };
    dialog_->show();
    transfer_->Start();
    if (!early.empty()) transfer_->Received(early.data(), early.size());
    Poll();
}

// --- Running

void TFileTransfer::Poll() {
    if (!transfer_) return;
    transfer_->Poll();
    // End destroys the transfer, so nothing after it may touch transfer_, and the single-shot
    // timer is not started again.
    if (transfer_->Done()) return End();
    if (dialog_) dialog_->Show(transfer_->State(), started_);
    // A stream wants the loop's next turn; otherwise the time-outs want a tenth of a second at most.
    poll_.start(transfer_->Busy() ? 0 : 20);
}

// The session belongs to transfer_, so the result, the log line and the dialog's last state are
// all taken from it before the reset below.
void TFileTransfer::End() {
    const transfer::Session& session = transfer_->State();
    std::string result = session.Message();
    for (const transfer::FileReport& file : session.Files())
        if (!file.path.empty()) result += "\n" + file.path;
    lastResult_ = result;
    if (TSessionLog* log = sessionLog_()) {
        // Logging is resumed before the closing note is written, mirroring Begin, which notes
        // first and pauses after. The note reads like "ZMODEM send of a.bin", the session's
        // message, then "a.bin (120 bytes)".
        log->SetPaused(false);
        std::string files;
        for (const transfer::FileReport& file : session.Files())
            files += (files.empty() ? "" : ", ") + file.name + " (" + std::to_string(file.bytes) + " bytes)";
        log->Note("Pelmora: " + what_ + ": " + session.Message() + (files.empty() ? "" : ": " + files));
    }
    if (dialog_) {
        dialog_->Show(session, started_);
        dialog_->Ended(QString::fromLocal8Bit(result));
    }
    transfer_.reset();
    folder_.reset();
    terminal_.setFocus(Qt::OtherFocusReason);
}

// Returning true swallows the key, so the terminal does not handle it as typing; every other event
// passes through.
bool TFileTransfer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &terminal_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Includes the modifiers, so Escape together with Shift is not taken for a cancel.
    const QKeyCombination pressed = static_cast<QKeyEvent*>(event)->keyCombination();
    if (pressed == kSendKey) {
        qtsupport::RunGuarded([this] { SendFromDialog(TransferProtocol::Zmodem); });
        return true;
    }
    if (pressed == kReceiveKey) {
        qtsupport::RunGuarded([this] { ReceiveFromDialog(TransferProtocol::Zmodem); });
        return true;
    }
    // Escape cancels a running transfer, as the dialog's Cancel.
    if (transfer_ && pressed == QKeyCombination(Qt::Key_Escape)) {
        // Only requests the end: transfer_ stays set until Poll finds the session done and calls
        // End.
        transfer_->Cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
