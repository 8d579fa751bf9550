// Line control and status queries, on an open port over the fake and on a closed port.
#include "serial/com_port.h"
#include "tests/serial/port_fixture.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace {

using PortStatusTest = FakePortTest;

// A line command and the number the device must receive for it. One table serves both the accepted
// and the refused case.
struct EscapeCase {
    const char* title;
    std::function<void(TCustomComPort&)> call;
    uint32_t function;
};

// The numbers are those of the Win32 EscapeCommFunction. On and off do not follow one pattern:
// DTR, RTS and break have the lower number for on, while XON is 2 and XOFF is 1.
const EscapeCase kEscapeCases[] = {
    {"DTR on", [](TCustomComPort& p) { p.SetDTR(true); }, 5},
    {"DTR off", [](TCustomComPort& p) { p.SetDTR(false); }, 6},
    {"RTS on", [](TCustomComPort& p) { p.SetRTS(true); }, 3},
    {"RTS off", [](TCustomComPort& p) { p.SetRTS(false); }, 4},
    {"break on", [](TCustomComPort& p) { p.SetBreak(true); }, 8},
    {"break off", [](TCustomComPort& p) { p.SetBreak(false); }, 9},
    {"as after XON", [](TCustomComPort& p) { p.SetXonXoff(true); }, 2},
    {"as after XOFF", [](TCustomComPort& p) { p.SetXonXoff(false); }, 1},
};

TEST_F(PortStatusTest, LineControlSendsOneEscapeFunctionEach) {
    OpenAndClearCalls();
    for (const EscapeCase& c : kEscapeCases) {
        device.ClearCalls();
        c.call(port);
        const auto calls = device.Calls();
        // Stops the test unless there is exactly one call, which also makes the index below valid.
        ASSERT_EQ(calls.size(), 1u) << c.title;
        EXPECT_EQ(calls[0].name, "EscapeCommFunction") << c.title;
        EXPECT_EQ(calls[0].value, c.function) << c.title;
    }
    // The loop ended with DTR, RTS and break all off. Only DTR and break are raised again, so RTS
    // staying off shows that the lines are kept apart.
    port.SetDTR(true);
    port.SetBreak(true);
    EXPECT_TRUE(device.Dtr());
    EXPECT_TRUE(device.Break());
    EXPECT_FALSE(device.Rts());
}

TEST_F(PortStatusTest, RefusedEscapeRaisesCodeTwelveWithTheSystemNumber) {
    OpenAndClearCalls();
    for (const EscapeCase& c : kEscapeCases) {
        // Armed once per command, as each refusal uses it up. ENOTTY must come through unchanged
        // as the system number, next to the port's own code 12.
        device.FailNext("EscapeCommFunction", ENOTTY);
        const EComPort error = RaisedBy([&] { c.call(port); });
        EXPECT_EQ(error.Code(), 12) << c.title;
        EXPECT_EQ(error.WinCode(), ENOTTY) << c.title;
    }
}

TEST_F(PortStatusTest, TransmitCharAndPurgeFlags) {
    OpenAndClearCalls();
    // 0x13 is 19, the default XOFF character, and it must reach the device like any other.
    port.TransmitChar('\x13');
    EXPECT_EQ(device.Transmitted(), "\x13");
    struct {
        bool input, output;
        uint32_t flags;
    } const purges[] = {{true, true, 12}, {true, false, 8}, {false, true, 4}, {false, false, 0}};
    // Input adds 8 and output adds 4, so both give 12. With neither chosen the call is still made,
    // with flags 0, which is why a refusal can be provoked below with two false arguments.
    for (const auto& c : purges) {
        device.ClearCalls();
        port.ClearBuffer(c.input, c.output);
        ASSERT_EQ(device.CallNames(), std::vector<std::string>{"PurgeComm"});
        EXPECT_EQ(device.Calls()[0].value, c.flags);
    }
    device.QueueReceived("abc");
    port.ClearBuffer(true, false);
    EXPECT_EQ(port.InputCount(), 0);

    device.FailNext("TransmitCommChar", EIO);
    EXPECT_EQ(RaisedBy([&] { port.TransmitChar('x'); }).Code(), 13);
    device.FailNext("PurgeComm", EIO);
    EXPECT_EQ(RaisedBy([&] { port.ClearBuffer(false, false); }).Code(), 5);
}

