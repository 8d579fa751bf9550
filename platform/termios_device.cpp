// The calls of the termios device; the I/O thread and its helpers are in termios_device_io.cpp.
#include "platform/termios_device.h"

#include "platform/line_ioctls.h"
#include "platform/termios_settings.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace platform {

namespace {

// Generous but bounded: a hostile or mistyped size must not take all memory.
constexpr int32_t kLargestInputQueue = 64 << 20;

bool Unsupported(int error) {
    return error == ENOTTY || error == EINVAL || error == ENOTSUP;
}

MarkedInputOptions DecodeOptionsFor(const DeviceControlBlock& block) {
    MarkedInputOptions options;
    options.parityEnabled = block.Parity != NOPARITY;
    options.replaceErrors = (block.Flags & dcb::fErrorChar) != 0;
    options.errorChar = block.ErrorChar;
    options.discardNull = (block.Flags & dcb::fNull) != 0;
    return options;
}

uint32_t DtrControl(const DeviceControlBlock& block) {
    return (block.Flags & dcb::fDtrControlMask) >> dcb::fDtrControlShift;
}
uint32_t RtsControl(const DeviceControlBlock& block) {
    return (block.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
}

} // namespace

std::unique_ptr<SerialDevice> TermiosDevice::Adopt(UniqueFd tty, int* error) {
    std::unique_ptr<TermiosDevice> device(new TermiosDevice(std::move(tty)));
    int failure = device->Start();
    if (error) *error = failure;
    if (failure != 0) return nullptr;
    return device;
}

TermiosDevice::TermiosDevice(UniqueFd tty) : tty_(std::move(tty)) {}

// Save, make raw, apply, flush; then learn what the driver offers and start the threads.
int TermiosDevice::Start() {
    const int fd = tty_.get();
    if (int failure = kernel_termios::Save(fd, saved_)) return failure;
    restoreOnClose_ = true;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return errno;
    MakeRaw(settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) return errno;
    tcflush(fd, TCIOFLUSH);
    uint32_t rate = 0;
    kernel_termios::ReadOutputRate(fd, rate);
    block_ = ControlBlockFromTermios(settings, rate);
    decodeOptions_ = DecodeOptionsFor(block_);
    timeouts_.ReadIntervalTimeout = MAXDWORD;

    wake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_.valid()) return errno;

    // A pty answers ENOTTY to every modem ioctl: it is a three-wire line, not a failure.
    hasModemLines_ = line_ioctls::GetModemBits(fd, lastModemBits_) == 0;
    hasCounters_ = line_ioctls::GetCounters(fd, counters_) == 0;
    bool empty = false;
    hasTransmitterStatus_ = line_ioctls::TransmitterEmpty(fd, empty) == 0;

    ioThread_ = std::thread([this] { RunIo(); });
    if (hasModemLines_) {
        watcherWorks_ = true;
        watcher_ = std::make_unique<ModemWatcher>(
            fd,
            [this](uint32_t events) {
                std::lock_guard lock(mutex_);
                Raise(events);
            },
            [this] {
                std::lock_guard lock(mutex_);
                watcherWorks_ = false;
                Wake();
            });
    }
    return 0;
}

TermiosDevice::~TermiosDevice() {
    watcher_.reset();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        Wake();
    }
    if (ioThread_.joinable()) ioThread_.join();
    std::lock_guard lock(mutex_);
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
    const int fd = tty_.get();
    if (!hungUp_ && restoreOnClose_) {
        if (rs485Toggle_) line_ioctls::SetRs485RtsOnSend(fd, false);
        kernel_termios::Restore(fd, saved_);
        ioctl(fd, TIOCNXCL);
    }
    flock(fd, LOCK_UN);
}

int TermiosDevice::SetCommState(const DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (int invalid = CheckControlBlock(block)) return invalid;
    const int fd = tty_.get();
    kernel_termios::SavedSettings before;
    if (int failure = kernel_termios::Save(fd, before)) return failure;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return errno;
    MakeRaw(settings);
    bool arbitraryRate = false;
    if (int invalid = ApplyControlBlock(block, settings, &arbitraryRate)) return invalid;
    int failure = tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : errno;
    // Drivers answer 0 and keep another rate when they cannot do the one asked for: read it back.
    if (failure == 0 && arbitraryRate) {
        failure = kernel_termios::SetArbitraryRate(fd, block.BaudRate);
    } else if (failure == 0) {
        uint32_t actual = 0;
        failure = kernel_termios::ReadOutputRate(fd, actual);
        if (failure == 0 && actual != block.BaudRate) failure = EINVAL;
    }
    if (failure == 0) failure = ApplyLineControl(block);
    if (failure != 0) {
        kernel_termios::Restore(fd, before);
        return failure;
    }
    block_ = block;
    decodeOptions_ = DecodeOptionsFor(block);
    if (MarksErrorsInBand(block) != marksInBand_) {
        marksInBand_ = MarksErrorsInBand(block);
        decoder_.Reset();
        // Counts from before the switch belong to the other mode's reporting.
        if (hasCounters_) line_ioctls::GetCounters(fd, counters_);
    }
    Wake();
    return 0;
}

