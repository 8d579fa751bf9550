#include "platform/network/com_port_connection.h"

#include "platform/runtime/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace platform {

namespace {

// Line data read while a caller waits for answers is kept up to this much; past it the wait ends
// early rather than the memory growing with a server that never stops.
constexpr size_t kMaxHeldInput = 4 * ComPortConnection::kReceiveBlock;

int PollFor(int fd, short events, ComPortConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - ComPortConnection::Clock::now());
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0) return errno == EINTR ? 0 : -errno;
    return ready == 0 ? 0 : waiting.revents;
}

} // namespace

ComPortConnection::ComPortConnection(UniqueFd socket, NetworkPortName::Protocol protocol,
                                     const ComPortConnectionOptions& options)
    : socket_(std::move(socket)), protocol_(protocol), answerTimeout_(options.answerTimeout),
      subnegotiationLimit_(options.subnegotiationLimit), session_(options.answerTimeout),
      readBuffer_(kReceiveBlock) {}

ComPortConnection::~ComPortConnection() = default;

std::unique_ptr<ComPortConnection> ComPortConnection::Open(const NetworkPortName& name,
                                                           const ComPortConnectionOptions& options,
                                                           int* error, std::vector<std::string>* notices) {
    UniqueFd socket = ConnectToPortServer(name, options.connect, error);
    if (!socket.valid()) return nullptr;
    std::unique_ptr<ComPortConnection> connection(
        new ComPortConnection(std::move(socket), name.protocol, options));
    if (!connection->Telnet()) return connection;
    std::lock_guard lock(connection->mutex_);
    // Why the server was cut off goes with the error; the connection does not outlive it.
    const auto fail = [&](int failure) -> std::unique_ptr<ComPortConnection> {
        if (error) *error = failure;
        if (notices) *notices = connection->session_.TakeNotices();
        return nullptr;
    };
    // COM port servers open with their own offers. One that stays silent, or sends line data, is no
    // telnet peer (ser2net's raw accepter, a device server in TCP mode): our offers would land on its
    // line and its 0xFF bytes be taken for commands, so nothing is sent to it at all.
    if (int failure = connection->WaitForTelnetGreeting(Clock::now() + options.answerTimeout))
        return fail(failure);
    connection->output_ = connection->codec_.Start();
    const auto now = Clock::now();
    if (int failure = connection->WaitFor(now + options.answerTimeout, &ComPortConnection::NegotiationDone))
        return fail(failure);
    switch (connection->codec_.ComPort()) {
    case TelnetCodec::OptionState::Accepted:
        // The server starts with a line-state mask of 0: without ours it would report no line errors.
        connection->session_.RequestMasks(now, connection->output_);
        break;
    case TelnetCodec::OptionState::Refused:
        connection->session_.Note(
            "server refused the COM-PORT-OPTION: line settings and modem lines stay local");
        break;
    case TelnetCodec::OptionState::Pending:
        connection->session_.Note("server did not answer the COM-PORT-OPTION: line settings and modem lines "
                                  "stay local");
        break;
    }
    if (int failure = connection->FlushLocked()) return fail(failure);
    return connection;
}

int ComPortConnection::WaitForTelnetGreeting(Clock::time_point deadline) {
    for (;;) {
        const int ready = PollFor(socket_.get(), POLLIN, deadline);
        if (ready < 0) return -ready;
        if (ready == 0) {
            if (Clock::now() >= deadline) return kNoTelnetServer;
            continue;
        }
        uint8_t first = 0;
        const ssize_t count = ::recv(socket_.get(), &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (count == 0) return ECONNRESET;
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return errno;
        }
        return first == telnet::IAC ? 0 : kNoTelnetServer;
    }
}

bool ComPortConnection::CarriesLineControl() const {
    std::lock_guard lock(mutex_);
    return CarriesLocked();
}

bool ComPortConnection::CarriesLocked() const {
    return Telnet() && codec_.ComPort() == TelnetCodec::OptionState::Accepted;
}

bool ComPortConnection::NegotiationDone() const {
    return codec_.ComPort() != TelnetCodec::OptionState::Pending;
}
bool ComPortConnection::LineAnswered() const {
    return !session_.LineAnswersPending();
}

int ComPortConnection::Failed(int error) {
    if (failure_ == 0) failure_ = error;
    return failure_;
}

