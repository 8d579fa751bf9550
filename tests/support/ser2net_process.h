#pragma once
// A real ser2net (Debian's package) serving a pty on 127.0.0.1 for the tests: started with a
// generated configuration (RFC 2217 telnet accepter, the pty as its serial device, modem lines
// ignored as a pty has none), stopped at the end. A missing ser2net fails the test loudly.
//
// Threading: one test thread.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace testsupport {

class Ser2netProcess {
  public:
    // Serves devicePath; throws std::runtime_error when ser2net cannot be started or does not listen
    // within 5 s.
    // options: more lines of the connection's options block, e.g. "    chardelay: false\n".
    // raw: a plain TCP accepter (bytes only) instead of the RFC 2217 one.
    explicit Ser2netProcess(const std::string& devicePath, const std::string& options = {}, bool raw = false);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    uint16_t port() const { return port_; }
    pid_t Pid() const { return pid_; }
    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // ser2net's own log, for a failing test's message.
    std::string Log() const;

  private:
    void Stop();

    std::string folder_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
