// The calls of the comm driver; its work on the transport and the service thread are in
// comm_driver_io.cpp.
#include "platform/device/comm_driver.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>

namespace platform {

namespace {

// Generous but bounded: a hostile or mistyped size must not take all memory.
constexpr int32_t kLargestInputQueue = 64 << 20;

uint32_t DtrControl(const DeviceControlBlock& block) {
    return (block.Flags & dcb::fDtrControlMask) >> dcb::fDtrControlShift;
}
uint32_t RtsControl(const DeviceControlBlock& block) {
    return (block.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
}

} // namespace

std::unique_ptr<SerialDevice> CommDriver::Create(std::unique_ptr<ByteTransport> transport, int* error) {
    std::unique_ptr<CommDriver> driver(new CommDriver(std::move(transport)));
    const int failure = driver->Start();
    if (error) *error = failure;
    if (failure != 0) return nullptr;
    return driver;
}

CommDriver::CommDriver(std::unique_ptr<ByteTransport> transport) : transport_(std::move(transport)) {}

int CommDriver::Start() {
    serviceWake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    serverWake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    watchWake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    watchSet_.reset(epoll_create1(EPOLL_CLOEXEC));
    if (!serviceWake_.valid() || !serverWake_.valid() || !watchWake_.valid() || !watchSet_.valid())
        return errno;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = watchWake_.get();
    if (epoll_ctl(watchSet_.get(), EPOLL_CTL_ADD, watchWake_.get(), &wake) != 0) return errno;
    if (int failure = transport_->Start(*this)) return failure;
    line_ = transport_->PollDescriptor();
    block_ = transport_->InitialSettings();
    timeouts_.ReadIntervalTimeout = MAXDWORD;
    hasModemLines_ = transport_->HasModemLines();
    if (hasModemLines_) transport_->GetModemStatus(lastModemStatus_);
    serviceThread_ = std::thread([this] { RunService(); });
    return 0;
}

CommDriver::~CommDriver() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        Wake();
        WakeServer();
    }
    if (serviceThread_.joinable()) serviceThread_.join();
    {
        std::unique_lock lock(mutex_);
        // A thread serving its own wait leaves at once now; the transport must outlive it.
        completed_.wait(lock, [this] { return !serving_; });
        for (auto& read : reads_)
            Complete(*read.overlapped, read.done, ECANCELED);
        reads_.clear();
        for (auto& write : writes_)
            Complete(*write.overlapped, write.done, ECANCELED);
        writes_.clear();
        if (waitOverlapped_) {
            *waitMask_ = 0;
            Complete(*waitOverlapped_, 0, ECANCELED);
            waitOverlapped_ = nullptr;
        }
        if (rtsToggleByLine_ && !lost_) transport_->SetRtsToggle(false);
    }
    // Without the lock: the transport's own threads call back into it until they are stopped.
    transport_.reset();
}

int CommDriver::SetCommState(const DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (int failure = transport_->Configure(block)) return failure;
    if (int failure = ApplyLineControl(block)) return failure;
    block_ = block;
    Wake();
    return 0;
}

