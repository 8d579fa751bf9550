// The comm driver's work on its transport, the service thread and a waiting thread's own polling; all
// of it runs with the driver's lock held.
#include "platform/device/comm_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kDrainPollPeriod = std::chrono::milliseconds(5);
constexpr auto kDsrPollPeriod = std::chrono::milliseconds(10);
constexpr auto kModemPollPeriod = std::chrono::milliseconds(50);
constexpr uint32_t kLineEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
constexpr uint32_t kLineErrors = CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER | CE_IOE;
constexpr size_t kReceiveBlock = 64 * 1024;
constexpr size_t kTtyReadChunk = 4095;

void Signal(int wake) {
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on EAGAIN.
    [[maybe_unused]] ssize_t ignored = ::write(wake, &one, sizeof one);
}

} // namespace

void CommDriver::LineEvents(uint32_t events, uint32_t errors) {
    std::lock_guard lock(mutex_);
    errors_ |= errors;
    Raise(events);
}

// Done at once in the caller's thread, so that what a transport learns reaches the waiters before
// its call returns.
void CommDriver::Changed() {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    const Clock::time_point now = Clock::now();
    // A watcher sees only the descriptor, which this news did not make readable.
    if (WantsInput() || lineWatched_) PullInput(now);
    Work(now);
    Wake();
}

void CommDriver::Complete(Overlapped& overlapped, uint32_t transferred, int error) {
    overlapped.transferred = transferred;
    overlapped.error = error;
    overlapped.pending = false;
    if (overlapped.event) overlapped.event->Set();
    completed_.notify_all();
    // The thread waiting for it sleeps in poll(), not on the condition.
    if (&overlapped == served_ && std::this_thread::get_id() != server_) WakeServer();
    // And a watching one in its event loop, unless it is in here serving its watch.
    if (overlapped.waiterWatches && !servingWatch_) Signal(watchWake_.get());
}

void CommDriver::Raise(uint32_t events) {
    history_ |= events & mask_;
    if (waitOverlapped_ && history_ != 0) {
        *waitMask_ = std::exchange(history_, 0);
        Complete(*std::exchange(waitOverlapped_, nullptr), 0, 0);
        waitMask_ = nullptr;
        UpdateLineWatch();
    }
}

void CommDriver::UpdateLineWatch() {
    const bool wanted = waitOverlapped_ && waitOverlapped_->waiterWatches && !lost_ && !stopping_ &&
                        input_.space() > 0 && spill_.empty() &&
                        (mask_ & (EV_RXCHAR | EV_RXFLAG | EV_RX80FULL));
    if (wanted == lineWatched_) return;
    epoll_event line{};
    line.events = EPOLLIN;
    line.data.fd = line_;
    if (epoll_ctl(watchSet_.get(), wanted ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, line_, &line) == 0 || !wanted)
        lineWatched_ = wanted;
}

// Whoever polls the line must see what a call changed: the service thread, or the thread serving
// its own wait.
void CommDriver::Wake() {
    WakeService();
    WakeServer();
}

void CommDriver::WakeService() {
    Signal(serviceWake_.get());
}

void CommDriver::WakeServer() {
    if (serving_) Signal(serverWake_.get());
}

void CommDriver::StartRead(PendingRead& read, Clock::time_point now) {
    read.started = true;
    const CommTimeouts& t = timeouts_;
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
        t.ReadTotalTimeoutConstant == 0) {
        read.mode = ReadMode::Immediate;
        return;
    }
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD) {
        // Whatever is queued at once; else wait up to the constant for the first byte.
        read.mode = ReadMode::FirstByte;
        read.totalDeadline = now + std::chrono::milliseconds(t.ReadTotalTimeoutConstant);
        return;
    }
    read.mode = ReadMode::Timed;
    const uint64_t total = uint64_t{t.ReadTotalTimeoutMultiplier} * read.count + t.ReadTotalTimeoutConstant;
    if (total != 0) read.totalDeadline = now + std::chrono::milliseconds(total);
    if (t.ReadIntervalTimeout != MAXDWORD) read.interval = t.ReadIntervalTimeout;
}

bool CommDriver::ReadFinished(const PendingRead& read, Clock::time_point now) const {
    if (read.done == read.count || read.mode == ReadMode::Immediate) return true;
    if (read.mode == ReadMode::FirstByte && read.done > 0) return true;
    if (now >= read.totalDeadline) return true;
    return read.done > 0 && now >= read.intervalDeadline;
}

