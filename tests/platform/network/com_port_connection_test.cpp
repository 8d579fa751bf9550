// A network port's connection against the scripted stub server on 127.0.0.1: what goes on the wire,
// what comes back, and how the quirks of real servers end (bounded waits, notices, a clear error).
#include "platform/network/com_port_connection.h"
#include "platform/runtime/system_error_text.h"
#include "tests/platform/network/com_port_connection_helpers.h"
#include "tests/support/byte_strings.h"
#include "tests/support/stub_port_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

using namespace platform;
using testing::Contains;
using testing::ElementsAre;
using testsupport::ComPortCommand;
using testsupport::StubPortServer;

namespace {

using Slot = ComPortSession::Slot;
// Ample for answers over loopback, yet short, because the tests with silent servers wait it out in
// full.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(300);

// Returns null after a failed check when the port can't be opened. ASSERT_TRUE can't be used in a
// function that returns a value, so callers have to test the pointer themselves.
std::unique_ptr<ComPortConnection> Connect(const StubPortServer& server, const char* scheme = "rfc2217") {
    ComPortConnectionOptions options;
    options.answerTimeout = kAnswerTimeout;
    int error = 0;
    auto connection = ComPortConnection::Open(*ParseNetworkPortName(server.Name(scheme)), options, &error);
    EXPECT_TRUE(connection) << "error " << error;
    return connection;
}

// Expects one call to take everything, which holds for the few bytes sent here. A failed ASSERT
// ends only this helper, not the test that called it.
void Send(ComPortConnection& connection, const std::string& data) {
    size_t taken = 0;
    ASSERT_EQ(connection.Send({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, &taken), 0);
    ASSERT_EQ(taken, data.size());
}

// Reduces each command to its number and its value as an integer, so that a baud rate of several
// bytes can be compared as 57600.
std::vector<std::pair<int, uint32_t>> Wire(const std::vector<ComPortCommand>& commands) {
    std::vector<std::pair<int, uint32_t>> wire;
    for (const ComPortCommand& command : commands)
        wire.emplace_back(command.command, command.Number());
    return wire;
}

// A loopback listener the test serves by hand.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    Listener() {
        // The port is left at 0, so the kernel picks a free one; getsockname reads it back after
        // the bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd, 1);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// A server on a Listener that sends its greeting, then its flood again and again (a pause between
// each, if any) until it is stopped, and keeps what the client sent.
class RawServer {
  public:
    RawServer(std::string greeting, std::string flood, std::chrono::milliseconds pause = {})
        : thread_([this, greeting = std::move(greeting), flood = std::move(flood), pause] {
              // Blocks until a client connects, and stop_ is looked at only after that. A test
              // therefore has to open a connection before Stop() can join the thread.
              const int client = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
              ::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
              while (!stop_) {
                  // POLLOUT is asked for only when there is a flood to send. An idle socket is
                  // nearly always writable, so otherwise poll would return at once and the loop
                  // would spin.
                  pollfd ready{client, static_cast<short>(POLLIN | (flood.empty() ? 0 : POLLOUT)), 0};
                  // The 20 ms limit lets a quiet server notice stop_.
                  if (::poll(&ready, 1, 20) < 0) break;
                  if (ready.revents & (POLLIN | POLLHUP)) {
                      char block[4096];
                      const ssize_t count = ::recv(client, block, sizeof block, MSG_DONTWAIT);
                      // recv gives 0 once the client has closed its side.
                      if (count == 0) break;
                      if (count > 0) {
                          // The test may call Received() while this thread is still adding to the
                          // string.
                          std::lock_guard lock(mutex_);
                          received_.append(block, static_cast<size_t>(count));
                      }
                  }
                  // MSG_NOSIGNAL turns writing to a closed connection into an error that ends the
                  // loop, instead of a SIGPIPE that would end the test program.
                  if ((ready.revents & POLLOUT) &&
                      ::send(client, flood.data(), flood.size(), MSG_NOSIGNAL) < 0)
                      break;
                  if (pause.count() > 0) std::this_thread::sleep_for(pause);
              }
              ::close(client);
          }) {}
    ~RawServer() { Stop(); }
    // May be called more than once: a test stops the server early and the destructor does it
    // again, when the thread is no longer joinable.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    NetworkPortName Name() const {
        return {NetworkPortName::Protocol::Rfc2217, "127.0.0.1", false, listener_.port};
    }
    std::string Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    Listener listener_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    // Has to stay the last member: the thread starts during construction and at once uses the
    // listener, the flag, the mutex and the string, which must exist by then.
    std::thread thread_;
};

// Holds what telnet treats specially: 0xFF, which starts a command unless doubled, and CR followed
// by NUL or LF. The length is given because a constructor taking the pointer alone would stop at
// the first NUL.
const std::string kAwkwardBytes("\xff\x00\r\n\xff\xff\r\x00 end", 11);

} // namespace

