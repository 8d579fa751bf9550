#pragma once
// A scripted COM port server on 127.0.0.1 for the quirks a real one will not produce on demand: it
// greets as ser2net does (or refuses the COM-PORT-OPTION), answers each RFC 2217 command as the
// test's script says (as asked, with another value, not at all), sends what the test tells it to
// (notifications, raw bytes) and can vanish. It serves one client at a time and records what came:
// line data with telnet escapes removed, and every option-44 command.
//
// Threading: the server runs on its own thread; every method may be called from the test's thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ComPortCommand {
    uint8_t command = 0; // the client's code
    std::vector<uint8_t> value;
    // The value as a number: four bytes for the baud rate, else the first byte.
    uint32_t Number() const;
};

// The value bytes to answer a command with, or nothing to leave it unanswered.
using StubScript = std::function<std::optional<std::vector<uint8_t>>(const ComPortCommand&)>;
// Answers every command with the value it asked for, as a compliant server does.
std::optional<std::vector<uint8_t>> AnswerAsAsked(const ComPortCommand& command);

struct StubBehaviour {
    bool refuseComPort = false; // DONT 44 instead of DO 44
    StubScript script = AnswerAsAsked;
};

class StubPortServer {
  public:
    using Script = StubScript;
    using Behaviour = StubBehaviour;

    // port 0: one the kernel picks; another: that one (a server coming back where it was).
    explicit StubPortServer(Behaviour behaviour = {}, uint16_t port = 0);
    ~StubPortServer();
    StubPortServer(const StubPortServer&) = delete;
    StubPortServer& operator=(const StubPortServer&) = delete;

    uint16_t port() const { return port_; }
    std::string Name(const char* scheme = "rfc2217") const;

    // Sends bytes to the connected client as they stand (waits up to 5 s for a client).
    void SendRaw(const std::string& bytes);
    // Sends line data, IAC doubled.
    void SendData(const std::string& data);
    // Sends IAC SB 44 (command + 100) value IAC SE.
    void SendCommand(uint8_t clientCommand, std::vector<uint8_t> value);
    // Resets the connection (RST) at once, as a server that crashes or loses power.
    void Vanish();

    // Waits until count line-data bytes arrived or the time-out ran out; returns what came.
    std::string WaitForData(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until a command matching the test arrived; returns whether one did.
    bool WaitForCommand(const std::function<bool(const ComPortCommand&)>& match,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::vector<ComPortCommand> Commands() const;
    // Every IAC WILL/WONT/DO/DONT the client sent, as "WILL 44".
    std::vector<std::string> Negotiations() const;

  private:
    void Serve();
    void Parse(const uint8_t* bytes, size_t count);
    void Answer(const ComPortCommand& command);
    void Write(const std::string& bytes);
    int WaitForClient();

    Behaviour behaviour_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int client_ = -1;
    std::string data_;
    std::vector<ComPortCommand> commands_;
    std::vector<std::string> negotiations_;
    // Parser state (server thread only).
    enum class State { Data, Iac, Verb, Sub, SubIac } state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
};

} // namespace testsupport
