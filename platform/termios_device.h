#pragma once
// The Linux serial device: termios for the line settings and, for what termios lacks, a small
// user-space driver: an input queue of the configured size, queued overlapped reads and writes with
// their timeouts, the event mask and event wait, pending line errors, and a byte sent ahead of output.
//
// Threading: every call may come from any thread and takes the device's lock. One I/O thread per
// device sleeps in poll() on the tty and an eventfd (no timer while the line is idle), reads eagerly
// into the input queue, writes pending output and completes operations; calls wake it through the
// eventfd; its read() calls run without the lock. Devices with modem lines also run a ModemWatcher.
// Operations complete with the lock held, so a caller that sees an operation ended through
// GetOverlappedResult also sees its event set.

#include "platform/byte_queue.h"
#include "platform/kernel_termios.h"
#include "platform/line_ioctls.h"
#include "platform/marked_input.h"
#include "platform/modem_watcher.h"
#include "platform/serial_device.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

class TermiosDevice final : public SerialDevice {
  public:
    // Takes over an open, exclusively locked tty; returns null with *error set when it cannot.
    static std::unique_ptr<SerialDevice> Adopt(UniqueFd tty, int* error);
    // Stops the threads, ends pending operations with ECANCELED, restores the saved termios.
    ~TermiosDevice() override;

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
    int GetCommModemStatus(uint32_t& modemStatus) override;
    int EscapeCommFunction(uint32_t function) override;
    int TransmitCommChar(char character) override;

    static constexpr size_t kDefaultInputQueueSize = 4096;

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

    explicit TermiosDevice(UniqueFd tty);
    int Start();

    // All below run with mutex_ held.
    void Complete(Overlapped& overlapped, uint32_t transferred, int error);
    void Raise(uint32_t events);
    void Wake();
    void StartRead(PendingRead& read, Clock::time_point now);
    bool ReadFinished(const PendingRead& read, Clock::time_point now) const;
    void ServeReads(Clock::time_point now);
    void ReadAvailable(std::unique_lock<std::mutex>& lock); // unlocks around each read()
    bool TakeSpill();
    std::string_view Decode(std::span<const uint8_t> raw);
    void StoreReceived(std::string_view decoded);
    void WriteAvailable(Clock::time_point now);
    void ExpireWrites(Clock::time_point now);
    void CheckDrained();
    void PollModemLines(Clock::time_point now);
    void CollectCounters();
    void HangUp(Clock::time_point now);
    void PauseInput(bool paused);
    bool OutputHeldByDsr();
    int ApplyLineControl(const DeviceControlBlock& block);
    int ModemLine(int bit, bool on);
    Clock::time_point NextDeadline(Clock::time_point now) const;
    bool OutputPending() const { return priorityChar_.has_value() || !writes_.empty(); }
    int DeviceFailure() const { return hungUp_ ? EIO : 0; }

    void RunIo();

    UniqueFd tty_;
    UniqueFd wake_;
    kernel_termios::SavedSettings saved_;
    bool restoreOnClose_ = false;

    mutable std::mutex mutex_;
    std::condition_variable completed_;
    bool stopping_ = false;
    bool hungUp_ = false;

    bool hasModemLines_ = false;
    bool hasCounters_ = false;
    bool hasTransmitterStatus_ = false;
    bool watcherWorks_ = false;
    int lastModemBits_ = 0;
    Clock::time_point nextModemPoll_ = kNever;

    DeviceControlBlock block_;
    CommTimeouts timeouts_;
    MarkedInputOptions decodeOptions_;
    bool marksInBand_ = false; // INPCK|PARMRK on the tty; else plain raw plus the counters
    MarkedInputDecoder decoder_;
    ByteQueue input_{kDefaultInputQueueSize};
    std::string spill_;              // received bytes the queue could not take yet; read before new ones
    uint64_t inputPurges_ = 0;       // tells a read() that ran unlocked that the input was purged meanwhile
    std::string decoded_;            // reused by the I/O thread
    std::vector<uint8_t> readBlock_; // the I/O thread's alone, so read() needs no lock
    bool inputPaused_ = false;
    int32_t outputQueueSize_ = 0;

    std::deque<PendingRead> reads_;
    std::deque<PendingWrite> writes_;
    std::optional<uint8_t> priorityChar_;
    bool drainPending_ = false;
    bool outputSuspended_ = false;
    bool dsrHold_ = false;
    bool rs485Toggle_ = false;
    bool rtsRaisedForSend_ = false;

    uint32_t mask_ = 0;
    uint32_t history_ = 0;
    uint32_t errors_ = 0;
    Overlapped* waitOverlapped_ = nullptr;
    uint32_t* waitMask_ = nullptr;
    line_ioctls::LineCounters counters_;

    std::thread ioThread_;
    std::unique_ptr<ModemWatcher> watcher_;
};

} // namespace platform
