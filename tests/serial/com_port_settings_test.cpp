// How the port's settings reach the device: the control block, timeouts and queue sizes, one call per
// changed setting, and update batching.
#include "serial/com_port.h"
#include "tests/serial/port_fixture.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace dcb = platform::dcb;
using PortSettingsTest = FakePortTest;

// The three modem status reads belong to Open itself. Tests that count the calls of a later change
// therefore clear the record after opening.
TEST_F(PortSettingsTest, OpenAppliesQueueSizesControlBlockAndTimeoutsInThisOrder) {
    port.Open();
    EXPECT_EQ(device.CallNames(),
              (std::vector<std::string>{"Open", "SetupComm", "SetCommState", "SetCommTimeouts",
                                        "GetCommModemStatus", "GetCommModemStatus", "GetCommModemStatus"}));
    const auto calls = device.Calls();
    EXPECT_EQ(calls[0].argument, "COM1");
    // The argument is the input size, then the output size. Both are 1024 by default, so only
    // tests that change one of them can tell the order.
    EXPECT_EQ(calls[1].argument, "1024,1024");

    const platform::DeviceControlBlock block = device.State();
    EXPECT_EQ(block.DCBlength, 28u);
    EXPECT_EQ(block.BaudRate, 9600u);
    EXPECT_EQ(block.Flags, dcb::fBinary);
    // Both limits are a quarter of the input size: 1024 / 4 = 256.
    EXPECT_EQ(block.XonLim, 256);
    EXPECT_EQ(block.XoffLim, 256);
    EXPECT_EQ(block.ByteSize, 8);
    EXPECT_EQ(block.Parity, platform::NOPARITY);
    EXPECT_EQ(block.StopBits, platform::ONESTOPBIT);
    // 17 and 19 are the ASCII codes DC1 and DC3, the usual XON and XOFF characters.
    EXPECT_EQ(block.XonChar, 17);
    EXPECT_EQ(block.XoffChar, 19);
    EXPECT_EQ(block.ErrorChar, 0);
    EXPECT_EQ(block.EofChar, 0);
    EXPECT_EQ(block.EvtChar, 0);

    const platform::CommTimeouts timeouts = device.CurrentTimeouts();
    // Under the Win32 timeout rules, the largest interval with both read totals at zero makes a
    // read return at once with whatever has arrived. A write is allowed 100 ms a byte plus 1000
    // ms, so ten bytes get 2000 ms.
    EXPECT_EQ(timeouts.ReadIntervalTimeout, platform::MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1000u);
}

// One setting to change on an open port, and the check of the control block the fake holds
// afterwards.
struct BlockCase {
    const char* title;
    std::function<void(TCustomComPort&)> change;
    std::function<void(const platform::DeviceControlBlock&)> check;
};

