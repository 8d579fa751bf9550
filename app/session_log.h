#pragma once
// The session log: what the line sends (and, when asked, what is sent to it) written to a file as it
// arrives, never a byte lost or reordered. Raw bytes by default; with time stamps a text log whose
// every line starts with the ISO 8601 local time (milliseconds) at which its first byte arrived, and,
// when both directions are logged, "RX " or "TX " after the stamp, a line ending where the direction
// changes. The file is written by a thread of its own (LogWriter); the GUI thread only formats and
// copies each block.
//
// Threading: GUI thread, where the port hands over its blocks; the writer reports a failure through
// the application's message box, once.

#include "platform/runtime/component.h"
#include "serial/com_link.h"
#include "serial/com_types.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class LogWriter;
class TCustomComPort;

struct LogFormat {
    bool timestamps = false;
    bool sent = false;  // what is sent to the line as well
    bool jsonl = false; // one JSON object per block, for log shippers; over timestamps
};

// Turns blocks into the log's bytes.
class LogFormatter {
  public:
    enum class Direction : unsigned char { Received, Sent };
    explicit LogFormatter(LogFormat format) : format_(format) {}
    // Whether the log takes the bytes as they come.
    bool Raw() const { return !format_.timestamps && !format_.jsonl; }
    // Appends the log bytes of one block that arrived at `when` to out.
    void Add(Direction direction, std::string_view block, std::chrono::system_clock::time_point when,
             std::string& out);
    // Appends a line of the program's own (a script's log()) on a line of its own, marked "--"; a raw
    // log holds the line's bytes alone and takes none.
    void Note(std::string_view text, std::chrono::system_clock::time_point when, std::string& out);
    // At the end: what a JSON log held back (a UTF-8 sequence cut by the block's end).
    void Finish(std::chrono::system_clock::time_point when, std::string& out);

  private:
    // {"t":"…","dir":"rx","data":"…"}
    void AddJsonLine(const char* direction, std::string_view data, std::chrono::system_clock::time_point when,
                     std::string& out);

    LogFormat format_;
    std::string heldBack_[2]; // per direction, a JSON log's cut UTF-8 sequence
    bool atLineStart_ = true;
    Direction direction_ = Direction::Received;
};

// "2026-12-30T09:41:07.123+01:00": local time with milliseconds and the offset from UTC.
std::string IsoTimestamp(std::chrono::system_clock::time_point when);

class TSessionLog : public platform::TComponent {
  public:
    // Opens the file (appending unless truncate) and listens to the port; throws std::runtime_error
    // naming the file when it cannot be opened. A later failure to write goes to onError (on the
    // writer's thread), by default the application's message box.
    TSessionLog(const std::string& path, bool truncate, LogFormat format, TCustomComPort* port,
                std::function<void(const std::string& message)> onError = {});
    ~TSessionLog() override;
    std::string ClassName() const override { return "TSessionLog"; }

    // Returns once everything logged so far is in the file.
    void Flush();
    // While paused the line's bytes are not logged (a file transfer's protocol bytes); a note says
    // what happened instead.
    void SetPaused(bool paused) { paused_ = paused; }
    // A line of the program's own, time-stamped (nothing in a raw log).
    void Note(std::string_view text);

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    void Detach();
    void Log(LogFormatter::Direction direction, const char* buffer, int32_t count);

    LogFormatter formatter_;
    std::unique_ptr<LogWriter> writer_;
    std::unique_ptr<TComLink> link_;
    TCustomComPort* port_ = nullptr;
    TRxBufEvent previousRxBuf_; // the port's handler before ours, called after it
    std::string block_;         // reused for each block's log bytes
    bool paused_ = false;
};
