// The paced sender's steps, echo wait and progress window.
#include "app/paced_sender.h"

#include "app/send_plan.h"
#include "platform/runtime/user_file.h"
#include "qtsupport/exception_display.h"
#include "serial/com_port.h"
#include "serial/com_strings.h"
#include "terminal/com_terminal.h"

#include <QApplication>
#include <QProgressDialog>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TPacedSender::TPacedSender(TCustomComTerminal* terminal, SendPacing pacing, QWidget* dialogParent)
    : terminal_(terminal), pacing_(pacing), dialogParent_(dialogParent) {
    stepTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { Step(); });
    writeTimer_.setSingleShot(true);
    connect(&writeTimer_, &QTimer::timeout, this, [this] { CheckWrite(); });
    progressTimer_.setSingleShot(true);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { UpdateProgress(); });
    link_.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
        EchoArrived(buffer, count);
    };
    MoveLink(*this, link_, port_, terminal->ComPort());
}

TPacedSender::~TPacedSender() {
    EndWrite();
    MoveLink(*this, link_, port_, nullptr);
    delete progress_;
    DestroyComponent();
}

void TPacedSender::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    if (operation == platform::opRemove && port_ && component == port_)
        MoveLink(*this, link_, port_, nullptr);
}

void TPacedSender::Send(std::string bytes, const QString& what) {
    if (bytes.empty()) return;
    jobs_.push_back({std::move(bytes), what});
    if (jobs_.size() > 1) return; // follows the one running
    progressTimer_.start(kProgressDelayMs);
    Next(0);
}

void TPacedSender::SendFile(const std::string& path) {
    const platform::UserFile file = platform::OpenUserFile(path, O_RDONLY);
    if (!file.Opened()) throw std::runtime_error("Cannot read " + path + ": " + file.Problem());
    struct stat status {};
    if (::fstat(file.fd.get(), &status) != 0)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxFileSize)
        throw std::runtime_error("Cannot send " + path + ": it is larger than 256 MiB.");
    std::string bytes;
    bytes.reserve(static_cast<size_t>(status.st_size));
    char block[65536];
    for (;;) {
        const ssize_t count = ::read(file.fd.get(), block, sizeof block);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
        if (count == 0) break;
        // A file that grows while it is read stops at the limit too.
        const size_t room = static_cast<size_t>(kMaxFileSize) - bytes.size();
        bytes.append(block, std::min(static_cast<size_t>(count), room));
        if (static_cast<size_t>(count) >= room) break;
    }
    Send(std::move(bytes), QString::fromLocal8Bit(std::filesystem::path(path).filename().string()));
}

void TPacedSender::Paste(const QString& text) {
    const TComTermModel& model = terminal_->TerminalModel();
    if (model.XtermMode()) {
        // UTF-8, and marked as a paste while the device asked for that (bracketed paste).
        const QByteArray utf8 = text.toUtf8();
        // Typed text: the line ends map as the keys' do.
        Send(model.WrapPaste(model.LineEnds.Sent(PasteBytes(
                 std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), terminal_->SendLF()))),
             QStringLiteral("the clipboard"));
        return;
    }
    std::string latin1;
    latin1.reserve(static_cast<size_t>(text.size()));
    // As typed keys: characters an 8-bit line cannot carry are left out.
    for (const QChar c : text)
        if (c.unicode() <= 0xFF) latin1.push_back(static_cast<char>(c.unicode()));
    Send(model.LineEnds.Sent(PasteBytes(latin1, terminal_->SendLF())), QStringLiteral("the clipboard"));
}

void TPacedSender::Cancel() {
    jobs_.clear();
    // A write under way ends first; its completion finishes then.
    if (!write_) Finish();
}

std::size_t TPacedSender::Chunk() const {
    if (!port_) return UnpacedChunk(9600);
    const int rate =
        port_->BaudRate() == brCustom ? port_->CustomBaudRate() : BaudRateValue(port_->BaudRate());
    return UnpacedChunk(rate);
}

void TPacedSender::Next(int delayMs) {
    stepTimer_.start(delayMs);
}

