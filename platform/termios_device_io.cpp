// The I/O thread of the termios device and the helpers it shares with the calls; all of them run
// with the device's lock held.
#include "platform/line_ioctls.h"
#include "platform/termios_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kDrainPollPeriod = std::chrono::milliseconds(5);
constexpr auto kDsrPollPeriod = std::chrono::milliseconds(10);
constexpr auto kModemPollPeriod = std::chrono::milliseconds(50);
constexpr uint32_t kLineEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
constexpr uint32_t kLineErrors = CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER | CE_IOE;
constexpr size_t kReadBlock = 16384;
constexpr int kReadsPerWake = 4;

} // namespace

void TermiosDevice::Complete(Overlapped& overlapped, uint32_t transferred, int error) {
    overlapped.transferred = transferred;
    overlapped.error = error;
    overlapped.pending = false;
    if (overlapped.event) overlapped.event->Set();
    completed_.notify_all();
}

void TermiosDevice::Raise(uint32_t events) {
    history_ |= events & mask_;
    if (waitOverlapped_ && history_ != 0) {
        *waitMask_ = std::exchange(history_, 0);
        Complete(*std::exchange(waitOverlapped_, nullptr), 0, 0);
        waitMask_ = nullptr;
    }
}

void TermiosDevice::Wake() {
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on EAGAIN.
    [[maybe_unused]] ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
}

void TermiosDevice::StartRead(PendingRead& read, Clock::time_point now) {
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

bool TermiosDevice::ReadFinished(const PendingRead& read, Clock::time_point now) const {
    if (read.done == read.count || read.mode == ReadMode::Immediate) return true;
    if (read.mode == ReadMode::FirstByte && read.done > 0) return true;
    if (now >= read.totalDeadline) return true;
    return read.done > 0 && now >= read.intervalDeadline;
}

// Reads are served in the order they were started; a read waits behind the one before it.
void TermiosDevice::ServeReads(Clock::time_point now) {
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
            if (!hungUp_) break;
            // Nothing more will come: hand over what arrived, fail only an empty read.
            error = read.done > 0 ? 0 : EIO;
        }
        Complete(*read.overlapped, read.done, error);
        reads_.pop_front();
    }
    if (consumed) TakeSpill();
    if (consumed && inputPaused_ && input_.space() > 0 && spill_.empty()) {
        PauseInput(false);
        Wake();
    }
}

// The handshake lines of the user-space modes follow the input queue: off while it is full.
void TermiosDevice::PauseInput(bool paused) {
    inputPaused_ = paused;
    if (!hasModemLines_ || hungUp_) return;
    const uint32_t dtr = (block_.Flags & dcb::fDtrControlMask) >> dcb::fDtrControlShift;
    const uint32_t rts = (block_.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
    if (dtr == DTR_CONTROL_HANDSHAKE) ModemLine(line_ioctls::ModemBitsDtr(), !paused);
    if (rts == RTS_CONTROL_HANDSHAKE && !(block_.Flags & dcb::fOutxCtsFlow))
        ModemLine(line_ioctls::ModemBitsRts(), !paused);
}

// Reads only as much as the input queue can take: with a full queue the bytes stay in the kernel,
// whose flow control (where enabled) then holds the sender, so nothing is lost. The read() itself runs
// without the lock, so the consumer's calls never wait behind the kernel's copy; the lock is taken to
// decode into the queue and complete reads. A few reads per wake-up at most, so that a consumer gets
// in between and filling and draining overlap.
void TermiosDevice::ReadAvailable(std::unique_lock<std::mutex>& lock) {
    bool received = false;
    for (int pass = 0; pass < kReadsPerWake; ++pass) {
        if (stopping_ || hungUp_ || input_.space() == 0 || !spill_.empty()) break;
        const size_t want = std::min(input_.space(), readBlock_.size());
        const uint64_t purges = inputPurges_;
        lock.unlock();
        ssize_t got = 0;
        int error = 0;
        do {
            got = ::read(tty_.get(), readBlock_.data(), want);
            error = got < 0 ? errno : 0;
        } while (got < 0 && error == EINTR);
        lock.lock();
        if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) break;
        const Clock::time_point now = Clock::now();
        if (got <= 0) { // EOF or EIO: the far side is gone
            HangUp(now);
            return;
        }
        if (purges != inputPurges_) continue; // received before a purge emptied the input
        received = true;
        std::string_view data = Decode(std::span<const uint8_t>(readBlock_.data(), static_cast<size_t>(got)));
        if ((block_.Flags & dcb::fDsrSensitivity) && hasModemLines_) {
            int bits = 0;
            if (line_ioctls::GetModemBits(tty_.get(), bits) == 0 && !(bits & line_ioctls::ModemBitsDsr()))
                data = {};
        }
        StoreReceived(data);
        ServeReads(now);
        if (static_cast<size_t>(got) < want) break; // the tty is empty for now
    }
    if (!hungUp_ && (input_.space() == 0 || !spill_.empty()) && !inputPaused_) PauseInput(true);
    if (received) CollectCounters();
}

