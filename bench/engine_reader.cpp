// The engine as one more reader of the serial benchmark kit (../shared/bench-peers): a TComPort at its
// default settings (event thread, smThreadSync, InputSize 1024), the data taken by a link's OnRxBuf, on a UI
// thread of its own that does nothing but pump (WaitWhileServing, woken by each hand-over, never by a timer).
// Built by bench/run-serial-bench.sh into the kit; not part of the project's own build.
#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/waitable_event.h"
#include "reader.h"
#include "serial/com_port.h"

#include <future>
#include <thread>

namespace {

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
        stopRequested_.Set();
        uiThread_.join();
    }

  private:
    void RunUiThread(const std::string& path, std::promise<std::string>& opened) {
        platform::SetUiThread();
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
        platform::WaitWhileServing(stopRequested_);
        port.Close();
        port.UnRegisterLink(&link);
    }

    std::thread uiThread_;
    platform::WaitableEvent stopRequested_{true, false};
    BytesFn onBytes_; // UI thread only
};

} // namespace

REGISTER_READER("pelmora", 3, EngineReader,
                "TComPort, event thread + smThreadSync to a UI pump thread, link OnRxBuf");
