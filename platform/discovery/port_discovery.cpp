#include "platform/discovery/port_discovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// The last name of the path a symbolic link points at ("../../bus/usb-serial" gives "usb-serial").
std::string LinkName(const std::string& link) {
    char target[4096];
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    std::string_view text(target, static_cast<std::size_t>(length));
    std::size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// A small sysfs attribute, without its trailing line end; empty when unreadable.
std::string ReadAttribute(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return {};
    char buffer[256];
    ssize_t length = ::read(descriptor, buffer, sizeof buffer);
    ::close(descriptor);
    std::string text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The USB device a tty's hardware belongs to (the folder holding idVendor), or empty for other buses.
std::string UsbDeviceAbove(std::string device, const std::string& root) {
    for (int depth = 0; depth < 8 && device.size() > root.size() && device.starts_with(root); ++depth) {
        struct stat info {};
        if (::stat((device + "/idVendor").c_str(), &info) == 0) return device;
        device.resize(device.rfind('/'));
    }
    return {};
}

// The USB interface's number ("00") on the way from the tty's hardware up to the USB device.
std::string InterfaceNumber(std::string device, const std::string& usbDevice) {
    while (device.size() > usbDevice.size()) {
        std::string number = ReadAttribute(device + "/bInterfaceNumber");
        if (!number.empty()) return number;
        device.resize(device.rfind('/'));
    }
    return {};
}

// The name of the link in folder that leads to the same node as devicePath, or empty.
std::string LinkTo(const std::string& folder, const std::string& devicePath) {
    const std::string node = RealPath(devicePath);
    if (node.empty()) return {};
    struct CloseFolder {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseFolder> links(::opendir(folder.c_str()));
    if (!links) return {};
    while (const dirent* entry = ::readdir(links.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (RealPath(folder + "/" + name) == node) return name;
    }
    return {};
}

void DescribeUsb(SerialPortInfo& port, const std::string& device, const std::string& usbDevice) {
    const std::string serial = ReadAttribute(usbDevice + "/serial");
    const std::string vendor = ReadAttribute(usbDevice + "/idVendor");
    const std::string product = ReadAttribute(usbDevice + "/idProduct");
    std::string model = ReadAttribute(usbDevice + "/product");
    if (model.empty()) model = ReadAttribute(usbDevice + "/manufacturer");
    if (model.empty()) model = vendor + ":" + product;
    port.description = serial.empty() ? model : model + " (" + serial + ")";
    if (!serial.empty())
        port.identity.usbSerial =
            vendor + ":" + product + ":" + serial + ":" + InterfaceNumber(device, usbDevice);
}

// Serial-core puts "port" and "ctrl" devices of the serial-base bus between the tty and the hardware
// (kernels since about 6.5); the driver worth naming sits above them.
std::string DriverBehind(std::string device, const std::string& root) {
    for (int depth = 0; depth < 16 && device.size() > root.size() && device.starts_with(root); ++depth) {
        if (LinkName(device + "/subsystem") != "serial-base") return LinkName(device + "/driver");
        device.resize(device.rfind('/'));
    }
    return {};
}

} // namespace

std::string DeviceIdentity::Text() const {
    if (!byId.empty()) return byId;
    if (!usbSerial.empty()) return usbSerial;
    return byPath;
}

bool SameDevice(const DeviceIdentity& left, const DeviceIdentity& right) {
    if (!left.usbSerial.empty() && !right.usbSerial.empty()) return left.usbSerial == right.usbSerial;
    if (!left.byId.empty() && !right.byId.empty()) return left.byId == right.byId;
    if (!left.byPath.empty() && !right.byPath.empty()) return left.byPath == right.byPath;
    return false;
}

bool PortNameLess(std::string_view left, std::string_view right) {
    std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        char a = LowerAscii(left[i]);
        char b = LowerAscii(right[i]);
        if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    }
    if (left.size() != right.size()) return left.size() < right.size();
    return left < right;
}

std::vector<SerialPortInfo> DiscoverSerialPorts(const std::string& sysfsRoot, const std::string& devFolder) {
    const std::string classFolder = sysfsRoot + "/class/tty";
    struct CloseFolder {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    std::unique_ptr<DIR, CloseFolder> folder(::opendir(classFolder.c_str()));
    if (!folder)
        throw std::system_error(std::error_code(errno, std::generic_category()), "reading " + classFolder);
    const std::string root = RealPath(sysfsRoot);

    std::vector<SerialPortInfo> ports;
    for (;;) {
        errno = 0; // readdir reports its errors only through errno
        const dirent* entry = ::readdir(folder.get());
        if (!entry) break;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string tty = classFolder + "/" + name;
        // Only a tty with hardware has a device link: consoles, ptmx and pseudo-terminals have none.
        std::string device = RealPath(tty + "/device");
        if (device.empty()) continue;
        // A legacy port that the kernel registered without finding a UART reports type 0 (unknown).
        if (ReadAttribute(tty + "/type") == "0") continue;
        SerialPortInfo port{name, DriverBehind(device, root), {}, {}};
        if (std::string usbDevice = UsbDeviceAbove(device, root); !usbDevice.empty())
            DescribeUsb(port, device, usbDevice);
        const std::string node = devFolder + "/" + name;
        port.identity.byId = LinkTo(devFolder + "/serial/by-id", node);
        port.identity.byPath = LinkTo(devFolder + "/serial/by-path", node);
        // Without udev the hardware's place in sysfs stands for by-path; a usb-serial port's own
        // folder carries the tty's name, so its parent (the interface) is the place.
        if (port.identity.byPath.empty()) {
            std::string place = device.substr(root.size());
            if (place.ends_with("/" + name)) place.resize(place.size() - name.size() - 1);
            port.identity.byPath = place;
        }
        ports.push_back(std::move(port));
    }
    if (errno != 0)
        throw std::system_error(std::error_code(errno, std::generic_category()), "reading " + classFolder);
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return PortNameLess(a.name, b.name); });
    return ports;
}

} // namespace platform
