// File transfer over a pty line, side by side in one run: lrzsz to lrzsz (sz to rz, sx -k to rx -c)
// and Pelmora's sessions through the engine (a TComPort at its defaults, the runner the program
// uses) against the same lrzsz programs on the same socat pair. Prints one line per case: seconds
// (median of the runs), MB/s, and Pelmora's rate as a share of lrzsz's.
//
//   bench_transfer [ZMODEM_MIB [XMODEM_KIB [RUNS]]]      (defaults 16, 1024, 3)
#include "platform/runtime/ui_thread_sync.h"
#include "platform/runtime/waitable_event.h"
#include "serial/com_port.h"
#include "tests/support/peer_process.h"
#include "tests/support/temporary_folder.h"
#include "transfer/port_transfer.h"
#include "transfer/receive_folder.h"
#include "transfer/send_files.h"
#include "transfer/xmodem_receiver.h"
#include "transfer/xmodem_sender.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// socat joining two ptys, as a null-modem cable: the far program on one, the near end on the other.
class SocatLine {
  public:
    explicit SocatLine(const std::string& folder) : near_(folder + "/near"), far_(folder + "/far") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execlp("socat", "socat", ("PTY,link=" + near_ + ",raw,echo=0").c_str(),
                     ("PTY,link=" + far_ + ",raw,echo=0").c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !(std::filesystem::exists(near_) && std::filesystem::exists(far_)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(far_)) throw std::runtime_error("socat did not start");
    }
    ~SocatLine() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& Near() const { return near_; }
    const std::string& Far() const { return far_; }

  private:
    std::string near_, far_;
    pid_t pid_ = -1;
};

std::string Random(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// lrzsz on both ends: the receiver on the far pty, the sender on the near one.
double LrzszToLrzsz(const std::vector<std::string>& sender, const std::vector<std::string>& receiver,
                    const std::string& file, size_t size) {
    TemporaryFolder from, to, lineFolder;
    WriteWholeFile(from.File("f"), file);
    SocatLine line(lineFolder.Path().string());
    testsupport::PeerProcess rx(receiver, line.Far(), to.Path().string());
    const auto start = Clock::now();
    testsupport::PeerProcess tx(sender, line.Near(), from.Path().string());
    // Until the receiver has the whole file: lrzsz's closing exchange can take seconds more.
    while (!(std::filesystem::exists(to.File("f")) && std::filesystem::file_size(to.File("f")) >= size))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return Seconds(start);
}

// A session through the engine on the near pty, an lrzsz program on the far one: timed until the far
// end has the whole file (sending) or the session has ended, the file checked and named (receiving).
double PelmoraWith(const std::function<std::unique_ptr<transfer::Session>(const TemporaryFolder&)>& make,
                   const std::vector<std::string>& peer, const std::string& file, bool sending, size_t size) {
    TemporaryFolder ours, theirs, lineFolder;
    WriteWholeFile((sending ? ours : theirs).File("f"), file);
    SocatLine line(lineFolder.Path().string());
    platform::SetUiThread();
    // Woken by each hand-over, as the program's event loop is.
    platform::WaitableEvent handedOver{false, false};
    platform::SetWakeUpHook([&] { handedOver.Set(); });
    TComPort port;
    TComLink link;
    std::unique_ptr<transfer::PortTransfer> running;
    link.OnRxBuf = [&](platform::TObject*, const char* bytes, int32_t count) {
        if (running) running->Received(bytes, static_cast<size_t>(count));
    };
    port.SetPort(line.Near());
    port.RegisterLink(&link);
    port.Open();
    std::unique_ptr<testsupport::PeerProcess> receiver;
    if (sending)
        receiver = std::make_unique<testsupport::PeerProcess>(peer, line.Far(), theirs.Path().string());
    const auto start = Clock::now();
    running = std::make_unique<transfer::PortTransfer>(port, make(ours));
    std::unique_ptr<testsupport::PeerProcess> sender;
    if (!sending)
        sender = std::make_unique<testsupport::PeerProcess>(peer, line.Far(), theirs.Path().string());
    running->Start();
    const auto farHasIt = [&] {
        return std::filesystem::exists(theirs.File("f")) &&
               std::filesystem::file_size(theirs.File("f")) >= size;
    };
    while (sending ? !farHasIt() : !running->Done()) {
        platform::CheckSynchronize();
        running->Poll();
        if (!running->Busy()) handedOver.Wait(1);
    }
    const double seconds = Seconds(start);
    if (running->State().State() == transfer::Outcome::Failed)
        std::fprintf(stderr, "failed: %s\n", running->State().Message().c_str());
    running.reset();
    port.Close();
    port.UnRegisterLink(&link);
    platform::SetWakeUpHook({});
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char* name, double seconds, size_t size, double baseline) {
    std::printf("%-40s %8.3f s %8.2f MB/s", name, seconds, static_cast<double>(size) / seconds / 1e6);
    if (baseline > 0) std::printf("   %.2fx lrzsz", baseline / seconds);
    std::printf("\n");
    std::fflush(stdout);
}

std::vector<std::unique_ptr<transfer::SendFile>> One(const TemporaryFolder& folder) {
    std::string why;
    std::vector<std::unique_ptr<transfer::SendFile>> files;
    files.push_back(transfer::OpenSendFile(folder.File("f"), why));
    return files;
}

} // namespace

