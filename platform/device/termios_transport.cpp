#include "platform/device/termios_transport.h"

#include "platform/device/termios_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kLineErrors = CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER;

bool Unsupported(int error) {
    return error == ENOTTY || error == EINVAL || error == ENOTSUP;
}

MarkedInputOptions DecodeOptionsFor(const DeviceControlBlock& block) {
    MarkedInputOptions options;
    options.parityEnabled = block.Parity != NOPARITY;
    options.replaceErrors = (block.Flags & dcb::fErrorChar) != 0;
    options.errorChar = block.ErrorChar;
    return options;
}

} // namespace

std::unique_ptr<TermiosTransport> TermiosTransport::Adopt(UniqueFd tty, int* error) {
    std::unique_ptr<TermiosTransport> transport(new TermiosTransport(std::move(tty)));
    const int failure = transport->MakeRawLine();
    if (error) *error = failure;
    if (failure != 0) return nullptr;
    return transport;
}

TermiosTransport::TermiosTransport(UniqueFd tty) : tty_(std::move(tty)) {}

// Save, make raw, flush; then learn what the driver offers.
int TermiosTransport::MakeRawLine() {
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
    initial_ = ControlBlockFromTermios(settings, rate);
    decodeOptions_ = DecodeOptionsFor(initial_);
    // A pty answers ENOTTY to every modem ioctl: it is a three-wire line, not a failure.
    int bits = 0;
    hasModemLines_ = line_ioctls::GetModemBits(fd, bits) == 0;
    hasCounters_ = line_ioctls::GetCounters(fd, counters_) == 0;
    bool empty = false;
    hasTransmitterStatus_ = line_ioctls::TransmitterEmpty(fd, empty) == 0;
    return 0;
}

int TermiosTransport::Start(TransportSink& sink) {
    if (!hasModemLines_) return 0;
    watcherWorks_ = true;
    watcher_ = std::make_unique<ModemWatcher>(
        tty_.get(), [&sink](uint32_t events) { sink.LineEvents(events, 0); },
        [this, &sink] {
            watcherWorks_ = false;
            sink.Changed();
        });
    return 0;
}

TermiosTransport::~TermiosTransport() {
    watcher_.reset();
    const int fd = tty_.get();
    if (!hungUp_ && restoreOnClose_) {
        if (rs485_) line_ioctls::SetRs485RtsOnSend(fd, false);
        kernel_termios::Restore(fd, saved_);
        ioctl(fd, TIOCNXCL);
    }
    flock(fd, LOCK_UN);
}