int ComPortConnection::ReadOnce(size_t limit, std::string& data) {
    const ssize_t count =
        ::recv(socket_.get(), readBuffer_.data(), std::min(limit, readBuffer_.size()), MSG_DONTWAIT);
    if (count == 0) return Failed(ECONNRESET);
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? EAGAIN : Failed(errno);
    const std::span<const uint8_t> block(readBuffer_.data(), static_cast<size_t>(count));
    if (!Telnet()) {
        data.append(reinterpret_cast<const char*>(block.data()), block.size());
        return 0;
    }
    TelnetInput input;
    const size_t dataBefore = data.size();
    // The caller's string is appended to in place: no copy of the data on its way.
    input.data.swap(data);
    const size_t oversized = codec_.OversizedSubnegotiations();
    codec_.Feed(block, input);
    data.swap(input.data);
    if (codec_.OversizedSubnegotiations() != oversized)
        session_.Note("server sent an oversized subnegotiation");
    const auto now = Clock::now();
    for (const ComPortMessage& message : input.messages)
        session_.Receive(message, now);
    if (int hostile = CheckProgress(data.size() != dataBefore || !input.messages.empty(),
                                    static_cast<size_t>(count), now))
        return hostile;
    if (!input.reply.empty()) {
        output_ += input.reply;
        if (int failure = FlushLocked()) return failure;
        // Our data is bounded by Send; what piles up past that are replies to a server that keeps
        // negotiating and never reads them.
        if (output_.size() - outputSent_ > kMaxPendingReplies) {
            session_.Note("server negotiates without end and reads nothing: connection closed");
            return Failed(EPROTO);
        }
    }
    return 0;
}

// A server that sends only telnet, and never line data or an answer, is cut off: a flood of commands,
// or a subnegotiation that goes on for ever (its bytes are dropped, but nothing else ever comes).
int ComPortConnection::CheckProgress(bool progress, size_t received, Clock::time_point now) {
    commandBytes_ = progress ? 0 : commandBytes_ + received;
    if (commandBytes_ > kMaxCommandsWithoutData) {
        session_.Note("server sent " + std::to_string(kMaxCommandsWithoutData / 1024) +
                      " KiB of telnet commands and no data: connection closed");
        return Failed(EPROTO);
    }
    if (!codec_.InSubnegotiation()) {
        subnegotiationSince_.reset();
    } else if (!subnegotiationSince_) {
        subnegotiationSince_ = now;
    } else if (now - *subnegotiationSince_ > subnegotiationLimit_) {
        session_.Note("server's subnegotiation did not end in " +
                      std::to_string(std::chrono::ceil<std::chrono::seconds>(subnegotiationLimit_).count()) +
                      " s: connection closed");
        return Failed(EPROTO);
    }
    return 0;
}

int ComPortConnection::FlushLocked() {
    if (failure_) return failure_;
    while (outputSent_ < output_.size()) {
        const ssize_t sent = ::send(socket_.get(), output_.data() + outputSent_, output_.size() - outputSent_,
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return Failed(errno);
        }
        outputSent_ += static_cast<size_t>(sent);
    }
    if (outputSent_ == output_.size()) {
        output_.clear();
        outputSent_ = 0;
    } else if (outputSent_ >= kMaxPendingOutput) {
        output_.erase(0, outputSent_);
        outputSent_ = 0;
    }
    return 0;
}

int ComPortConnection::WaitFor(Clock::time_point deadline, bool (ComPortConnection::*done)() const) {
    while (!(this->*done)()) {
        if (int failure = FlushLocked()) return failure;
        if (held_.size() >= kMaxHeldInput || Clock::now() >= deadline) return 0;
        const short events = static_cast<short>(POLLIN | (outputSent_ < output_.size() ? POLLOUT : 0));
        const int ready = PollFor(socket_.get(), events, deadline);
        if (ready < 0) return Failed(-ready);
        if (ready & (POLLIN | POLLHUP | POLLERR)) {
            const int failure = ReadOnce(kReceiveBlock, held_);
            if (failure != 0 && failure != EAGAIN) return failure;
        }
    }
    return FlushLocked();
}

int ComPortConnection::Receive(std::span<uint8_t> buffer, size_t* got) {
    std::lock_guard lock(mutex_);
    *got = 0;
    if (!held_.empty()) {
        *got = std::min(held_.size(), buffer.size());
        std::memcpy(buffer.data(), held_.data(), *got);
        held_.erase(0, *got);
        return 0;
    }
    if (failure_) return failure_;
    decoded_.clear();
    // Decoded data is never longer than what was read, so it fits.
    const int result = ReadOnce(buffer.size(), decoded_);
    *got = decoded_.size();
    std::memcpy(buffer.data(), decoded_.data(), *got);
    return result;
}

bool ComPortConnection::HasHeldInput() const {
    std::lock_guard lock(mutex_);
    return !held_.empty();
}