TEST(ComPortConnection, CompliantServerGetsTheLineAndBytesBothWays) {
    StubPortServer server;
    auto connection = Connect(server);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->CarriesLineControl());
    // On the wire RFC 2217 has its own numbers: odd parity goes out as 2, two stop bits as 2, and
    // no flow control as 1 for output and 14 for input. DTR and RTS are enabled in Line(), but
    // ApplyControlBlock does not send them; that takes SetControl.
    EXPECT_EQ(connection->ApplyControlBlock(Line(57600, 7, ODDPARITY, TWOSTOPBITS)), 0);
    // 44 is the COM-PORT-OPTION. The client offers it with WILL and does not ask the server to be
    // the client side with DO.
    EXPECT_THAT(server.Negotiations(), Contains("WILL 44"));
    EXPECT_THAT(server.Negotiations(), testing::Not(Contains("DO 44")));
    // The masks first (the line-state mask starts at 0 at the server), then the whole line once.
    EXPECT_THAT(Wire(server.Commands()), ElementsAre(std::pair(10, 0x1Eu), std::pair(11, 0xFFu),
                                                     std::pair(1, 57600u), std::pair(2, 7u), std::pair(3, 2u),
                                                     std::pair(4, 2u), std::pair(5, 1u), std::pair(5, 14u)));
    EXPECT_TRUE(connection->TakeNotices().empty());

    Send(*connection, kAwkwardBytes);
    EXPECT_EQ(server.WaitForData(kAwkwardBytes.size()), kAwkwardBytes);
    server.SendData(kAwkwardBytes);
    EXPECT_EQ(ReceiveUntil(*connection, kAwkwardBytes.size()), std::pair(kAwkwardBytes, 0));

    // Afterwards a change sends only itself.
    EXPECT_EQ(connection->ApplyControlBlock(Line(9600, 7, ODDPARITY, TWOSTOPBITS)), 0);
    EXPECT_EQ(Wire(server.Commands()).back(), std::pair(1, 9600u));
    // Eight commands went before: two masks, rate, data bits, parity, stop bits and two for flow
    // control. The ninth is the new rate alone.
    EXPECT_EQ(server.Commands().size(), 9u);
}

