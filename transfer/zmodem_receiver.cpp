/*
 * Runs the receiving end of a ZMODEM session: line bytes pass through the decoder, and its events
 * move phase_, feed the sink and trigger answers. offset_ is the position both ends must agree on:
 * it grows only after a successful write, and ZDATA or ZEOF counts only when it names that
 * position. Damage, silence and misplaced data are mostly met by asking again from offset_. For
 * each file the sink sees Begin, then KeepPartial, then writes, then Commit, or Abandon if the
 * transfer breaks off.
 */
#include "transfer/zmodem_receiver.h"

#include "transfer/xmodem_common.h"

#include <utility>

namespace transfer {

using namespace zmodem;

ZmodemReceiver::ZmodemReceiver(ReceiveSink& sink, Timing timing, bool escapeControl)
    : Session(timing), sink_(sink), escapeControl_(escapeControl) {}

void ZmodemReceiver::Start(Instant now) {
    SendInit(now);
}

void ZmodemReceiver::SendInit(Instant now) {
    // Set before sending, because SendHex reads phase_ to choose the deadline.
    phase_ = Phase::WaitFile;
    // Buffer size 0: we take a whole stream, no window needed.
    const uint8_t flags = CANFDX | CANOVIO | CANFC32 | (escapeControl_ ? ESCCTL : 0);
    SendHex(Header::Flags(ZRINIT, flags), now);
}

// Remembers the header so that a ZNAK, a repeated ZFILE or a time-out can send it again. Until a
// first file has been opened or skipped, the start interval applies instead of the reply time.
void ZmodemReceiver::SendHex(const Header& header, Instant now) {
    lastSent_ = HexHeader(header);
    Send(lastSent_);
    const bool starting = files_.empty() && !fileOpen_ && phase_ == Phase::WaitFile;
    deadline_ = now + (starting ? timing_.startInterval : timing_.reply);
}

// Hunting makes the decoder pass over what is left of the old stream until a new header arrives.
// The cast loses nothing, as OnFileInfo and OnData keep offsets within 32 bits.
void ZmodemReceiver::AskFrom(uint64_t offset, Instant now) {
    offset_ = offset;
    progress_.bytes = offset;
    phase_ = Phase::WaitData;
    decoder_.HuntHeader();
    SendHex(Header::At(ZRPOS, static_cast<uint32_t>(offset)), now);
}

void ZmodemReceiver::Receive(std::string_view bytes, Instant now) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (!Running()) return;
        // The bulk of a file: plain bytes inside a subpacket, taken a run at a time.
        if (phase_ == Phase::Data) {
            // Afterwards at points to the first byte not taken: with 100 plain bytes and then a
            // ZDLE, it moves on by 100 and the ZDLE goes to Feed below.
            at += decoder_.TakeData(bytes.substr(at));
            if (at >= bytes.size()) return;
        }
        const char c = bytes[at];
        // The decoder is bypassed from here on. Bytes other than 'O', such as the line end after
        // the ZFIN's hex digits, are ignored.
        if (phase_ == Phase::Closing) {
            // The sender's "OO" after our ZFIN.
            if (c == 'O' && ++closingOs_ == 2)
                return Finish(Outcome::Succeeded,
                              "Received " + std::to_string(progress_.filesDone) + " file(s)");
            continue;
        }
        switch (decoder_.Feed(static_cast<uint8_t>(c))) {
        case Decoder::Event::None:
            break;
        case Decoder::Event::Header:
            OnHeader(decoder_.LastHeader(), now);
            break;
        case Decoder::Event::Subpacket:
            OnSubpacket(now);
            break;
        case Decoder::Event::BadHeader:
        case Decoder::Event::BadSubpacket:
            OnDamage(now);
            break;
        case Decoder::Event::Cancelled:
            return Fail("The sender cancelled the transfer");
        }
    }
}

