#include "platform/port_discovery.h"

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
    char buffer[64];
    ssize_t length = ::read(descriptor, buffer, sizeof buffer);
    ::close(descriptor);
    std::string text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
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

std::vector<SerialPortInfo> DiscoverSerialPorts(const std::string& sysfsRoot) {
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
        ports.push_back({name, DriverBehind(device, root)});
    }
    if (errno != 0)
        throw std::system_error(std::error_code(errno, std::generic_category()), "reading " + classFolder);
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return PortNameLess(a.name, b.name); });
    return ports;
}

} // namespace platform
