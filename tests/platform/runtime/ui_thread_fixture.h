#pragma once
// The test thread as the UI thread: it pumps by hand. The wake-up hook counts hand-overs, and the
// application exception handler records what reaches it and on which thread.

#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_sync.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class UiThreadTest : public ::testing::Test {
  protected:
    // Failure guard for waits that a fault would make endless.
    static constexpr int64_t kGuardMs = 10000;

    struct Report {
        std::string message;
        std::thread::id thread;
    };

    void SetUp() override {
        platform::SetUiThread();
        previousHook_ = platform::SetWakeUpHook([this] {
            std::lock_guard lock(mutex_);
            ++wakeUps_;
            wokenUp_.notify_all();
        });
        previousHandler_ = platform::SetApplicationExceptionHandler([this](std::exception_ptr error) {
            std::string message;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            }
            std::lock_guard lock(mutex_);
            reports_.push_back({message, std::this_thread::get_id()});
        });
    }

    void TearDown() override {
        while (platform::CheckSynchronize()) {
        }
        platform::SetWakeUpHook(std::move(previousHook_));
        platform::SetApplicationExceptionHandler(std::move(previousHandler_));
    }

    // Waits until the wake-up hook has been called `count` times since the test began.
    bool WaitForWakeUps(int count) {
        std::unique_lock lock(mutex_);
        return wokenUp_.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                                 [&] { return wakeUps_ >= count; });
    }

    int WakeUps() {
        std::lock_guard lock(mutex_);
        return wakeUps_;
    }

    std::vector<Report> Reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    const std::thread::id uiThread_ = std::this_thread::get_id();

  private:
    std::mutex mutex_;
    std::condition_variable wokenUp_;
    int wakeUps_ = 0;
    std::vector<Report> reports_;
    platform::WakeUpHook previousHook_;
    platform::ApplicationExceptionHandler previousHandler_;
};
