/*
 * Builds a fake sysfs tree, runs port discovery on its root and compares the names and drivers
 * found. The cases differ in how a tty is linked to its device, since the driver name may sit on
 * that device or on one above it. The name comparison that gives the list its order is also tested
 * alone.
 */
#include "platform/port_discovery.h"
#include "tests/platform/fake_sysfs.h"
#include "tests/platform/temporary_folder.h"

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
    // The driver expected for ttyS0 is "serial", two levels up: the serial-base devices between
    // are passed over.
    sysfs.Tty("ttyS0", sysfs.Device("pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port"), "4");
    // Placeholders the kernel registers without a UART.
    fs::path placeholders = sysfs.Device("platform/serial8250", "platform", "serial8250");
    sysfs.Tty("ttyS1", placeholders, "0");
    sysfs.Tty("ttyS2", placeholders, "0");
    // USB adapters.
    sysfs.Device("pci0000:00/usb1/1-1/1-1:1.0", "usb", "ftdi_sio_interface");
    // Here the nearest device already names the driver, ftdi_sio; climbing on to the USB interface
    // would give ftdi_sio_interface instead.
    sysfs.Tty("ttyUSB10", sysfs.Device("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB10", "usb-serial", "ftdi_sio"));
    sysfs.Tty("ttyUSB2", sysfs.Device("pci0000:00/usb1/1-2/1-2:1.0/ttyUSB2", "usb-serial", "cp210x"));
    sysfs.Tty("ttyACM0", sysfs.Device("pci0000:00/usb1/1-3/1-3:1.0", "usb", "cdc_acm"));
    sysfs.Tty("ttyacm1", sysfs.Device("pci0000:00/usb1/1-4/1-4:1.0", "usb", "cdc_acm"));
    // A platform UART linked straight to its device, as older kernels do, without a type attribute.
    sysfs.Tty("ttyAMA0", sysfs.Device("platform/fe201000.serial", "amba", "uart-pl011"));
    // Virtual terminals.
    for (const char* name : {"console", "ptmx", "tty0", "tty1"})
        sysfs.Tty(name, {});

    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& port : DiscoverSerialPorts(sysfs.Root()))
        found.emplace_back(port.name, port.driver);
    // Ignoring case puts ttyacm1 before ttyAMA0, where plain byte order would do the reverse.
    // Digits compare as characters, so ttyUSB10 precedes ttyUSB2.
    std::vector<std::pair<std::string, std::string>> expected{
        {"ttyACM0", "cdc_acm"}, {"ttyacm1", "cdc_acm"},   {"ttyAMA0", "uart-pl011"},
        {"ttyS0", "serial"},    {"ttyUSB10", "ftdi_sio"}, {"ttyUSB2", "cp210x"},
    };
    EXPECT_EQ(found, expected);
}

TEST(PortDiscovery, AMachineWithoutSerialHardwareGivesAnEmptyList) {
    FakeSysfs sysfs;
    // The ttys exist but have no device behind them, so the result is an empty list and not the
    // error of the next test.
    for (const char* name : {"console", "ptmx", "tty0"})
        sysfs.Tty(name, {});
    EXPECT_TRUE(DiscoverSerialPorts(sysfs.Root()).empty());
}

TEST(PortDiscovery, AMissingTtyClassIsAnError) {
    TemporaryFolder empty;
    try {
        DiscoverSerialPorts(empty.Path().string());
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        // The system error code is kept, so a caller can tell a missing class folder from other
        // failures.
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
    // Equal names must give false in both directions, as sorting needs a strict order. For names
    // differing just in case, 'T' (0x54) is below 't' (0x74), so TTYS1 comes first.
    for (const Case& row : cases)
        EXPECT_EQ(PortNameLess(row.left, row.right), row.less) << row.left << " < " << row.right;
}