void ZmodemReceiver::OnHeader(const Header& header, Instant now) {
    switch (header.type) {
    case ZRQINIT:
        if (!fileOpen_) SendInit(now);
        return;
    case ZSINIT:
        phase_ = Phase::SessionInfo;
        decoder_.ExpectData();
        return;
    case ZFILE:
        // A repeated ZFILE: the sender did not hear our answer; read past it and answer again.
        repeatedFile_ = fileOpen_;
        // With a file open the phase stays as it is, so a pending ZCRC or ZRPOS exchange is not
        // disturbed.
        if (!fileOpen_) phase_ = Phase::FileInfo;
        decoder_.ExpectData();
        return;
    case ZDATA:
        if (!fileOpen_) return SendInit(now);
        if (header.Position() != offset_) {
            // Data from where we did not ask: skip it, ask again (once per wrong header).
            Retried();
            if (++errors_ > timing_.retries) return Abort("The sender keeps sending from the wrong place");
            return AskFrom(offset_, now);
        }
        phase_ = Phase::Data;
        decoder_.ExpectData();
        deadline_ = now + timing_.reply;
        return;
    case ZEOF:
        // A ZEOF that is not where we are belongs to data we refused: wait for the right one.
        if (!fileOpen_ || header.Position() != offset_) return;
        {
            std::string why;
            if (!sink_.Commit(why)) return Abort(why);
        }
        // The file is closed and listed before SendInit, which then waits the reply time rather
        // than the start interval.
        fileOpen_ = false;
        files_.push_back({progress_.file, offset_, sink_.LastCommittedPath()});
        ++progress_.filesDone;
        errors_ = 0;
        return SendInit(now);
    case ZCRC:
        // A late answer is ignored once a time-out has already restarted the file from 0.
        if (phase_ != Phase::WaitCrc) return;
        {
            const uint64_t partial = sink_.PartialLength();
            // The position field of this header carries the CRC. With 1000 bytes kept, a match
            // resumes at 1000; a mismatch drops them and starts at 0.
            const bool same = header.Position() == sink_.PartialCrc32();
            std::string why;
            if (!sink_.KeepPartial(same ? partial : 0, why)) return Abort(why);
            return AskFrom(same ? partial : 0, now);
        }
    case ZFIN:
        if (fileOpen_) {
            sink_.Abandon(true);
            // Cleared before failing, so that OnEnded does not abandon the same file again.
            fileOpen_ = false;
            return Fail("The sender ended in the middle of " + progress_.file);
        }
        phase_ = Phase::Closing;
        // Not sent through SendHex, since the wait that follows is the linger time.
        Send(HexHeader(Header::At(ZFIN, 0)));
        deadline_ = now + timing_.linger;
        return;
    case ZNAK:
        Send(lastSent_);
        return;
    case ZABORT:
    case ZFERR:
    case ZCAN:
        return Fail("The sender ended the transfer");
    default:
        return;
    }
}

void ZmodemReceiver::OnSubpacket(Instant now) {
    // The repeated file details are dropped and the earlier answer is sent again; parsing them
    // would call Begin a second time for the open file.
    if (std::exchange(repeatedFile_, false)) {
        decoder_.HuntHeader();
        Send(lastSent_);
        return;
    }
    switch (phase_) {
    case Phase::SessionInfo:
        phase_ = Phase::WaitFile;
        return SendHex(Header::At(ZACK, 0), now);
    case Phase::FileInfo:
        return OnFileInfo(now);
    case Phase::Data:
        return OnData(now);
    default:
        decoder_.HuntHeader();
        return;
    }
}

