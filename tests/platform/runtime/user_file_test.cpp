// Files the user names: only a regular file opens, and nothing else can hang the open.
#include "platform/runtime/user_file.h"
#include "tests/support/temporary_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each path is opened twice, once to read and once to append, and must give the same answer both
// times.
TEST(UserFileTest, OnlyARegularFileOpensForReadingOrWriting) {
    TemporaryFolder folder;
    const std::string regular = folder.File("regular.txt");
    const std::string fifo = folder.File("fifo");
    WriteWholeFile(regular, "text");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open both ways, so that an open that blocks would not hang this test but succeed.
    const platform::UniqueFd held(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_TRUE(held.valid());
    struct Case {
        const char* title;
        std::string path;
        bool opens;
        const char* problem;
    };
    // An empty problem text goes with success. The system itself would open the folder and the
    // device for reading, so they have to be refused by file type and not by an error of open().
    const Case cases[] = {
        {"regular file", regular, true, ""},
        {"FIFO", fifo, false, "not a regular file"},
        {"folder", folder.Path().string(), false, "not a regular file"},
        {"endless device", "/dev/zero", false, "not a regular file"},
        {"missing", folder.File("missing"), false, "No such file or directory"},
    };
    for (const Case& c : cases)
        for (const int flags : {O_RDONLY, O_WRONLY | O_APPEND}) {
            const platform::UserFile file = platform::OpenUserFile(c.path, flags);
            EXPECT_EQ(file.Opened(), c.opens) << c.title << " " << flags;
            EXPECT_EQ(file.Problem(), c.problem) << c.title << " " << flags;
            // The descriptor blocks again, as its reader expects.
            if (file.Opened()) {
                // If fcntl fails it returns -1, which has the O_NONBLOCK bit set, so an invalid
                // descriptor fails this check too.
                EXPECT_EQ(::fcntl(file.fd.get(), F_GETFL) & O_NONBLOCK, 0) << c.title;
            }
        }
    EXPECT_TRUE(platform::OpenUserFile(folder.File("missing"), O_RDONLY).Missing());
}

TEST(UserFileTest, SameFileFollowsLinksToOneInode) {
    TemporaryFolder folder;
    const std::string file = folder.File("file");
    const std::string other = folder.File("other");
    WriteWholeFile(file, "a");
    // Equal content in two files: a comparison by content would take them for one.
    WriteWholeFile(other, "a");
    ASSERT_EQ(::link(file.c_str(), folder.File("hard").c_str()), 0);
    // The link text is relative and is resolved from the folder that holds the link, so it leads
    // to the file created above.
    ASSERT_EQ(::symlink("file", folder.File("soft").c_str()), 0);
    EXPECT_TRUE(platform::SameFile(file, folder.File("hard")));
    EXPECT_TRUE(platform::SameFile(folder.File("soft"), file));
    EXPECT_TRUE(platform::SameFile(file, folder.File("./file")));
    EXPECT_FALSE(platform::SameFile(file, other));
    // A path that cannot be looked up gives false here, not an exception.
    EXPECT_FALSE(platform::SameFile(file, folder.File("missing")));
}

} // namespace
