#pragma once
// TCustomComPort, the serial port object: names a device, holds its line settings, opens and closes
// it, drives the output lines, reports line status and queue counts, and tells its links and event
// handlers about all of it. TComPort is the class the program uses.
//
// Threading: the UI thread creates, opens, closes and destroys a port and changes its settings. While
// the port's event thread waits for device events, the UI thread may still call any line-control,
// status, read or write operation; no lock is taken, the device serialises its calls. The link list is
// changed on the UI thread only. Handlers and link callbacks run where the sync method puts them:
// on the UI thread under smThreadSync and smWindowSync, on the event thread under smNone.

#include "platform/device/serial_device.h"
#include "platform/runtime/component.h"
#include "platform/runtime/message_window.h"
#include "platform/store/registry_store.h"
#include "serial/com_async.h"
#include "serial/com_error.h"
#include "serial/com_link.h"
#include "serial/com_settings.h"
#include "serial/com_storage.h"
#include "serial/com_types.h"
#include "serial/com_write_order.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class IniFile;
class Registry;
} // namespace platform
class TComThread;

class TCustomComPort : public platform::TComponent {
  public:
    // Opens the device of a port name; null with *error set (errno) when it cannot.
    using TDeviceOpener =
        std::function<std::unique_ptr<platform::SerialDevice>(const std::string& portName, int* error)>;
    // Runs the port setup dialog on a port; installed by the controls layer.
    using TSetupDialog = std::function<void(TCustomComPort& port)>;

    explicit TCustomComPort(platform::TComponent* owner = nullptr);
    // Closes the port first. A class that overrides CreateHandle, DestroyHandle or the Do operations
    // closes in its own destructor, while its overrides still run.
    ~TCustomComPort() override;
    std::string ClassName() const override { return "TCustomComPort"; }

    // --- Opening and closing
    void Open();
    // Open, on a device opened already (a network port connected off the UI thread, so that the wait
    // holds nothing); the port's name is not opened again.
    void OpenOnDevice(std::unique_ptr<platform::SerialDevice> device);
    void Close();
    bool Connected() const { return connected_; }
    // While designing or loading only stores the value; otherwise opens or closes.
    void SetConnected(bool value);
    // Opens the port when Connected was stored true; a failure goes to the application's handler.
    void Loaded() override;