// The quirks seen at ser2net on a pty and at Digi servers: each costs at most the answer time-out,
// never the port, and leaves a notice.
TEST(ComPortConnection, MisbehavingServersTable) {
    struct Row {
        const char* title;
        StubPortServer::Script script;
        int result;
        std::vector<std::string> notices;
    };
    // Builds a script that stays silent (nullopt) for the commands picked out and confirms the
    // others by sending their value back.
    const auto unless = [](std::function<bool(const ComPortCommand&)> silent) {
        return [silent](const ComPortCommand& command) -> std::optional<std::vector<uint8_t>> {
            if (silent(command)) return std::nullopt;
            return command.value;
        };
    };
    const Row rows[] = {
        {"ser2net on a pty: DTR and RTS unanswered, masks unacknowledged",
         unless([](const ComPortCommand& c) {
             // Commands from 10 up include both masks. Within command 5, the values 7 to 12 are
             // the query, on and off of DTR and then of RTS.
             return c.command >= 10 || (c.command == 5 && c.value[0] >= 7 && c.value[0] <= 12);
         }),
         0,
         {"server did not confirm line-state mask 30", "server did not confirm modem-state mask 255",
          "server did not confirm DTR on", "server did not confirm RTS on"}},
        {"settings ignored without a word",
         unless([](const ComPortCommand& c) { return c.command != 5; }),
         0,
         {"server did not confirm line-state mask 30", "server did not confirm modem-state mask 255",
          "server did not confirm baud rate 57600", "server did not confirm data bits 8",
          "server did not confirm parity none", "server did not confirm stop bits 1"}},
        {"rate clamped",
         [](const ComPortCommand& c) -> std::optional<std::vector<uint8_t>> {
             // The rate is four bytes, highest first: 0x00009600 is 38400.
             if (c.command == 1) return std::vector<uint8_t>{0, 0, 0x96, 0};
             return c.value;
         },
         EINVAL,
         {"server set baud rate 38400 when asked for baud rate 57600"}},
        {"DTR state query echoed",
         [](const ComPortCommand& c) -> std::optional<std::vector<uint8_t>> {
             // 8 asks for DTR on, and 7 is the query for its state, so the answer tells nothing
             // about the line.
             if (c.command == 5 && c.value[0] == 8) return std::vector<uint8_t>{7};
             return c.value;
         },
         0,
         {"server answered DTR with a query, not a state"}},
    };
    for (const Row& row : rows) {
        StubPortServer server({false, row.script});
        auto connection = Connect(server);
        ASSERT_TRUE(connection) << row.title;
        // Silence is forgiven and gives 0 after the time-out; only an answer with another value,
        // as in the clamped row, makes the call fail.
        EXPECT_EQ(connection->ApplyControlBlock(Line(57600, 8, NOPARITY, ONESTOPBIT)), row.result)
            << row.title;
        EXPECT_EQ(connection->SetControl(Slot::Dtr, true), 0) << row.title;
        EXPECT_EQ(connection->SetControl(Slot::Rts, true), 0) << row.title;
        // 11 is RTS on, the last command sent. Once the server has seen it, data sent now can't
        // overtake an earlier answer.
        ASSERT_TRUE(server.WaitForCommand(
            [](const ComPortCommand& c) { return c.command == 5 && c.value[0] == 11; }));
        server.SendData("sync"); // behind any answers
        EXPECT_EQ(ReceiveUntil(*connection, 4).first, "sync") << row.title;
        // The control answers are not waited for; by now they are late.
        std::this_thread::sleep_for(kAnswerTimeout);
        // Taken only after the sleep, because a missing DTR or RTS confirmation becomes a notice
        // when its time is up. The order of the notices is compared too.
        EXPECT_EQ(connection->TakeNotices(), row.notices) << row.title;
        Send(*connection, "still alive");
        EXPECT_EQ(server.WaitForData(11), "still alive") << row.title;
    }
}

TEST(ComPortConnection, BogusBreakAnswerIsNotedAndTheLineKeepsOurs) {
    StubPortServer server({false, [](const ComPortCommand& c) -> std::optional<std::vector<uint8_t>> {
                               // Break off is 6 and break on is 5, so the request to end the break
                               // is answered with the opposite state.
                               if (c.command == 5 && c.value[0] == 6) return std::vector<uint8_t>{5};
                               return c.value;
                           }});
    auto connection = Connect(server);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->SetControl(Slot::Break, true), 0);
    EXPECT_EQ(connection->SetControl(Slot::Break, false), 0);
    ASSERT_TRUE(
        server.WaitForCommand([](const ComPortCommand& c) { return c.command == 5 && c.value[0] == 6; }));
    server.SendData("x"); // behind the answers
    // Answers are handled while receiving. When "x" has come out, the bogus answer sent before it
    // has been dealt with.
    EXPECT_EQ(ReceiveUntil(*connection, 1).first, "x");
    EXPECT_THAT(connection->TakeNotices(), ElementsAre("server reports break on after break off"));
}

