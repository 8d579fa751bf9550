/*
 * Keeps the book on what was asked of a COM port server and what it answered, with one request
 * record per slot. Requests pass through Send, which notes the value and its deadline and appends
 * the encoded command to the caller's string; the caller does the socket work. Decoded messages
 * come in through Receive, which settles the matching request or gathers events and line errors
 * for TakeEvents. A request left unanswered stays pending until the owner calls Expire. No lock is
 * taken here: ComPortConnection calls in with its own mutex held.
 */
#include "platform/network/com_port_session.h"

#include "platform/device/termios_settings.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

using Slot = ComPortSession::Slot;
namespace cpo = com_port_option;

constexpr uint8_t kDc1 = 0x11, kDc3 = 0x13;

size_t Index(Slot slot) {
    return static_cast<size_t>(slot);
}

// The settings a caller waits for in LineAnswersPending. RequestLine also sends the two
// flow-control settings, but their answers do not hold up the wait.
constexpr Slot kLineSlots[] = {Slot::BaudRate, Slot::DataSize, Slot::Parity, Slot::StopSize};

// SET-CONTROL values by the setting they belong to; the first of each group is its query.
Slot ControlSlot(uint32_t value) {
    switch (value) {
    case 0:
    case 1:
    case 2:
    case 3:
    // 17 and 19 lie outside the run 0 to 3, as 18 does for inbound flow, so a plain range test
    // would misplace them.
    case 17:
    case 19:
        return Slot::OutboundFlow;
    case 4:
    case 5:
    case 6:
        return Slot::Break;
    case 7:
    case 8:
    case 9:
        return Slot::Dtr;
    case 10:
    case 11:
    case 12:
        return Slot::Rts;
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
        return Slot::InboundFlow;
    // Count stands for "no such setting"; AnswerControl must test for it before it looks up a
    // request.
    default:
        return Slot::Count;
    }
}

bool IsQuery(uint32_t value) {
    return value == 0 || value == 4 || value == 7 || value == 10 || value == 13;
}

const char* SlotName(Slot slot) {
    switch (slot) {
    case Slot::BaudRate:
        return "baud rate";
    case Slot::DataSize:
        return "data bits";
    case Slot::Parity:
        return "parity";
    case Slot::StopSize:
        return "stop bits";
    case Slot::OutboundFlow:
        return "output flow control";
    case Slot::InboundFlow:
        return "input flow control";
    case Slot::Dtr:
        return "DTR";
    case Slot::Rts:
        return "RTS";
    case Slot::Break:
        return "break";
    case Slot::Purge:
        return "purge";
    case Slot::LineStateMask:
        return "line-state mask";
    case Slot::ModemStateMask:
        return "modem-state mask";
    case Slot::Count:
        break;
    }
    return "?";
}

// The codes do not overlap between settings, so the value alone picks the word. "DTR" for 18 names
// a way of input flow control, not the state of the DTR line.
std::string ControlText(uint32_t value) {
    switch (value) {
    case 1:
    case 14:
        return "none";
    case 2:
    case 15:
        return "XON/XOFF";
    case 3:
    case 16:
        return "hardware";
    case 17:
        return "DCD";
    case 18:
        return "DTR";
    case 19:
        return "DSR";
    case 5:
    case 8:
    case 11:
        return "on";
    case 6:
    case 9:
    case 12:
        return "off";
    default:
        return "query " + std::to_string(value);
    }
}

} // namespace

