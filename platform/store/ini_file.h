#pragma once
// An INI settings file, edited without disturbing what other programs keep in it: their sections and
// keys, comments, blank lines and lines of no known form stay as they are. Section and key names match
// without regard to ASCII letter case; spaces around "=" and around names are ignored; CR LF line ends
// and a UTF-8 byte-order mark are accepted. The file is read once, when the object is made; writes edit
// that copy, and UpdateFile puts it in place atomically (a new file in the same folder, flushed, then
// renamed over the old one), always with LF line ends.
//
// Threading: one object belongs to one thread. Two objects on one file do not see each other's writes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
  public:
    // Files larger than this are read only up to it; writing one back is refused, since that would
    // cut off what was not read.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    // Reads the file. A backslash in the name separates folders, as in the Windows names the program
    // uses (".\pelmora.ini"). A file that is missing, unreadable or not a regular file reads as empty.
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // Whether there was no file of that name, and why one that is there could not be opened ("not a
    // regular file", "Permission denied"; empty when it was read).
    bool Missing() const { return missing_; }
    const std::string& OpenProblem() const { return openProblem_; }

    // The value of the first key of that name in the first section of that name, without the spaces
    // around it, or the default when the section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The names of the keys in the first section of that name, in file order.
    std::vector<std::string> KeyNames(std::string_view section) const;
    // Decimal, or hexadecimal after "0x"; the default for a missing key or a text that is no 32-bit
    // integer.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;

    // Replace an existing key's value in place, or add the key at the end of its section, adding the
    // section at the end of the file when it is missing. Throws std::invalid_argument for a name or
    // value that would not read back as written (a line break, a NUL, "]" in a section name, "=" in a
    // key name, spaces or tabs around a name or a value). Takes effect in the file at UpdateFile.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    bool Modified() const { return modified_; }
    // Writes the edited content when there is any; throws std::system_error on failure, leaving the
    // file on disk as it was.
    void UpdateFile();

    // The content as UpdateFile would write it.
    std::string Content() const;

    // Parses a text as ReadInteger does; false when it is no 32-bit integer.
    static bool ParseInteger(std::string_view text, int32_t& value);

  private:
    struct Location;
    Location Find(std::string_view section, std::string_view key) const;

    std::string fileName_;
    std::string content_; // as read, BOM removed, line ends as they were
    bool hadByteOrderMark_ = false;
    int readError_ = 0; // errno of a failed read other than "no such file", or EFBIG
    bool modified_ = false;
    bool missing_ = false;
    std::string openProblem_;
};

} // namespace platform
