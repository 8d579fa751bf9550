/*
 * Drives the INI store through real files in a temporary folder: a test puts bytes on disk, edits
 * or reads them through an IniFile and compares the bytes afterwards. Edits change only the text
 * in memory; UpdateFile puts it on disk or throws std::system_error. A second object on the same
 * path shows what was really stored. Several tests make storing fail, by size limit, permission or
 * file kind, and check that what was on disk is untouched.
 */
#include "platform/store/ini_file.h"
#include "tests/support/temporary_folder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>

using platform::IniFile;

namespace {

// Counts the direct entries of the folder, a subfolder as one; a temporary file left by a store
// would raise the number.
std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(IniFile, NewFileGetsSectionAndKeysInWriteOrderWithLfLineEnds) {
    TemporaryFolder folder;
    const std::string path = folder.File("settings.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("ComPort1", "Port", "fallback"), "fallback");
    ini.WriteString("ComPort1", "Port", "COM2");
    ini.WriteString("ComPort1", "BaudRate", "9600");
    ini.WriteInteger("ComPort1", "Buffer.InputSize", -1);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing reaches the disk before UpdateFile";
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path), "[ComPort1]\nPort=COM2\nBaudRate=9600\nBuffer.InputSize=-1\n");
    EXPECT_EQ(FilesIn(folder.Path()), 1u) << "no temporary file is left behind";

    IniFile again(path);
    EXPECT_EQ(again.ReadString("comport1", "PORT", ""), "COM2");
    EXPECT_EQ(again.ReadInteger("ComPort1", "Buffer.InputSize", 0), -1);
}

TEST(IniFile, KeepsWhatOtherProgramsWroteAndEditsOnlyItsOwnKeys) {
    TemporaryFolder folder;
    const std::string path = folder.File("shared.ini");
    WriteWholeFile(path, "\xEF\xBB\xBF; written by another program\r\n"
                         "[Editor]\r\n"
                         "  font = Courier  \r\n"
                         "a line of no known form\r\n"
                         "\r\n"
                         "[comport1]\r\n"
                         "PORT = COM1\r\n"
                         "Other=kept\r\n"
                         "\r\n"
                         "; about the last section\r\n"
                         "[Last]\r\n"
                         "x=1");
    IniFile ini(path);
    ini.WriteString("ComPort1", "Port", "COM7");     // replaced in place, whatever the case of the name
    ini.WriteString("ComPort1", "BaudRate", "9600"); // added at the end of its section
    ini.WriteString("Last", "y", "2");               // added after a last line that had no line end
    ini.WriteString("New", "z", "3");                // a new section at the end of the file
    ini.UpdateFile();
    // Other lines keep their text and order and lose only the CR. A replaced line takes the
    // spelling of the write, so "PORT = COM1" becomes "Port=COM7", while the header keeps
    // "[comport1]". BaudRate goes before the blank line that ends its section, so the comment
    // stays with [Last].
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF; written by another program\n"
                                   "[Editor]\n"
                                   "  font = Courier  \n"
                                   "a line of no known form\n"
                                   "\n"
                                   "[comport1]\n"
                                   "Port=COM7\n"
                                   "Other=kept\n"
                                   "BaudRate=9600\n"
                                   "\n"
                                   "; about the last section\n"
                                   "[Last]\n"
                                   "x=1\n"
                                   "y=2\n"
                                   "\n"
                                   "[New]\n"
                                   "z=3\n");
}

// Lines that end in more than one CR: what they read is what they read again once stored.
TEST(IniFile, ReadsAStoredFileAsItReadTheOriginal) {
    TemporaryFolder folder;
    const std::string path = folder.File("stray.ini");
    // If a load stripped one CR and the store wrote the rest, the next load would strip another,
    // and the text would drift from one round to the next.
    WriteWholeFile(path, "[S]\r\r\nKept=value\r\r\nOther\r=x\r\r\r\nLast=end\r");
    IniFile original(path);
    IniFile edited(path);
    edited.WriteString("S", "New", "1");
    edited.UpdateFile();
    IniFile stored(path);
    for (const char* key : {"Kept", "Other\r", "Last"}) {
        EXPECT_EQ(stored.ReadString("S", key, "missing"), original.ReadString("S", key, "missing")) << key;
        // Without this check two defaults would compare equal and a lost key would pass.
        EXPECT_NE(original.ReadString("S", key, "missing"), "missing") << key;
    }
    EXPECT_EQ(stored.Content(), ReadWholeFile(path));
}

