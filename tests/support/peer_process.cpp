/*
 * Runs a program as a child process on a given terminal and collects its exit status by polling,
 * so that a test never waits much longer than it asked. The process id is the state the methods
 * share: it is positive while the child is not yet reaped and -1 afterwards, which keeps a reaped
 * id from being signalled or waited for again. The log file lives until the destructor, so it can
 * be read after the child has ended.
 */
#include "tests/support/peer_process.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& terminal,
                         const std::string& folder)
    : logPath_((std::filesystem::temp_directory_path() / "pelmora-peer-XXXXXX").string()) {
    const int logFile = ::mkstemp(logPath_.data());
    if (logFile < 0) throw std::runtime_error("mkstemp failed");
    ::close(logFile);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid();
        // Opened after setsid: on Linux a session leader without a controlling terminal gets the
        // first terminal it opens as its own.
        const int line = ::open(terminal.c_str(), O_RDWR);
        const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 means the setup failed, 127 that the program could not be run; WaitFor turns the
        // latter into an exception.
        if (line < 0 || log < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(line, 0);
        ::dup2(line, 1);
        ::dup2(log, 2);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
}

PeerProcess::~PeerProcess() {
    // Stop can throw through WaitFor when the child exited with 127, and an exception leaving a
    // destructor would terminate the test program.
    try {
        Stop();
    } catch (const std::exception&) {
        // It ended by itself already.
    }
    ::unlink(logPath_.c_str());
}

std::optional<int> PeerProcess::WaitFor(std::chrono::milliseconds span) {
    if (pid_ < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + span;
    for (;;) {
        int status = 0;
        // Returns 0 while the child runs. The check comes before the deadline, so a span of zero
        // still looks once.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by a signal has no exit status and gives -1, which differs from the
            // nullopt of one still running.
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code == 127) throw std::runtime_error("cannot run the peer program (is lrzsz installed?)");
            return code;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PeerProcess::Stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    // Reaps the child if it obeys SIGTERM within a second. SIGKILL cannot be caught, so the
    // blocking wait after it ends.
    if (!WaitFor(std::chrono::seconds(1))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string PeerProcess::Log() const {
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