// What the queue cannot take waits here (the queue shrank during a read, or a stray marker made a
// block longer): it is received data, so it is kept rather than dropped.
bool TermiosDevice::TakeSpill() {
    if (spill_.empty()) return false;
    const size_t moved =
        input_.Push(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(spill_.data()), spill_.size()));
    spill_.erase(0, moved);
    return moved > 0;
}

// A marked line is decoded; a plain raw one needs nothing beyond dropping NULs where asked.
std::string_view TermiosDevice::Decode(std::span<const uint8_t> raw) {
    std::string& decoded = decoded_;
    decoded.clear();
    if (marksInBand_) {
        const uint32_t errors = decoder_.Decode(raw, decodeOptions_, decoded);
        if (errors) {
            errors_ |= errors;
            Raise(((errors & CE_BREAK) ? EV_BREAK : 0) | ((errors & kLineErrors) ? EV_ERR : 0));
        }
        return decoded;
    }
    const char* bytes = reinterpret_cast<const char*>(raw.data());
    if (!decodeOptions_.discardNull) return std::string_view(bytes, raw.size());
    AppendWithoutNul(raw, decoded);
    return decoded;
}

void TermiosDevice::StoreReceived(std::string_view decoded) {
    if (decoded.empty()) return;
    const size_t before = input_.size();
    const size_t stored = input_.Push(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(decoded.data()), decoded.size()));
    uint32_t events = EV_RXCHAR;
    if (stored < decoded.size()) spill_.append(decoded.substr(stored));
    // Scanned only when someone waits for it.
    if ((mask_ & EV_RXFLAG) &&
        std::memchr(decoded.data(), static_cast<unsigned char>(block_.EvtChar), decoded.size()))
        events |= EV_RXFLAG;
    const size_t threshold = (input_.capacity() * 8 + 9) / 10;
    if (before < threshold && input_.size() >= threshold) events |= EV_RX80FULL;
    Raise(events);
}

// Overruns never show in the byte stream; the driver only counts them. On a plain raw line the
// counters are also the only news of framing errors and breaks (no byte position then; a break on an
// idle line shows with the next bytes or ClearCommError, as nothing is polled while idle). Drivers
// that count errors only with INPCK (cp210x) report none there.
void TermiosDevice::CollectCounters() {
    if (!hasCounters_) return;
    line_ioctls::LineCounters now;
    if (int failure = line_ioctls::GetCounters(tty_.get(), now)) {
        if (failure == ENOTTY || failure == EINVAL) hasCounters_ = false;
        return;
    }
    uint32_t errors = 0;
    if (now.overrun != counters_.overrun) errors |= CE_OVERRUN;
    if (now.bufferOverrun != counters_.bufferOverrun) errors |= CE_RXOVER;
    if (!marksInBand_) {
        if (now.frame != counters_.frame) errors |= CE_FRAME;
        if (now.brk != counters_.brk) errors |= CE_BREAK;
    }
    counters_ = now;
    if (errors) {
        errors_ |= errors;
        Raise(((errors & CE_BREAK) ? EV_BREAK : 0) | ((errors & kLineErrors) ? EV_ERR : 0));
    }
}

bool TermiosDevice::OutputHeldByDsr() {
    dsrHold_ = false;
    if (!(block_.Flags & dcb::fOutxDsrFlow) || !hasModemLines_) return false;
    int bits = 0;
    if (line_ioctls::GetModemBits(tty_.get(), bits) != 0) return false;
    dsrHold_ = !(bits & line_ioctls::ModemBitsDsr());
    return dsrHold_;
}

