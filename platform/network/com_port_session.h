#pragma once
// The client's book-keeping of RFC 2217 over an accepted COM-PORT-OPTION: which commands it sent,
// which the server answered and with what, and the modem and line state it reports. The server's
// answer is the truth (a clamped rate, an ignored change); an answer that never comes is waited for a
// bounded time and then noted, never fatal, because real servers leave some unanswered (ser2net on a
// pty never answers DTR, answers BREAK off with on, and acknowledges neither mask). What the server
// did not confirm is kept as notices for the user to see. Pure: no I/O, the caller passes the time.
// Not thread-safe: its owner's lock guards it.

#include "platform/device/serial_device.h"
#include "platform/network/telnet_codec.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// A line's settings as RFC 2217 spells them; 0 in a field means "send nothing for it".
struct ComPortLine {
    uint32_t baudRate = 0;
    uint8_t dataSize = 0;
    uint8_t parity = 0;       // 1 none, 2 odd, 3 even, 4 mark, 5 space
    uint8_t stopSize = 0;     // 1 one, 2 two, 3 one and a half
    uint8_t outboundFlow = 0; // SET-CONTROL 1 none, 2 XON/XOFF, 3 hardware
    uint8_t inboundFlow = 0;  // SET-CONTROL 14 none, 15 XON/XOFF, 16 hardware

    bool operator==(const ComPortLine&) const = default;
};

// The rate, framing and flow control of a control block as RFC 2217 commands; the DTR and RTS levels
// and DSR flow are the driver's (SET-CONTROL through SetModemLine). EINVAL for what a tty refuses too,
// and for what the protocol cannot carry: RS-485 RTS toggle (its timing belongs to the sending end)
// and XON/XOFF characters other than DC1/DC3 (the protocol names the flow control, not its characters).
int ComPortLineFor(const DeviceControlBlock& block, ComPortLine& line);

class ComPortSession {
  public:
    using Clock = std::chrono::steady_clock;

    // Each command that expects an answer has a slot; SET-CONTROL has five.
    enum class Slot {
        BaudRate,
        DataSize,
        Parity,
        StopSize,
        OutboundFlow,
        InboundFlow,
        Dtr,
        Rts,
        Break,
        Purge,
        LineStateMask,
        ModemStateMask,
        Count
    };
    static constexpr size_t kMaxNotices = 64;
    // Line errors and break, the events the engine can report; "data ready" would flood.
    static constexpr uint8_t kLineStateMask = 0x1E;
    static constexpr uint8_t kModemStateMask = 0xFF;

    explicit ComPortSession(Clock::duration answerTimeout) : answerTimeout_(answerTimeout) {}

    // Sends the fields of line that differ from the last request (all of them when everything is
    // true) and awaits their answers.
    void RequestLine(const ComPortLine& line, bool everything, Clock::time_point now, std::string& out);
    // The two masks the server starts with (line state 0, so it reports no errors until told).
    void RequestMasks(Clock::time_point now, std::string& out);
    // SET-CONTROL DTR/RTS/BREAK on or off.
    void RequestControl(Slot slot, bool on, Clock::time_point now, std::string& out);
    // PURGE-DATA 1 (the server's receive buffer), 2 (its transmit buffer) or 3.
    void RequestPurge(uint8_t which, Clock::time_point now, std::string& out);

    void Receive(const ComPortMessage& message, Clock::time_point now);
    // Gives up on answers past their time, with a notice each.
    void Expire(Clock::time_point now);
    Clock::time_point NextDeadline() const;

    // Whether the line settings of the last RequestLine still await an answer.
    bool LineAnswersPending() const;
    // EINVAL when the server answered a line setting with another value than asked (it is then
    // what Actual reports), else 0.
    int LineResult() const { return lineMismatch_ ? EINVAL : 0; }
    // The line as the server last reported it, the requests it left unanswered standing in.
    ComPortLine Actual() const;

    // The last NOTIFY-MODEMSTATE.
    uint8_t ModemState() const { return modemState_; }
    // The device events (EV_CTS, EV_DSR, EV_RLSD, EV_RING, EV_BREAK, EV_ERR) and line errors (CE_*)
    // the notifications brought since the last call. A line's change counts once, also when the
    // server reported it only by its delta bit (a pulse between two notifications); a ring counts on
    // its rising edge, or by the trailing-edge bit when the rise was never seen.
    void TakeEvents(uint32_t& events, uint32_t& errors);
    // The server's FLOWCONTROL-SUSPEND, until its RESUME.
    bool OutputSuspended() const { return suspended_; }

    void Note(std::string text);
    // Notices in order of arrival, the oldest dropped past kMaxNotices; each call takes them.
    std::vector<std::string> TakeNotices();
    uint64_t NoticeCount() const { return noticeCount_; }

  private:
    struct Request {
        bool pending = false;
        uint32_t requested = 0;
        bool answered = false;
        uint32_t answer = 0;
        Clock::time_point deadline{};
    };

    void Send(Slot slot, uint8_t command, uint32_t value, Clock::time_point now, std::string& out);
    void Answer(Slot slot, uint32_t value);
    void AnswerControl(uint32_t value);
    uint32_t Value(Slot slot) const;

    Clock::duration answerTimeout_;
    std::array<Request, static_cast<size_t>(Slot::Count)> requests_{};
    bool lineMismatch_ = false;
    void NotifyModemState(uint8_t state);
    void NotifyLineState(uint8_t state);

    uint8_t modemState_ = 0;
    uint32_t events_ = 0;
    uint32_t errors_ = 0;
    bool suspended_ = false;
    std::deque<std::string> notices_;
    uint64_t noticeCount_ = 0;
};

// How a notice names a slot and its value: "baud rate 9600", "DTR on".
std::string DescribeComPortValue(ComPortSession::Slot slot, uint32_t value);

} // namespace platform
