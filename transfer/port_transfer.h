#pragma once
// Runs a transfer session over a port of the engine (termios, rfc2217://, tcp://): the caller hands
// it every received block and calls Poll from a timer; it feeds the session, runs its time-outs, and
// writes what the session says with one asynchronous write at a time, so the thread that runs it
// never blocks on a slow line and a streaming sender hears the receiver between its pieces. The
// port's links see the written blocks as usual (the monitor shows them).
//
// Threading: the UI thread (the port's dispatch thread) only. Never throws: an engine failure ends the
// session with its message.

#include "serial/com_port.h"
#include "transfer/session.h"

#include <memory>
#include <string>

namespace transfer {

class PortTransfer {
  public:
    PortTransfer(TCustomComPort& port, std::unique_ptr<Session> session);
    // Waits for a write still in flight (it is short: at most one piece).
    ~PortTransfer();
    PortTransfer(const PortTransfer&) = delete;
    PortTransfer& operator=(const PortTransfer&) = delete;

    void Start();
    void Received(const char* bytes, size_t count);
    // Time-outs, finished writes, the next piece of a stream.
    void Poll();
    void Cancel();

    // The session has ended and everything it said has been written.
    bool Done() const { return !session_->Running() && !writing_ && pending_.empty(); }
    // Poll again as soon as possible (a stream or a write is under way), not only on the timer.
    bool Busy() const { return writing_ || session_->Streaming(); }
    const Session& State() const { return *session_; }

  private:
    void Flush();
    void FinishWrite();
    void LineFailed(const std::exception& error);

    TCustomComPort& port_;
    std::unique_ptr<Session> session_;
    PAsync write_ = nullptr;
    bool writing_ = false;
    std::string inFlight_; // what the write in flight carries
    std::string pending_;  // what the session said meanwhile
};

} // namespace transfer
