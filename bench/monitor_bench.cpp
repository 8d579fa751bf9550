// The traffic monitor under load, in a real window (run it under xvfb-run, see README.md).
//
//   traffic  The monitor window's setting (msAscii, time and direction, 1024 rows, newest first) on a
//            port over a pty pair. A feeder thread writes blocks at the far end at a fixed rate (and
//            the UI thread may write blocks of its own); a 10 ms timer measures how late the event
//            loop serves it; the resident set is sampled every second; at the end the rows are
//            checked against the last MaxLines blocks the port handed out, and every received byte
//            against the stream the feeder wrote.
//   switch   A full 1024-row monitor switches through every notation: the call, and the call with
//            the repaint that follows.
//   add      The cost of adding one row to a monitor of 10 rows and to a full one of 1024 or more.
#include "monitor/com_monitor.h"
#include "qtsupport/engine_pump.h"
#include "serial/com_port.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode = "all";
    int seconds = 60;
    int rxRate = 2000; // far-end blocks per second
    int txRate = 0;    // blocks per second the UI thread writes
    // A size from the command line is raised to at least 16, because each block needs room for its
    // 12-character header, some filler and the closing newline.
    int blockSize = 64;
    // The switch run saves to this path too, so in mode "all" the picture from the traffic run,
    // which comes last, replaces the earlier one.
    std::string shot; // screenshot of the window at the end of the traffic run
};

// Takes the arguments strictly as name and value pairs, so a single name left at the end is
// ignored. A name it does not know ends the process with status 2, and as main calls this before
// QApplication exists, that includes Qt's own options. Text that is not a number becomes 0 through
// atoi.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--mode")
            options.mode = value;
        else if (name == "--seconds")
            options.seconds = std::atoi(value.c_str());
        else if (name == "--rx-rate")
            options.rxRate = std::atoi(value.c_str());
        else if (name == "--tx-rate")
            options.txRate = std::atoi(value.c_str());
        else if (name == "--block")
            options.blockSize = std::max(16, std::atoi(value.c_str()));
        else if (name == "--shot")
            options.shot = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    return options;
}

// The second number in statm counts resident pages, so the result is that count times the page
// size in KiB: with 4096-byte pages, 500 pages give 2000. A file that cannot be opened or parsed
// gives 0.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The far end's stream: block n is its number and printable filler, so that a lost, doubled or
// reordered byte shows at its offset.
char StreamByte(uint64_t offset, int blockSize) {
    const uint64_t block = offset / static_cast<uint64_t>(blockSize);
    const int at = static_cast<int>(offset % static_cast<uint64_t>(blockSize));
    // The widest 64-bit block number has 20 digits, which with the '#', the space and the
    // terminator takes 23 characters.
    char header[24];
    std::snprintf(header, sizeof header, "#%010llu ", static_cast<unsigned long long>(block));
    // The header fills places 0 to 11 as long as the block number has at most ten digits. With
    // 64-byte blocks, offset 130 is place 2 of block 2 and gives '0'; offset 140 is place 12 and
    // gives 'a' + (2 + 12) % 26, an 'o'.
    if (at < 12) return header[at];
    if (at == blockSize - 1) return '\n';
    return static_cast<char>('a' + (block + static_cast<uint64_t>(at)) % 26);
}

// Lateness of a periodic timer: how long after its due time each tick came.
class StallMeter {
  public:
    // The connection captures this, so the meter must stay at one address; the QTimer member
    // already rules out copying. The precise type matters because Qt's default coarse timer may
    // drift by some percent of the interval, which would be counted as lateness.
    explicit StallMeter(int intervalMs) : interval_(intervalMs) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    // Setting last_ here makes the first tick count from the start of the timer and not from the
    // clock's epoch.
    void Start() {
        last_ = Clock::now();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double WorstMs() const { return worst_; }
    long Ticks() const { return ticks_; }
    long Over(double ms) const {
        return static_cast<long>(
            std::count_if(lateness_.begin(), lateness_.end(), [ms](double l) { return l > ms; }));
    }
    // Sorts a copy, so lateness_ stays in order of arrival, and takes the sample at the rank
    // rounded down: with 6000 ticks, p = 0.99 gives index 5939. Without ticks the answer is 0.
    double Percentile(double p) const {
        if (lateness_.empty()) return 0;
        std::vector<double> sorted = lateness_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(p * static_cast<double>(sorted.size() - 1))];
    }

