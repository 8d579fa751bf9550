// The network port as a byte transport, against the scripted stub server: what the comm driver sees
// of line settings, modem lines, notifications and a connection that ends.
#include "platform/network/network_transport.h"
#include "platform/network/port_notices.h"
#include "tests/support/stub_port_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

using namespace std::string_literals;

using namespace platform;
using testsupport::ComPortCommand;
using testsupport::StubPortServer;

namespace {

struct RecordingSink final : TransportSink {
    std::atomic<int> changes{0};
    void LineEvents(uint32_t, uint32_t) override {}
    void Changed() override { ++changes; }
};

// Opened and started, as the driver does; null (and a failure) when it cannot be.
std::unique_ptr<NetworkTransport> StartTransport(const std::string& name, RecordingSink& sink) {
    ComPortConnectionOptions options;
    options.answerTimeout = std::chrono::milliseconds(300);
    int error = 0;
    auto transport = NetworkTransport::Open(name, options, &error);
    EXPECT_TRUE(transport) << name << ": error " << error;
    if (transport) {
        EXPECT_EQ(transport->Start(sink), 0);
    }
    return transport;
}

// Receives until the data came or the transport reported an error; events and errors are or-ed.
TransportReceived ReceiveUntil(NetworkTransport& transport, std::string& data, size_t count) {
    TransportReceived total;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{transport.PollDescriptor(), POLLIN, 0};
        ::poll(&readable, 1, 50);
        uint8_t block[256];
        const TransportReceived received = transport.Receive(block);
        data.append(reinterpret_cast<const char*>(block), received.bytes);
        total.events |= received.events;
        total.errors |= received.errors;
        if (received.error != 0 && received.error != EAGAIN) {
            total.error = received.error;
            break;
        }
    }
    return total;
}

DeviceControlBlock Line(uint32_t flags) {
    DeviceControlBlock block;
    block.BaudRate = 19200;
    block.ByteSize = 8;
    block.Flags = flags;
    return block;
}

} // namespace

TEST(NetworkTransport, MalformedNameFailsToOpen) {
    int error = 0;
    EXPECT_FALSE(NetworkTransport::Open("rfc2217://host", {}, &error));
    EXPECT_EQ(error, EINVAL);
}

TEST(NetworkTransport, NotificationsArriveWithReceivedData) {
    StubPortServer server;
    RecordingSink sink;
    auto transport = StartTransport(server.Name(), sink);
    ASSERT_TRUE(transport);
    EXPECT_TRUE(transport->HasModemLines());
    EXPECT_TRUE(transport->NotifiesModemChanges());
    server.SendCommand(7, {0x30});
    server.SendCommand(6, {0x04});
    server.SendData("data");
    std::string data;
    const TransportReceived received = ReceiveUntil(*transport, data, 4);
    EXPECT_EQ(data, "data");
    EXPECT_EQ(received.events, EV_CTS | EV_DSR | EV_ERR);
    EXPECT_EQ(received.errors, CE_RXPARITY);
    uint32_t modem = 0;
    EXPECT_EQ(transport->GetModemStatus(modem), 0);
    EXPECT_EQ(modem, MS_CTS_ON | MS_DSR_ON);
}

TEST(NetworkTransport, WhatTheProtocolCannotCarryIsRefused) {
    StubPortServer server;
    RecordingSink sink;
    auto transport = StartTransport(server.Name(), sink);
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->Configure(Line(RTS_CONTROL_TOGGLE << dcb::fRtsControlShift)), EINVAL);
    EXPECT_EQ(transport->SetRtsToggle(true), EINVAL);
    EXPECT_EQ(transport->SuspendOutput(true), ENOTSUP);
    EXPECT_EQ(transport->Configure(Line(0)), 0);
    EXPECT_EQ(transport->SetModemLine(ModemLine::Dtr, true), 0);
    EXPECT_TRUE(
        server.WaitForCommand([](const ComPortCommand& c) { return c.command == 5 && c.value[0] == 8; }));
}

