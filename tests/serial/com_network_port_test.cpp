// A port named "rfc2217://..." or "tcp://..." through the whole engine: against a real ser2net with a
// pty behind it (settings at the pty, bytes both ways), and against the scripted stub server for what
// ser2net on a pty cannot show (modem lines, line errors, a server that vanishes), plus the open
// errors. Loopback only.
#include "platform/device/kernel_termios.h"
#include "platform/network/port_notices.h"
#include "platform/runtime/system_error_text.h"
#include "platform/runtime/ui_wait.h"
#include "serial/com_error.h"
#include "tests/serial/event_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/stub_port_server.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <termios.h>

using testing::HasSubstr;
using testsupport::ComPortCommand;
using testsupport::PtyPair;
using testsupport::Ser2netProcess;
using testsupport::StubPortServer;

namespace {

class NetworkPortTest : public UiPumpTest {
  protected:
    void SetUp() override {
        UiPumpTest::SetUp();
        log.AttachEvents(port);
        log.AttachLink(link, "L");
        port.OnDeviceLost = [this](platform::TObject*) { log.Add("DeviceLost"); };
        port.RegisterLink(&link);
    }
    void TearDown() override {
        port.Close();
        port.UnRegisterLink(&link);
        UiPumpTest::TearDown();
    }

    std::string Received() const {
        std::string joined;
        for (const std::string& entry : log.Entries())
            if (entry.rfind("RxBuf ", 0) == 0) joined += entry.substr(6);
        return joined;
    }

    TComLink link; // outlives the port
    TComPort port;
};

uint32_t RateAt(const PtyPair& pty, uint32_t expected) {
    uint32_t rate = 0;
    // ser2net sets the pty after it answered: give it a moment.
    for (int round = 0; round < 200; ++round) {
        platform::kernel_termios::ReadOutputRate(pty.slave(), rate);
        if (rate == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return rate;
}

bool TwoStopBitsAt(const PtyPair& pty) {
    termios settings{};
    tcgetattr(pty.slave(), &settings);
    return (settings.c_cflag & CSTOPB) != 0;
}

} // namespace

TEST_F(NetworkPortTest, Ser2netLineGetsSettingsAndBytesBothWays) {
    PtyPair pty;
    Ser2netProcess ser2net(pty.slavePath());
    port.SetPort(ser2net.Name());
    port.SetBaudRate(br57600);
    port.SetStopBits(sbTwoStopBits);
    port.Open();
    EXPECT_TRUE(log.Contains("L Conn 1"));
    EXPECT_EQ(RateAt(pty, 57600), 57600u) << "at open";
    EXPECT_TRUE(TwoStopBitsAt(pty));

    port.SetBaudRate(br115200);
    port.SetStopBits(sbOneStopBit);
    EXPECT_EQ(RateAt(pty, 115200), 115200u) << "while open";
    EXPECT_FALSE(TwoStopBitsAt(pty));

    const std::string awkward("\xff\x00\r\n\xff\xff end", 9);
    EXPECT_EQ(port.WriteStr(awkward), static_cast<int32_t>(awkward.size()));
    EXPECT_EQ(pty.ReadMaster(awkward.size()), awkward);
    pty.WriteMaster(awkward);
    ASSERT_TRUE(PumpUntil([&] { return Received().size() >= awkward.size(); })) << ser2net.Log();
    EXPECT_EQ(Received(), awkward);

    port.SetBreak(true);
    port.SetBreak(false);
    port.ClearBuffer(true, true);
    EXPECT_EQ(port.WriteStr("after"), 5);
    EXPECT_EQ(pty.ReadMaster(5), "after");
}

TEST_F(NetworkPortTest, ModemAndLineNotificationsReachHandlersAndLinks) {
    StubPortServer server;
    port.SetPort(server.Name());
    port.Open();
    server.SendCommand(7, {0x90}); // CTS and carrier on
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("L RLSD 1"); }));
    EXPECT_TRUE(log.Contains("CTSChange 1"));
    EXPECT_TRUE(log.Contains("L CTS 1"));
    EXPECT_TRUE(port.Signals().Contains(csCTS));
    EXPECT_TRUE(port.Signals().Contains(csRLSD));
    server.SendCommand(7, {0xD0}); // a ring
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Ring"); }));
    server.SendCommand(6, {0x08}); // a framing error
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string& entry : log.Entries())
            if (entry.rfind("Error ", 0) == 0) return true;
        return false;
    }));
    port.SetDTR(false);
    EXPECT_TRUE(
        server.WaitForCommand([](const ComPortCommand& c) { return c.command == 5 && c.value[0] == 9; }));
}