void TermiosDevice::WriteAvailable(Clock::time_point now) {
    const int fd = tty_.get();
    while (!hungUp_ && OutputPending()) {
        if (priorityChar_) {
            const uint8_t byte = *priorityChar_;
            const ssize_t sent = ::write(fd, &byte, 1);
            if (sent == 1) {
                priorityChar_.reset();
                drainPending_ = true;
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            HangUp(now);
            return;
        }
        PendingWrite& write = writes_.front();
        if (!write.started) {
            write.started = true;
            const uint64_t total = uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * write.count +
                                   timeouts_.WriteTotalTimeoutConstant;
            if (total != 0) write.deadline = now + std::chrono::milliseconds(total);
            const uint32_t rts = (block_.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
            if (rts == RTS_CONTROL_TOGGLE && !rs485Toggle_ && !rtsRaisedForSend_ && hasModemLines_) {
                ModemLine(line_ioctls::ModemBitsRts(), true);
                rtsRaisedForSend_ = true;
            }
        }
        if (OutputHeldByDsr()) return;
        const ssize_t sent = ::write(fd, write.buffer + write.done, write.count - write.done);
        if (sent > 0) {
            write.done += static_cast<uint32_t>(sent);
            drainPending_ = true;
            if (write.done == write.count) {
                Complete(*write.overlapped, write.count, 0);
                writes_.pop_front();
            }
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        HangUp(now);
        return;
    }
}

// A write that runs out of time ends with the count it got out, without an error.
void TermiosDevice::ExpireWrites(Clock::time_point now) {
    while (!writes_.empty() && writes_.front().started && now >= writes_.front().deadline) {
        PendingWrite& write = writes_.front();
        Complete(*write.overlapped, write.done, 0);
        writes_.pop_front();
    }
}

// Linux sends no "transmitter empty" event: once everything is handed to the kernel, its queue and
// (where the driver can tell) the shift register are checked every few ms until both are empty.
void TermiosDevice::CheckDrained() {
    if (!drainPending_ || OutputPending() || hungUp_) return;
    int queued = 0;
    line_ioctls::OutputQueueBytes(tty_.get(), queued);
    bool empty = true;
    if (hasTransmitterStatus_) line_ioctls::TransmitterEmpty(tty_.get(), empty);
    if (queued > 0 || !empty) return;
    drainPending_ = false;
    if (rtsRaisedForSend_) {
        ModemLine(line_ioctls::ModemBitsRts(), false);
        rtsRaisedForSend_ = false;
    }
    Raise(EV_TXEMPTY);
}

// Only for drivers without TIOCMIWAIT, only while line events are asked for.
void TermiosDevice::PollModemLines(Clock::time_point now) {
    if (!hasModemLines_ || watcherWorks_ || hungUp_ || !(mask_ & kLineEvents)) {
        nextModemPoll_ = kNever;
        return;
    }
    if (nextModemPoll_ != kNever && now < nextModemPoll_) return;
    nextModemPoll_ = now + kModemPollPeriod;
    int bits = 0;
    if (line_ioctls::GetModemBits(tty_.get(), bits) != 0) return;
    const int changed = bits ^ lastModemBits_;
    uint32_t events = 0;
    if (changed & line_ioctls::ModemBitsCts()) events |= EV_CTS;
    if (changed & line_ioctls::ModemBitsDsr()) events |= EV_DSR;
    if (changed & line_ioctls::ModemBitsCarrier()) events |= EV_RLSD;
    if ((changed & line_ioctls::ModemBitsRing()) && (bits & line_ioctls::ModemBitsRing())) events |= EV_RING;
    lastModemBits_ = bits;
    if (events) Raise(events);
}

// The device is gone (pty master closed, adapter unplugged): report it once, end what is pending,
// and stop polling the descriptor, which would otherwise report POLLHUP a million times a second.
void TermiosDevice::HangUp(Clock::time_point now) {
    if (hungUp_) return;
    hungUp_ = true;
    errors_ |= CE_IOE;
    for (auto& write : writes_)
        Complete(*write.overlapped, write.done, EIO);
    writes_.clear();
    priorityChar_.reset();
    drainPending_ = false;
    dsrHold_ = false;
    ServeReads(now);
    Raise(EV_ERR);
}

TermiosDevice::Clock::time_point TermiosDevice::NextDeadline(Clock::time_point now) const {
    Clock::time_point next = kNever;
    if (!reads_.empty() && reads_.front().started) {
        const PendingRead& read = reads_.front();
        next = std::min(next, read.totalDeadline);
        if (read.done > 0) next = std::min(next, read.intervalDeadline);
    }
    if (!writes_.empty() && writes_.front().started) next = std::min(next, writes_.front().deadline);
    if (hungUp_) return next;
    if (drainPending_ && !OutputPending()) next = std::min(next, now + kDrainPollPeriod);
    if (dsrHold_) next = std::min(next, now + kDsrPollPeriod);
    if (nextModemPoll_ != kNever) next = std::min(next, nextModemPoll_);
    return next;
}

void TermiosDevice::RunIo() {
    std::unique_lock lock(mutex_);
    readBlock_.resize(kReadBlock);
    short ttyEvents = POLLIN; // the first pass reads whatever arrived before the thread started
    while (!stopping_) {
        if (!hungUp_ && (ttyEvents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && input_.space() > 0)
            ReadAvailable(lock);
        if (stopping_) break;
        const Clock::time_point now = Clock::now();
        if (!hungUp_ && (ttyEvents & (POLLHUP | POLLERR | POLLNVAL))) HangUp(now);
        ServeReads(now);
        ExpireWrites(now);
        WriteAvailable(now);
        CheckDrained();
        PollModemLines(now);

        pollfd descriptors[2] = {{wake_.get(), POLLIN, 0}, {tty_.get(), 0, 0}};
        nfds_t count = 1;
        if (!hungUp_) {
            if (input_.space() > 0 && spill_.empty()) descriptors[1].events |= POLLIN;
            if (OutputPending() && !dsrHold_) descriptors[1].events |= POLLOUT;
            count = 2;
        }
        const Clock::time_point deadline = NextDeadline(now);
        int timeout = -1;
        if (deadline != kNever) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<int64_t>(wait, 0, 24 * 3600 * 1000));
        }
        lock.unlock();
        const int ready = ::poll(descriptors, count, timeout);
        lock.lock();
        ttyEvents = 0;
        if (ready <= 0) continue;
        if (descriptors[0].revents & POLLIN) {
            uint64_t counter = 0;
            [[maybe_unused]] ssize_t ignored = ::read(wake_.get(), &counter, sizeof counter);
        }
        if (count == 2) ttyEvents = descriptors[1].revents;
    }
}

} // namespace platform
