// Where the receive latency goes: single bytes written at a pty's master, timed to the link's
// OnRxBuf, for a bare poll()+read() reader, a port dispatching on its event thread (smNone: the
// device's I/O thread and the event thread) and a port handing over to a UI thread (smThreadSync,
// one hop more). Each byte follows a random 0-200 us gap once the previous one arrived, as in the
// benchmark kit. Usage: bench_serial_latency_split [samples, default 3000]
#include "bench/serial_pty_stream.h"
#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_port.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Arrival time and count of what the reader under test got, set on its thread.
struct Arrivals {
    std::atomic<int> count{0};
    std::atomic<Clock::rep> last{0};
    void Add(int bytes) {
        last = Clock::now().time_since_epoch().count();
        count += bytes;
    }
};

std::vector<double> Measure(int master, Arrivals& arrivals, int samples) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> gapUs(0, 200);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        const int before = arrivals.count;
        const Clock::rep sent = Clock::now().time_since_epoch().count();
        if (::write(master, "x", 1) != 1) break;
        while (arrivals.count == before) {
        }
        latencies.push_back(double(arrivals.last - sent) / 1000.0);
    }
    return latencies;
}

void Report(const char* reader, std::vector<double> latencies) {
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-26s p50 %7.1f us  p99 %7.1f us\n", reader, latencies[latencies.size() / 2],
                latencies[latencies.size() * 99 / 100]);
}

void MeasurePollRead(int samples) {
    PtyStream pty;
    Arrivals arrivals;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        // Opened by path, as a port would: the pair's own slave descriptor stays the pair's.
        const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        char block[64];
        pollfd readable{slave, POLLIN, 0};
        while (!stop) {
            if (::poll(&readable, 1, 50) > 0) {
                const ssize_t got = ::read(slave, block, sizeof block);
                if (got > 0) arrivals.Add(static_cast<int>(got));
            }
        }
        ::close(slave);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Report("poll+read", Measure(pty.Master(), arrivals, samples));
    stop = true;
    reader.join();
}

void MeasurePort(TSyncMethod method, const char* title, int samples) {
    PtyStream pty;
    Arrivals arrivals;
    std::atomic<bool> opened{false}, stop{false};
    std::thread ui([&] {
        platform::SetUiThread();
        TComPort port;
        TComLink link;
        port.SetPort(pty.SlavePath());
        port.SetSyncMethod(method);
        link.OnRxBuf = [&](platform::TObject*, const char*, int32_t count) { arrivals.Add(count); };
        port.RegisterLink(&link);
        port.Open();
        opened = true;
        platform::WaitableEvent never(true, false);
        while (!stop)
            platform::WaitWhileServing(never, 50);
        port.Close();
    });
    while (!opened) {
    }
    Report(title, Measure(pty.Master(), arrivals, samples));
    stop = true;
    ui.join();
}

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::stoi(argv[1]) : 3000;
    MeasurePollRead(samples);
    MeasurePort(smNone, "port, smNone", samples);
    MeasurePort(smThreadSync, "port, smThreadSync", samples);
}
