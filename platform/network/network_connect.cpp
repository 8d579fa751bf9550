#include "platform/network/network_connect.h"

#include "platform/runtime/system_error_text.h"
#include "platform/runtime/ui_wait.h"
#include "platform/runtime/waitable_event.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the waiting caller and the worker: the caller may give up first and leave the worker
// to finish alone, which then closes what it opened.
struct Attempt {
    WaitableEvent done{true, false};
    std::mutex mutex;
    bool abandoned = false;
    UniqueFd socket;
    int error = 0;
};

// Keep-alive so a server that vanished without a word is noticed within a minute, not hours.
void TuneSocket(int fd) {
    const int on = 1, idle = 20, interval = 10, count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

UniqueFd ConnectOne(const addrinfo& address, std::chrono::milliseconds limit, int& error) {
    UniqueFd fd(
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    if (!fd.valid()) {
        error = errno;
        return {};
    }
    if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            return {};
        }
        pollfd waiting{fd.get(), POLLOUT, 0};
        int ready;
        do
            ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            error = ready == 0 ? ETIMEDOUT : errno;
            return {};
        }
        socklen_t length = sizeof error;
        if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return {};
    }
    TuneSocket(fd.get());
    error = 0;
    return fd;
}

void ResolveAndConnect(const NetworkPortName& name, const ConnectLimits& limits, Attempt& attempt) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG | (name.hostIsIpv6 ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(name.port);
    errno = 0;
    int failure = ::getaddrinfo(name.host.c_str(), service.c_str(), &hints, &found);
    // AI_ADDRCONFIG hides loopback addresses on a machine without other addresses.
    if (failure == EAI_NONAME || failure == EAI_ADDRFAMILY) {
        hints.ai_flags &= ~AI_ADDRCONFIG;
        failure = ::getaddrinfo(name.host.c_str(), service.c_str(), &hints, &found);
    }
    UniqueFd socket;
    int error = 0;
    if (failure != 0) {
        error = ResolverError(failure, errno);
    } else {
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
        int first = 0;
        for (const addrinfo* address = found; address && !socket.valid(); address = address->ai_next) {
            socket = ConnectOne(*address, limits.connect, error);
            // The first address's failure says most: a refusal there beats a later family's "unreachable".
            if (!socket.valid() && first == 0) first = error;
        }
        if (!socket.valid()) error = first;
    }
    std::lock_guard lock(attempt.mutex);
    if (attempt.abandoned) return;
    attempt.socket = std::move(socket);
    attempt.error = error;
    attempt.done.Set();
}

} // namespace

UniqueFd ConnectToPortServer(const NetworkPortName& name, const ConnectLimits& limits, int* error) {
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, name, limits] { ResolveAndConnect(name, limits, *attempt); }).detach();
    // The resolver has no time-out of ours; past both limits the worker is left to finish alone.
    const auto waitMs = (limits.resolve + limits.connect * 2).count();
    const bool finished = WaitKeepingUiAlive(attempt->done, waitMs);
    std::lock_guard lock(attempt->mutex);
    if (!finished) {
        attempt->abandoned = true;
        if (error) *error = ETIMEDOUT;
        return {};
    }
    if (error) *error = attempt->error;
    return std::move(attempt->socket);
}

} // namespace platform
