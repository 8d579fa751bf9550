#pragma once
// LogWriter: appends bytes to a file from a thread of its own, so that a slow or stalled disk never
// holds up the caller (the GUI thread, which takes every received block). Add copies the bytes into a
// pending buffer under a short lock; the thread writes what is pending at least every
// kFlushInterval, and at once when much is pending; the destructor writes the rest and closes.
//
// A failure (a write refused, a disk full, more pending than kMaxPending because the file cannot keep
// up) is reported once through the error handler, on the writer's thread; after it nothing more is
// written and Add drops its bytes, so the caller carries on.
//
// Threading: Add, Flush and the destructor on one thread (the owner's); the handler on the writer's.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class LogWriter {
  public:
    static constexpr std::chrono::milliseconds kFlushInterval{250};
    static constexpr std::size_t kEagerSize = 64 * 1024;
    static constexpr std::size_t kMaxPending = 256 * 1024 * 1024;

    using ErrorHandler = std::function<void(const std::string& message)>;

    // Opens the file for appending (or emptied first with truncate), creating it with mode 0644;
    // throws std::runtime_error naming the file and the reason when it cannot be opened or is not a
    // regular file.
    LogWriter(const std::string& path, bool truncate, ErrorHandler onError);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void Add(std::string_view bytes);
    // Returns once everything added so far is written, or writing has failed.
    void Flush();
    bool Failed() const;
    // Whether the file appended to ended inside a line, its last byte no line end.
    bool EndsInsideLine() const { return endsInsideLine_; }

  private:
    void Run();
    // Writes all of it; false with errno's text in error on failure.
    bool WriteAll(const std::string& bytes, std::string& error);

    const std::string path_;
    int fd_ = -1;
    ErrorHandler onError_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;    // the writer: much pending, a flush asked for, or the end
    std::condition_variable written_; // Flush: the pending bytes were written
    std::string pending_;
    std::uint64_t added_ = 0; // bytes handed to Add since the start
    std::uint64_t writtenCount_ = 0;
    bool flushWanted_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    bool endsInsideLine_ = false;
    std::thread thread_;
};