int ComPortConnection::Send(std::span<const uint8_t> data, size_t* taken) {
    std::lock_guard lock(mutex_);
    *taken = 0;
    if (failure_) return failure_;
    const size_t queued = output_.size() - outputSent_;
    if (session_.OutputSuspended() != suspendNoted_) {
        suspendNoted_ = session_.OutputSuspended();
        if (suspendNoted_) session_.Note("server asked to suspend output; it is paced by TCP instead");
    }
    if (queued < kMaxPendingOutput) {
        // Escapes can make the encoded form up to twice as long; the bound is loose by that much.
        const auto part = data.first(std::min(data.size(), kMaxPendingOutput - queued));
        if (Telnet())
            codec_.EncodeData(part, output_);
        else
            output_.append(reinterpret_cast<const char*>(part.data()), part.size());
        *taken = part.size();
    }
    return FlushLocked();
}

int ComPortConnection::Flush() {
    std::lock_guard lock(mutex_);
    return FlushLocked();
}

bool ComPortConnection::HasPendingOutput() const {
    std::lock_guard lock(mutex_);
    return outputSent_ < output_.size();
}

size_t ComPortConnection::PendingOutput() const {
    std::lock_guard lock(mutex_);
    int inSocket = 0;
    // "Sent" means it left this machine: what the socket has not had acknowledged counts as queued.
    if (ioctl(socket_.get(), SIOCOUTQ, &inSocket) != 0) inSocket = 0;
    return output_.size() - outputSent_ + static_cast<size_t>(std::max(inSocket, 0));
}

int ComPortConnection::ApplyControlBlock(const DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    if (failure_) return failure_;
    ComPortLine line;
    if (int invalid = ComPortLineFor(block, line)) return invalid;
    if (!CarriesLocked()) return 0;
    const auto now = Clock::now();
    session_.RequestLine(line, !lineSent_, now, output_);
    lineSent_ = true;
    if (int failure = WaitFor(now + answerTimeout_, &ComPortConnection::LineAnswered)) return failure;
    session_.Expire(Clock::now());
    return session_.LineResult();
}

int ComPortConnection::SetControl(ComPortSession::Slot line, bool on) {
    std::lock_guard lock(mutex_);
    if (failure_) return failure_;
    if (!CarriesLocked()) return 0;
    // The driver sets DTR and RTS with every line setting; only a change goes to the server (ser2net
    // on a pty leaves each unanswered, and each would leave a notice).
    if (line == ComPortSession::Slot::Dtr || line == ComPortSession::Slot::Rts) {
        std::optional<bool>& asked = line == ComPortSession::Slot::Dtr ? dtrAsked_ : rtsAsked_;
        if (asked == on) return FlushLocked();
        asked = on;
    }
    session_.RequestControl(line, on, Clock::now(), output_);
    return FlushLocked();
}

int ComPortConnection::Purge(bool receive, bool transmit) {
    std::lock_guard lock(mutex_);
    if (failure_) return failure_;
    const uint8_t which = static_cast<uint8_t>((receive ? 1 : 0) | (transmit ? 2 : 0));
    if (!CarriesLocked() || which == 0) return 0;
    session_.RequestPurge(which, Clock::now(), output_);
    return FlushLocked();
}

int ComPortConnection::DiscardInput() {
    std::lock_guard lock(mutex_);
    held_.clear();
    if (failure_) return failure_;
    int result = 0;
    // Bounded: a server sending without pause must not keep us here.
    for (size_t round = 0; round < 16 && result == 0; ++round) {
        decoded_.clear();
        result = ReadOnce(kReceiveBlock, decoded_);
    }
    return result == EAGAIN ? 0 : result;
}

ComPortLine ComPortConnection::ReportedLine() const {
    std::lock_guard lock(mutex_);
    return session_.Actual();
}

uint32_t ComPortConnection::ModemStatus() const {
    std::lock_guard lock(mutex_);
    return session_.ModemState() & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
}

void ComPortConnection::TakeEvents(uint32_t& events, uint32_t& errors) {
    std::lock_guard lock(mutex_);
    session_.TakeEvents(events, errors);
}

bool ComPortConnection::OutputSuspendedByServer() const {
    std::lock_guard lock(mutex_);
    return session_.OutputSuspended();
}

ComPortConnection::Clock::time_point ComPortConnection::Expire(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    session_.Expire(now);
    return session_.NextDeadline();
}

std::vector<std::string> ComPortConnection::TakeNotices() {
    std::lock_guard lock(mutex_);
    session_.Expire(Clock::now());
    return session_.TakeNotices();
}

} // namespace platform
