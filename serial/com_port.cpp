// Construction, settings, applying them to the device, and the open/close lifecycle.
#include "serial/com_port.h"

#include "platform/network/open_serial_device.h"
#include "platform/runtime/application_exception.h"
#include "serial/com_device_records.h"
#include "serial/com_thread.h"

namespace {

TCustomComPort::TSetupDialog& SetupDialogHook() {
    static TCustomComPort::TSetupDialog hook;
    return hook;
}

} // namespace

TCustomComPort::TCustomComPort(platform::TComponent* owner)
    : platform::TComponent(owner), parity_(std::make_unique<TComParity>()),
      flowControl_(std::make_unique<TComFlowControl>()), timeouts_(std::make_unique<TComTimeouts>()),
      buffer_(std::make_unique<TComBuffer>()) {
    parity_->SetComPort(this);
    flowControl_->SetComPort(this);
    timeouts_->SetComPort(this);
    buffer_->SetComPort(this);
}

TCustomComPort::~TCustomComPort() {
    try {
        Close();
    } catch (...) {
        platform::HandleApplicationException(std::current_exception());
    }
    JoinOrphanedEventThread();
    if (connected_) {
        // The purge failed and Close stopped short; the device must still be let go.
        if (threadCreated_) DestroyEventThread();
        DestroyHandle();
        abandonedEventWait_.reset();
        connected_ = false;
    }
    buffer_.reset();
    flowControl_.reset();
    timeouts_.reset();
    parity_.reset();
    // Those attached unregister their links now, while the list still exists.
    DestroyComponent();
}

// --- Opening and closing

void TCustomComPort::Open() {
    // An open that waits (a network port connecting) keeps the UI thread's events going; one of them
    // opening this port again must not open it twice.
    if (connected_ || opening_ || IsDesigning()) return;
    JoinOrphanedEventThread();
    opening_ = true;
    struct OpeningScope {
        bool& flag;
        ~OpeningScope() { flag = false; }
    } opening{opening_};
    CallBeforeOpen();
    deviceLost_ = false;
    lossAnnounced_ = false;
    CreateHandle();
    ++openSession_;
    connected_ = true;
    try {
        SetupComPort();
    } catch (...) {
        DestroyHandle();
        connected_ = false;
        throw;
    }
    if (!events_.Empty()) CreateEventThread();
    CallAfterOpen();
}

void TCustomComPort::Close() {
    if (!connected_ || IsDesigning()) return;
    // From here on no waiting batch is dispatched, not even by a closing notification that pumps (a
    // lamp does): it would report lines that were just reported off. Left as it was if a handler raises.
    struct ClosingScope {
        std::atomic<bool>& flag;
        const bool previous = flag.exchange(true);
        ~ClosingScope() { flag = previous; }
    } closing{closing_};
    CallBeforeClose();
    AbortAllAsync();
    if (threadCreated_) DestroyEventThread();
    ++openSession_;
    writeOrder_.Clear();
    DestroyHandle();
    deviceLost_ = false;
    // Only now that the device is gone may a wait record it never ended go.
    abandonedEventWait_.reset();
    connected_ = false;
    CallAfterClose();
}

void TCustomComPort::SetConnected(bool value) {
    if (IsDesigning() || IsLoading()) {
        connected_ = value;
        return;
    }
    if (value == connected_) return;
    if (value)
        Open();
    else
        Close();
}

void TCustomComPort::Loaded() {
    platform::TComponent::Loaded();
    if (connected_ && !IsDesigning()) {
        connected_ = false;
        try {
            Open();
        } catch (...) {
            platform::HandleApplicationException(std::current_exception());
        }
    }
}

void TCustomComPort::OpenOnDevice(std::unique_ptr<platform::SerialDevice> device) {
    openedDevice_ = std::move(device);
    struct Drop {
        std::unique_ptr<platform::SerialDevice>& device;
        ~Drop() { device.reset(); } // unused when the port was open already
    } drop{openedDevice_};
    Open();
}

void TCustomComPort::CreateHandle() {
    if (openedDevice_) {
        device_ = std::move(openedDevice_);
        return;
    }
    int error = 0;
    std::unique_ptr<platform::SerialDevice> device =
        deviceOpener_ ? deviceOpener_(port_, &error) : platform::OpenSerialDevice(port_, &error);
    if (!device) throw EComPort(ComErrorCode::OpenFailed, error);
    device_ = std::move(device);
}