// DTR and RTS as the control modes ask. The modes a line cannot do are approximated here:
// - DTR handshake: DTR is raised, and dropped while the input queue is full (PauseInput);
// - RTS handshake without CTS output flow: the same with RTS (with CTS flow the line drives RTS);
// - RTS toggle: the line's own direction control where it has one, else RTS raised before each write
//   and dropped once the output has drained (timing as good as the polled drain check, ~5 ms);
// - DSR output flow: output is held while DSR is off (OutputHeldByDsr);
// - DSR sensitivity: bytes received while DSR is off are dropped (StoreReceived).
// XonLim/XoffLim and TxContinueOnXoff have no equivalent: the line throttles by its own buffer.
int CommDriver::ApplyLineControl(const DeviceControlBlock& block) {
    if (!hasModemLines_) return 0;
    const bool ctsFlow = (block.Flags & dcb::fOutxCtsFlow) != 0;
    const uint32_t dtr = DtrControl(block);
    if (int failure = ModemLine(ModemLine::Dtr, dtr != DTR_CONTROL_DISABLE && !inputPaused_)) return failure;
    const uint32_t rts = RtsControl(block);
    const bool wantToggle = rts == RTS_CONTROL_TOGGLE;
    if (wantToggle != rtsToggleByLine_) {
        const int failure = transport_->SetRtsToggle(wantToggle);
        rtsToggleByLine_ = wantToggle && failure == 0;
    }
    if (rts == RTS_CONTROL_HANDSHAKE && ctsFlow) return 0;
    bool rtsOn = false;
    if (rts == RTS_CONTROL_ENABLE)
        rtsOn = true;
    else if (rts == RTS_CONTROL_HANDSHAKE)
        rtsOn = !inputPaused_;
    else if (rts == RTS_CONTROL_TOGGLE)
        rtsOn = rtsRaisedForSend_;
    if (rts == RTS_CONTROL_TOGGLE && rtsToggleByLine_) return 0;
    return ModemLine(ModemLine::Rts, rtsOn);
}

int CommDriver::ModemLine(platform::ModemLine line, bool on) {
    if (!hasModemLines_) return 0;
    const int failure = transport_->SetModemLine(line, on);
    return failure == ENOTSUP ? 0 : failure;
}

int CommDriver::GetCommState(DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    block = block_;
    return 0;
}

int CommDriver::SetCommTimeouts(const CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD &&
        timeouts.ReadTotalTimeoutConstant == MAXDWORD)
        return EINVAL;
    timeouts_ = timeouts;
    return 0;
}

int CommDriver::GetCommTimeouts(CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    timeouts = timeouts_;
    return 0;
}

// The sizes are a recommendation: the queue is never smaller than what the line may deliver between two
// looks at it, and 0 keeps the current size.
int CommDriver::SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (inputQueueSize < 0 || outputQueueSize < 0) return EINVAL;
    if (inputQueueSize > kLargestInputQueue) return ENOMEM;
    if (inputQueueSize > 0) {
        input_.Resize(std::max(static_cast<size_t>(inputQueueSize), kLeastInputQueue));
        rx80Threshold_ = (static_cast<size_t>(inputQueueSize) * 8 + 9) / 10;
    }
    outputQueueSize_ = outputQueueSize;
    if (inputPaused_ && input_.space() > 0) PauseInput(false);
    Wake();
    return 0;
}

int CommDriver::SetCommMask(uint32_t mask) {
    std::lock_guard lock(mutex_);
    mask_ = mask;
    history_ = 0;
    if (waitOverlapped_) {
        *waitMask_ = 0;
        Complete(*waitOverlapped_, 0, 0);
        waitOverlapped_ = nullptr;
        waitMask_ = nullptr;
    }
    if (hasModemLines_ && !lost_) transport_->GetModemStatus(lastModemStatus_);
    nextModemPoll_ = kNever;
    UpdateLineWatch();
    Wake();
    return 0;
}

int CommDriver::GetCommMask(uint32_t& mask) {
    std::lock_guard lock(mutex_);
    mask = mask_;
    return 0;
}

// Keeps working on a lost line, so that an event thread learns of it (EV_ERR) and then simply waits
// until it is stopped instead of spinning on failed waits.
int CommDriver::WaitCommEvent(uint32_t* mask, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (mask == nullptr || waitOverlapped_ != nullptr || mask_ == 0) return EINVAL;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.transferred = 0;
    overlapped.error = 0;
    overlapped.pending = true;
    // What the line holds unread is announced at once.
    if (mask_ & (EV_RXCHAR | EV_RXFLAG | EV_RX80FULL)) PullInput(Clock::now());
    if (history_ != 0) {
        *mask = std::exchange(history_, 0);
        Complete(overlapped, 0, 0);
        return 0;
    }
    waitOverlapped_ = &overlapped;
    waitMask_ = mask;
    if (overlapped.waiterWatches)
        UpdateLineWatch();
    else if (!overlapped.waiterServes)
        Wake();
    return kIoPending;
}

