#include "transfer/port_transfer.h"

#include "serial/com_async.h"

namespace transfer {

PortTransfer::PortTransfer(TCustomComPort& port, std::unique_ptr<Session> session)
    : port_(port), session_(std::move(session)) {
    InitAsync(write_);
}

PortTransfer::~PortTransfer() {
    try {
        if (writing_) FinishWrite();
    } catch (...) {
        // The port is going or gone; nothing is left to tell.
    }
    DoneAsync(write_);
}

void PortTransfer::Start() {
    session_->Start(Clock::now());
    Flush();
}

void PortTransfer::Received(const char* bytes, size_t count) {
    session_->Receive(std::string_view(bytes, count), Clock::now());
    Flush();
}

void PortTransfer::Poll() {
    session_->Tick(Clock::now());
    Flush();
}

void PortTransfer::Cancel() {
    session_->Cancel();
    Flush();
}

void PortTransfer::Flush() {
    try {
        pending_ += session_->TakeOutput();
        // A stream's next piece is made while the last one is still on its way, so the line never
        // waits for us between them.
        if (pending_.empty() && session_->Streaming()) {
            session_->Pump(Clock::now());
            pending_ += session_->TakeOutput();
        }
        if (writing_) {
            if (!port_.IsAsyncCompleted(write_)) return;
            FinishWrite();
        }
        if (pending_.empty()) return;
        inFlight_ = std::move(pending_);
        pending_.clear();
        port_.WriteAsync(inFlight_.data(), static_cast<int32_t>(inFlight_.size()), write_);
        writing_ = true;
    } catch (const std::exception& error) {
        LineFailed(error);
    }
}

void PortTransfer::FinishWrite() {
    writing_ = false;
    const int32_t written = port_.WaitForAsync(write_);
    // A write cut short by the port's time-outs: the rest goes first next time.
    if (written >= 0 && static_cast<size_t>(written) < inFlight_.size())
        pending_.insert(0, inFlight_, static_cast<size_t>(written));
    inFlight_.clear();
}

void PortTransfer::LineFailed(const std::exception& error) {
    writing_ = false;
    pending_.clear();
    session_->LineFailed(error.what());
}

} // namespace transfer
