#include "transfer/zmodem_sender.h"

#include "transfer/crc.h"
#include "transfer/xmodem_common.h"

namespace transfer {

using namespace zmodem;

namespace {
// A damaged byte that became XOFF stops a receiver whose terminal obeys it (lrzsz's does) until an
// XON comes; receivers drop raw XONs, so one goes out after each header and each piece of a stream.
constexpr char kXon = 0x11;
} // namespace

ZmodemSender::ZmodemSender(std::vector<std::unique_ptr<SendFile>> files, Timing timing)
    : Session(timing), sources_(std::move(files)) {}

void ZmodemSender::Start(Instant now) {
    if (sources_.empty()) return Fail("No file to send");
    for (const auto& file : sources_)
        if (file->Size() > 0xFFFFFFFFu) return Fail(file->Name() + " is larger than ZMODEM can carry");
    progress_.file = sources_[0]->Name();
    progress_.size = sources_[0]->Size();
    // "rz\r" starts a receiver at a shell prompt; then we announce ourselves.
    Send("rz\r");
    Send(HexHeader(Header::At(ZRQINIT, 0)));
    Wait(now, timing_.startInterval);
}

void ZmodemSender::Receive(std::string_view bytes, Instant now) {
    for (char c : bytes) {
        if (!Running()) return;
        switch (decoder_.Feed(static_cast<uint8_t>(c))) {
        case Decoder::Event::Header:
            OnHeader(decoder_.LastHeader(), now);
            break;
        case Decoder::Event::Cancelled:
            return Fail("The receiver cancelled the transfer");
        case Decoder::Event::Subpacket: // a receiver sends none; skip its end
            decoder_.HuntHeader();
            break;
        default:
            break;
        }
    }
}

void ZmodemSender::OnHeader(const Header& header, Instant now) {
    switch (header.type) {
    case ZRINIT:
        if (phase_ == Phase::WaitInit) {
            crc32_ = (header.ZF0() & CANFC32) != 0;
            escaper_.SetEscapeControl((header.ZF0() & ESCCTL) != 0);
            window_ = header.bytes[0] | (uint32_t{header.bytes[1]} << 8);
            // A receiver that cannot take data while it writes gets one subpacket at a time.
            if (!(header.ZF0() & CANOVIO) && window_ == 0) window_ = kSubpacket;
            return SendFileHeader(now);
        }
        // A receiver that did not hear our ZFILE asks again; one that answered our ZRQINIT twice
        // does so at once, and gets no second ZFILE.
        if (phase_ == Phase::WaitPosition && now - fileHeaderSent_ >= timing_.startInterval)
            return SendFileHeader(now);
        if (phase_ == Phase::WaitEof) {
            files_.push_back({sources_[current_]->Name(), offset_, {}});
            ++progress_.filesDone;
            return NextFile(now);
        }
        return;
    case ZRPOS:
        if (phase_ == Phase::WaitInit || phase_ == Phase::WaitFin) return;
        if (header.Position() > sources_[current_]->Size())
            return Abort("The receiver asked for data past the end of " + sources_[current_]->Name());
        if (phase_ != Phase::WaitPosition) {
            // The receiver asks again for each piece of our old stream it throws away: the same
            // position while we are streaming from it anew is that echo, not a new error. Only
            // when a good part of the new stream has gone without it taking it up, or the stream
            // has ended, is the request new (our restart got lost).
            if (header.Position() == lastAsked_ && phase_ == Phase::Streaming &&
                offset_ - lastAsked_ < kEchoBytes)
                return;
            Retried();
            // Asked again from further on: the receiver is getting somewhere.
            if (header.Position() > lastAsked_) errors_ = 0;
            if (++errors_ > timing_.retries * 2) return Abort("The receiver keeps refusing the data");
        }
        lastAsked_ = header.Position();
        return StreamFrom(header.Position(), now);
    case ZACK:
        if (phase_ == Phase::WaitAck && header.Position() == offset_) {
            windowStart_ = offset_;
            errors_ = 0;
            phase_ = Phase::Streaming;
        }
        return;
    case ZSKIP:
        if (phase_ == Phase::WaitInit || phase_ == Phase::WaitFin) return;
        files_.push_back({sources_[current_]->Name() + " (skipped by the receiver)", 0, {}});
        return NextFile(now);
    case ZCRC:
        if (phase_ == Phase::WaitPosition) SendCrc(header.Position());
        Wait(now, timing_.reply);
        return;
    case ZFIN:
        if (phase_ != Phase::WaitFin) return;
        Send("OO");
        return Finish(Outcome::Succeeded, "Sent " + std::to_string(progress_.filesDone) + " file(s)");
    case ZNAK:
        if (phase_ == Phase::WaitPosition) return SendFileHeader(now);
        if (phase_ == Phase::WaitEof) return SendEof(now);
        return;
    case ZABORT:
    case ZFERR:
    case ZCAN:
        return Fail("The receiver ended the transfer");
    default:
        return;
    }
}

void ZmodemSender::SendFileHeader(Instant now) {
    phase_ = Phase::WaitPosition;
    SendFile& file = *sources_[current_];
    std::string out;
    AppendBinaryHeader(out, Header::Flags(ZFILE, ZCBIN), crc32_, escaper_);
    AppendSubpacket(out, xmodem::BatchHeader(file.Name(), file.Size(), file.ModifiedTime()), ZCRCW, crc32_,
                    escaper_);
    Send(out);
    fileHeaderSent_ = now;
    Wait(now, timing_.reply);
}

void ZmodemSender::SendCrc(uint32_t length) {
    SendFile& file = *sources_[current_];
    const uint64_t end = length == 0 ? file.Size() : std::min<uint64_t>(length, file.Size());
    uint32_t crc = 0xFFFFFFFFu;
    std::string chunk(64 * 1024, '\0');
    std::string why;
    for (uint64_t at = 0; at < end;) {
        const int64_t got = file.Read(at, chunk.data(), std::min<uint64_t>(chunk.size(), end - at), why);
        if (got <= 0) break;
        crc = Crc32Register(std::string_view(chunk.data(), static_cast<size_t>(got)), crc);
        at += static_cast<uint64_t>(got);
    }
    std::string out;
    AppendBinaryHeader(out, Header::At(ZCRC, ~crc), crc32_, escaper_);
    Send(out);
}

void ZmodemSender::StreamFrom(uint64_t offset, Instant now) {
    offset_ = offset;
    windowStart_ = offset;
    progress_.bytes = offset;
    phase_ = Phase::Streaming;
    std::string out;
    AppendBinaryHeader(out, Header::At(ZDATA, static_cast<uint32_t>(offset)), crc32_, escaper_);
    Send(out);
    Send(kXon);
    Wait(now, timing_.reply);
}

void ZmodemSender::Pump(Instant now) {
    if (phase_ != Phase::Streaming || !Running()) return;
    SendFile& file = *sources_[current_];
    std::string out;
    out.reserve(kPumpBytes + kPumpBytes / 8);
    buffer_.resize(kSubpacket);
    for (size_t made = 0; made < kPumpBytes;) {
        size_t want = kSubpacket;
        if (window_ > 0) want = std::min<uint64_t>(want, windowStart_ + window_ - offset_);
        std::string why;
        const int64_t got = file.Read(offset_, buffer_.data(), want, why);
        if (got < 0) {
            Send(out);
            return Abort(why);
        }
        if (got == 0 && offset_ < file.Size()) {
            Send(out);
            return Abort(file.Name() + " became shorter while it was sent");
        }
        offset_ += static_cast<uint64_t>(got);
        made += static_cast<size_t>(got);
        const bool atEnd = offset_ >= file.Size();
        const bool windowFull = window_ > 0 && offset_ >= windowStart_ + window_;
        const SubpacketEnd end = atEnd ? ZCRCE : windowFull ? ZCRCW : ZCRCG;
        AppendSubpacket(out, std::string_view(buffer_.data(), static_cast<size_t>(got)), end, crc32_,
                        escaper_);
        if (atEnd) {
            Send(out);
            progress_.bytes = offset_;
            return SendEof(now);
        }
        if (windowFull) {
            phase_ = Phase::WaitAck;
            Wait(now, timing_.reply);
            break;
        }
    }
    progress_.bytes = offset_;
    Send(out);
    Send(kXon);
}

void ZmodemSender::SendEof(Instant now) {
    phase_ = Phase::WaitEof;
    std::string out;
    AppendBinaryHeader(out, Header::At(ZEOF, static_cast<uint32_t>(offset_)), crc32_, escaper_);
    Send(out);
    Send(kXon);
    Wait(now, timing_.reply);
}

void ZmodemSender::NextFile(Instant now) {
    errors_ = 0;
    lastAsked_ = 0;
    if (++current_ < sources_.size()) {
        progress_.file = sources_[current_]->Name();
        progress_.size = sources_[current_]->Size();
        progress_.bytes = 0;
        offset_ = 0;
        return SendFileHeader(now);
    }
    phase_ = Phase::WaitFin;
    tries_ = 0;
    Send(HexHeader(Header::At(ZFIN, 0)));
    Wait(now, timing_.reply / 5);
}

void ZmodemSender::Tick(Instant now) {
    if (!Running() || now < deadline_) return;
    switch (phase_) {
    case Phase::WaitInit:
        if (++tries_ >= timing_.startTries) return Abort("The receiver did not start");
        Send(HexHeader(Header::At(ZRQINIT, 0)));
        return Wait(now, timing_.startInterval);
    case Phase::WaitFin:
        // Every file was acknowledged already.
        if (++tries_ >= 3)
            return Finish(Outcome::Succeeded, "Sent " + std::to_string(progress_.filesDone) + " file(s)");
        Send(HexHeader(Header::At(ZFIN, 0)));
        return Wait(now, timing_.reply / 5);
    case Phase::Streaming:
        return Wait(now, timing_.reply);
    default:
        break;
    }
    Retried();
    if (++errors_ > timing_.retries) return Abort("The receiver stopped answering");
    switch (phase_) {
    case Phase::WaitPosition:
        return SendFileHeader(now);
    case Phase::WaitAck:
        return StreamFrom(windowStart_, now);
    case Phase::WaitEof:
        return SendEof(now);
    default:
        return;
    }
}

} // namespace transfer