// A call that needs an open device, and the code it raises without one.
struct ClosedCase {
    const char* title;
    std::function<void(TCustomComPort&)> call;
    int32_t code;
};

TEST_F(PortStatusTest, EveryLineAndStatusCallOnAClosedPortRaisesItsCodeWithANonZeroSystemNumber) {
    // Codes are shared by the kind of request: 12 for line commands, 5 for purging and aborting,
    // 10 for what comes from the status record, 11 for the modem signals.
    const ClosedCase cases[] = {
        {"SetDTR", [](TCustomComPort& p) { p.SetDTR(true); }, 12},
        {"SetRTS", [](TCustomComPort& p) { p.SetRTS(false); }, 12},
        {"SetBreak", [](TCustomComPort& p) { p.SetBreak(true); }, 12},
        {"SetXonXoff", [](TCustomComPort& p) { p.SetXonXoff(true); }, 12},
        {"TransmitChar", [](TCustomComPort& p) { p.TransmitChar('a'); }, 13},
        {"ClearBuffer", [](TCustomComPort& p) { p.ClearBuffer(false, false); }, 5},
        {"AbortAllAsync", [](TCustomComPort& p) { p.AbortAllAsync(); }, 5},
        {"InputCount", [](TCustomComPort& p) { p.InputCount(); }, 10},
        {"OutputCount", [](TCustomComPort& p) { p.OutputCount(); }, 10},
        {"StateFlags", [](TCustomComPort& p) { p.StateFlags(); }, 10},
        {"LastErrors", [](TCustomComPort& p) { p.LastErrors(); }, 10},
        {"Signals", [](TCustomComPort& p) { p.Signals(); }, 11},
    };
    for (int round = 0; round < 2; ++round) { // never opened, then opened and closed again
        for (const ClosedCase& c : cases) {
            const EComPort error = RaisedBy([&] { c.call(port); });
            EXPECT_EQ(error.Code(), c.code) << c.title;
            // EBADF is expected in both rounds, so a port that was closed answers just like one
            // that was never opened.
            EXPECT_EQ(error.WinCode(), EBADF) << c.title;
        }
        port.Open();
        port.Close();
    }
    EXPECT_FALSE(port.Connected());
}

TEST_F(PortStatusTest, QueueCountsAndStateFlagsComeFromTheStatusRecord) {
    OpenAndClearCalls();
    EXPECT_EQ(port.InputCount(), 0);
    device.QueueReceived("hello");
    EXPECT_EQ(port.InputCount(), 5);

    // Held writes stay pending, which gives the output count something to show; otherwise the
    // bytes could be gone before the query.
    device.HoldWrites(true);
    platform::WaitableEvent done(true, false);
    platform::Overlapped overlapped;
    // The write keeps using this event until it completes, so both locals have to live until the
    // hold is released.
    overlapped.event = &done;
    uint32_t written = 0;
    // Written straight to the device, past the port's own write methods. It must be pending, or
    // the count of 7 below would mean nothing.
    ASSERT_EQ(port.Device().WriteFile("0123456", 7, &written, overlapped), platform::kIoPending);
    EXPECT_EQ(port.OutputCount(), 7);
    device.HoldWrites(false);
    // A wait of zero does not block, so the event must already be set when the hold is lifted.
    EXPECT_TRUE(done.Wait(0));
    EXPECT_EQ(port.OutputCount(), 0);

    // Bit 0 is the CTS hold, bit 3 the XOFF hold and bit 6 the waiting immediate character. Bit 7
    // must be dropped, and 0x7F, the seven bits below it, gives the full set.
    device.SetStatusFlags(0x01 | 0x08 | 0x40 | 0x80);
    EXPECT_EQ(port.StateFlags(), (TComStateFlags{fsCTSHold, fsXOffHold, fsTxim})) << "bit 7 is not a flag";
    device.SetStatusFlags(0x7F);
    EXPECT_EQ(port.StateFlags(), TComStateFlags::All());

    device.FailNext("ClearCommError", EIO);
    EXPECT_EQ(RaisedBy([&] { port.InputCount(); }).Code(), 10);
}