void ZmodemReceiver::OnFileInfo(Instant now) {
    decoder_.HuntHeader();
    const std::optional<IncomingFile> file = xmodem::ParseBatchHeader(decoder_.Data());
    if (!file || file->name.empty()) return Abort("The sender's file header cannot be read");
    std::string why;
    if (!sink_.Begin(*file, why)) {
        // A refused file is still listed, with its reason and length 0, and the session goes on to
        // the next one.
        files_.push_back({file->name + " (skipped: " + why + ")", 0, {}});
        phase_ = Phase::WaitFile;
        return SendHex(Header::At(ZSKIP, 0), now);
    }
    fileOpen_ = true;
    progress_.file = file->name;
    progress_.size = file->size;
    progress_.bytes = 0;
    errors_ = 0;
    const uint64_t partial = sink_.PartialLength();
    // Resuming is tried only if the kept length fits a 32-bit position and does not exceed the
    // announced size: 5000 bytes kept of a 4000-byte file start again at 0. An unknown size does
    // not prevent it.
    if (partial > 0 && partial <= 0xFFFFFFFFu && (!file->size || *file->size >= partial)) {
        phase_ = Phase::WaitCrc;
        return SendHex(Header::At(ZCRC, static_cast<uint32_t>(partial)), now);
    }
    if (!sink_.KeepPartial(0, why)) return Abort(why);
    AskFrom(0, now);
}

void ZmodemReceiver::OnData(Instant now) {
    const std::string& data = decoder_.Data();
    // Checked before writing: at offset 0xFFFFFFF0, 15 more bytes still fit and 16 do not.
    if (offset_ + data.size() > 0xFFFFFFFFu) return Abort("The file is larger than ZMODEM can carry");
    std::string why;
    if (!data.empty() && !sink_.Write(data, why)) {
        Send(HexHeader(Header::At(ZFERR, 0)));
        return Abort(why);
    }
    // Advanced only after the write, so a ZACK or later ZRPOS never claims bytes the sink did not
    // accept.
    offset_ += data.size();
    progress_.bytes = offset_;
    errors_ = 0;
    deadline_ = now + timing_.reply;
    const SubpacketEnd end = decoder_.End();
    if (end == ZCRCQ || end == ZCRCW) {
        // Sent without touching lastSent_, so a later repeat does not replay an acknowledgement.
        Send(HexHeader(Header::At(ZACK, static_cast<uint32_t>(offset_))));
    }
    // Both ends close the frame, so more data needs a new ZDATA header. After the other two, the
    // decoder is already reading the next subpacket.
    if (end == ZCRCE || end == ZCRCW) phase_ = Phase::WaitData;
}

// Asks again for whatever the phase is waiting for, the file data or the next file. In the
// remaining phases nothing is sent and Tick's time-out takes over.
void ZmodemReceiver::OnDamage(Instant now) {
    Retried();
    if (++errors_ > timing_.retries) return Abort("Too much damage on the line");
    switch (phase_) {
    case Phase::Data:
    case Phase::WaitData:
        return AskFrom(offset_, now);
    case Phase::FileInfo:
    case Phase::WaitFile:
        if (!fileOpen_) return SendInit(now);
        return AskFrom(offset_, now);
    default:
        return;
    }
}

void ZmodemReceiver::Tick(Instant now) {
    if (!Running() || now < deadline_) return;
    // The closing "OO" is optional: every file was committed before this phase, so silence still
    // counts as success.
    if (phase_ == Phase::Closing)
        return Finish(Outcome::Succeeded, "Received " + std::to_string(progress_.filesDone) + " file(s)");
    const bool starting = files_.empty() && !fileOpen_ && phase_ == Phase::WaitFile;
    if (starting) {
        // Waiting for a first file has its own limit, separate from the retries counted in
        // errors_.
        if (++tries_ >= timing_.startTries) return Abort("The sender did not start");
        return SendInit(now);
    }
    Retried();
    if (++errors_ > timing_.retries) return Abort("The sender stopped answering");
    if (phase_ == Phase::WaitCrc) {
        // A sender that cannot tell its CRC: start the file afresh.
        std::string why;
        if (!sink_.KeepPartial(0, why)) return Abort(why);
        return AskFrom(0, now);
    }
    // Asking from offset_ keeps everything already written; only what came after it is sent again.
    if (fileOpen_) return AskFrom(offset_, now);
    Send(lastSent_);
    deadline_ = now + timing_.reply;
}

// Clearing the flag makes a second call do nothing.
void ZmodemReceiver::OnEnded() {
    if (fileOpen_) sink_.Abandon(true);
    fileOpen_ = false;
}

} // namespace transfer
