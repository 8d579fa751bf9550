#pragma once
// Two pty pairs joined at their masters by a thread that copies bytes both ways, so that each slave
// is the end of a null-modem line a program can open as its terminal (lrzsz) or serial device. The
// relay can damage the line: each byte is, at the given rate, replaced by another, dropped or sent
// twice, from a seeded generator so that a failing run can be repeated.
//
// Threading: the relay's own thread copies; the test thread constructs, reads counters and stops.

#include "tests/support/pty_pair.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace testsupport {

struct LineFaults {
    double corrupt = 0; // per byte
    double drop = 0;
    double duplicate = 0;
    uint32_t seed = 1;
    // Faults begin after this many bytes have passed (a clean start-up), and stop after `until`.
    uint64_t after = 0;
    uint64_t until = UINT64_MAX;
    // Cut the line (drop everything) once this many bytes have passed, both ways together.
    uint64_t cutAfter = UINT64_MAX;
};

class LineRelay {
  public:
    explicit LineRelay(LineFaults faults = {});
    ~LineRelay();
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;

    PtyPair& First() { return first_; }
    PtyPair& Second() { return second_; }
    uint64_t Damaged() const { return damaged_.load(); }
    bool Cut() const { return cut_.load(); }
    // Mends a cut line and makes it faultless.
    void Mend() {
        clean_ = true;
        cut_ = false;
    }
    // Bytes taken from the first end (toward the second) and from the second end.
    uint64_t FromFirst() const { return fromFirst_.load(); }
    uint64_t FromSecond() const { return fromSecond_.load(); }
    void Stop();

  private:
    void Run();

    PtyPair first_;
    PtyPair second_;
    LineFaults faults_;
    int stopPipe_[2] = {-1, -1};
    std::atomic<uint64_t> damaged_{0};
    std::atomic<bool> cut_{false};
    std::atomic<bool> clean_{false};
    std::atomic<uint64_t> fromFirst_{0};
    std::atomic<uint64_t> fromSecond_{0};
    std::thread thread_;
};

} // namespace testsupport