TEST_F(PortSettingsTest, EachSettingLandsInItsControlBlockField) {
    using Block = platform::DeviceControlBlock;
    // Flags are compared as a whole word, so a setting that also touched a foreign bit would fail.
    // RTS control takes two bits: enable is 4096, the handshake of hardware flow is 8192, and
    // toggle is both, 12288. DTR control likewise uses 16 for enable and 32 for handshake.
    const BlockCase cases[] = {
        {"table rate", [](TCustomComPort& p) { p.SetBaudRate(br115200); },
         [](const Block& b) { EXPECT_EQ(b.BaudRate, 115200u); }},
        {"custom rate",
         [](TCustomComPort& p) {
             // The custom rate is stored first and takes effect once brCustom selects it. The next
             // case leaves that selection out, and the block stays at 9600.
             p.SetCustomBaudRate(250000);
             p.SetBaudRate(brCustom);
         },
         [](const Block& b) { EXPECT_EQ(b.BaudRate, 250000u); }},
        {"custom rate ignored off brCustom", [](TCustomComPort& p) { p.SetCustomBaudRate(31250); },
         [](const Block& b) { EXPECT_EQ(b.BaudRate, 9600u); }},
        {"data bits", [](TCustomComPort& p) { p.SetDataBits(dbFive); },
         [](const Block& b) { EXPECT_EQ(b.ByteSize, 5); }},
        {"stop bits", [](TCustomComPort& p) { p.SetStopBits(sbTwoStopBits); },
         [](const Block& b) { EXPECT_EQ(b.StopBits, platform::TWOSTOPBITS); }},
        {"one and a half stop bits", [](TCustomComPort& p) { p.SetStopBits(sbOne5StopBits); },
         [](const Block& b) { EXPECT_EQ(b.StopBits, platform::ONE5STOPBITS); }},
        {"parity bits", [](TCustomComPort& p) { p.Parity().SetBits(prSpace); },
         [](const Block& b) { EXPECT_EQ(b.Parity, platform::SPACEPARITY); }},
        {"parity check", [](TCustomComPort& p) { p.Parity().SetCheck(true); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | dcb::fParity); }},
        {"replace without check",
         [](TCustomComPort& p) {
             // Replacement depends on the parity check: without it neither the flag nor the
             // character gets into the block, although the port has stored both.
             p.Parity().SetReplace(true);
             p.Parity().SetReplaceChar('?');
         },
         [](const Block& b) {
             EXPECT_EQ(b.Flags, dcb::fBinary);
             EXPECT_EQ(b.ErrorChar, 0);
         }},
        {"replace with check",
         [](TCustomComPort& p) {
             // The same replacement settings as in the case before, now with the check on, so the
             // flag and the character both appear.
             p.Parity().SetCheck(true);
             p.Parity().SetReplace(true);
             p.Parity().SetReplaceChar('?');
         },
         [](const Block& b) {
             EXPECT_EQ(b.Flags, dcb::fBinary | dcb::fParity | dcb::fErrorChar);
             EXPECT_EQ(b.ErrorChar, '?');
         }},
        {"cts flow", [](TCustomComPort& p) { p.FlowControl().SetOutCTSFlow(true); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 4u); }},
        {"dsr flow", [](TCustomComPort& p) { p.FlowControl().SetOutDSRFlow(true); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 8u); }},
        {"dtr enable", [](TCustomComPort& p) { p.FlowControl().SetControlDTR(dtrEnable); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 16u); }},
        {"dtr handshake", [](TCustomComPort& p) { p.FlowControl().SetControlDTR(dtrHandshake); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 32u); }},
        {"dsr sensitivity", [](TCustomComPort& p) { p.FlowControl().SetDSRSensitivity(true); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 64u); }},
        {"tx continue on xoff", [](TCustomComPort& p) { p.FlowControl().SetTxContinueOnXoff(true); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 128u); }},
        {"software flow", [](TCustomComPort& p) { p.FlowControl().SetFlowControl(fcSoftware); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 256u | 512u); }},
        {"discard null", [](TCustomComPort& p) { p.SetDiscardNull(true); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 2048u); }},
        {"rts enable", [](TCustomComPort& p) { p.FlowControl().SetControlRTS(rtsEnable); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 4096u); }},
        {"hardware flow", [](TCustomComPort& p) { p.FlowControl().SetFlowControl(fcHardware); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 4u | 8192u); }},
        {"rts toggle", [](TCustomComPort& p) { p.FlowControl().SetControlRTS(rtsToggle); },
         [](const Block& b) { EXPECT_EQ(b.Flags, dcb::fBinary | 12288u); }},
        {"flow characters",
         [](TCustomComPort& p) {
             p.FlowControl().SetXonChar('Q');
             p.FlowControl().SetXoffChar('S');
         },
         [](const Block& b) {
             EXPECT_EQ(b.XonChar, 'Q');
             EXPECT_EQ(b.XoffChar, 'S');
         }},
        {"event character", [](TCustomComPort& p) { p.SetEventChar('\r'); },
         [](const Block& b) { EXPECT_EQ(b.EvtChar, '\r'); }},
        {"odd input size",
         [](TCustomComPort& p) {
             p.Buffer().SetInputSize(1023);
             p.SetBaudRate(br300); // queue sizes alone do not rewrite the block
         },
         [](const Block& b) {
             // The odd size 1023 is stored as 1022, and 1022 / 4 rounds down to 255.
             EXPECT_EQ(b.XonLim, 255);
             EXPECT_EQ(b.XoffLim, 255);
         }},
        {"huge input size keeps the largest limit",
         [](TCustomComPort& p) {
             // A quarter of 1048576 is 262144, more than the 16-bit limit field can hold. Plain
             // truncation would leave 0, so the value has to be capped at 0xFFFF.
             p.Buffer().SetInputSize(1 << 20);
             p.SetBaudRate(br300);
         },
         [](const Block& b) { EXPECT_EQ(b.XonLim, 0xFFFF); }},
    };
    for (const BlockCase& c : cases) {
        // The checks run inside lambdas that do not know their case, so the trace adds the title
        // to a failure message.
        SCOPED_TRACE(c.title);
        // A new device and port for each case keep settings from piling up, which the comparison
        // of whole flag words relies on. The fake is declared first so that it outlives the port
        // using it.
        testsupport::FakeSerialDevice fake;
        TComPort subject;
        // The opener has to be in place before Open, or the port would not go to this fake.
        subject.SetDeviceOpener(fake.MakeOpener());
        subject.SetEvents({});
        subject.Open();
        // The change is made after Open, so the check sees the block rewritten by the setter and
        // not the one written on opening.
        c.change(subject);
        c.check(fake.State());
    }
}

