#pragma once
// Receives with XMODEM (one file, named by the user; checksum or CRC-16, 128 or 1024-byte blocks, as
// the sender chooses) or YMODEM (a batch: each file's name, size and time in its block 0).
//
// XMODEM carries no length: the file keeps the padding of its last block, as the sender sent it.
// A first EOT is answered NAK and only a second one ACK, so that a byte the line turned into EOT
// cannot end a file early.

#include "transfer/session.h"
#include "transfer/xmodem_common.h"

#include <string>

namespace transfer {

class XmodemReceiver : public Session {
  public:
    // xmodemName: the name an XMODEM file is given (ignored by YMODEM).
    XmodemReceiver(bool batch, ReceiveSink& sink, std::string xmodemName, Timing timing = {});

    void Start(Instant now) override;
    void Receive(std::string_view bytes, Instant now) override;
    void Tick(Instant now) override;

  private:
    enum class Phase { WaitBlock, InBlock, Purging };

    void Poke(Instant now);
    void OnByte(char c, Instant now);
    void OnBlock(Instant now);
    bool OnBatchHeader(std::string_view data);
    void OnDataBlock(std::string_view data);
    void OnEndOfFile(Instant now);
    void Nak(Instant now);
    void Expect(Instant now, std::chrono::milliseconds wait) { deadline_ = now + wait; }
    void OnEnded() override;

    const bool batch_;
    ReceiveSink& sink_;
    const std::string xmodemName_;
    xmodem::Check check_ = xmodem::Check::Crc16;
    Phase phase_ = Phase::WaitBlock;
    bool fileOpen_ = false;
    bool wantHeader_ = false; // YMODEM: the next block is a block 0
    bool started_ = false;    // the sender has answered our poke in this file
    bool eotSeen_ = false;    // the first EOT was refused
    uint8_t expected_ = 1;
    std::string block_; // the block being gathered, its first byte included
    size_t blockLength_ = 0;
    int pokes_ = 0;
    int errors_ = 0; // consecutive
    int cancels_ = 0;
    Instant deadline_{};
};

} // namespace transfer
