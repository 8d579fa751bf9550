#pragma once
// A scriptable serial line for tests of what a pseudo-terminal cannot show: modem lines, line errors,
// a device refusing a call, and the exact order of the calls a port makes.
//
// What Linux cannot produce is all the fake adds: behind every handle stands the real comm driver
// (platform/device/comm_driver.h) over a small transport on this fake line, so reads, writes, time-outs, the
// event wait and mask, pending errors and purge behave exactly as on a real line. The fake records
// every call in order (name and its argument), can make the next call of a name fail with an errno,
// sets the modem-status bits, makes line errors pending, queues received bytes, raises device events,
// and holds writes (the line takes nothing while held).
//
// Thread-safe: the UI thread, an event thread and the test may call it at the same time.
//
// Ports own handles, not the fake: NewHandle (or an Opener) hands out a device that records to this
// fake and "Close" when the port lets it go, so the fake outlives opens and reopens. It must outlive
// every handle it gave out. Calls made on the fake itself go to a driver of its own.

#include "platform/device/byte_transport.h"
#include "platform/device/serial_device.h"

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

    FakeSerialDevice();
    ~FakeSerialDevice() override;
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
    // While held, the line takes no bytes: writes stay pending and count in the output queue;
    // releasing lets them go out.
    void HoldWrites(bool hold);

    // --- Inspection
    std::vector<DeviceCall> Calls() const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    std::string Written() const;     // bytes the line took, in order (written and sent ahead)
    std::string Transmitted() const; // bytes of TransmitCommChar
    platform::DeviceControlBlock State() const;
    platform::CommTimeouts CurrentTimeouts() const;
    uint32_t Mask() const;
    bool Dtr() const;
    bool Rts() const;
    bool Break() const;
    size_t QueuedCount() const; // received bytes the line holds that no driver has taken yet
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
    friend class FakeTransport;

    // Records a call; returns the scripted error when this call is to fail. With mutex_ held.
    int Record(DeviceCall call);
    // Locks, records, and forwards to `driver` unless the call is to fail; the inspection's notes
    // follow a call that succeeded.
    template <typename Call> int Forward(DeviceCall call, Call&& forward);
    // What the fake and every handle record for each call, on their way to a driver.
    int SetCommStateOn(platform::SerialDevice& driver, const platform::DeviceControlBlock& block);
    int GetCommStateOn(platform::SerialDevice& driver, platform::DeviceControlBlock& block);
    int SetCommTimeoutsOn(platform::SerialDevice& driver, const platform::CommTimeouts& timeouts);
    int GetCommTimeoutsOn(platform::SerialDevice& driver, platform::CommTimeouts& timeouts);
    int SetupCommOn(platform::SerialDevice& driver, int32_t in, int32_t out);
    int SetCommMaskOn(platform::SerialDevice& driver, uint32_t mask);
    int GetCommMaskOn(platform::SerialDevice& driver, uint32_t& mask);
    int WaitCommEventOn(platform::SerialDevice& driver, uint32_t* mask, platform::Overlapped& overlapped);
    int ReadFileOn(platform::SerialDevice& driver, void* buffer, uint32_t count, uint32_t* done,
                   platform::Overlapped& overlapped);
    int WriteFileOn(platform::SerialDevice& driver, const void* buffer, uint32_t count, uint32_t* done,
                    platform::Overlapped& overlapped);
    int GetOverlappedResultOn(platform::SerialDevice& driver, platform::Overlapped& overlapped,
                              uint32_t& transferred, bool wait);
    int PurgeCommOn(platform::SerialDevice& driver, uint32_t flags);
    int ClearCommErrorOn(platform::SerialDevice& driver, uint32_t& errors, platform::CommStatus* status);
    int GetCommModemStatusOn(platform::SerialDevice& driver, uint32_t& modemStatus);
    int EscapeCommFunctionOn(platform::SerialDevice& driver, uint32_t function);
    int TransmitCommCharOn(platform::SerialDevice& driver, char character);
    void RecordClose();
    // Tells every transport's driver, without mutex_ held.
    void Notify(uint32_t events, uint32_t errors);
    void NotifyChanged();
    platform::SerialDevice& Direct();
    // Keeps the line's readiness descriptor readable exactly while received bytes wait. With mutex_.
    void UpdateReadable();

    mutable std::mutex mutex_;
    std::vector<DeviceCall> calls_;
    std::map<std::string, std::deque<int>> failures_;
    platform::DeviceControlBlock state_{};
    platform::CommTimeouts timeouts_{};
    uint32_t mask_ = 0;
    platform::Overlapped* waitRecord_ = nullptr;
    uint32_t statusFlags_ = 0;
    std::string transmitted_;
    int openHandles_ = 0;

    // The line.
    uint32_t modemStatus_ = 0;
    uint32_t unclaimedErrors_ = 0; // made pending while no driver was there
    std::string received_;
    bool holdWrites_ = false;
    std::string written_;
    bool dtr_ = false, rts_ = false, break_ = false;
    int readable_[2] = {-1, -1}; // a pipe: its read end is the transports' descriptor
    bool readableSet_ = false;
    std::vector<platform::TransportSink*> sinks_;
    // Held while the sinks are told of a change, and by a transport that goes away, so that no sink
    // is called once its transport is gone (the test's thread tells them, not the transport's own).
    std::recursive_mutex notifying_;

    std::once_flag directMade_;
    std::unique_ptr<platform::SerialDevice> direct_;
};

} // namespace testsupport
