#include "app/line_keeper.h"

#include "app/program_text.h"
#include "platform/network/network_port_name.h"
#include "platform/network/open_serial_device.h"
#include "platform/runtime/device_tree.h"
#include "platform/runtime/system_error_text.h"
#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_error.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Port names are relative to the device folder; a full path below it is the same port.
std::string RelativeToDevices(const std::string& portName) {
    const std::string folder = platform::CurrentDeviceTree().devFolder + "/";
    return portName.starts_with(folder) ? portName.substr(folder.size()) : portName;
}

std::vector<platform::SerialPortInfo> PortsPresent() {
    const platform::DeviceTree& tree = platform::CurrentDeviceTree();
    try {
        return platform::DiscoverSerialPorts(tree.sysfsRoot, tree.devFolder);
    } catch (const std::system_error&) {
        return {};
    }
}

// Gone, or going: the open found no node, or a device that is being taken away.
bool Absent(int error) {
    return error == 0 || error == ENOENT || error == ENODEV || error == ENXIO || error == EIO;
}

// A network port has no node: it is always worth a try, the server answers or not.
bool NodeExists(const std::string& portName) {
    if (platform::IsNetworkPortName(portName)) return true;
    struct stat info {};
    return ::stat(platform::DevicePathForPort(portName).c_str(), &info) == 0;
}

// Where a link that leads nowhere points (a socat link left behind by its pty); empty for anything else.
std::string DanglingLinkTarget(const std::string& portName) {
    if (platform::IsNetworkPortName(portName) || NodeExists(portName)) return {};
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(platform::DevicePathForPort(portName), error);
    return error ? std::string() : target.string();
}

} // namespace

// Shared by the keeper and its connecting thread, which may outlive it.
struct LineKeeper::NetworkTry {
    std::mutex mutex;
    LineKeeper* keeper = nullptr; // null once the keeper gave up on this try
    std::unique_ptr<platform::SerialDevice> device;
    int error = 0;
};

LineKeeper::LineKeeper(TCustomComPort& port) : port_(port) {
    retry_.setInterval(1000);
    connect(&retry_, &QTimer::timeout, this, [this] { TryReopen(); });
}

LineKeeper::~LineKeeper() {
    AbandonNetworkTry();
}

QString LineKeeper::Shown(const std::string& portName) const {
    QString text = QString::fromStdString(portName);
    if (!description_.empty()) text += QStringLiteral(" (") + QString::fromStdString(description_) + u')';
    return text;
}

void LineKeeper::PortOpened() {
    const std::string name = RelativeToDevices(port_.Port());
    identity_ = {};
    description_.clear();
    for (const platform::SerialPortInfo& present : PortsPresent())
        if (present.name == name) {
            identity_ = present.identity;
            description_ = present.description;
        }
    if (!waiting_) {
        SetStatus({});
        return;
    }
    SetWaiting(false);
    const QString text =
        port_.Port() == lostName_
            ? ProgramText("%1 is back: reopened.").arg(Shown(lostName_))
            : ProgramText("%1 is back as %2: reopened.")
                  .arg(QString::fromStdString(lostName_), QString::fromStdString(port_.Port()));
    if (OnEvent) OnEvent(text);
    SetStatus(text);
}

void LineKeeper::DeviceLost() {
    lostName_ = port_.Port();
    // A node that is gone was unplugged; one still there hung up (a board resetting its USB port).
    hungUp_ = !platform::IsNetworkPortName(lostName_) && NodeExists(lostName_);
    if (platform::IsNetworkPortName(lostName_))
        lossText_ = ProgramText("%1 went away: the connection was closed.").arg(Shown(lostName_));
    else if (hungUp_)
        lossText_ = ProgramText("%1 went away: the line was hung up.").arg(Shown(lostName_));
    else
        lossText_ = RemovedText();
    try {
        port_.Close();
    } catch (const EComPort&) {
        // The line is gone already; closing lets go of what is left of it.
    }
    if (OnEvent) OnEvent(lossText_);
    if (!reconnect_) {
        SetStatus(lossText_);
        return;
    }
    SetWaiting(true);
    ShowWaiting(0);
    // It may be back already (a quick reset); look once the port's own notification has ended.
    QTimer::singleShot(0, this, [this] { TryReopen(); });
}

