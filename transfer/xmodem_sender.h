#pragma once
// Sends with XMODEM (one file; checksum or CRC-16 as the receiver asks, 128-byte blocks or 1K) or
// YMODEM (a batch of files, each announced in a block 0, 1K blocks, CRC-16).

#include "transfer/session.h"
#include "transfer/xmodem_common.h"

#include <memory>
#include <vector>

namespace transfer {

class XmodemSender : public Session {
  public:
    // XMODEM takes exactly one file; largeBlocks: XMODEM-1K (YMODEM always uses them).
    XmodemSender(bool batch, bool largeBlocks, std::vector<std::unique_ptr<SendFile>> files,
                 Timing timing = {});

    void Start(Instant now) override;
    void Receive(std::string_view bytes, Instant now) override;
    void Tick(Instant now) override;

  private:
    enum class Phase { WaitStart, WaitHeaderAck, WaitDataStart, WaitBlockAck, WaitEotAck, WaitEndAck };

    void OnByte(char c, Instant now);
    void SendHeader(Instant now);
    void SendNextBlock(Instant now);
    void SendEot(Instant now);
    void Resend(Instant now);
    void Transmit(std::string bytes, Instant now);
    void NextFile(Instant now);
    void AnswerSoon(Instant now);
    void DeliveredFile();
    std::string SentMessage() const;

    const bool batch_;
    const bool largeBlocks_;
    std::vector<std::unique_ptr<SendFile>> sources_;
    size_t current_ = 0;
    xmodem::Check check_ = xmodem::Check::Crc16;
    Phase phase_ = Phase::WaitStart;
    std::string last_; // what to send again on NAK or time-out
    uint8_t number_ = 1;
    uint64_t offset_ = 0; // of the file, after the block in flight
    size_t inFlight_ = 0; // file bytes in the block in flight
    int errors_ = 0;
    int cancels_ = 0;
    Instant deadline_{};
    bool answerPending_ = false;
    static constexpr std::chrono::milliseconds kAnswerDelay{10};
};

} // namespace transfer
