/*
 * Exercises a store of keys and typed values kept in database files, one folder for each of two
 * roots. A Registry opens a key, creating it on request, reads or writes values under it and
 * commits with CloseKey; destroying the object without that drops the writes. Failure to open a
 * key is a false result, while value operations without a key or of the wrong kind throw
 * RegistryError. The tests on access rights and on competing programs fork, and judge each child
 * by its exit code.
 */
#include "platform/store/registry_store.h"
#include "tests/support/temporary_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::Registry;
using platform::RegistryError;
using platform::RegistryFolders;
using platform::RegistryRoot;

namespace {

class RegistryStore : public ::testing::Test {
  protected:
    // Paths only: the folders do not exist until a Registry creates a key in them or a test makes
    // them.
    RegistryFolders Folders() const { return {folder_.File("user"), folder_.File("machine")}; }
    TemporaryFolder folder_;
};

} // namespace

TEST_F(RegistryStore, ValuesSurviveTheObjectAndNamesIgnoreCase) {
    {
        Registry registry(Folders());
        ASSERT_TRUE(registry.OpenKey("Software\\Ports\\ComPort1", true));
        registry.WriteString("Port", "COM2");
        registry.WriteInteger("Timeouts.ReadInterval", -1);
        registry.WriteString("Empty", "");
        registry.WriteString("Bytes", std::string("\x00\xC8\xFF", 3));
        registry.CloseKey();
    }
    EXPECT_TRUE(std::filesystem::exists(folder_.File("user/registry.sqlite3")));
    Registry registry(Folders());
    // Another case and a trailing backslash still name the same key.
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\ports\\comport1\\", false));
    EXPECT_EQ(registry.ReadString("port"), "COM2");
    EXPECT_EQ(registry.ReadInteger("TIMEOUTS.READINTERVAL"), -1);
    EXPECT_TRUE(registry.ValueExists("Empty"));
    EXPECT_EQ(registry.ReadString("Empty"), "");
    EXPECT_EQ(registry.ReadString("Bytes"), std::string("\x00\xC8\xFF", 3));
    EXPECT_TRUE(registry.OpenKey("Software", false)) << "keys above are created too";
}

TEST_F(RegistryStore, ValueKindsAreCheckedOnRead) {
    Registry registry(Folders());
    ASSERT_TRUE(registry.OpenKey("Software\\Kinds", true));
    registry.WriteString("Text", "1024");
    registry.WriteInteger("Number", 1024);
    registry.WriteString("Replaced", "text first");
    registry.WriteInteger("Replaced", 5);
    EXPECT_EQ(registry.ReadString("Missing"), "") << "a missing text reads as empty";
    // Unlike text, a missing number has no substitute value and throws.
    EXPECT_THROW(registry.ReadInteger("Missing"), RegistryError);
    EXPECT_THROW(registry.ReadInteger("Text"), RegistryError);
    EXPECT_THROW(registry.ReadString("Number"), RegistryError);
    EXPECT_EQ(registry.ReadInteger("Replaced"), 5);
    EXPECT_EQ(registry.ReadInteger("Number"), 1024);
}

TEST_F(RegistryStore, WithoutAnOpenKeyEveryValueOperationFails) {
    Registry registry(Folders());
    // Malformed paths: no name at all, an empty first part, and an empty part in the middle. They
    // are refused even with leave to create.
    for (const char* path : {"", "\\", "\\Software", "Software\\\\Ports"})
        EXPECT_FALSE(registry.OpenKey(path, true)) << '"' << path << '"';
    EXPECT_FALSE(registry.OpenKey("Software\\Missing", false));
    EXPECT_FALSE(registry.HasCurrentKey());
    EXPECT_THROW(registry.WriteString("Port", "COM1"), RegistryError);
    EXPECT_THROW(registry.WriteInteger("Size", 1), RegistryError);
    EXPECT_THROW(registry.ReadString("Port"), RegistryError);
    EXPECT_THROW(registry.ReadInteger("Size"), RegistryError);
}

