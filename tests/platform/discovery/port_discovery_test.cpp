/*
 * Runs port discovery on a made-up sysfs tree and checks which ttys count as serial ports, which
 * driver they are given, how they are sorted and how a device is recognised again. FakeSysfs
 * builds devices and their class/tty links, DiscoverSerialPorts reads them from the given root,
 * and a second folder can take the place of the device folder for by-id links. PortNameLess and
 * SameDevice, which decide order and identity, also have tables of their own.
 */
#include "platform/discovery/port_discovery.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

using platform::DiscoverSerialPorts;
using platform::PortNameLess;

namespace fs = std::filesystem;

TEST(PortDiscovery, FindsRealSerialDevicesWithTheirDriversSortedIgnoringCase) {
    FakeSysfs sysfs;
    // A legacy UART behind serial-base port and ctrl devices, as newer kernels build it.
    sysfs.Device("pnp0/00:00", "pnp", "serial");
    sysfs.Device("pnp0/00:00/00:00:0", "serial-base", "ctrl");
    // Neither the port nor the ctrl device has a driver link, so the expected "serial" must be
    // found by climbing to 00:00.
    sysfs.Tty("ttyS0", sysfs.Device("pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port"), "4");
    // Placeholders the kernel registers without a UART.
    fs::path placeholders = sysfs.Device("platform/serial8250", "platform", "serial8250");
    // These have a device and a driver like a real port; the type of 0 is what excludes them.
    sysfs.Tty("ttyS1", placeholders, "0");
    sysfs.Tty("ttyS2", placeholders, "0");
    // USB adapters.
    sysfs.Device("pci0000:00/usb1/1-1/1-1:1.0", "usb", "ftdi_sio_interface");
    // Both this device and its parent interface have a driver. The nearer one, ftdi_sio, is
    // expected, not ftdi_sio_interface.
    sysfs.Tty("ttyUSB10", sysfs.Device("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB10", "usb-serial", "ftdi_sio"));
    sysfs.Tty("ttyUSB2", sysfs.Device("pci0000:00/usb1/1-2/1-2:1.0/ttyUSB2", "usb-serial", "cp210x"));
    sysfs.Tty("ttyACM0", sysfs.Device("pci0000:00/usb1/1-3/1-3:1.0", "usb", "cdc_acm"));
    // The lower-case name tests the sorting: by plain bytes it would come last, after ttyUSB2, but
    // it belongs between ttyACM0 and ttyAMA0.
    sysfs.Tty("ttyacm1", sysfs.Device("pci0000:00/usb1/1-4/1-4:1.0", "usb", "cdc_acm"));
    // A platform UART linked straight to its device, as older kernels do, without a type attribute.
    sysfs.Tty("ttyAMA0", sysfs.Device("platform/fe201000.serial", "amba", "uart-pl011"));
    // Virtual terminals.
    for (const char* name : {"console", "ptmx", "tty0", "tty1"})
        sysfs.Tty(name, {});

    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& port : DiscoverSerialPorts(sysfs.Root()))
        found.emplace_back(port.name, port.driver);
    // Digits are compared as characters, so ttyUSB10 comes before ttyUSB2.
    std::vector<std::pair<std::string, std::string>> expected{
        {"ttyACM0", "cdc_acm"}, {"ttyacm1", "cdc_acm"},   {"ttyAMA0", "uart-pl011"},
        {"ttyS0", "serial"},    {"ttyUSB10", "ftdi_sio"}, {"ttyUSB2", "cp210x"},
    };
    EXPECT_EQ(found, expected);
}

TEST(PortDiscovery, AMachineWithoutSerialHardwareGivesAnEmptyList) {
    FakeSysfs sysfs;
    for (const char* name : {"console", "ptmx", "tty0"})
        sysfs.Tty(name, {});
    // The tty class exists but holds no hardware, which is an ordinary result and not an error.
    EXPECT_TRUE(DiscoverSerialPorts(sysfs.Root()).empty());
}

