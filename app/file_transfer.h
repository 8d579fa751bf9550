#pragma once
// TFileTransfer: XMODEM, YMODEM and ZMODEM over the main window's port, from the terminal's menu,
// its keys and the command line, and ZMODEM starting by itself when the device runs sz (its ZRQINIT)
// or rz (its ZRINIT). While a transfer runs it takes every received byte before the terminal, which
// shows nothing of it, and the session log gets one line saying what was transferred instead of the
// protocol's bytes; the monitor shows the blocks as usual. A progress dialog has Cancel.
//
// Threading: GUI thread only.

#include "transfer/port_transfer.h"
#include "transfer/receive_folder.h"
#include "transfer/zmodem_detect.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCustomComPort;
class TCustomComTerminal;
class TSessionLog;
class TTransferDialog;
class QWidget;

enum class TransferProtocol : unsigned char { Xmodem, Xmodem1K, Ymodem, Zmodem };

class TFileTransfer : public QObject {
  public:
    // receiveFolder: where received files go without asking (auto-start included); unset: asked.
    TFileTransfer(TCustomComPort& port, TCustomComTerminal& terminal, QWidget* dialogParent,
                  std::optional<std::string> receiveFolder, std::function<TSessionLog*()> sessionLog);
    ~TFileTransfer() override;
    TFileTransfer(const TFileTransfer&) = delete;
    TFileTransfer& operator=(const TFileTransfer&) = delete;

    // Each throws std::runtime_error with a message for the user when it cannot start.
    void Send(TransferProtocol protocol, const std::vector<std::string>& paths);
    void Receive(TransferProtocol protocol, const std::string& folder, const std::string& xmodemName = {});
    // The menu's and the keys' forms: they ask for the files or the folder first.
    void SendFromDialog(TransferProtocol protocol);
    void ReceiveFromDialog(TransferProtocol protocol);

    bool Running() const { return transfer_ != nullptr; }
    // The last transfer's result, for the tests.
    const std::string& LastResult() const { return lastResult_; }

    static constexpr auto kSendKey = Qt::CTRL | Qt::SHIFT | Qt::Key_Z;    // ZMODEM send
    static constexpr auto kReceiveKey = Qt::CTRL | Qt::SHIFT | Qt::Key_R; // ZMODEM receive

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Filter(std::string& block);
    void Begin(std::unique_ptr<transfer::Session> session, const QString& title, std::string what,
               std::string early = {});
    void Poll();
    void End();
    void OfferSend();
    std::optional<std::string> AskFolder();
    void CheckOpen() const;

    TCustomComPort& port_;
    TCustomComTerminal& terminal_;
    QWidget* dialogParent_;
    std::optional<std::string> receiveFolder_;
    std::function<TSessionLog*()> sessionLog_;
    transfer::ZmodemDetector detector_;
    std::unique_ptr<transfer::ReceiveFolder> folder_;
    std::unique_ptr<transfer::PortTransfer> transfer_;
    TTransferDialog* dialog_ = nullptr;
    QTimer poll_;
    QTimer held_;           // shows bytes the detector held back when nothing followed them
    bool offering_ = false; // a ZRINIT came: the user is choosing files, the line waits
    std::string early_;     // what arrived while offering
    std::string what_;      // "ZMODEM send of a.bin, b.bin", for the log
    std::chrono::steady_clock::time_point started_;
    std::string lastResult_;
};
