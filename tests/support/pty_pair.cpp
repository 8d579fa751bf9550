/*
 * Opens a pseudo-terminal, makes its slave raw and moves bytes through the master with blocking
 * calls. Reads are bounded by a deadline and return what they have when it passes, while failures
 * to open or write throw. Each descriptor is set to -1 when closed, so the closing methods can be
 * called in either order and again by the destructor.
 */
#include "tests/support/pty_pair.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Must be called straight after the failed call, before anything else changes errno.
std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw SystemError("openpty");
    slavePath_ = name;
    // Raw, but keeping the kernel's defaults for the rate and the control characters.
    termios raw{};
    if (tcgetattr(slave_, &raw) != 0) throw SystemError("tcgetattr");
    cfmakeraw(&raw);
    // The settings belong to the terminal and not to this descriptor, so a program that opens the
    // slave by its path finds them in place.
    if (tcsetattr(slave_, TCSANOW, &raw) != 0) throw SystemError("tcsetattr");
    // A program started later would otherwise inherit both ends, and closing the master here would
    // then not hang up the line.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    CloseMaster();
    CloseSlave();
}

void PtyPair::WriteMaster(const std::string& bytes) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        ssize_t written = ::write(master_, bytes.data() + offset, bytes.size() - offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw SystemError("write to pty master");
        }
        // A write may take fewer bytes than offered, so the next one goes on from where it
        // stopped.
        offset += static_cast<size_t>(written);
    }
}

std::string PtyPair::ReadMaster(size_t count, std::chrono::milliseconds timeout) {
    std::string result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (result.size() < count) {
        // Worked out anew on each pass, so bytes that trickle in do not extend the total time.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd descriptor{master_, POLLIN, 0};
        int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A time-out, an error or a hang-up without data ends the read with a short result, not an
        // exception.
        if (ready <= 0 || !(descriptor.revents & POLLIN)) break;
        char block[4096];
        // Takes no more than was asked for; later bytes stay in the pty for the next call.
        ssize_t got = ::read(master_, block, std::min(sizeof block, count - result.size()));
        if (got <= 0) break;
        result.append(block, static_cast<size_t>(got));
    }
    return result;
}

std::string PtyPair::DrainMaster(std::chrono::milliseconds quiet) {
    std::string result;
    for (;;) {
        // Returns after 65536 bytes or when the span is over, so draining ends at the first whole
        // span without a byte. A sender that never pauses that long keeps it going.
        std::string more = ReadMaster(1 << 16, quiet);
        if (more.empty()) return result;
        result += more;
    }
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPair::CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

} // namespace testsupport
