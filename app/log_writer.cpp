// The log file's writer thread.
#include "app/log_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

LogWriter::LogWriter(const std::string& path, bool truncate, ErrorHandler onError)
    : path_(path), onError_(std::move(onError)) {
    const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : O_APPEND);
    fd_ = ::open(path.c_str(), mode, 0644);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open the session log " + path);
    thread_ = std::thread([this] { Run(); });
}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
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
        eager = pending_.size() >= kEagerSize;
    }
    if (eager) wake_.notify_one();
}

void LogWriter::Flush() {
    std::unique_lock lock(mutex_);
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
        const bool stop = stopping_;
        flushWanted_ = false;
        if (!failed_ && pending_.size() > kMaxPending) {
            failed_ = true;
            pending_.clear();
            lock.unlock();
            onError_("The session log " + path_ +
                     " cannot keep up with the line; logging has stopped, the "
                     "line goes on.");
            lock.lock();
        }
        batch.clear();
        batch.swap(pending_);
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
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = std::strerror(wrote < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}