// Regression: every line setter also sent DTR and RTS again, each unanswered by ser2net on a pty and
// each leaving a notice. A setter sends only what it changed.
TEST_F(NetworkPortTest, EachLineSetterSendsOnlyWhatChanged) {
    StubPortServer server;
    port.SetPort(server.Name());
    port.Open();
    const struct {
        const char* title;
        std::function<void()> set;
        std::vector<std::string> sent; // command and value, as "1 19200"
    } rows[] = {
        {"rate", [&] { port.SetBaudRate(br19200); }, {"1 19200"}},
        {"parity", [&] { port.Parity().SetBits(prOdd); }, {"3 2"}},
        {"stop bits", [&] { port.SetStopBits(sbTwoStopBits); }, {"4 2"}},
        {"data bits", [&] { port.SetDataBits(dbSeven); }, {"2 7"}},
        {"the same rate again", [&] { port.SetBaudRate(br19200); }, {}},
        {"DTR on", [&] { port.SetDTR(true); }, {"5 8"}}, // the port opened with both off
        {"DTR on again", [&] { port.SetDTR(true); }, {}},
        {"RTS on", [&] { port.SetRTS(true); }, {"5 11"}},
    };
    size_t seen = 0;
    std::string written;
    const auto sync = [&] { // the stream is ordered: once the data is there, so are the commands before it
        const std::string marker = "#" + std::to_string(written.size());
        written += marker;
        port.WriteStr(marker);
        ASSERT_EQ(server.WaitForData(written.size()), written);
    };
    sync();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        seen = server.Commands().size();
        row.set();
        sync();
        std::vector<std::string> sent;
        const std::vector<ComPortCommand> commands = server.Commands();
        for (size_t at = seen; at < commands.size(); ++at)
            sent.push_back(std::to_string(commands[at].command) + " " +
                           std::to_string(commands[at].Number()));
        EXPECT_EQ(sent, row.sent);
    }
}

// Regression: what the server did out of turn was told only after the next line call, which a line
// closed for it never gets: a late malformed answer, or why the connection was cut off.
TEST_F(NetworkPortTest, WhatTheServerDoesOutOfTurnIsToldWhenItComes) {
    std::string nops;
    for (int i = 0; i < 100000; ++i) // three times the bound, whatever blocks the reads make of it
        nops += "\xff\xf1";
    const struct {
        const char* title;
        std::string sent;
        const char* notice;
        bool lost;
    } rows[] = {
        {"a late malformed answer", "\xff\xfa\x2c\x65\x01\xff\xf0", "malformed answer to command 1", false},
        {"a flood of telnet commands", nops, "connection closed", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        StubPortServer server;
        port.SetPort(server.Name());
        port.Open();
        platform::TakePortNotices(server.Name());
        server.SendRaw(row.sent);
        std::vector<std::string> notices;
        EXPECT_TRUE(PumpUntil([&] {
            for (std::string& notice : platform::TakePortNotices(server.Name()))
                notices.push_back(std::move(notice));
            return std::any_of(notices.begin(), notices.end(),
                               [&](const std::string& n) { return n.find(row.notice) != std::string::npos; });
        })) << testing::PrintToString(notices);
        if (row.lost) {
            EXPECT_TRUE(PumpUntil([&] { return port.DeviceLost(); }));
        }
        EXPECT_EQ(port.DeviceLost(), row.lost);
        port.Close();
    }
}

TEST_F(NetworkPortTest, ServerThatVanishesIsALostDeviceAndReconnects) {
    StubPortServer server;
    port.SetPort(server.Name());
    port.Open();
    server.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("DeviceLost"); }));
    EXPECT_TRUE(port.DeviceLost());
    port.Close();
    port.Open(); // the server still listens: reconnecting is opening again
    EXPECT_FALSE(port.DeviceLost());
    EXPECT_EQ(port.WriteStr("back"), 4);
    EXPECT_EQ(server.WaitForData(4), "back");
}

