#include "platform/store/ini_file.h"

#include "platform/runtime/user_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;  // before the CR and LF
    std::size_t next = 0; // start of the following line
    LineKind kind = LineKind::Blank;
    std::string_view name;  // section or key name
    std::string_view value; // key value
};

// Walks the content line by line; a line ends at LF, and the CRs before the LF are not part of it
// (a file written through a text-mode layer twice has two), so that a line reads the same once it
// is written back with an LF alone.
class LineReader {
  public:
    explicit LineReader(std::string_view content) : content_(content) {}

    bool Next(Line& line) {
        if (position_ >= content_.size()) return false;
        line.begin = position_;
        std::size_t newline = content_.find('\n', position_);
        line.next = newline == std::string_view::npos ? content_.size() : newline + 1;
        line.end = newline == std::string_view::npos ? content_.size() : newline;
        while (line.end > line.begin && content_[line.end - 1] == '\r')
            --line.end;
        position_ = line.next;
        Classify(line);
        return true;
    }

  private:
    void Classify(Line& line) const {
        std::string_view text = Trim(content_.substr(line.begin, line.end - line.begin));
        line.name = {};
        line.value = {};
        if (text.empty()) {
            line.kind = LineKind::Blank;
        } else if (text.front() == ';' || text.front() == '#') {
            line.kind = LineKind::Comment;
        } else if (text.front() == '[' && text.find(']') != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = Trim(text.substr(1, text.find(']') - 1));
        } else if (std::size_t equals = text.find('='); equals != std::string_view::npos) {
            line.kind = LineKind::Key;
            line.name = Trim(text.substr(0, equals));
            line.value = Trim(text.substr(equals + 1));
        } else {
            line.kind = LineKind::Other;
        }
    }

    std::string_view content_;
    std::size_t position_ = 0;
};

// Keeps a descriptor closed and, until released, a temporary file removed.
class TemporaryFile {
  public:
    TemporaryFile(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int Descriptor() const { return descriptor_; }
    const std::string& Path() const { return path_; }
    int Close() {
        int result = ::close(descriptor_);
        descriptor_ = -1;
        return result;
    }
    void Release() { path_.clear(); }

  private:
    std::string path_;
    int descriptor_;
};

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw std::system_error(std::error_code(error, std::generic_category()), what);
}

void CheckName(std::string_view name, std::string_view forbidden, const char* what) {
    if (name.empty() || Trim(name) != name || name.find_first_of(forbidden) != std::string_view::npos)
        throw std::invalid_argument(std::string("unusable INI ") + what + " name");
}

