#pragma once
// What the serial benchmarks share: a pty pair whose master a writer thread fills as fast as the pty
// takes it, and a port on its slave whose UI thread is the caller's.

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

class PtyStream {
  public:
    // Opens the pair; throws std::runtime_error when no pty can be made.
    PtyStream();
    PtyStream(const PtyStream&) = delete;
    PtyStream& operator=(const PtyStream&) = delete;
    ~PtyStream();

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }
    // Starts the writer: 64 KiB blocks of one byte value, until StopWriting. The master is
    // non-blocking, so Master() writes may be partial.
    void StartWriting();
    void StopWriting();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::atomic<bool> writing_{false};
    std::thread writer_;
};
