#include "platform/runtime/component.h"
#include "serial/com_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(ComSettings, ConstructorsSetTheDefaults) {
    TComTimeouts timeouts;
    EXPECT_EQ(timeouts.ReadInterval(), -1);
    EXPECT_EQ(timeouts.ReadTotalMultiplier(), 0);
    EXPECT_EQ(timeouts.ReadTotalConstant(), 0);
    EXPECT_EQ(timeouts.WriteTotalMultiplier(), 100);
    EXPECT_EQ(timeouts.WriteTotalConstant(), 1000);
    TComFlowControl flow;
    EXPECT_EQ(flow.ControlDTR(), dtrDisable);
    EXPECT_EQ(flow.ControlRTS(), rtsDisable);
    EXPECT_EQ(flow.XonChar(), 17);
    EXPECT_EQ(flow.XoffChar(), 19);
    EXPECT_EQ(flow.GetFlowControl(), fcNone);
    TComParity parity;
    EXPECT_EQ(parity.Bits(), prNone);
    EXPECT_FALSE(parity.Check());
    EXPECT_EQ(parity.ReplaceChar(), 0);
    TComBuffer buffer;
    EXPECT_EQ(buffer.InputSize(), 1024);
    EXPECT_EQ(buffer.OutputSize(), 1024);
    EXPECT_EQ(buffer.ComPort(), nullptr);
}

struct FlowCase {
    const char* title;
    TRTSFlowControl rts;
    bool cts, xonIn, xonOut;
    TDTRFlowControl dtr;
    bool dsr;
    TFlowControl expected;
};

TEST(ComFlowControl, SummaryReadsRtsCtsAndXonXoffOnly) {
    const FlowCase cases[] = {
        {"hardware", rtsHandshake, true, false, false, dtrDisable, false, fcHardware},
        {"hardware whatever DTR and DSR", rtsHandshake, true, false, false, dtrHandshake, true, fcHardware},
        {"hardware plus xon in", rtsHandshake, true, true, false, dtrDisable, false, fcCustom},
        {"software", rtsDisable, false, true, true, dtrEnable, false, fcSoftware},
        {"software with cts", rtsDisable, true, true, true, dtrDisable, false, fcCustom},
        {"xon out only", rtsDisable, false, false, true, dtrDisable, false, fcCustom},
        {"none", rtsDisable, false, false, false, dtrEnable, true, fcNone},
        {"rts enable alone", rtsEnable, false, false, false, dtrDisable, false, fcCustom},
        {"rts toggle alone", rtsToggle, false, false, false, dtrDisable, false, fcCustom},
        {"cts without rts handshake", rtsDisable, true, false, false, dtrDisable, false, fcCustom},
    };
    for (const FlowCase& c : cases) {
        TComFlowControl flow;
        flow.SetControlRTS(c.rts);
        flow.SetOutCTSFlow(c.cts);
        flow.SetXonXoffIn(c.xonIn);
        flow.SetXonXoffOut(c.xonOut);
        flow.SetControlDTR(c.dtr);
        flow.SetOutDSRFlow(c.dsr);
        EXPECT_EQ(flow.GetFlowControl(), c.expected) << c.title;
    }
}

TEST(ComFlowControl, SettingThePresetWritesFourFieldsAndLeavesTheOthers) {
    TComFlowControl flow;
    flow.SetControlDTR(dtrHandshake);
    flow.SetOutDSRFlow(true);
    flow.SetDSRSensitivity(true);
    flow.SetTxContinueOnXoff(true);
    flow.SetXonChar('A');
    flow.SetXoffChar('B');
    for (TFlowControl preset : {fcHardware, fcSoftware, fcNone}) {
        flow.SetFlowControl(preset);
        EXPECT_EQ(flow.GetFlowControl(), preset);
        EXPECT_EQ(flow.ControlDTR(), dtrHandshake);
        EXPECT_TRUE(flow.OutDSRFlow());
        EXPECT_TRUE(flow.DSRSensitivity());
        EXPECT_TRUE(flow.TxContinueOnXoff());
        EXPECT_EQ(flow.XonChar(), 'A');
        EXPECT_EQ(flow.XoffChar(), 'B');
    }
    flow.SetControlRTS(rtsToggle);
    flow.SetXonXoffIn(true);
    flow.SetFlowControl(fcCustom);
    EXPECT_EQ(flow.ControlRTS(), rtsToggle);
    EXPECT_TRUE(flow.XonXoffIn());
}