// Translates a device control block into the protocol's codes. Every check comes before the first
// write, so on an error the caller's line is left as it was.
int ComPortLineFor(const DeviceControlBlock& block, ComPortLine& line) {
    if (int invalid = CheckControlBlock(block)) return invalid;
    const uint32_t rts = (block.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
    // SET-CONTROL has no value for toggling RTS around each transmission, so it is turned down
    // rather than dropped in silence.
    if (rts == RTS_CONTROL_TOGGLE) return EINVAL;
    const bool outX = (block.Flags & dcb::fOutX) != 0, inX = (block.Flags & dcb::fInX) != 0;
    // The protocol can switch XON/XOFF on but cannot say which characters to use, so only the
    // usual DC1 and DC3 pass. This holds even when CTS flow is set too and wins below.
    if ((outX || inX) && (block.XonChar != kDc1 || block.XoffChar != kDc3)) return EINVAL;
    const bool hardware = (block.Flags & dcb::fOutxCtsFlow) != 0;

    line.baudRate = block.BaudRate;
    line.dataSize = block.ByteSize;
    // The protocol keeps 0 for a query, which shifts the parity codes up by one: NOPARITY 0
    // becomes 1, EVENPARITY 2 becomes 3.
    line.parity = static_cast<uint8_t>(block.Parity + 1);
    line.stopSize = block.StopBits == ONESTOPBIT ? 1 : block.StopBits == TWOSTOPBITS ? 2 : 3;
    // As at a tty, CTS flow is RTS/CTS both ways (CRTSCTS).
    line.outboundFlow = hardware ? 3 : outX ? 2 : 1;
    // Hardware flow outranks XON/XOFF: with both fOutxCtsFlow and fInX set the result is 16, not
    // 15.
    line.inboundFlow = hardware ? 16 : inX ? 15 : 14;
    return 0;
}

std::string DescribeComPortValue(Slot slot, uint32_t value) {
    std::string name = SlotName(slot);
    switch (slot) {
    case Slot::BaudRate:
    case Slot::DataSize:
        return name + " " + std::to_string(value);
    case Slot::Parity: {
        static const char* const names[] = {"query", "none", "odd", "even", "mark", "space"};
        // The value may come straight from the server, so the bound keeps the lookup inside the
        // table: 2 reads "parity odd", 9 reads "parity 9".
        return name + " " + (value < 6 ? names[value] : std::to_string(value));
    }
    case Slot::StopSize:
        return name + " " + (value == 3 ? "1.5" : std::to_string(value));
    case Slot::Purge:
    case Slot::LineStateMask:
    case Slot::ModemStateMask:
        return name + " " + std::to_string(value);
    default:
        return name + " " + ControlText(value);
    }
}

void ComPortSession::Send(Slot slot, uint8_t command, uint32_t value, Clock::time_point now,
                          std::string& out) {
    // A slot holds a single request. Asking again before the answer came replaces the wanted value
    // and restarts the deadline, and the next answer is compared with the new value.
    Request& request = requests_[Index(slot)];
    request.pending = true;
    request.requested = value;
    request.answered = false;
    request.deadline = now + answerTimeout_;
    if (command == cpo::SET_BAUDRATE) {
        // The rate travels as four bytes, highest first: 115200 is 0x0001C200 and goes out as 00
        // 01 C2 00. The other commands here carry one byte.
        const uint8_t bytes[] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                 static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        TelnetCodec::EncodeCommand(command, bytes, out);
    } else {
        const uint8_t byte = static_cast<uint8_t>(value);
        TelnetCodec::EncodeCommand(command, std::span(&byte, 1), out);
    }
}

void ComPortSession::RequestLine(const ComPortLine& line, bool everything, Clock::time_point now,
                                 std::string& out) {
    // Cleared for each settings change, so a mismatch from an earlier change does not count
    // against this one.
    lineMismatch_ = false;
    // A wanted 0 is skipped because the server would read it as a query. With everything set,
    // values that look unchanged are sent too, as the first change needs.
    auto send = [&](Slot slot, uint8_t command, uint32_t wanted) {
        // Compared with what the server said it set: a clamped rate asked for again is sent again.
        if (wanted != 0 && (everything || wanted != Value(slot))) Send(slot, command, wanted, now, out);
    };
    send(Slot::BaudRate, cpo::SET_BAUDRATE, line.baudRate);
    send(Slot::DataSize, cpo::SET_DATASIZE, line.dataSize);
    send(Slot::Parity, cpo::SET_PARITY, line.parity);
    send(Slot::StopSize, cpo::SET_STOPSIZE, line.stopSize);
    send(Slot::OutboundFlow, cpo::SET_CONTROL, line.outboundFlow);
    send(Slot::InboundFlow, cpo::SET_CONTROL, line.inboundFlow);
}

void ComPortSession::RequestMasks(Clock::time_point now, std::string& out) {
    Send(Slot::LineStateMask, cpo::SET_LINESTATE_MASK, kLineStateMask, now, out);
    Send(Slot::ModemStateMask, cpo::SET_MODEMSTATE_MASK, kModemStateMask, now, out);
}

void ComPortSession::RequestControl(Slot slot, bool on, Clock::time_point now, std::string& out) {
    // Each "off" code follows its "on" code: DTR 8 and 9, RTS 11 and 12, break 5 and 6. Any slot
    // other than DTR or RTS is sent as break, so callers must pass one of these three.
    const uint32_t onValue = slot == Slot::Dtr ? 8 : slot == Slot::Rts ? 11 : 5;
    Send(slot, cpo::SET_CONTROL, on ? onValue : onValue + 1, now, out);
}

void ComPortSession::RequestPurge(uint8_t which, Clock::time_point now, std::string& out) {
    Send(Slot::Purge, cpo::PURGE_DATA, which, now, out);
}

void ComPortSession::Receive(const ComPortMessage& message, Clock::time_point) {
    // The request this was meant for stays pending; a later good answer or Expire closes it.
    if (!message.wellFormed) {
        Note("server sent a malformed answer to command " + std::to_string(message.command));
        return;
    }
    switch (message.command) {
    case cpo::SET_BAUDRATE:
        Answer(Slot::BaudRate, message.value);
        break;
    case cpo::SET_DATASIZE:
        Answer(Slot::DataSize, message.value);
        break;
    case cpo::SET_PARITY:
        Answer(Slot::Parity, message.value);
        break;
    case cpo::SET_STOPSIZE:
        Answer(Slot::StopSize, message.value);
        break;
    case cpo::SET_CONTROL:
        AnswerControl(message.value);
        break;
    case cpo::PURGE_DATA:
        Answer(Slot::Purge, message.value);
        break;
    case cpo::SET_LINESTATE_MASK:
        Answer(Slot::LineStateMask, message.value);
        break;
    case cpo::SET_MODEMSTATE_MASK:
        Answer(Slot::ModemStateMask, message.value);
        break;
    case cpo::NOTIFY_MODEMSTATE:
        NotifyModemState(static_cast<uint8_t>(message.value));
        break;
    case cpo::NOTIFY_LINESTATE:
        NotifyLineState(static_cast<uint8_t>(message.value));
        break;
    case cpo::FLOWCONTROL_SUSPEND:
        suspended_ = true;
        break;
    case cpo::FLOWCONTROL_RESUME:
        suspended_ = false;
        break;
    // Other commands are ignored without a notice.
    default:
        break;
    }
}

void ComPortSession::Answer(Slot slot, uint32_t value) {
    Request& request = requests_[Index(slot)];
    // Relies on the order of Slot: the rate and framing settings must stay at or before StopSize,
    // the others after it.
    const bool lineSetting = Index(slot) <= Index(Slot::StopSize);
    // Rate, framing and purge answers of 0 echo the query: no value was set.
    if (value == 0 && slot != Slot::LineStateMask && slot != Slot::ModemStateMask) {
        if (request.pending) Note("server answered " + std::string(SlotName(slot)) + " without a value");
        // When this ends a request, answered is still false from Send, so Value goes on reporting
        // what was asked. For the two masks 0 is a real value and does not come this way.
        request.pending = false;
        return;
    }
    // The comparison needs a pending request: an answer that comes after Expire is stored but
    // neither noted nor counted as a mismatch. Asked for 250000 and told 230400, the session notes
    // both and sets lineMismatch_.
    if (request.pending && value != request.requested) {
        Note("server set " + DescribeComPortValue(slot, value) + " when asked for " +
             DescribeComPortValue(slot, request.requested));
        if (lineSetting) lineMismatch_ = true;
    }
    request.pending = false;
    // Unasked, a line setting is still news: the server changed it on its own.
    request.answered = true;
    // Value now returns what the server set, which is what Actual reports and RequestLine compares
    // with.
    request.answer = value;
}

void ComPortSession::AnswerControl(uint32_t value) {
    const Slot slot = ControlSlot(value);
    if (slot == Slot::Count) {
        Note("server answered SET-CONTROL with unknown value " + std::to_string(value));
        return;
    }
    Request& request = requests_[Index(slot)];
    // A query code echoed back tells no state, so it closes the request and stores nothing.
    if (IsQuery(value)) {
        if (request.pending)
            Note("server answered " + std::string(SlotName(slot)) + " with a query, not a state");
        request.pending = false;
        return;
    }
    if (request.pending && value != request.requested)
        Note("server reports " + DescribeComPortValue(slot, value) + " after " +
             DescribeComPortValue(slot, request.requested));
    request.pending = false;
    // Control lines keep what was asked: break and DTR answers are too unreliable to stand for the line.
    request.answered = true;
    // A differing answer thus shows only in the notice. For flow control it also means that
    // RequestLine sees the asked value as set and does not send it again.
    request.answer = request.requested;
}

// Closes overdue requests without marking them answered, so Value falls back to what was asked.
// Clearing pending also ends LineAnswersPending for a server that stays silent.
void ComPortSession::Expire(Clock::time_point now) {
    std::vector<size_t> late;
    for (size_t i = 0; i < requests_.size(); ++i)
        if (requests_[i].pending && requests_[i].deadline <= now) late.push_back(i);
    // In the order they were asked, so the notices read as the requests went out.
    std::stable_sort(late.begin(), late.end(),
                     [this](size_t a, size_t b) { return requests_[a].deadline < requests_[b].deadline; });
    // Requests made in one call share a deadline; the stable sort leaves those in slot order.
    for (size_t i : late) {
        requests_[i].pending = false;
        Note("server did not confirm " + DescribeComPortValue(static_cast<Slot>(i), requests_[i].requested));
    }
}

ComPortSession::Clock::time_point ComPortSession::NextDeadline() const {
    // With nothing pending the result stays at max, which tells the caller that no call to Expire
    // is due.
    Clock::time_point next = Clock::time_point::max();
    for (const Request& request : requests_)
        if (request.pending && request.deadline < next) next = request.deadline;
    return next;
}

bool ComPortSession::LineAnswersPending() const {
    for (Slot slot : kLineSlots)
        if (requests_[Index(slot)].pending) return true;
    return false;
}

uint32_t ComPortSession::Value(Slot slot) const {
    const Request& request = requests_[Index(slot)];
    return request.answered ? request.answer : request.requested;
}

ComPortLine ComPortSession::Actual() const {
    return ComPortLine{Value(Slot::BaudRate),
                       static_cast<uint8_t>(Value(Slot::DataSize)),
                       static_cast<uint8_t>(Value(Slot::Parity)),
                       static_cast<uint8_t>(Value(Slot::StopSize)),
                       static_cast<uint8_t>(Value(Slot::OutboundFlow)),
                       static_cast<uint8_t>(Value(Slot::InboundFlow))};
}

void ComPortSession::NotifyModemState(uint8_t state) {
    // Bits 0..3 are the deltas of CTS, DSR, RI (trailing edge) and CD; 4..7 the levels.
    constexpr uint8_t kDeltaCts = 0x01, kDeltaDsr = 0x02, kRingTrailingEdge = 0x04, kDeltaCd = 0x08;
    // Levels and deltas are both looked at. A line that dropped and came back between two
    // notifications shows only in its delta bit, a change sent without a delta only in the level.
    const uint8_t changed = static_cast<uint8_t>((modemState_ ^ state) & 0xF0);
    const bool ringWasOff = !(modemState_ & MS_RING_ON);
    if ((changed & MS_CTS_ON) || (state & kDeltaCts)) events_ |= EV_CTS;
    if ((changed & MS_DSR_ON) || (state & kDeltaDsr)) events_ |= EV_DSR;
    if ((changed & MS_RLSD_ON) || (state & kDeltaCd)) events_ |= EV_RLSD;
    // A ring counts once, at its start: 0x40 after 0x00 raises EV_RING, and the trailing edge 0x04
    // after that does not. With ring off before, 0x04 alone means a ring that came and went
    // unseen, so it counts.
    if (ringWasOff && ((state & MS_RING_ON) || (state & kRingTrailingEdge))) events_ |= EV_RING;
    modemState_ = state;
}

void ComPortSession::NotifyLineState(uint8_t state) {
    constexpr uint8_t kBreak = 0x10, kFraming = 0x08, kParity = 0x04, kOverrun = 0x02;
    uint32_t errors = 0;
    if (state & kBreak) errors |= CE_BREAK;
    if (state & kFraming) errors |= CE_FRAME;
    if (state & kParity) errors |= CE_RXPARITY;
    if (state & kOverrun) errors |= CE_OVERRUN;
    if (errors & CE_BREAK) events_ |= EV_BREAK;
    // One notification can raise both events: 0x18 gives CE_BREAK and CE_FRAME, hence EV_BREAK and
    // EV_ERR.
    if (errors & (CE_FRAME | CE_RXPARITY | CE_OVERRUN)) events_ |= EV_ERR;
    // Errors add up until TakeEvents; repeats of the same kind before that merge into one bit.
    errors_ |= errors;
}

void ComPortSession::TakeEvents(uint32_t& events, uint32_t& errors) {
    // Reading also clears, so each event is handed out once and a second reader would miss it.
    events = std::exchange(events_, 0);
    errors = std::exchange(errors_, 0);
}

void ComPortSession::Note(std::string text) {
    // When the list is full the oldest notice gives way, so a talkative server cannot make it
    // grow.
    if (notices_.size() == kMaxNotices) notices_.pop_front();
    notices_.push_back(std::move(text));
    ++noticeCount_;
}

std::vector<std::string> ComPortSession::TakeNotices() {
    // The strings are moved out, and the clear below drops the emptied entries so the next call
    // starts afresh.
    std::vector<std::string> taken(std::make_move_iterator(notices_.begin()),
                                   std::make_move_iterator(notices_.end()));
    notices_.clear();
    return taken;
}

} // namespace platform
