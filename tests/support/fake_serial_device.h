#pragma once
// A recording, scriptable serial device for tests of what a pseudo-terminal cannot show: modem lines,
// line errors, a device refusing a call, and the exact order of the calls a port makes.
//
// Every call is recorded in order (name and its argument). A test can make the next call of a name
// fail with an errno, set the modem-status bits, make line errors pending, queue received bytes and
// raise device events. The overlapped calls behave as the engine expects: a pending WaitCommEvent
// completes when an event of the mask is raised, or with 0 when the mask is set; reads complete from
// the queued bytes (at once with what is there under the "return at once" timeouts, otherwise when
// enough bytes are queued or the test ends them); writes record their bytes and complete at once
// unless the test holds them. Completion fills the record and then signals its event.
//
// Thread-safe: the UI thread, an event thread and the test may call it at the same time.
//
// Ports own handles, not the fake: NewHandle (or an Opener) hands out a device that forwards to this
// fake and records "Close" when the port lets it go, so the fake outlives opens and reopens. It must
// outlive every handle it gave out.

#include "platform/serial_device.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct DeviceCall {
    std::string name;     // "Open", "Close", "SetCommState", "SetupComm", "PurgeComm", ...
    std::string argument; // readable form of the argument: port name, flags, queue sizes, bytes
    platform::DeviceControlBlock block{};       // SetCommState
    platform::CommTimeouts timeouts{};          // SetCommTimeouts
    uint32_t value = 0;                         // mask, purge flags, escape function, count or character
    int result = 0;                             // what the call returned (0, an errno or kIoPending)
    std::chrono::steady_clock::time_point at{}; // when it was made
};

class FakeSerialDevice : public platform::SerialDevice {
  public:
    using Opener = std::function<std::unique_ptr<platform::SerialDevice>(const std::string&, int*)>;

    FakeSerialDevice() = default;
    FakeSerialDevice(const FakeSerialDevice&) = delete;
    FakeSerialDevice& operator=(const FakeSerialDevice&) = delete;

    // A device for a port to own; records "Open" with the name first (failing as scripted).
    std::unique_ptr<platform::SerialDevice> NewHandle(const std::string& portName, int* error);
    // NewHandle as a port's device opener.
    Opener MakeOpener();

    // --- Script
    // The next call of this name returns error and has no effect (it is still recorded).
    void FailNext(const std::string& name, int error);
    // Sets the MS_* bits; raises EV_CTS, EV_DSR, EV_RLSD for changed lines and EV_RING when ring comes on.
    void SetModemStatus(uint32_t bits);
    // Makes CE_* errors pending (ClearCommError reports and clears them) and raises EV_ERR.
    void AddErrors(uint32_t errors);
    void SetStatusFlags(uint32_t flags);
    // Appends received bytes; raises EV_RXCHAR, EV_RXFLAG when the event character is among them and
    // EV_RX80FULL when the queue reaches 80 % of the input size.
    void QueueReceived(const std::string& bytes);
    // Raises device events; those outside the event mask are dropped.
    void RaiseEvents(uint32_t events);
    // While held, writes stay pending and count in the output queue; releasing completes them.
    void HoldWrites(bool hold);
    // Ends the pending reads with what is queued, as a read time-out would.
    void CompletePendingReads();

    // --- Inspection
    std::vector<DeviceCall> Calls() const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    std::string Written() const;     // bytes of completed writes
    std::string Transmitted() const; // bytes of TransmitCommChar
    platform::DeviceControlBlock State() const;
    platform::CommTimeouts CurrentTimeouts() const;
    uint32_t Mask() const;
    bool Dtr() const;
    bool Rts() const;
    bool Break() const;
    size_t QueuedCount() const;
    bool WaitPending() const;
    int OpenHandles() const;

    // --- SerialDevice
    int SetCommState(const platform::DeviceControlBlock& block) override;
    int GetCommState(platform::DeviceControlBlock& block) override;
    int SetCommTimeouts(const platform::CommTimeouts& timeouts) override;
    int GetCommTimeouts(platform::CommTimeouts& timeouts) override;
    int SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) override;
    int SetCommMask(uint32_t mask) override;
    int GetCommMask(uint32_t& mask) override;
    int WaitCommEvent(uint32_t* mask, platform::Overlapped& overlapped) override;
    int ReadFile(void* buffer, uint32_t count, uint32_t* done, platform::Overlapped& overlapped) override;
    int WriteFile(const void* buffer, uint32_t count, uint32_t* done,
                  platform::Overlapped& overlapped) override;
    int GetOverlappedResult(platform::Overlapped& overlapped, uint32_t& transferred, bool wait) override;
    int PurgeComm(uint32_t flags) override;
    int ClearCommError(uint32_t& errors, platform::CommStatus* status) override;
    int GetCommModemStatus(uint32_t& modemStatus) override;
    int EscapeCommFunction(uint32_t function) override;
    int TransmitCommChar(char character) override;

  private:
    friend class FakeHandle;
    struct PendingRead {
        char* buffer;
        uint32_t count;
        platform::Overlapped* overlapped;
    };
    struct PendingWrite {
        std::string bytes;
        platform::Overlapped* overlapped;
    };

    // Records a call; returns the scripted error when this call is to fail.
    int Record(DeviceCall call);
    void RecordClose();
    void RaiseLocked(uint32_t events);
    void ServeReadsLocked(bool endAll);
    void FinishWritesLocked(int error);
    bool ReadsReturnAtOnceLocked() const;
    static void Complete(platform::Overlapped& overlapped, uint32_t transferred, int error);

    mutable std::mutex mutex_;
    std::vector<DeviceCall> calls_;
    std::map<std::string, std::deque<int>> failures_;
    platform::DeviceControlBlock state_{};
    platform::CommTimeouts timeouts_{};
    int32_t inputSize_ = 4096;
    uint32_t mask_ = 0;
    uint32_t occurred_ = 0;
    uint32_t* waitMask_ = nullptr;
    platform::Overlapped* waitOverlapped_ = nullptr;
    uint32_t modemStatus_ = 0;
    uint32_t errors_ = 0;
    uint32_t statusFlags_ = 0;
    std::string received_;
    std::deque<PendingRead> reads_;
    std::deque<PendingWrite> writes_;
    bool holdWrites_ = false;
    std::string written_;
    std::string transmitted_;
    bool dtr_ = false, rts_ = false, break_ = false;
    int openHandles_ = 0;
};

} // namespace testsupport
