#include "platform/network/open_serial_device.h"

#include "platform/device/comm_driver.h"
#include "platform/device/termios_transport.h"
#include "platform/network/network_transport.h"
#include "platform/runtime/device_tree.h"
#include "platform/runtime/unique_fd.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "COMn" with n >= 1, any letter case, as Windows spells its ports: the number, else 0.
unsigned ComPortNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 12) return 0;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    unsigned number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return number;
}

} // namespace

std::string DevicePathForPort(const std::string& portName) {
    if (!portName.empty() && portName.front() == '/') return portName;
    const std::string& folder = CurrentDeviceTree().devFolder;
    if (unsigned number = ComPortNumber(portName); number >= 1)
        return folder + "/ttyS" + std::to_string(number - 1);
    return folder + "/" + portName;
}

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& portName, int* error) {
    if (IsNetworkPortName(portName)) return OpenNetworkDevice(portName, error);
    auto fail = [error](int failure) -> std::unique_ptr<SerialDevice> {
        if (error) *error = failure;
        return nullptr;
    };
    const std::string path = DevicePathForPort(portName);
    // Refuse files, FIFOs and directories before opening: opening a FIFO has effects of its own.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(errno);
    if (!S_ISCHR(info.st_mode)) return fail(ENOTTY);
    // Non-blocking, so the open does not wait for carrier; no controlling tty, so the line cannot
    // signal this process.
    UniqueFd tty(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!tty.valid()) return fail(errno);
    if (!::isatty(tty.get())) return fail(ENOTTY);
    // Two programs never share a line: the advisory lock catches every second opener (TIOCEXCL
    // alone does not stop root).
    if (::flock(tty.get(), LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(tty.get(), TIOCEXCL) != 0) return fail(errno);
    std::unique_ptr<TermiosTransport> transport = TermiosTransport::Adopt(std::move(tty), error);
    if (!transport) return nullptr;
    return CommDriver::Create(std::move(transport), error);
}

} // namespace platform