TEST(ComBuffer, PositiveOddSizesAreLoweredByOne) {
    struct {
        int32_t given, stored;
    } const cases[] = {{1025, 1024}, {1023, 1022}, {1, 0}, {2, 2}, {0, 0}, {-3, -3}, {-4, -4}, {4097, 4096}};
    for (const auto& c : cases) {
        TComBuffer buffer;
        buffer.SetInputSize(c.given);
        buffer.SetOutputSize(c.given);
        EXPECT_EQ(buffer.InputSize(), c.stored) << c.given;
        EXPECT_EQ(buffer.OutputSize(), c.stored) << c.given;
    }
}

TEST(ComSettings, AssignCopiesEveryFieldButNotTheOwner) {
    TComFlowControl source;
    source.SetOutCTSFlow(true);
    source.SetOutDSRFlow(true);
    source.SetControlDTR(dtrEnable);
    source.SetControlRTS(rtsToggle);
    source.SetXonXoffOut(true);
    source.SetXonXoffIn(true);
    source.SetDSRSensitivity(true);
    source.SetTxContinueOnXoff(true);
    source.SetXonChar('x');
    source.SetXoffChar('y');
    TComFlowControl dest;
    dest.Assign(source);
    EXPECT_TRUE(dest.OutCTSFlow() && dest.OutDSRFlow() && dest.XonXoffOut() && dest.XonXoffIn());
    EXPECT_TRUE(dest.DSRSensitivity() && dest.TxContinueOnXoff());
    EXPECT_EQ(dest.ControlDTR(), dtrEnable);
    EXPECT_EQ(dest.ControlRTS(), rtsToggle);
    EXPECT_EQ(dest.XonChar(), 'x');
    EXPECT_EQ(dest.XoffChar(), 'y');

    TComTimeouts timeouts;
    timeouts.SetReadInterval(5);
    timeouts.SetWriteTotalConstant(7);
    TComTimeouts timeoutsCopy;
    timeoutsCopy.Assign(timeouts);
    EXPECT_EQ(timeoutsCopy.ReadInterval(), 5);
    EXPECT_EQ(timeoutsCopy.WriteTotalConstant(), 7);
    EXPECT_EQ(timeoutsCopy.WriteTotalMultiplier(), 100);

    TComParity parity;
    parity.SetBits(prMark);
    parity.SetCheck(true);
    parity.SetReplace(true);
    parity.SetReplaceChar('?');
    TComParity parityCopy;
    parity.AssignTo(parityCopy);
    EXPECT_EQ(parityCopy.Bits(), prMark);
    EXPECT_TRUE(parityCopy.Check() && parityCopy.Replace());
    EXPECT_EQ(parityCopy.ReplaceChar(), '?');

    TComBuffer buffer;
    buffer.SetInputSize(64);
    TComBuffer bufferCopy;
    bufferCopy.Assign(buffer);
    EXPECT_EQ(bufferCopy.InputSize(), 64);
    EXPECT_EQ(bufferCopy.OutputSize(), 1024);
}

TEST(ComSettings, AssigningAcrossClassesRaisesTheAssignmentError) {
    TComParity parity;
    TComTimeouts timeouts;
    try {
        timeouts.Assign(parity);
        FAIL() << "no error";
    } catch (const platform::EConvertError& error) {
        EXPECT_STREQ(error.what(), "Cannot assign a TComParity to a TComTimeouts");
    }
    TComBuffer buffer;
    EXPECT_THROW(buffer.AssignTo(parity), platform::EConvertError);
    EXPECT_EQ(parity.Bits(), prNone);
}

} // namespace