// A change and the one device call it must cause. The call name stands for its group: control
// block, timeouts or queue sizes.
struct ChangeCase {
    const char* title;
    std::function<void(TCustomComPort&)> change;
    const char* call;
};

TEST_F(PortSettingsTest, EveryChangedSettingMakesOneCallOfItsGroupAndAnEqualValueNone) {
    // All cases run on the same port, so each starts from what the earlier ones left, and a new
    // case must pick a value that differs from it. A custom rate causes a call even while a table
    // rate is selected and the rate in the block does not change.
    const ChangeCase cases[] = {
        {"BaudRate", [](TCustomComPort& p) { p.SetBaudRate(br300); }, "SetCommState"},
        {"CustomBaudRate off brCustom", [](TCustomComPort& p) { p.SetCustomBaudRate(1234); }, "SetCommState"},
        {"DataBits", [](TCustomComPort& p) { p.SetDataBits(dbSeven); }, "SetCommState"},
        {"StopBits", [](TCustomComPort& p) { p.SetStopBits(sbTwoStopBits); }, "SetCommState"},
        {"DiscardNull", [](TCustomComPort& p) { p.SetDiscardNull(true); }, "SetCommState"},
        {"EventChar", [](TCustomComPort& p) { p.SetEventChar('#'); }, "SetCommState"},
        {"Parity.Bits", [](TCustomComPort& p) { p.Parity().SetBits(prOdd); }, "SetCommState"},
        {"Parity.Check", [](TCustomComPort& p) { p.Parity().SetCheck(true); }, "SetCommState"},
        {"Parity.Replace", [](TCustomComPort& p) { p.Parity().SetReplace(true); }, "SetCommState"},
        {"Parity.ReplaceChar", [](TCustomComPort& p) { p.Parity().SetReplaceChar('x'); }, "SetCommState"},
        {"FlowControl.OutCTSFlow", [](TCustomComPort& p) { p.FlowControl().SetOutCTSFlow(true); },
         "SetCommState"},
        {"FlowControl.XoffChar", [](TCustomComPort& p) { p.FlowControl().SetXoffChar(1); }, "SetCommState"},
        {"FlowControl preset", [](TCustomComPort& p) { p.FlowControl().SetFlowControl(fcHardware); },
         "SetCommState"},
        {"FlowControl fcCustom", [](TCustomComPort& p) { p.FlowControl().SetFlowControl(fcCustom); },
         "SetCommState"},
        {"Timeouts.ReadInterval", [](TCustomComPort& p) { p.Timeouts().SetReadInterval(10); },
         "SetCommTimeouts"},
        {"Timeouts.WriteTotalConstant", [](TCustomComPort& p) { p.Timeouts().SetWriteTotalConstant(5); },
         "SetCommTimeouts"},
        {"Buffer.InputSize", [](TCustomComPort& p) { p.Buffer().SetInputSize(2048); }, "SetupComm"},
        {"Buffer.OutputSize odd", [](TCustomComPort& p) { p.Buffer().SetOutputSize(513); }, "SetupComm"},
        {"whole Parity",
         [](TCustomComPort& p) {
             // Built apart from the port, so its two setters cause no call there; the assignment
             // then applies both changes with a single one.
             TComParity other;
             other.SetBits(prEven);
             other.SetCheck(true);
             p.SetParity(other);
         },
         "SetCommState"},
        {"whole FlowControl",
         [](TCustomComPort& p) {
             TComFlowControl other;
             other.SetFlowControl(fcSoftware);
             p.SetFlowControl(other);
         },
         "SetCommState"},
        {"whole Timeouts",
         [](TCustomComPort& p) {
             // Two timeouts change together, yet one SetCommTimeouts is expected, not one for each
             // field.
             TComTimeouts other;
             other.SetReadInterval(1);
             other.SetReadTotalConstant(2);
             p.SetTimeouts(other);
         },
         "SetCommTimeouts"},
        {"whole Buffer",
         [](TCustomComPort& p) {
             TComBuffer other;
             other.SetInputSize(10);
             other.SetOutputSize(20);
             p.SetBuffer(other);
         },
         "SetupComm"},
    };
    OpenAndClearCalls();
    for (const ChangeCase& c : cases) {
        // Cleared before the change and again before its repeat, so that each comparison covers a
        // single application.
        device.ClearCalls();
        c.change(port);
        EXPECT_EQ(device.CallNames(), std::vector<std::string>{c.call}) << c.title;
        device.ClearCalls();
        c.change(port); // the same value again
        // Presets and whole objects apply unconditionally; an odd size is stored lowered, so the
        // same odd value differs from it again.
        const std::string title = c.title;
        // Cases are sorted by their titles, so renaming one can change what is expected of it.
        // With the odd size, 513 is stored as 512, and a second 513 differs from 512 and causes
        // another SetupComm.
        if (title.starts_with("FlowControl preset") || title == "FlowControl fcCustom" ||
            title.starts_with("whole") || title.ends_with(" odd"))
            EXPECT_EQ(device.CallNames(), std::vector<std::string>{c.call})
                << c.title << " applies every time";
        else
            EXPECT_TRUE(device.CallNames().empty()) << c.title << " unchanged";
    }
}

