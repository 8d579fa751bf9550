// The network port's connection against a real ser2net on 127.0.0.1 with a pty as its serial device:
// the line settings reach the pty (read back there with TCGETS2; a pty keeps 8 data bits and no
// parity, so those are checked in ser2net's answers), and bytes cross both ways unchanged.
#include "platform/device/kernel_termios.h"
#include "platform/network/com_port_connection.h"
#include "tests/platform/network/com_port_connection_helpers.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ser2net_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

using namespace platform;
using testsupport::PtyPair;
using testsupport::Ser2netProcess;

namespace {

using Slot = ComPortSession::Slot;

std::string EveryByte(int rounds) {
    std::string bytes;
    for (int round = 0; round < rounds; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

struct PtyLine {
    uint32_t rate = 0;
    bool twoStopBits = false;
};

PtyLine AtThePty(const PtyPair& pty) {
    PtyLine line;
    kernel_termios::ReadOutputRate(pty.slave(), line.rate);
    termios settings{};
    tcgetattr(pty.slave(), &settings);
    line.twoStopBits = (settings.c_cflag & CSTOPB) != 0;
    return line;
}

// Waits until ser2net has applied a rate at the pty (it does so after answering).
PtyLine WaitForRate(const PtyPair& pty, uint32_t rate) {
    PtyLine line = AtThePty(pty);
    for (int round = 0; round < 200 && line.rate != rate; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        line = AtThePty(pty);
    }
    return line;
}

} // namespace

TEST(Ser2netConnection, LineSettingsReachThePtyAtOpenAndWhileOpen) {
    PtyPair pty;
    Ser2netProcess ser2net(pty.slavePath());
    int error = 0;
    auto connection = ComPortConnection::Open(*ParseNetworkPortName(ser2net.Name()), {}, &error);
    ASSERT_TRUE(connection) << "error " << error << "\n" << ser2net.Log();
    ASSERT_TRUE(connection->CarriesLineControl());

    EXPECT_EQ(connection->ApplyControlBlock(Line(57600, 7, ODDPARITY, TWOSTOPBITS)), 0);
    PtyLine line = WaitForRate(pty, 57600);
    EXPECT_EQ(line.rate, 57600u);
    EXPECT_TRUE(line.twoStopBits);
    const ComPortLine reported = connection->ReportedLine();
    EXPECT_EQ(reported.dataSize, 7) << "ser2net's answer for the data bits";
    EXPECT_EQ(reported.parity, 2) << "ser2net's answer for odd parity";

    EXPECT_EQ(connection->ApplyControlBlock(Line(1000000, 8, NOPARITY, ONESTOPBIT)), 0);
    line = WaitForRate(pty, 1000000);
    EXPECT_EQ(line.rate, 1000000u) << "an arbitrary rate";
    EXPECT_FALSE(line.twoStopBits);
    EXPECT_EQ(connection->ReportedLine().parity, 1);
}

TEST(Ser2netConnection, BytesCrossBothWaysUnchanged) {
    PtyPair pty;
    Ser2netProcess ser2net(pty.slavePath());
    int error = 0;
    auto connection = ComPortConnection::Open(*ParseNetworkPortName(ser2net.Name()), {}, &error);
    ASSERT_TRUE(connection) << "error " << error << "\n" << ser2net.Log();
    ASSERT_EQ(connection->ApplyControlBlock(Line(115200, 8, NOPARITY, ONESTOPBIT)), 0);

    const std::string every = EveryByte(16);
    size_t offset = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string atPty;
    while ((offset < every.size() || atPty.size() < every.size()) &&
           std::chrono::steady_clock::now() < deadline) {
        size_t taken = 0;
        ASSERT_EQ(
            connection->Send({reinterpret_cast<const uint8_t*>(every.data()) + offset, every.size() - offset},
                             &taken),
            0);
        offset += taken;
        atPty += pty.ReadMaster(every.size() - atPty.size(), std::chrono::milliseconds(20));
    }
    EXPECT_EQ(atPty, every) << "to the line";

    pty.WriteMaster(every);
    EXPECT_EQ(ReceiveUntil(*connection, every.size()).first, every) << "from the line";

    // Neither a break nor a purge costs the connection. The purge travels in the stream, so what is
    // sent after it is not purged.
    EXPECT_EQ(connection->SetControl(Slot::Break, true), 0);
    EXPECT_EQ(connection->SetControl(Slot::Break, false), 0);
    pty.WriteMaster("after break");
    EXPECT_EQ(ReceiveUntil(*connection, 11).first, "after break");
    EXPECT_EQ(connection->Purge(true, true), 0);
    size_t taken = 0;
    EXPECT_EQ(connection->Send({reinterpret_cast<const uint8_t*>("after purge"), 11}, &taken), 0);
    EXPECT_EQ(pty.ReadMaster(11), "after purge");
}
