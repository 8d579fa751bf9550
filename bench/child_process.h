#pragma once
// Programs the whole-program benchmark starts (the X server, Pelmora, xterm with picocom) and what it
// reads of them from /proc: CPU time over all threads, resident memory, children.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// A started program; stopped (SIGTERM, then SIGKILL after a second) and reaped when it goes.
class ChildProcess {
  public:
    // Runs argv[0] (searched in PATH) in `folder` (unless empty) with `environment` added to ours.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                 const std::string& folder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits for the program to end by itself; its exit status, or -1 when it was killed.
    int Wait();
    void Stop();

  private:
    pid_t pid_ = -1;
};

// CPU time (user and system) of every live thread of a process, in seconds.
double CpuSeconds(pid_t pid);
// The process's resident set now and at its peak, in KiB (0 when it is gone).
long ResidentKiB(pid_t pid);
long PeakResidentKiB(pid_t pid);
// The first child of `parent` whose command name is `name`, or -1.
pid_t ChildNamed(pid_t parent, const std::string& name);

} // namespace bench
