#pragma once
// Receives a ZMODEM batch: answers the sender's ZRQINIT with ZRINIT (full duplex, streaming, CRC-32),
// takes each ZFILE's name, size and time, asks for the data from the right position (ZRPOS), checks
// every subpacket, and asks again from the last good byte after damage. A file kept from an earlier
// cut transfer is resumed only once the sender's CRC-32 of its first bytes (ZCRC) matches.

#include "transfer/session.h"
#include "transfer/zmodem_frames.h"

namespace transfer {

class ZmodemReceiver : public Session {
  public:
    // escapeControl: ask the sender to escape every control character (for lines that eat some).
    explicit ZmodemReceiver(ReceiveSink& sink, Timing timing = {}, bool escapeControl = false);

    void Start(Instant now) override;
    void Receive(std::string_view bytes, Instant now) override;
    void Tick(Instant now) override;

  private:
    enum class Phase { WaitFile, FileInfo, SessionInfo, WaitCrc, WaitData, Data, Closing };

    void OnHeader(const zmodem::Header& header, Instant now);
    void OnSubpacket(Instant now);
    void OnFileInfo(Instant now);
    void OnData(Instant now);
    void OnDamage(Instant now);
    void SendInit(Instant now);
    void AskFrom(uint64_t offset, Instant now);
    void SendHex(const zmodem::Header& header, Instant now);
    void OnEnded() override;

    ReceiveSink& sink_;
    const bool escapeControl_;
    zmodem::Decoder decoder_;
    Phase phase_ = Phase::WaitFile;
    std::string lastSent_; // what a time-out sends again
    bool fileOpen_ = false;
    bool repeatedFile_ = false; // the subpacket being read belongs to a ZFILE we answered already
    uint64_t offset_ = 0;
    int tries_ = 0;
    int errors_ = 0; // consecutive, without a good subpacket between
    int closingOs_ = 0;
    Instant deadline_{};
};

} // namespace transfer