    // --- Line settings: each change reaches an open device at once unless an update is pending.
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate value);
    // Used only while BaudRate is brCustom.
    int32_t CustomBaudRate() const { return customBaudRate_; }
    void SetCustomBaudRate(int32_t value);
    const std::string& Port() const { return port_; }
    // A different name reopens an open port.
    void SetPort(const std::string& value);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits value);
    bool DiscardNull() const { return discardNull_; }
    void SetDiscardNull(bool value);
    char EventChar() const { return eventChar_; }
    void SetEventChar(char value);

    TComParity& Parity() { return *parity_; }
    const TComParity& Parity() const { return *parity_; }
    TComFlowControl& FlowControl() { return *flowControl_; }
    const TComFlowControl& FlowControl() const { return *flowControl_; }
    TComTimeouts& Timeouts() { return *timeouts_; }
    const TComTimeouts& Timeouts() const { return *timeouts_; }
    TComBuffer& Buffer() { return *buffer_; }
    const TComBuffer& Buffer() const { return *buffer_; }
    // Copy the given object into the port's own and apply its group once.
    void SetParity(const TComParity& value);
    void SetFlowControl(const TComFlowControl& value);
    void SetTimeouts(const TComTimeouts& value);
    void SetBuffer(const TComBuffer& value);

    // Batches setting changes: nothing reaches the device until the outermost EndUpdate, which
    // applies queue sizes, control block and timeouts.
    void BeginUpdate();
    void EndUpdate();

    // --- Settings persistence: the groups in StoredProps go to an INI file (location: its file name,
    // used unchanged) or the registry store (location: root name, backslash, key path; the port's Name
    // is appended). Failures raise code 16 (store) or 17 (load). A load runs inside BeginUpdate and
    // EndUpdate, so an open device gets the loaded settings once.
    TStoredProps StoredProps() const { return storedProps_; }
    void SetStoredProps(TStoredProps value) { storedProps_ = value; }
    void StoreSettings(TStoreType storeType, const std::string& location);
    void LoadSettings(TStoreType storeType, const std::string& location);
    // Where the registry store keeps its databases; the user's and machine's folders unless set.
    void SetRegistryStoreFolders(const platform::RegistryFolders& folders) { registryFolders_ = folders; }
    platform::RegistryFolders RegistryStoreFolders() const;

    // --- Event settings. Events takes effect at the next open; SyncMethod and EventThreadPriority
    // refuse a change while open (code 14).
    TComEvents Events() const { return events_; }
    void SetEvents(TComEvents value) { events_ = value; }
    TSyncMethod SyncMethod() const { return syncMethod_; }
    void SetSyncMethod(TSyncMethod value);
    TThreadPriority EventThreadPriority() const { return eventThreadPriority_; }
    void SetEventThreadPriority(TThreadPriority value);
    // False while a link with OnRxBuf is registered; setting it then raises code 22.
    bool TriggersOnRxChar() const { return hasLink_ ? false : triggersOnRxChar_; }
    void SetTriggersOnRxChar(bool value);

    // --- Line control: raise on failure, also on a closed port (the device call fails there).
    void SetDTR(bool on);
    void SetRTS(bool on);
    void SetBreak(bool on);
    // On: transmission goes on as after a received XON; off: as after an XOFF.
    void SetXonXoff(bool on);
    // Sends one byte ahead of any pending output.
    void TransmitChar(char character);
    // Purges the input and/or output queue; with neither it still asks the device (flags 0).
    void ClearBuffer(bool input, bool output);

    // --- Status. Each of InputCount, OutputCount, StateFlags and LastErrors clears the device's
    // pending line errors; only LastErrors reports them. A lost device is no pending error but a state:
    // LastErrors reports ceIO on every call until Close.
    int32_t InputCount();
    int32_t OutputCount();
    TComSignals Signals();
    TComStateFlags StateFlags();
    TComErrors LastErrors();
    // True from the moment the engine learns that the device went away (a status query or the event
    // thread saw it) until Close. Safe from any thread.
    bool DeviceLost() const { return deviceLost_.load(); }

    // --- Links, in registration order; the port never frees them.
    void RegisterLink(TComLink* link);
    void UnRegisterLink(TComLink* link);
    // True when some registered link has OnRxBuf assigned.
    bool HasLink() const;
    void NotifyLink(TComLinkEvent event);
    void SendSignalToLink(TComLinkEvent event, bool on);
    void TxNotifyLink(const char* buffer, int32_t count);

    // --- Open and close notifications, in the order Open and Close make them.
    void CallBeforeOpen();
    void CallAfterOpen();
    void CallBeforeClose();
    void CallAfterClose();
    // Open: reports each input line's level in turn; close: tells the links all three off, then the
    // handlers.
    void CheckSignals(bool open);
    // --- The dispatch of one device event each (com_dispatch.cpp), called by the event thread's batch.
    void CallError();
    // The receive path: one read of everything waiting, one buffer for every receiver.
    void CallRxChar();
    void CallTxEmpty();
    void CallBreak();
    void CallRing();
    void CallCTSChange();
    void CallDSRChange();
    void CallRxFlag();
    void CallRLSDChange();
    void CallRx80Full();
    // The loss of the device, once per loss, right after OnError(ceIO): the links' OnDeviceLost in
    // registration order, then the port's. A handler may close the port.
    void CallDeviceLost();
    // The device reported its line gone: announced here unless the error's dispatch already did.
    void CallLineLost();
    // The procedure of the hidden window under smWindowSync: one message per device event.
    intptr_t WindowMethod(const platform::Message& message);

    // --- Reading and writing (com_async.cpp). Every count is bytes. A start returns at once with what
    // was transferred so far; the caller's buffer (or text) is in use until WaitForAsync has returned.
    // WaitForAsync blocks the calling thread until the transfer ended and tells the links of it, on
    // that thread. A null record raises code 4; a failed start or transfer code 2 (write) or 3 (read).
    int32_t WriteAsync(const void* buffer, int32_t count, PAsync& async);
    int32_t WriteStrAsync(const std::string& text, PAsync& async);
    int32_t ReadAsync(void* buffer, int32_t count, PAsync& async);
    // Sizes text to count and reads into it; count 0 or less starts nothing.
    int32_t ReadStrAsync(std::string& text, int32_t count, PAsync& async);
    int32_t WaitForAsync(PAsync& async);
    // Blocking forms: a start and its wait on a private record.
    int32_t Write(const void* buffer, int32_t count);
    int32_t WriteStr(const std::string& text);
    int32_t Read(void* buffer, int32_t count);
    // Cuts text to the count read.
    int32_t ReadStr(std::string& text, int32_t count);
    // Whether the transfer has ended, without waiting (code 6 when its status cannot be fetched).
    bool IsAsyncCompleted(PAsync async);
    // Ends every pending read and write on the device (code 5 on failure).
    void AbortAllAsync();
    // For a port without an event thread (code 20 otherwise): waits up to timeoutMs (negative: without
    // limit) for one of events, or until stopEvent (may be null) is signalled, and replaces events with
    // those that occurred (empty after a time-out or a stop). Code 21 when the wait cannot be made.
    void WaitForEvent(TComEvents& events, platform::WaitableEvent* stopEvent, int32_t timeoutMs);

    // Runs the installed setup dialog on this port; does nothing without one.
    void ShowSetupDialog();
    // Installs the dialog ShowSetupDialog runs and returns the previous one.
    static TSetupDialog SetSetupDialogHook(TSetupDialog dialog);

    // --- The device: the open one, or the invalid device (every call fails with EBADF) while closed.
    platform::SerialDevice& Device() const;
    // How CreateHandle opens a device by name; an empty opener restores platform::OpenSerialDevice.
    void SetDeviceOpener(TDeviceOpener opener);

    // --- Event handlers; each gets the port first.
    TNotifyEvent OnAfterOpen;
    TNotifyEvent OnAfterClose;
    TNotifyEvent OnBeforeOpen;
    TNotifyEvent OnBeforeClose;
    TRxCharEvent OnRxChar;
    TRxBufEvent OnRxBuf;
    TNotifyEvent OnTxEmpty;
    TNotifyEvent OnBreak;
    TNotifyEvent OnRing;
    TComSignalEvent OnCTSChange;
    TComSignalEvent OnDSRChange;
    TComSignalEvent OnRLSDChange;
    TNotifyEvent OnRxFlag;
    TComErrorEvent OnError;
    TNotifyEvent OnRx80Full;
    TNotifyEvent OnDeviceLost;

  protected:
    friend class TComTimeouts;
    friend class TComFlowControl;
    friend class TComParity;
    friend class TComBuffer;

    // The work of StoreSettings and LoadSettings on an opened store.
    virtual void StoreRegistry(platform::Registry& registry);
    virtual void StoreIniFile(platform::IniFile& iniFile);
    virtual void LoadRegistry(platform::Registry& registry);
    virtual void LoadIniFile(platform::IniFile& iniFile);

    // Opens the device named by Port (code 1 with the system error when it cannot).
    virtual void CreateHandle();
    // Closes the device if one is open.
    virtual void DestroyHandle();
    // Queue sizes, control block, timeouts, in this order; stops at the first failure.
    virtual void SetupComPort();
    // Each does nothing unless the port is connected, no update is pending and the port is neither
    // designing nor loading.
    virtual void ApplyDCB();
    virtual void ApplyTimeouts();
    virtual void ApplyBuffer();

    // Open creates the event thread when Events is not empty (with the hidden window first under
    // smWindowSync) and sets the thread-created flag; Close frees it while the flag is set: stops it and
    // waits for it while serving what it hands to the UI thread, then destroys the window.
    virtual void CreateEventThread();
    virtual void DestroyEventThread();
    // Waits for an orphaned event thread to end; not from that thread itself.
    void JoinOrphanedEventThread();
    bool ThreadCreated() const { return threadCreated_; }

    virtual void DoAfterClose();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoBeforeOpen();
    virtual void DoRxChar(int32_t count);
    virtual void DoRxBuf(const char* buffer, int32_t count);
    virtual void DoTxEmpty();
    virtual void DoBreak();
    virtual void DoRing();
    virtual void DoRxFlag();
    virtual void DoCTSChange(bool on);
    virtual void DoDSRChange(bool on);
    virtual void DoError(TComErrors errors);
    virtual void DoRLSDChange(bool on);
    virtual void DoRx80Full();
    virtual void DoDeviceLost();

    bool threadCreated_ = false;

    // Calls visit for each registered link in registration order, safe against callbacks that change
    // the list.
    template <typename Visit> void ForEachLink(Visit&& visit);

  private:
    friend class TComThread;

    // True while the event thread that was created as number `serial` may still hand events over:
    // false once Close has begun (or the thread is being stopped), so a batch stops at its next event.
    bool DispatchesFor(uint32_t serial) const {
        return !closing_.load() && eventThreadSerial_.load() == serial;
    }

    // Counts opens and closes: a transfer or notification that finds another number than it started
    // with belongs to a port that was closed meanwhile (by a handler, or by a click a handler's event
    // processing ran), and ends quietly.
    uint32_t OpenSession() const { return openSession_.load(); }
    int32_t EndedByClose(TAsync& record);

    bool CanApply() const;
    bool LiveAndOpen() const;
    void Escape(uint32_t function);
    platform::CommStatus QueryStatus(uint32_t& errors, bool queuedOnly = false);
    // InputCount as the receive path asks it (ClearCommErrorQueued).
    int32_t QueuedInputCount();
    void SignalChanged(TComSignal signal, TComLinkEvent event, void (TCustomComPort::*fire)(bool));

    std::unique_ptr<platform::SerialDevice> device_;
    TDeviceOpener deviceOpener_;
    std::unique_ptr<platform::SerialDevice> openedDevice_; // for the CreateHandle of OpenOnDevice
    int32_t updateCount_ = 0;
    std::vector<TComLink*> links_;
    bool triggersOnRxChar_ = true;
    TThreadPriority eventThreadPriority_ = tpNormal;
    bool hasLink_ = false;
    bool connected_ = false;
    bool opening_ = false; // Open runs
    TBaudRate baudRate_ = br9600;
    int32_t customBaudRate_ = 9600;
    std::string port_ = "COM1";
    TStopBits stopBits_ = sbOneStopBit;
    TDataBits dataBits_ = dbEight;
    bool discardNull_ = false;
    char eventChar_ = 0;
    TComEvents events_ = TComEvents::All();
    std::unique_ptr<TComParity> parity_;
    std::unique_ptr<TComFlowControl> flowControl_;
    std::unique_ptr<TComTimeouts> timeouts_;
    std::unique_ptr<TComBuffer> buffer_;
    TSyncMethod syncMethod_ = smThreadSync;
    TStoredProps storedProps_{spBasic};
    std::optional<platform::RegistryFolders> registryFolders_;
    std::unique_ptr<platform::MessageWindow> window_;
    std::unique_ptr<TComThread> eventThread_;
    // An event thread whose own handler closed the port (smNone): it may still be on its way out of
    // the dispatch, so the port joins it before it opens again or goes.
    std::thread orphanedEventThread_;
    // Counts thread creations and stops; read by the event thread under smNone.
    std::atomic<uint32_t> eventThreadSerial_{0};
    // True while Close runs; read by the event thread under smNone.
    std::atomic<bool> closing_{false};
    std::atomic<uint32_t> openSession_{0};
    // The writes of this open session in the order they went to the line, for telling the links.
    TWriteOrder writeOrder_;
    // Set by the status queries that see the device gone; the announcement is made once per loss.
    std::atomic<bool> deviceLost_{false};
    std::atomic<bool> lossAnnounced_{false};
    // An event wait the device never ended: its record must outlive the device (see DestroyHandle).
    std::shared_ptr<void> abandonedEventWait_;
};

// A callback may unregister links (its own too) or free its own link: the walk goes over a snapshot,
// skips links no longer registered, and calls a copy of the callback.
template <typename Visit> void TCustomComPort::ForEachLink(Visit&& visit) {
    const std::vector<TComLink*> snapshot = links_;
    for (TComLink* link : snapshot)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) visit(*link);
}

// Moves an owner's link from the port `attached` points at to `port` (either may be null), keeping the
// owner told of the port's end. `attached` is cleared before the old port lets go and set only once
// the new one has taken the link, so a refusal never leaves the owner pointing at a port without it.
void MoveLink(platform::TComponent& owner, TComLink& link, TCustomComPort*& attached, TCustomComPort* port);

// The port with every property public; the program's main window holds one.
class TComPort : public TCustomComPort {
  public:
    using TCustomComPort::TCustomComPort;
    std::string ClassName() const override { return "TComPort"; }
};
