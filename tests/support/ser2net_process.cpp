/*
 * Starts ser2net on a generated configuration in its own temporary folder and returns from the
 * constructor once the port accepts a connection. The configuration, log and pid file share that
 * folder, which Stop removes together with the process. A failed start therefore has to read the
 * log first and clean up afterwards, since the exception carries the log's text.
 */
#include "tests/support/ser2net_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// A loopback port free at this moment: the kernel picks it, we let it go for ser2net.
uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which asks the kernel to choose one; getsockname then
    // reads the choice back. A failed socket call also ends up here, as bind fails on -1.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

bool Listening(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A completed connection is the proof. The probe that succeeds is briefly a client of ser2net
    // itself, and is closed without sending a byte.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

Ser2netProcess::Ser2netProcess(const std::string& devicePath, const std::string& options, bool raw) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-ser2net-XXXXXX").string();
    // Replaces the X's in place, so the pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    port_ = FreeLoopbackPort();
    const std::string config = folder_ + "/ser2net.yaml", log = folder_ + "/ser2net.log";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child reads it. The options text goes in as given and must bring its own indentation and
    // line ends.
    std::ofstream(config) << "connection: &pelmora\n"
                          << "  accepter: " << (raw ? "tcp" : "telnet(rfc2217),tcp") << ",127.0.0.1," << port_
                          << "\n"
                          << "  connector: serialdev," << devicePath << ",9600n81,local\n"
                          << "  options:\n"
                          << "    kickolduser: true\n"
                          << options;
    // Everything the child needs is made before the fork: a forked child of a threaded process may
    // only make async-signal-safe calls until it execs.
    const std::string pidFile = folder_ + "/ser2net.pid";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The copies made by dup2 do not carry the close-on-exec flag, so the log stays open as
        // standard output and standard error alone.
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        // Debian puts it in /usr/sbin, which a user's PATH lacks.
        ::execl("/usr/sbin/ser2net", "ser2net", "-n", "-d", "-c", config.c_str(), "-P", pidFile.c_str(),
                nullptr);
        ::execlp("ser2net", "ser2net", "-n", "-d", "-c", config.c_str(), "-P", pidFile.c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Listening(port_)) {
        int status = 0;
        // Notices a child that has already ended, such as one whose exec failed with 127, without
        // waiting out the five seconds.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped, so Stop must not signal an id that may by now belong to another
            // process.
            pid_ = -1;
            const std::string why = "ser2net did not start (is Debian's ser2net installed?): " + Log();
            // Called by hand because a destructor does not run for an object whose constructor
            // throws. The log was read above, before its folder goes.
            Stop();
            throw std::runtime_error(why);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            const std::string why = "ser2net does not listen: " + Log();
            Stop();
            throw std::runtime_error(why);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Ser2netProcess::~Ser2netProcess() {
    Stop();
}

void Ser2netProcess::Stop() {
    // The guard matters: kill with -1 would signal every process the user is allowed to signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Waiting until the child is gone means that its port and the pty are released, and that
        // it no longer writes into the folder removed below.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // With an error code the removal does not throw on a file system error, as this also runs from
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string Ser2netProcess::Log() const {
    // A log that does not exist yet gives an empty string.
    std::ifstream in(folder_ + "/ser2net.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testsupport