// Reads are served in the order they were started; a read waits behind the one before it.
void CommDriver::ServeReads(Clock::time_point now) {
    bool consumed = false;
    while (!reads_.empty()) {
        PendingRead& read = reads_.front();
        if (!read.started) StartRead(read, now);
        size_t got = 0;
        for (;;) {
            const size_t part =
                input_.Pop(std::span<uint8_t>(read.buffer + read.done + got, read.count - read.done - got));
            got += part;
            if (part == 0 || !TakeSpill()) break;
        }
        if (got > 0) {
            consumed = true;
            read.done += static_cast<uint32_t>(got);
            if (read.interval != 0) read.intervalDeadline = now + std::chrono::milliseconds(read.interval);
        }
        int error = 0;
        if (!ReadFinished(read, now)) {
            if (!lost_) break;
            // Nothing more will come: hand over what arrived, fail only an empty read.
            error = read.done > 0 ? 0 : EIO;
        }
        Complete(*read.overlapped, read.done, error);
        reads_.pop_front();
    }
    if (!consumed) return;
    TakeSpill();
    // What the pending "data received" announced has been read: the next one comes with new data.
    if (input_.empty() && spill_.empty()) history_ &= ~EV_RXCHAR;
    if (inputPaused_ && input_.space() > 0 && spill_.empty()) {
        PauseInput(false);
        Wake();
    }
    UpdateLineWatch();
}

// The handshake lines of the user-space modes follow the input queue: off while it is full.
void CommDriver::PauseInput(bool paused) {
    inputPaused_ = paused;
    if (!hasModemLines_ || lost_) return;
    const uint32_t dtr = (block_.Flags & dcb::fDtrControlMask) >> dcb::fDtrControlShift;
    const uint32_t rts = (block_.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
    if (dtr == DTR_CONTROL_HANDSHAKE) ModemLine(ModemLine::Dtr, !paused);
    if (rts == RTS_CONTROL_HANDSHAKE && !(block_.Flags & dcb::fOutxCtsFlow))
        ModemLine(ModemLine::Rts, !paused);
}

// Takes what the line has, as far as the queue has room: with a full queue the bytes stay in the line,
// whose flow control (where enabled) then holds the sender, so nothing is lost.
void CommDriver::PullInput(Clock::time_point now) {
    if (receiveBlock_.empty()) receiveBlock_.resize(kReceiveBlock);
    while (!lost_ && !stopping_ && input_.space() > 0 && spill_.empty()) {
        const size_t want = std::min(input_.space(), receiveBlock_.size());
        const TransportReceived got = transport_->Receive(std::span<uint8_t>(receiveBlock_.data(), want));
        if (got.errors || got.events) {
            errors_ |= got.errors;
            Raise(got.events | ((got.errors & kLineErrors) ? EV_ERR : 0) |
                  ((got.errors & CE_BREAK) ? EV_BREAK : 0));
        }
        if (got.bytes > 0) StoreReceived(std::span<uint8_t>(receiveBlock_.data(), got.bytes));
        if (got.error == EAGAIN) break;
        if (got.error != 0) {
            LoseLine(now);
            break;
        }
        // A short read means the line is empty for now, except one of exactly what a tty hands out at
        // once (its line buffer less one byte), which may leave more behind.
        if (got.bytes < want && got.bytes != kTtyReadChunk) break;
    }
    if (!lost_ && (input_.space() == 0 || !spill_.empty()) && !inputPaused_) PauseInput(true);
    ServeReads(now);
    UpdateLineWatch();
}

// What the queue cannot take waits here (the queue shrank, or a stray marker made a block longer): it
// is received data, so it is kept rather than dropped.
bool CommDriver::TakeSpill() {
    if (spill_.empty()) return false;
    const size_t moved =
        input_.Push(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(spill_.data()), spill_.size()));
    spill_.erase(0, moved);
    return moved > 0;
}

void CommDriver::StoreReceived(std::span<uint8_t> received) {
    if ((block_.Flags & dcb::fDsrSensitivity) && hasModemLines_ && !DsrOn()) return;
    if (block_.Flags & dcb::fNull)
        received = received.first(static_cast<size_t>(
            std::remove(received.begin(), received.end(), uint8_t{0}) - received.begin()));
    if (received.empty()) return;
    const size_t before = input_.size();
    const size_t stored = input_.Push(received);
    uint32_t events = EV_RXCHAR;
    if (stored < received.size())
        spill_.append(reinterpret_cast<const char*>(received.data()) + stored, received.size() - stored);
    // Scanned only when someone waits for it.
    if ((mask_ & EV_RXFLAG) &&
        std::memchr(received.data(), static_cast<unsigned char>(block_.EvtChar), received.size()))
        events |= EV_RXFLAG;
    if (before < rx80Threshold_ && input_.size() >= rx80Threshold_) events |= EV_RX80FULL;
    Raise(events);
}

