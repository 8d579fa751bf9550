#pragma once
// LineKeeper: what the main window does when its port's device goes away. The port is closed at
// once, the user is told which port went away and why (the status line and a monitor row, never a
// modal box, never the terminal's screen, which belongs to the device), and, while reconnecting is
// on, it waits for the same device and reopens the port with the same settings when it is back, also
// under another name (ttyUSB0 -> ttyUSB1), known by its stable identity.
//
// Waiting costs nothing while the device is absent: only the hot-plug notifier wakes it, and for a
// line with no device behind it (a pty, a link to one outside the device folder) a watch on the
// folder of its path: a link made again there, or a pty's node of that name. A link left behind is
// not followed to a new pty of its old number, which belongs to whoever got it. While the device is there but
// cannot be opened (permission denied, busy) it tries again once a second.
//
// A network port is tried off the GUI thread: a server that drops every SYN keeps each try waiting for
// seconds, and the user's input must not wait with it. Only the user's own "Open Port" waits there.
//
// The buttons while it waits: the port is closed, so "Open Port" reads as ever; it tries the awaited
// device at once and, failing, shows the error as any failed open does and keeps waiting. "Close Port"
// stays usable and stops the waiting. Picking another port in the port box stops it too.
//
// Threading: GUI thread only.

#include "platform/discovery/port_discovery.h"
#include "qtsupport/hotplug_notifier.h"
#include "serial/com_port.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

class LineKeeper : public QObject {
    Q_OBJECT
  public:
    explicit LineKeeper(TCustomComPort& port);
    ~LineKeeper() override;

    bool Reconnect() const { return reconnect_; }
    void SetReconnect(bool on) { reconnect_ = on; }
    bool Waiting() const { return waiting_; }
    // Whether it tries again on a timer: the device is there but refused the last try.
    bool Polling() const { return retry_.isActive(); }
    // What the status line shows now; empty when there is nothing to say.
    const QString& StatusText() const { return status_; }
    // Attempts to reopen since the program started (for benchmarks: each one is a wake-up).
    long Attempts() const { return attempts_; }

    // The status line's new text (empty: clear it), and the whole story for its tool tip.
    std::function<void(const QString& text, const QString& detail)> OnStatus;
    // A row for the monitor: something happened to the line.
    std::function<void(const QString&)> OnEvent;
    // The device came back under another name and the port was renamed: refresh what shows it.
    std::function<void()> OnPortRenamed;
    // Waiting began or ended.
    std::function<void()> OnWaitingChanged;

    // What the status line says of the wait after a try that failed with the system error `error`
    // (0 or ENOENT: the device is not there).
    static QString WaitingText(const QString& device, int error);

    // The port opened, by whoever: learns which device it is, and ends a wait.
    void PortOpened();
    // The port's device went away (its OnDeviceLost): closes the port, tells, and waits if asked to.
    void DeviceLost();
    // The user asked to open while waiting: one try now. A failure raises EComPort as any failed
    // open does, and the waiting goes on.
    void OpenNow();
    // The user gave up on the device.
    void StopWaiting();

  private:
    void TryReopen();
    // Connects to a network port on a thread of its own; NetworkTryEnded opens on what it made.
    struct NetworkTry;
    void StartNetworkTry(const std::string& portName);
    void NetworkTryEnded();
    void AbandonNetworkTry();
    // The awaited device's current port name, when it is present.
    bool FindDevice(std::string& portName) const;
    void MoveTo(const std::string& portName);
    void ShowWaiting(int error);
    void SetWaiting(bool waiting);
    void WatchPath();
    void SetStatus(const QString& text, const QString& detail = {});
    QString Shown(const std::string& portName) const;
    QString RemovedText() const;

    TCustomComPort& port_;
    bool reconnect_ = true;
    bool waiting_ = false;
    long attempts_ = 0;
    std::string lostName_;    // the port's name when the device went away
    std::string description_; // what the device is, as the port list describes it
    platform::DeviceIdentity identity_;
    QString lossText_;
    bool hungUp_ = false; // the node was still there when the line went away
    QString status_;
    QTimer retry_;
    std::shared_ptr<qtsupport::HotplugNotifier> hotplug_;
    std::unique_ptr<qtsupport::HotplugNotifier> pathWatch_;
    std::shared_ptr<NetworkTry> networkTry_; // the try under way, if any
};