void TPacedSender::Step() {
    waitingForEcho_ = false;
    // A send stays at the front through the pause after its last step, so keys typed meanwhile wait
    // for the echo of its last line too.
    while (!jobs_.empty() && jobs_.front().sent >= jobs_.front().bytes.size())
        jobs_.pop_front();
    if (jobs_.empty()) return Finish();
    Job& job = jobs_.front();
    if (!port_ || !port_->Connected())
        return Stop(QStringLiteral("The port is not open: %1 was not sent.").arg(job.what));
    const std::string_view rest = std::string_view(job.bytes).substr(job.sent);
    const std::size_t length = NextStepLength(rest, pacing_, Chunk());
    step_.assign(rest.substr(0, length));
    stepEndsLine_ = EndsLine(step_, rest.substr(length));
    echoSeen_ = false;
    // Started, not waited for: a line held by flow control must not hold the window.
    try {
        InitAsync(write_);
        port_->WriteStrAsync(step_, write_);
    } catch (...) {
        DoneAsync(write_);
        qtsupport::ShowException(std::current_exception());
        return Stop({});
    }
    CheckWrite();
}

void TPacedSender::CheckWrite() {
    try {
        if (!port_->IsAsyncCompleted(write_)) return writeTimer_.start(kWritePollMs);
        port_->WaitForAsync(write_); // at once now; tells the links of the block
        DoneAsync(write_);
    } catch (...) {
        EndWrite();
        qtsupport::ShowException(std::current_exception());
        return Stop({});
    }
    if (jobs_.empty()) return Finish(); // cancelled meanwhile
    if (terminal_->LocalEcho()) {
        terminal_->HideCaret();
        for (const char c : step_)
            terminal_->PutChar(c);
        terminal_->ShowCaret();
    }
    jobs_.front().sent += step_.size();
    if (progress_) UpdateProgress();
    int delay = pacing_.charDelayMs;
    if (stepEndsLine_) delay += pacing_.lineDelayMs;
    if (stepEndsLine_ && pacing_.waitEcho && !echoSeen_) {
        waitingForEcho_ = true;
        // The echo's time-out; an echo that comes sooner starts the next step at once.
        return Next(std::max(delay, pacing_.echoTimeoutMs));
    }
    Next(delay);
}

void TPacedSender::EndWrite() {
    if (!write_) return;
    // A failed write has ended or is ended here; the record may go only then.
    try {
        if (port_ && !port_->IsAsyncCompleted(write_)) port_->AbortAllAsync();
        if (port_) port_->WaitForAsync(write_);
    } catch (...) {
    }
    DoneAsync(write_);
}

void TPacedSender::EchoArrived(const char* buffer, int32_t count) {
    if (!Busy() || count <= 0) return;
    const std::string_view block(buffer, static_cast<size_t>(count));
    if (block.find_first_of("\r\n") == std::string_view::npos) return;
    echoSeen_ = true;
    // Still the line delay, if there is one, after the echo.
    if (waitingForEcho_) Next(pacing_.charDelayMs + pacing_.lineDelayMs);
    waitingForEcho_ = false;
}

void TPacedSender::Stop(const QString& reason) {
    // Stopped first, so that no progress window comes up while the reason is shown.
    Cancel();
    if (!reason.isEmpty())
        qtsupport::ShowException(std::make_exception_ptr(std::runtime_error(reason.toStdString())));
}

void TPacedSender::Finish() {
    stepTimer_.stop();
    writeTimer_.stop();
    progressTimer_.stop();
    waitingForEcho_ = false;
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (jobs_.empty() && OnIdle) OnIdle();
}

void TPacedSender::UpdateProgress() {
    if (jobs_.empty()) return;
    const Job& job = jobs_.front();
    if (!progress_) {
        progress_ = new QProgressDialog(dialogParent_);
        progress_->setWindowTitle(QStringLiteral("Pelmora"));
        progress_->setWindowModality(Qt::NonModal);
        // The keyboard stays with the terminal; Cancel is for the mouse.
        progress_->setAttribute(Qt::WA_ShowWithoutActivating);
        progress_->setFocusPolicy(Qt::NoFocus);
        progress_->setAutoReset(false);
        progress_->setAutoClose(false);
        progress_->setMinimumDuration(0);
        connect(progress_, &QProgressDialog::canceled, this, [this] { Cancel(); });
        // Where a window system gives the keyboard to the window anyway, what is typed there still goes
        // to the terminal (and waits for the send to end): no child takes the focus, the window hands
        // its keys on.
        for (QWidget* child : progress_->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
        progress_->installEventFilter(this);
    }
    progress_->setLabelText(QStringLiteral("Sending %1…").arg(job.what));
    // In thousandths, so that files beyond an int's range fit.
    progress_->setRange(0, 1000);
    progress_->setValue(
        static_cast<int>(1000.0 * static_cast<double>(job.sent) / static_cast<double>(job.bytes.size())));
    progress_->show();
}

bool TPacedSender::eventFilter(QObject* watched, QEvent* event) {
    if (watched == progress_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        QApplication::sendEvent(terminal_, event);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
