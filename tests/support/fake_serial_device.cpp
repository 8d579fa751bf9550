#include "tests/support/fake_serial_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testsupport {

using platform::Overlapped;

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

DeviceCall Call(std::string name, std::string argument = {}, uint32_t value = 0) {
    DeviceCall call;
    call.name = std::move(name);
    call.argument = std::move(argument);
    call.value = value;
    return call;
}

} // namespace

// What a port owns: forwards to the fake and tells it when it is let go.
class FakeHandle : public platform::SerialDevice {
  public:
    explicit FakeHandle(FakeSerialDevice& fake) : fake_(fake) {}
    ~FakeHandle() override { fake_.RecordClose(); }

    int SetCommState(const platform::DeviceControlBlock& b) override { return fake_.SetCommState(b); }
    int GetCommState(platform::DeviceControlBlock& b) override { return fake_.GetCommState(b); }
    int SetCommTimeouts(const platform::CommTimeouts& t) override { return fake_.SetCommTimeouts(t); }
    int GetCommTimeouts(platform::CommTimeouts& t) override { return fake_.GetCommTimeouts(t); }
    int SetupComm(int32_t in, int32_t out) override { return fake_.SetupComm(in, out); }
    int SetCommMask(uint32_t mask) override { return fake_.SetCommMask(mask); }
    int GetCommMask(uint32_t& mask) override { return fake_.GetCommMask(mask); }
    int WaitCommEvent(uint32_t* mask, Overlapped& o) override { return fake_.WaitCommEvent(mask, o); }
    int ReadFile(void* b, uint32_t n, uint32_t* d, Overlapped& o) override {
        return fake_.ReadFile(b, n, d, o);
    }
    int WriteFile(const void* b, uint32_t n, uint32_t* d, Overlapped& o) override {
        return fake_.WriteFile(b, n, d, o);
    }
    int GetOverlappedResult(Overlapped& o, uint32_t& n, bool wait) override {
        return fake_.GetOverlappedResult(o, n, wait);
    }
    int PurgeComm(uint32_t flags) override { return fake_.PurgeComm(flags); }
    int ClearCommError(uint32_t& e, platform::CommStatus* s) override { return fake_.ClearCommError(e, s); }
    int GetCommModemStatus(uint32_t& s) override { return fake_.GetCommModemStatus(s); }
    int EscapeCommFunction(uint32_t f) override { return fake_.EscapeCommFunction(f); }
    int TransmitCommChar(char c) override { return fake_.TransmitCommChar(c); }

  private:
    FakeSerialDevice& fake_;
};

std::unique_ptr<platform::SerialDevice> FakeSerialDevice::NewHandle(const std::string& portName, int* error) {
    std::lock_guard lock(mutex_);
    if (int failure = Record(Call("Open", portName))) {
        if (error) *error = failure;
        return nullptr;
    }
    ++openHandles_;
    return std::make_unique<FakeHandle>(*this);
}

FakeSerialDevice::Opener FakeSerialDevice::MakeOpener() {
    return [this](const std::string& portName, int* error) { return NewHandle(portName, error); };
}

void FakeSerialDevice::RecordClose() {
    std::lock_guard lock(mutex_);
    Record(Call("Close"));
    --openHandles_;
}

int FakeSerialDevice::Record(DeviceCall call) {
    auto found = failures_.find(call.name);
    if (found != failures_.end() && !found->second.empty()) {
        call.result = found->second.front();
        found->second.pop_front();
    }
    const int result = call.result;
    call.at = std::chrono::steady_clock::now();
    calls_.push_back(std::move(call));
    return result;
}

void FakeSerialDevice::Complete(Overlapped& overlapped, uint32_t transferred, int error) {
    overlapped.transferred = transferred;
    overlapped.error = error;
    overlapped.pending = false;
    if (overlapped.event) overlapped.event->Set();
}

// --- Script

void FakeSerialDevice::FailNext(const std::string& name, int error) {
    std::lock_guard lock(mutex_);
    failures_[name].push_back(error);
}

void FakeSerialDevice::SetModemStatus(uint32_t bits) {
    std::lock_guard lock(mutex_);
    const uint32_t changed = modemStatus_ ^ bits;
    modemStatus_ = bits;
    uint32_t events = 0;
    if (changed & platform::MS_CTS_ON) events |= platform::EV_CTS;
    if (changed & platform::MS_DSR_ON) events |= platform::EV_DSR;
    if (changed & platform::MS_RLSD_ON) events |= platform::EV_RLSD;
    if ((changed & platform::MS_RING_ON) && (bits & platform::MS_RING_ON)) events |= platform::EV_RING;
    RaiseLocked(events);
}

void FakeSerialDevice::AddErrors(uint32_t errors) {
    std::lock_guard lock(mutex_);
    errors_ |= errors;
    RaiseLocked(platform::EV_ERR);
}

void FakeSerialDevice::SetStatusFlags(uint32_t flags) {
    std::lock_guard lock(mutex_);
    statusFlags_ = flags;
}

