// The session log's formatting and its link to the port.
#include "app/session_log.h"

#include "app/json_text.h"
#include "app/log_writer.h"
#include "qtsupport/exception_display.h"
#include "serial/com_port.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(when);
    const std::time_t time = system_clock::to_time_t(whole);
    const auto millisecond = static_cast<int>(duration_cast<milliseconds>(when - whole).count());
    std::tm local{};
    localtime_r(&time, &local);
    char text[48];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text + length, sizeof text - length, ".%03d%c%02ld:%02ld", millisecond,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

void LogFormatter::AddJsonLine(const char* direction, std::string_view data,
                               std::chrono::system_clock::time_point when, std::string& out) {
    out += "{\"t\":\"";
    out += IsoTimestamp(when);
    out += "\",\"dir\":\"";
    out += direction;
    out += "\",\"data\":\"";
    AppendJsonText(data, out);
    out += "\"}\n";
}

void LogFormatter::Finish(std::chrono::system_clock::time_point when, std::string& out) {
    for (const Direction direction : {Direction::Received, Direction::Sent}) {
        std::string& held = heldBack_[static_cast<int>(direction)];
        if (!held.empty()) AddJsonLine(direction == Direction::Received ? "rx" : "tx", held, when, out);
        held.clear();
    }
}

void LogFormatter::Add(Direction direction, std::string_view block,
                       std::chrono::system_clock::time_point when, std::string& out) {
    if (format_.jsonl) {
        // A character cut by the block's end waits for the rest of it in the next block.
        std::string& held = heldBack_[static_cast<int>(direction)];
        std::string joined = held + std::string(block);
        const std::size_t tail = IncompleteUtf8Tail(joined);
        held = joined.substr(joined.size() - tail);
        joined.resize(joined.size() - tail);
        if (!joined.empty()) AddJsonLine(direction == Direction::Received ? "rx" : "tx", joined, when, out);
        return;
    }
    if (!format_.timestamps) {
        out.append(block);
        return;
    }
    if (block.empty()) return;
    // A line of the other direction ends the current one, so that no line mixes the two.
    if (format_.sent && direction != direction_ && !atLineStart_) {
        out.push_back('\n');
        atLineStart_ = true;
    }
    direction_ = direction;
    std::string stamp; // made once per block, only when a line starts in it
    while (!block.empty()) {
        if (atLineStart_) {
            if (stamp.empty()) {
                stamp = IsoTimestamp(when) + ' ';
                if (format_.sent) stamp += direction == Direction::Received ? "RX " : "TX ";
            }
            out.append(stamp);
            atLineStart_ = false;
        }
        const size_t end = block.find('\n');
        const size_t take = end == std::string_view::npos ? block.size() : end + 1;
        out.append(block.substr(0, take));
        atLineStart_ = end != std::string_view::npos;
        block.remove_prefix(take);
    }
}

void LogFormatter::Note(std::string_view text, std::chrono::system_clock::time_point when, std::string& out) {
    if (Raw()) return;
    if (format_.jsonl) return AddJsonLine("log", text, when, out);
    if (!atLineStart_) out += '\n';
    out += IsoTimestamp(when);
    out += " -- ";
    // One line, whatever the text holds.
    for (const char c : text)
        out += c == '\n' || c == '\r' ? ' ' : c;
    out += '\n';
    atLineStart_ = true;
}

TSessionLog::TSessionLog(const std::string& path, bool truncate, LogFormat format, TCustomComPort* port,
                         std::function<void(const std::string& message)> onError)
    : formatter_(format),
      writer_(std::make_unique<LogWriter>(
          path, truncate,
          onError ? std::move(onError) : LogWriter::ErrorHandler([](const std::string& message) {
              qtsupport::ShowException(std::make_exception_ptr(std::runtime_error(message)));
          }))),
      link_(std::make_unique<TComLink>()) {
    // A text log's lines start with their time, also the first line after an earlier session's last.
    if (!formatter_.Raw() && writer_->EndsInsideLine()) writer_->Add("\n");
    // Received blocks through the port's own handler, which runs before every link's: a link (the
    // terminal's) may answer a block with a write, and the log must have the block before its answer.
    if (port) {
        previousRxBuf_ = port->OnRxBuf;
        port->OnRxBuf = [this](platform::TObject* sender, const char* buffer, int32_t count) {
            Log(LogFormatter::Direction::Received, buffer, count);
            if (previousRxBuf_) previousRxBuf_(sender, buffer, count);
        };
    }
    // A receiving link makes the port read each block into one buffer for all, whoever else listens.
    link_->OnRxBuf = [](platform::TObject*, const char*, int32_t) {};
    if (format.sent)
        link_->OnTxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
            Log(LogFormatter::Direction::Sent, buffer, count);
        };
    MoveLink(*this, *link_, port_, port);
}

TSessionLog::~TSessionLog() {
    Detach();
    block_.clear();
    formatter_.Finish(std::chrono::system_clock::now(), block_);
    if (!block_.empty()) writer_->Add(block_);
    writer_.reset(); // writes what is pending and closes
    DestroyComponent();
}

void TSessionLog::Note(std::string_view text) {
    if (formatter_.Raw()) return;
    block_.clear();
    formatter_.Note(text, std::chrono::system_clock::now(), block_);
    writer_->Add(block_);
}

void TSessionLog::Flush() {
    writer_->Flush();
}

void TSessionLog::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    if (operation == platform::opRemove && port_ && component == port_) Detach();
}

void TSessionLog::Detach() {
    if (port_) port_->OnRxBuf = previousRxBuf_;
    MoveLink(*this, *link_, port_, nullptr);
}

void TSessionLog::Log(LogFormatter::Direction direction, const char* buffer, int32_t count) {
    if (count <= 0 || paused_) return;
    const std::string_view bytes(buffer, static_cast<size_t>(count));
    if (formatter_.Raw()) return writer_->Add(bytes); // as it came, without a copy of our own
    block_.clear();
    formatter_.Add(direction, bytes, std::chrono::system_clock::now(), block_);
    writer_->Add(block_);
}
