// ZMODEM against lrzsz over a line that damages, drops and repeats bytes (the right file or a clear
// failure, never a wrong file), over a line that is cut and then mended (the file resumes where it
// was cut, after its start was checked), and through a real ser2net (RFC 2217) both ways.
#include "tests/support/ser2net_process.h"
#include "tests/transfer/line_fixture.h"
#include "transfer/receive_folder.h"
#include "transfer/send_files.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

#include <gtest/gtest.h>

using transfer::Outcome;

namespace {

std::vector<std::unique_ptr<transfer::SendFile>> OpenOne(const std::string& path) {
    std::string why;
    std::vector<std::unique_ptr<transfer::SendFile>> files;
    files.push_back(transfer::OpenSendFile(path, why));
    EXPECT_TRUE(files.back()) << why;
    return files;
}

// Quick time-outs, so that a cut line fails in a second, not in minutes.
transfer::Timing Impatient() {
    transfer::Timing timing;
    timing.reply = std::chrono::milliseconds(500);
    timing.retries = 4;
    return timing;
}

// A sender that asks again soon, so that a lost header costs a second, not ten.
transfer::Timing Brisk() {
    transfer::Timing timing;
    timing.reply = std::chrono::milliseconds(1000);
    return timing;
}

testsupport::LineFaults Damage(uint32_t seed) {
    testsupport::LineFaults faults;
    faults.corrupt = faults.drop = faults.duplicate = 0.00005;
    faults.seed = seed;
    faults.after = 2000; // let both ends start
    return faults;
}

class DamagedLineTest : public TransferLineTest, public testing::WithParamInterface<uint32_t> {
  protected:
    DamagedLineTest() : TransferLineTest(Damage(GetParam())) {}
};

TEST_P(DamagedLineTest, ReceivingFromSzGivesTheFileOrAClearFailure) {
    const TestFile file{"damaged.bin", RandomBytes(300000, GetParam())};
    WriteFiles(theirs, {file});
    auto sz = Peer({"sz", "-b", file.name});
    transfer::ReceiveFolder folder(ours.Path());
    const Outcome outcome = Run(std::make_unique<transfer::ZmodemReceiver>(folder, Impatient()));
    if (outcome == Outcome::Succeeded) {
        ExpectFiles(ours, {file});
    } else {
        EXPECT_FALSE(transfer->State().Message().empty());
        EXPECT_FALSE(std::filesystem::exists(ours.File(file.name))) << "a failed file under its name";
    }
}

TEST_P(DamagedLineTest, SendingToRzGivesTheFileOrAClearFailure) {
    const TestFile file{"damaged.bin", RandomBytes(300000, GetParam() + 100)};
    WriteFiles(ours, {file});
    auto rz = Peer({"rz", "-b", "-y"});
    const Outcome outcome =
        Run(std::make_unique<transfer::ZmodemSender>(OpenOne(ours.File(file.name)), Brisk()));
    rz->WaitFor(std::chrono::seconds(3));
    if (outcome == Outcome::Succeeded)
        ExpectFiles(theirs, {file});
    else
        EXPECT_FALSE(transfer->State().Message().empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamagedLineTest, testing::Values(1u, 2u, 3u));

class CutLineTest : public TransferLineTest {
  protected:
    static testsupport::LineFaults CutAt(uint64_t bytes) {
        testsupport::LineFaults faults;
        faults.cutAfter = bytes;
        return faults;
    }
    CutLineTest() : TransferLineTest(CutAt(150000)) {}
};

TEST_F(CutLineTest, ZmodemResumesAFileFromSzAfterTheLineWasCut) {
    const TestFile file{"resumed file.bin", RandomBytes(400000, 11)};
    WriteFiles(theirs, {file});
    transfer::ReceiveFolder folder(ours.Path());
    {
        auto sz = Peer({"sz", "-b", file.name});
        EXPECT_EQ(Run(std::make_unique<transfer::ZmodemReceiver>(folder, Impatient())), Outcome::Failed);
    }
    EXPECT_FALSE(std::filesystem::exists(ours.File(file.name)));
    const auto kept = std::filesystem::file_size(ours.File("." + file.name + ".part"));
    EXPECT_GT(kept, 50000u);
    relay.Mend();
    const uint64_t before = relay.FromSecond();
    auto sz = Peer({"sz", "-b", file.name});
    EXPECT_EQ(Run(std::make_unique<transfer::ZmodemReceiver>(folder)), Outcome::Succeeded)
        << transfer->State().Message() << sz->Log();
    ExpectFiles(ours, {file});
    // Only the rest crossed the line again.
    EXPECT_LT(relay.FromSecond() - before, file.content.size() - kept + 20000);
}

class Ser2netLineTest : public TransferLineTest {};

TEST_F(Ser2netLineTest, ZmodemBothWaysThroughRfc2217) {
    port.Close();
    testsupport::Ser2netProcess ser2net(relay.First().slavePath(), "    chardelay: false\n");
    OpenPort(ser2net.Name());
    const TestFile out{"to rz.bin", RandomBytes(200000, 21)};
    WriteFiles(ours, {out});
    {
        auto rz = Peer({"rz", "-b", "-y"});
        EXPECT_EQ(Run(std::make_unique<transfer::ZmodemSender>(OpenOne(ours.File(out.name)))),
                  Outcome::Succeeded)
            << transfer->State().Message() << ser2net.Log();
        rz->WaitFor(std::chrono::seconds(5));
        ExpectFiles(theirs, {out});
    }
    const TestFile in{"from sz.bin", EveryByteValue(800)};
    WriteFiles(theirs, {in});
    auto sz = Peer({"sz", "-b", in.name});
    transfer::ReceiveFolder folder(ours.Path());
    EXPECT_EQ(Run(std::make_unique<transfer::ZmodemReceiver>(folder)), Outcome::Succeeded)
        << transfer->State().Message() << ser2net.Log();
    ExpectFiles(ours, {in});
}

} // namespace
