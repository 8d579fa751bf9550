#pragma once
// A port on a line whose far end the test drives: it sends bytes to the port and reads what the port
// wrote. The test thread is the UI thread and pumps by hand.

#include "tests/serial/event_fixture.h"
#include "tests/support/fake_serial_device.h"

#include <memory>
#include <string>

class TestLine {
  public:
    virtual ~TestLine() = default;
    // Makes the port open this line's near end.
    virtual void Attach(TCustomComPort& port) = 0;
    // The far end sends bytes to the port.
    virtual void Send(const std::string& bytes) = 0;
    // What the far end has received of the port's writes, waiting up to the guard for count bytes.
    virtual std::string Receive(size_t count) = 0;
};

class FakeLine : public TestLine {
  public:
    void Attach(TCustomComPort& port) override { port.SetDeviceOpener(device.MakeOpener()); }
    void Send(const std::string& bytes) override { device.QueueReceived(bytes); }
    std::string Receive(size_t count) override {
        std::string written = device.Written();
        return written.substr(0, count);
    }
    testsupport::FakeSerialDevice device;
};

// A port with two links on a line; the log records both links ("A ...", "B ...") and the port's
// handlers.
class LineTest : public UiPumpTest {
  protected:
    void SetUp() override {
        UiPumpTest::SetUp();
        line = std::make_unique<FakeLine>();
        line->Attach(port);
        port.OnAfterClose = [this](platform::TObject*) { log.Add("AfterClose"); };
    }
    void TearDown() override {
        port.Close();
        UiPumpTest::TearDown();
    }

    // Blocks whose bytes the log holds for an entry prefix ("A RxBuf "), joined.
    std::string Joined(const std::string& prefix) const {
        std::string joined;
        for (const std::string& entry : log.Entries())
            if (entry.rfind(prefix, 0) == 0) joined += entry.substr(prefix.size());
        return joined;
    }

    std::unique_ptr<TestLine> line; // outlives the port
    TComLink linkA, linkB;          // outlive the port
    TComPort port;
};
