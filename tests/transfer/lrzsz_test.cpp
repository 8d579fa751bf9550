// Every protocol in both directions against lrzsz at the far end of a pty line, through the engine:
// files of awkward sizes (empty, one byte, around the block sizes, every byte value, a megabyte)
// and names (spaces, non-ASCII); what arrives must equal what was sent.
#include "tests/transfer/line_fixture.h"
#include "transfer/receive_folder.h"
#include "transfer/send_files.h"
#include "transfer/xmodem_receiver.h"
#include "transfer/xmodem_sender.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

#include <gtest/gtest.h>

using transfer::Outcome;

namespace {

// The sizes lie one below, at and one above 1024, so the last block is nearly full, exactly full,
// or followed by a block holding a single byte. Keep the non-ASCII name last among the small
// files: YmodemBatchToRb picks it with back().
std::vector<TestFile> BatchFiles(bool large) {
    std::vector<TestFile> files = {
        {"empty", ""},
        {"one", "x"},
        {"block-1", RandomBytes(1023, 1)},
        {"block", RandomBytes(1024, 2)},
        {"block+1", RandomBytes(1025, 3)},
        {"all bytes.bin", EveryByteValue(8)},
        {"d\xc3\xa9j\xc3\xa0 vu \xe2\x82\xac.dat", RandomBytes(3000, 4)},
    };
    // 1 << 20 is 1048576 bytes; only the two ZMODEM tests ask for it.
    if (large) files.push_back({"mebibyte", RandomBytes(1 << 20, 5)});
    return files;
}

// Keeps the order of the list. A failed open is recorded without ending the test, since a function
// that returns a value cannot use ASSERT, so the caller goes on with an empty list.
std::vector<std::unique_ptr<transfer::SendFile>> Open(const TemporaryFolder& folder,
                                                      const std::vector<TestFile>& files) {
    std::vector<std::string> paths;
    for (const TestFile& file : files)
        paths.push_back(folder.File(file.name));
    std::string why;
    auto opened = transfer::OpenSendFiles(paths, why);
    EXPECT_FALSE(opened.empty()) << why;
    return opened;
}

std::vector<std::string> Names(const std::vector<TestFile>& files) {
    std::vector<std::string> names;
    for (const TestFile& file : files)
        names.push_back(file.name);
    return names;
}

// Each file name becomes one element of its own, so a name with a space, such as "x file", needs
// no quoting here.
std::vector<std::string> Command(std::vector<std::string> program, const std::vector<TestFile>& files) {
    for (const std::string& name : Names(files))
        program.push_back(name);
    return program;
}

class LrzszTest : public TransferLineTest {};

TEST_F(LrzszTest, ZmodemBatchToRz) {
    const auto files = BatchFiles(true);
    WriteFiles(ours, files);
    // rz is given no names: ZMODEM carries them, so this also tests the names our sender
    // announces.
    auto rz = Peer({"rz", "-b", "-y"});
    EXPECT_EQ(Run(std::make_unique<transfer::ZmodemSender>(Open(ours, files))), Outcome::Succeeded)
        << transfer->State().Message() << rz->Log();
    // Our sender can be done while rz is still finishing its last file, so the folder is compared
    // only after this wait. The receiving tests need none, as our own session writes the files
    // they compare.
    rz->WaitFor(std::chrono::seconds(5));
    ExpectFiles(theirs, files);
}

TEST_F(LrzszTest, ZmodemBatchFromSz) {
    const auto files = BatchFiles(true);
    WriteFiles(theirs, files);
    auto sz = Peer(Command({"sz", "-b"}, files));
    transfer::ReceiveFolder folder(ours.Path());
    EXPECT_EQ(Run(std::make_unique<transfer::ZmodemReceiver>(folder)), Outcome::Succeeded)
        << transfer->State().Message() << sz->Log();
    ExpectFiles(ours, files);
    // Beyond the contents on disk, the transfer's own list must hold one entry for each file, the
    // empty one included.
    EXPECT_EQ(transfer->State().Files().size(), files.size());
}

TEST_F(LrzszTest, YmodemBatchToRb) {
    // rb takes seconds over each file by itself: a short batch.
    const std::vector<TestFile> files = {
        {"empty", ""}, {"block+1", RandomBytes(1025, 3)}, BatchFiles(false).back()};
    WriteFiles(ours, files);
    auto rb = Peer({"rb", "-b", "-y"});
    // The first flag selects the YMODEM batch form, the second blocks of 1024 bytes.
    EXPECT_EQ(Run(std::make_unique<transfer::XmodemSender>(true, true, Open(ours, files))),
              Outcome::Succeeded)
        << transfer->State().Message() << rb->Log();
    rb->WaitFor(std::chrono::seconds(5));
    ExpectFiles(theirs, files);
}

TEST_F(LrzszTest, YmodemBatchFromSb) {
    const auto files = BatchFiles(false);
    WriteFiles(theirs, files);
    // sb waits for an end-of-batch answer nobody gives: the peer is ended by the fixture.
    auto sb = Peer(Command({"sb", "-b"}, files));
    transfer::ReceiveFolder folder(ours.Path());
    // In the batch form the names come from the sender, so the fallback name stays empty; the
    // XMODEM test below has to supply one.
    EXPECT_EQ(Run(std::make_unique<transfer::XmodemReceiver>(true, folder, "")), Outcome::Succeeded)
        << transfer->State().Message() << sb->Log();
    ExpectFiles(ours, files);
}

// One size and one way of checking blocks, run in both directions. The title becomes part of the
// test's name, so it must be unique and made of letters and digits. largeBlocks steers only our
// sender; when lrzsz sends, the -k in theirSender does the same.
struct XmodemCase {
    const char* title;
    size_t size;
    std::vector<std::string> theirSender; // file name appended
    std::vector<std::string> theirReceiver;
    bool largeBlocks;
};

class XmodemLrzszTest : public TransferLineTest, public testing::WithParamInterface<XmodemCase> {};

TEST_P(XmodemLrzszTest, SendsToRx) {
    const XmodemCase& c = GetParam();
    const std::vector<TestFile> files = {{"x file", RandomBytes(c.size, 7)}};
    WriteFiles(ours, files);
    // XMODEM transmits no file name, so rx has to be told where to store what arrives.
    auto rx = Peer(Command(c.theirReceiver, files));
    EXPECT_EQ(Run(std::make_unique<transfer::XmodemSender>(false, c.largeBlocks, Open(ours, files))),
              Outcome::Succeeded)
        << transfer->State().Message() << rx->Log();
    rx->WaitFor(std::chrono::seconds(5));
    // XMODEM carries no length either, so the last block arrives padded: 129 bytes take two blocks
    // of 128 and are stored as 256. Hence the extra argument, which the batch tests leave out.
    ExpectFiles(theirs, files, true);
}

TEST_P(XmodemLrzszTest, ReceivesFromSx) {
    const XmodemCase& c = GetParam();
    const std::vector<TestFile> files = {{"x file", RandomBytes(c.size, 8)}};
    WriteFiles(theirs, files);
    auto sx = Peer(Command(c.theirSender, files));
    transfer::ReceiveFolder folder(ours.Path());
    EXPECT_EQ(Run(std::make_unique<transfer::XmodemReceiver>(false, folder, "x file")), Outcome::Succeeded)
        << transfer->State().Message() << sx->Log();
    ExpectFiles(ours, files, true);
}

// Without -c, rx asks for the one-byte checksum instead of the CRC, so the cases cover both
// checks. The sizes straddle 128 and 1024, and 65536 is exactly 64 large blocks, where no padding
// is needed.
INSTANTIATE_TEST_SUITE_P(
    Sizes, XmodemLrzszTest,
    testing::Values(XmodemCase{"Empty", 0, {"sx", "-b"}, {"rx", "-b", "-c"}, false},
                    XmodemCase{"OneByteChecksum", 1, {"sx", "-b"}, {"rx", "-b"}, false},
                    XmodemCase{"Block127Crc", 127, {"sx", "-b"}, {"rx", "-b", "-c"}, false},
                    XmodemCase{"Block129Checksum", 129, {"sx", "-b"}, {"rx", "-b"}, false},
                    XmodemCase{"OneK1023", 1023, {"sx", "-k", "-b"}, {"rx", "-b", "-c"}, true},
                    XmodemCase{"OneK1025", 1025, {"sx", "-k", "-b"}, {"rx", "-b", "-c"}, true},
                    XmodemCase{"OneK64KiB", 65536, {"sx", "-k", "-b"}, {"rx", "-b", "-c"}, true}),
    [](const testing::TestParamInfo<XmodemCase>& param) { return std::string(param.param.title); });

} // namespace