int CommDriver::ReadFile(void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (done) *done = 0;
    if (count != 0 && buffer == nullptr) return EFAULT;
    const Clock::time_point now = Clock::now();
    // A read the queue can satisfy needs nothing from the line (the receive path reads what the count it
    // was just given holds).
    if (input_.size() + spill_.size() < count || !reads_.empty()) PullInput(now);
    // Bytes already received stay readable on a lost line; only an empty queue fails.
    if (lost_ && input_.empty() && spill_.empty() && reads_.empty()) return EIO;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.transferred = 0;
    overlapped.error = 0;
    overlapped.pending = true;
    reads_.push_back(PendingRead{&overlapped, static_cast<uint8_t*>(buffer), count});
    ServeReads(now);
    if (!overlapped.pending) {
        if (done) *done = overlapped.transferred;
        return overlapped.error;
    }
    Wake();
    return kIoPending;
}

int CommDriver::WriteFile(const void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (done) *done = 0;
    if (int failure = DeviceFailure()) return failure;
    if (count != 0 && buffer == nullptr) return EFAULT;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.transferred = 0;
    overlapped.error = 0;
    overlapped.pending = true;
    if (count == 0) {
        Complete(overlapped, 0, 0);
        return 0;
    }
    writes_.push_back(PendingWrite{&overlapped, static_cast<const uint8_t*>(buffer), count});
    // Straight to the line from this thread; only what it cannot take now waits for the service thread.
    WriteAvailable(Clock::now());
    CheckDrained();
    if (!overlapped.pending) {
        if (done) *done = overlapped.transferred;
        return overlapped.error;
    }
    Wake();
    return kIoPending;
}

int CommDriver::GetOverlappedResult(Overlapped& overlapped, uint32_t& transferred, bool wait) {
    std::unique_lock lock(mutex_);
    if (overlapped.pending) {
        if (!wait) return kIoIncomplete;
        if (!serving_ && !stopping_)
            Serve(lock, overlapped);
        else
            completed_.wait(lock, [&] { return !overlapped.pending || (!serving_ && !stopping_); });
        if (overlapped.pending) {
            lock.unlock();
            return GetOverlappedResult(overlapped, transferred, wait);
        }
    }
    transferred = overlapped.transferred;
    return overlapped.error;
}

// Aborts end pending operations with what they have so far and ECANCELED; clears drop the
// queues (the line's and ours) but leave pending operations running.
int CommDriver::PurgeComm(uint32_t flags) {
    std::lock_guard lock(mutex_);
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return EINVAL;
    if (flags & PURGE_TXABORT) {
        for (auto& write : writes_)
            Complete(*write.overlapped, write.done, ECANCELED);
        writes_.clear();
    }
    if (flags & PURGE_RXABORT) {
        for (auto& read : reads_)
            Complete(*read.overlapped, read.done, ECANCELED);
        reads_.clear();
    }
    if (flags & PURGE_TXCLEAR) {
        if (!lost_) transport_->Flush(false, true);
        priorityChar_.reset();
    }
    if (flags & PURGE_RXCLEAR) {
        if (!lost_) transport_->Flush(true, false);
        input_.Clear();
        spill_.clear();
        history_ &= ~EV_RXCHAR;
        if (inputPaused_) PauseInput(false);
        UpdateLineWatch();
    }
    Wake();
    return 0;
}

// Keeps working on a lost line: it is how the port learns CE_IOE, which stays until the device is
// closed (a lost line is a state, not an event one query could clear).
int CommDriver::ClearCommError(uint32_t& errors, CommStatus* status) {
    std::lock_guard lock(mutex_);
    PullInput(Clock::now());
    return ReportStatus(errors, status);
}

// The event wait that announced the data pulled what the line had; a look now would mostly find
// nothing (an empty read per count).
int CommDriver::ClearCommErrorQueued(uint32_t& errors, CommStatus* status) {
    std::lock_guard lock(mutex_);
    if (!(mask_ & (EV_RXCHAR | EV_RXFLAG | EV_RX80FULL))) PullInput(Clock::now());
    return ReportStatus(errors, status);
}