TEST(ComPortConnection, NotificationsPurgeAndFlowControl) {
    StubPortServer server;
    auto connection = Connect(server);
    ASSERT_TRUE(connection);
    server.SendCommand(7, {0xB1}); // CD, DSR, CTS and ΔCTS
    server.SendCommand(6, {0x18}); // break and framing
    // Notifications yield no data of their own, so a byte behind them shows when both have been
    // processed.
    server.SendData("x");
    EXPECT_EQ(ReceiveUntil(*connection, 1).first, "x");
    EXPECT_EQ(connection->ModemStatus(), MS_RLSD_ON | MS_DSR_ON | MS_CTS_ON);
    uint32_t events = 0, errors = 0;
    connection->TakeEvents(events, errors);
    // DSR and CD raise events although only CTS has its change bit set in 0xB1, so the events
    // can't come from the change bits alone.
    EXPECT_EQ(events, EV_RLSD | EV_DSR | EV_CTS | EV_BREAK | EV_ERR);
    EXPECT_EQ(errors, CE_BREAK | CE_FRAME);

    // Both directions go out as one purge command, whose value 3 stands for both buffers.
    EXPECT_EQ(connection->Purge(true, true), 0);
    EXPECT_TRUE(
        server.WaitForCommand([](const ComPortCommand& c) { return c.command == 12 && c.value[0] == 3; }));

    // Command 8 asks us to suspend output and 9 to resume. Send() still takes the data in between,
    // and the request shows up as a notice.
    server.SendCommand(8, {});
    server.SendData("y");
    EXPECT_EQ(ReceiveUntil(*connection, 1).first, "y");
    Send(*connection, "sent");
    EXPECT_THAT(connection->TakeNotices(),
                ElementsAre("server asked to suspend output; it is paced by TCP instead"));
    server.SendCommand(9, {});
    server.SendData("z");
    EXPECT_EQ(ReceiveUntil(*connection, 1).first, "z");
    EXPECT_FALSE(connection->OutputSuspendedByServer());
    EXPECT_EQ(server.WaitForData(4), "sent");

    // A purge of our input drops what came and keeps obeying the commands that came with it.
    server.SendData("stale");
    server.SendCommand(7, {0x10});
    // Until all of it waits in the socket: "stale" and the 6 bytes of the notification.
    int waiting = 0;
    for (int round = 0; round < 500 && waiting < 11; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ioctl(connection->Socket(), FIONREAD, &waiting);
    }
    EXPECT_EQ(connection->DiscardInput(), 0);
    // CD and DSR are gone and CTS is left, so the notification was obeyed although the data in
    // front of it was thrown away.
    EXPECT_EQ(connection->ModemStatus(), MS_CTS_ON);
    server.SendData("fresh");
    // Exactly "fresh": a rest of "stale" would come out first.
    EXPECT_EQ(ReceiveUntil(*connection, 5).first, "fresh");
}

