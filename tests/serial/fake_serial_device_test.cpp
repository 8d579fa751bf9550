// The fake's overlapped behaviour, which the event thread and the transfers are tested on.
#include "tests/support/fake_serial_device.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::Overlapped;
using platform::WaitableEvent;

constexpr int64_t kGuardMs = 10000; // failure guard only

struct Record {
    WaitableEvent event{true, true};
    Overlapped overlapped;
    Record() { overlapped.event = &event; }
};

TEST(FakeSerialDevice, EventWaitCompletesWhenAnEventOfTheMaskIsRaisedFromAnotherThread) {
    testsupport::FakeSerialDevice device;
    ASSERT_EQ(device.SetCommMask(platform::EV_RXCHAR | platform::EV_CTS), 0);
    Record record;
    uint32_t mask = 0xFFFF;
    ASSERT_EQ(device.WaitCommEvent(&mask, record.overlapped), platform::kIoPending);
    EXPECT_FALSE(record.event.IsSet());
    device.RaiseEvents(platform::EV_RING); // not in the mask
    EXPECT_FALSE(record.event.IsSet());
    std::thread raiser([&] { device.SetModemStatus(platform::MS_CTS_ON); });
    ASSERT_TRUE(record.event.Wait(kGuardMs));
    raiser.join();
    uint32_t transferred = 1;
    EXPECT_EQ(device.GetOverlappedResult(record.overlapped, transferred, false), 0);
    EXPECT_EQ(mask, platform::EV_CTS);
}

TEST(FakeSerialDevice, SettingTheMaskEndsAPendingWaitWithAnEmptyMaskAndEventsRaisedEarlyCompleteAtOnce) {
    testsupport::FakeSerialDevice device;
    device.SetCommMask(platform::EV_RXCHAR);
    Record record;
    uint32_t mask = 0;
    ASSERT_EQ(device.WaitCommEvent(&mask, record.overlapped), platform::kIoPending);
    uint32_t transferred = 0;
    EXPECT_EQ(device.GetOverlappedResult(record.overlapped, transferred, false), platform::kIoIncomplete);
    device.SetCommMask(0);
    ASSERT_TRUE(record.event.IsSet());
    EXPECT_EQ(mask, 0u);
    EXPECT_FALSE(device.WaitPending());

    device.SetCommMask(platform::EV_RXCHAR | platform::EV_ERR);
    device.QueueReceived("x");
    device.AddErrors(platform::CE_FRAME);
    EXPECT_EQ(device.WaitCommEvent(&mask, record.overlapped), 0);
    EXPECT_TRUE(record.event.IsSet());
    EXPECT_EQ(mask, platform::EV_RXCHAR | platform::EV_ERR);
}

TEST(FakeSerialDevice, ReadsReturnAtOnceUnderTheDefaultTimeoutsOrWaitForTheirBytes) {
    testsupport::FakeSerialDevice device;
    platform::CommTimeouts atOnce;
    atOnce.ReadIntervalTimeout = platform::MAXDWORD;
    device.SetCommTimeouts(atOnce);
    device.QueueReceived("abc");
    Record record;
    char buffer[8] = {};
    uint32_t done = 0;
    EXPECT_EQ(device.ReadFile(buffer, 8, &done, record.overlapped), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(device.ReadFile(buffer, 8, &done, record.overlapped), 0);
    EXPECT_EQ(done, 0u) << "an empty queue returns at once too";

    device.SetCommTimeouts(platform::CommTimeouts{});
    ASSERT_EQ(device.ReadFile(buffer, 4, &done, record.overlapped), platform::kIoPending);
    device.QueueReceived("12");
    EXPECT_FALSE(record.event.IsSet());
    std::thread sender([&] { device.QueueReceived("345"); });
    uint32_t transferred = 0;
    EXPECT_EQ(device.GetOverlappedResult(record.overlapped, transferred, true), 0);
    sender.join();
    EXPECT_EQ(transferred, 4u);
    EXPECT_EQ(std::string(buffer, 4), "1234");

    platform::CommTimeouts shortWait;
    shortWait.ReadTotalTimeoutConstant = 20;
    device.SetCommTimeouts(shortWait);
    ASSERT_EQ(device.ReadFile(buffer, 4, &done, record.overlapped), platform::kIoPending);
    EXPECT_EQ(device.GetOverlappedResult(record.overlapped, transferred, true), 0) << "ended by the time-out";
    EXPECT_EQ(transferred, 1u);
    EXPECT_EQ(buffer[0], '5');

    device.SetCommTimeouts(platform::CommTimeouts{});

    ASSERT_EQ(device.ReadFile(buffer, 4, &done, record.overlapped), platform::kIoPending);
    device.PurgeComm(platform::PURGE_RXABORT);
    EXPECT_EQ(device.GetOverlappedResult(record.overlapped, transferred, false), ECANCELED);
}

TEST(FakeSerialDevice, WritesRecordTheirBytesAndRaiseTransmitEmpty) {
    testsupport::FakeSerialDevice device;
    device.SetCommMask(platform::EV_TXEMPTY);
    Record write, wait;
    uint32_t mask = 0, done = 0;
    ASSERT_EQ(device.WaitCommEvent(&mask, wait.overlapped), platform::kIoPending);
    EXPECT_EQ(device.WriteFile("hi", 2, &done, write.overlapped), 0);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(device.Written(), "hi");
    EXPECT_TRUE(wait.event.IsSet());
    EXPECT_EQ(mask, platform::EV_TXEMPTY);

    device.HoldWrites(true);
    EXPECT_EQ(device.WriteFile("more", 4, &done, write.overlapped), platform::kIoPending);
    EXPECT_FALSE(write.event.IsSet());
    device.PurgeComm(platform::PURGE_TXABORT);
    uint32_t transferred = 0;
    EXPECT_EQ(device.GetOverlappedResult(write.overlapped, transferred, false), ECANCELED);
    EXPECT_EQ(device.Written(), "hi") << "aborted bytes are not sent";
}

TEST(FakeSerialDevice, ScriptedFailureHitsTheNextCallOfItsNameOnly) {
    testsupport::FakeSerialDevice device;
    device.FailNext("SetupComm", EINVAL);
    EXPECT_EQ(device.SetupComm(10, 10), EINVAL);
    EXPECT_EQ(device.SetupComm(10, 10), 0);
    EXPECT_EQ(device.CallNames(), (std::vector<std::string>{"SetupComm", "SetupComm"}));
    EXPECT_EQ(device.Calls()[0].result, EINVAL);
}

} // namespace
