#include "bench/serial_pty_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <vector>

PtyStream::PtyStream() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    slavePath_ = name;
    // Never blocked in a write once nobody reads: the writer must be stoppable.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyStream::~PtyStream() {
    StopWriting();
    ::close(slave_);
    ::close(master_);
}

void PtyStream::StartWriting() {
    writing_ = true;
    writer_ = std::thread([this] {
        const std::vector<char> block(64 * 1024, 'x');
        while (writing_) {
            // Bounded waits: the writer must notice the stop even when nobody reads any more.
            pollfd writable{master_, POLLOUT, 0};
            if (::poll(&writable, 1, 10) > 0 && ::write(master_, block.data(), block.size()) < 0 &&
                errno != EAGAIN)
                return;
        }
    });
}

void PtyStream::StopWriting() {
    writing_ = false;
    if (writer_.joinable()) writer_.join();
}