TEST(NetworkTransport, UnconfirmedRequestsBecomePortNotices) {
    StubPortServer server({false, [](const ComPortCommand& c) -> std::optional<std::vector<uint8_t>> {
                               if (c.command == 5 && c.value[0] == 8) return std::nullopt;
                               return c.value;
                           }});
    RecordingSink sink;
    auto transport = StartTransport(server.Name(), sink);
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->SetModemLine(ModemLine::Dtr, true), 0);
    // Nobody calls the transport meanwhile: its own thread gives up on the answer. Nobody reads the
    // socket here either, so the masks' answers count as missing too.
    std::vector<std::string> notices;
    const std::string dtr = "server did not confirm DTR on";
    for (int round = 0; round < 500 && std::find(notices.begin(), notices.end(), dtr) == notices.end();
         ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (std::string& notice : TakePortNotices(server.Name()))
            notices.push_back(std::move(notice));
    }
    EXPECT_THAT(notices, testing::Contains(dtr));
}

TEST(NetworkTransport, RawTcpHasNoModemLinesAndAResetIsALostLine) {
    StubPortServer server;
    RecordingSink sink;
    auto transport = StartTransport(server.Name("tcp"), sink);
    ASSERT_TRUE(transport);
    EXPECT_FALSE(transport->HasModemLines());
    EXPECT_EQ(transport->SetBreak(true), ENOTSUP);
    std::string data;
    ReceiveUntil(*transport, data, 21); // the stub's greeting, as bytes
    server.Vanish();
    const TransportReceived received = ReceiveUntil(*transport, data, 1000);
    EXPECT_EQ(received.error, ECONNRESET);
    size_t sent = 0;
    EXPECT_EQ(transport->Send({reinterpret_cast<const uint8_t*>("x"), 1}, &sent), ECONNRESET);
}

// Regression: what the server did between two line calls waited for the next call to be told, and a
// line cut off for it never gets one. It is told as it is received.
TEST(NetworkTransport, WhatTheServerDoesOutOfTurnIsToldAsItComes) {
    std::string nops;
    for (int i = 0; i < 100000; ++i)
        nops += "\xff\xf1";
    const struct {
        const char* title;
        std::string sent;
        int error;
        const char* notice;
    } rows[] = {
        {"a late malformed answer", "\xff\xfa\x2c\x65\x01\xff\xf0sync", 0,
         "server sent a malformed answer to command 1"},
        {"a flood of telnet commands", nops, EPROTO, "KiB of telnet commands and no data: connection closed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        StubPortServer server;
        RecordingSink sink;
        auto transport = StartTransport(server.Name(), sink);
        ASSERT_TRUE(transport);
        TakePortNotices(server.Name());
        server.SendRaw(row.sent);
        std::string data;
        EXPECT_EQ(ReceiveUntil(*transport, data, 4).error, row.error);
        EXPECT_THAT(TakePortNotices(server.Name()), testing::Contains(testing::HasSubstr(row.notice)));
    }
}

// A server cut off while the connection is made: its error goes to the open, its reason to the notices.
TEST(NetworkTransport, AServerCutOffWhileConnectingLeavesItsReason) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::atomic<bool> stop{false};
    // It toggles options faster than it could ever be answered, and reads nothing.
    std::thread server([&] {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::string toggles;
        for (int i = 0; i < 4096; ++i)
            toggles += "\xff\xfe\x00\xff\xfd\x00"s;
        while (!stop && ::send(client, toggles.data(), toggles.size(), MSG_NOSIGNAL) > 0) {
        }
        ::close(client);
    });
    ComPortConnectionOptions options;
    options.answerTimeout = std::chrono::seconds(5);
    int error = 0;
    auto transport = NetworkTransport::Open(name, options, &error);
    stop = true;
    transport.reset();
    server.join();
    ::close(listener);
    EXPECT_EQ(error, EPROTO);
    EXPECT_THAT(TakePortNotices(name), testing::Contains(testing::HasSubstr("connection closed")));
}
