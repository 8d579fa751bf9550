/*
 * Tracks the client's side of Telnet's serial port option: what was asked of the server, what it
 * answered and what it left unanswered. The request methods encode commands into the caller's
 * `out` and mark one Request per slot as pending; Receive settles them by slot, and Expire gives
 * up on those past their deadline. It does no input or output and reads no clock, so the caller
 * must send the bytes, pass the time and call Expire. Disagreements become notices, queued until
 * TakeNotices.
 */
#include "platform/com_port_session.h"

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

using Slot = ComPortSession::Slot;
namespace cpo = com_port_option;

constexpr uint8_t kDc1 = 0x11, kDc3 = 0x13;

size_t Index(Slot slot) {
    return static_cast<size_t>(slot);
}

// The settings LineAnswersPending waits for. Flow control, DTR and RTS are left out, so a missing
// answer to those does not hold it up.
constexpr Slot kLineSlots[] = {Slot::BaudRate, Slot::DataSize, Slot::Parity, Slot::StopSize};

// SET-CONTROL values by the setting they belong to; the first of each group is its query.
Slot ControlSlot(uint32_t value) {
    // The groups are not contiguous: 17 and 19 belong to outbound flow but 18 to inbound, so a
    // range test would sort them wrongly.
    switch (value) {
    case 0:
    case 1:
    case 2:
    case 3:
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
    default:
        // Count stands for no slot; a caller must test for it before using the result as an index.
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

// Gives the state only. Values such as 1 and 14 share a text, so the slot's name has to stand in
// front to tell them apart.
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

// Translates a control block into the option's values. All checks come before the first write, so
// on EINVAL `line` is untouched, and on 0 it is replaced as a whole.
int ComPortLineFor(const DeviceControlBlock& block, ComPortLine& line) {
    if (block.BaudRate == 0 || block.ByteSize < 5 || block.ByteSize > 8) return EINVAL;
    if (block.Parity > SPACEPARITY || block.StopBits > TWOSTOPBITS) return EINVAL;
    const uint32_t dtr = (block.Flags & dcb::fDtrControlMask) >> dcb::fDtrControlShift;
    const uint32_t rts = (block.Flags & dcb::fRtsControlMask) >> dcb::fRtsControlShift;
    // RTS toggling has no SET-CONTROL value, and a DTR mode above handshake has no meaning, so
    // either refuses the block.
    if (rts == RTS_CONTROL_TOGGLE || dtr > DTR_CONTROL_HANDSHAKE) return EINVAL;
    const bool outX = (block.Flags & dcb::fOutX) != 0, inX = (block.Flags & dcb::fInX) != 0;
    // The protocol names XON/XOFF, not its characters: the server uses DC1/DC3.
    if ((outX || inX) && (block.XonChar != kDc1 || block.XoffChar != kDc3)) return EINVAL;

    // Starting from defaults matters because dtr and rts are skipped below under handshake; a
    // value left from an earlier call would otherwise be sent.
    line = ComPortLine{};
    line.baudRate = block.BaudRate;
    line.dataSize = block.ByteSize;
    // The block counts parity from 0 (none), the option from 1, since 0 is its query: even is 2
    // here and becomes 3.
    line.parity = static_cast<uint8_t>(block.Parity + 1);
    line.stopSize = block.StopBits == ONESTOPBIT ? 1 : block.StopBits == TWOSTOPBITS ? 2 : 3;
    // The option takes one outbound mode, so the order of these tests is a priority: CTS, then
    // XON/XOFF, then DSR.
    if (block.Flags & dcb::fOutxCtsFlow)
        line.outboundFlow = 3;
    else if (outX)
        line.outboundFlow = 2;
    else if (block.Flags & dcb::fOutxDsrFlow)
        line.outboundFlow = 19;
    else
        line.outboundFlow = 1;
    // Inbound likewise has one mode: RTS handshake wins over XON/XOFF, which wins over DTR
    // handshake.
    if (rts == RTS_CONTROL_HANDSHAKE)
        line.inboundFlow = 16;
    else if (inX)
        line.inboundFlow = 15;
    else if (dtr == DTR_CONTROL_HANDSHAKE)
        line.inboundFlow = 18;
    else
        line.inboundFlow = 14;
    // Under handshake the server drives the line itself.
    if (dtr != DTR_CONTROL_HANDSHAKE) line.dtr = dtr == DTR_CONTROL_ENABLE ? 8 : 9;
    if (rts != RTS_CONTROL_HANDSHAKE) line.rts = rts == RTS_CONTROL_ENABLE ? 11 : 12;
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
        // The value may come straight from the server, so the table is read only below 6; a larger
        // one is shown as its number.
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

// A slot holds one request at a time: sending again before the answer overwrites the value and
// restarts the deadline. Clearing `answered` makes Value return the new request instead of the old
// answer.
void ComPortSession::Send(Slot slot, uint8_t command, uint32_t value, Clock::time_point now,
                          std::string& out) {
    Request& request = requests_[Index(slot)];
    request.pending = true;
    request.requested = value;
    request.answered = false;
    request.deadline = now + answerTimeout_;
    if (command == cpo::SET_BAUDRATE) {
        // The rate takes four bytes, highest first: 115200 is 0x0001C200 and goes out as 00 01 C2
        // 00. The other commands carry one byte, so their values must fit in it.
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
    // The comparison is with what Value reports, not with what was last asked: if 115200 was asked
    // and the server answered 57600, asking for 115200 again differs and is sent again.
    const ComPortLine last{Value(Slot::BaudRate),
                           static_cast<uint8_t>(Value(Slot::DataSize)),
                           static_cast<uint8_t>(Value(Slot::Parity)),
                           static_cast<uint8_t>(Value(Slot::StopSize)),
                           static_cast<uint8_t>(Value(Slot::OutboundFlow)),
                           static_cast<uint8_t>(Value(Slot::InboundFlow)),
                           static_cast<uint8_t>(Value(Slot::Dtr)),
                           static_cast<uint8_t>(Value(Slot::Rts))};
    // Cleared before the new requests go out, so an earlier refusal is not counted against them.
    lineMismatch_ = false;
    auto send = [&](Slot slot, uint8_t command, uint32_t wanted, uint32_t previous) {
        // 0 means nothing to set and is skipped even with `everything`; sent as a value it would
        // be a query.
        if (wanted != 0 && (everything || wanted != previous)) Send(slot, command, wanted, now, out);
    };
    send(Slot::BaudRate, cpo::SET_BAUDRATE, line.baudRate, last.baudRate);
    send(Slot::DataSize, cpo::SET_DATASIZE, line.dataSize, last.dataSize);
    send(Slot::Parity, cpo::SET_PARITY, line.parity, last.parity);
    send(Slot::StopSize, cpo::SET_STOPSIZE, line.stopSize, last.stopSize);
    send(Slot::OutboundFlow, cpo::SET_CONTROL, line.outboundFlow, last.outboundFlow);
    send(Slot::InboundFlow, cpo::SET_CONTROL, line.inboundFlow, last.inboundFlow);
    send(Slot::Dtr, cpo::SET_CONTROL, line.dtr, last.dtr);
    send(Slot::Rts, cpo::SET_CONTROL, line.rts, last.rts);
}

void ComPortSession::RequestMasks(Clock::time_point now, std::string& out) {
    Send(Slot::LineStateMask, cpo::SET_LINESTATE_MASK, kLineStateMask, now, out);
    Send(Slot::ModemStateMask, cpo::SET_MODEMSTATE_MASK, kModemStateMask, now, out);
}

void ComPortSession::RequestControl(Slot slot, bool on, Clock::time_point now, std::string& out) {
    // Off is the value after on: DTR 8 and 9, RTS 11 and 12, break 5 and 6. A slot other than DTR
    // or RTS gets the break values, so pass only these three.
    const uint32_t onValue = slot == Slot::Dtr ? 8 : slot == Slot::Rts ? 11 : 5;
    Send(slot, cpo::SET_CONTROL, on ? onValue : onValue + 1, now, out);
}

void ComPortSession::RequestPurge(uint8_t which, Clock::time_point now, std::string& out) {
    Send(Slot::Purge, cpo::PURGE_DATA, which, now, out);
}

void ComPortSession::Receive(const ComPortMessage& message, Clock::time_point) {
    // A malformed answer settles nothing: the request it was meant for stays pending until a
    // proper answer or Expire.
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
        // Modem state is a snapshot, so the newest replaces the last. Line state below is
        // collected bit by bit, so 0x02 followed by 0x10 leaves 0x12 for TakeLineState.
        modemState_ = static_cast<uint8_t>(message.value);
        break;
    case cpo::NOTIFY_LINESTATE:
        lineState_ |= static_cast<uint8_t>(message.value);
        break;
    case cpo::FLOWCONTROL_SUSPEND:
        suspended_ = true;
        break;
    case cpo::FLOWCONTROL_RESUME:
        suspended_ = false;
        break;
    default:
        break;
    }
}

void ComPortSession::Answer(Slot slot, uint32_t value) {
    Request& request = requests_[Index(slot)];
    // Relies on the order of Slot: the rate and framing slots must come no later than StopSize,
    // and the others after it.
    const bool lineSetting = Index(slot) <= Index(Slot::StopSize);
    // Rate, framing and purge answers of 0 echo the query: no value was set.
    if (value == 0 && slot != Slot::LineStateMask && slot != Slot::ModemStateMask) {
        // Only the wait ends here; `answered` and `answer` stay as they are, so Value returns the
        // same as before. Masks are exempt because 0 is a real mask.
        if (request.pending) Note("server answered " + std::string(SlotName(slot)) + " without a value");
        request.pending = false;
        return;
    }
    // Asked for 115200 and answered 57600, this leaves a notice, raises lineMismatch_ and makes
    // Value return 57600. Without a pending request the value is taken over silently.
    if (request.pending && value != request.requested) {
        Note("server set " + DescribeComPortValue(slot, value) + " when asked for " +
             DescribeComPortValue(slot, request.requested));
        if (lineSetting) lineMismatch_ = true;
    }
    request.pending = false;
    // Unasked, a line setting is still news: the server changed it on its own.
    request.answered = true;
    request.answer = value;
}

void ComPortSession::AnswerControl(uint32_t value) {
    const Slot slot = ControlSlot(value);
    // Must come before requests_ is indexed, as Count is not a request's place.
    if (slot == Slot::Count) {
        Note("server answered SET-CONTROL with unknown value " + std::to_string(value));
        return;
    }
    Request& request = requests_[Index(slot)];
    if (IsQuery(value)) {
        if (request.pending)
            Note("server answered " + std::string(SlotName(slot)) + " with a query, not a state");
        request.pending = false;
        return;
    }
    // A differing answer is only reported and does not raise lineMismatch_: asked for DTR on (8)
    // and told 9, Value still returns 8.
    if (request.pending && value != request.requested)
        Note("server reports " + DescribeComPortValue(slot, value) + " after " +
             DescribeComPortValue(slot, request.requested));
    request.pending = false;
    // Control lines keep what was asked: break and DTR answers are too unreliable to stand for the line.
    request.answered = true;
    request.answer = request.requested;
}

void ComPortSession::Expire(Clock::time_point now) {
    std::vector<size_t> late;
    // A deadline equal to `now` counts as late, so a caller that wakes exactly at NextDeadline
    // finds the request expired instead of waking again for it.
    for (size_t i = 0; i < requests_.size(); ++i)
        if (requests_[i].pending && requests_[i].deadline <= now) late.push_back(i);
    // In the order they were asked, so the notices read as the requests went out.
    std::stable_sort(late.begin(), late.end(),
                     [this](size_t a, size_t b) { return requests_[a].deadline < requests_[b].deadline; });
    for (size_t i : late) {
        // `answered` stays false, so an unconfirmed setting still counts as what was asked.
        requests_[i].pending = false;
        Note("server did not confirm " + DescribeComPortValue(static_cast<Slot>(i), requests_[i].requested));
    }
}

ComPortSession::Clock::time_point ComPortSession::NextDeadline() const {
    // max() means nothing is pending. Treat it as no deadline; adding a duration to it would
    // overflow.
    Clock::time_point next = Clock::time_point::max();
    for (const Request& request : requests_)
        if (request.pending && request.deadline < next) next = request.deadline;
    return next;
}

// Turns false through answers, valueless ones included, or through Expire, so with a silent server
// it depends on Expire being called.
bool ComPortSession::LineAnswersPending() const {
    for (Slot slot : kLineSlots)
        if (requests_[Index(slot)].pending) return true;
    return false;
}

uint32_t ComPortSession::Value(Slot slot) const {
    const Request& request = requests_[Index(slot)];
    return request.answered ? request.answer : request.requested;
}

// Mixes answers with values only asked for; rate and framing are settled once LineAnswersPending
// is false.
ComPortLine ComPortSession::Actual() const {
    return ComPortLine{Value(Slot::BaudRate),
                       static_cast<uint8_t>(Value(Slot::DataSize)),
                       static_cast<uint8_t>(Value(Slot::Parity)),
                       static_cast<uint8_t>(Value(Slot::StopSize)),
                       static_cast<uint8_t>(Value(Slot::OutboundFlow)),
                       static_cast<uint8_t>(Value(Slot::InboundFlow)),
                       static_cast<uint8_t>(Value(Slot::Dtr)),
                       static_cast<uint8_t>(Value(Slot::Rts))};
}

uint8_t ComPortSession::TakeLineState() {
    // Reading clears the collected bits, so each is handed out once; a second call returns 0 until
    // the server reports again.
    const uint8_t state = lineState_;
    lineState_ = 0;
    return state;
}

void ComPortSession::Note(std::string text) {
    // When full, the oldest notice makes way. noticeCount_ keeps counting, so it can exceed the
    // number of notices still queued.
    if (notices_.size() == kMaxNotices) notices_.pop_front();
    notices_.push_back(std::move(text));
    ++noticeCount_;
}

std::vector<std::string> ComPortSession::TakeNotices() {
    std::vector<std::string> taken(std::make_move_iterator(notices_.begin()),
                                   std::make_move_iterator(notices_.end()));
    // Moving the strings out leaves their emptied elements in the queue, so it must be cleared.
    // noticeCount_ is not reset.
    notices_.clear();
    return taken;
}

} // namespace platform
