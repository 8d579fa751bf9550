// A network port against a local one, in one run: the same engine (a TComPort at its default settings,
// its event thread, smThreadSync, the data taken by a link's OnRxBuf on this UI thread) reading a pty
// directly, and reading the same kind of pty through ser2net on 127.0.0.1 ("rfc2217://..."). A writer
// thread fills the pty's master with a counting pattern as fast as it takes it; every byte received
// is checked. Rounds alternate between the two, so a slow phase of the machine hits both.
//
// Usage: bench_network [MiB per round, default 64] [rounds per kind, default 5]
// Prints MiB/s (first byte to last) and CPU per MiB for this process without the writer thread, and
// for ser2net (from /proc) in the network rounds, and what a bare socket reader gets from the same
// ser2net (its ceiling). PELMORA_SER2NET_OPTIONS adds option lines to ser2net's connection.
#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/waitable_event.h"
#include "serial/com_port.h"
#include "tests/support/ser2net_process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t kPatternPeriod = 251; // prime: a lost or doubled block shows

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Fields 14 and 15 of the file (utime, stime) are 11 and 12 after the command.
    if (fields.size() < 13) return 0;
    return static_cast<double>(std::stoull(fields[11]) + std::stoull(fields[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
        path = name;
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
};

struct Result {
    double mibPerSecond = 0;
    double cpuUsPerMib = 0;
    double serverCpuUsPerMib = 0;
    bool intact = false;
};

// Writes total bytes of the pattern to fd; returns the thread's own CPU time.
double WritePattern(int fd, size_t total) {
    std::vector<uint8_t> block(64 * 1024);
    size_t written = 0;
    uint8_t next = 0;
    while (written < total) {
        const size_t count = std::min(block.size(), total - written);
        for (size_t i = 0; i < count; ++i) {
            block[i] = next;
            next = static_cast<uint8_t>(next + 1 == kPatternPeriod ? 0 : next + 1);
        }
        size_t offset = 0;
        while (offset < count) {
            const ssize_t n = ::write(fd, block.data() + offset, count - offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return CpuSeconds(RUSAGE_THREAD);
            offset += static_cast<size_t>(n);
        }
        written += count;
    }
    return CpuSeconds(RUSAGE_THREAD);
}

Result Measure(const std::string& portName, int master, size_t total, pid_t server) {
    TComPort port;
    TComLink link;
    platform::WaitableEvent done{true, false};
    size_t received = 0;
    bool intact = true;
    uint8_t expected = 0;
    Clock::time_point first{}, last{};
    link.OnRxBuf = [&](platform::TObject*, const char* buffer, int32_t count) {
        if (received == 0) first = Clock::now();
        for (int32_t i = 0; i < count; ++i) {
            intact = intact && static_cast<uint8_t>(buffer[i]) == expected;
            expected = static_cast<uint8_t>(expected + 1 == kPatternPeriod ? 0 : expected + 1);
        }
        received += static_cast<size_t>(count);
        last = Clock::now();
        if (received >= total) done.Set();
    };
    port.SetPort(portName);
    port.RegisterLink(&link);
    port.Open();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const double serverBefore = server > 0 ? ProcessCpuSeconds(server) : 0;
    double writerCpu = 0;
    std::thread writer([&] {
        const double start = CpuSeconds(RUSAGE_THREAD);
        writerCpu = WritePattern(master, total) - start;
    });
    const bool finished = platform::WaitWhileServing(done, 120000);
    writer.join();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore - writerCpu;
    const double serverCpu = server > 0 ? ProcessCpuSeconds(server) - serverBefore : 0;
    port.Close();
    port.UnRegisterLink(&link);
    const double mib = static_cast<double>(total) / (1 << 20);
    Result result;
    result.mibPerSecond = mib / std::chrono::duration<double>(last - first).count();
    result.cpuUsPerMib = cpu * 1e6 / mib;
    result.serverCpuUsPerMib = serverCpu * 1e6 / mib;
    result.intact = finished && intact && received == total;
    return result;
}

// PELMORA_SER2NET_OPTIONS: more option lines for ser2net's connection (empty: its defaults).
std::string Ser2netOptions() {
    const char* options = std::getenv("PELMORA_SER2NET_OPTIONS");
    return options ? options : "";
}

// The ceiling ser2net sets: a bare socket reader (no engine, no telnet parsing) taking the same stream
// as fast as recv() gives it.
double BareReaderMibPerSecond(uint16_t port, int master, size_t total) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect");
    const timeval guard{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    const uint8_t opening[] = {255, 251, 0, 255, 253, 0, 255, 253, 3, 255, 251, 44};
    (void)!::write(fd, opening, sizeof opening);
    std::vector<uint8_t> buffer(1 << 20);
    // ser2net flushes the line when it opens it for a client: write only once it has greeted us.
    (void)!::recv(fd, buffer.data(), buffer.size(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread writer([&] { WritePattern(master, total); });
    size_t received = 0;
    Clock::time_point first{}, last{};
    while (received < total) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (received == 0) first = Clock::now();
        received += static_cast<size_t>(n);
        last = Clock::now();
    }
    writer.join();
    ::close(fd);
    return static_cast<double>(total) / (1 << 20) / std::chrono::duration<double>(last - first).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    platform::SetUiThread();
    std::vector<double> ptyRate, ptyCpu, netRate, netCpu, serverCpu, bareRate;
    bool ptyIntact = true, netIntact = true;
    for (int round = 0; round < rounds; ++round) {
        {
            Pty pty;
            const Result local = Measure(pty.path, pty.master, mib << 20, -1);
            ptyRate.push_back(local.mibPerSecond);
            ptyCpu.push_back(local.cpuUsPerMib);
            ptyIntact = ptyIntact && local.intact;
        }
        {
            Pty pty;
            testsupport::Ser2netProcess ser2net(pty.path, Ser2netOptions());
            const Result network = Measure(ser2net.Name(), pty.master, mib << 20, ser2net.Pid());
            netRate.push_back(network.mibPerSecond);
            netCpu.push_back(network.cpuUsPerMib);
            serverCpu.push_back(network.serverCpuUsPerMib);
            netIntact = netIntact && network.intact;
        }
        {
            Pty pty;
            testsupport::Ser2netProcess ser2net(pty.path, Ser2netOptions());
            bareRate.push_back(BareReaderMibPerSecond(ser2net.port(), pty.master, mib << 20));
        }
        std::fprintf(stderr,
                     "round %d: pty %.1f MiB/s, ser2net %.1f MiB/s, bare reader on ser2net %.1f MiB/s\n",
                     round + 1, ptyRate.back(), netRate.back(), bareRate.back());
    }
    std::printf("| line | MiB/s median (range) | Pelmora CPU us/MiB | ser2net CPU us/MiB | data |\n");
    std::printf("|---|---|---|---|---|\n");
    std::printf("| pty | %.1f (%.1f-%.1f) | %.0f | - | %s |\n", Median(ptyRate),
                *std::min_element(ptyRate.begin(), ptyRate.end()),
                *std::max_element(ptyRate.begin(), ptyRate.end()), Median(ptyCpu), ptyIntact ? "ok" : "LOST");
    std::printf("| rfc2217 via ser2net | %.1f (%.1f-%.1f) | %.0f | %.0f | %s |\n", Median(netRate),
                *std::min_element(netRate.begin(), netRate.end()),
                *std::max_element(netRate.begin(), netRate.end()), Median(netCpu), Median(serverCpu),
                netIntact ? "ok" : "LOST");
    std::printf("| bare socket reader via ser2net | %.1f (%.1f-%.1f) | - | - | - |\n", Median(bareRate),
                *std::min_element(bareRate.begin(), bareRate.end()),
                *std::max_element(bareRate.begin(), bareRate.end()));
    std::printf("\nthroughput ratio %.2f x the pty; %zu MiB per round, %d rounds each, every byte checked\n",
                Median(netRate) / Median(ptyRate), mib, rounds);
    return ptyIntact && netIntact ? 0 : 1;
}
