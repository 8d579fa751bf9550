// The program as users run it: Pelmora's own binary on an X server (Xvfb) with a pelmora.ini naming
// one end of a pty pair, as "Save configuration" writes it, the port opened by clicking "Open Port";
// beside it, in the same run, the peers (xterm, st and alacritty, each running picocom) on the same
// kind of line. The far end (this program, at the pty's master) writes a file as a device does: the
// master non-blocking, each write as much as the line takes at once, waiting in poll() for room
// between writes; then it moves the caret and asks for its position twice; the answer to the last
// query marks the end of the stream.
//
// Measured per file and side: MiB/s from the first byte written to that answer; CPU seconds per MiB
// of the program (xterm and picocom together) and of the X server; how long a key typed during the
// flood (XTest, every 10 ms) takes to reach the far end; how long the program's event loop leaves a
// _NET_WM_PING unanswered (every 10 ms; the longest is the longest stall); the peak resident set.
// With --monitor, Pelmora also runs with its Monitor window shown (Actions, Show Monitor).
// With --stream-mib N, Pelmora takes N MiB (the first file, repeated) and its resident set is
// printed every 16 MiB. --peers LIST names the peers (xterm,st,alacritty; "none" for none). After the
// runs, a summary per file and side: the median of the runs' MiB/s and CPU, and the keys of all runs
// pooled.
//
// Usage: bench_program --program PELMORA --settings BENCH_PROGRAM_SETTINGS [--runs N] [--monitor]
//                      [--no-xterm] [--peers LIST] [--stream-mib N] FILE...

#include "bench/child_process.h"
#include "bench/x_session.h"

#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
// Moves the caret somewhere no corpus file leaves it and asks twice: the two answers, back to back,
// cannot be an answer of the file's own queries.
const std::string kEndQuery = "\x1b[13;37H\x1b[6n\x1b[2;3H\x1b[6n";
const std::string kEndAnswer = "\x1b[13;37R\x1b[2;3R";
// The typed key: no answer of a terminal holds it.
constexpr char kKeyByte = 'z';

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

