#pragma once
// Files on disk to send: opened at once, so that a missing file, a folder or a FIFO is refused before
// any transfer starts.

#include "transfer/session.h"

#include <memory>
#include <string>
#include <vector>

namespace transfer {

// Null with why set when the path is no readable plain file.
std::unique_ptr<SendFile> OpenSendFile(const std::string& path, std::string& why);
// All or nothing: null entries never; an empty list with why set on the first failure.
std::vector<std::unique_ptr<SendFile>> OpenSendFiles(const std::vector<std::string>& paths, std::string& why);

// A file held in memory (tests, fuzzing, a generated file).
class MemorySendFile : public SendFile {
  public:
    MemorySendFile(std::string name, std::string content, int64_t modifiedTime = 0)
        : name_(std::move(name)), content_(std::move(content)), modifiedTime_(modifiedTime) {}
    const std::string& Name() const override { return name_; }
    uint64_t Size() const override { return content_.size(); }
    int64_t ModifiedTime() const override { return modifiedTime_; }
    int64_t Read(uint64_t offset, char* buffer, size_t count, std::string& why) override;

  private:
    std::string name_;
    std::string content_;
    int64_t modifiedTime_;
};

} // namespace transfer