QString LineKeeper::RemovedText() const {
    return ProgramText("%1 went away: the device was removed.").arg(Shown(lostName_));
}

bool LineKeeper::FindDevice(std::string& portName) const {
    if (identity_.Empty()) {
        portName = lostName_;
        return NodeExists(lostName_);
    }
    for (const platform::SerialPortInfo& present : PortsPresent())
        if (platform::SameDevice(present.identity, identity_) && NodeExists(present.name)) {
            // Keep the form the user gave: a full path stays a full path.
            portName = RelativeToDevices(lostName_) == lostName_
                           ? present.name
                           : platform::CurrentDeviceTree().devFolder + "/" + present.name;
            return true;
        }
    return false;
}

void LineKeeper::MoveTo(const std::string& portName) {
    if (portName == port_.Port()) return;
    port_.SetPort(portName);
    if (OnPortRenamed) OnPortRenamed();
}

void LineKeeper::TryReopen() {
    if (!waiting_ || port_.Connected()) return;
    ++attempts_;
    // An unplugged adapter's line hangs up before the kernel takes its node away.
    if (hungUp_ && !NodeExists(lostName_)) {
        hungUp_ = false;
        lossText_ = RemovedText();
    }
    std::string portName;
    if (!FindDevice(portName)) {
        ShowWaiting(0);
        return;
    }
    MoveTo(portName);
    if (platform::IsNetworkPortName(portName)) {
        StartNetworkTry(portName);
        return;
    }
    try {
        port_.Open(); // its AfterOpen ends the wait
    } catch (const EComPort& error) {
        ShowWaiting(error.WinCode());
    }
}

void LineKeeper::StartNetworkTry(const std::string& portName) {
    if (networkTry_) return; // one at a time: the retry comes back while a try still waits
    networkTry_ = std::make_shared<NetworkTry>();
    networkTry_->keeper = this;
    std::thread([attempt = networkTry_, portName] {
        int error = 0;
        std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevice(portName, &error);
        std::lock_guard lock(attempt->mutex);
        attempt->device = std::move(device);
        attempt->error = error;
        // Only while the keeper still waits for it (so the program, and its queue, still live); the
        // engine's own hand-over, whose locks a race detector sees, carries it to the GUI thread.
        if (!attempt->keeper) return;
        platform::PostToUiThread([attempt] {
            LineKeeper* keeper = nullptr;
            {
                std::lock_guard keeperLock(attempt->mutex);
                keeper = attempt->keeper;
            }
            if (keeper) keeper->NetworkTryEnded();
        });
    }).detach();
}

void LineKeeper::NetworkTryEnded() {
    if (!networkTry_) return;
    std::unique_ptr<platform::SerialDevice> device;
    int error = 0;
    {
        std::lock_guard lock(networkTry_->mutex);
        device = std::move(networkTry_->device);
        error = networkTry_->error;
    }
    networkTry_.reset();
    if (!waiting_ || port_.Connected()) return;
    if (!device) {
        ShowWaiting(error);
        return;
    }
    try {
        port_.OpenOnDevice(std::move(device)); // its AfterOpen ends the wait
    } catch (const EComPort& failure) {
        ShowWaiting(failure.WinCode());
    }
}

void LineKeeper::AbandonNetworkTry() {
    const std::shared_ptr<NetworkTry> abandoned = std::exchange(networkTry_, nullptr);
    if (!abandoned) return;
    std::unique_ptr<platform::SerialDevice> made;
    {
        std::lock_guard lock(abandoned->mutex);
        abandoned->keeper = nullptr;
        made = std::move(abandoned->device);
    }
    // What the try made already is closed here; what it makes later, by its own thread.
}