TEST_F(RegistryStore, WritesNotCommittedByCloseKeyAreRolledBack) {
    {
        Registry registry(Folders());
        ASSERT_TRUE(registry.OpenKey("Software\\Ports", true));
        registry.WriteString("Port", "COM1");
        registry.CloseKey();
    }
    {
        Registry registry(Folders());
        ASSERT_TRUE(registry.OpenKey("Software\\Ports", true));
        // Port had a committed value and Half is new; both writes are uncommitted when the object
        // goes, so neither the change nor the addition may remain.
        registry.WriteString("Port", "COM9");
        registry.WriteString("Half", "of a store that failed");
    } // destroyed without CloseKey, as when a store throws part-way
    Registry registry(Folders());
    ASSERT_TRUE(registry.OpenKey("Software\\Ports", false));
    EXPECT_EQ(registry.ReadString("Port"), "COM1");
    EXPECT_FALSE(registry.ValueExists("Half"));
}

TEST_F(RegistryStore, TheTwoRootsAreSeparateStores) {
    Registry registry(Folders());
    registry.SetRootKey(RegistryRoot::LocalMachine);
    ASSERT_TRUE(registry.OpenKey("Software\\Ports", true));
    registry.WriteString("Port", "machine");
    registry.CloseKey();
    registry.SetRootKey(RegistryRoot::CurrentUser);
    // Opened without leave to create; the last check below shows that such an attempt leaves no
    // empty database behind.
    EXPECT_FALSE(registry.OpenKey("Software\\Ports", false));
    EXPECT_TRUE(std::filesystem::exists(folder_.File("machine/registry.sqlite3")));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("user/registry.sqlite3")));
}

TEST_F(RegistryStore, AStoreThatCannotBeCreatedOrIsNoDatabaseOpensNoKey) {
    WriteWholeFile(folder_.File("plain-file"), "not a folder");
    // A regular file stands where a parent folder is needed, so creating the folders fails, even
    // for root.
    Registry blocked(RegistryFolders{folder_.File("plain-file/user"), folder_.File("plain-file/machine")});
    EXPECT_FALSE(blocked.OpenKey("Software\\Ports", true));
    EXPECT_THROW(blocked.WriteString("Port", "COM1"), RegistryError);

    std::filesystem::create_directory(folder_.File("user"));
    // 4096 bytes of 0x5A lack the header that a SQLite file starts with.
    WriteWholeFile(folder_.File("user/registry.sqlite3"), std::string(4096, '\x5A'));
    Registry corrupt(Folders());
    EXPECT_FALSE(corrupt.OpenKey("Software\\Ports", true));
    EXPECT_FALSE(corrupt.OpenKey("Software\\Ports", false));
}

