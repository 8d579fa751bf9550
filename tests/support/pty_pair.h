#pragma once
// A pseudo-terminal pair for tests that move real bytes: the master is the far end of the line, the
// slave path is what a test opens as its serial device. The slave starts in raw mode so that nothing
// is echoed or translated before the device under test configures it.
//
// Threading: one test thread uses a pair; the master may be read while another thread writes it.

#include <chrono>
#include <cstddef>
#include <string>

namespace testsupport {

class PtyPair {
  public:
    // Fails the test loudly (throws std::runtime_error) when no pty can be made.
    PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair();

    int master() const { return master_; }
    // A descriptor on the slave kept open by the pair, for inspecting its termios; -1 once closed.
    int slave() const { return slave_; }
    const std::string& slavePath() const { return slavePath_; }

    // Writes all bytes at the master (blocking until the line discipline took them).
    void WriteMaster(const std::string& bytes);
    // Reads from the master until count bytes arrived or the time-out ran out; returns what came.
    std::string ReadMaster(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads whatever arrives at the master within the time-out.
    std::string DrainMaster(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));

    // Closing the master hangs up the slave, as unplugging a USB adapter does.
    void CloseMaster();
    void CloseSlave();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace testsupport
