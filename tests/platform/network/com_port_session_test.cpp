#include "platform/network/com_port_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using Slot = ComPortSession::Slot;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using Clock = ComPortSession::Clock;
constexpr auto kTimeout = std::chrono::milliseconds(500);

DeviceControlBlock Block(uint32_t baud, uint8_t size, uint8_t parity, uint8_t stop, uint32_t flags) {
    DeviceControlBlock block;
    block.BaudRate = baud;
    block.ByteSize = size;
    block.Parity = parity;
    block.StopBits = stop;
    block.Flags = flags;
    block.XonChar = 0x11;
    block.XoffChar = 0x13;
    return block;
}

constexpr uint32_t Dtr(uint32_t mode) {
    return mode << dcb::fDtrControlShift;
}
constexpr uint32_t Rts(uint32_t mode) {
    return mode << dcb::fRtsControlShift;
}

// The option-44 commands in a stream the session wrote, as (command, value) pairs.
std::vector<std::pair<int, uint32_t>> Commands(const std::string& out) {
    std::vector<std::pair<int, uint32_t>> commands;
    TelnetCodec reader;
    TelnetInput input;
    // Turned into server messages by adding 100, which is all the parser needs.
    std::string asServer = out;
    for (size_t i = 0; i + 3 < asServer.size(); ++i)
        if (static_cast<uint8_t>(asServer[i]) == telnet::SB)
            asServer[i + 2] = static_cast<char>(asServer[i + 2] + 100);
    reader.Feed({reinterpret_cast<const uint8_t*>(asServer.data()), asServer.size()}, input);
    for (const ComPortMessage& message : input.messages)
        commands.emplace_back(message.command, message.value);
    return commands;
}

ComPortMessage Answer(uint8_t command, uint32_t value) {
    return {command, value, "", true};
}

} // namespace

TEST(ComPortSession, ControlBlockMapping) {
    struct Row {
        const char* title;
        DeviceControlBlock block;
        int result;
        ComPortLine line;
    };
    const Row rows[] = {
        {"8N1, DTR and RTS are the driver's",
         Block(115200, 8, NOPARITY, ONESTOPBIT, Dtr(1) | Rts(1)),
         0,
         {115200, 8, 1, 1, 1, 14}},
        {"7E2", Block(300, 7, EVENPARITY, TWOSTOPBITS, 0), 0, {300, 7, 3, 2, 1, 14}},
        {"5 bits 1.5 stop, mark", Block(50, 5, MARKPARITY, ONE5STOPBITS, 0), 0, {50, 5, 4, 3, 1, 14}},
        {"CTS flow is hardware flow both ways",
         Block(9600, 8, SPACEPARITY, ONESTOPBIT, dcb::fOutxCtsFlow | Rts(2)),
         0,
         {9600, 8, 5, 1, 3, 16}},
        {"XON/XOFF both ways",
         Block(9600, 8, ODDPARITY, ONESTOPBIT, dcb::fOutX | dcb::fInX),
         0,
         {9600, 8, 2, 1, 2, 15}},
        {"DSR and DTR flow are the driver's",
         Block(9600, 8, 0, 0, dcb::fOutxDsrFlow | Dtr(2)),
         0,
         {9600, 8, 1, 1, 1, 14}},
        {"RS-485 toggle cannot be carried", Block(9600, 8, 0, 0, Rts(3)), EINVAL, {}},
        {"rate 0 refused", Block(0, 8, 0, 0, 0), EINVAL, {}},
        {"9 data bits refused", Block(9600, 9, 0, 0, 0), EINVAL, {}},
        {"1.5 stop bits only with 5 data bits", Block(9600, 8, 0, ONE5STOPBITS, 0), EINVAL, {}},
    };
    for (const Row& row : rows) {
        ComPortLine line;
        EXPECT_EQ(ComPortLineFor(row.block, line), row.result) << row.title;
        if (row.result == 0) {
            EXPECT_EQ(line, row.line) << row.title;
        }
    }
    DeviceControlBlock otherXon = Block(9600, 8, 0, 0, dcb::fOutX);
    otherXon.XonChar = 'Q';
    ComPortLine line;
    EXPECT_EQ(ComPortLineFor(otherXon, line), EINVAL) << "XON characters other than DC1 cannot be carried";
}