// A plain raw line is read straight into the buffer; a marked one through the decoder, one byte short
// of the buffer, since a stray marker can make the decoded block a byte longer than the raw one.
TransportReceived TermiosTransport::Receive(std::span<uint8_t> buffer) {
    TransportReceived result;
    if (buffer.empty()) return result;
    uint8_t* target = buffer.data();
    size_t want = buffer.size();
    if (marksInBand_) {
        if (want < 2) return result;
        raw_.resize(want - 1);
        target = raw_.data();
        want = raw_.size();
    }
    ssize_t got = 0;
    do {
        got = ::read(tty_.get(), target, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        result.error = EAGAIN;
        return result;
    }
    if (got <= 0) { // EOF or EIO: the far side is gone
        hungUp_ = true;
        result.error = got < 0 ? errno : EIO;
        return result;
    }
    if (marksInBand_) {
        decoded_.clear();
        result.errors |= decoder_.Decode(std::span<const uint8_t>(raw_.data(), static_cast<size_t>(got)),
                                         decodeOptions_, decoded_);
        std::memcpy(buffer.data(), decoded_.data(), decoded_.size());
        result.bytes = decoded_.size();
    } else {
        result.bytes = static_cast<size_t>(got);
    }
    result.errors |= CollectCounters();
    return result;
}

// Overruns never show in the byte stream; the driver only counts them. On a plain raw line the
// counters are also the only news of framing errors and breaks (no byte position then; a break on an
// idle line shows with the next bytes). Drivers that count errors only with INPCK (cp210x) report none
// there.
uint32_t TermiosTransport::CollectCounters() {
    if (!hasCounters_) return 0;
    line_ioctls::LineCounters now;
    if (int failure = line_ioctls::GetCounters(tty_.get(), now)) {
        if (failure == ENOTTY || failure == EINVAL) hasCounters_ = false;
        return 0;
    }
    uint32_t errors = 0;
    if (now.overrun != counters_.overrun) errors |= CE_OVERRUN;
    if (now.bufferOverrun != counters_.bufferOverrun) errors |= CE_RXOVER;
    if (!marksInBand_) {
        if (now.frame != counters_.frame) errors |= CE_FRAME;
        if (now.brk != counters_.brk) errors |= CE_BREAK;
    }
    counters_ = now;
    return errors & (kLineErrors | CE_BREAK);
}

int TermiosTransport::Send(std::span<const uint8_t> bytes, size_t* sent) {
    *sent = 0;
    ssize_t written = 0;
    do {
        written = ::write(tty_.get(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written >= 0) {
        *sent = static_cast<size_t>(written);
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return EAGAIN;
    hungUp_ = true;
    return errno;
}

int TermiosTransport::Configure(const DeviceControlBlock& block) {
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
    if (failure != 0) {
        kernel_termios::Restore(fd, before);
        return failure;
    }
    decodeOptions_ = DecodeOptionsFor(block);
    if (MarksErrorsInBand(block) != marksInBand_) {
        marksInBand_ = MarksErrorsInBand(block);
        decoder_.Reset();
        // Counts from before the switch belong to the other mode's reporting.
        if (hasCounters_) line_ioctls::GetCounters(fd, counters_);
    }
    return 0;
}

int TermiosTransport::SetModemLine(ModemLine line, bool on) {
    const int bit = line == ModemLine::Dtr ? line_ioctls::ModemBitsDtr() : line_ioctls::ModemBitsRts();
    const int failure = line_ioctls::SetModemBits(tty_.get(), bit, on);
    return Unsupported(failure) ? ENOTSUP : failure;
}

int TermiosTransport::GetModemStatus(uint32_t& modemStatus) {
    modemStatus = 0;
    int bits = 0;
    if (int failure = line_ioctls::GetModemBits(tty_.get(), bits)) return failure;
    if (bits & line_ioctls::ModemBitsCts()) modemStatus |= MS_CTS_ON;
    if (bits & line_ioctls::ModemBitsDsr()) modemStatus |= MS_DSR_ON;
    if (bits & line_ioctls::ModemBitsRing()) modemStatus |= MS_RING_ON;
    if (bits & line_ioctls::ModemBitsCarrier()) modemStatus |= MS_RLSD_ON;
    return 0;
}

int TermiosTransport::SetRtsToggle(bool on) {
    const int failure = line_ioctls::SetRs485RtsOnSend(tty_.get(), on);
    if (failure == 0) rs485_ = on;
    return failure == 0 ? 0 : ENOTSUP;
}

int TermiosTransport::SetBreak(bool on) {
    const int failure = line_ioctls::SetBreak(tty_.get(), on);
    return failure == EOPNOTSUPP ? ENOTSUP : failure;
}

int TermiosTransport::SuspendOutput(bool suspended) {
    return tcflow(tty_.get(), suspended ? TCOOFF : TCOON) == 0 ? 0 : errno;
}

// A line that says it holds no output of ours is not flushed: a pty says so once the bytes are on
// their way to the far end, and its flush would still catch them there.
int TermiosTransport::Flush(bool input, bool output) {
    if (input) decoder_.Reset();
    size_t queued = 0;
    if (output && OutputQueued(queued) == 0 && queued == 0) output = false;
    if (!input && !output) return 0;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return tcflush(tty_.get(), which) == 0 ? 0 : errno;
}

int TermiosTransport::OutputQueued(size_t& bytes) {
    int queued = 0;
    const int failure = line_ioctls::OutputQueueBytes(tty_.get(), queued);
    bytes = failure == 0 && queued > 0 ? static_cast<size_t>(queued) : 0;
    return failure;
}

bool TermiosTransport::TransmitterEmpty() {
    bool empty = true;
    if (hasTransmitterStatus_) line_ioctls::TransmitterEmpty(tty_.get(), empty);
    return empty;
}

} // namespace platform