// Error bits put into the device, the parity check setting in force, and the set the port should
// report.
struct ErrorCase {
    const char* title;
    uint32_t bits;
    bool check;
    TComErrors expected;
};

TEST_F(PortStatusTest, LastErrorsMapsTheErrorWordAndCountsParityOnlyWhenChecked) {
    const ErrorCase cases[] = {
        {"frame", platform::CE_FRAME, false, {ceFrame}},
        {"overrun", platform::CE_OVERRUN, false, {ceOverrun}},
        {"receive overflow", platform::CE_RXOVER, false, {ceRxOver}},
        {"transmit full", platform::CE_TXFULL, false, {ceTxFull}},
        {"break", platform::CE_BREAK, false, {ceBreak}},
        {"I/O", platform::CE_IOE, false, {ceIO}},
        {"mode", platform::CE_MODE, false, {ceMode}},
        {"parity unchecked", platform::CE_RXPARITY, false, {}},
        {"parity checked", platform::CE_RXPARITY, true, {ceRxParity}},
        {"unknown bits", 0x0020 | 0x0200 | 0x1000, false, {}},
        {"several",
         platform::CE_FRAME | platform::CE_RXPARITY | platform::CE_BREAK,
         true,
         {ceFrame, ceRxParity, ceBreak}},
    };
    OpenAndClearCalls();
    for (const ErrorCase& c : cases) {
        // Set in every case, so the outcome does not depend on the case before. The same parity
        // bit is reported with the check on and left out with it off.
        port.Parity().SetCheck(c.check);
        device.AddErrors(c.bits);
        EXPECT_EQ(port.LastErrors(), c.expected) << c.title;
        // The second query must find nothing, which also gives the next case an empty error word
        // to start from.
        EXPECT_TRUE(port.LastErrors().Empty()) << c.title << ": reading clears the errors";
    }
}

TEST_F(PortStatusTest, EveryStatusQueryDiscardsThePendingErrors) {
    const std::function<void(TCustomComPort&)> queries[] = {
        [](TCustomComPort& p) { p.InputCount(); },
        [](TCustomComPort& p) { p.OutputCount(); },
        [](TCustomComPort& p) { p.StateFlags(); },
    };
    OpenAndClearCalls();
    for (const auto& query : queries) {
        device.AddErrors(platform::CE_FRAME);
        // The result is ignored; what counts is the side effect. Asking for a count or the state
        // flags loses the frame error, so code that needs the errors must call LastErrors first.
        query(port);
        EXPECT_TRUE(port.LastErrors().Empty());
    }
}

TEST_F(PortStatusTest, SignalsMapTheModemStatusBits) {
    OpenAndClearCalls();
    struct {
        uint32_t bits;
        TComSignals expected;
    } const cases[] = {
        {0, {}},
        {platform::MS_CTS_ON, {csCTS}},
        {platform::MS_DSR_ON, {csDSR}},
        {platform::MS_RING_ON, {csRing}},
        {platform::MS_RLSD_ON, {csRLSD}},
        {0xFF, {csCTS, csDSR, csRing, csRLSD}},
        {0x0F, {}},
    };
    // The signals sit in the upper four bits: 0xFF gives all four, and 0x0F, where Win32 keeps its
    // change bits, gives none.
    for (const auto& c : cases) {
        device.SetModemStatus(c.bits);
        EXPECT_EQ(port.Signals(), c.expected) << c.bits;
    }
    // A failed query must raise and not return an empty set, which would look like all lines being
    // off.
    device.FailNext("GetCommModemStatus", EIO);
    const EComPort error = RaisedBy([&] { port.Signals(); });
    EXPECT_EQ(error.Code(), 11);
    EXPECT_EQ(error.WinCode(), EIO);
}

} // namespace