int CommDriver::ReportStatus(uint32_t& errors, CommStatus* status) {
    errors = std::exchange(errors_, 0) | (lost_ ? CE_IOE : 0);
    if (!status) return 0;
    status->InQueue = static_cast<uint32_t>(input_.size() + spill_.size());
    uint32_t unsent = priorityChar_ ? 1 : 0;
    for (const auto& write : writes_)
        unsent += write.count - write.done;
    // Once the line was seen drained after the last write, it holds nothing of ours.
    size_t lineQueue = 0;
    if (!lost_ && drainPending_ && transport_->OutputQueued(lineQueue) == 0)
        unsent += static_cast<uint32_t>(lineQueue);
    status->OutQueue = unsent;
    uint32_t flags = 0;
    if (hasModemLines_ && !lost_ && (block_.Flags & dcb::fOutxCtsFlow) && OutputPending()) {
        uint32_t modem = 0;
        if (transport_->GetModemStatus(modem) == 0 && !(modem & MS_CTS_ON)) flags |= 1u << 0;
    }
    if (dsrHold_) flags |= 1u << 1;
    if (outputSuspended_) flags |= 1u << 3;
    if (priorityChar_) flags |= 1u << 6;
    status->Flags = flags;
    return 0;
}

int CommDriver::GetCommModemStatus(uint32_t& modemStatus) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    modemStatus = 0;
    if (!hasModemLines_) return 0;
    return transport_->GetModemStatus(modemStatus);
}

int CommDriver::EscapeCommFunction(uint32_t function) {
    std::unique_lock lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    switch (function) {
    case SETDTR:
    case CLRDTR:
        return ModemLine(ModemLine::Dtr, function == SETDTR);
    case SETRTS:
    case CLRRTS:
        return ModemLine(ModemLine::Rts, function == SETRTS);
    case SETBREAK:
    case CLRBREAK: {
        const int failure = transport_->SetBreak(function == SETBREAK);
        return failure == ENOTSUP ? 0 : failure;
    }
    case SETXOFF:
    case SETXON: {
        const bool suspend = function == SETXOFF;
        const int failure = transport_->SuspendOutput(suspend);
        if (failure != 0 && failure != ENOTSUP) return failure;
        outputSuspended_ = suspend;
        if (!suspend) WriteAvailable(Clock::now());
        Wake();
        return 0;
    }
    default:
        return EINVAL;
    }
}

// The byte goes out before the rest of pending output (it waits only for bytes the line already has).
int CommDriver::TransmitCommChar(char character) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (priorityChar_) return EBUSY;
    priorityChar_ = static_cast<uint8_t>(character);
    WriteAvailable(Clock::now());
    CheckDrained();
    Wake();
    return 0;
}

int CommDriver::WatchDescriptor() {
    return line_ >= 0 ? watchSet_.get() : -1;
}

void CommDriver::ServeWatch() {
    std::lock_guard lock(mutex_);
    epoll_event ready[2];
    const int count = epoll_wait(watchSet_.get(), ready, 2, 0);
    servingWatch_ = true;
    for (int i = 0; i < count; ++i) {
        if (ready[i].data.fd == watchWake_.get()) {
            uint64_t counter = 0;
            [[maybe_unused]] ssize_t ignored = ::read(watchWake_.get(), &counter, sizeof counter);
            continue;
        }
        if (!lineWatched_ || stopping_) continue;
        const Clock::time_point now = Clock::now();
        if (ready[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) PullInput(now);
        // A hung-up line may still hold bytes: they were pulled above; now it is gone.
        if (!lost_ && (ready[i].events & (EPOLLHUP | EPOLLERR)) && !(ready[i].events & EPOLLIN))
            LoseLine(now);
    }
    servingWatch_ = false;
    UpdateLineWatch();
}

} // namespace platform
