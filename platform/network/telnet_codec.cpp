/*
 * Turns the telnet byte stream into line data, replies and option-44 messages, and builds the
 * outgoing side. Start marks its options as requested, and Feed then walks the bytes through a
 * state machine whose state outlives the call, so a sequence may be cut between blocks. Verbs go
 * to Negotiate, which updates the per-option tables; finished subnegotiations go to
 * EndSubnegotiation. The BINARY entries of those same tables decide how CR is treated in both
 * directions, so negotiation changes how later data is read and written.
 */
#include "platform/network/telnet_codec.h"

#include <cstring>

namespace platform {

namespace {

using namespace telnet;

// What we agree to do when the server sends DO. COM-PORT-OPTION is missing from WeAccept, so a
// server's own WILL 44 is answered with DONT 44.
bool WeOffer(uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}
// ECHO is refused: the terminal echoes locally or not at all, never the server.
bool WeAccept(uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead;
}

void AppendVerb(std::string& out, uint8_t verb, uint8_t option) {
    out.push_back(static_cast<char>(IAC));
    out.push_back(static_cast<char>(verb));
    out.push_back(static_cast<char>(option));
}

// The caller has checked that serverCommand lies in the server's range, so the subtraction cannot
// wrap: 101 becomes 1, SET_BAUDRATE. A wrong length clears wellFormed and leaves value at 0. The
// baud rate comes high byte first: 00 01 C2 00 gives 115200.
ComPortMessage ParseMessage(uint8_t serverCommand, std::span<const uint8_t> value) {
    ComPortMessage message;
    message.command = static_cast<uint8_t>(serverCommand - kServerOffset);
    auto expect = [&](size_t length) {
        message.wellFormed = value.size() == length;
        return message.wellFormed;
    };
    switch (message.command) {
    case com_port_option::SIGNATURE:
        // A signature may have any length, even none, so wellFormed stays true.
        message.text.assign(value.begin(), value.end());
        break;
    case com_port_option::SET_BAUDRATE:
        if (expect(4))
            message.value =
                uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 | uint32_t{value[2]} << 8 | value[3];
        break;
    case com_port_option::FLOWCONTROL_SUSPEND:
    case com_port_option::FLOWCONTROL_RESUME:
        expect(0);
        break;
    default:
        if (expect(1)) message.value = value[0];
        break;
    }
    return message;
}

} // namespace

std::string TelnetCodec::Start() {
    std::string out;
    for (uint8_t option : {kBinary, kComPortOption}) {
        // Negotiate reads this mark to tell an answer to our request from a new request by the
        // server. The binary tests read it too, so BINARY counts as on from here until it is
        // refused.
        local_[option].requested = true;
        AppendVerb(out, WILL, option);
    }
    for (uint8_t option : {kBinary, kSuppressGoAhead}) {
        remote_[option].requested = true;
        AppendVerb(out, DO, option);
    }
    return out;
}

void TelnetCodec::Feed(std::span<const uint8_t> received, TelnetInput& input) {
    for (size_t i = 0; i < received.size(); ++i) {
        const uint8_t byte = received[i];
        switch (state_) {
        case State::Data: {
            if (ReceivesBinary()) {
                // Plain data runs up to the next IAC in one append.
                const void* found = std::memchr(received.data() + i, IAC, received.size() - i);
                const size_t end =
                    found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - received.data())
                          : received.size();
                input.data.append(reinterpret_cast<const char*>(received.data() + i), end - i);
                // Leaves i on the IAC, which the loop's increment then steps over; without one, i
                // is the block's size and the loop ends.
                i = end;
                if (found) state_ = State::Iac;
                break;
            }
            if (byte == IAC) {
                state_ = State::Iac;
                break;
            }
            // CR NUL stands for a bare CR, so only the NUL right after a CR is dropped: CR NUL NUL
            // yields CR NUL. afterCr_ is a member because the pair may be split between two
            // blocks.
            if (!(afterCr_ && byte == 0)) input.data.push_back(static_cast<char>(byte));
            afterCr_ = byte == '\r';
            break;
        }
        case State::Iac:
            if (byte == IAC) {
                input.data.push_back(static_cast<char>(IAC));
                afterCr_ = false;
                state_ = State::Data;
            } else if (byte >= WILL && byte <= DONT) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == SB) {
                state_ = State::SubOption;
            } else {
                state_ = State::Data; // NOP, GA, AYT and the rest carry nothing for us
            }
            break;
        case State::Verb:
            Negotiate(verb_, byte, input.reply);
            state_ = State::Data;
            break;
        case State::SubOption:
            subOption_ = byte;
            sub_.clear();
            subOverflow_ = false;
            state_ = State::SubData;
            break;
        case State::SubData:
            if (byte == IAC) {
                state_ = State::SubIac;
            } else if (sub_.size() < kMaxSubnegotiation) {
                sub_.push_back(byte);
            } else {
                // The excess is dropped but parsing goes on to the closing IAC SE, so the rest of
                // an oversized value is not mistaken for line data.
                subOverflow_ = true;
            }
            break;
        case State::SubIac:
            if (byte == IAC) {
                if (sub_.size() < kMaxSubnegotiation)
                    sub_.push_back(IAC);
                else
                    subOverflow_ = true;
                state_ = State::SubData;
                break;
            }
            EndSubnegotiation(input);
            // A command other than SE also ends it, and is then taken as that command.
            state_ = State::Iac;
            // Stepping back lets the loop's increment bring the same byte round again, now in
            // state Iac. At i == 0 the unsigned index wraps and the increment returns it to 0.
            if (byte != SE)
                --i;
            else
                state_ = State::Data;
            break;
        }
    }
}

