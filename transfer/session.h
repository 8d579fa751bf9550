#pragma once
// What every transfer protocol shares: a session is a pure state machine for one direction of one
// protocol. It is fed the bytes received from the line and the time, and leaves behind the bytes to
// send and its progress; it never blocks, sleeps or touches the line itself. Files reach it through
// the small interfaces below, so the protocols run as well over memory as over the file system.
//
// Threading: a session and its files are used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transfer {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// One file to send: opened by whoever made it, read by the sender at any offset (a ZMODEM receiver
// may ask for any position again).
class SendFile {
  public:
    virtual ~SendFile() = default;
    // The name the receiver is told: no folder.
    virtual const std::string& Name() const = 0;
    virtual uint64_t Size() const = 0;
    // Seconds since 1970, 0 when unknown.
    virtual int64_t ModifiedTime() const = 0;
    // Reads up to count bytes at offset into buffer; returns how many (0 at the end), or -1 with why
    // set when the file cannot be read.
    virtual int64_t Read(uint64_t offset, char* buffer, size_t count, std::string& why) = 0;
};

// What a sender says of a file it offers; YMODEM and ZMODEM carry it, XMODEM does not.
struct IncomingFile {
    std::string name; // as the sender spelled it: not yet safe to use as a path
    std::optional<uint64_t> size;
    int64_t modifiedTime = 0;
};

// Where a receiver puts what arrives. One file at a time: Begin, then Write calls, then Commit or
// Abandon.
class ReceiveSink {
  public:
    virtual ~ReceiveSink() = default;
    // Starts a file; false (with why) refuses it, which the protocol turns into a skip or an end.
    virtual bool Begin(const IncomingFile& file, std::string& why) = 0;
    // Bytes of this file kept from an earlier transfer that was cut off (0 when none): a ZMODEM
    // receiver may resume after them once their CRC-32 matches the sender's.
    virtual uint64_t PartialLength() { return 0; }
    virtual uint32_t PartialCrc32() { return 0; }
    // Drops the kept bytes after the first length (to start afresh or resume where they agree).
    virtual bool KeepPartial(uint64_t length, std::string& why) {
        (void)why;
        return length == 0;
    }
    virtual bool Write(std::string_view bytes, std::string& why) = 0;
    // The file is complete and checked: make it appear under its final name.
    virtual bool Commit(std::string& why) = 0;
    // The file failed. keepForResume: the protocol could resume it (ZMODEM), so keep what arrived
    // out of sight for a later try; otherwise remove it.
    virtual void Abandon(bool keepForResume) = 0;
    // Where the last committed file went (for the report).
    virtual std::string LastCommittedPath() const { return {}; }
};

enum class Outcome { Running, Succeeded, Failed, Cancelled };

struct Progress {
    std::string file;
    uint64_t bytes = 0;
    std::optional<uint64_t> size;
    uint32_t errors = 0; // blocks retried, time-outs
    uint32_t filesDone = 0;
};

struct FileReport {
    std::string name;
    uint64_t bytes = 0;
    std::string path; // where a received file went
};

// Time-outs and retry limits; the defaults are what the protocols' own documents suggest, shortened
// where a user would otherwise wait for nothing.
struct Timing {
    std::chrono::milliseconds startInterval{1000}; // a receiver's "ready" poke, a sender's ZRQINIT
    int startTries = 60;                           // a minute for the far end to start
    std::chrono::milliseconds reply{10000};        // an answer to a block or header
    std::chrono::milliseconds quiet{1000};         // the rest of a block once it has begun
    std::chrono::milliseconds purge{200};          // silence that ends a bad block's leftovers
    int retries = 10;                              // consecutive errors before giving up
    std::chrono::milliseconds linger{500};         // the closing words ("OO", end of a batch)
};

class Session {
  public:
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Begins: a receiver says it is ready, a sender announces itself (ZMODEM) or waits.
    virtual void Start(Instant now) = 0;
    virtual void Receive(std::string_view bytes, Instant now) = 0;
    // Runs the time-outs; call it at least every tenth of a second while running.
    virtual void Tick(Instant now) = 0;
    // A streaming sender makes its next piece here once its last output left; others do nothing.
    virtual void Pump(Instant now) { (void)now; }
    // True while Pump would make more output without hearing from the far end.
    virtual bool Streaming() const { return false; }
    // The user's cancel: the protocol's abort goes out and the session ends Cancelled.
    void Cancel(const std::string& why = "Cancelled");
    // The line failed under the session (a write error, the port closed): it ends Failed, saying why.
    void LineFailed(const std::string& why) { Finish(Outcome::Failed, why); }

    std::string TakeOutput() { return std::exchange(output_, {}); }
    bool HasOutput() const { return !output_.empty(); }
    Outcome State() const { return outcome_; }
    bool Running() const { return outcome_ == Outcome::Running; }
    const std::string& Message() const { return message_; }
    const Progress& CurrentProgress() const { return progress_; }
    const std::vector<FileReport>& Files() const { return files_; }

  protected:
    explicit Session(Timing timing) : timing_(timing) {}
    void Send(std::string_view bytes) { output_.append(bytes); }
    void Send(char byte) { output_.push_back(byte); }
    // Ends the session; the first end counts.
    void Finish(Outcome outcome, std::string message);
    void Fail(std::string message) { Finish(Outcome::Failed, std::move(message)); }
    // Gives up and tells the far end to stop too.
    void Abort(std::string message);
    // What the subclass must let go when the session ends early (a half received file).
    virtual void OnEnded() {}
    void Retried() { ++progress_.errors; }

    Timing timing_;
    Progress progress_;
    std::vector<FileReport> files_;

  private:
    std::string output_;
    Outcome outcome_ = Outcome::Running;
    std::string message_;
};

// The abort every protocol here understands: five CANs (ZMODEM needs five in a row, XMODEM two),
// then as many backspaces to wipe them from a shell's line should nobody be listening.
std::string_view AbortSequence();

} // namespace transfer
