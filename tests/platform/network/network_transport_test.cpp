// The network port as a byte transport, against the scripted stub server: what the comm driver sees
// of line settings, modem lines, notifications and a connection that ends.
#include "platform/network/network_transport.h"
#include "platform/network/port_notices.h"
#include "tests/support/stub_port_server.h"

#include <algorithm>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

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
