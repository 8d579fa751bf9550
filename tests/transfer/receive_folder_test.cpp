// Received files on disk: safe names, the temporary file, the rename only when complete, and never
// overwriting what is there.
#include "tests/support/temporary_folder.h"
#include "transfer/file_names.h"
#include "transfer/receive_folder.h"
#include "transfer/send_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace transfer;
namespace fs = std::filesystem;

namespace {

// Both kinds of slash end a path part, so a name ending in one leaves nothing and gets the
// fallback name. Each control byte becomes one underscore, while the bytes of UTF-8 characters
// pass unchanged.
TEST(SafeFileName, KeepsOnlyAPlainName) {
    const struct {
        const char* sent;
        const char* safe;
    } cases[] = {
        {"report.txt", "report.txt"}, {"/etc/passwd", "passwd"},
        {"../../.bashrc", ".bashrc"}, {"..", "received-file"},
        {".", "received-file"},       {"", "received-file"},
        {"dir/", "received-file"},    {"C:\\Users\\x\\boot.ini", "boot.ini"},
        {"a\nb\x1b[2Jc", "a_b_[2Jc"}, {"d\xc3\xa9j\xc3\xa0 vu.bin", "d\xc3\xa9j\xc3\xa0 vu.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(c.sent), c.safe) << c.sent;
    // The name has 307 bytes and only the last extension counts, so 197 times "x" plus ".gz"
    // remains, and ".tar" is lost.
    const std::string longName = std::string(300, 'x') + ".tar.gz";
    EXPECT_LE(SafeFileName(longName).size(), 200u);
    EXPECT_EQ(SafeFileName(longName).substr(SafeFileName(longName).size() - 3), ".gz");
}

// Includes hidden files, which is how the tests see the temporary ones. Sorted because
// directory_iterator promises no order.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Stops at the first step that fails, so why holds the reason from that step and nothing is
// written after a refused Begin.
bool Receive(ReceiveFolder& folder, const std::string& name, const std::string& content, std::string& why) {
    return folder.Begin({name, content.size(), 0}, why) && folder.Write(content, why) && folder.Commit(why);
}

TEST(ReceiveFolder, FileAppearsOnlyWhenCommittedUnderItsSafeName) {
    TemporaryFolder dir;
    ReceiveFolder folder(dir.Path());
    std::string why;
    ASSERT_TRUE(folder.Begin({"../up/x.bin", 3, 0}, why)) << why;
    ASSERT_TRUE(folder.Write("abc", why));
    // Until Commit the data is visible only under the hidden temporary name, built from the
    // cleaned name and not from the path that was sent.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{".x.bin.part"});
    ASSERT_TRUE(folder.Commit(why)) << why;
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"x.bin"});
    EXPECT_EQ(ReadWholeFile(dir.File("x.bin")), "abc");
    EXPECT_EQ(folder.LastCommittedPath(), dir.File("x.bin"));
}

// "f (1).txt" is already taken too, so KeepBoth has to go on to number 2 instead of stopping at
// the first number.
TEST(ReceiveFolder, ExistingFilesAreKeptSkippedOrOverwrittenAsChosen) {
    const struct {
        ExistingFile choice;
        bool accepted;
        std::vector<std::string> listing;
        std::string original;
    } cases[] = {
        {ExistingFile::KeepBoth, true, {"f (1).txt", "f (2).txt", "f.txt"}, "old"},
        {ExistingFile::Skip, false, {"f (1).txt", "f.txt"}, "old"},
        {ExistingFile::Overwrite, true, {"f (1).txt", "f.txt"}, "new"},
    };
    for (const auto& c : cases) {
        TemporaryFolder dir;
        WriteWholeFile(dir.File("f.txt"), "old");
        WriteWholeFile(dir.File("f (1).txt"), "older");
        ReceiveFolder folder(dir.Path(), c.choice);
        std::string why;
        EXPECT_EQ(Receive(folder, "f.txt", "new", why), c.accepted) << why;
        EXPECT_EQ(Listing(dir.Path()), c.listing);
        // With KeepBoth and Skip the old content must survive; only Overwrite may replace it.
        EXPECT_EQ(ReadWholeFile(dir.File("f.txt")), c.original);
    }
}

TEST(ReceiveFolder, AbandonedFileIsRemovedOrKeptHiddenForResume) {
    TemporaryFolder dir;
    std::string why;
    {
        ReceiveFolder folder(dir.Path());
        ASSERT_TRUE(folder.Begin({"x", 10, 0}, why));
        ASSERT_TRUE(folder.Write("12345", why));
        folder.Abandon(false);
        EXPECT_TRUE(Listing(dir.Path()).empty());
        // The same object must accept a new file after an abandoned one.
        ASSERT_TRUE(folder.Begin({"x", 10, 0}, why));
        ASSERT_TRUE(folder.Write("12345", why));
        folder.Abandon(true);
    }
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{".x.part"});
    // A new object stands for a later session: it can find the kept part only through its name on
    // disk.
    ReceiveFolder folder(dir.Path());
    ASSERT_TRUE(folder.Begin({"x", 10, 0}, why));
    EXPECT_EQ(folder.PartialLength(), 5u);
    // Cuts the kept "12345" back to "123"; the seven bytes that follow make up the announced
    // length of ten.
    ASSERT_TRUE(folder.KeepPartial(3, why));
    ASSERT_TRUE(folder.Write("abcdefg", why));
    ASSERT_TRUE(folder.Commit(why));
    EXPECT_EQ(ReadWholeFile(dir.File("x")), "123abcdefg");
}

TEST(ReceiveFolder, BadPlacesAreRefusedWithAReason) {
    TemporaryFolder dir;
    std::string why;
    // Constructing with a missing folder raises nothing; the refusal comes from Begin, with its
    // reason.
    ReceiveFolder missing(dir.Path() / "gone");
    EXPECT_FALSE(missing.Begin({"x", 1, 0}, why));
    EXPECT_NE(why.find("not a folder"), std::string::npos);
    // A folder already sits where the temporary file for "d" would go, so it cannot be created.
    fs::create_directory(dir.Path() / ".d.part");
    ReceiveFolder folder(dir.Path());
    EXPECT_FALSE(folder.Begin({"d", 1, 0}, why));
    // A symbolic link in the temporary file's place must be refused, or the data would be written
    // to the link's target.
    fs::create_symlink("/etc/hostname", dir.Path() / ".l.part");
    EXPECT_FALSE(folder.Begin({"l", 1, 0}, why));
}

TEST(SendFiles, OnlyReadablePlainFilesAreOffered) {
    TemporaryFolder dir;
    WriteWholeFile(dir.File("ok"), "data");
    // Opening a FIFO for reading normally blocks until a writer appears, so a sender that opened
    // it carelessly would hang here.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::string why;
    auto file = OpenSendFile(dir.File("ok"), why);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Name(), "ok");
    EXPECT_EQ(file->Size(), 4u);
    for (const std::string& bad : {dir.File("fifo"), dir.Path().string(), dir.File("missing")}) {
        EXPECT_FALSE(OpenSendFile(bad, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    // One unreadable path empties the whole result: a batch is opened completely or not at all.
    EXPECT_TRUE(OpenSendFiles({dir.File("ok"), dir.File("missing")}, why).empty());
}

} // namespace
