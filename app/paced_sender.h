#pragma once
// TPacedSender: the one path by which pastes and files go to the line, paced as the options say: all
// at once (in slices of about 20 ms of the line, so the window keeps responding), a delay after each
// byte, a delay after each line, or each line only once its echo has come back (or the echo's
// time-out has passed). What is queued while a send runs follows it. A send that takes longer than a
// second shows a progress window with Cancel, which leaves the keyboard to the terminal: keys typed
// meanwhile, also into the progress window, are held by TSendKeys and typed once the send has ended.
//
// Threading: GUI thread only; the port's receive link runs there too.

#include "app/program_options.h"
#include "platform/runtime/component.h"
#include "serial/com_async.h"
#include "serial/com_link.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QWidget;
class TCustomComPort;
class TCustomComTerminal;

class TPacedSender : public QObject, public platform::TComponent {
    Q_OBJECT
  public:
    static constexpr int kProgressDelayMs = 1000;
    static constexpr int kWritePollMs = 1;
    static constexpr std::uintmax_t kMaxFileSize = 256 * 1024 * 1024;

    // The terminal gives the port, its SendLF and local echo; the progress window is a child of
    // dialogParent.
    TPacedSender(TCustomComTerminal* terminal, SendPacing pacing, QWidget* dialogParent);
    ~TPacedSender() override;
    std::string ClassName() const override { return "TPacedSender"; }

    // Queues bytes, sent unchanged; `what` names them in the progress window.
    void Send(std::string bytes, const QString& what);
    // Queues a file's bytes, unchanged; throws (naming the file) when it cannot be read.
    void SendFile(const std::string& path);
    // Queues pasted text, its line breaks as the terminal's Enter key sends them.
    void Paste(const QString& text);
    bool Busy() const { return !jobs_.empty() || write_; }
    // Drops what is left of every queued send.
    void Cancel();

    SendPacing Pacing() const { return pacing_; }
    void SetPacing(const SendPacing& pacing) { pacing_ = pacing; }
    // Bytes of the current send written so far, and its size (0 when idle).
    std::size_t SentOfCurrent() const { return jobs_.empty() ? 0 : jobs_.front().sent; }

    // Runs each time the queue has run empty, sent or cancelled.
    std::function<void()> OnIdle;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    struct Job {
        std::string bytes;
        QString what;
        std::size_t sent = 0;
    };
    void Step();
    // Looks whether the step's write has ended; goes on when it has.
    void CheckWrite();
    // Ends a write under way, as after a failure or when the port goes.
    void EndWrite();
    void Next(int delayMs);
    void EchoArrived(const char* buffer, int32_t count);
    void Stop(const QString& reason);
    void Finish();
    void UpdateProgress();
    std::size_t Chunk() const;

    TCustomComTerminal* terminal_;
    TCustomComPort* port_ = nullptr;
    SendPacing pacing_;
    QWidget* dialogParent_;
    std::deque<Job> jobs_;
    TComLink link_;
    QTimer stepTimer_;
    QTimer writeTimer_;
    PAsync write_ = nullptr; // the step's write while it runs
    std::string step_;
    bool stepEndsLine_ = false;
    QTimer progressTimer_;
    bool waitingForEcho_ = false;
    bool echoSeen_ = false;
    QProgressDialog* progress_ = nullptr;
};
