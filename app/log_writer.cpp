// The log file's writer thread.
#include "app/log_writer.h"

#include "platform/runtime/user_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Read through a descriptor of its own: the log's may be write-only, as its file may be.
bool LastByteIsNoLineEnd(const std::string& path) {
    // An empty file, or one that cannot be opened or measured, counts as ending cleanly. With
    // "ab\ncd" the size is 5, the byte at offset 4 is 'd', and the result is true.
    const platform::UserFile file = platform::OpenUserFile(path, O_RDONLY);
    const off_t size = file.Opened() ? ::lseek(file.fd.get(), 0, SEEK_END) : 0;
    char last = '\n';
    return size > 0 && ::pread(file.fd.get(), &last, 1, size - 1) == 1 && last != '\n';
}

} // namespace

LogWriter::LogWriter(const std::string& path, bool truncate, ErrorHandler onError)
    : path_(path), onError_(std::move(onError)) {
    platform::UserFile file = platform::OpenUserFile(path, O_WRONLY | O_CREAT | O_APPEND);
    if (!file.Opened())
        throw std::runtime_error("Cannot open the session log " + path + ": " + file.Problem());
    // Emptied only now that it is known to be a regular file.
    if (truncate && ::ftruncate(file.fd.get(), 0) != 0)
        throw std::runtime_error("Cannot empty the session log " + path + ": " + std::strerror(errno));
    // From here the destructor closes the descriptor, once the thread has been joined.
    fd_ = file.fd.release();
    if (!truncate) endsInsideLine_ = LastByteIsNoLineEnd(path);
    // Started last: Run writes to fd_, and its first write would move the end that was just
    // examined.
    thread_ = std::thread([this] { Run(); });
}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    ::close(fd_);
}

void LogWriter::Add(std::string_view bytes) {
    if (bytes.empty()) return;
    bool eager = false;
    {
        std::lock_guard lock(mutex_);
        if (failed_) return;
        pending_.append(bytes);
        added_ += bytes.size();
        // Smaller amounts wait for the writer's timeout, which spares a wake-up for each block.
        eager = pending_.size() >= kEagerSize;
    }
    if (eager) wake_.notify_one();
}

void LogWriter::Flush() {
    std::unique_lock lock(mutex_);
    // Bytes are counted, not batches: with 300 added and 100 written, this waits until the count
    // reaches 300, whatever number of writes that takes.
    const std::uint64_t target = added_;
    flushWanted_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return failed_ || writtenCount_ >= target; });
}

bool LogWriter::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

void LogWriter::Run() {
    std::string batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, kFlushInterval,
                       [this] { return stopping_ || flushWanted_ || pending_.size() >= kEagerSize; });
        // Copied together with the batch: if stopping_ is set during the write below, the loop
        // goes round once more and takes what is left.
        const bool stop = stopping_;
        flushWanted_ = false;
        if (!failed_ && pending_.size() > kMaxPending) {
            failed_ = true;
            pending_.clear();
            // The handler runs without the lock, so it may call Failed and does not hold up Add.
            lock.unlock();
            onError_("The session log " + path_ +
                     " cannot keep up with the line; logging has stopped, the "
                     "line goes on.");
            lock.lock();
        }
        batch.clear();
        batch.swap(pending_);
        // Bytes added during the write are not in this batch, so they must not count as written.
        const std::uint64_t target = added_;
        lock.unlock();
        std::string error;
        const bool ok = batch.empty() || WriteAll(batch, error);
        if (!ok)
            onError_("Cannot write the session log " + path_ + ": " + error +
                     ". Logging has stopped; the line goes on.");
        lock.lock();
        if (!ok) {
            failed_ = true;
            pending_.clear();
        }
        writtenCount_ = target;
        written_.notify_all();
        if (stop) return;
    }
}

bool LogWriter::WriteAll(const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go out, the next call starts at offset 4
        // with 6 left.
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            error = std::strerror(wrote < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}
