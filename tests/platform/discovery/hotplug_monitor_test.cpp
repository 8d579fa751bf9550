/*
 * Checks that a hotplug monitor's descriptor becomes readable when device nodes appear, change or
 * go, and that TakeChanges() then empties it. The tests change a temporary device folder, poll the
 * descriptor and take the report before the next step, so that one change is not mistaken for
 * another.
 */
#include "platform/discovery/hotplug_monitor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_device_tree.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A timeout of 0 asks for the present state without waiting.
bool Readable(const platform::HotplugMonitor& monitor, int timeoutMs) {
    pollfd entry{monitor.Descriptor(), POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) == 1;
}

// Waits for the monitor to report, then takes what it reported.
bool Reports(platform::HotplugMonitor& monitor) {
    // 5 s is just the upper bound; poll returns with the first event.
    return Readable(monitor, 5000) && monitor.TakeChanges();
}

} // namespace

TEST(HotplugMonitor, ATestTreeIsWatchedThroughItsFolderAndReportsNodesComingAndGoing) {
    TestDeviceTree tree;
    testsupport::PtyPair line;
    auto monitor = platform::CreateHotplugMonitor(platform::CurrentDeviceTree());
    EXPECT_FALSE(Readable(*monitor, 0)) << "nothing happened yet";
    EXPECT_FALSE(monitor->TakeChanges());

    tree.Plug("ttyUSB0", line.slavePath(), "A50285BI");
    EXPECT_TRUE(Reports(*monitor)) << "plugged";
    EXPECT_FALSE(Readable(*monitor, 0)) << "all of it was taken";
    // An attribute change of the node itself, as udev's chmod after an add (a link's own times here).
    const std::string node = (fs::path(tree.DevFolder()) / "ttyUSB0").string();
    // The node is a link to the pty, so without AT_SYMLINK_NOFOLLOW the times of the pty outside
    // the watched folder would change instead.
    ASSERT_EQ(::utimensat(AT_FDCWD, node.c_str(), nullptr, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(Reports(*monitor)) << "attributes changed";
    tree.Unplug("ttyUSB0");
    EXPECT_TRUE(Reports(*monitor)) << "unplugged";
}

TEST(HotplugMonitor, LinkFoldersAreWatchedOnceTheyAppear) {
    TestDeviceTree tree;
    auto monitor = platform::CreateFolderHotplugMonitor(tree.DevFolder());
    const fs::path byId = fs::path(tree.DevFolder()) / "serial/by-id";
    fs::create_directories(byId);
    EXPECT_TRUE(Reports(*monitor)) << "serial folder made";
    // Two folders were made, so by-id may have added something after the first report; it is taken
    // here to leave the next report to the link.
    monitor->TakeChanges();
    fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_TRUE(Reports(*monitor)) << "link made inside serial/by-id";
}

TEST(HotplugMonitor, WritingToADeviceNodeIsNoChange) {
    TestDeviceTree tree;
    testsupport::PtyPair line;
    tree.Plug("ttyUSB0", line.slavePath(), "A50285BI");
    // Made after the plug, which therefore is not reported.
    auto monitor = platform::CreateFolderHotplugMonitor(tree.DevFolder());
    WriteWholeFile((fs::path(tree.DevFolder()) / "ttyUSB0").string(), "data");
    // Silence can only be shown by waiting a while; 100 ms bounds the cost.
    EXPECT_FALSE(Readable(*monitor, 100));
}

TEST(HotplugMonitor, AMissingDeviceFolderIsAnError) {
    EXPECT_THROW(platform::CreateFolderHotplugMonitor("/nonexistent/pelmora-dev"), std::system_error);
}

// Without udevd no event comes, but the monitor can be made; where udevd runs this is the machine's.
TEST(HotplugMonitor, LibudevsMonitorCanBeSetUp) {
    auto monitor = platform::CreateUdevHotplugMonitor();
    EXPECT_GE(monitor->Descriptor(), 0);
}