void FakeSerialDevice::QueueReceived(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    received_ += bytes;
    uint32_t events = bytes.empty() ? 0 : platform::EV_RXCHAR;
    if (bytes.find(state_.EvtChar) != std::string::npos) events |= platform::EV_RXFLAG;
    if (inputSize_ > 0 && received_.size() * 5 >= static_cast<size_t>(inputSize_) * 4)
        events |= platform::EV_RX80FULL;
    ServeReadsLocked(false);
    RaiseLocked(events);
}

void FakeSerialDevice::RaiseEvents(uint32_t events) {
    std::lock_guard lock(mutex_);
    RaiseLocked(events);
}

void FakeSerialDevice::RaiseLocked(uint32_t events) {
    occurred_ |= events & mask_;
    if (waitOverlapped_ && occurred_) {
        *waitMask_ = occurred_;
        occurred_ = 0;
        Overlapped* overlapped = waitOverlapped_;
        waitOverlapped_ = nullptr;
        waitMask_ = nullptr;
        Complete(*overlapped, 0, 0);
    }
}

void FakeSerialDevice::HoldWrites(bool hold) {
    std::lock_guard lock(mutex_);
    holdWrites_ = hold;
    if (!hold) FinishWritesLocked(0);
}

void FakeSerialDevice::FinishWritesLocked(int error) {
    const bool any = !writes_.empty();
    while (!writes_.empty()) {
        PendingWrite write = std::move(writes_.front());
        writes_.pop_front();
        if (!error) written_ += write.bytes;
        Complete(*write.overlapped, error ? 0 : static_cast<uint32_t>(write.bytes.size()), error);
    }
    if (any && !error) RaiseLocked(platform::EV_TXEMPTY);
}

void FakeSerialDevice::CompletePendingReads() {
    std::lock_guard lock(mutex_);
    ServeReadsLocked(true);
}

void FakeSerialDevice::ServeReadsLocked(bool endAll) {
    while (!reads_.empty()) {
        PendingRead& read = reads_.front();
        if (!endAll && received_.size() < read.count) return;
        const size_t n = std::min<size_t>(read.count, received_.size());
        std::memcpy(read.buffer, received_.data(), n);
        received_.erase(0, n);
        Overlapped* overlapped = read.overlapped;
        reads_.pop_front();
        Complete(*overlapped, static_cast<uint32_t>(n), 0);
    }
}

bool FakeSerialDevice::ReadsReturnAtOnceLocked() const {
    return timeouts_.ReadIntervalTimeout == platform::MAXDWORD && timeouts_.ReadTotalTimeoutMultiplier == 0 &&
           timeouts_.ReadTotalTimeoutConstant == 0;
}

// --- Inspection

std::vector<DeviceCall> FakeSerialDevice::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeSerialDevice::CallNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const DeviceCall& call : calls_)
        names.push_back(call.name);
    return names;
}

void FakeSerialDevice::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::string FakeSerialDevice::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::string FakeSerialDevice::Transmitted() const {
    std::lock_guard lock(mutex_);
    return transmitted_;
}

platform::DeviceControlBlock FakeSerialDevice::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

platform::CommTimeouts FakeSerialDevice::CurrentTimeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
}

uint32_t FakeSerialDevice::Mask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

bool FakeSerialDevice::Dtr() const {
    std::lock_guard lock(mutex_);
    return dtr_;
}

bool FakeSerialDevice::Rts() const {
    std::lock_guard lock(mutex_);
    return rts_;
}

bool FakeSerialDevice::Break() const {
    std::lock_guard lock(mutex_);
    return break_;
}

size_t FakeSerialDevice::QueuedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

bool FakeSerialDevice::WaitPending() const {
    std::lock_guard lock(mutex_);
    return waitOverlapped_ != nullptr;
}

int FakeSerialDevice::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return openHandles_;
}

// --- SerialDevice

int FakeSerialDevice::SetCommState(const platform::DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    DeviceCall call = Call("SetCommState", "flags=" + Hex(block.Flags));
    call.block = block;
    if (int error = Record(call)) return error;
    state_ = block;
    return 0;
}

int FakeSerialDevice::GetCommState(platform::DeviceControlBlock& block) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("GetCommState"))) return error;
    block = state_;
    return 0;
}

int FakeSerialDevice::SetCommTimeouts(const platform::CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    DeviceCall call = Call("SetCommTimeouts");
    call.timeouts = timeouts;
    if (int error = Record(call)) return error;
    timeouts_ = timeouts;
    return 0;
}

int FakeSerialDevice::GetCommTimeouts(platform::CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("GetCommTimeouts"))) return error;
    timeouts = timeouts_;
    return 0;
}

int FakeSerialDevice::SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) {
    std::lock_guard lock(mutex_);
    if (int error =
            Record(Call("SetupComm", std::to_string(inputQueueSize) + "," + std::to_string(outputQueueSize))))
        return error;
    inputSize_ = inputQueueSize;
    return 0;
}