// DO and DONT concern our side (local_), WILL and WONT the server's (remote_). A reply is sent
// only for a change we did not ask for or for a first refusal. After Start, DO BINARY enables the
// option silently, while DO SGA, which we never offered, is answered with WILL SGA. Repeating a
// verb for a state already in force matches no branch and gets no reply, which keeps both ends
// from answering each other forever.
void TelnetCodec::Negotiate(uint8_t verb, uint8_t option, std::string& reply) {
    const bool asksUs = verb == DO || verb == DONT;
    Option& entry = asksUs ? local_[option] : remote_[option];
    const bool wanted = asksUs ? WeOffer(option) : WeAccept(option);
    const bool positive = verb == DO || verb == WILL;
    const uint8_t yes = asksUs ? WILL : DO;
    const uint8_t no = asksUs ? WONT : DONT;
    if (positive && !wanted) {
        if (!entry.refusedOnce) AppendVerb(reply, no, option);
        entry.refusedOnce = true;
    } else if (positive && !entry.enabled) {
        // An answer to our own request needs no answer back; that is what stops option loops.
        if (!entry.requested) AppendVerb(reply, yes, option);
        entry.enabled = true;
        entry.requested = false;
    } else if (!positive && entry.enabled) {
        // Turning off an option that was on must be acknowledged. If it was not on, the branch
        // below just drops the request and stays silent.
        entry.enabled = false;
        AppendVerb(reply, no, option);
    } else if (!positive) {
        entry.requested = false; // our request refused
    }
    if (asksUs && option == kComPortOption)
        comPort_ = entry.enabled ? OptionState::Accepted : (positive ? comPort_ : OptionState::Refused);
}

void TelnetCodec::EndSubnegotiation(TelnetInput& input) {
    // Checked before the option number, so an oversized subnegotiation counts whatever option it
    // carried. What is left of it is cut short and must not be parsed.
    if (subOverflow_) {
        ++oversized_;
        return;
    }
    if (subOption_ != kComPortOption || sub_.empty()) return;
    const uint8_t command = sub_.front();
    // Accepts 100 to 112, the client's 0 to 12 plus the offset; other codes are dropped without a
    // reply.
    if (command < kServerOffset || command >= kServerOffset + com_port_option::kCommandCount) return;
    input.messages.push_back(ParseMessage(command, std::span(sub_).subspan(1)));
}

// A request still unanswered counts as binary, so data sent right after Start goes out without NUL
// padding. A DONT clears both flags and the padding begins.
bool TelnetCodec::SendsBinary() const {
    return local_[kBinary].enabled || local_[kBinary].requested;
}
bool TelnetCodec::ReceivesBinary() const {
    return remote_[kBinary].enabled || remote_[kBinary].requested;
}

void TelnetCodec::EncodeData(std::span<const uint8_t> data, std::string& out) const {
    const bool binary = SendsBinary();
    // Room for one escape in 64 bytes plus 8: 640 bytes reserve 658. Data with more escapes still
    // fits, as the string grows.
    out.reserve(out.size() + data.size() + data.size() / 64 + 8);
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t byte = data[i];
        if (byte != IAC && (binary || byte != '\r')) continue;
        // Copies the run including the special byte, then adds its second half: 41 FF 42 becomes
        // 41 FF FF 42.
        out.append(reinterpret_cast<const char*>(data.data() + start), i + 1 - start);
        out.push_back(byte == IAC ? static_cast<char>(IAC) : '\0');
        start = i + 1;
    }
    out.append(reinterpret_cast<const char*>(data.data() + start), data.size() - start);
}

void TelnetCodec::EncodeCommand(uint8_t command, std::span<const uint8_t> value, std::string& out) {
    out.push_back(static_cast<char>(IAC));
    out.push_back(static_cast<char>(SB));
    out.push_back(static_cast<char>(kComPortOption));
    out.push_back(static_cast<char>(command));
    for (uint8_t byte : value) {
        out.push_back(static_cast<char>(byte));
        // An undoubled 255 in the value would end the subnegotiation early at the receiver.
        if (byte == IAC) out.push_back(static_cast<char>(IAC));
    }
    out.push_back(static_cast<char>(IAC));
    out.push_back(static_cast<char>(SE));
}

} // namespace platform
