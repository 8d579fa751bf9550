/*
 * Plays a telnet server with the serial port option (44) on loopback, for one client at a time,
 * and records what the client sends. The server thread accepts, reads, parses and answers through
 * the behaviour's script, while the test thread sends bytes and waits for records. The mutex
 * guards the client descriptor and the records, and the condition variable wakes waiting tests
 * after an accept or a parsed block. A pipe carries one-letter orders to the server thread, which
 * alone closes the client while it runs.
 */
#include "tests/support/stub_port_server.h"

#include "tests/support/byte_strings.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// WONT (252) lies between WILL and DONT and is only ever read, within that range.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WILL = 251, SB = 250, SE = 240;

} // namespace

// Command 1 with four bytes is read with the highest byte first: 0, 0, 37, 128 gives 37 * 256 +
// 128 = 9600. Otherwise the first byte counts, and an empty value gives 0.
uint32_t ComPortCommand::Number() const {
    if (command == 1 && value.size() == 4)
        return uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 | uint32_t{value[2]} << 8 | value[3];
    return value.empty() ? 0 : value[0];
}

// Confirms the value just as the client sent it. The result is never nullopt, which would leave
// the command unanswered.
std::optional<std::vector<uint8_t>> AnswerAsAsked(const ComPortCommand& command) {
    return command.value;
}

StubPortServer::StubPortServer(Behaviour behaviour, uint16_t port) : behaviour_(std::move(behaviour)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a new server take a given port while old connections on it are still in TIME_WAIT.
    const int reuse = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("stub port server: cannot listen on 127.0.0.1");
    // Read back from the socket, since port 0 lets the kernel choose.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

StubPortServer::~StubPortServer() {
    // Serve sleeps in poll without a time limit, so it needs this byte to end. The descriptors are
    // closed only after the join, when nobody polls them.
    const char quit = 'q';
    (void)!::write(wake_[1], &quit, 1);
    thread_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string StubPortServer::Name(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

void StubPortServer::Serve() {
    uint8_t buffer[4096];
    for (;;) {
        int client;
        {
            // Only a copy is taken under the lock, so tests can send while this thread sleeps in
            // poll. The copy stays valid because no other thread changes the descriptor while this
            // one runs.
            std::lock_guard lock(mutex_);
            client = client_;
        }
        // With a client connected the listener is not polled, so a second connection waits in the
        // backlog until the first has gone.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {client >= 0 ? client : listener_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            char command = 0;
            if (::read(wake_[0], &command, 1) != 1 || command == 'q') return;
            std::lock_guard lock(mutex_);
            if (command == 'v' && client_ >= 0) {
                // Lingering for zero seconds makes close reset the connection instead of ending it
                // in order, so the client sees an abrupt loss.
                const linger reset{1, 0};
                setsockopt(client_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(client_);
                client_ = -1;
            }
            // The copied descriptor may be closed by now, so its poll result is dropped and the
            // next pass starts afresh.
            continue;
        }
        if (!fds[1].revents) continue;
        if (client < 0) {
            const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) continue;
            // A sequence the previous client left half finished must not swallow the first bytes
            // of this one.
            state_ = State::Data;
            {
                // The greeting is written under the same lock that makes the client visible, so
                // nothing a test sends can get in front of it.
                std::lock_guard lock(mutex_);
                client_ = accepted;
                // ser2net's greeting; a refusing server offers DONT 44 where ser2net says DO 44.
                Write(Bytes(
                    {IAC,  WILL, 3,   IAC, DO, 3,   IAC,  WILL, 1,   IAC,
                     DONT, 1,    IAC, DO,  0,  IAC, WILL, 0,    IAC, behaviour_.refuseComPort ? DONT : DO,
                     44}));
            }
            changed_.notify_all();
            continue;
        }
        const ssize_t count = ::read(client, buffer, sizeof buffer);
        // Zero is an orderly end and a negative count an error; both free the place for the next
        // client. The records are kept.
        if (count <= 0) {
            std::lock_guard lock(mutex_);
            ::close(client_);
            client_ = -1;
            continue;
        }
        Parse(buffer, static_cast<size_t>(count));
    }
}

// Takes the telnet stream apart byte by byte. The state lives in members, so a sequence split
// between two reads goes on where it stopped, for example an IAC at the end of one block and its
// verb at the start of the next.
void StubPortServer::Parse(const uint8_t* bytes, size_t count) {
    std::unique_lock lock(mutex_);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (state_) {
        case State::Data:
            if (byte == IAC)
                state_ = State::Iac;
            else
                data_.push_back(static_cast<char>(byte));
            break;
        case State::Iac:
            // A doubled IAC stands for one data byte of 255.
            if (byte == IAC) {
                data_.push_back(static_cast<char>(IAC));
                state_ = State::Data;
            } else if (byte >= WILL && byte <= DONT) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == SB) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                // Other commands are two bytes long and are skipped without a record.
                state_ = State::Data;
            }
            break;
        case State::Verb: {
            static const char* const verbs[] = {"WILL", "WONT", "DO", "DONT"};
            // The verbs are consecutive numbers from 251, so 253 - 251 = 2 picks "DO". The
            // negotiation is recorded and gets no reply.
            negotiations_.push_back(std::string(verbs[verb_ - WILL]) + " " + std::to_string(byte));
            state_ = State::Data;
            break;
        }
        case State::Sub:
            if (byte == IAC)
                state_ = State::SubIac;
            else
                sub_.push_back(byte);
            break;
        case State::SubIac:
            // Inside a subnegotiation too, a doubled IAC is one value byte; another byte, SE in a
            // regular stream, ends it.
            if (byte == IAC) {
                sub_.push_back(IAC);
                state_ = State::Sub;
                break;
            }
            state_ = State::Data;
            // The first byte is the option, the second the command and the rest its value: 44, 1,
            // 0, 0, 37, 128 becomes command 1 with four bytes. Other options and shorter blocks
            // are ignored.
            if (sub_.size() >= 2 && sub_[0] == 44) {
                ComPortCommand command{sub_[1], std::vector<uint8_t>(sub_.begin() + 2, sub_.end())};
                commands_.push_back(command);
                Answer(command);
            }
            break;
        }
    }
    // Unlocked first, so that a woken test can take the mutex at once.
    lock.unlock();
    changed_.notify_all();
}

