// The engine as one more reader of the serial benchmark kit (../shared/bench-peers): a TComPort at its
// default settings (smThreadSync, InputSize 1024), the data taken by a link's OnRxBuf, on a UI thread of its
// own whose event loop does what the program's Qt loop does for the engine: it watches the port's line
// (the descriptor watch) and serves the hand-over queue, woken by the line or a hand-over, never by a
// timer. Built by bench/run-serial-bench.sh into the kit; not part of the project's own build.
#include "platform/runtime/ui_descriptor_watch.h"
#include "platform/runtime/ui_thread_sync.h"
#include "reader.h"
#include "serial/com_port.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A poll() loop in the manner of the Qt loop's socket notifiers and queued calls.
class EventLoop {
  public:
    struct Watched {
        int descriptor;
        std::function<void()> ready;
    };
    class Watch final : public platform::UiDescriptorWatch {
      public:
        Watch(EventLoop& loop, std::shared_ptr<Watched> watched)
            : loop_(loop), watched_(std::move(watched)) {}
        ~Watch() override { std::erase(loop_.watched_, watched_); }

      private:
        EventLoop& loop_;
        std::shared_ptr<Watched> watched_;
    };

    EventLoop()
        : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), stop_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        platform::SetWakeUpHook([wake = wake_] { Signal(wake); });
        platform::SetUiDescriptorWatchHook([this](int descriptor, std::function<void()> ready) {
            auto watched = std::make_shared<Watched>(Watched{descriptor, std::move(ready)});
            watched_.push_back(watched);
            return std::make_unique<Watch>(*this, watched);
        });
    }
    ~EventLoop() {
        platform::SetUiDescriptorWatchHook({});
        platform::SetWakeUpHook({});
        ::close(wake_);
        ::close(stop_);
    }
    void Stop() { Signal(stop_); }

    void Run() {
        for (;;) {
            std::vector<pollfd> descriptors{{wake_, POLLIN, 0}, {stop_, POLLIN, 0}};
            const std::vector<std::shared_ptr<Watched>> watched = watched_;
            for (const auto& watch : watched)
                descriptors.push_back({watch->descriptor, POLLIN, 0});
            if (::poll(descriptors.data(), descriptors.size(), -1) <= 0) continue;
            if (descriptors[1].revents) return;
            if (descriptors[0].revents) {
                uint64_t counter = 0;
                [[maybe_unused]] ssize_t ignored = ::read(wake_, &counter, sizeof counter);
                platform::CheckSynchronize();
            }
            for (size_t i = 0; i < watched.size(); ++i)
                if (descriptors[i + 2].revents &&
                    std::find(watched_.begin(), watched_.end(), watched[i]) != watched_.end())
                    watched[i]->ready();
        }
    }

  private:
    static void Signal(int descriptor) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(descriptor, &one, sizeof one);
    }

    int wake_;
    int stop_;
    std::vector<std::shared_ptr<Watched>> watched_;
};

class EngineReader final : public Reader {
  public:
    ~EngineReader() override { stop(); }

    bool open(const std::string& path, std::string& error) override {
        std::promise<std::string> opened;
        std::future<std::string> result = opened.get_future();
        uiThread_ = std::thread([this, path, &opened] { RunUiThread(path, opened); });
        error = result.get();
        if (error.empty()) return true;
        uiThread_.join();
        return false;
    }

    void start(BytesFn onBytes) override {
        // Handed over through the UI thread, where the link reads it.
        platform::Synchronize([this, onBytes = std::move(onBytes)] { onBytes_ = onBytes; });
    }

    void stop() override {
        if (!uiThread_.joinable()) return;
        loop_->Stop();
        uiThread_.join();
    }

  private:
    void RunUiThread(const std::string& path, std::promise<std::string>& opened) {
        platform::SetUiThread();
        loop_ = std::make_unique<EventLoop>();
        TComPort port;
        TComLink link;
        link.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
            if (onBytes_) onBytes_(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
        };
        try {
            // Everything else at the port's defaults, as the program runs it: smThreadSync, all ten
            // events, InputSize 1024.
            port.SetPort(path);
            port.RegisterLink(&link);
            port.Open();
        } catch (const std::exception& e) {
            opened.set_value(e.what());
            return;
        }
        opened.set_value({});
        loop_->Run();
        port.Close();
        port.UnRegisterLink(&link);
    }

    std::thread uiThread_;
    // Made by the UI thread before it reports the port open, and kept until the reader goes.
    std::unique_ptr<EventLoop> loop_;
    BytesFn onBytes_; // UI thread only
};

} // namespace

REGISTER_READER("pelmora", 3, EngineReader,
                "TComPort, smThreadSync, the UI thread's loop watching the line, link OnRxBuf");