TEST(IniFile, ReadsWindowsAndHandWrittenFiles) {
    using namespace std::string_literals;
    TemporaryFolder folder;
    const std::string path = folder.File("read.ini");
    // The s suffix makes a std::string of the full length; as a plain C string the text would end
    // at the NUL in [Binary].
    WriteWholeFile(path, "\xEF\xBB\xBF"
                         "top=outside any section\r\n"
                         "[ Port ] ; comment after the header\r\n"
                         "Key = spaced value \r\n"
                         "Equation=a=b\r\n"
                         "Empty=\r\n"
                         "# Hidden=comment\r\n"
                         "Twice=first\r\n"
                         "twice=second\r\n"
                         "[PORT]\r\n"
                         "Later=in a second section of the same name\r\n"
                         "[Binary]\r\n"
                         "\x01\xFF\x00garbage\r\n"
                         "After=\xC8\x00x"s);
    IniFile ini(path);
    // Blanks around names and values are dropped, the first '=' splits the line, and the first of
    // two equal keys or sections wins: "Equation=a=b" reads "a=b", Twice reads "first", and Later
    // in the second [PORT] is not found. A key before the first header belongs to no section.
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"Port", "KEY", "spaced value"}, {"port", "Equation", "a=b"},
        {"Port", "Empty", ""},           {"Port", "Hidden", "default"},
        {"Port", "Twice", "first"},      {"Port", "Later", "default"},
        {"Port", "top", "default"},      {"Binary", "After", std::string("\xC8\0x", 3)},
        {"Missing", "Key", "default"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(ini.ReadString(row.section, row.key, "default"), row.expected)
            << row.section << "/" << row.key;
}

TEST(IniFile, ReadsIntegersInDecimalAndHexadecimal) {
    // 77 is the default and marks refused text. Hexadecimal may fill all 32 bits and is taken as a
    // bit pattern, so 0xFFFFFFFF gives -1, while decimal must fit the signed range: 2147483648 is
    // one too many. "12abc" is refused whole and does not read as 12.
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"1024", 1024},
        {"0x400", 1024},
        {"0X4a", 74},
        {"-1", -1},
        {"+5", 5},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 77},
        {"0x100000000", 77},
        {"12abc", 77},
        {"", 77},
        {"0x", 77},
        {"-", 77},
        {"1 2", 77},
        {"99999999999999999999", 77},
    };
    TemporaryFolder folder;
    IniFile ini(folder.File("numbers.ini"));
    for (const Case& row : cases) {
        ini.WriteString("N", "Value", row.text);
        EXPECT_EQ(ini.ReadInteger("N", "Value", 77), row.expected) << '"' << row.text << '"';
    }
}

TEST(IniFile, RefusesNamesAndValuesThatWouldNotReadBack) {
    TemporaryFolder folder;
    IniFile ini(folder.File("refused.ini"));
    using namespace std::string_literals;
    // A line break in a value would start a line of its own, here a second key in the section.
    EXPECT_THROW(ini.WriteString("S", "Port", "COM1\nInjected=1"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "Port", "a\rb"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "Port", "a\0b"s), std::invalid_argument);
    // Reading trims blanks at both ends, so " COM1" would come back as "COM1".
    EXPECT_THROW(ini.WriteString("S", "Port", " COM1"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "Port", "COM1\t"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S]x", "Port", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("", "Port", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString(" S", "Port", "v"), std::invalid_argument);
    // Stored as "a=b=v" this would read back as key "a" with value "b=v".
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", ";Port", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "[Port", "v"), std::invalid_argument);
    // A refused write changes nothing: not even the section is added.
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.Content(), "");
}

// Lowers the largest file size this process may write for the length of a test; the signal that
// exceeding it raises is ignored so that write() fails with EFBIG instead.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Ignored before the limit drops, since the default action of SIGXFSZ ends the process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the
        // soft one again without privilege.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(IniFile, AWriteThatFailsLeavesTheOldFileWhole) {
    TemporaryFolder folder;
    const std::string path = folder.File("full.ini");
    const std::string old = "[ComPort1]\nPort=COM1\n";
    WriteWholeFile(path, old);
    IniFile ini(path);
    ini.WriteString("ComPort1", "Port", "COM2");
    // The new text is 4126 bytes: 21 as in the old file, 8 for "Padding=", 4096 and a line end.
    // That is far beyond the limit set below.
    ini.WriteString("ComPort1", "Padding", std::string(4096, 'x'));
    {
        FileSizeLimit limit(64); // the disk is "full" after 64 bytes
        EXPECT_THROW(ini.UpdateFile(), std::system_error);
    }
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_EQ(FilesIn(folder.Path()), 1u) << "the temporary file is removed";
    EXPECT_TRUE(ini.Modified());
    ini.UpdateFile(); // and the same object can try again
    EXPECT_EQ(IniFile(path).ReadString("ComPort1", "Port", ""), "COM2");
}

