#pragma once
// A program at the far end of a line for the tests (lrzsz's sz, rz, sx, rx, sb, rb): its standard
// input and output are the given terminal, its working folder is given, its standard error goes to a
// log the test can print. Ended (SIGTERM, then SIGKILL) when it goes. A program that cannot be
// started fails the test loudly.
//
// Threading: one test thread.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class PeerProcess {
  public:
    PeerProcess(const std::vector<std::string>& argv, const std::string& terminal, const std::string& folder);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Its exit status once it ended by itself within the time, nullopt otherwise.
    std::optional<int> WaitFor(std::chrono::milliseconds span);
    void Stop();
    std::string Log() const;

  private:
    pid_t pid_ = -1;
    std::string logPath_;
};

} // namespace testsupport
