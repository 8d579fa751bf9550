// Peak resident memory of a port receiving a stream: it must not grow with the amount streamed.
// A TComPort with its event thread (smThreadSync, this thread pumping) takes the data with a link's
// OnRxBuf from a pty whose far end writes as fast as it can; the peak RSS is printed every 128 MiB.
// Usage: bench_serial_memory [MiB to stream, default 1024]
#include "bench/serial_pty_stream.h"
#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_port.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const size_t limit = size_t(argc > 1 ? std::stoul(argv[1]) : 1024) << 20;
    PtyStream stream;
    platform::SetUiThread();
    TComPort port;
    TComLink link;
    port.SetPort(stream.SlavePath());
    TComBuffer queues;
    queues.SetInputSize(4 << 20); // as the benchmark kit's engine reader
    port.SetBuffer(queues);

    size_t received = 0;
    size_t nextReport = 0;
    platform::WaitableEvent done(true, false);
    link.OnRxBuf = [&](platform::TObject*, const char*, int32_t count) {
        received += static_cast<size_t>(count);
        if (received >= nextReport) {
            std::printf("%6zu MiB streamed: peak RSS %ld KiB\n", received >> 20, PeakResidentKiB());
            std::fflush(stdout);
            nextReport += size_t(128) << 20;
        }
        if (received >= limit) done.Set();
    };
    port.RegisterLink(&link);
    port.Open();
    stream.StartWriting();
    const bool finished = platform::WaitWhileServing(done, 600000);
    port.Close();
    stream.StopWriting();
    if (!finished) std::printf("stopped by the time limit after %zu MiB\n", received >> 20);
    return finished ? 0 : 1;
}
