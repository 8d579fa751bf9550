/*
 * Stores one incoming file at a time through a single open descriptor on its hidden partial file.
 * Begin opens that file without truncating it and leaves the offset at its end, so the caller can
 * compare the kept bytes with PartialCrc32, cut them with KeepPartial, then Write the rest. Commit
 * flushes, closes and renames; Abandon closes, then keeps or deletes. A descriptor of -1 means
 * that no file is open.
 */
#include "transfer/receive_folder.h"

#include "transfer/crc.h"
#include "transfer/file_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer {
namespace {

// Reads errno, so it has to run before another system call can change it.
std::string SystemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// lstat rather than stat, so a dangling link also counts as a taken name.
bool Exists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

ReceiveFolder::ReceiveFolder(std::filesystem::path folder, ExistingFile existing)
    : folder_(std::move(folder)), existing_(existing) {}

ReceiveFolder::~ReceiveFolder() {
    // A file still open here was never committed; its bytes stay for a later resume.
    Abandon(true);
}

bool ReceiveFolder::Begin(const IncomingFile& file, std::string& why) {
    Abandon(true);
    struct stat status {};
    if (::stat(folder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        why = "The receive folder " + folder_.string() + " is not a folder";
        return false;
    }
    name_ = SafeFileName(file.name);
    if (existing_ == ExistingFile::Skip && Exists(folder_ / name_)) {
        why = name_ + " exists already";
        return false;
    }
    temporary_ = folder_ / ("." + name_ + ".part");
    // O_NOFOLLOW: a link planted under the temporary name must not send the data elsewhere.
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        why = SystemError("Cannot write", temporary_);
        return false;
    }
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = temporary_.string() + " is not a plain file";
        Close();
        return false;
    }
    partial_ = static_cast<uint64_t>(status.st_size);
    // Writes continue after the kept bytes unless KeepPartial moves the offset.
    if (::lseek(descriptor_, 0, SEEK_END) < 0) {
        why = SystemError("Cannot write", temporary_);
        Close();
        return false;
    }
    return true;
}

// Reads through a descriptor of its own, so the offset that Write depends on stays put. Gives 0 if
// the file cannot be opened.
uint32_t ReceiveFolder::PartialCrc32() {
    const int reader = ::open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (reader < 0) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    char buffer[65536];
    uint64_t left = partial_;
    while (left > 0) {
        const ssize_t got = ::read(reader, buffer, std::min<uint64_t>(left, sizeof buffer));
        if (got <= 0) break;
        crc = Crc32Register(std::string_view(buffer, static_cast<size_t>(got)), crc);
        left -= static_cast<uint64_t>(got);
    }
    ::close(reader);
    return ~crc;
}

bool ReceiveFolder::KeepPartial(uint64_t length, std::string& why) {
    if (descriptor_ < 0) return false;
    // ftruncate does not move the offset: cutting 5000 bytes to 4096 without the seek would leave
    // a gap of 904 bytes before the next write.
    if (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0 ||
        ::lseek(descriptor_, static_cast<off_t>(length), SEEK_SET) < 0) {
        why = SystemError("Cannot write", temporary_);
        return false;
    }
    partial_ = length;
    return true;
}

bool ReceiveFolder::Write(std::string_view bytes, std::string& why) {
    while (!bytes.empty()) {
        // A write may take only part of the data; the loop sends the remainder.
        const ssize_t wrote = ::write(descriptor_, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            why = SystemError("Cannot write", temporary_);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

bool ReceiveFolder::Commit(std::string& why) {
    if (descriptor_ < 0) {
        why = "No file is being received";
        return false;
    }
    if (::fsync(descriptor_) != 0 || ::close(descriptor_) != 0) {
        descriptor_ = -1;
        why = SystemError("Cannot write", temporary_);
        return false;
    }
    descriptor_ = -1;
    std::filesystem::path target = folder_ / name_;
    if (existing_ == ExistingFile::Overwrite) {
        if (::rename(temporary_.c_str(), target.c_str()) != 0) {
            why = SystemError("Cannot rename to", target);
            return false;
        }
    } else {
        // RENAME_NOREPLACE: a file that appeared meanwhile is not overwritten either.
        for (int n = 1;; ++n) {
            if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                break;
            // KeepBoth tries the plain name, then numbers 1 to 999, and gives up when n is 1000
            // and that last name is taken too. Skip tries no second name.
            if (errno != EEXIST || existing_ == ExistingFile::Skip || n > 999) {
                why = SystemError("Cannot rename to", target);
                return false;
            }
            target = folder_ / NumberedName(name_, n);
        }
    }
    committed_ = target.string();
    partial_ = 0;
    return true;
}

void ReceiveFolder::Abandon(bool keepForResume) {
    // After a commit the descriptor is -1, so a late call leaves the finished file alone.
    if (descriptor_ < 0) return;
    Close();
    if (!keepForResume) ::unlink(temporary_.c_str());
}

void ReceiveFolder::Close() {
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace transfer
