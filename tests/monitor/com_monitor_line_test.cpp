// The monitor on a real port over a pseudo-terminal pair: the event thread hands received blocks to
// Qt's event loop, writes report their blocks on the writing thread (here the UI thread).
#include "monitor/com_monitor.h"
#include "qtsupport/engine_pump.h"
#include "serial/com_port.h"
#include "tests/support/pty_pair.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class MonitorLineTest : public testing::Test {
  protected:
    MonitorLineTest() {
        port = std::make_unique<TComPort>();
        port->SetPort(pty.slavePath());
        // What the port itself hands out, to compare the rows with.
        port->OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
            received.emplace_back(buffer, static_cast<size_t>(count));
        };
        monitor.SetComPort(port.get());
        monitor.SetMonitorStyle(msAscii);
        monitor.SetMonitorShow({miTime, miDirection});
        monitor.SetReverse(false);
        port->Open();
    }

    std::string ReceivedBytes() const {
        std::string all;
        for (const std::string& block : received)
            all += block;
        return all;
    }

    qtsupport::EnginePump pump;
    testsupport::PtyPair pty;
    TComMonitor monitor; // declared before the port: the port goes first and the monitor hears of it
    std::unique_ptr<TComPort> port;
    std::vector<std::string> received;
};

// "<- 09:05:03:007 : " in front of the body: the stamp varies, its form does not.
std::string WithoutStamp(const std::string& row) {
    if (row.size() < 18 || row.compare(15, 3, " : ") != 0) return "unstamped: " + row;
    return row.substr(0, 3) + row.substr(18);
}

TEST_F(MonitorLineTest, BlocksWrittenAndReceivedShowAsRowsOfTheirDirection) {
    EXPECT_EQ(port->WriteStr("AT\r"), 3);
    EXPECT_EQ(pty.ReadMaster(3), "AT\r");
    pty.WriteMaster("OK\r\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return ReceivedBytes().size() == 4; }, 5000)) << ReceivedBytes();

    // One row per block the port handed out, however the line cut the answer.
    ASSERT_EQ(monitor.LineCount(), 1 + static_cast<int>(received.size()));
    EXPECT_EQ(WithoutStamp(monitor.LineText(0)), "-> [A][T][x0D]");
    EXPECT_EQ(monitor.Entry(0).Direction, MonitorDirection::Sent);
    for (size_t block = 0; block < received.size(); ++block) {
        const TComMonitor::TMonitorEntry& entry = monitor.Entry(static_cast<int>(block) + 1);
        EXPECT_EQ(entry.Data, received[block]);
        EXPECT_EQ(entry.Direction, MonitorDirection::Received);
        EXPECT_EQ(WithoutStamp(monitor.LineText(static_cast<int>(block) + 1)),
                  "<- " + monitor.StrToPrint(received[block], 0));
    }
}

TEST_F(MonitorLineTest, ALongRunKeepsExactlyTheLastMaxLinesBlocks) {
    monitor.SetMaxLines(8);
    std::string all;
    for (int block = 0; block < 40; ++block) {
        const std::string text = "block " + std::to_string(block) + "\r\n";
        port->WriteStr(text);
        all += text;
    }
    EXPECT_EQ(pty.ReadMaster(all.size()), all);
    ASSERT_EQ(monitor.LineCount(), 8);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(monitor.Entry(row).Data, "block " + std::to_string(32 + row) + "\r\n");
}

TEST_F(MonitorLineTest, DestroyingTheOpenPortEmptiesAndUnlinksTheMonitor) {
    port->WriteStr("x");
    ASSERT_EQ(monitor.LineCount(), 1);
    port.reset();
    EXPECT_EQ(monitor.ComPort(), nullptr);
    EXPECT_EQ(monitor.LineCount(), 0);
}

} // namespace
