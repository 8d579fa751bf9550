/*
 * Checks when a wait on events ends, which index it reports and what it leaves of the signal; the
 * constructor takes manual reset first and the initial state second.
 */
#include "platform/runtime/waitable_event.h"

#include <array>
#include <gtest/gtest.h>
#include <thread>

using platform::WaitableEvent;

TEST(WaitableEvent, ManualResetStaysSignalledAutoResetIsConsumed) {
    WaitableEvent manual(true, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    WaitableEvent automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(WaitableEvent, WaitForAnyReportsLowestSignalledIndexOrTimeout) {
    WaitableEvent first(true, false), second(true, false);
    std::array<WaitableEvent*, 2> list{&first, &second};
    EXPECT_EQ(platform::WaitForAny(list, 0), platform::kWaitTimeout);
    second.Set();
    EXPECT_EQ(platform::WaitForAny(list, 0), 1);
    first.Set();
    EXPECT_EQ(platform::WaitForAny(list, 0), 0);
    // An empty list has nothing that could be signalled, so it counts as a failure and not as a
    // timeout.
    EXPECT_EQ(platform::WaitForAny({}, 0), platform::kWaitFailed);
}

TEST(WaitableEvent, WaitForAnyWakesWhenAnotherThreadSignals) {
    WaitableEvent stop(true, false), data(false, false);
    std::array<WaitableEvent*, 2> list{&stop, &data};
    // The signal may come before or during the wait; it stays set until consumed, so both orders
    // end the wait.
    std::thread signaller([&] { data.Set(); });
    EXPECT_EQ(platform::WaitForAny(list, platform::kInfinite), 1);
    signaller.join();
    EXPECT_FALSE(data.IsSet()) << "an auto-reset event is consumed by the wait that saw it";
}