TEST(ComPortConnection, RefusedOptionAndRawTcpCarryBytesOnly) {
    StubPortServer refusing({true, testsupport::AnswerAsAsked});
    auto connection = Connect(refusing);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->CarriesLineControl());
    EXPECT_THAT(connection->TakeNotices(),
                ElementsAre("server refused the COM-PORT-OPTION: line settings and modem lines stay local"));
    // Succeeds with nothing sent, since the settings stay local; the empty command list below
    // confirms it.
    EXPECT_EQ(connection->ApplyControlBlock(Line(9600, 8, NOPARITY, ONESTOPBIT)), 0);
    Send(*connection, kAwkwardBytes);
    EXPECT_EQ(refusing.WaitForData(kAwkwardBytes.size()), kAwkwardBytes);
    EXPECT_TRUE(refusing.Commands().empty());

    // tcp:// sends no telnet at all: the server's greeting arrives as data.
    StubPortServer raw;
    auto rawConnection = Connect(raw, "tcp");
    ASSERT_TRUE(rawConnection);
    EXPECT_FALSE(rawConnection->CarriesLineControl());
    Send(*rawConnection, "a\xff\xff");
    // The stub still reads 0xFF 0xFF as one escaped byte. The two bytes sent therefore show up
    // there as one; had the client doubled them, two would arrive.
    EXPECT_EQ(raw.WaitForData(2), "a\xff") << "bytes go as they are, IAC undoubled";
    EXPECT_EQ(ReceiveUntil(*rawConnection, 21).first.size(), 21u);
    DeviceControlBlock toggle = Line(9600, 8, NOPARITY, ONESTOPBIT);
    toggle.Flags = RTS_CONTROL_TOGGLE << dcb::fRtsControlShift;
    // The block is checked even where no line control is carried, so an RTS mode that can't be
    // provided is refused here too.
    EXPECT_EQ(rawConnection->ApplyControlBlock(toggle), EINVAL);
}

TEST(ComPortConnection, ServerThatVanishesEndsTheConnectionWithAnError) {
    for (bool reset : {true, false}) {
        auto server = std::make_unique<StubPortServer>();
        auto connection = Connect(*server);
        ASSERT_TRUE(connection);
        if (reset)
            server->Vanish();
        else
            server.reset(); // closes the connection in order
        const int failure = ReceiveUntil(*connection, 1).second;
        // An orderly close is reported with the same error as a reset, so callers have one case to
        // handle. The error also sticks: later calls return it again.
        EXPECT_EQ(failure, ECONNRESET) << (reset ? "reset" : "closed");
        EXPECT_EQ(connection->ApplyControlBlock(Line(9600, 8, NOPARITY, ONESTOPBIT)), failure);
        size_t taken = 0;
        EXPECT_EQ(connection->Send({reinterpret_cast<const uint8_t*>("x"), 1}, &taken), failure);
    }
}

// A server that toggles BINARY for ever and never reads our answers: the answers pile up until the
// connection is closed with a protocol error, instead of memory growing without end.
TEST(ComPortConnection, ServerThatNegotiatesWithoutEndIsCutOff) {
    Listener listener;
    std::atomic<bool> stop{false};
    std::thread server([&] {
        const int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Begins with DO 44, so the client takes the server for a telnet server that accepts the
        // option.
        std::string toggles = testsupport::Bytes({255, 253, 44});
        // Each round is DONT 0 followed by DO 0, 6 bytes, which makes about 24 KiB per send. The
        // state really changes each time, so each request calls for an answer.
        for (int i = 0; i < 4096; ++i)
            toggles += testsupport::Bytes({255, 254, 0, 255, 253, 0});
        pollfd writable{client, POLLOUT, 0};
        // The 100 ms limit lets the thread see stop even when the socket takes no more.
        while (!stop && ::poll(&writable, 1, 100) >= 0)
            if ((writable.revents & POLLOUT) &&
                ::send(client, toggles.data(), toggles.size(), MSG_NOSIGNAL) < 0)
                break;
        ::close(client);
    });
    ComPortConnectionOptions options;
    options.answerTimeout = std::chrono::milliseconds(300);
    int error = 0;
    auto connection = ComPortConnection::Open(
        {NetworkPortName::Protocol::Rfc2217, "127.0.0.1", false, listener.port}, options, &error);
    // The cut-off may come while the port is still being opened or later during a receive; both
    // count.
    int failure = connection ? 0 : error;
    for (int round = 0; connection && failure == 0 && round < 100000; ++round) {
        pollfd readable{connection->Socket(), POLLIN, 0};
        ::poll(&readable, 1, 100);
        uint8_t block[65536];
        size_t got = 0;
        failure = connection->Receive(block, &got);
        // EAGAIN means that nothing was there to read, so the loop goes on. The limit on rounds
        // keeps a connection that is not cut off from hanging the test.
        if (failure == EAGAIN) failure = 0;
    }
    stop = true;
    server.join();
    EXPECT_EQ(failure, EPROTO);
}

