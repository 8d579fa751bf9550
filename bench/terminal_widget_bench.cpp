// The terminal end to end in a real window: a visible 80x24 TComTerminal on a TComPort whose device
// is the slave of a pty pair; a thread at the master writes a file as fast as the line takes it
// (and another drains the terminal's answers). Measured: MiB/s from the first byte written until
// the last byte is on the screen (received, interpreted and painted), and the event loop's longest
// stall while streaming (how late a 10 ms timer fires). In the same run, for comparison, the
// terminal model alone (TComTermModel, 4 KiB blocks, best of three).
//
// Usage (under X, e.g. xvfb-run -a -s "-screen 0 1280x1024x24"):
//   bench_terminal_widget [--input-size BYTES] [--widget-only | --end-to-end-only] [--focused]
//                         [--bytes N] FILE...
// --widget-only writes the file straight into a shown terminal (with the keyboard focus, and so a
// caret, with --focused); under valgrind only the writes are counted (with --count-painting also
// Qt's loop and painting), so callgrind's total divided by the bytes is the widget's instructions
// per received byte (run with --collect-atstart=no). --bytes N takes the first N bytes of each file.

#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"
#include "serial/com_port.h"
#include "terminal/com_terminal.h"
#include "terminal/term_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

// Writes the bytes at the far end as fast as the line takes them.
void WriteAll(int Master, const std::string& Bytes) {
    std::size_t Pos = 0;
    while (Pos < Bytes.size()) {
        const ssize_t Wrote =
            ::write(Master, Bytes.data() + Pos, std::min<std::size_t>(65536, Bytes.size() - Pos));
        if (Wrote < 0 && errno == EINTR) continue;
        if (Wrote <= 0) break;
        Pos += static_cast<std::size_t>(Wrote);
    }
}

double DecoderOnly(const std::string& Bytes) {
    double Best = 0;
    for (int Run = 0; Run < 3; ++Run) {
        TComTermModel Model(80, 24);
        Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
        const auto Start = Clock::now();
        for (std::size_t Pos = 0; Pos < Bytes.size(); Pos += 4096) {
            Model.Write(Bytes.data() + Pos, std::min<std::size_t>(4096, Bytes.size() - Pos));
            Model.FrameTaken();
        }
        const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        Best = std::max(Best, Bytes.size() / kMiB / Seconds);
    }
    return Best;
}

// The widget alone, no port: 4 KiB blocks written straight into a shown terminal, Qt's loop run
// between blocks, until the picture is painted.
bool CountPainting = false;

double WidgetOnly(const std::string& Bytes, bool Focused) {
    TComTerminal Terminal;
    Terminal.SetScrollBars(ssNone);
    Terminal.Loaded();
    Terminal.resize(Terminal.GridSize());
    Terminal.show();
    if (Focused) {
        Terminal.activateWindow();
        QApplication::setActiveWindow(&Terminal);
        Terminal.setFocus(Qt::OtherFocusReason);
    }
    QApplication::processEvents();
    if (Focused != Terminal.CaretCreated()) {
        std::fprintf(stderr, "the terminal %s the focus\n", Focused ? "did not get" : "has");
        std::exit(2);
    }
    // Under callgrind: the writes alone (the model, the widget's bookkeeping and the frames it hands
    // to Qt), or with CountPainting Qt's loop and painting too.
    if (CountPainting) CALLGRIND_TOGGLE_COLLECT;
    const auto Start = Clock::now();
    for (std::size_t Pos = 0; Pos < Bytes.size(); Pos += 4096) {
        if (!CountPainting) CALLGRIND_TOGGLE_COLLECT;
        Terminal.Write(Bytes.data() + Pos,
                       static_cast<std::int32_t>(std::min<std::size_t>(4096, Bytes.size() - Pos)));
        if (!CountPainting) CALLGRIND_TOGGLE_COLLECT;
        QApplication::processEvents();
    }
    while (Terminal.UpdatesPending())
        QApplication::processEvents();
    QApplication::processEvents();
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    if (CountPainting) CALLGRIND_TOGGLE_COLLECT;
    return Bytes.size() / kMiB / Seconds;
}

