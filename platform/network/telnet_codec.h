#pragma once
// The client side of a telnet connection to a COM port server (RFC 854/855, BINARY, SGA and the
// COM-PORT-OPTION 44 of RFC 2217): a pure state machine. Received bytes go in; line data, the
// replies the negotiation owes the server and the server's option-44 messages come out. It does no
// I/O and keeps no clock; every buffer it holds is bounded. Not thread-safe: its owner's lock guards it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

namespace telnet {
inline constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPortOption = 44;
// The server's codes are the client's plus this.
inline constexpr uint8_t kServerOffset = 100;
} // namespace telnet

// RFC 2217 commands, in the client's numbering.
namespace com_port_option {
inline constexpr uint8_t SIGNATURE = 0, SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4,
                         SET_CONTROL = 5, NOTIFY_LINESTATE = 6, NOTIFY_MODEMSTATE = 7,
                         FLOWCONTROL_SUSPEND = 8, FLOWCONTROL_RESUME = 9, SET_LINESTATE_MASK = 10,
                         SET_MODEMSTATE_MASK = 11, PURGE_DATA = 12;
inline constexpr uint8_t kCommandCount = 13;
} // namespace com_port_option

// One option-44 message from the server, its command in the client's numbering.
struct ComPortMessage {
    uint8_t command = 0;
    uint32_t value = 0;     // the baud rate (four bytes) or the one value byte
    std::string text;       // SIGNATURE only
    bool wellFormed = true; // false: the value had the wrong length (value is then 0)

    bool operator==(const ComPortMessage&) const = default;
};

// What one Feed produced.
struct TelnetInput {
    std::string data;                     // line data, telnet escapes removed
    std::string reply;                    // bytes owed to the server now
    std::vector<ComPortMessage> messages; // in arrival order
};

class TelnetCodec {
  public:
    // Subnegotiations longer than this are dropped whole: no option this client speaks needs more.
    static constexpr size_t kMaxSubnegotiation = 256;

    enum class OptionState { Pending, Accepted, Refused };

    // The client's opening: WILL BINARY, DO BINARY, DO SGA, WILL COM-PORT-OPTION. Send it first.
    std::string Start();

    // Parses one block; sequences may be cut anywhere across blocks. Appends to *input.
    void Feed(std::span<const uint8_t> received, TelnetInput& input);

    // Line data to send: IAC doubled; CR followed by NUL while the server refused BINARY.
    void EncodeData(std::span<const uint8_t> data, std::string& out) const;
    // IAC SB 44 command value IAC SE, IAC in the value doubled.
    static void EncodeCommand(uint8_t command, std::span<const uint8_t> value, std::string& out);

    // Whether the server took our WILL COM-PORT-OPTION (its DO 44) or refused it (DONT 44).
    OptionState ComPort() const { return comPort_; }
    // Counts subnegotiations dropped for their length: a misbehaving server, worth a notice.
    size_t OversizedSubnegotiations() const { return oversized_; }
    // Inside a subnegotiation that has not ended yet.
    bool InSubnegotiation() const {
        return state_ == State::SubOption || state_ == State::SubData || state_ == State::SubIac;
    }

  private:
    enum class State { Data, Iac, Verb, SubOption, SubData, SubIac };
    struct Option {
        bool enabled = false;
        bool requested = false;
        bool refusedOnce = false; // an unwanted option is refused once, so a flood of asks costs nothing
    };

    void Negotiate(uint8_t verb, uint8_t option, std::string& reply);
    void EndSubnegotiation(TelnetInput& input);
    bool SendsBinary() const;
    bool ReceivesBinary() const;

    State state_ = State::Data;
    uint8_t verb_ = 0;
    bool afterCr_ = false; // NVT: a NUL after CR is padding
    uint8_t subOption_ = 0;
    std::vector<uint8_t> sub_;
    bool subOverflow_ = false;
    size_t oversized_ = 0;
    Option local_[256];  // what we do (WILL/WONT)
    Option remote_[256]; // what the server does (DO/DONT)
    OptionState comPort_ = OptionState::Pending;
};

} // namespace platform