// Regression: a server that never negotiated (ser2net's raw accepter) was carried on as telnet: our
// offers reached its line, its 0xFF bytes were taken for commands. A server that does not open with
// telnet is refused, and nothing is sent to it.
TEST(ComPortConnection, AServerThatDoesNotSpeakTelnetIsRefusedBeforeAnythingIsSent) {
    // The silent server is found out when the answer time-out ends, the other by the data it sends
    // before any telnet.
    for (const char* greeting : {"", "login: "}) {
        SCOPED_TRACE(*greeting ? "line data first" : "silent");
        RawServer server(greeting, {});
        ComPortConnectionOptions options;
        options.answerTimeout = kAnswerTimeout;
        int error = 0;
        EXPECT_FALSE(ComPortConnection::Open(server.Name(), options, &error));
        EXPECT_EQ(error, kNoTelnetServer);
        // Joins the thread first, so nothing can be added to the received bytes while they are
        // checked.
        server.Stop();
        EXPECT_EQ(server.Received(), "");
    }
}

// Regression: a server that sends only telnet, for ever, kept the port open with nothing told. It is
// cut off with a protocol error, and the notice says why.
TEST(ComPortConnection, AServerThatSendsOnlyTelnetIsCutOffWithANotice) {
    const std::string greeting = testsupport::Bytes({255, 253, 44});
    std::string nops, toggles;
    for (int i = 0; i < 4096; ++i) {
        // 255 241 is a telnet NOP, which needs no answer, so a limit on piled-up answers would not
        // catch this flood.
        nops += testsupport::Bytes({255, 241});
        // WILL 0 and WONT 0 in turn, so the server's side of the option changes with each command.
        toggles += testsupport::Bytes({255, 251, 0, 255, 252, 0});
    }
    const struct {
        const char* title;
        std::string greeting, flood;
        std::chrono::milliseconds pause;
        const char* notice;
    } rows[] = {
        {"a flood of NOPs", greeting, nops, {}, "KiB of telnet commands and no data: connection closed"},
        {"options toggled for ever",
         greeting,
         toggles,
         {},
         "KiB of telnet commands and no data: connection closed"},
        {"an endless subnegotiation",
         greeting + testsupport::Bytes({255, 250, 44}),
         std::string(4096, 'x'),
         {},
         "KiB of telnet commands and no data: connection closed"},
        {"a slow endless subnegotiation", greeting + testsupport::Bytes({255, 250, 44}), "x",
         std::chrono::milliseconds(20), "server's subnegotiation did not end in 1 s: connection closed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // Declared before the connection, which is therefore closed first. That ends a send the
        // server thread may be blocked in, so the join in the destructor can finish.
        RawServer server(row.greeting, row.flood, row.pause);
        ComPortConnectionOptions options;
        options.answerTimeout = kAnswerTimeout;
        // At one byte about every 20 ms the slow row sends some 15 bytes in this time, far too few
        // for a limit on size, so time has to end it.
        options.subnegotiationLimit = std::chrono::milliseconds(300);
        int error = 0;
        auto connection = ComPortConnection::Open(server.Name(), options, &error);
        // Opening has to succeed, because the greeting is proper telnet; the cut-off is expected
        // only while receiving.
        ASSERT_TRUE(connection) << error;
        EXPECT_EQ(ReceiveUntil(*connection, 1).second, EPROTO);
        // Matched as a part of the text, since the number of KiB in front is not fixed here.
        EXPECT_THAT(connection->TakeNotices(), Contains(testing::HasSubstr(row.notice)));
    }
}
