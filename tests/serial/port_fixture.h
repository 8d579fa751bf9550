#pragma once
// A port on the recording fake, and a log of what it tells its handlers and a link, in order.

#include "serial/com_port.h"
#include "tests/support/fake_serial_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Records every handler of a port and every callback of one link as short texts ("AfterOpen",
// "link CTS 0", "CTSChange 1").
class EventLog {
  public:
    void Attach(TCustomComPort& port) {
        port.OnBeforeOpen = [this](platform::TObject*) { Add("BeforeOpen"); };
        port.OnAfterOpen = [this](platform::TObject*) { Add("AfterOpen"); };
        port.OnBeforeClose = [this](platform::TObject*) { Add("BeforeClose"); };
        port.OnAfterClose = [this](platform::TObject*) { Add("AfterClose"); };
        port.OnCTSChange = [this](platform::TObject*, bool on) { Add("CTSChange", on); };
        port.OnDSRChange = [this](platform::TObject*, bool on) { Add("DSRChange", on); };
        port.OnRLSDChange = [this](platform::TObject*, bool on) { Add("RLSDChange", on); };
    }
    void Attach(TComLink& link) {
        link.OnConn = [this](platform::TObject*, bool on) { Add("link Conn", on); };
        link.OnCTSChange = [this](platform::TObject*, bool on) { Add("link CTS", on); };
        link.OnDSRChange = [this](platform::TObject*, bool on) { Add("link DSR", on); };
        link.OnRLSDChange = [this](platform::TObject*, bool on) { Add("link RLSD", on); };
    }
    void Add(const std::string& entry) { entries.push_back(entry); }
    void Add(const std::string& entry, bool on) { entries.push_back(entry + (on ? " 1" : " 0")); }

    std::vector<std::string> entries;
};

class FakePortTest : public ::testing::Test {
  protected:
    // Without events the port starts no event thread, so the device sees only the calls a test makes;
    // tests of the thread give the port its events themselves.
    FakePortTest() {
        port.SetDeviceOpener(device.MakeOpener());
        port.SetEvents({});
    }

    // Opens the port and forgets the calls the open made.
    void OpenAndClearCalls() {
        port.Open();
        device.ClearCalls();
    }

    // Names of the recorded calls that change the device's configuration.
    std::vector<std::string> ConfigurationCalls() const {
        std::vector<std::string> names;
        for (const std::string& name : device.CallNames())
            if (name == "SetupComm" || name == "SetCommState" || name == "SetCommTimeouts")
                names.push_back(name);
        return names;
    }

    testsupport::FakeSerialDevice device; // outlives the port and its handle
    TComPort port;
};

// Runs f and returns the EComPort it raised; fails the test when it raised none.
template <typename F> EComPort RaisedBy(F&& f) {
    try {
        f();
    } catch (const EComPort& error) {
        return error;
    }
    ADD_FAILURE() << "no EComPort raised";
    return EComPort(0);
}