TEST_F(RegistryStore, AnOrdinaryUserReadsTheMachineStoreButCannotWriteIt) {
    {
        // The block ends the parent's use of the database before the fork; an SQLite connection
        // must not be carried into a child process.
        Registry registry(Folders());
        registry.SetRootKey(RegistryRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("Software\\Ports", true));
        registry.WriteString("Port", "COM1");
        registry.CloseKey();
    }
    ::chmod(folder_.Path().c_str(), 0755);
    if (::getuid() != 0) { // an ordinary user already: take away what root would have kept
        ::chmod(folder_.File("machine/registry.sqlite3").c_str(), 0444);
        ::chmod(folder_.File("machine").c_str(), 0555);
    }
    // A process that gives up root cannot take it back, so the change of user happens in a child.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group goes first, because after setuid the process may no longer change it. The child
    // ends by _exit, which runs neither the inherited fixture's destructors nor the rest of the
    // test program; each step that can go wrong has its own code.
    if (child == 0) {
        // As root, become "nobody"; the store was made by root and is 0644 in a 0755 folder.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        Registry registry(Folders());
        registry.SetRootKey(RegistryRoot::LocalMachine);
        // The key exists, so opening it with leave to create must not need write access.
        if (!registry.OpenKey("Software\\Ports", true)) ::_exit(11);
        if (registry.ReadString("Port") != "COM1") ::_exit(12);
        try {
            // The refusal may come at the write or only at the commit; both are inside the try,
            // and 13 means that neither threw.
            registry.WriteString("Port", "COM2");
            registry.CloseKey();
            ::_exit(13);
        } catch (const RegistryError&) {
        }
        if (registry.OpenKey("Software\\Other", true)) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // An expectation and not an assertion, so that the folder gets its write permission back below
    // whatever the code was.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user change, 11 no open, 12 no read, 13 written, 14 created";
    ::chmod(folder_.File("machine").c_str(), 0755);
}

TEST_F(RegistryStore, WritersInSeveralThreadsWaitForEachOther) {
    constexpr int kWriters = 4;
    constexpr int kStores = 25;
    std::vector<std::thread> writers;
    // One slot per thread, sized before the threads start, so no two threads touch the same
    // element and no lock is needed.
    std::vector<std::string> failures(kWriters);
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([&, writer] {
            try {
                for (int store = 0; store < kStores; ++store) {
                    // A fresh object for each value: 4 writers times 25 stores give 100 separate
                    // rounds of open, write and commit on one database file.
                    Registry registry(Folders());
                    if (!registry.OpenKey("Software\\Writer" + std::to_string(writer), true))
                        throw RegistryError("open failed");
                    registry.WriteInteger("Value" + std::to_string(store), store);
                    registry.CloseKey();
                }
            } catch (const std::exception& error) {
                // An exception that left the thread function would end the whole program; it is
                // kept as text and checked after the join.
                failures[writer] = error.what();
            }
        });
    }
    for (std::thread& thread : writers)
        thread.join();
    Registry registry(Folders());
    for (int writer = 0; writer < kWriters; ++writer) {
        EXPECT_EQ(failures[writer], "") << "writer " << writer;
        ASSERT_TRUE(registry.OpenKey("Software\\Writer" + std::to_string(writer), false));
        for (int store = 0; store < kStores; ++store)
            EXPECT_EQ(registry.ReadInteger("Value" + std::to_string(store)), store);
    }
}

TEST_F(RegistryStore, TwoProgramsWritingAtOnceBothLand) {
    constexpr int kPrograms = 3;
    constexpr int kStores = 20;
    std::vector<pid_t> children;
    for (int program = 0; program < kPrograms; ++program) {
        // This test has no Registry open in the parent at this point, so the children inherit no
        // connection from it and compete like unrelated programs.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (int store = 0; store < kStores; ++store) {
                    Registry registry(Folders());
                    if (!registry.OpenKey("Software\\Program" + std::to_string(program), true)) ::_exit(2);
                    registry.WriteInteger("Value" + std::to_string(store), store);
                    registry.WriteString("Text" + std::to_string(store), "from " + std::to_string(program));
                    registry.CloseKey();
                }
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: a write failed, 2: no key";
    }
    Registry registry(Folders());
    for (int program = 0; program < kPrograms; ++program) {
        ASSERT_TRUE(registry.OpenKey("Software\\Program" + std::to_string(program), false));
        for (int store = 0; store < kStores; ++store) {
            EXPECT_EQ(registry.ReadInteger("Value" + std::to_string(store)), store);
            EXPECT_EQ(registry.ReadString("Text" + std::to_string(store)), "from " + std::to_string(program));
        }
    }
}

TEST(RegistryFoldersDefault, FollowsXdgConfigHomeOrHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // The pointers from getenv may become invalid at the first setenv, so the texts are copied
    // now; afterwards the pointers only tell whether the variable was set.
    std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/custom/config", 1);
    EXPECT_EQ(RegistryFolders::Default().currentUser, "/custom/config/pelmora");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME is ignored and HOME decides, as if it were unset.
    EXPECT_EQ(RegistryFolders::Default().currentUser, "/home/someone/.config/pelmora");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryFolders::Default().currentUser, "/home/someone/.config/pelmora");
    EXPECT_EQ(RegistryFolders::Default().localMachine, "/etc/pelmora");

    // A variable that was unset is removed again and not left as empty.
    savedXdg ? ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}
