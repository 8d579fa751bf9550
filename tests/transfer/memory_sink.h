#pragma once
// A receive sink in memory for the protocol tests and the fuzz targets: committed files by name, the
// file in progress, and a kept partial file per name for resuming.

#include "transfer/crc.h"
#include "transfer/session.h"

#include <map>
#include <string>

class MemorySink : public transfer::ReceiveSink {
  public:
    bool Begin(const transfer::IncomingFile& file, std::string& why) override {
        if (refuse && file.name == refuse) {
            why = "refused";
            return false;
        }
        name_ = file.name;
        current_ = partials[name_];
        partials.erase(name_);
        open_ = true;
        return true;
    }
    uint64_t PartialLength() override { return current_.size(); }
    uint32_t PartialCrc32() override { return transfer::Crc32(current_); }
    bool KeepPartial(uint64_t length, std::string&) override {
        current_.resize(length);
        return true;
    }
    bool Write(std::string_view bytes, std::string&) override {
        current_.append(bytes);
        return true;
    }
    bool Commit(std::string&) override {
        committed[name_] = current_;
        open_ = false;
        return true;
    }
    void Abandon(bool keepForResume) override {
        if (open_ && keepForResume) partials[name_] = current_;
        open_ = false;
    }

    std::map<std::string, std::string> committed;
    std::map<std::string, std::string> partials;
    const char* refuse = nullptr;

  private:
    std::string name_;
    std::string current_;
    bool open_ = false;
};