int main(int argc, char** argv) {
    const size_t zmodemSize = (argc > 1 ? std::stoul(argv[1]) : 16) << 20;
    const size_t xmodemSize = (argc > 2 ? std::stoul(argv[2]) : 1024) << 10;
    const int runs = argc > 3 ? std::stoi(argv[3]) : 3;
    const std::string zfile = Random(zmodemSize);
    const std::string xfile = Random(xmodemSize);
    std::vector<double> zl, zs, zr, xl, xs, xr;
    std::unique_ptr<transfer::ReceiveFolder> folder;
    for (int run = 0; run < runs; ++run) {
        zl.push_back(LrzszToLrzsz({"sz", "-b", "f"}, {"rz", "-b", "-y"}, zfile, zmodemSize));
        zs.push_back(PelmoraWith(
            [](const TemporaryFolder& f) { return std::make_unique<transfer::ZmodemSender>(One(f)); },
            {"rz", "-b", "-y"}, zfile, true, zmodemSize));
        zr.push_back(PelmoraWith(
            [&](const TemporaryFolder& f) {
                folder = std::make_unique<transfer::ReceiveFolder>(f.Path());
                return std::make_unique<transfer::ZmodemReceiver>(*folder);
            },
            {"sz", "-b", "f"}, zfile, false, zmodemSize));
        xl.push_back(LrzszToLrzsz({"sx", "-k", "-b", "f"}, {"rx", "-b", "-c", "f"}, xfile, xmodemSize));
        xs.push_back(PelmoraWith(
            [](const TemporaryFolder& f) {
                return std::make_unique<transfer::XmodemSender>(false, true, One(f));
            },
            {"rx", "-b", "-c", "f"}, xfile, true, xmodemSize));
        xr.push_back(PelmoraWith(
            [&](const TemporaryFolder& f) {
                folder = std::make_unique<transfer::ReceiveFolder>(f.Path());
                return std::make_unique<transfer::XmodemReceiver>(false, *folder, "f");
            },
            {"sx", "-k", "-b", "f"}, xfile, false, xmodemSize));
    }
    Report("ZMODEM sz -> rz (lrzsz)", Median(zl), zmodemSize, 0);
    Report("ZMODEM Pelmora -> rz", Median(zs), zmodemSize, Median(zl));
    Report("ZMODEM sz -> Pelmora", Median(zr), zmodemSize, Median(zl));
    Report("XMODEM-1K sx -k -> rx -c (lrzsz)", Median(xl), xmodemSize, 0);
    Report("XMODEM-1K Pelmora -> rx -c", Median(xs), xmodemSize, Median(xl));
    Report("XMODEM-1K sx -k -> Pelmora", Median(xr), xmodemSize, Median(xl));
    return 0;
}
