/*
 * Starts a program with fork and exec, ends and reaps it, and reads CPU time and memory from
 * /proc. The constructor sets pid_; Running and Wait set it back to -1 once they have reaped the
 * child, and Stop, which the destructor calls too, is built on both. The measuring functions take
 * a bare pid and share no state with the class, so they also work on a process found with
 * ChildNamed.
 */
#include "bench/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& folder) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Built before the fork: the child of a threaded process may only call what is async-signal-safe.
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Names are compared with their '=' included: an added "DISPLAY=:7" replaces "DISPLAY=:0"
        // but leaves "DISPLAY_X=1" alone.
        bool replaced = false;
        for (const std::string& added : environment)
            replaced = replaced || text.substr(0, text.find('=') + 1) == added.substr(0, added.find('=') + 1);
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), environment.begin(), environment.end());
    // These pointers lead into the strings of merged, so they are taken only once it has stopped
    // growing.
    std::vector<char*> envp;
    for (std::string& entry : merged)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Wait returns this 126, or 127 when the exec fails, just like a status of the program's
        // own. _exit keeps the child from running the parent's exit handlers.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvpe(args[0], args.data(), envp.data());
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the number may go to another process, so it is forgotten before Stop could
        // signal it. The exit status is lost here: a later Wait returns -1.
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    // 100 tries of 10 ms give the program about a second to end.
    for (int tries = 0; tries < 100 && Running(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long StatusField(pid_t pid, const std::string& field) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // For "VmRSS:    1234 kB" atol skips the blanks and stops at the unit, giving 1234.
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

} // namespace

double CpuSeconds(pid_t pid) {
    // schedstat counts nanoseconds on the CPU per thread: far finer than the ticks of /proc/PID/stat.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) return 0;
    double seconds = 0;
    while (dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string line = ReadText(tasks + "/" + entry->d_name + "/schedstat");
        // strtod reads only the first number of the line: 2500000000 adds 2.5 s. A thread that
        // ended since readdir gives an empty text and adds 0.
        seconds += std::strtod(line.c_str(), nullptr) / 1e9;
    }
    ::closedir(folder);
    return seconds;
}

long ResidentKiB(pid_t pid) {
    return StatusField(pid, "VmRSS");
}

long PeakResidentKiB(pid_t pid) {
    return StatusField(pid, "VmHWM");
}

pid_t ChildNamed(pid_t parent, const std::string& name) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        // "pid (comm) state ppid ...": the command name may hold spaces, so split at the last ')'.
        const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // The kernel cuts command names to 15 characters, so a longer `name` finds nothing.
        if (stat.substr(open + 1, close - open - 1) != name) continue;
        // Skips ") ": "812 (my prog) S 700" leaves "S 700", so ppid is 700.
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) {
            found = pid;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace bench
