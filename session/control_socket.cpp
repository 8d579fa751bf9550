// One poll loop over the listener, the wake-up eventfd and the clients.
#include "session/control_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <utility>
#include <vector>

namespace {

// Serves a Unix socket from a thread of its own. The constructor clears a stale path, binds,
// listens, and only then starts the thread, which loops in Run. Broadcast puts the line's bytes in
// each client's queue and wakes that thread; the sending itself is done there, by WriteTo. The
// mutex covers the client list, the queues and the stop flag, while reads from clients and the
// input handler run without it. Clients leave the list only on the serving thread, so the pointers
// Run keeps across its poll stay good.
std::runtime_error Failure(const std::string& path, const std::string& why) {
    return std::runtime_error("control socket " + path + ": " + why);
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path the longest path taken is
    // 107 bytes.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        throw Failure(path, "the path is empty or too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A socket of ours that nobody listens on goes; anything else at the path is refused.
void ClearStaleSocket(const std::string& path, const sockaddr_un& address) {
    struct stat status {};
    // lstat looks at the path itself, so a symbolic link is refused as not a socket, even when it
    // points to one.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throw Failure(path, std::strerror(errno));
    }
    if (!S_ISSOCK(status.st_mode)) throw Failure(path, "exists and is not a socket");
    if (status.st_uid != ::getuid()) throw Failure(path, "is another user's socket");
    const platform::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        throw Failure(path, "is in use by another program");
    // A refused connection is the sign that the socket file is left over without a listener. Any
    // other error leaves the question open, so the file stays and the constructor fails.
    if (errno != ECONNREFUSED) throw Failure(path, std::strerror(errno));
    // ENOENT is fine here: the file went in the meantime, and the path is free either way.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Failure(path, std::strerror(errno));
}

std::string LossNotice(std::uint64_t lost) {
    return "\r\n[pelmora: " + std::to_string(lost) + " bytes lost]\r\n";
}

} // namespace

ControlSocket::ControlSocket(const std::string& path, InputHandler onInput)
    : path_(path), onInput_(std::move(onInput)) {
    const sockaddr_un address = Address(path);
    ClearStaleSocket(path, address);
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.valid()) throw Failure(path, std::strerror(errno));
    // Made with mode 0600 by bind itself, so it is never open to others, not even for a moment; no
    // other thread makes files meanwhile (the log's file is opened before).
    const mode_t previousMask = ::umask(0177);
    // bind creates the socket file with 0777 less the umask, and 0777 without 0177 is 0600. The
    // old mask comes back whether or not bind succeeds.
    const int bound = ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) throw Failure(path, std::strerror(bindError));
    if (::listen(listener_.get(), 8) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw Failure(path, std::strerror(error));
    }
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.valid()) {
        ::unlink(path.c_str());
        throw Failure(path, std::strerror(errno));
    }
    // Started last, because Run uses the listener and the eventfd at once, and a constructor that
    // throws before this has no thread to join.
    thread_ = std::thread([this] { Run(); });
}

// The flag is set before the wake-up, so the pass that follows it sees the flag and returns.
// Without Wake the join could last forever, as poll has no timeout.
ControlSocket::~ControlSocket() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    ::unlink(path_.c_str());
}

// A client that has gone still counts until the serving thread notices it.
int ControlSocket::Clients() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(clients_.size());
}

// Wake-ups add up in the eventfd's counter, so several before the next read cost one pass. A write
// that fails because the counter is full loses nothing: the descriptor is readable already.
void ControlSocket::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
}

void ControlSocket::Broadcast(std::string_view bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (clients_.empty()) return;
        for (Client& client : clients_) {
            client.pending.append(bytes);
            // The oldest bytes go first. With 1,048,570 bytes queued, 10 more make 1,048,580,
            // which is 4 over the limit of 1,048,576: the first 4 are erased and lost grows by 4.
            if (client.pending.size() > kClientQueueBytes) {
                const std::size_t dropped = client.pending.size() - kClientQueueBytes;
                client.pending.erase(0, dropped);
                client.lost += dropped;
            }
        }
    }
    Wake();
}