bool CommDriver::DsrOn() {
    uint32_t modem = 0;
    return transport_->GetModemStatus(modem) == 0 && (modem & MS_DSR_ON);
}

bool CommDriver::OutputHeldByDsr() {
    dsrHold_ = false;
    if (!(block_.Flags & dcb::fOutxDsrFlow) || !hasModemLines_) return false;
    dsrHold_ = !DsrOn();
    return dsrHold_;
}

void CommDriver::WriteAvailable(Clock::time_point now) {
    while (!lost_ && !outputSuspended_ && OutputPending()) {
        size_t sent = 0;
        int failure = 0;
        if (priorityChar_) {
            const uint8_t byte = *priorityChar_;
            failure = transport_->Send(std::span<const uint8_t>(&byte, 1), &sent);
            if (sent == 1) {
                priorityChar_.reset();
                drainPending_ = true;
                continue;
            }
        } else {
            PendingWrite& write = writes_.front();
            if (!write.started) {
                write.started = true;
                const uint64_t total = uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * write.count +
                                       timeouts_.WriteTotalTimeoutConstant;
                if (total != 0) write.deadline = now + std::chrono::milliseconds(total);
                const uint32_t rts = (block_.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
                if (rts == RTS_CONTROL_TOGGLE && !rtsToggleByLine_ && !rtsRaisedForSend_ && hasModemLines_) {
                    ModemLine(ModemLine::Rts, true);
                    rtsRaisedForSend_ = true;
                }
            }
            if (OutputHeldByDsr()) return;
            failure = transport_->Send(
                std::span<const uint8_t>(write.buffer + write.done, write.count - write.done), &sent);
            if (sent > 0) {
                write.done += static_cast<uint32_t>(sent);
                drainPending_ = true;
                if (write.done == write.count) {
                    Complete(*write.overlapped, write.count, 0);
                    writes_.pop_front();
                }
                continue;
            }
        }
        if (failure == 0 || failure == EAGAIN || failure == EINTR) return;
        LoseLine(now);
        return;
    }
}

// A write that runs out of time ends with the count it got out, without an error.
void CommDriver::ExpireWrites(Clock::time_point now) {
    while (!writes_.empty() && writes_.front().started && now >= writes_.front().deadline) {
        PendingWrite& write = writes_.front();
        Complete(*write.overlapped, write.done, 0);
        writes_.pop_front();
    }
}

// Lines send no "transmitter empty" news: once everything is handed over, the line's queue and
// transmitter are checked every few ms until both are empty.
void CommDriver::CheckDrained() {
    if (!drainPending_ || OutputPending() || lost_) return;
    size_t queued = 0;
    transport_->OutputQueued(queued);
    if (queued > 0 || !transport_->TransmitterEmpty()) return;
    drainPending_ = false;
    if (rtsRaisedForSend_) {
        ModemLine(ModemLine::Rts, false);
        rtsRaisedForSend_ = false;
    }
    Raise(EV_TXEMPTY);
}

// Only for lines that do not report changes themselves, only while line events are asked for.
void CommDriver::PollModemLines(Clock::time_point now) {
    if (!hasModemLines_ || lost_ || transport_->NotifiesModemChanges() || !(mask_ & kLineEvents)) {
        nextModemPoll_ = kNever;
        return;
    }
    if (nextModemPoll_ != kNever && now < nextModemPoll_) return;
    nextModemPoll_ = now + kModemPollPeriod;
    uint32_t status = 0;
    if (transport_->GetModemStatus(status) != 0) return;
    const uint32_t changed = status ^ lastModemStatus_;
    uint32_t events = 0;
    if (changed & MS_CTS_ON) events |= EV_CTS;
    if (changed & MS_DSR_ON) events |= EV_DSR;
    if (changed & MS_RLSD_ON) events |= EV_RLSD;
    if ((changed & MS_RING_ON) && (status & MS_RING_ON)) events |= EV_RING;
    lastModemStatus_ = status;
    if (events) Raise(events);
}

// The line is gone (pty master closed, adapter unplugged, connection dropped): report it, end what is
// pending, and stop polling the descriptor, which would otherwise report a hang-up a million times a
// second.
void CommDriver::LoseLine(Clock::time_point now) {
    if (lost_) return;
    lost_ = true;
    errors_ |= CE_IOE;
    for (auto& write : writes_)
        Complete(*write.overlapped, write.done, EIO);
    writes_.clear();
    priorityChar_.reset();
    drainPending_ = false;
    dsrHold_ = false;
    ServeReads(now);
    Raise(EV_ERR | EV_LOST);
    UpdateLineWatch();
    Wake();
}

// Input is looked for only while somebody waits for it: an event wait or a read; otherwise the line
// keeps it until it is asked.
bool CommDriver::WantsInput() const {
    if (lost_ || input_.space() == 0 || !spill_.empty()) return false;
    const bool waitServed =
        waitOverlapped_ && (serving_ || (!waitOverlapped_->waiterServes && !waitOverlapped_->waiterWatches));
    return !reads_.empty() || (waitServed && (mask_ & (EV_RXCHAR | EV_RXFLAG | EV_RX80FULL)));
}

// What the service thread must poll for once no thread serves its own wait.
bool CommDriver::ServiceHasWork(Clock::time_point now) const {
    return OutputPending() || !reads_.empty() ||
           (waitOverlapped_ && !waitOverlapped_->waiterServes && !waitOverlapped_->waiterWatches) ||
           NextDeadline(now) != kNever;
}

CommDriver::Clock::time_point CommDriver::NextDeadline(Clock::time_point now) const {
    Clock::time_point next = kNever;
    if (!reads_.empty() && reads_.front().started) {
        const PendingRead& read = reads_.front();
        next = std::min(next, read.totalDeadline);
        if (read.done > 0) next = std::min(next, read.intervalDeadline);
    }
    if (!writes_.empty() && writes_.front().started) next = std::min(next, writes_.front().deadline);
    if (lost_) return next;
    if (drainPending_ && !OutputPending()) next = std::min(next, now + kDrainPollPeriod);
    if (dsrHold_) next = std::min(next, now + kDsrPollPeriod);
    if (nextModemPoll_ != kNever) next = std::min(next, nextModemPoll_);
    return next;
}

void CommDriver::Work(Clock::time_point now) {
    ServeReads(now);
    ExpireWrites(now);
    WriteAvailable(now);
    CheckDrained();
    PollModemLines(now);
}

// One poll of the caller's wake-up descriptor and, when asked, the line; then what it showed is done.
void CommDriver::PollOnce(std::unique_lock<std::mutex>& lock, int wake, bool withTransport) {
    pollfd descriptors[2] = {{wake, POLLIN, 0}, {line_, 0, 0}};
    nfds_t count = 1;
    if (withTransport && !lost_) {
        if (WantsInput()) descriptors[1].events |= POLLIN;
        if (OutputPending() && !outputSuspended_ && !dsrHold_) descriptors[1].events |= POLLOUT;
        count = 2;
    }
    const Clock::time_point deadline = NextDeadline(Clock::now());
    int timeout = -1;
    if (deadline != kNever) {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<int64_t>(wait, 0, 24 * 3600 * 1000));
    }
    lock.unlock();
    const int ready = ::poll(descriptors, count, timeout);
    lock.lock();
    if (ready <= 0) return;
    if (descriptors[0].revents & POLLIN) {
        uint64_t counter = 0;
        [[maybe_unused]] ssize_t ignored = ::read(wake, &counter, sizeof counter);
    }
    const short events = count == 2 ? descriptors[1].revents : 0;
    if (events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) PullInput(Clock::now());
    // A hung-up line may still hold bytes: they were pulled above; now it is gone.
    if (!lost_ && (events & (POLLHUP | POLLERR | POLLNVAL)) && !(events & POLLIN)) LoseLine(Clock::now());
}