// The port alone on the same line: a link that only counts what it receives, no terminal, no
// window; the file has no queries answered here, so this is the receive path's own rate.
double EngineOnly(const std::string& Bytes, int InputSize) {
    int Master = -1;
    int Slave = -1;
    char Name[256] = {};
    if (::openpty(&Master, &Slave, Name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::close(Slave);
    TComPort Port;
    Port.SetPort(Name);
    Port.Buffer().SetInputSize(InputSize);
    TComLink Link;
    std::size_t Received = 0;
    Link.OnRxBuf = [&](platform::TObject*, const char*, std::int32_t Count) {
        Received += static_cast<std::size_t>(Count);
    };
    Port.RegisterLink(&Link);
    Port.Open();
    const auto Start = Clock::now();
    std::thread Writer([&] { WriteAll(Master, Bytes); });
    QElapsedTimer Guard;
    Guard.start();
    while (Received < Bytes.size()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Guard.elapsed() > 120000) {
            std::fprintf(stderr, "port only stuck: received %zu of %zu\n", Received, Bytes.size());
            std::exit(2);
        }
    }
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    Writer.join();
    Port.Close();
    Port.UnRegisterLink(&Link);
    ::close(Master);
    return Bytes.size() / kMiB / Seconds;
}

// Counts the viewport's finished paints.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Paints;
        return false;
    }
    long Paints = 0;
};

struct Result {
    double MiBPerSecond = 0;
    double LongestStallMs = 0;
    long Paints = 0;
    long Blocks = 0;
    bool ScreenMatches = false;
};

// The terminal's text against a model's fed the whole file at once, to show that the whole file was
// shown.
bool SameScreen(const TCustomComTerminal& Terminal, const std::string& Bytes) {
    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    Model.Write(Bytes.data(), Bytes.size());
    for (int Y = 1; Y <= 24; ++Y)
        for (int X = 1; X <= 80; ++X)
            if (Terminal.Buffer().GetChar(X, Y).Ch != Model.Buffer().GetChar(X, Y).Ch) return false;
    return Terminal.CaretPos() == Model.CaretPos();
}

Result EndToEnd(const std::string& Bytes, int InputSize) {
    int Master = -1;
    int Slave = -1;
    char Name[256] = {};
    if (::openpty(&Master, &Slave, Name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::close(Slave); // the port opens it by name

    TComPort Port;
    Port.SetPort(Name);
    Port.Buffer().SetInputSize(InputSize);
    Port.Open();
    TComTerminal Terminal;
    Terminal.SetScrollBars(ssNone);
    Terminal.SetComPort(&Port);
    Terminal.Loaded();
    std::size_t Received = 0;
    long Blocks = 0;
    Terminal.OnStrRecieved = [&](platform::TObject*, std::string& Str) {
        Received += Str.size();
        ++Blocks;
    };
    Terminal.resize(Terminal.GridSize());
    Terminal.move(0, 0);
    Terminal.show();
    PaintCounter Counter;
    Terminal.viewport()->installEventFilter(&Counter);
    QElapsedTimer Settle;
    Settle.start();
    while (Settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 10);

    // The terminal answers the file's queries: someone must read them, or the line fills up.
    std::atomic<bool> Done{false};
    std::thread Drain([&] {
        char Buffer[4096];
        while (!Done) {
            pollfd Poll{Master, POLLIN, 0};
            if (::poll(&Poll, 1, 20) > 0 && ::read(Master, Buffer, sizeof Buffer) < 0 && errno != EAGAIN)
                break;
        }
    });

    double LongestStall = 0;
    QElapsedTimer Tick;
    QTimer Ticker;
    Ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        LongestStall = std::max(LongestStall, static_cast<double>(Tick.nsecsElapsed()) / 1e6 - 10.0);
        Tick.restart();
    });

    const long PaintsBefore = Counter.Paints;
    const auto Start = Clock::now();
    Tick.start();
    Ticker.start(10);
    std::thread Writer([&] { WriteAll(Master, Bytes); });
    // Until the last byte is received and its picture painted: no change left to hand to Qt, then
    // the loop once more for the update request and its paint.
    QElapsedTimer Guard;
    Guard.start();
    while (Received < Bytes.size() || Terminal.UpdatesPending()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Guard.elapsed() > 120000) {
            std::fprintf(stderr, "stuck: received %zu of %zu, updates pending %d\n", Received, Bytes.size(),
                         int(Terminal.UpdatesPending()));
            std::exit(2);
        }
    }
    QApplication::processEvents();
    QApplication::processEvents();
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    Ticker.stop();
    Writer.join();
    Done = true;
    Drain.join();

    Result Out;
    Out.MiBPerSecond = Bytes.size() / kMiB / Seconds;
    Out.LongestStallMs = LongestStall;
    Out.Paints = Counter.Paints - PaintsBefore;
    Out.Blocks = Blocks;
    Out.ScreenMatches = SameScreen(Terminal, Bytes);
    Terminal.SetComPort(nullptr);
    Port.Close();
    ::close(Master);
    return Out;
}

} // namespace