// The far end of the line: the master of a pty pair whose slave the program opens by name.
class Line {
  public:
    Line() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        ::close(slave);
        slavePath_ = name;
        // A device never blocks on the line: it writes what fits and waits for room.
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Line() { ::close(master_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // The program has opened the line once its settings are applied: a pty's termios belong to
    // the slave, and the master reads them.
    bool WaitUntilRaw(double seconds) const {
        const auto start = Clock::now();
        while (Ms(Clock::now() - start) < seconds * 1000) {
            termios settings{};
            if (::tcgetattr(master_, &settings) == 0 && !(settings.c_lflag & ICANON)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // As much as the line takes at each write, from a poll() loop.
    void Write(const char* data, size_t size) const {
        while (size > 0) {
            const ssize_t wrote = ::write(master_, data, size);
            if (wrote > 0) {
                data += wrote;
                size -= static_cast<size_t>(wrote);
                continue;
            }
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0 && errno == EAGAIN) {
                pollfd room{master_, POLLOUT, 0};
                ::poll(&room, 1, 1000);
                continue;
            }
            throw std::runtime_error("write to the line failed");
        }
    }
    void Write(const std::string& bytes) const { Write(bytes.data(), bytes.size()); }

    // Reads what has arrived within `ms` milliseconds (empty when nothing did).
    std::string ReadFor(int ms) const {
        pollfd wait{master_, POLLIN, 0};
        if (::poll(&wait, 1, ms) <= 0) return {};
        char buffer[65536];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

    // The terminal answers a position query: it is open, reading and interpreting.
    bool Answers(double seconds) const {
        const auto start = Clock::now();
        while (Ms(Clock::now() - start) < seconds * 1000) {
            Write("\x1b[6n");
            for (int wait = 0; wait < 10; ++wait)
                if (ReadFor(30).find('R') != std::string::npos) {
                    while (!ReadFor(100).empty()) {
                    }
                    return true;
                }
        }
        return false;
    }

  private:
    int master_ = -1;
    std::string slavePath_;
};

// A folder of the benchmark's own, removed with everything in it when it goes.
struct Folder {
    std::string path;
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// One program under test: its processes, its window, and where to put the pointer to type into it.
struct Side {
    Folder folder; // first, so that it goes after the processes that work in it
    std::string name;
    std::vector<std::unique_ptr<ChildProcess>> processes;
    std::vector<pid_t> measured; // whose CPU and memory count
    WindowBox window;
    int typeX = 0;
    int typeY = 0;
    bool answersPings = false;
};

struct Figures {
    bool ended = false;
    double mibPerSecond = 0;
    double programCpuPerMiB = 0;
    double serverCpuPerMiB = 0;
    std::vector<double> keyMs;
    size_t keysSent = 0;
    std::vector<double> pingMs;
    long peakKiB = 0;
    std::vector<long> residentKiB; // every 16 MiB, with --stream-mib
};

struct Options {
    std::string program;
    std::string settingsHelper;
    int runs = 1;
    bool monitor = false;
    std::vector<std::string> peers{"xterm"};
    long streamMiB = 0;
    std::vector<std::string> files;
};

std::string MakeFolder() {
    char pattern[] = "/tmp/pelmora-program-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    return pattern;
}

void StartPelmora(Side& side, const Options& options, const XServer& server, XConnection& x, const Line& line,
                  bool showMonitor) {
    side.name = showMonitor ? "pelmora+monitor" : "pelmora";
    side.folder.path = MakeFolder();
    const std::string& folder = side.folder.path;
    ChildProcess settings({options.settingsHelper, line.SlavePath()}, {"QT_QPA_PLATFORM=offscreen"}, folder);
    if (settings.Wait() != 0) throw std::runtime_error("writing pelmora.ini failed");
    side.processes.push_back(
        std::make_unique<ChildProcess>(std::vector<std::string>{options.program},
                                       std::vector<std::string>{"DISPLAY=" + server.DisplayName()}, folder));
    const pid_t pid = side.processes.back()->Pid();
    side.measured = {pid};
    side.window = x.FindWindow(pid, "Pelmora", 20);
    if (!side.window.window) throw std::runtime_error("Pelmora's window did not appear");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The client area (764x448) sits under the menu bar; "Open Port" is at 432,0, 75x21.
    const int clientTop = side.window.y + side.window.height - 448;
    x.Click(side.window.x + 432 + 37, clientTop + 10);
    if (!line.WaitUntilRaw(10)) throw std::runtime_error("Pelmora did not open the line");
    if (showMonitor) {
        x.Focus(side.window.window);
        x.Type(XK_a, true); // Actions
        x.Type(XK_Up);      // its last item, "Show Monitor"
        x.Type(XK_Return);
        if (!x.FindWindow(pid, "Monitor", 10).window) throw std::runtime_error("the Monitor did not appear");
    }
    // Into the terminal, left of where the Monitor window lies over the main window.
    side.typeX = side.window.x + 60;
    side.typeY = clientTop + 300;
    side.answersPings = true;
}

// A peer terminal running picocom on the line; alacritty draws with Mesa's software renderer (there is
// no GPU under Xvfb).
void StartPeer(Side& side, const std::string& kind, const XServer& server, XConnection& x, const Line& line) {
    side.name = kind + "+picocom";
    const std::vector<std::string> picocom{"picocom", "-q", line.SlavePath()};
    std::vector<std::string> command;
    std::vector<std::string> environment{"DISPLAY=" + server.DisplayName()};
    if (kind == "xterm") {
        command = {"xterm", "-geometry", "80x24+0+0", "-e"};
    } else if (kind == "st") {
        command = {"stterm", "-g", "80x24+0+0", "-e"};
    } else if (kind == "alacritty") {
        command = {"alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=24",
                   "-e"};
        environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    } else {
        throw std::runtime_error("unknown peer " + kind);
    }
    command.insert(command.end(), picocom.begin(), picocom.end());
    side.processes.push_back(std::make_unique<ChildProcess>(command, environment));
    const pid_t pid = side.processes.back()->Pid();
    side.window = x.FindWindow(pid, "", 20);
    if (!side.window.window) throw std::runtime_error(kind + "'s window did not appear");
    pid_t picocomPid = -1;
    for (int tries = 0; tries < 500 && picocomPid < 0; ++tries) {
        picocomPid = ChildNamed(pid, "picocom");
        if (picocomPid < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (picocomPid < 0) throw std::runtime_error("picocom did not start");
    side.measured = {pid, picocomPid};
    if (!line.WaitUntilRaw(10)) throw std::runtime_error("picocom did not open the line");
    side.typeX = side.window.x + side.window.width / 2;
    side.typeY = side.window.y + side.window.height / 2;
}

double CpuOf(const std::vector<pid_t>& pids) {
    double seconds = 0;
    for (pid_t pid : pids)
        seconds += CpuSeconds(pid);
    return seconds;
}

long PeakOf(const std::vector<pid_t>& pids) {
    long kib = 0;
    for (pid_t pid : pids)
        kib += PeakResidentKiB(pid);
    return kib;
}

// Reads everything the terminal sends back: the typed keys (their arrival times) and the answers,
// until the end answer arrives.
class FarEndReader {
  public:
    explicit FarEndReader(const Line& line) : line_(line), thread_([this] { Run(); }) {}
    ~FarEndReader() {
        stop_ = true;
        thread_.join();
    }
    bool WaitForEnd(double seconds) {
        const auto start = Clock::now();
        while (!ended_ && Ms(Clock::now() - start) < seconds * 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return ended_;
    }
    Clock::time_point EndTime() const { return endTime_; }
    std::vector<Clock::time_point> KeyArrivals() {
        std::lock_guard<std::mutex> lock(mutex_);
        return keys_;
    }

  private:
    void Run() {
        std::string tail;
        while (!stop_) {
            const std::string got = line_.ReadFor(5);
            if (got.empty()) continue;
            const auto now = Clock::now();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (char c : got)
                    if (c == kKeyByte) keys_.push_back(now);
            }
            // A key typed while the terminal answers may go out between the two end answers (a lamp
            // processes the key's event inside the write of the first): keys are no part of them.
            std::string answers = got;
            std::erase(answers, kKeyByte);
            tail = (tail + answers).substr(std::max<size_t>(tail.size() + answers.size(), 64) - 64);
            if (!ended_ && tail.find(kEndAnswer) != std::string::npos) {
                endTime_ = now;
                ended_ = true;
            }
        }
    }

    const Line& line_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    Clock::time_point endTime_;
    std::mutex mutex_;
    std::vector<Clock::time_point> keys_;
    std::thread thread_;
};

Figures Flood(const Side& side, const XServer& server, const Line& line, const std::string& bytes,
              long streamMiB) {
    Figures out;
    FarEndReader reader(line);
    std::atomic<bool> flooding{true};
    std::vector<Clock::time_point> keysSent;
    // An exception must not leave a thread: it would end the process without stopping the programs.
    const auto guarded = [](const char* what, auto body) {
        return [what, body] {
            try {
                body();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: %s\n", what, error.what());
            }
        };
    };
    std::thread typist(guarded("typing", [&] {
        XConnection x(server.DisplayName());
        while (flooding) {
            keysSent.push_back(Clock::now());
            x.Type(XK_z);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }));
    std::thread pinger(guarded("pinging", [&] {
        if (!side.answersPings) return;
        XConnection x(server.DisplayName());
        while (flooding) {
            const auto sent = Clock::now();
            out.pingMs.push_back(x.Ping(side.window.window, 5000));
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(10));
        }
    }));
    const double programCpu = CpuOf(side.measured);
    const double serverCpu = CpuSeconds(server.Pid());
    const auto start = Clock::now();
    double written = 0;
    if (streamMiB > 0) {
        while (written < streamMiB * kMiB) {
            line.Write(bytes);
            written += static_cast<double>(bytes.size());
            if (static_cast<long>(written / kMiB) % 16 == 0)
                out.residentKiB.push_back(ResidentKiB(side.measured[0]));
        }
    } else {
        line.Write(bytes);
        written = static_cast<double>(bytes.size());
    }
    line.Write(kEndQuery);
    out.ended = reader.WaitForEnd(600);
    const auto end = out.ended ? reader.EndTime() : Clock::now();
    const double mib = written / kMiB;
    out.mibPerSecond = mib / (Ms(end - start) / 1000);
    out.programCpuPerMiB = (CpuOf(side.measured) - programCpu) / mib;
    out.serverCpuPerMiB = (CpuSeconds(server.Pid()) - serverCpu) / mib;
    out.peakKiB = PeakOf(side.measured);
    flooding = false;
    typist.join();
    pinger.join();
    // The last keys may still be on their way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Clock::time_point> arrivals = reader.KeyArrivals();
    out.keysSent = keysSent.size();
    for (size_t index = 0; index < std::min(arrivals.size(), keysSent.size()); ++index)
        out.keyMs.push_back(Ms(arrivals[index] - keysSent[index]));
    return out;
}

void Print(const std::string& file, const std::string& side, const Figures& f) {
    std::vector<double> pings;
    double lostPings = 0;
    for (double ping : f.pingMs)
        ping < 0 ? ++lostPings : (pings.push_back(ping), 0.0);
    std::printf("%-10s %-16s %7.2f %8.3f %8.3f %8.3f %6.1f %7.1f %7.1f %4zu/%-4zu", file.c_str(),
                side.c_str(), f.mibPerSecond, f.programCpuPerMiB, f.serverCpuPerMiB,
                f.programCpuPerMiB + f.serverCpuPerMiB, Percentile(f.keyMs, 0.5), Percentile(f.keyMs, 0.99),
                f.keyMs.empty() ? -1.0 : *std::max_element(f.keyMs.begin(), f.keyMs.end()), f.keyMs.size(),
                f.keysSent);
    if (pings.empty())
        std::printf(" %8s %7s", "-", "-");
    else
        std::printf(" %8.1f %7.1f", *std::max_element(pings.begin(), pings.end()), Percentile(pings, 0.99));
    std::printf(" %8.1f%s%s\n", f.peakKiB / 1024.0, f.ended ? "" : "  NO END ANSWER",
                lostPings > 0 ? "  (pings unanswered)" : "");
    if (!f.residentKiB.empty()) {
        std::printf("  resident MiB every 16 MiB:");
        for (long kib : f.residentKiB)
            std::printf(" %.1f", kib / 1024.0);
        std::printf("\n");
    }
    std::fflush(stdout);
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string arg = argv[index];
        const bool hasValue = index + 1 < argc;
        if (arg == "--program" && hasValue)
            options.program = argv[++index];
        else if (arg == "--settings" && hasValue)
            options.settingsHelper = argv[++index];
        else if (arg == "--runs" && hasValue)
            options.runs = std::atoi(argv[++index]);
        else if (arg == "--stream-mib" && hasValue)
            options.streamMiB = std::atol(argv[++index]);
        else if (arg == "--monitor")
            options.monitor = true;
        else if (arg == "--no-xterm")
            options.peers.clear();
        else if (arg == "--peers" && hasValue) {
            options.peers.clear();
            std::stringstream list(argv[++index]);
            for (std::string peer; std::getline(list, peer, ',');)
                if (!peer.empty() && peer != "none") options.peers.push_back(peer);
        } else
            options.files.push_back(arg);
    }
    if (options.program.empty() || options.settingsHelper.empty() || options.files.empty())
        throw std::runtime_error("usage: bench_program --program PELMORA --settings HELPER [--runs N] "
                                 "[--monitor] [--no-xterm] [--peers LIST] [--stream-mib N] FILE...");
    // Both run in a folder of their own.
    options.program = std::filesystem::absolute(options.program);
    options.settingsHelper = std::filesystem::absolute(options.settingsHelper);
    return options;
}

bool IsPelmora(const std::string& kind) {
    return kind == "pelmora" || kind == "monitor";
}

Figures RunSide(const std::string& kind, const Options& options, const XServer& server,
                const std::string& path, const std::string& bytes) {
    XConnection x(server.DisplayName());
    Line line;
    Side side;
    if (IsPelmora(kind))
        StartPelmora(side, options, server, x, line, kind == "monitor");
    else
        StartPeer(side, kind, server, x, line);
    x.MovePointer(side.typeX, side.typeY);
    x.Focus(side.window.window);
    if (!line.Answers(10)) throw std::runtime_error(side.name + " does not answer on the line");
    const Figures figures = Flood(side, server, line, bytes, IsPelmora(kind) ? options.streamMiB : 0);
    Print(path.substr(path.find_last_of('/') + 1), side.name, figures);
    return figures;
}

double Median(std::vector<double> values) {
    return Percentile(std::move(values), 0.5);
}

// Per file and side: the median run, and the keys of every run together.
void PrintSummary(const std::vector<std::string>& files, const std::vector<std::string>& kinds,
                  std::map<std::pair<std::string, std::string>, std::vector<Figures>>& all) {
    std::printf("\nsummary: median of the runs; keys of all runs pooled; ratio to the first peer\n");
    std::printf("%-10s %-18s %7s %6s %8s %8s %8s %6s %6s %7s %7s %6s\n", "file", "side", "MiB/s", "ratio",
                "cpu/MiB", "X/MiB", "sum/MiB", "ratio", "key50", "key99", "keymax", "keys");
    for (const std::string& path : files) {
        const std::string file = path.substr(path.find_last_of('/') + 1);
        double peerRate = 0, peerSum = 0;
        for (const std::string& kind : kinds) {
            const std::vector<Figures>& runs = all[{path, kind}];
            std::vector<double> rates, cpu, server, sums, keys;
            for (const Figures& f : runs) {
                rates.push_back(f.mibPerSecond);
                cpu.push_back(f.programCpuPerMiB);
                server.push_back(f.serverCpuPerMiB);
                sums.push_back(f.programCpuPerMiB + f.serverCpuPerMiB);
                keys.insert(keys.end(), f.keyMs.begin(), f.keyMs.end());
            }
            const double rate = Median(rates), sum = Median(sums);
            if (kind == kinds.front() && !IsPelmora(kind)) {
                peerRate = rate;
                peerSum = sum;
            }
            std::printf(
                "%-10s %-18s %7.2f %6.2f %8.3f %8.3f %8.3f %6.2f %6.1f %7.1f %7.1f %6zu\n", file.c_str(),
                (IsPelmora(kind) ? (kind == "monitor" ? "pelmora+monitor" : "pelmora") : (kind + "+picocom"))
                    .c_str(),
                rate, peerRate > 0 ? rate / peerRate : 0.0, Median(cpu), Median(server), sum,
                peerSum > 0 ? sum / peerSum : 0.0, Percentile(keys, 0.5), Percentile(keys, 0.99),
                keys.empty() ? -1.0 : *std::max_element(keys.begin(), keys.end()), keys.size());
        }
    }
    std::fflush(stdout);
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
    try {
        const bench::Options options = bench::Parse(argc, argv);
        bench::XServer server;
        std::printf("%-10s %-16s %7s %8s %8s %8s %6s %7s %7s %9s %8s %7s %8s\n", "file", "side", "MiB/s",
                    "cpu/MiB", "X/MiB", "sum/MiB", "key50", "key99", "keymax", "keys", "stall", "ping99",
                    "peakMiB");
        std::vector<std::string> kinds;
        if (options.streamMiB == 0) kinds = options.peers;
        kinds.push_back("pelmora");
        if (options.monitor) kinds.push_back("monitor");
        std::map<std::pair<std::string, std::string>, std::vector<bench::Figures>> all;
        for (int run = 0; run < options.runs; ++run)
            for (const std::string& path : options.files) {
                const std::string bytes = bench::ReadFile(path);
                for (const std::string& kind : kinds) {
                    try {
                        all[{path, kind}].push_back(bench::RunSide(kind, options, server, path, bytes));
                    } catch (const std::exception& error) {
                        std::fprintf(stderr, "bench_program: %s on %s: %s\n", kind.c_str(), path.c_str(),
                                     error.what());
                    }
                }
            }
        bench::PrintSummary(options.files, kinds, all);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_program: %s\n", error.what());
        return 1;
    }
    return 0;
}