// The file a write must replace: a symbolic link is followed, so that the link itself stays.
std::string WriteTarget(const std::string& fileName) {
    struct stat status {};
    if (::lstat(fileName.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return fileName;
}

// Hands visit the header line of the first section of that name and then each line in it, until
// visit returns false.
template <typename Visit> void VisitSection(std::string_view content, std::string_view section, Visit visit) {
    LineReader reader(content);
    Line line;
    bool inSection = false;
    while (reader.Next(line)) {
        if (line.kind == LineKind::Section) {
            if (inSection) return; // only the first section of that name counts
            inSection = SameName(line.name, section);
            if (inSection && !visit(line)) return;
        } else if (inSection && !visit(line)) {
            return;
        }
    }
}

void WriteAll(int descriptor, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, "writing " + path);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

struct IniFile::Location {
    bool sectionFound = false;
    bool keyFound = false;
    Line key;                 // the key's line, when found
    std::size_t insertAt = 0; // where a new key of the section goes
};

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {
    // Locations are written the Windows way (".\pelmora.ini" is a file in the working folder).
    std::replace(fileName_.begin(), fileName_.end(), '\\', '/');
    UserFile file = OpenUserFile(fileName_, O_RDONLY);
    if (!file.Opened()) {
        missing_ = file.Missing();
        if (!missing_) {
            readError_ = file.notRegular ? EINVAL : file.error;
            openProblem_ = file.Problem();
        }
        return;
    }
    const int descriptor = file.fd.get();
    char block[65536];
    while (content_.size() <= kMaxFileSize) {
        ssize_t count = ::read(descriptor, block, sizeof block);
        if (count < 0) {
            if (errno == EINTR) continue;
            readError_ = errno;
            break;
        }
        if (count == 0) break;
        content_.append(block, static_cast<std::size_t>(count));
    }
    if (content_.size() > kMaxFileSize) {
        content_.resize(kMaxFileSize);
        readError_ = EFBIG;
    }
    if (content_.starts_with(kByteOrderMark)) {
        hadByteOrderMark_ = true;
        content_.erase(0, kByteOrderMark.size());
    }
}

IniFile::Location IniFile::Find(std::string_view section, std::string_view key) const {
    Location location;
    VisitSection(content_, section, [&](const Line& line) {
        if (line.kind == LineKind::Section) {
            location.sectionFound = true;
            location.insertAt = line.next;
            return true;
        }
        // Trailing comments and blank lines of a section belong to the section that follows them.
        if (line.kind == LineKind::Key || line.kind == LineKind::Other) location.insertAt = line.next;
        if (line.kind == LineKind::Key && SameName(line.name, key)) {
            location.keyFound = true;
            location.key = line;
            return false;
        }
        return true;
    });
    return location;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    Location location = Find(section, key);
    return std::string(location.keyFound ? location.key.value : fallback);
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    VisitSection(content_, section, [&](const Line& line) {
        if (line.kind == LineKind::Key) names.emplace_back(line.name);
        return true;
    });
    return names;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    Location location = Find(section, key);
    int32_t value = 0;
    if (location.keyFound && ParseInteger(location.key.value, value)) return value;
    return fallback;
}

bool IniFile::ParseInteger(std::string_view text, int32_t& value) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hexadecimal) text.remove_prefix(2);
    if (text.empty()) return false;
    uint64_t magnitude = 0;
    // Hexadecimal spells the 32 bits (0xFFFFFFFF is -1); decimal must fit the signed range.
    const uint64_t limit = hexadecimal ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hexadecimal && UpperAscii(c) >= 'A' && UpperAscii(c) <= 'F')
            digit = static_cast<unsigned>(UpperAscii(c) - 'A' + 10);
        else
            return false;
        magnitude = magnitude * (hexadecimal ? 16 : 10) + digit;
        if (magnitude > limit) return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    using namespace std::string_view_literals;
    CheckName(section, "\r\n\0]"sv, "section");
    CheckName(key, "\r\n\0="sv, "key");
    if (key.front() == '[' || key.front() == ';' || key.front() == '#')
        throw std::invalid_argument("unusable INI key name");
    // A reader drops the blanks around a value, so a value with them would come back changed.
    if (value.find_first_of("\r\n\0"sv) != std::string_view::npos || Trim(value) != value)
        throw std::invalid_argument("INI value with a line break, a NUL or blanks around it");

    std::string entry;
    entry.reserve(key.size() + value.size() + 2);
    entry.append(key).append("=").append(value);

    Location location = Find(section, key);
    if (location.keyFound) {
        content_.replace(location.key.begin, location.key.end - location.key.begin, entry);
    } else if (location.sectionFound) {
        std::string insertion;
        if (location.insertAt == content_.size() && !content_.empty() && content_.back() != '\n')
            insertion = "\n";
        insertion.append(entry).append("\n");
        content_.insert(location.insertAt, insertion);
    } else {
        if (!content_.empty() && content_.back() != '\n') content_.append("\n");
        // A blank line between the last section and the new one, unless there is one already.
        if (content_.find_first_not_of(" \t\r\n") != std::string::npos && !content_.ends_with("\n\n") &&
            !content_.ends_with("\n\r\n"))
            content_.append("\n");
        content_.append("[").append(section).append("]\n").append(entry).append("\n");
    }
    modified_ = true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

std::string IniFile::Content() const {
    std::string result;
    result.reserve(content_.size() + kByteOrderMark.size() + 1);
    if (hadByteOrderMark_) result.append(kByteOrderMark);
    std::string_view rest = content_;
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::string_view text = rest.substr(0, newline);
        while (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        result.append(text).append("\n");
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    }
    return result;
}

void IniFile::UpdateFile() {
    if (!modified_) return;
    // Writing back a file that was not read whole would lose the rest of it.
    if (readError_ != 0) ThrowErrno(readError_, "reading " + fileName_);

    const std::string target = WriteTarget(fileName_);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // The rename below would replace a file its user made read-only; root passes access(), so the
    // mode's write bits count too.
    if (exists && (::access(target.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0))
        ThrowErrno(EACCES, "writing " + target);

    static std::atomic<unsigned> counter{0};
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporaryPath;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporaryPath = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1));
        // 0666 less the umask, as any new file; an existing file's mode is copied below.
        descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) ThrowErrno(errno, "creating " + temporaryPath);
    }
    if (descriptor < 0) ThrowErrno(EEXIST, "creating " + temporaryPath);
    TemporaryFile temporary(temporaryPath, descriptor);

    if (exists) {
        if (::fchmod(descriptor, existing.st_mode & 07777) != 0)
            ThrowErrno(errno, "setting the mode of " + temporaryPath);
        // Keeps a file that root edits for a user owned by that user; refused for others, which is fine.
        (void)!::fchown(descriptor, existing.st_uid, existing.st_gid);
    }
    WriteAll(descriptor, Content(), temporaryPath);
    if (::fsync(descriptor) != 0) ThrowErrno(errno, "flushing " + temporaryPath);
    if (temporary.Close() != 0) ThrowErrno(errno, "closing " + temporaryPath);
    if (::rename(temporaryPath.c_str(), target.c_str()) != 0) ThrowErrno(errno, "replacing " + target);
    temporary.Release();

    // The rename itself must reach the disk before the write counts as done.
    int folderDescriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    modified_ = false;
}

} // namespace platform
