#pragma once
// TProgramSession: what one run of the program does beyond its windows, as its options ask: the
// terminal's emulation, the session log, the port named on the command line opened at start, the
// paced sender with its paste and file-send keys, the file the command line sends, and the line's
// automation (the script named on the command line, run when the port opens), and the file transfers
// (XMODEM, YMODEM, ZMODEM).
//
// Threading: GUI thread only.

#include <memory>
#include <string>

class LineSession;
class TForm1;
class TTerminalMenu;
class TPacedSender;
class TSendKeys;
class TSessionLog;
class TFileTransfer;

class TProgramSession {
  public:
    explicit TProgramSession(TForm1& form);
    ~TProgramSession();
    TProgramSession(const TProgramSession&) = delete;
    TProgramSession& operator=(const TProgramSession&) = delete;

    // Runs once the main window has been shown (its settings are loaded then). What fails is shown
    // in a message box and the window carries on, as after a failure the user caused.
    void Start();

    // The session log, or null when none is written.
    TSessionLog* SessionLog() const { return log_.get(); }
    // A log started from the terminal's menu: appended to path, in the format the options ask for.
    // Throws std::system_error naming the file when it cannot be opened.
    void StartLog(const std::string& path);
    void StopLog();
    // The terminal's context menu, where each feature adds its items (in Start).
    TTerminalMenu* TerminalMenu() const { return menu_.get(); }
    TPacedSender* Sender() const { return sender_.get(); }
    TSendKeys* SendKeys() const { return sendKeys_.get(); }
    TFileTransfer* FileTransfer() const { return transfer_.get(); }
    LineSession* Automation() const { return automation_.get(); }

  private:
    void AddMenuItems();
    void StartTransfers();
    void StartLogFromDialog();
    void RunScriptFromDialog();

    TForm1& form_;
    std::unique_ptr<TSessionLog> log_;
    std::unique_ptr<TPacedSender> sender_;
    std::unique_ptr<TSendKeys> sendKeys_;
    std::unique_ptr<LineSession> automation_;
    std::unique_ptr<TTerminalMenu> menu_;
    std::unique_ptr<TFileTransfer> transfer_;
};