TEST_F(PortSettingsTest, OddBufferSizeAppliesTheLoweredValue) {
    OpenAndClearCalls();
    // 1025 is lowered to 1024, which the port already has, and still one call is made: the
    // comparison uses the value as given, before it is lowered.
    port.Buffer().SetInputSize(1025);
    // A hard assertion, because the next line indexes the first call.
    ASSERT_EQ(device.Calls().size(), 1u);
    EXPECT_EQ(device.Calls()[0].argument, "1024,1024");
    EXPECT_EQ(port.Buffer().InputSize(), 1024);
}

TEST_F(PortSettingsTest, ClosedOrDesigningOrLoadingPortOnlyStores) {
    port.SetBaudRate(br57600);
    port.Parity().SetBits(prEven);
    port.Timeouts().SetReadInterval(3);
    port.Buffer().SetInputSize(4096);
    // The record is wholly empty: the setters neither opened the device nor configured it.
    EXPECT_TRUE(device.CallNames().empty());
    port.Open();
    EXPECT_EQ(device.State().BaudRate, 57600u);
    EXPECT_EQ(device.State().Parity, platform::EVENPARITY);
    EXPECT_EQ(device.CurrentTimeouts().ReadIntervalTimeout, 3u);
    // Index 1 is SetupComm, which follows the Open call. The output size was not touched and keeps
    // its 1024.
    EXPECT_EQ(device.Calls()[1].argument, "4096,1024");

    device.ClearCalls();
    // The port is open and connected here, so it is the loading state alone that holds the new
    // rate back.
    port.BeginLoading();
    port.SetBaudRate(br300);
    EXPECT_TRUE(ConfigurationCalls().empty()) << "loading";
}

TEST_F(PortSettingsTest, UpdateBatchAppliesEverythingOnceAtTheOutermostEndUpdate) {
    OpenAndClearCalls();
    port.BeginUpdate();
    port.SetBaudRate(br19200);
    port.Timeouts().SetReadTotalConstant(50);
    port.Buffer().SetOutputSize(256);
    // Batches nest by counting: this raises the count to 2, the first EndUpdate lowers it to 1 and
    // applies nothing, and the second reaches 0 and applies everything.
    port.BeginUpdate();
    port.FlowControl().SetFlowControl(fcHardware);
    port.EndUpdate();
    EXPECT_TRUE(device.CallNames().empty()) << "nothing before the outermost EndUpdate";
    port.EndUpdate();
    // The order is the same as in Open: queue sizes, control block, timeouts.
    EXPECT_EQ(device.CallNames(), (std::vector<std::string>{"SetupComm", "SetCommState", "SetCommTimeouts"}));
    EXPECT_EQ(device.State().BaudRate, 19200u);
    EXPECT_EQ(device.CurrentTimeouts().ReadTotalTimeoutConstant, 50u);
    EXPECT_EQ(device.Calls()[0].argument, "1024,256");

    device.ClearCalls();
    // An extra EndUpdate must leave the count at 0 and apply nothing. The change of rate below
    // shows that the port is still outside a batch.
    port.EndUpdate(); // the count is already 0
    EXPECT_TRUE(device.CallNames().empty());
    port.SetBaudRate(br38400);
    EXPECT_EQ(device.CallNames(), std::vector<std::string>{"SetCommState"}) << "applies at once again";
}