// DTR and RTS as the control modes ask. The modes termios cannot do are approximated here:
// - DTR handshake: DTR is raised, and dropped while the input queue is full (PauseInput);
// - RTS handshake without CTS output flow: the same with RTS (with CTS flow CRTSCTS drives RTS);
// - RTS toggle: the driver's RS-485 mode where it has one, else RTS raised before each write and
//   dropped once the output has drained (timing as good as the polled drain check, ~5 ms);
// - DSR output flow: output is held while DSR is off (OutputHeldByDsr);
// - DSR sensitivity: bytes received while DSR is off are dropped (ReadAvailable).
// XonLim/XoffLim and TxContinueOnXoff have no equivalent: the kernel throttles by its own buffer.
int TermiosDevice::ApplyLineControl(const DeviceControlBlock& block) {
    if (!hasModemLines_) return 0;
    const int fd = tty_.get();
    const bool ctsFlow = (block.Flags & dcb::fOutxCtsFlow) != 0;
    const uint32_t dtr = DtrControl(block);
    if (int failure = ModemLine(line_ioctls::ModemBitsDtr(), dtr != DTR_CONTROL_DISABLE && !inputPaused_))
        return failure;
    const uint32_t rts = RtsControl(block);
    const bool wantRs485 = rts == RTS_CONTROL_TOGGLE;
    if (wantRs485 != rs485Toggle_) {
        int failure = line_ioctls::SetRs485RtsOnSend(fd, wantRs485);
        rs485Toggle_ = wantRs485 && failure == 0;
    }
    if (rts == RTS_CONTROL_HANDSHAKE && ctsFlow) return 0;
    bool rtsOn = false;
    if (rts == RTS_CONTROL_ENABLE)
        rtsOn = true;
    else if (rts == RTS_CONTROL_HANDSHAKE)
        rtsOn = !inputPaused_;
    else if (rts == RTS_CONTROL_TOGGLE)
        rtsOn = rtsRaisedForSend_;
    if (rts == RTS_CONTROL_TOGGLE && rs485Toggle_) return 0;
    return ModemLine(line_ioctls::ModemBitsRts(), rtsOn);
}

int TermiosDevice::ModemLine(int bit, bool on) {
    if (!hasModemLines_) return 0;
    int failure = line_ioctls::SetModemBits(tty_.get(), bit, on);
    return Unsupported(failure) ? 0 : failure;
}

int TermiosDevice::GetCommState(DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    block = block_;
    return 0;
}

int TermiosDevice::SetCommTimeouts(const CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD &&
        timeouts.ReadTotalTimeoutConstant == MAXDWORD)
        return EINVAL;
    timeouts_ = timeouts;
    return 0;
}

int TermiosDevice::GetCommTimeouts(CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    timeouts = timeouts_;
    return 0;
}

int TermiosDevice::SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (inputQueueSize < 0 || outputQueueSize < 0) return EINVAL;
    if (inputQueueSize > kLargestInputQueue) return ENOMEM;
    // 0 keeps the current size, as "no recommendation".
    if (inputQueueSize > 0) input_.Resize(static_cast<size_t>(inputQueueSize));
    outputQueueSize_ = outputQueueSize;
    if (inputPaused_ && input_.space() > 0) PauseInput(false);
    Wake();
    return 0;
}

int TermiosDevice::SetCommMask(uint32_t mask) {
    std::lock_guard lock(mutex_);
    mask_ = mask;
    history_ = 0;
    if (waitOverlapped_) {
        *waitMask_ = 0;
        Complete(*waitOverlapped_, 0, 0);
        waitOverlapped_ = nullptr;
        waitMask_ = nullptr;
    }
    if (hasModemLines_ && !hungUp_) line_ioctls::GetModemBits(tty_.get(), lastModemBits_);
    nextModemPoll_ = kNever;
    Wake();
    return 0;
}

int TermiosDevice::GetCommMask(uint32_t& mask) {
    std::lock_guard lock(mutex_);
    mask = mask_;
    return 0;
}

// Keeps working after a hang-up, so that an event thread learns of it (EV_ERR) and then simply waits
// until it is stopped instead of spinning on failed waits.
int TermiosDevice::WaitCommEvent(uint32_t* mask, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (mask == nullptr || waitOverlapped_ != nullptr || mask_ == 0) return EINVAL;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.transferred = 0;
    overlapped.error = 0;
    overlapped.pending = true;
    if (history_ != 0) {
        *mask = std::exchange(history_, 0);
        Complete(overlapped, 0, 0);
        return 0;
    }
    waitOverlapped_ = &overlapped;
    waitMask_ = mask;
    return kIoPending;
}

int TermiosDevice::ReadFile(void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (done) *done = 0;
    if (count != 0 && buffer == nullptr) return EFAULT;
    // Bytes already received stay readable after a hang-up; only an empty queue fails.
    if (hungUp_ && input_.empty() && spill_.empty() && reads_.empty()) return EIO;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.transferred = 0;
    overlapped.error = 0;
    overlapped.pending = true;
    reads_.push_back(PendingRead{&overlapped, static_cast<uint8_t*>(buffer), count});
    ServeReads(Clock::now());
    if (!overlapped.pending) {
        if (done) *done = overlapped.transferred;
        return overlapped.error;
    }
    Wake();
    return kIoPending;
}