TEST_F(NetworkPortTest, OpenErrorsSayWhy) {
    std::string refusedName;
    {
        StubPortServer gone;
        refusedName = gone.Name();
    } // nothing listens there now
    // ser2net's raw accepter named as an RFC 2217 port: refused before anything reaches its line.
    PtyPair rawLine;
    Ser2netProcess raw(rawLine.slavePath(), {}, true);
    struct Row {
        std::string name;
        int32_t winCode;
        std::string reason;
    };
    const Row rows[] = {
        {refusedName, ECONNREFUSED, "Connection refused"},
        {raw.Name(), platform::kNoTelnetServer, "tcp://HOST:PORT"},
        {"rfc2217://127.0.0.1:0", EINVAL, "Invalid argument"},
        {"tcp://[::1:2217", EINVAL, "Invalid argument"},
    };
    for (const Row& row : rows) {
        port.SetPort(row.name);
        try {
            port.Open();
            ADD_FAILURE() << row.name << " opened";
        } catch (const EComPort& e) {
            EXPECT_EQ(e.Code(), 1) << row.name;
            EXPECT_EQ(e.WinCode(), row.winCode) << row.name;
            EXPECT_THAT(e.what(), HasSubstr(row.reason)) << row.name;
        }
        EXPECT_FALSE(port.Connected()) << row.name;
    }
    EXPECT_EQ(rawLine.DrainMaster(std::chrono::milliseconds(100)), "") << raw.Log();
    port.SetPort("tcp://127.0.0.1:" + std::to_string(raw.port()));
    port.Open();
    EXPECT_EQ(port.WriteStr("\xff\xff"), 2);
    EXPECT_EQ(rawLine.ReadMaster(2), "\xff\xff") << "as tcp:// it carries bytes as they are";
}

TEST_F(NetworkPortTest, WhatTheProtocolCannotCarryIsRefusedAsUsual) {
    StubPortServer server;
    port.SetPort(server.Name());
    port.Open();
    try {
        port.FlowControl().SetControlRTS(rtsToggle);
        ADD_FAILURE() << "RS-485 toggle accepted";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 7);
    }
    EXPECT_TRUE(port.Connected());
    // An immediate character is sent ahead of what waits here; it cannot overtake the socket's bytes.
    port.TransmitChar('!');
    EXPECT_EQ(server.WaitForData(1), "!");
}

// Opening waits for the connection while the UI thread's events go on; one of them opening the port
// again (a reconnect timer) must not open it twice.
TEST_F(NetworkPortTest, AnOpenFromInsideTheConnectWaitDoesNothing) {
    StubPortServer server;
    port.SetPort(server.Name());
    int waits = 0;
    platform::UiWaitHook previous =
        platform::SetUiWaitHook([&](platform::WaitableEvent& done, int64_t timeoutMs) {
            if (waits++ == 0) port.Open();
            return done.Wait(timeoutMs);
        });
    port.Open();
    platform::SetUiWaitHook(std::move(previous));
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(port.Connected());
    const auto entries = log.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "L Conn 1"), 1);
    EXPECT_EQ(port.WriteStr("once"), 4);
    EXPECT_EQ(server.WaitForData(4), "once");
}