TEST(ComPortSession, SendsEverythingOnceThenOnlyWhatChanged) {
    ComPortSession session(kTimeout);
    const auto now = Clock::now();
    std::string out;
    session.RequestLine({115200, 8, 1, 1, 1, 14}, true, now, out);
    session.RequestMasks(now, out);
    EXPECT_THAT(Commands(out),
                ElementsAre(std::pair(1, 115200u), std::pair(2, 8u), std::pair(3, 1u), std::pair(4, 1u),
                            std::pair(5, 1u), std::pair(5, 14u), std::pair(10, 0x1Eu), std::pair(11, 0xFFu)));
    out.clear();
    session.RequestLine({9600, 8, 1, 1, 1, 14}, false, now, out);
    EXPECT_THAT(Commands(out), ElementsAre(std::pair(1, 9600u)));
    EXPECT_TRUE(session.LineAnswersPending());
}

TEST(ComPortSession, ServerAnswersAreTheTruth) {
    ComPortSession session(kTimeout);
    const auto now = Clock::now();
    std::string out;
    session.RequestLine({115200, 7, 2, 2, 0, 0}, true, now, out);
    session.Receive(Answer(1, 57600), now);
    session.Receive(Answer(2, 7), now);
    session.Receive(Answer(3, 2), now);
    EXPECT_TRUE(session.LineAnswersPending());
    session.Receive(Answer(4, 2), now);
    EXPECT_FALSE(session.LineAnswersPending());
    EXPECT_EQ(session.LineResult(), EINVAL);
    EXPECT_EQ(session.Actual().baudRate, 57600u);
    EXPECT_THAT(session.TakeNotices(),
                ElementsAre("server set baud rate 57600 when asked for baud rate 115200"));
    // Asking again for the same rate is sent again: the server is not where we asked it to be.
    out.clear();
    session.RequestLine({115200, 7, 2, 2, 0, 0}, false, now, out);
    EXPECT_THAT(Commands(out), ElementsAre(std::pair(1, 115200u)));
    session.Receive(Answer(1, 115200), now);
    EXPECT_EQ(session.LineResult(), 0);
}

// What ser2net on a pty and Digi servers do, and what must come of it: the port carries on, and a
// notice says what was not confirmed.
TEST(ComPortSession, MisbehavingServersTable) {
    struct Row {
        const char* title;
        std::vector<ComPortMessage> answers;
        bool expire;
        std::vector<std::string> notices;
    };
    const Row rows[] = {
        {"silent server",
         {},
         true,
         {"server did not confirm baud rate 9600", "server did not confirm DTR on",
          "server did not confirm line-state mask 30", "server did not confirm modem-state mask 255"}},
        {"DTR echoed as its query, masks ignored",
         {Answer(1, 9600), Answer(5, 7)},
         true,
         {"server answered DTR with a query, not a state", "server did not confirm line-state mask 30",
          "server did not confirm modem-state mask 255"}},
        {"rate answered with 0",
         {Answer(1, 0), Answer(5, 8), Answer(10, 0x1E), Answer(11, 0xFF)},
         false,
         {"server answered baud rate without a value"}},
        {"unknown SET-CONTROL value",
         {Answer(1, 9600), Answer(5, 8), Answer(5, 99), Answer(10, 0x1E), Answer(11, 0xFF)},
         false,
         {"server answered SET-CONTROL with unknown value 99"}},
        {"malformed answer",
         {{1, 0, "", false}, Answer(1, 9600), Answer(5, 8), Answer(10, 0x1E), Answer(11, 0xFF)},
         false,
         {"server sent a malformed answer to command 1"}},
    };
    for (const Row& row : rows) {
        ComPortSession session(kTimeout);
        const auto start = Clock::now();
        std::string out;
        session.RequestLine({9600, 0, 0, 0, 0, 0}, true, start, out);
        session.RequestControl(Slot::Dtr, true, start, out);
        session.RequestMasks(start, out);
        for (const ComPortMessage& answer : row.answers)
            session.Receive(answer, start);
        EXPECT_EQ(session.NextDeadline() != Clock::time_point::max(), row.expire) << row.title;
        const uint64_t before = session.NoticeCount();
        session.Expire(start + kTimeout / 2);
        EXPECT_EQ(session.NoticeCount(), before) << row.title << ": nothing is late before its time";
        session.Expire(start + kTimeout);
        EXPECT_EQ(session.TakeNotices(), row.notices) << row.title;
        EXPECT_FALSE(session.LineAnswersPending()) << row.title;
        EXPECT_EQ(session.LineResult(), 0) << row.title;
    }
}

