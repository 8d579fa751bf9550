#pragma once
// The test thread as the UI thread of a port with an event thread: it pumps by hand until what it
// waits for has happened. A log records, in order and from any thread, what handlers and links hear;
// the application exception handler records what reaches it.

#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/waitable_event.h"
#include "serial/com_port.h"
#include "tests/support/fake_serial_device.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ThreadLog {
  public:
    void Add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        threads_.push_back(std::this_thread::get_id());
    }
    void Add(const std::string& entry, bool on) { Add(entry + (on ? " 1" : " 0")); }
    std::vector<std::string> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    bool Contains(const std::string& entry) const {
        std::lock_guard lock(mutex_);
        for (const std::string& e : entries_)
            if (e == entry) return true;
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        threads_.clear();
    }

    // Every handler of the port that events reach, as short texts ("RxChar 5", "CTSChange 1").
    void AttachEvents(TCustomComPort& port) {
        port.OnRxChar = [this](platform::TObject*, int32_t count) { Add("RxChar " + std::to_string(count)); };
        port.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
            Add("RxBuf " + std::string(buffer, static_cast<size_t>(count)));
        };
        port.OnTxEmpty = [this](platform::TObject*) { Add("TxEmpty"); };
        port.OnBreak = [this](platform::TObject*) { Add("Break"); };
        port.OnRing = [this](platform::TObject*) { Add("Ring"); };
        port.OnRxFlag = [this](platform::TObject*) { Add("RxFlag"); };
        port.OnRx80Full = [this](platform::TObject*) { Add("Rx80Full"); };
        port.OnCTSChange = [this](platform::TObject*, bool on) { Add("CTSChange", on); };
        port.OnDSRChange = [this](platform::TObject*, bool on) { Add("DSRChange", on); };
        port.OnRLSDChange = [this](platform::TObject*, bool on) { Add("RLSDChange", on); };
        port.OnError = [this](platform::TObject*, TComErrors errors) {
            Add("Error " + std::to_string(errors.Bits()));
        };
    }
    // Every callback of a link, prefixed with its name.
    void AttachLink(TComLink& link, const std::string& name) {
        link.OnConn = [this, name](platform::TObject*, bool on) { Add(name + " Conn", on); };
        link.OnRxBuf = [this, name](platform::TObject*, const char* buffer, int32_t count) {
            Add(name + " RxBuf " + std::string(buffer, static_cast<size_t>(count)));
        };
        link.OnTxBuf = [this, name](platform::TObject*, const char* buffer, int32_t count) {
            Add(name + " TxBuf " + std::string(buffer, static_cast<size_t>(count)));
        };
        link.OnTxEmpty = [this, name](platform::TObject*) { Add(name + " TxEmpty"); };
        link.OnRxFlag = [this, name](platform::TObject*) { Add(name + " RxFlag"); };
        link.OnCTSChange = [this, name](platform::TObject*, bool on) { Add(name + " CTS", on); };
        link.OnDSRChange = [this, name](platform::TObject*, bool on) { Add(name + " DSR", on); };
        link.OnRLSDChange = [this, name](platform::TObject*, bool on) { Add(name + " RLSD", on); };
        link.OnRing = [this, name](platform::TObject*) { Add(name + " Ring"); };
        link.OnTx = [this, name](platform::TObject*, bool on) { Add(name + " Tx", on); };
        link.OnRx = [this, name](platform::TObject*, bool on) { Add(name + " Rx", on); };
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::vector<std::thread::id> threads_;
};

class UiPumpTest : public ::testing::Test {
  protected:
    // Failure guard for waits that a fault would make endless.
    static constexpr auto kGuard = std::chrono::seconds(10);

    void SetUp() override {
        platform::SetUiThread();
        previousHook_ = platform::SetWakeUpHook([this] { wokenUp_.Set(); });
        previousHandler_ = platform::SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                reports.Add(e.what());
            }
        });
    }

    void TearDown() override {
        while (platform::CheckSynchronize()) {
        }
        platform::SetWakeUpHook(std::move(previousHook_));
        platform::SetApplicationExceptionHandler(std::move(previousHandler_));
    }

    // Pumps the UI thread's queue until `done` holds; false when the guard ran out first. Woken by each
    // hand-over; `done` may also be made true by another thread (the far end of a line).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = kGuard) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        for (;;) {
            platform::CheckSynchronize();
            if (done()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Short slices only so that a condition made true off the queue is seen too.
            wokenUp_.Wait(std::min<int64_t>(left.count(), 20));
        }
    }

    // Pumps for a while with nothing expected: lets a fault show (an event that should not come).
    void PumpFor(std::chrono::milliseconds span) {
        PumpUntil([] { return false; }, span);
    }

    // Waits, without pumping, until a worker has handed something to the UI thread.
    bool WaitForHandOver() { return wokenUp_.Wait(std::chrono::milliseconds(kGuard).count()); }

    ThreadLog log;
    ThreadLog reports; // messages that reached the application exception handler
    const std::thread::id uiThread = std::this_thread::get_id();

  private:
    platform::WaitableEvent wokenUp_{false, false};
    platform::WakeUpHook previousHook_;
    platform::ApplicationExceptionHandler previousHandler_;
};

// A port on the recording fake, for the device events a pseudo-terminal cannot produce; the log hears
// its handlers. The port is closed before the pump is given back, so no batch is left in the queue.
class FakeEventPortTest : public UiPumpTest {
  protected:
    void SetUp() override {
        UiPumpTest::SetUp();
        port.SetDeviceOpener(device.MakeOpener());
        log.AttachEvents(port);
    }
    void TearDown() override {
        port.Close();
        UiPumpTest::TearDown();
    }

    // Opens the port, waits until its thread waits for device events and forgets what opening logged.
    void OpenAndWait() {
        port.Open();
        ASSERT_TRUE(PumpUntil([&] { return device.WaitPending(); }));
        log.Clear();
    }

    testsupport::FakeSerialDevice device; // outlives the port
    TComLink link;                        // outlives the port
    TComPort port;
};
