#include "platform/device/serial_device.h"
#include "serial/com_settings.h"
#include "serial/com_strings.h"

#include <gtest/gtest.h>

namespace {

TEST(ComStrings, EveryValueRoundTripsThroughItsString) {
    for (int i = 0; i < kBaudRateCount; ++i) {
        const auto value = static_cast<TBaudRate>(i);
        EXPECT_EQ(StrToBaudRate(BaudRateToStr(value)), value) << BaudRateToStr(value);
    }
    for (TStopBits value : {sbOneStopBit, sbOne5StopBits, sbTwoStopBits})
        EXPECT_EQ(StrToStopBits(StopBitsToStr(value)), value);
    for (TDataBits value : {dbFive, dbSix, dbSeven, dbEight})
        EXPECT_EQ(StrToDataBits(DataBitsToStr(value)), value);
    for (TParityBits value : {prNone, prOdd, prEven, prMark, prSpace})
        EXPECT_EQ(StrToParity(ParityToStr(value)), value);
    for (TFlowControl value : {fcHardware, fcSoftware, fcNone, fcCustom})
        EXPECT_EQ(StrToFlowControl(FlowControlToStr(value)), value);
}

TEST(ComStrings, DisplayStringsAndRatesFollowTheOrdinals) {
    EXPECT_EQ(BaudRateToStr(brCustom), "Custom");
    EXPECT_EQ(BaudRateToStr(br14400), "14400");
    EXPECT_EQ(BaudRateToStr(br256000), "256000");
    EXPECT_EQ(BaudRateValue(br110), 110);
    EXPECT_EQ(BaudRateValue(br56000), 56000);
    EXPECT_EQ(BaudRateValue(br128000), 128000);
    EXPECT_EQ(StopBitsToStr(sbOne5StopBits), "1.5");
    EXPECT_EQ(DataBitsToStr(dbFive), "5");
    EXPECT_EQ(ParityToStr(prSpace), "Space");
    EXPECT_EQ(FlowControlToStr(fcSoftware), "Software");
}

struct TextCase {
    const char* title;
    std::string text;
    int expected; // ordinal
};

TEST(ComStrings, TextToValueUpperCasesAsciiTrimsNothingAndFallsBackToTheDefault) {
    const TextCase baud[] = {
        {"lower-case custom", "custom", brCustom},
        {"leading space", " 9600", br9600},
        {"plain rate", "300", br300},
        {"empty", "", br9600},
        {"trailing space", "115200 ", br9600},
        {"mixed case", "cUsToM", brCustom},
        {"unknown rate", "1000000", br9600},
    };
    for (const TextCase& c : baud)
        EXPECT_EQ(StrToBaudRate(c.text), c.expected) << c.title;

    EXPECT_EQ(StrToStopBits("1.5"), sbOne5StopBits);
    EXPECT_EQ(StrToStopBits("1,5"), sbOneStopBit) << "comma is no decimal point";
    EXPECT_EQ(StrToStopBits("2"), sbTwoStopBits);
    EXPECT_EQ(StrToDataBits("7"), dbSeven);
    EXPECT_EQ(StrToDataBits("9"), dbEight);
    EXPECT_EQ(StrToParity("EVEN"), prEven);
    EXPECT_EQ(StrToParity("parity"), prNone);
    EXPECT_EQ(StrToFlowControl("none"), fcNone);
    EXPECT_EQ(StrToFlowControl("hardware"), fcHardware);
    EXPECT_EQ(StrToFlowControl("xon/xoff"), fcCustom) << "no match gives fcCustom, not fcNone";
    // Only a to z are upper-cased: a non-ASCII byte never matches an ASCII letter.
    EXPECT_EQ(StrToParity("\xCEone"), prNone);
    EXPECT_EQ(StrToParity(std::string("Odd\0", 4)), prNone);
}

TEST(ComEvents, MaskConversionUsesTheSystemBitsAndIgnoresOthers) {
    EXPECT_EQ(EventsToMask({}), 0u);
    EXPECT_EQ(EventsToMask(TComEvents::All()), 0x05FFu);
    EXPECT_EQ(EventsToMask({evRxChar, evRing, evRx80Full}), platform::EV_RXCHAR | 0x0100u | 0x0400u);
    EXPECT_EQ(EventsToMask({evRxFlag}), 0x0002u);
    EXPECT_EQ(EventsToMask({evTxEmpty}), 0x0004u);
    EXPECT_EQ(MaskToEvents(0x0020 | 0x0080 | 0x0200 | 0x8000), (TComEvents{evRLSD, evError}));
    EXPECT_EQ(MaskToEvents(0xFFFFFFFFu), TComEvents::All());
    for (int i = 0; i < 10; ++i) {
        const TComEvents single{static_cast<TComEvent>(i)};
        EXPECT_EQ(MaskToEvents(EventsToMask(single)), single) << "ordinal " << i;
    }
}

TEST(ComSet, MembersIterateInOrdinalOrderAndSetOperationsWork) {
    TComErrors errors{ceTxFull, ceFrame, ceIO};
    std::vector<TComError> members(errors.begin(), errors.end());
    EXPECT_EQ(members, (std::vector<TComError>{ceFrame, ceIO, ceTxFull}));
    EXPECT_EQ(errors.Size(), 3);
    EXPECT_TRUE(errors.Contains(ceIO));
    EXPECT_FALSE(errors.Contains(ceMode));
    errors.Exclude(ceIO).Include(ceMode);
    EXPECT_EQ(errors, (TComErrors{ceFrame, ceMode, ceTxFull}));
    EXPECT_EQ((errors & TComErrors{ceMode, ceBreak}), TComErrors{ceMode});
    EXPECT_EQ((errors - TComErrors{ceMode}), (TComErrors{ceFrame, ceTxFull}));
    EXPECT_TRUE(TComErrors().Empty());
    EXPECT_EQ(TComStateFlags::FromBits(0xFF).Size(), 7) << "bits past the enumeration are dropped";
    EXPECT_EQ(TComEvents::All().Size(), 10);
}

} // namespace
