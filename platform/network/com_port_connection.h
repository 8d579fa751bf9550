#pragma once
// One connection to a COM port server: the socket, the telnet codec and the RFC 2217 book-keeping
// behind one small interface of bytes in, bytes out and line control, for the device's I/O thread and
// its callers. "rfc2217://" speaks telnet with the COM-PORT-OPTION; a server that refuses the option
// still gets telnet, but the line settings stay here; one that does not open with telnet is no telnet
// peer and is refused before anything is sent to it. A server that sends only telnet for long (a flood, an
// endless subnegotiation) is cut off with EPROTO and a notice. "tcp://" carries bytes as they are, nothing
// else.
//
// Threading: every call may come from any thread; one internal lock serialises them. Nothing blocks
// for longer than the answer time-out: a line-settings change waits that long at most for the server's
// answers (reading the socket itself meanwhile, so it needs no other thread); every other command is
// sent and its answer, or its absence, noted later. Received line data read during such a wait is kept
// for the next Receive. Output is bounded: Send takes what fits.

#include "platform/device/serial_device.h"
#include "platform/network/com_port_session.h"
#include "platform/network/network_connect.h"
#include "platform/network/network_port_name.h"
#include "platform/network/telnet_codec.h"
#include "platform/runtime/unique_fd.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct ComPortConnectionOptions {
    ConnectLimits connect;
    // How long an answer of the server is waited for; real servers leave some unanswered.
    std::chrono::milliseconds answerTimeout{1500};
    // A subnegotiation still going on this long after it began ends the connection.
    std::chrono::milliseconds subnegotiationLimit{10000};
};

class ComPortConnection {
  public:
    using Clock = std::chrono::steady_clock;
    // Encoded output held here before the socket takes it; Send takes no more past it.
    static constexpr size_t kMaxPendingOutput = 64 * 1024;
    // Past this much unsent output the server is taken for hostile (EPROTO).
    static constexpr size_t kMaxPendingReplies = 4 * kMaxPendingOutput;
    // One Receive reads at most this much: the caller decides when to take more.
    static constexpr size_t kReceiveBlock = 64 * 1024;
    // Past this much telnet without line data or an answer between, the server is taken for hostile.
    static constexpr size_t kMaxCommandsWithoutData = 64 * 1024;

    // Connects and, for RFC 2217, negotiates the option (waiting at most the answer time-out).
    // Returns null with *error set as ConnectToPortServer does, or kNoTelnetServer when the server did
    // not open with telnet within that time.
    // A failed negotiation leaves what the server was told in *notices (why it was cut off).
    static std::unique_ptr<ComPortConnection> Open(const NetworkPortName& name,
                                                   const ComPortConnectionOptions& options, int* error,
                                                   std::vector<std::string>* notices = nullptr);
    ~ComPortConnection();

    // The socket, for poll(): readable means Receive has something; writable matters while
    // HasPendingOutput.
    int Socket() const { return socket_.get(); }
    // Whether line settings and modem lines reach the far line.
    bool CarriesLineControl() const;

    // Puts received line data at the start of buffer (*got bytes, maybe none when only telnet came),
    // reading at most buffer.size() bytes from the socket. Returns 0, EAGAIN when the socket had
    // nothing, or the error that ended the connection (ECONNRESET when the server closed it).
    int Receive(std::span<uint8_t> buffer, size_t* got);
    // Line data read while waiting for answers and not yet taken: the socket does not show it.
    bool HasHeldInput() const;
    // Takes as much of data as the output bound allows (into *taken) and sends what the socket takes.
    // The server's FLOWCONTROL-SUSPEND is noted, not obeyed: holding output here would hold the
    // commands behind it too, and a server that never resumes would stall the port for good; TCP's own
    // flow control stops us when the server stops reading.
    int Send(std::span<const uint8_t> data, size_t* taken);
    // Sends held output; 0 or the error that ended the connection.
    int Flush();
    bool HasPendingOutput() const;
    // Bytes handed to Send and not yet taken by the socket, in line-data terms (approximately: the
    // escape bytes of what is held count too).
    size_t PendingOutput() const;

    // The line settings: EINVAL for what the protocol cannot carry or the server set otherwise; 0
    // also when the server left a setting unanswered (it is noted). Without line control: 0, kept here.
    int ApplyControlBlock(const DeviceControlBlock& block);
    // DTR, RTS or break on or off; answered or not, noted later. Without line control: 0.
    int SetControl(ComPortSession::Slot line, bool on);
    // Purges the server's buffers: its receive buffer (data from the line toward us) and its
    // transmit buffer (data toward the line).
    int Purge(bool receive, bool transmit);
    // Drops received data not yet taken: what was held and what the socket has now (telnet commands
    // in it are still obeyed).
    int DiscardInput();

    // The line settings as the server answered them (what it left unanswered: as asked).
    ComPortLine ReportedLine() const;
    // MS_* bits as the server last reported them.
    uint32_t ModemStatus() const;
    // The events and line errors the server's notifications brought since the last call.
    void TakeEvents(uint32_t& events, uint32_t& errors);
    // Whether the server's last flow-control word was FLOWCONTROL-SUSPEND.
    bool OutputSuspendedByServer() const;

    // Gives up on late answers; returns when it next needs to be called (max: never).
    Clock::time_point Expire(Clock::time_point now);
    // What the server did not confirm or set otherwise, oldest first; each call takes them.
    std::vector<std::string> TakeNotices();

  private:
    ComPortConnection(UniqueFd socket, NetworkPortName::Protocol protocol,
                      const ComPortConnectionOptions& options);

    // With mutex_ held.
    // Waits for the server's first byte without taking it: 0 when it opens with a telnet command.
    int WaitForTelnetGreeting(Clock::time_point deadline);
    int ReadOnce(size_t limit, std::string& data);
    int FlushLocked();
    // After a read of `received` bytes that brought line data or an answer (progress) or not.
    int CheckProgress(bool progress, size_t received, Clock::time_point now);
    int WaitFor(Clock::time_point deadline, bool (ComPortConnection::*done)() const);
    bool NegotiationDone() const;
    bool LineAnswered() const;
    bool Telnet() const { return protocol_ == NetworkPortName::Protocol::Rfc2217; }
    bool CarriesLocked() const;
    int Failed(int error);

    UniqueFd socket_;
    const NetworkPortName::Protocol protocol_;
    const std::chrono::milliseconds answerTimeout_;
    const std::chrono::milliseconds subnegotiationLimit_;

    mutable std::mutex mutex_;
    TelnetCodec codec_;
    ComPortSession session_;
    bool lineSent_ = false;                   // the first line goes out whole
    std::optional<bool> dtrAsked_, rtsAsked_; // the levels last asked of the server
    std::string held_;                        // line data received while a caller waited for answers
    // Encoded data, commands and replies in the order they were made, not yet taken by the socket;
    // one queue, so a command never lands inside an escape cut by a short send.
    std::string output_;
    size_t outputSent_ = 0;
    bool suspendNoted_ = false;
    int failure_ = 0;         // once the connection ended, every call reports it
    size_t commandBytes_ = 0; // received since the last line data or answer
    std::optional<Clock::time_point> subnegotiationSince_;
    std::vector<uint8_t> readBuffer_;
    std::string decoded_;
};

} // namespace platform
