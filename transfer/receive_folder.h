#pragma once
// Received files on disk: each is written to a hidden temporary file in the chosen folder
// (".NAME.part") and renamed to its safe name only once the protocol has checked it whole. A name
// that exists is never overwritten unless the user said so; by default the file arrives beside it
// as "NAME (1)". A ZMODEM file that was cut off keeps its temporary file, so a later transfer of the
// same name can resume it.

#include "transfer/session.h"

#include <filesystem>
#include <string>

namespace transfer {

enum class ExistingFile { KeepBoth, Overwrite, Skip };

class ReceiveFolder : public ReceiveSink {
  public:
    explicit ReceiveFolder(std::filesystem::path folder, ExistingFile existing = ExistingFile::KeepBoth);
    ~ReceiveFolder() override;
    ReceiveFolder(const ReceiveFolder&) = delete;
    ReceiveFolder& operator=(const ReceiveFolder&) = delete;

    bool Begin(const IncomingFile& file, std::string& why) override;
    uint64_t PartialLength() override { return partial_; }
    uint32_t PartialCrc32() override;
    bool KeepPartial(uint64_t length, std::string& why) override;
    bool Write(std::string_view bytes, std::string& why) override;
    bool Commit(std::string& why) override;
    void Abandon(bool keepForResume) override;
    std::string LastCommittedPath() const override { return committed_; }

  private:
    void Close();

    const std::filesystem::path folder_;
    const ExistingFile existing_;
    std::string name_; // the safe name
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    uint64_t partial_ = 0;
    std::string committed_;
};

} // namespace transfer