int main(int argc, char** argv) {
    qtsupport::GuardedApplication App(argc, argv);
    qtsupport::InstallExceptionDisplay();
    qtsupport::EnginePump Pump;
    std::printf("%-10s %6s %11s %13s %6s %9s %8s %7s %s\n", "file", "MiB", "end-to-end", "decoder-only",
                "ratio", "stall ms", "blocks", "paints", "screen");
    int InputSize = TComPort().Buffer().InputSize();
    bool WidgetOnlyRun = false;
    bool EndToEndOnly = false;
    bool Focused = false;
    std::size_t ByteLimit = 0;
    for (int Index = 1; Index < argc; ++Index) {
        if (std::string(argv[Index]) == "--widget-only") {
            WidgetOnlyRun = true;
            continue;
        }
        if (std::string(argv[Index]) == "--count-painting") {
            CountPainting = true;
            continue;
        }
        if (std::string(argv[Index]) == "--focused") {
            Focused = true;
            continue;
        }
        if (std::string(argv[Index]) == "--bytes" && Index + 1 < argc) {
            ByteLimit = std::strtoull(argv[++Index], nullptr, 10);
            continue;
        }
        if (std::string(argv[Index]) == "--end-to-end-only") {
            EndToEndOnly = true; // for profiling: no comparison runs in the same process
            continue;
        }
        if (std::string(argv[Index]) == "--input-size" && Index + 1 < argc) {
            InputSize = std::atoi(argv[++Index]);
            std::printf("port input queue: %d bytes\n", InputSize);
            continue;
        }
        const std::string Path = argv[Index];
        std::string Bytes = ReadFile(Path);
        if (ByteLimit > 0 && Bytes.size() > ByteLimit) Bytes.resize(ByteLimit);
        if (WidgetOnlyRun) {
            std::printf("%s widget only%s: %.1f MiB/s\n", Path.c_str(), Focused ? ", focused" : "",
                        WidgetOnly(Bytes, Focused));
            continue;
        }
        const double Decoder = EndToEndOnly ? 0.0 : DecoderOnly(Bytes);
        const Result Shown = EndToEnd(Bytes, InputSize);
        if (!EndToEndOnly)
            std::printf("  widget only: %.1f MiB/s, port only: %.1f MiB/s\n", WidgetOnly(Bytes, Focused),
                        EngineOnly(Bytes, InputSize));
        const std::string Name = Path.substr(Path.find_last_of('/') + 1);
        std::printf("%-10s %6.1f %11.1f %13.1f %6.2f %9.1f %8ld %7ld %s\n", Name.c_str(), Bytes.size() / kMiB,
                    Shown.MiBPerSecond, Decoder, Decoder > 0 ? Shown.MiBPerSecond / Decoder : 0.0,
                    Shown.LongestStallMs, Shown.Blocks, Shown.Paints,
                    Shown.ScreenMatches ? "same" : "DIFFERS");
        std::fflush(stdout);
    }
    return 0;
}