// Sends until the queue is empty or the socket takes no more; both return true and keep the
// client. It never blocks, so the caller may hold the mutex meanwhile.
bool ControlSocket::WriteTo(Client& client) {
    for (;;) {
        // A new notice is made only once the previous one is fully sent. Losses during a half-sent
        // notice add up in lost and get a notice of their own, so the text is never cut or changed
        // midway.
        if (client.notice.empty() && client.lost != 0)
            client.notice = LossNotice(std::exchange(client.lost, 0));
        // The notice goes where the bytes went missing: before what is left of the queue.
        std::string& next = client.notice.empty() ? client.pending : client.notice;
        if (next.empty()) return true;
        // MSG_NOSIGNAL turns a write to a closed client into an EPIPE error; otherwise SIGPIPE
        // would by default end the whole process.
        const ssize_t sent = ::send(client.fd.get(), next.data(), next.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            next.erase(0, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Takes one connection a pass; if more are waiting, the listener stays readable and the next poll
// returns at once. A connection that vanished meanwhile gives an invalid descriptor, not a wait,
// as the listener does not block.
void ControlSocket::Accept() {
    platform::UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) return;
    std::lock_guard lock(mutex_);
    if (static_cast<int>(clients_.size()) >= kMaxClients) return; // closed: full
    clients_.push_back(Client{std::move(fd), {}, 0, {}, false});
}

void ControlSocket::Run() {
    std::vector<pollfd> descriptors;
    std::vector<Client*> polled;
    char block[16 * 1024];
    for (;;) {
        descriptors.assign({{wake_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
        polled.clear();
        {
            std::lock_guard lock(mutex_);
            // Checked at the top of each pass, under the same lock as the queues, so a stop takes
            // effect before anything more is sent.
            if (stopping_) return;
            for (auto client = clients_.begin(); client != clients_.end();) {
                if (!WriteTo(*client)) {
                    client = clients_.erase(client);
                    continue;
                }
                // Only what can make progress is asked for. POLLIN after the end of input, or
                // POLLOUT with nothing queued, would be ready every time and turn the loop into a
                // busy one.
                const short events =
                    static_cast<short>((client->inputEnded ? 0 : POLLIN) |
                                       (client->pending.empty() && client->notice.empty() ? 0 : POLLOUT));
                descriptors.push_back({client->fd.get(), events, 0});
                polled.push_back(&*client);
                ++client;
            }
        }
        // After a signal the pass goes on with every revents still 0, as set above, so it does
        // nothing and starts over.
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR) return;
        if (descriptors[0].revents & POLLIN) {
            // Reading sets the counter back to 0; left alone, it would keep poll returning at
            // once. Bytes queued before this read are found by the next pass, and a later Wake
            // makes the descriptor readable again.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
        }
        if (descriptors[1].revents & POLLIN) Accept();
        for (std::size_t index = 0; index < polled.size(); ++index) {
            // Two fixed descriptors come first, so the client at polled[0] has its events in
            // descriptors[2]. Clients accepted just now are in neither vector and wait for the
            // next pass.
            const short events = descriptors[index + 2].revents;
            Client& client = *polled[index];
            // All it wrote before it went, then no more.
            for (bool more = (events & POLLIN) && !client.inputEnded; more;) {
                const ssize_t got = ::recv(client.fd.get(), block, sizeof block, MSG_DONTWAIT);
                if (got > 0 && onInput_) onInput_(std::string(block, static_cast<std::size_t>(got)));
                // A client that shut its writing side only still reads what the line sends.
                if (got == 0) client.inputEnded = true;
                // Normally one block a pass, so that a busy client does not hold up the others.
                // After a hang-up it reads on to the end: 40,000 bytes left behind come as 16,384,
                // 16,384 and 7,232, then 0 ends the loop.
                more = got > 0 && (events & POLLHUP);
            }
            // Gone altogether: both sides closed, or broken.
            if (events & (POLLHUP | POLLERR | POLLNVAL)) {
                std::lock_guard lock(mutex_);
                clients_.remove_if([&](const Client& candidate) { return &candidate == &client; });
            }
        }
    }
}
