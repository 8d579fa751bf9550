/*
 * Carries bytes between the masters of two pty pairs on one thread, keeping a queue of waiting
 * bytes for each direction so that a slow reader at one end does not hold up the other way. Each
 * pass of the loop polls, reads, applies the faults byte by byte to what it read, then writes what
 * the far master will take. The test thread sees progress through atomic counters and flags, and
 * ends the loop with a byte in the stop pipe, which must stay open until the thread is joined.
 */
#include "tests/support/line_relay.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace testsupport {
namespace {

// Adds the flag to those already set. Run offers its whole queue in one write, which on a blocking
// master could stall both directions and the stop request.
void NonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

LineRelay::LineRelay(LineFaults faults) : faults_(faults) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    NonBlocking(first_.master());
    NonBlocking(second_.master());
    // Started last, because Run uses the pipe and both masters from its first pass.
    thread_ = std::thread([this] { Run(); });
}

LineRelay::~LineRelay() {
    Stop();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void LineRelay::Stop() {
    // After the join the thread is no longer joinable, so a test may stop the relay early and the
    // destructor can call this again.
    if (!thread_.joinable()) return;
    const char byte = 0;
    (void)!::write(stopPipe_[1], &byte, 1);
    thread_.join();
}

void LineRelay::Run() {
    struct Direction {
        int from;
        int to;
        std::string waiting;
        uint64_t passed = 0;
    };
    Direction directions[2] = {{first_.master(), second_.master(), {}, 0},
                               {second_.master(), first_.master(), {}, 0}};
    std::mt19937 random(faults_.seed);
    std::uniform_real_distribution<double> chance(0, 1);
    constexpr size_t kMostWaiting = 64 * 1024;
    for (;;) {
        pollfd fds[5] = {{stopPipe_[0], POLLIN, 0}};
        nfds_t count = 1;
        int readSlot[2] = {-1, -1};
        int writeSlot[2] = {-1, -1};
        for (int d = 0; d < 2; ++d) {
            // A full queue stops the reading from its source until some of it is written, which
            // keeps the memory bounded and passes the back-pressure on to the sender.
            if (directions[d].waiting.size() < kMostWaiting) {
                readSlot[d] = static_cast<int>(count);
                fds[count++] = {directions[d].from, POLLIN, 0};
            }
            // Asked for only with bytes to send: a writable master would otherwise make poll
            // return at once on each pass.
            if (!directions[d].waiting.empty()) {
                writeSlot[d] = static_cast<int>(count);
                fds[count++] = {directions[d].to, POLLOUT, 0};
            }
        }
        if (::poll(fds, count, 100) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        bool hungUp = false;
        for (nfds_t i = 1; i < count; ++i)
            hungUp = hungUp || (fds[i].revents & (POLLHUP | POLLERR));
        bool idle = true;
        for (int d = 0; d < 2; ++d) {
            Direction& direction = directions[d];
            if (readSlot[d] >= 0 && (fds[readSlot[d]].revents & POLLIN)) {
                char buffer[4096];
                const ssize_t got = ::read(direction.from, buffer, sizeof buffer);
                if (got > 0) (d == 0 ? fromFirst_ : fromSecond_) += static_cast<uint64_t>(got);
                for (ssize_t i = 0; i < got; ++i) {
                    idle = false;
                    char byte = buffer[i];
                    const uint64_t at = direction.passed++;
                    // Bytes count as they are read, dropped ones too. With cutAfter 10 and 6 + 3
                    // bytes passed, the next byte makes 10 and is itself lost. Bytes queued before
                    // the cut still go out.
                    if (directions[0].passed + directions[1].passed >= faults_.cutAfter && !clean_)
                        cut_ = true;
                    if (cut_) continue;
                    if (at >= faults_.after && at < faults_.until && !clean_) {
                        // One roll picks at most one fault per byte. With corrupt 0.1, drop 0.2
                        // and duplicate 0.1, a roll of 0.05 corrupts, 0.25 drops, 0.35 doubles and
                        // 0.7 leaves the byte alone.
                        const double roll = chance(random);
                        if (roll < faults_.corrupt) {
                            // The mask is 1 to 255, never 0, so the byte surely changes.
                            byte = static_cast<char>(byte ^ (1 + random() % 255));
                            ++damaged_;
                        } else if (roll < faults_.corrupt + faults_.drop) {
                            ++damaged_;
                            continue;
                        } else if (roll < faults_.corrupt + faults_.drop + faults_.duplicate) {
                            direction.waiting.push_back(byte);
                            ++damaged_;
                        }
                    }
                    direction.waiting.push_back(byte);
                }
            }
            if (writeSlot[d] >= 0 && (fds[writeSlot[d]].revents & POLLOUT)) {
                const ssize_t wrote =
                    ::write(direction.to, direction.waiting.data(), direction.waiting.size());
                if (wrote > 0) {
                    // A write may take just part of the queue; the rest waits for the next
                    // POLLOUT.
                    direction.waiting.erase(0, static_cast<size_t>(wrote));
                    idle = false;
                }
            }
        }
        // A master whose slave nobody holds reports a hang-up at once: do not spin on it. Otherwise
        // bytes are taken the moment they come: lrzsz flushes its output as it exits, which on a pty
        // throws away what the master has not read yet.
        if (idle && hungUp) ::usleep(2000);
    }
}

} // namespace testsupport