int TermiosDevice::WriteFile(const void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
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
    Wake();
    return kIoPending;
}

int TermiosDevice::GetOverlappedResult(Overlapped& overlapped, uint32_t& transferred, bool wait) {
    std::unique_lock lock(mutex_);
    if (overlapped.pending) {
        if (!wait) return kIoIncomplete;
        completed_.wait(lock, [&] { return !overlapped.pending; });
    }
    transferred = overlapped.transferred;
    return overlapped.error;
}

// Aborts end pending operations with what they have so far and ECANCELED; clears drop the
// queues (the kernel's and ours) but leave pending operations running.
int TermiosDevice::PurgeComm(uint32_t flags) {
    std::lock_guard lock(mutex_);
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return EINVAL;
    const int fd = tty_.get();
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
        if (!hungUp_) tcflush(fd, TCOFLUSH);
        priorityChar_.reset();
    }
    if (flags & PURGE_RXCLEAR) {
        if (!hungUp_) tcflush(fd, TCIFLUSH);
        input_.Clear();
        spill_.clear();
        ++inputPurges_;
        decoder_.Reset();
        if (inputPaused_) PauseInput(false);
    }
    Wake();
    return 0;
}

// Keeps working after a hang-up: it is how the port learns CE_IOE, which stays until the device is
// closed (a lost line is a state, not an event one query could clear).
int TermiosDevice::ClearCommError(uint32_t& errors, CommStatus* status) {
    std::lock_guard lock(mutex_);
    if (!hungUp_) CollectCounters();
    errors = std::exchange(errors_, 0) | (hungUp_ ? CE_IOE : 0);
    if (!status) return 0;
    status->InQueue = static_cast<uint32_t>(input_.size() + spill_.size());
    uint32_t unsent = priorityChar_ ? 1 : 0;
    for (const auto& write : writes_)
        unsent += write.count - write.done;
    int kernelQueue = 0;
    if (!hungUp_ && line_ioctls::OutputQueueBytes(tty_.get(), kernelQueue) == 0 && kernelQueue > 0)
        unsent += static_cast<uint32_t>(kernelQueue);
    status->OutQueue = unsent;
    uint32_t flags = 0;
    if (hasModemLines_ && !hungUp_ && (block_.Flags & dcb::fOutxCtsFlow) && OutputPending()) {
        int bits = 0;
        if (line_ioctls::GetModemBits(tty_.get(), bits) == 0 && !(bits & line_ioctls::ModemBitsCts()))
            flags |= 1u << 0;
    }
    if (dsrHold_) flags |= 1u << 1;
    if (outputSuspended_) flags |= 1u << 3;
    if (priorityChar_) flags |= 1u << 6;
    status->Flags = flags;
    return 0;
}

int TermiosDevice::GetCommModemStatus(uint32_t& modemStatus) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    modemStatus = 0;
    if (!hasModemLines_) return 0;
    int bits = 0;
    if (int failure = line_ioctls::GetModemBits(tty_.get(), bits)) return failure;
    if (bits & line_ioctls::ModemBitsCts()) modemStatus |= MS_CTS_ON;
    if (bits & line_ioctls::ModemBitsDsr()) modemStatus |= MS_DSR_ON;
    if (bits & line_ioctls::ModemBitsRing()) modemStatus |= MS_RING_ON;
    if (bits & line_ioctls::ModemBitsCarrier()) modemStatus |= MS_RLSD_ON;
    return 0;
}

int TermiosDevice::EscapeCommFunction(uint32_t function) {
    std::unique_lock lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    const int fd = tty_.get();
    switch (function) {
    case SETDTR:
    case CLRDTR:
        return ModemLine(line_ioctls::ModemBitsDtr(), function == SETDTR);
    case SETRTS:
    case CLRRTS:
        return ModemLine(line_ioctls::ModemBitsRts(), function == SETRTS);
    case SETBREAK:
    case CLRBREAK: {
        // TIOCSBRK first waits until the output has drained, which may take long: not under the lock.
        lock.unlock();
        int failure = line_ioctls::SetBreak(fd, function == SETBREAK);
        return failure == EOPNOTSUPP ? 0 : failure;
    }
    case SETXOFF:
    case SETXON: {
        const bool suspend = function == SETXOFF;
        if (tcflow(fd, suspend ? TCOOFF : TCOON) != 0) return errno;
        outputSuspended_ = suspend;
        Wake();
        return 0;
    }
    default:
        return EINVAL;
    }
}

// The byte goes out before the rest of pending output (it waits only for bytes the kernel already has).
int TermiosDevice::TransmitCommChar(char character) {
    std::lock_guard lock(mutex_);
    if (int failure = DeviceFailure()) return failure;
    if (priorityChar_) return EBUSY;
    priorityChar_ = static_cast<uint8_t>(character);
    Wake();
    return 0;
}

} // namespace platform
