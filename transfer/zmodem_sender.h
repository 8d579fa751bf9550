#pragma once
// Sends a ZMODEM batch: ZRQINIT until the receiver's ZRINIT, then per file ZFILE, data from wherever
// the receiver asks (ZRPOS: the start, a resume point, or the last good byte after damage) streamed
// in ZCRCG subpackets (ZCRCW at the end of each window when the receiver has a buffer limit), ZEOF;
// at the end ZFIN and "OO". Escapes what the receiver asks escaped.

#include "transfer/session.h"
#include "transfer/zmodem_frames.h"

#include <memory>
#include <vector>

namespace transfer {

class ZmodemSender : public Session {
  public:
    ZmodemSender(std::vector<std::unique_ptr<SendFile>> files, Timing timing = {});

    void Start(Instant now) override;
    void Receive(std::string_view bytes, Instant now) override;
    void Tick(Instant now) override;
    void Pump(Instant now) override;
    bool Streaming() const override { return phase_ == Phase::Streaming; }

    static constexpr size_t kSubpacket = 1024;
    static constexpr size_t kPumpBytes = 16 * 1024; // file bytes per Pump

  private:
    enum class Phase { WaitInit, WaitPosition, Streaming, WaitAck, WaitEof, WaitFin };

    void OnHeader(const zmodem::Header& header, Instant now);
    void SendFileHeader(Instant now);
    void StreamFrom(uint64_t offset, Instant now);
    void SendEof(Instant now);
    void SendCrc(uint32_t length);
    void NextFile(Instant now);
    void Wait(Instant now, std::chrono::milliseconds span) { deadline_ = now + span; }

    std::vector<std::unique_ptr<SendFile>> sources_;
    size_t current_ = 0;
    zmodem::Decoder decoder_;
    zmodem::Escaper escaper_;
    bool crc32_ = false;
    uint32_t window_ = 0; // the receiver's buffer: 0 streams without stopping
    Phase phase_ = Phase::WaitInit;
    uint64_t offset_ = 0; // the next file byte to send
    uint64_t windowStart_ = 0;
    uint64_t lastAsked_ = 0; // the last ZRPOS
    int tries_ = 0;
    int errors_ = 0;
    std::string buffer_;
    Instant deadline_{};
    Instant fileHeaderSent_{};
    static constexpr uint64_t kEchoBytes = 64 * 1024;
};

} // namespace transfer