void StubPortServer::Answer(const ComPortCommand& command) {
    // The mutex is held while the script runs, so a script should not call back into methods that
    // take it, such as Commands. A nullopt leaves the client without an answer, for testing its
    // time-outs.
    const auto value = behaviour_.script(command);
    if (!value) return;
    // An answer carries the command's number plus 100, so command 1 is answered as 101.
    std::string answer = Bytes({IAC, SB, 44, command.command + 100});
    for (uint8_t byte : *value) {
        answer.push_back(static_cast<char>(byte));
        // A value byte of 255 goes out twice, or the client would take it for the start of a
        // telnet command.
        if (byte == IAC) answer.push_back(static_cast<char>(IAC));
    }
    answer += Bytes({IAC, SE});
    Write(answer);
}

// The caller must hold the mutex, which also keeps two messages from mixing.
void StubPortServer::Write(const std::string& bytes) {
    for (size_t done = 0; client_ >= 0 && done < bytes.size();) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and by
        // default end the test program. On failure the rest is given up, and Serve deals with the
        // lost client.
        const ssize_t written = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

int StubPortServer::WaitForClient() {
    std::unique_lock lock(mutex_);
    // Gives up after five seconds, and the result is then -1.
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return client_ >= 0; });
    return client_;
}

void StubPortServer::SendRaw(const std::string& bytes) {
    if (WaitForClient() < 0) throw std::runtime_error("stub port server: no client");
    // The client may go between the wait and this lock; Write then finds -1 and sends nothing.
    std::lock_guard lock(mutex_);
    Write(bytes);
}

void StubPortServer::SendData(const std::string& data) {
    std::string escaped;
    for (char byte : data) {
        escaped.push_back(byte);
        // Doubled for telnet, so the data bytes 65, 255, 66 travel as 65, 255, 255, 66.
        if (static_cast<uint8_t>(byte) == IAC) escaped.push_back(byte);
    }
    SendRaw(escaped);
}

// Sends the same form as Answer but unasked, so a test can play a server that reports something by
// itself. The caller gives the client's number and 100 is added here.
void StubPortServer::SendCommand(uint8_t clientCommand, std::vector<uint8_t> value) {
    std::string bytes = Bytes({IAC, SB, 44, clientCommand + 100});
    for (uint8_t byte : value) {
        bytes.push_back(static_cast<char>(byte));
        if (byte == IAC) bytes.push_back(static_cast<char>(IAC));
    }
    SendRaw(bytes + Bytes({IAC, SE}));
}

void StubPortServer::Vanish() {
    WaitForClient();
    // The server thread does the closing, since it may be polling or reading that descriptor. This
    // call can return before the connection is gone.
    const char vanish = 'v';
    (void)!::write(wake_[1], &vanish, 1);
}

std::string StubPortServer::WaitForData(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The count is a total since the start, as data is never taken out: after a wait for 5 bytes,
    // the next 5 need a count of 10. On a time-out the shorter data is returned.
    changed_.wait_for(lock, timeout, [&] { return data_.size() >= count; });
    return data_;
}

bool StubPortServer::WaitForCommand(const std::function<bool(const ComPortCommand&)>& match,
                                    std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Looks through all commands recorded so far, so one that came before the call matches at
    // once. The match runs under the mutex and should not call the server's locking methods.
    return changed_.wait_for(lock, timeout, [&] {
        for (const ComPortCommand& command : commands_)
            if (match(command)) return true;
        return false;
    });
}

std::vector<ComPortCommand> StubPortServer::Commands() const {
    // Returns a copy made under the lock, because the server thread may add records while the test
    // reads.
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> StubPortServer::Negotiations() const {
    std::lock_guard lock(mutex_);
    return negotiations_;
}

} // namespace testsupport