TEST_F(PortSettingsTest, AssigningAFreeStandingParityAppliesTheBlockOnceAndTouchesNoOtherPort) {
    testsupport::FakeSerialDevice otherDevice;
    TComPort other;
    other.SetDeviceOpener(otherDevice.MakeOpener());
    other.SetEvents({});
    other.Open();
    // Drops the calls made by opening, so what remains on this device comes from the assignment
    // further down.
    otherDevice.ClearCalls();
    OpenAndClearCalls();

    // This object belongs to no port, so its setters only store.
    TComParity parity;
    parity.SetBits(prOdd);
    parity.SetCheck(true);
    port.SetParity(parity);
    EXPECT_EQ(device.CallNames(), std::vector<std::string>{"SetCommState"});
    EXPECT_EQ(device.State().Parity, platform::ODDPARITY);
    EXPECT_EQ(port.Parity().ComPort(), &port) << "the owner is not copied";

    // The source now has an owner of its own. The values must go to the other port alone: the
    // first device's record was not cleared and still holds its single call, and each Parity goes
    // on naming its own port.
    other.SetParity(port.Parity());
    EXPECT_EQ(device.CallNames().size(), 1u);
    EXPECT_EQ(otherDevice.CallNames(), std::vector<std::string>{"SetCommState"});
    EXPECT_EQ(other.Parity().ComPort(), &other);
}

// A change whose device call is made to fail, and the error code that stands for that group of
// settings.
struct FailureCase {
    const char* title;
    const char* call;
    std::function<void(TCustomComPort&)> change;
    int32_t code;
};

TEST_F(PortSettingsTest, RefusedSettingRaisesItsCodeAndKeepsTheStoredValue) {
    const FailureCase cases[] = {
        {"control block", "SetCommState", [](TCustomComPort& p) { p.SetBaudRate(br128000); }, 7},
        {"timeouts", "SetCommTimeouts", [](TCustomComPort& p) { p.Timeouts().SetReadInterval(0); }, 8},
        {"queue sizes", "SetupComm", [](TCustomComPort& p) { p.Buffer().SetInputSize(8); }, 9},
    };
    OpenAndClearCalls();
    for (const FailureCase& c : cases) {
        // The failure is armed anew for every case. The change must really differ from the stored
        // value, since an equal one makes no call and nothing would be raised.
        device.FailNext(c.call, EINVAL);
        const EComPort error = RaisedBy([&] { c.change(port); });
        EXPECT_EQ(error.Code(), c.code) << c.title;
        EXPECT_EQ(error.WinCode(), EINVAL) << c.title;
    }
    // The values are stored before the device is asked and are not rolled back, so after a refusal
    // the port reports settings that the device did not accept.
    EXPECT_EQ(port.BaudRate(), br128000);
    EXPECT_EQ(port.Timeouts().ReadInterval(), 0);
    EXPECT_EQ(port.Buffer().InputSize(), 8);
}

TEST_F(PortSettingsTest, FailingEndUpdateStopsAtTheFirstStepAndLeavesTheCountAtZero) {
    OpenAndClearCalls();
    port.BeginUpdate();
    port.SetBaudRate(br2400);
    // Only the rate was changed, yet the queue sizes are the step to fail: EndUpdate goes through
    // all three groups, whichever of them changed, and starts with SetupComm.
    device.FailNext("SetupComm", EIO);
    EXPECT_EQ(RaisedBy([&] { port.EndUpdate(); }).Code(), 9);
    // The exception ends the sequence, so neither the control block nor the timeouts are attempted
    // and the new rate does not reach the device here.
    EXPECT_EQ(ConfigurationCalls(), std::vector<std::string>{"SetupComm"});
    device.ClearCalls();
    // The count must drop to 0 even when EndUpdate throws. Were it left at 1, this setter would
    // only store and no call would be seen.
    port.SetBaudRate(br4800);
    EXPECT_EQ(ConfigurationCalls(), std::vector<std::string>{"SetCommState"}) << "no update pending any more";
}

} // namespace
