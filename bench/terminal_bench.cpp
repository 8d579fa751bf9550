// Decoding plus screen updates: Pelmora's terminal model (the one the widget, the fuzz targets and
// the tests drive: VT100 decoder, commands, screen buffer, damage) against libvterm with its screen
// layer, both 80x24 and fed in 4 KiB blocks, on the same files in the same run.
//
// Usage: bench_terminal [--seconds S] [--bytes N] FILE...
//   --seconds S  time spent on each file, the sides taking turns, best run of each reported (default 4)
//   --bytes N    use only the first N bytes of each file
//   --side S     ours, libvterm or both (default both)
//   --emulation E  vt100 (default: ours VT100, libvterm on 8-bit bytes) or xterm (ours xterm,
//                  libvterm in UTF-8)
// Under valgrind each side runs once and only the feeding is instrumented, so callgrind's total
// divided by the bytes fed is the instructions per byte (run with --instr-atstart=no).

#include "terminal/escape_codes.h"
#include "terminal/term_model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>
#include <vector>
#include <vterm.h>

namespace {

constexpr std::size_t kBlockSize = 4096;
constexpr int kColumns = 80;
constexpr int kRows = 24;

// The emulation both sides run, from --emulation.
bool Xterm = false;

struct Options {
    double Seconds = 4.0;
    std::size_t Bytes = 0; // 0: the whole file
    bool Ours = true;
    bool Libvterm = true;
    std::vector<std::string> Files;
};

// The final screen of one side, to check that both did the same work.
struct Screen {
    std::u32string Text; // kRows * kColumns characters, an empty cell as a space
    int CaretX = 0;
    int CaretY = 0;
};

// ---- Pelmora

// Answers are counted, as libvterm's output callback counts them; a painter would take the damage
// once per frame, here once per block.
struct AnswerCounter final : TComTermModelListener {
    void Answer(const std::string& Bytes) override { AnswerBytes += Bytes.size(); }
    std::size_t AnswerBytes = 0;
};

struct OursRun {
    TComTermModel Model{kColumns, kRows};
    AnswerCounter Answers;

    OursRun() {
        Model.SetDecoder(TComTermModel::MakeDecoder(Xterm ? teXterm : teVT100orANSI));
        Model.SetListener(&Answers);
        Model.WrapLines = true; // libvterm starts with autowrap on
    }
};

__attribute__((noinline)) void FeedOurs(OursRun& Run, const std::string& Bytes) {
    for (std::size_t Pos = 0; Pos < Bytes.size(); Pos += kBlockSize) {
        Run.Model.Write(Bytes.data() + Pos, std::min(kBlockSize, Bytes.size() - Pos));
        Run.Model.FrameTaken();
    }
}

Screen ScreenOf(const OursRun& Run) {
    Screen Result;
    const TComTermBuffer& Buffer = Run.Model.Buffer();
    const int Columns = Run.Model.Columns();
    for (int Y = 1; Y <= kRows; ++Y)
        for (int X = 1; X <= kColumns; ++X) {
            const char32_t Ch = X <= Columns ? Buffer.GetChar(X, Y).Ch : 0;
            Result.Text += Ch == 0 ? U' ' : Ch;
        }
    Result.CaretX = Run.Model.CaretPos().X;
    Result.CaretY = Run.Model.CaretPos().Y;
    return Result;
}

// ---- libvterm

void CountOutput(const char*, std::size_t Length, void* User) {
    *static_cast<std::size_t*>(User) += Length;
}

struct VtermRun {
    VTerm* Term = nullptr;
    VTermScreen* Surface = nullptr;
    std::size_t AnswerBytes = 0;

