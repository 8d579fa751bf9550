#pragma once
// The comm semantics over a byte transport: an input queue, queued overlapped reads and writes with
// their time-outs, the event mask and event wait, pending line errors, purge, a byte sent ahead of
// output, the lost state, and the control modes that modem lines alone can approximate. One driver
// for every transport (the termios line, a network port, the test fake).
//
// Where the bytes move: the transport (on Linux the kernel's tty buffer) is the driver queue, so the
// driver takes received bytes from it when somebody asks (ClearCommError, ReadFile) or waits for them
// (an event wait, a pending read), never ahead of that; the configured input size is a recommendation
// and no cap on one read. Writes go to the transport at once from the caller's thread and are queued
// only for what it cannot take yet.
//
// Threading: every call may come from any thread and takes the driver's lock; transport calls are made
// with it held. Waiting is done by the thread that waits: GetOverlappedResult with wait polls the
// transport itself until its operation ends (an event thread thus sleeps in poll() on the line, with
// no thread in between). A service thread does the rest (writes the transport could not take, timed
// reads, the drain check, modem polling, event waits nobody waits in); it sleeps without a timer while
// there is nothing to do. Operations complete with the lock held, so a caller that sees an operation
// ended through GetOverlappedResult also sees its event set.

#include "platform/device/byte_queue.h"
#include "platform/device/byte_transport.h"
#include "platform/device/serial_device.h"
#include "platform/runtime/unique_fd.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class CommDriver final : public SerialDevice, private TransportSink {
  public:
    // Starts the transport and the service thread; null with *error set when it cannot.
    static std::unique_ptr<SerialDevice> Create(std::unique_ptr<ByteTransport> transport, int* error);
    // Stops the threads, ends pending operations with ECANCELED, then lets the transport go.
    ~CommDriver() override;

    int SetCommState(const DeviceControlBlock& block) override;
    int GetCommState(DeviceControlBlock& block) override;
    int SetCommTimeouts(const CommTimeouts& timeouts) override;
    int GetCommTimeouts(CommTimeouts& timeouts) override;
    int SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) override;
    int SetCommMask(uint32_t mask) override;
    int GetCommMask(uint32_t& mask) override;
    int WaitCommEvent(uint32_t* mask, Overlapped& overlapped) override;
    int ReadFile(void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) override;
    int WriteFile(const void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) override;
    int GetOverlappedResult(Overlapped& overlapped, uint32_t& transferred, bool wait) override;
    int PurgeComm(uint32_t flags) override;
    int ClearCommError(uint32_t& errors, CommStatus* status) override;
    int ClearCommErrorQueued(uint32_t& errors, CommStatus* status) override;
    int GetCommModemStatus(uint32_t& modemStatus) override;
    int EscapeCommFunction(uint32_t function) override;
    int TransmitCommChar(char character) override;
    int WatchDescriptor() override;
    void ServeWatch() override;

    // The least the input queue holds, whatever size is recommended: what a line delivers between two
    // looks at it must fit, or every hand-over would carry only the recommended size.
    static constexpr size_t kLeastInputQueue = 64 * 1024;

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    enum class ReadMode { Immediate, FirstByte, Timed };

    struct PendingRead {
        Overlapped* overlapped;
        uint8_t* buffer;
        uint32_t count;
        uint32_t done = 0;
        bool started = false;
        ReadMode mode = ReadMode::Timed;
        uint32_t interval = 0; // 0: no interval timeout
        Clock::time_point totalDeadline = kNever;
        Clock::time_point intervalDeadline = kNever;
    };
    struct PendingWrite {
        Overlapped* overlapped;
        const uint8_t* buffer;
        uint32_t count;
        uint32_t done = 0;
        bool started = false;
        Clock::time_point deadline = kNever;
    };

    explicit CommDriver(std::unique_ptr<ByteTransport> transport);
    int Start();

    // TransportSink, from the transport's own threads.
    void LineEvents(uint32_t events, uint32_t errors) override;
    void Changed() override;

    // All below run with mutex_ held (comm_driver_io.cpp).
    void Complete(Overlapped& overlapped, uint32_t transferred, int error);
    void Raise(uint32_t events);
    void Wake();
    void WakeService();
    void WakeServer();
    void StartRead(PendingRead& read, Clock::time_point now);
    bool ReadFinished(const PendingRead& read, Clock::time_point now) const;
    void ServeReads(Clock::time_point now);
    void PullInput(Clock::time_point now);
    void StoreReceived(std::span<uint8_t> received);
    bool TakeSpill();
    void WriteAvailable(Clock::time_point now);
    void ExpireWrites(Clock::time_point now);
    void CheckDrained();
    void PollModemLines(Clock::time_point now);
    void LoseLine(Clock::time_point now);
    void PauseInput(bool paused);
    bool OutputHeldByDsr();
    bool DsrOn();
    int ApplyLineControl(const DeviceControlBlock& block);
    int ModemLine(ModemLine line, bool on);
    bool WantsInput() const;
    bool ServiceHasWork(Clock::time_point now) const;
    bool OutputPending() const { return priorityChar_.has_value() || !writes_.empty(); }
    Clock::time_point NextDeadline(Clock::time_point now) const;
    int DeviceFailure() const { return lost_ ? EIO : 0; }
    int ReportStatus(uint32_t& errors, CommStatus* status);
    // One round of work and one poll; `wake` is the calling thread's own wake-up descriptor.
    void Work(Clock::time_point now);
    void PollOnce(std::unique_lock<std::mutex>& lock, int wake, bool withTransport);
    void Serve(std::unique_lock<std::mutex>& lock, Overlapped& overlapped);
    void RunService();
    // Puts the line into the watch set while a watched event wait may take input, and out otherwise (a
    // line left in would keep the watcher's loop busy).
    void UpdateLineWatch();

    std::unique_ptr<ByteTransport> transport_;
    int line_ = -1; // the transport's descriptor
    UniqueFd serviceWake_;
    UniqueFd serverWake_;
    // What a caller watching its own event wait polls (epoll): watchWake_ always, the line while the wait
    // may take input from it.
    UniqueFd watchSet_;
    UniqueFd watchWake_;
    bool lineWatched_ = false;
    bool servingWatch_ = false;

    mutable std::mutex mutex_;
    std::condition_variable completed_;
    bool stopping_ = false;
    bool lost_ = false;
    bool serving_ = false; // a thread waits in GetOverlappedResult and polls the transport itself
    Overlapped* served_ = nullptr;
    std::thread::id server_;

    bool hasModemLines_ = false;
    uint32_t lastModemStatus_ = 0;
    Clock::time_point nextModemPoll_ = kNever;

    DeviceControlBlock block_;
    CommTimeouts timeouts_;
    ByteQueue input_{kLeastInputQueue};
    // "80 % full" is of the size the caller asked for, not of the queue it got.
    size_t rx80Threshold_ = (kLeastInputQueue * 8 + 9) / 10;
    std::string spill_; // received bytes the queue could not take yet; read before new ones
    std::vector<uint8_t> receiveBlock_;
    bool inputPaused_ = false;
    int32_t outputQueueSize_ = 0;

    std::deque<PendingRead> reads_;
    std::deque<PendingWrite> writes_;
    std::optional<uint8_t> priorityChar_;
    bool drainPending_ = false;
    bool outputSuspended_ = false;
    bool dsrHold_ = false;
    bool rtsToggleByLine_ = false;
    bool rtsRaisedForSend_ = false;

    uint32_t mask_ = 0;
    uint32_t history_ = 0;
    uint32_t errors_ = 0;
    Overlapped* waitOverlapped_ = nullptr;
    uint32_t* waitMask_ = nullptr;

    std::thread serviceThread_;
};

} // namespace platform
