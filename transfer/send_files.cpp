/*
 * Gives senders one reading interface over two kinds of source, an open descriptor or a string in
 * memory. Files on disk are opened and checked up front, and their name, size and time are fixed
 * at that moment; later reads go by offset and keep no position, so a sender can return to any
 * earlier place.
 */
#include "transfer/send_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer {
namespace {

// Owns the descriptor from construction on and closes it when destroyed. Copying is ruled out
// because two owners would close the same descriptor.
class DiskSendFile : public SendFile {
  public:
    DiskSendFile(int descriptor, std::string name, uint64_t size, int64_t modifiedTime)
        : descriptor_(descriptor), name_(std::move(name)), size_(size), modifiedTime_(modifiedTime) {}
    ~DiskSendFile() override { ::close(descriptor_); }
    DiskSendFile(const DiskSendFile&) = delete;
    DiskSendFile& operator=(const DiskSendFile&) = delete;

    const std::string& Name() const override { return name_; }
    uint64_t Size() const override { return size_; }
    int64_t ModifiedTime() const override { return modifiedTime_; }
    int64_t Read(uint64_t offset, char* buffer, size_t count, std::string& why) override {
        for (;;) {
            // pread takes the offset with each call, so repeated or backward reads need no seek.
            const ssize_t got = ::pread(descriptor_, buffer, count, static_cast<off_t>(offset));
            if (got >= 0) return got;
            if (errno == EINTR) continue;
            why = "Cannot read " + name_ + ": " + std::strerror(errno);
            return -1;
        }
    }

  private:
    int descriptor_;
    std::string name_;
    uint64_t size_;
    int64_t modifiedTime_;
};

} // namespace

std::unique_ptr<SendFile> OpenSendFile(const std::string& path, std::string& why) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        why = "Cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    // Checks the open descriptor, not the path, so the file that passes is the one read later.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        why = path + " is not a plain file";
        return nullptr;
    }
    return std::make_unique<DiskSendFile>(descriptor, std::filesystem::path(path).filename().string(),
                                          static_cast<uint64_t>(status.st_size),
                                          static_cast<int64_t>(status.st_mtime));
}

std::vector<std::unique_ptr<SendFile>> OpenSendFiles(const std::vector<std::string>& paths,
                                                     std::string& why) {
    std::vector<std::unique_ptr<SendFile>> files;
    for (const std::string& path : paths) {
        auto file = OpenSendFile(path, why);
        // Leaving here destroys the files opened so far, which closes their descriptors.
        if (!file) return {};
        files.push_back(std::move(file));
    }
    if (files.empty()) why = "No file to send";
    return files;
}

int64_t MemorySendFile::Read(uint64_t offset, char* buffer, size_t count, std::string&) {
    // Also keeps the subtraction below from wrapping. With 10 bytes held, offset 8 and count 5
    // give 2 bytes.
    if (offset >= content_.size()) return 0;
    const size_t n = std::min<size_t>(count, content_.size() - offset);
    std::memcpy(buffer, content_.data() + offset, n);
    return static_cast<int64_t>(n);
}

} // namespace transfer