int FakeSerialDevice::SetCommMask(uint32_t mask) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("SetCommMask", Hex(mask), mask))) return error;
    mask_ = mask;
    occurred_ &= mask;
    if (waitOverlapped_) {
        *waitMask_ = 0;
        Overlapped* overlapped = waitOverlapped_;
        waitOverlapped_ = nullptr;
        waitMask_ = nullptr;
        Complete(*overlapped, 0, 0);
    }
    return 0;
}

int FakeSerialDevice::GetCommMask(uint32_t& mask) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("GetCommMask"))) return error;
    mask = mask_;
    return 0;
}

int FakeSerialDevice::WaitCommEvent(uint32_t* mask, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("WaitCommEvent"))) return error;
    if (!mask || mask_ == 0 || waitOverlapped_) return EINVAL;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.pending = true;
    *mask = 0;
    if (occurred_) {
        *mask = occurred_;
        occurred_ = 0;
        Complete(overlapped, 0, 0);
        return 0;
    }
    waitMask_ = mask;
    waitOverlapped_ = &overlapped;
    return platform::kIoPending;
}

int FakeSerialDevice::ReadFile(void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("ReadFile", std::to_string(count), count))) return error;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.pending = true;
    if (done) *done = 0;
    if (count == 0 || received_.size() >= count || (reads_.empty() && ReadsReturnAtOnceLocked())) {
        const size_t n = std::min<size_t>(count, received_.size());
        std::memcpy(buffer, received_.data(), n);
        received_.erase(0, n);
        if (done) *done = static_cast<uint32_t>(n);
        Complete(overlapped, static_cast<uint32_t>(n), 0);
        return 0;
    }
    reads_.push_back({static_cast<char*>(buffer), count, &overlapped});
    return platform::kIoPending;
}

int FakeSerialDevice::WriteFile(const void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    std::lock_guard lock(mutex_);
    std::string bytes(static_cast<const char*>(buffer), count);
    if (int error = Record(Call("WriteFile", bytes, count))) return error;
    if (overlapped.event) overlapped.event->Reset();
    overlapped.pending = true;
    if (done) *done = 0;
    writes_.push_back({std::move(bytes), &overlapped});
    if (holdWrites_) return platform::kIoPending;
    FinishWritesLocked(0);
    if (done) *done = count;
    return 0;
}

int FakeSerialDevice::GetOverlappedResult(Overlapped& overlapped, uint32_t& transferred, bool wait) {
    {
        std::lock_guard lock(mutex_);
        if (int error = Record(Call("GetOverlappedResult", wait ? "wait" : ""))) return error;
    }
    if (wait && overlapped.pending && overlapped.event) overlapped.event->Wait();
    if (overlapped.pending) return platform::kIoIncomplete;
    transferred = overlapped.transferred;
    return overlapped.error;
}

int FakeSerialDevice::PurgeComm(uint32_t flags) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("PurgeComm", Hex(flags), flags))) return error;
    if (flags & platform::PURGE_RXABORT) {
        while (!reads_.empty()) {
            Overlapped* overlapped = reads_.front().overlapped;
            reads_.pop_front();
            Complete(*overlapped, 0, ECANCELED);
        }
    }
    if (flags & (platform::PURGE_TXABORT | platform::PURGE_TXCLEAR)) FinishWritesLocked(ECANCELED);
    if (flags & platform::PURGE_RXCLEAR) received_.clear();
    return 0;
}

int FakeSerialDevice::ClearCommError(uint32_t& errors, platform::CommStatus* status) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("ClearCommError"))) return error;
    errors = errors_;
    errors_ = 0;
    if (status) {
        status->Flags = statusFlags_;
        status->InQueue = static_cast<uint32_t>(received_.size());
        uint32_t out = 0;
        for (const PendingWrite& write : writes_)
            out += static_cast<uint32_t>(write.bytes.size());
        status->OutQueue = out;
    }
    return 0;
}

int FakeSerialDevice::GetCommModemStatus(uint32_t& modemStatus) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("GetCommModemStatus"))) return error;
    modemStatus = modemStatus_;
    return 0;
}

int FakeSerialDevice::EscapeCommFunction(uint32_t function) {
    std::lock_guard lock(mutex_);
    if (int error = Record(Call("EscapeCommFunction", std::to_string(function), function))) return error;
    switch (function) {
    case platform::SETDTR:
    case platform::CLRDTR:
        dtr_ = function == platform::SETDTR;
        break;
    case platform::SETRTS:
    case platform::CLRRTS:
        rts_ = function == platform::SETRTS;
        break;
    case platform::SETBREAK:
    case platform::CLRBREAK:
        break_ = function == platform::SETBREAK;
        break;
    case platform::SETXON:
    case platform::SETXOFF:
        break;
    default:
        return EINVAL;
    }
    return 0;
}

int FakeSerialDevice::TransmitCommChar(char character) {
    std::lock_guard lock(mutex_);
    if (int error =
            Record(Call("TransmitCommChar", std::string(1, character), static_cast<uint8_t>(character))))
        return error;
    transmitted_ += character;
    return 0;
}

} // namespace testsupport