  private:
    // Lateness is the gap since the previous tick less the interval, not the distance from a fixed
    // schedule. Ticks at 10, 45 and 50 ms after the start give 0, 25 and 0 ms: the early tick that
    // follows a late one is clamped, so it cannot offset the stall.
    void Tick() {
        const Clock::time_point now = Clock::now();
        const double late = std::chrono::duration<double, std::milli>(now - last_).count() - interval_;
        last_ = now;
        ++ticks_;
        lateness_.push_back(std::max(0.0, late));
        worst_ = std::max(worst_, late);
    }

    QTimer timer_;
    int interval_;
    Clock::time_point last_;
    double worst_ = 0;
    long ticks_ = 0;
    // One entry per tick, kept for the whole run because the percentiles need every sample; at 10
    // ms this grows by about 100 doubles a second, inside the resident set that is being sampled.
    std::vector<double> lateness_;
};

// processEvents returns as soon as nothing is pending, so this loop spins at full load until the
// time is up. It suits settling phases, not stretches whose CPU use matters.
void PumpFor(std::chrono::milliseconds span) {
    const Clock::time_point end = Clock::now() + span;
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// --- traffic

int RunTraffic(const Options& options) {
    // This process keeps its own slave descriptor open until the port is closed, so the master
    // does not see a hangup before the port opens the line or when it lets go of it.
    int master = -1, slave = -1;
    char slaveName[128] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // In the default terminal mode the line discipline would echo the far end's bytes back to it,
    // translate carriage returns and hold input until a line end, and the stream could not be
    // compared byte by byte.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    // Declared before the monitor, which is given its address, so that the port is destroyed after
    // it.
    TComPort port;
    port.SetPort(slaveName);
    port.Buffer().SetInputSize(4 << 20);
    TComMonitor monitor;
    monitor.setWindowTitle("Monitor");
    monitor.SetComPort(&port);
    monitor.SetMonitorStyle(msAscii);
    // The row check further down depends on this choice: it expects the direction in the first 3
    // characters and the data part to begin after 15.
    monitor.SetMonitorShow({miTime, miDirection});
    monitor.move(0, 0);
    monitor.resize(533, 254);
    monitor.show();

    // What the port handed out, through a link of its own registered after the monitor's: the last
    // MaxLines blocks of both directions, and the check of every received byte.
    struct Block {
        std::string data;
        bool sent;
    };
    // As many blocks as the monitor has rows are enough, because even an empty block takes up one
    // row.
    std::deque<Block> lastBlocks;
    // UINT64_MAX in badOffset means no wrong byte so far. These are plain variables that the event
    // loop below reads without a lock, so the link's handlers have to run on this same thread.
    uint64_t receivedBytes = 0, receivedBlocks = 0, sentRows = 0, badOffset = UINT64_MAX;
    const auto keep = [&](const char* buffer, int32_t count, bool sent) {
        lastBlocks.push_back({std::string(buffer, static_cast<size_t>(count)), sent});
        if (lastBlocks.size() > static_cast<size_t>(monitor.MaxLines())) lastBlocks.pop_front();
    };
    TComLink witness;
    // Compares by offset in the whole stream, so it does not matter how the port cuts the bytes
    // into blocks. Only the first wrong offset is kept: after one lost byte nearly everything
    // behind it would differ as well.
    witness.OnRxBuf = [&](platform::TObject*, const char* buffer, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (badOffset == UINT64_MAX &&
                buffer[i] != StreamByte(receivedBytes + static_cast<uint64_t>(i), options.blockSize))
                badOffset = receivedBytes + static_cast<uint64_t>(i);
        receivedBytes += static_cast<uint64_t>(count);
        ++receivedBlocks;
        keep(buffer, count, false);
    };
    witness.OnTxBuf = [&](platform::TObject*, const char* buffer, int32_t count) {
        ++sentRows;
        keep(buffer, count, true);
    };
    port.RegisterLink(&witness);
    // Opened only after the links are registered and before the feeder starts, so the witness sees
    // the stream from offset 0.
    port.Open();

    // The far end: blocks on a fixed schedule; a late write is counted, not made up by a burst.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sentBlocks{0};
    std::atomic<long> lateBlocks{0};
    std::thread feeder([&] {
        // A rate of 0 or less switches the far end off and also keeps the division below from
        // dividing by zero. sentBlocks then stays 0, and the final check expects no bytes.
        if (options.rxRate <= 0) return;
        const auto period = std::chrono::nanoseconds(1'000'000'000LL / options.rxRate);
        Clock::time_point due = Clock::now();
        std::string block(static_cast<size_t>(options.blockSize), ' ');
        uint64_t n = 0;
        while (!stop) {
            std::this_thread::sleep_until(due);
            for (int i = 0; i < options.blockSize; ++i)
                block[static_cast<size_t>(i)] =
                    StreamByte(n * static_cast<uint64_t>(options.blockSize) + static_cast<uint64_t>(i),
                               options.blockSize);
            size_t written = 0;
            while (written < block.size()) {
                // The master is in blocking mode, so when the line is full this call waits until
                // the port reads, and the feeder falls behind its schedule. A write may take only
                // part of the block; the loop sends the rest.
                const ssize_t r = ::write(master, block.data() + written, block.size() - written);
                if (r > 0)
                    written += static_cast<size_t>(r);
                else if (r < 0 && errno != EINTR)
                    return;
            }
            ++n;
            // Published only after the whole block is written, so that the expected byte count is
            // a whole number of finished blocks.
            sentBlocks = n;
            due += period;
            // Small delays are made up, because sleep_until returns at once for a time already
            // past. Only a lag of more than 20 periods beyond the next due time, 10 ms at 2000
            // blocks per second, counts as a slip and restarts the schedule from now.
            if (Clock::now() > due + period * 20) {
                ++lateBlocks;
                due = Clock::now();
            }
        }
    });
    // The far end also drains what the port writes.
    std::atomic<uint64_t> drained{0};
    // Without a reader here the port's writes would fill the pty and stall. The stop flag is
    // looked at only between reads; a read that is waiting for data ends with an error once the
    // last slave descriptor is closed.
    std::thread drain([&] {
        char buffer[4096];
        while (!stop) {
            const ssize_t r = ::read(master, buffer, sizeof buffer);
            if (r > 0)
                drained += static_cast<uint64_t>(r);
            else if (r < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
    });

    // The UI thread's own writes, in ticks of 10 ms.
    uint64_t writtenBlocks = 0;
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    writer.setInterval(10);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        // The division rounds down, so the rate works in steps of 100: 250 gives 2 blocks per
        // tick, about 200 a second, and less than 100 gives none.
        const int perTick = options.txRate / 100;
        for (int i = 0; i < perTick; ++i) {
            std::string block(static_cast<size_t>(options.blockSize), 'w');
            std::snprintf(block.data(), block.size(), "out %08llu",
                          static_cast<unsigned long long>(writtenBlocks));
            block[11] = ' ';
            port.WriteStr(block);
            ++writtenBlocks;
        }
    });
    if (options.txRate > 0) writer.start();

    StallMeter meter(10);
    meter.Start();
    std::vector<long> rss;
    const Clock::time_point start = Clock::now();
    // Each sample is due at a whole number of seconds from the start, so a late one does not push
    // back those after it.
    for (int second = 1; second <= options.seconds; ++second) {
        // The meter's timer produces an event about every 10 ms, so the wait for more events keeps
        // returning and the deadline is checked in time.
        while (Clock::now() < start + std::chrono::seconds(second))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        rss.push_back(ResidentKiB());
    }
    // Stopped before the shutdown and settling below, so that those phases do not enter the
    // lateness figures.
    meter.Stop();
    writer.stop();
    stop = true;
    // A feeder that is behind may be blocked in a write until the port reads: keep serving the port.
    std::atomic<bool> fed{false};
    // The join has its own thread because waiting for the feeder here would stop the event loop
    // that the feeder may depend on to get its last write through.
    std::thread joiner([&] {
        feeder.join();
        fed = true;
    });
    while (!fed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    joiner.join();

    // Let the port hand out what is still on its way.
    const uint64_t expectedBytes = sentBlocks * static_cast<uint64_t>(options.blockSize);
    // If bytes were lost, the expected count is never reached; the limit of 10 seconds lets the
    // run end and report it.
    const Clock::time_point settle = Clock::now() + std::chrono::seconds(10);
    while (receivedBytes < expectedBytes && Clock::now() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop above stops at the exact count, so this extra time is what lets surplus bytes show
    // up. It also gives pending rows and repaints a chance before the screenshot.
    PumpFor(std::chrono::milliseconds(200));

    if (!options.shot.empty()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) screen->grabWindow(0).save(QString::fromStdString(options.shot));
    }

    // The rows against the blocks, newest first: a long block is several rows, its first on top.
    struct Row {
        std::string data;
        bool sent;
        bool continued;
    };
    // The model of what the monitor should show: blocks from newest to oldest, but the pieces of
    // one block in their natural order. A block one byte longer than kRowBytes gives a full row
    // and then a continued row of one byte.
    std::vector<Row> rows;
    uint64_t allRows = 0;
    for (const Block& block : lastBlocks)
        allRows +=
            std::max<size_t>(1, (block.data.size() + TComMonitor::kRowBytes - 1) / TComMonitor::kRowBytes);
    // The test for at == 0 gives an empty block its one row, matching the minimum of 1 in the
    // count above.
    for (auto block = lastBlocks.rbegin(); block != lastBlocks.rend(); ++block)
        for (size_t at = 0; at == 0 || at < block->data.size(); at += TComMonitor::kRowBytes)
            rows.push_back({block->data.substr(at, TComMonitor::kRowBytes), block->sent, at > 0});
    bool rowsExact = true;
    std::string mismatch;
    // The limit applies to rows, not blocks: with 600 blocks of two rows each and a MaxLines of
    // 1024, the newest 1024 of 1200 rows are expected, and the cut may fall inside a block.
    const size_t expectedRows = std::min<size_t>(allRows, static_cast<size_t>(monitor.MaxLines()));
    if (static_cast<size_t>(monitor.LineCount()) != expectedRows) {
        rowsExact = false;
        mismatch =
            "row count " + std::to_string(monitor.LineCount()) + " for " + std::to_string(expectedRows);
    }
    // Skipped altogether when the row count was wrong, so Entry and LineText are never asked for a
    // row the monitor does not hold. It ends at the first mismatch.
    for (size_t row = 0; rowsExact && row < expectedRows; ++row) {
        const Row& expected = rows[row];
        const TComMonitor::TMonitorEntry& entry = monitor.Entry(static_cast<int>(row));
        const std::string text = monitor.LineText(static_cast<int>(row));
        // The expected text comes from the monitor's own StrToPrint, so this checks that the right
        // bytes stand in the right row and layout, not that the notation itself is correct.
        const std::string body = (expected.continued ? " + " : " : ") + monitor.StrToPrint(expected.data, 0);
        // Of the 15 characters before the data only the first 3 are compared, since the time
        // cannot be predicted. The size test must stay ahead of compare(15, ...), which throws
        // when the text is shorter than that.
        const bool ok = entry.Data == expected.data &&
                        (entry.Direction == MonitorDirection::Sent) == expected.sent &&
                        text.rfind(expected.sent ? "-> " : "<- ", 0) == 0 &&
                        text.size() == 15 + body.size() && text.compare(15, std::string::npos, body) == 0;
        if (!ok) {
            rowsExact = false;
            mismatch = "row " + std::to_string(row) + ": " + text.substr(0, 200);
        }
    }

    // The witness is a local that is destroyed before the port, so it has to be taken off the
    // port's list first.
    port.UnRegisterLink(&witness);
    port.Close();
    stop = true;
    ::close(slave);
    ::close(master);
    drain.join();

    // Runs from the start of the sampling through the settling and the row check, so it is longer
    // than the seconds asked for.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("traffic: %d s, far end %d blocks/s of %d bytes, UI writes %d blocks/s\n", options.seconds,
                options.rxRate, options.blockSize, options.txRate);
    std::printf("  far end wrote %llu blocks (%llu bytes), schedule slips %ld; port handed out %llu blocks "
                "(%llu bytes), stream %s\n",
                static_cast<unsigned long long>(sentBlocks.load()),
                static_cast<unsigned long long>(expectedBytes), lateBlocks.load(),
                static_cast<unsigned long long>(receivedBlocks),
                static_cast<unsigned long long>(receivedBytes),
                badOffset == UINT64_MAX && receivedBytes == expectedBytes ? "intact" : "DAMAGED");
    if (options.txRate > 0)
        std::printf("  UI wrote %llu blocks (%llu rows), far end drained %llu bytes\n",
                    static_cast<unsigned long long>(writtenBlocks), static_cast<unsigned long long>(sentRows),
                    static_cast<unsigned long long>(drained.load()));
    std::printf(
        "  10 ms timer: %ld ticks, lateness worst %.1f ms, p99 %.1f ms, p99.9 %.1f ms, over 20 ms %ld, "
        "over 50 ms %ld\n",
        meter.Ticks(), meter.WorstMs(), meter.Percentile(0.99), meter.Percentile(0.999), meter.Over(20),
        meter.Over(50));
    std::printf("  resident KiB by second:");
    for (size_t s = 0; s < rss.size(); ++s)
        if (s == 0 || (s + 1) % 10 == 0) std::printf(" %zu:%ld", s + 1, rss[s]);
    std::printf("\n");
    // The first nine samples are left out so that growth during start-up does not count as spread;
    // begin() + 9 is the sample of second 10.
    if (rss.size() >= 10) {
        const auto [low, high] = std::minmax_element(rss.begin() + 9, rss.end());
        std::printf("  resident from second 10 on: %ld..%ld KiB (spread %ld KiB)\n", *low, *high,
                    *high - *low);
    }
    std::printf("  rows: %d, %s%s%s (%.0f s in all)\n", monitor.LineCount(),
                rowsExact ? "exactly the last MaxLines blocks" : "MISMATCH", mismatch.empty() ? "" : " - ",
                mismatch.c_str(), elapsed);
    // Only the data decides the exit status: wrong rows, a wrong byte or a wrong total. Slow
    // ticks, schedule slips and memory growth are printed but do not fail the run.
    return rowsExact && badOffset == UINT64_MAX && receivedBytes == expectedBytes ? 0 : 1;
}

// --- switch and add

std::string BenchBlock(uint64_t n, int blockSize) {
    std::string block(static_cast<size_t>(blockSize), ' ');
    for (int i = 0; i < blockSize; ++i)
        block[static_cast<size_t>(i)] =
            StreamByte(n * static_cast<uint64_t>(blockSize) + static_cast<uint64_t>(i), blockSize);
    // Place 5 is the hundred-thousands digit of the block number, so blocks below 100000 still
    // differ from each other; the runs here stay below 30000.
    block[5] = '\r'; // one escape in every row, as line ends give in real traffic
    return block;
}

// Needs no port: the rows go straight into the monitor, with even ones as received and odd ones as
// sent.
int RunSwitch(const Options& options) {
    TComMonitor monitor;
    monitor.SetMonitorStyle(msAscii);
    monitor.SetMonitorShow({miTime, miDirection});
    monitor.move(0, 0);
    monitor.resize(533, 254);
    monitor.show();
    for (uint64_t n = 0; n < 1024; ++n)
        monitor.AddLineToBuffer(BenchBlock(n, options.blockSize),
                                n % 2 ? MonitorDirection::Sent : MonitorDirection::Received);
    // Lets the window appear and paint once, so that the first timed switch does not carry that
    // cost.
    PumpFor(std::chrono::milliseconds(300));
    if (!options.shot.empty()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) screen->grabWindow(0).save(QString::fromStdString(options.shot));
    }
    // The list ends with msAscii, the style set at the start, so every step in every round is a
    // real change of notation. The names below are read with the same index and must keep the same
    // order.
    const TMonitorStyle order[] = {msHex, msHexC, msHexVB, msHexPascal, msDecimal, msBinary, msAscii};
    const char* names[] = {"msHex", "msHexC", "msHexVB", "msHexPascal", "msDecimal", "msBinary", "msAscii"};
    double worstCall = 0, worstPainted = 0;
    std::printf("switch: full monitor of %d rows, %d-byte blocks, ms per switch (call / call with repaint)\n",
                monitor.LineCount(), options.blockSize);
    for (int round = 0; round < 5; ++round) {
        std::printf("  round %d:", round + 1);
        for (size_t i = 0; i < std::size(order); ++i) {
            QElapsedTimer timer;
            timer.start();
            monitor.SetMonitorStyle(order[i]);
            const double call = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            // repaint() draws at once instead of queueing a paint event, so the drawing falls
            // inside the measurement. The timer is not restarted, so the second figure includes
            // the first.
            monitor.viewport()->repaint();
            QCoreApplication::processEvents();
            const double painted = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            worstCall = std::max(worstCall, call);
            worstPainted = std::max(worstPainted, painted);
            std::printf(" %s %.1f/%.1f", names[i], call, painted);
        }
        std::printf("\n");
    }
    std::printf("  worst: call %.1f ms, with repaint %.1f ms\n", worstCall, worstPainted);
    return 0;
}

int RunAdd(const Options& options) {
    std::printf(
        "add: microseconds per added row in a shown monitor (the add / with the repaints that follow, "
        "one event pass per 20 rows)\n");
    // Each limit gets a fresh monitor, so no rows or state carry over from the smaller one.
    for (const int limit : {10, 1024, 10000}) {
        TComMonitor monitor;
        monitor.SetMonitorStyle(msAscii);
        monitor.SetMonitorShow({miTime, miDirection});
        monitor.SetMaxLines(limit);
        monitor.move(0, 0);
        monitor.resize(533, 254);
        monitor.show();
        uint64_t n = 0;
        // Fills the monitor to its limit first, so that the timed adds measure the steady state in
        // which old rows have to go. n carries on into the timed loop, which keeps the block
        // numbers running.
        for (; n < static_cast<uint64_t>(limit); ++n)
            monitor.AddLineToBuffer(BenchBlock(n, options.blockSize), MonitorDirection::Received);
        PumpFor(std::chrono::milliseconds(200));
        const int rows = 20000;
        QElapsedTimer total;
        int64_t addNs = 0;
        total.start();
        for (int i = 0; i < rows; ++i, ++n) {
            QElapsedTimer one;
            one.start();
            monitor.AddLineToBuffer(BenchBlock(n, options.blockSize), MonitorDirection::Received);
            // The block is built inside the timed span, so both figures include the cost of
            // BenchBlock.
            addNs += one.nsecsElapsed();
            // True for i = 19, 39 and so on, which makes 1000 event passes over the 20000 rows;
            // their time goes into the total but not into addNs.
            if (i % 20 == 19) QCoreApplication::processEvents();
        }
        // Nanoseconds to microseconds, then per row: a total of 0.5 s is 500000 us, or 25 us for
        // each of 20000 rows.
        const double withPaint = static_cast<double>(total.nsecsElapsed()) / 1e3 / rows;
        std::printf("  MaxLines %5d, full: %.1f / %.1f us per row (%d rows held)\n", limit,
                    static_cast<double>(addNs) / 1e3 / rows, withPaint, monitor.LineCount());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    QApplication app(argc, argv);
    // Declared after the application object, so it is destroyed before it, and it lives through
    // all the runs.
    qtsupport::EnginePump pump;
    // QFontInfo tells which font is really in use, which can differ from the one requested; it
    // matters when timings from different machines are compared.
    std::printf("platform %s, font %s\n", QGuiApplication::platformName().toLatin1().constData(),
                QFontInfo(TComMonitor().font()).family().toLatin1().constData());
    // The results are combined with |=, so one failing run does not keep the next from starting.
    // RunAdd and RunSwitch return 0, which leaves the traffic run to decide the status. A mode
    // that matches none of the names runs nothing and returns 0.
    int result = 0;
    if (options.mode == "add" || options.mode == "all") result |= RunAdd(options);
    if (options.mode == "switch" || options.mode == "all") result |= RunSwitch(options);
    if (options.mode == "traffic" || options.mode == "all") result |= RunTraffic(options);
    return result;
}