    VtermRun() {
        Term = vterm_new(kRows, kColumns);
        vterm_set_utf8(Term, Xterm ? 1 : 0); // as Pelmora reads them: 8-bit bytes, or UTF-8 for xterm
        vterm_output_set_callback(Term, CountOutput, &AnswerBytes);
        Surface = vterm_obtain_screen(Term);
        vterm_screen_reset(Surface, 1);
    }
    ~VtermRun() { vterm_free(Term); }
    VtermRun(const VtermRun&) = delete;
    VtermRun& operator=(const VtermRun&) = delete;
};

__attribute__((noinline)) void FeedVterm(VtermRun& Run, const std::string& Bytes) {
    for (std::size_t Pos = 0; Pos < Bytes.size(); Pos += kBlockSize)
        vterm_input_write(Run.Term, Bytes.data() + Pos, std::min(kBlockSize, Bytes.size() - Pos));
}

Screen ScreenOf(const VtermRun& Run) {
    Screen Result;
    for (int Row = 0; Row < kRows; ++Row)
        for (int Column = 0; Column < kColumns; ++Column) {
            VTermScreenCell Cell;
            vterm_screen_get_cell(Run.Surface, VTermPos{Row, Column}, &Cell);
            const std::uint32_t Ch = Cell.chars[0];
            // The right half of a wide character is empty on our side.
            Result.Text += Ch == 0 || Ch == static_cast<std::uint32_t>(-1) ? U' ' : static_cast<char32_t>(Ch);
        }
    VTermPos Caret;
    vterm_state_get_cursorpos(vterm_obtain_state(Run.Term), &Caret);
    Result.CaretX = Caret.col + 1;
    Result.CaretY = Caret.row + 1;
    return Result;
}

// ---- measuring

// One run of one side over the whole file: fresh terminal, only the feeding timed and instrumented.
template <typename Run, typename Feed> double OneRun(const std::string& Bytes, Feed FeedOnce, Screen* Final) {
    Run Side;
    const auto Start = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    FeedOnce(Side, Bytes);
    CALLGRIND_STOP_INSTRUMENTATION;
    const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (Final != nullptr) *Final = ScreenOf(Side);
    return Elapsed;
}

struct Timing {
    double Ours = 1e300;
    double Libvterm = 1e300;
};

// The sides take turns, so that a change in the machine's load hits both alike; the best run of
// each counts. Under valgrind each selected side runs once.
Timing Measure(const std::string& Bytes, const Options& Opts, Screen& OursScreen, Screen& TheirsScreen) {
    const bool UnderValgrind = RUNNING_ON_VALGRIND;
    Timing Best;
    double Spent = 0;
    for (int Round = 0;; ++Round) {
        if (Opts.Ours) {
            const double Elapsed = OneRun<OursRun>(Bytes, FeedOurs, Round == 0 ? &OursScreen : nullptr);
            Best.Ours = std::min(Best.Ours, Elapsed);
            Spent += Elapsed;
        }
        if (Opts.Libvterm) {
            const double Elapsed = OneRun<VtermRun>(Bytes, FeedVterm, Round == 0 ? &TheirsScreen : nullptr);
            Best.Libvterm = std::min(Best.Libvterm, Elapsed);
            Spent += Elapsed;
        }
        if (UnderValgrind || (Spent >= Opts.Seconds && Round >= 2)) return Best;
    }
}

std::size_t CellsApart(const Screen& A, const Screen& B) {
    std::size_t Count = 0;
    for (std::size_t I = 0; I < A.Text.size() && I < B.Text.size(); ++I)
        Count += A.Text[I] != B.Text[I];
    return Count;
}

std::string ReadFile(const std::string& Path, std::size_t Limit) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "bench_terminal: cannot read %s\n", Path.c_str());
        std::exit(1);
    }
    std::ostringstream Text;
    Text << In.rdbuf();
    std::string Bytes = Text.str();
    if (Limit > 0 && Bytes.size() > Limit) Bytes.resize(Limit);
    return Bytes;
}

Options ParseOptions(int Argc, char** Argv) {
    Options Result;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        if (Arg == "--seconds" && I + 1 < Argc)
            Result.Seconds = std::atof(Argv[++I]);
        else if (Arg == "--bytes" && I + 1 < Argc)
            Result.Bytes = std::strtoull(Argv[++I], nullptr, 10);
        else if (Arg == "--side" && I + 1 < Argc) {
            const std::string Side = Argv[++I];
            Result.Ours = Side == "ours" || Side == "both";
            Result.Libvterm = Side == "libvterm" || Side == "both";
        } else if (Arg == "--emulation" && I + 1 < Argc) {
            Xterm = std::string(Argv[++I]) == "xterm";
        } else if (!Arg.empty() && Arg[0] == '-') {
            std::fprintf(
                stderr,
                "usage: bench_terminal [--seconds S] [--bytes N] [--side S] [--emulation E] FILE...\n");
            std::exit(2);
        } else
            Result.Files.push_back(Arg);
    }
    if (Result.Files.empty() || (!Result.Ours && !Result.Libvterm)) {
        std::fprintf(stderr,
                     "usage: bench_terminal [--seconds S] [--bytes N] [--side S] [--emulation E] FILE...\n");
        std::exit(2);
    }
    return Result;
}

} // namespace

int main(int Argc, char** Argv) {
    const Options Opts = ParseOptions(Argc, Argv);
    std::printf("%-12s %10s %14s %14s %8s  %s\n", "file", "MiB", "Pelmora MiB/s", "libvterm MiB/s", "ratio",
                "final screens");
    for (const std::string& Path : Opts.Files) {
        const std::string Bytes = ReadFile(Path, Opts.Bytes);
        const double MiB = static_cast<double>(Bytes.size()) / (1024.0 * 1024.0);
        Screen Ours;
        Screen Theirs;
        const std::string Name = Path.substr(Path.find_last_of('/') + 1);
        const Timing Best = Measure(Bytes, Opts, Ours, Theirs);
        if (!Opts.Ours || !Opts.Libvterm) {
            std::printf("%-12s %10.2f %14s %14s\n", Name.c_str(), MiB,
                        Opts.Ours ? std::to_string(MiB / Best.Ours).c_str() : "-",
                        Opts.Libvterm ? std::to_string(MiB / Best.Libvterm).c_str() : "-");
            continue;
        }
        const std::size_t Apart = CellsApart(Ours, Theirs);
        const bool SameCaret = Ours.CaretX == Theirs.CaretX && Ours.CaretY == Theirs.CaretY;
        std::string Verdict = Apart == 0 && SameCaret ? "same" : std::to_string(Apart) + " cells apart";
        if (!SameCaret)
            Verdict += ", caret (" + std::to_string(Ours.CaretX) + "," + std::to_string(Ours.CaretY) +
                       ") vs (" + std::to_string(Theirs.CaretX) + "," + std::to_string(Theirs.CaretY) + ")";
        std::printf("%-12s %10.2f %14.1f %14.1f %7.1fx  %s\n", Name.c_str(), MiB, MiB / Best.Ours,
                    MiB / Best.Libvterm, Best.Libvterm / Best.Ours, Verdict.c_str());
        std::fflush(stdout);
    }
    return 0;
}