TEST(ComPortSession, BogusBreakIsReportedAndOurOwnStateKept) {
    ComPortSession session(kTimeout);
    const auto now = Clock::now();
    std::string out;
    session.RequestControl(Slot::Break, true, now, out);
    session.Receive(Answer(5, 5), now);
    session.RequestControl(Slot::Break, false, now, out);
    session.Receive(Answer(5, 5), now);
    EXPECT_THAT(Commands(out), ElementsAre(std::pair(5, 5u), std::pair(5, 6u)));
    EXPECT_THAT(session.TakeNotices(), ElementsAre("server reports break on after break off"));
}

TEST(ComPortSession, NotificationsBecomeEventsAndErrors) {
    struct Row {
        const char* title;
        std::vector<ComPortMessage> notifications;
        uint32_t events;
        uint32_t errors;
        uint8_t modemState;
    };
    const Row rows[] = {
        {"initial all-off state is no event", {Answer(7, 0)}, 0, 0, 0},
        {"CTS and DSR rise", {Answer(7, 0x33)}, EV_CTS | EV_DSR, 0, 0x33},
        {"a CTS pulse seen only by its delta bit", {Answer(7, 0x01)}, EV_CTS, 0, 0x01},
        {"carrier rises then drops", {Answer(7, 0x88), Answer(7, 0x08)}, EV_RLSD, 0, 0x08},
        {"ring on its rising edge, once", {Answer(7, 0x40), Answer(7, 0x04)}, EV_RING, 0, 0x04},
        {"ring seen only by its trailing edge", {Answer(7, 0x04)}, EV_RING, 0, 0x04},
        {"framing error", {Answer(6, 0x08)}, EV_ERR, CE_FRAME, 0},
        {"break, parity and overrun",
         {Answer(6, 0x10), Answer(6, 0x06)},
         EV_BREAK | EV_ERR,
         CE_BREAK | CE_RXPARITY | CE_OVERRUN,
         0},
        {"data-ready and shift-register bits are no errors", {Answer(6, 0x61)}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        ComPortSession session(kTimeout);
        for (const ComPortMessage& notification : row.notifications)
            session.Receive(notification, Clock::now());
        uint32_t events = 0, errors = 0;
        session.TakeEvents(events, errors);
        EXPECT_EQ(events, row.events) << row.title;
        EXPECT_EQ(errors, row.errors) << row.title;
        EXPECT_EQ(session.ModemState(), row.modemState) << row.title;
        session.TakeEvents(events, errors);
        EXPECT_EQ(events | errors, 0u) << row.title << ": taken once";
    }
}

TEST(ComPortSession, ServerFlowControl) {
    ComPortSession session(kTimeout);
    session.Receive(Answer(8, 0), Clock::now());
    EXPECT_TRUE(session.OutputSuspended());
    session.Receive(Answer(9, 0), Clock::now());
    EXPECT_FALSE(session.OutputSuspended());
}

TEST(ComPortSession, NoticesAreBounded) {
    ComPortSession session(kTimeout);
    for (size_t i = 0; i < ComPortSession::kMaxNotices + 10; ++i)
        session.Note("notice " + std::to_string(i));
    const auto notices = session.TakeNotices();
    ASSERT_EQ(notices.size(), ComPortSession::kMaxNotices);
    EXPECT_EQ(notices.front(), "notice 10");
    EXPECT_EQ(session.NoticeCount(), ComPortSession::kMaxNotices + 10);
}