TEST(PortDiscovery, AMissingTtyClassIsAnError) {
    TemporaryFolder empty;
    // Caught by hand rather than with EXPECT_THROW because the error code is checked too.
    try {
        DiscoverSerialPorts(empty.Path().string());
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST(PortDiscovery, NamesSortWithoutRegardToCase) {
    struct Case {
        const char* left;
        const char* right;
        bool less;
    } cases[] = {
        {"COM1", "COM10", true},   {"COM10", "COM2", true},
        {"com10", "COM2", true},   {"COM2", "com10", false},
        {"ttyS1", "TTYS1", false}, {"TTYS1", "ttyS1", true}, // equal but for case: bytes decide
        {"COM1", "COM1", false},
    };
    // Equal names must give false in both directions, as std::sort needs a strict order. For names
    // equal but for case, 'T' (0x54) sorts before 't' (0x74), which keeps the order definite.
    for (const Case& row : cases)
        EXPECT_EQ(PortNameLess(row.left, row.right), row.less) << row.left << " < " << row.right;
}

TEST(PortDiscovery, DescribesUsbAdaptersAndKnowsThemByIdentityWhateverTheirName) {
    FakeSysfs sysfs;
    TemporaryFolder dev;
    sysfs.UsbAdapter("ttyUSB0", "1-1", "A50285BI");
    sysfs.UsbAdapter("ttyUSB1", "1-2", "", "USB-Serial Controller"); // no serial number
    sysfs.Tty("ttyS0", sysfs.Device("pnp0/00:00", "pnp", "serial"), "4");
    // udev's links, where it runs: by-id for the adapter with a serial number.
    fs::create_directories(dev.Path() / "serial/by-id");
    WriteWholeFile(dev.File("ttyUSB0"), "");
    // The target is relative to serial/by-id, so two steps up lead to ttyUSB0 in the device
    // folder.
    fs::create_symlink("../../ttyUSB0",
                       dev.Path() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

    const auto ports = DiscoverSerialPorts(sysfs.Root(), dev.Path().string());
    // The indexes below rely on the sorted order ttyS0, ttyUSB0, ttyUSB1, so a wrong count has to
    // end the test here.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "ttyS0");
    EXPECT_EQ(ports[0].description, "");
    EXPECT_EQ(ports[0].identity.byPath, "/devices/pnp0/00:00");
    EXPECT_EQ(ports[1].description, "FT232R USB UART (A50285BI)");
    EXPECT_EQ(ports[1].identity.usbSerial, "0403:6001:A50285BI:00");
    EXPECT_EQ(ports[1].identity.byId, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(ports[1].identity.byPath, "/devices/pci0000:00/usb1/1-1/1-1:1.0");
    EXPECT_EQ(ports[2].description, "USB-Serial Controller");
    // Without a serial number this part stays empty instead of being built from the product alone,
    // which two adapters of one model would share.
    EXPECT_EQ(ports[2].identity.usbSerial, "");
    EXPECT_EQ(ports[2].identity.byPath, "/devices/pci0000:00/usb1/1-2/1-2:1.0");

    // The same adapter back under another name, before udev (if any) made its link again.
    sysfs.RemoveUsbAdapter("ttyUSB0", "1-1");
    // Another name and another USB port, so neither can give the match; the old by-id link still
    // points to ttyUSB0.
    sysfs.UsbAdapter("ttyUSB3", "1-4", "A50285BI");
    const auto replugged = DiscoverSerialPorts(sysfs.Root(), dev.Path().string());
    ASSERT_EQ(replugged.back().name, "ttyUSB3");
    EXPECT_TRUE(platform::SameDevice(ports[1].identity, replugged.back().identity));
    // The second adapter has no serial number and no by-id name, which leaves the paths, and 1-2
    // is not 1-4.
    EXPECT_FALSE(platform::SameDevice(ports[2].identity, replugged.back().identity));
}

TEST(PortDiscovery, IdentitiesCompareByTheStrongestPartBothHave) {
    using platform::DeviceIdentity;
    // The strings are the USB serial part, the by-id name and the path, strongest first. The first
    // part that both sides have decides alone, even when a weaker one disagrees. Two empty
    // identities are not the same device, or unknown ports would match each other.
    struct Row {
        const char* title;
        DeviceIdentity left, right;
        bool same;
    } rows[] = {
        {"serial numbers decide over paths", {"v:p:A:00", "", "/1-1"}, {"v:p:A:00", "", "/1-2"}, true},
        {"different serial numbers on one port", {"v:p:A:00", "", "/1-1"}, {"v:p:B:00", "", "/1-1"}, false},
        {"by-id when one has no serial part", {"", "usb-X", "/1-1"}, {"v:p:A:00", "usb-X", "/1-2"}, true},
        {"the path when nothing else", {"", "", "/1-1"}, {"", "", "/1-1"}, true},
        {"other path", {"", "", "/1-1"}, {"", "", "/1-2"}, false},
        {"nothing known", {}, {}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::SameDevice(row.left, row.right), row.same) << row.title;
}