void LineKeeper::OpenNow() {
    AbandonNetworkTry(); // the user's own open waits, and shows that it does
    std::string portName;
    if (FindDevice(portName)) MoveTo(portName);
    try {
        port_.Open();
    } catch (const EComPort& error) {
        ShowWaiting(error.WinCode());
        throw;
    }
}

void LineKeeper::StopWaiting() {
    if (!waiting_) return;
    SetWaiting(false);
    SetStatus(ProgramText("Stopped waiting for %1.").arg(QString::fromStdString(lostName_)));
}

QString LineKeeper::WaitingText(const QString& device, int error) {
    if (error == 0 || error == ENOENT)
        return ProgramText("Waiting for %1 to come back: not present.").arg(device);
    if (error == EACCES || error == EPERM)
        return ProgramText("Waiting for %1 to come back: permission denied. Join the dialout group "
                           "(sudo usermod -aG dialout $USER) and log in again.")
            .arg(device);
    if (error == EBUSY || error == EAGAIN)
        return ProgramText("Waiting for %1 to come back: busy, held by another process.").arg(device);
    return ProgramText("Waiting for %1 to come back: %2.")
        .arg(device, QString::fromLocal8Bit(platform::SystemErrorText(error).c_str()));
}

void LineKeeper::ShowWaiting(int error) {
    // Absent, the device announces its return; present but refused, nothing will: ask again. A node
    // that is there is never absent, whatever its open said (a pty's slave is refused until its
    // master unlocks it, and nothing tells of that).
    const bool absent = Absent(error) && !NodeExists(port_.Port());
    if (absent)
        retry_.stop();
    else if (!retry_.isActive())
        retry_.start();
    const QString device = QString::fromStdString(lostName_);
    // A device known by its identity is absent as a device; a bare link is what the user named.
    const std::string linkTarget =
        absent && identity_.Empty() ? DanglingLinkTarget(port_.Port()) : std::string();
    const QString waiting = !linkTarget.empty()
                                ? ProgramText("Waiting for %1 to come back: it led to %2, which went away.")
                                      .arg(device, QString::fromStdString(linkTarget))
                                : WaitingText(device, absent ? 0 : error);
    // The line under the lamps has room for two lines: the loss and the wait while the device is
    // absent, the wait alone once it is back but refused; the tool tip keeps both.
    const QString both = lossText_ + u' ' + waiting;
    SetStatus(absent ? both : waiting, both);
}

void LineKeeper::SetWaiting(bool waiting) {
    if (waiting == waiting_) return;
    waiting_ = waiting;
    if (waiting) {
        hotplug_ = qtsupport::HotplugNotifier::Shared();
        if (hotplug_)
            connect(hotplug_.get(), &qtsupport::HotplugNotifier::devicesChanged, this,
                    [this] { TryReopen(); });
        WatchPath();
    } else {
        retry_.stop();
        AbandonNetworkTry();
        if (hotplug_) disconnect(hotplug_.get(), nullptr, this, nullptr);
        hotplug_.reset();
        pathWatch_.reset();
    }
    if (OnWaitingChanged) OnWaitingChanged();
}

void LineKeeper::WatchPath() {
    // A line known by its identity is a device, and the hot-plug notifier tells of its return.
    if (!identity_.Empty() || platform::IsNetworkPortName(lostName_)) return;
    try {
        pathWatch_ = std::make_unique<qtsupport::HotplugNotifier>(
            platform::CreatePathHotplugMonitor(platform::DevicePathForPort(lostName_)));
    } catch (const std::system_error&) {
        return; // no inotify left: "Open Port" still reopens it
    }
    connect(pathWatch_.get(), &qtsupport::HotplugNotifier::devicesChanged, this, [this] { TryReopen(); });
}

void LineKeeper::SetStatus(const QString& text, const QString& detail) {
    status_ = text;
    if (OnStatus) OnStatus(text, detail.isEmpty() ? text : detail);
}