// A thread waits for its own operation here and polls the line meanwhile, so that nothing stands
// between the line and the waiter. The service thread keeps off the line while it does.
void CommDriver::Serve(std::unique_lock<std::mutex>& lock, Overlapped& overlapped) {
    // The service thread is not woken: it keeps off the line by itself once it sees serving_.
    serving_ = true;
    served_ = &overlapped;
    server_ = std::this_thread::get_id();
    while (overlapped.pending && !stopping_) {
        Work(Clock::now());
        if (!overlapped.pending) break;
        PollOnce(lock, serverWake_.get(), true);
    }
    serving_ = false;
    served_ = nullptr;
    server_ = {};
    if (ServiceHasWork(Clock::now())) WakeService();
    completed_.notify_all();
}

void CommDriver::RunService() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!serving_) Work(Clock::now());
        if (stopping_) break;
        if (serving_) {
            // Only woken: the serving thread does the line's work until it leaves.
            pollfd wake{serviceWake_.get(), POLLIN, 0};
            lock.unlock();
            ::poll(&wake, 1, -1);
            lock.lock();
            uint64_t counter = 0;
            [[maybe_unused]] ssize_t ignored = ::read(serviceWake_.get(), &counter, sizeof counter);
            continue;
        }
        PollOnce(lock, serviceWake_.get(), true);
    }
}

} // namespace platform
