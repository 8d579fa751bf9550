// Our xterm emulation as the terminal that vttest-driver.py runs in: the driver (and vttest under
// it) on a pty of 80x24, its output through the terminal model, the model's answers back; where
// the driver asks for a dump (ESC _ pelmora-dump;NN ESC \), the screen's text goes to OUTDIR/NN.txt
// as xterm's print-immediate writes it: each row up to its last written cell, in UTF-8.
//
//     vttest_host STEPS OUTDIR
#include "terminal/term_model.h"
#include "terminal/utf8_decoder.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Host final : public TComTermModelListener {
  public:
    Host(TComTermModel& TheModel, int TheMaster, std::string TheOutDir)
        : Model(TheModel), Master(TheMaster), OutDir(std::move(TheOutDir)) {}

    void Answer(const std::string& Bytes) override {
        if (::write(Master, Bytes.data(), Bytes.size()) < 0) std::perror("write");
    }
    void UnhandledCode(TEscapeCode, const std::string& Data) override {
        const std::string Marker = "_pelmora-dump;";
        if (Data.rfind(Marker, 0) != 0) return;
        const std::string Name = Data.substr(Marker.size(), Data.find('\x1b') - Marker.size());
        std::ofstream Out(OutDir + "/" + Name + ".txt", std::ios::binary);
        const TComTermBuffer& Screen = Model.Buffer();
        for (int Y = 1; Y <= Model.Rows(); ++Y) {
            for (int X = 1, Length = Screen.GetLineLength(Y); X <= Length; ++X) {
                const TComTermChar Cell = Screen.GetChar(X, Y);
                if (Cell.Flags & kCellWideTail) continue;
                Out << (Cell.Ch == 0 ? std::string(" ") : EncodeUtf8(Cell.Ch));
            }
            Out << '\n';
        }
    }

  private:
    TComTermModel& Model;
    int Master;
    std::string OutDir;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vttest_host STEPS OUTDIR\n");
        return 2;
    }
    const std::string Driver = std::string(PELMORA_VTTEST_DIR) + "/vttest-driver.py";
    winsize Size{24, 80, 0, 0};
    int Master = -1;
    const pid_t Child = forkpty(&Master, nullptr, nullptr, &Size);
    if (Child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (Child == 0) {
        execlp("python3", "python3", Driver.c_str(), argv[1], argv[2], "marker", static_cast<char*>(nullptr));
        std::perror("python3");
        _exit(127);
    }
    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
    Model.WrapLines = true; // xterm's default
    Host Listener(Model, Master, argv[2]);
    Model.SetListener(&Listener);
    char Block[4096];
    for (;;) {
        const ssize_t Got = ::read(Master, Block, sizeof Block);
        if (Got > 0) {
            Model.Write(Block, static_cast<std::size_t>(Got));
            Model.FrameTaken();
        } else if (Got < 0 && errno == EINTR) {
            continue;
        } else {
            break; // the driver ended (EIO once the pty's last user is gone)
        }
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 1;
}