TEST(IniFile, AWriteIntoAMissingFolderFails) {
    TemporaryFolder folder;
    IniFile ini(folder.File("no/such/folder.ini"));
    ini.WriteString("S", "K", "V");
    // Storing does not create the folders on the way; the error surfaces here and not at
    // WriteString.
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
}

TEST(IniFile, KeepsTheModeOfTheFileAndTheSymbolicLinkToIt) {
    TemporaryFolder folder;
    const std::string real = folder.File("real.ini");
    const std::string link = folder.File("link.ini");
    WriteWholeFile(real, "[S]\nK=old\n");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, link);
    IniFile ini(link);
    ini.WriteString("S", "K", "new");
    // A new file renamed over the path would replace the link itself and bring its own mode; the
    // store has to go to the link's target and carry 0640 over.
    ini.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(real), "[S]\nK=new\n");
    struct stat status {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(IniFile, AReadOnlyFileIsNotReplacedDirectlyOrThroughALink) {
    TemporaryFolder folder;
    const std::string real = folder.File("real.ini");
    const std::string link = folder.File("link.ini");
    WriteWholeFile(real, "[S]\nK=old\n");
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    std::filesystem::create_symlink(real, link);
    // Renaming over a file needs write permission on the folder, not on the file, so 0444 alone
    // would not stop a replacement; the refusal has to be explicit and carry EACCES.
    for (const std::string& name : {real, link}) {
        IniFile ini(name);
        ini.WriteString("S", "K", "new");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << name << " was replaced";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), EACCES) << name;
        }
        EXPECT_EQ(ReadWholeFile(real), "[S]\nK=old\n") << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(IniFile, AHugeFileReadsAsFarAsTheLimitAndIsNotWrittenBack) {
    TemporaryFolder folder;
    const std::string path = folder.File("huge.ini");
    std::string content = "[S]\nEarly=found\n";
    // The first two lines take 16 bytes and the filler is kMaxFileSize long, so Late starts 16
    // bytes beyond the limit.
    content.append(IniFile::kMaxFileSize, '\n');
    content.append("Late=beyond the limit\n");
    WriteWholeFile(path, content);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "Early", ""), "found");
    EXPECT_EQ(ini.ReadString("S", "Late", "not read"), "not read");
    ini.WriteString("S", "Early", "changed");
    // Only part of the file was read; writing that back would cut off the rest.
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_EQ(std::filesystem::file_size(path), content.size());
}

TEST(IniFile, SomethingOtherThanAFileReadsEmptyAndIsNotReplaced) {
    TemporaryFolder folder;
    const std::string path = folder.File("a-folder.ini");
    std::filesystem::create_directory(path);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default");
    ini.WriteString("S", "K", "V");
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(IniFile, ABackslashInTheNameSeparatesFolders) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.Path() / "sub");
    // On Linux a backslash is an ordinary character in a file name; taken literally, this path
    // would name one oddly named file beside the temporary folder.
    IniFile ini(folder.Path().string() + "\\sub\\pelmora.ini");
    ini.WriteString("ComPort1", "Port", "COM2");
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(folder.File("sub/pelmora.ini")), "[ComPort1]\nPort=COM2\n");
}