void TCustomComPort::DestroyHandle() {
    device_.reset();
}

platform::SerialDevice& TCustomComPort::Device() const {
    return device_ ? *device_ : platform::InvalidDevice();
}

void TCustomComPort::SetDeviceOpener(TDeviceOpener opener) {
    deviceOpener_ = std::move(opener);
}

// --- Applying settings

bool TCustomComPort::CanApply() const {
    return connected_ && updateCount_ == 0 && !IsDesigning() && !IsLoading();
}

bool TCustomComPort::LiveAndOpen() const {
    return connected_ && !IsDesigning() && !IsLoading();
}

void TCustomComPort::ApplyDCB() {
    if (!CanApply()) return;
    if (int error = Device().SetCommState(BuildDeviceControlBlock(*this)))
        throw EComPort(ComErrorCode::SetStateFailed, error);
}

void TCustomComPort::ApplyTimeouts() {
    if (!CanApply()) return;
    if (int error = Device().SetCommTimeouts(BuildCommTimeouts(*timeouts_)))
        throw EComPort(ComErrorCode::SetTimeoutsFailed, error);
}

void TCustomComPort::ApplyBuffer() {
    if (!CanApply()) return;
    if (int error = Device().SetupComm(buffer_->InputSize(), buffer_->OutputSize()))
        throw EComPort(ComErrorCode::SetupQueuesFailed, error);
}

void TCustomComPort::SetupComPort() {
    ApplyBuffer();
    ApplyDCB();
    ApplyTimeouts();
}

void TCustomComPort::BeginUpdate() {
    ++updateCount_;
}

void TCustomComPort::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0) SetupComPort();
}

// --- Setters

namespace {

template <typename T> bool StoreChanged(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

void TCustomComPort::SetBaudRate(TBaudRate value) {
    if (StoreChanged(baudRate_, value)) ApplyDCB();
}

void TCustomComPort::SetCustomBaudRate(int32_t value) {
    if (StoreChanged(customBaudRate_, value)) ApplyDCB();
}

void TCustomComPort::SetStopBits(TStopBits value) {
    if (StoreChanged(stopBits_, value)) ApplyDCB();
}

void TCustomComPort::SetDataBits(TDataBits value) {
    if (StoreChanged(dataBits_, value)) ApplyDCB();
}

void TCustomComPort::SetDiscardNull(bool value) {
    if (StoreChanged(discardNull_, value)) ApplyDCB();
}

void TCustomComPort::SetEventChar(char value) {
    if (StoreChanged(eventChar_, value)) ApplyDCB();
}

void TCustomComPort::SetParity(const TComParity& value) {
    parity_->Assign(value);
    ApplyDCB();
}

void TCustomComPort::SetFlowControl(const TComFlowControl& value) {
    flowControl_->Assign(value);
    ApplyDCB();
}

void TCustomComPort::SetTimeouts(const TComTimeouts& value) {
    timeouts_->Assign(value);
    ApplyTimeouts();
}

void TCustomComPort::SetBuffer(const TComBuffer& value) {
    buffer_->Assign(value);
    ApplyBuffer();
}

void TCustomComPort::SetPort(const std::string& value) {
    if (!StoreChanged(port_, value)) return;
    if (LiveAndOpen()) {
        Close();
        Open();
    }
}

void TCustomComPort::SetSyncMethod(TSyncMethod value) {
    if (value == syncMethod_) return;
    if (LiveAndOpen()) throw EComPort(ComErrorCode::ChangeWhileConnected);
    syncMethod_ = value;
}

void TCustomComPort::SetEventThreadPriority(TThreadPriority value) {
    if (value == eventThreadPriority_) return;
    if (LiveAndOpen()) throw EComPort(ComErrorCode::ChangeWhileConnected);
    eventThreadPriority_ = value;
}

void TCustomComPort::SetTriggersOnRxChar(bool value) {
    if (hasLink_) throw EComPort(ComErrorCode::ReceiveLinked);
    triggersOnRxChar_ = value;
}

// --- Setup dialog

void TCustomComPort::ShowSetupDialog() {
    if (TSetupDialog dialog = SetupDialogHook()) dialog(*this);
}

TCustomComPort::TSetupDialog TCustomComPort::SetSetupDialogHook(TSetupDialog dialog) {
    std::swap(SetupDialogHook(), dialog);
    return dialog;
}
