/*
 * Runs the receiving end as a state machine driven by bytes and time. Receive feeds OnByte, which
 * gathers a block until OnBlock can check it and pass it on as a header or as data; Tick acts once
 * the deadline set by Expect has passed. A damaged block leads through Purging back to WaitBlock.
 * In a batch, wantHeader_ and expected_ change together: block 0 while a header is awaited, data
 * from block 1. Start comes first, as it begins a single file in the sink and sends the first
 * poke.
 */
#include "transfer/xmodem_receiver.h"

#include "transfer/crc.h"

namespace transfer {

using namespace xmodem;

XmodemReceiver::XmodemReceiver(bool batch, ReceiveSink& sink, std::string xmodemName, Timing timing)
    : Session(timing), batch_(batch), sink_(sink), xmodemName_(std::move(xmodemName)), wantHeader_(batch) {
    expected_ = batch ? 0 : 1;
}

void XmodemReceiver::Start(Instant now) {
    if (!batch_) {
        std::string why;
        if (!sink_.Begin(IncomingFile{xmodemName_, std::nullopt, 0}, why)) return Abort(why);
        fileOpen_ = true;
        progress_.file = xmodemName_;
    }
    Poke(now);
}

// Asks the sender to begin: 'C' for CRC-16; an XMODEM sender that never answers it gets NAK, the
// checksum mode's poke, after three tries.
void XmodemReceiver::Poke(Instant now) {
    if (pokes_ >= timing_.startTries) return Abort("The sender did not start");
    // No switch once a block has begun: both ends must agree whether one or two check bytes follow
    // the data.
    if (!batch_ && pokes_ >= 3 && !started_ && progress_.bytes == 0) check_ = Check::Checksum;
    ++pokes_;
    Send(check_ == Check::Crc16 ? CRC_REQUEST : NAK);
    Expect(now, timing_.startInterval);
}

void XmodemReceiver::Receive(std::string_view bytes, Instant now) {
    for (char c : bytes) {
        // A byte can end the session; the rest of the chunk is then ignored.
        if (!Running()) return;
        OnByte(c, now);
    }
}

void XmodemReceiver::OnByte(char c, Instant now) {
    switch (phase_) {
    case Phase::Purging:
        // Each dropped byte restarts the wait, so purging lasts until the line is silent for the
        // whole interval.
        Expect(now, timing_.purge);
        return;
    case Phase::InBlock:
        block_.push_back(c);
        if (block_.size() == blockLength_) OnBlock(now);
        return;
    case Phase::WaitBlock:
        break;
    }
    if (c == CAN) {
        // One CAN may be noise, two in a row are not. The sender has already stopped, so Fail is
        // used and no abort goes back.
        if (++cancels_ >= 2) Fail("The sender cancelled the transfer");
        return;
    }
    cancels_ = 0;
    // Only an EOT right after the one we refused ends the file.
    if (c != EOT) eotSeen_ = false;
    if (c == SOH || c == STX) {
        const size_t size = c == STX ? 1024 : 128;
        // First byte, number and complement, then data and check: 3 + 128 + 2 = 133 with CRC-16, 3
        // + 1024 + 1 = 1028 with a checksum.
        blockLength_ = 3 + size + (check_ == Check::Crc16 ? 2 : 1);
        block_.assign(1, c);
        phase_ = Phase::InBlock;
        started_ = true;
        Expect(now, timing_.quiet);
    } else if (c == EOT && !wantHeader_) {
        OnEndOfFile(now);
    }
    // Anything else between blocks is line noise.
}

void XmodemReceiver::OnBlock(Instant now) {
    phase_ = Phase::WaitBlock;
    const auto number = static_cast<uint8_t>(block_[1]);
    const size_t size = block_[0] == STX ? 1024 : 128;
    const std::string_view data(block_.data() + 3, size);
    bool intact = static_cast<uint8_t>(block_[2]) == static_cast<uint8_t>(~number);
    if (check_ == Check::Crc16) {
        const uint16_t crc = Crc16(data);
        intact = intact && static_cast<uint8_t>(block_[3 + size]) == (crc >> 8) &&
                 static_cast<uint8_t>(block_[4 + size]) == (crc & 0xFF);
    } else {
        uint8_t sum = 0;
        for (char c : data)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        intact = intact && static_cast<uint8_t>(block_[3 + size]) == sum;
    }
    if (!intact) {
        // What follows a damaged block is its own rest or noise: wait for silence, then ask again.
        phase_ = Phase::Purging;
        Retried();
        if (++errors_ > timing_.retries) return Abort("Too many damaged blocks");
        return Expect(now, timing_.purge);
    }
    errors_ = 0;
    eotSeen_ = false;
    // Numbers wrap after 255: when expected_ is 0 the cast makes the previous number 255. A repeat
    // is acknowledged but not written again.
    if (number == static_cast<uint8_t>(expected_ - 1) && !(wantHeader_ && number == 0)) {
        Send(ACK); // our ACK was lost: the sender repeats the block
        return Expect(now, timing_.reply);
    }
    if (number != expected_) return Abort("Blocks arrived out of order");
    if (wantHeader_) {
        if (!OnBatchHeader(data)) return;
        Send(ACK);
        if (!Running()) return;
        // YMODEM data starts only after another 'C', so a fresh round of pokes follows the
        // header's ACK.
        pokes_ = 0;
        started_ = false;
        return Poke(now);
    }
    OnDataBlock(data);
    // A failed write has ended the session; an ACK now would tell the sender its data was stored.
    if (!Running()) return;
    ++expected_;
    Send(ACK);
    Expect(now, timing_.reply);
}

bool XmodemReceiver::OnBatchHeader(std::string_view data) {
    const std::optional<IncomingFile> file = ParseBatchHeader(data);
    if (!file) {
        Abort("The sender's file header cannot be read");
        return false;
    }
    if (file->name.empty()) {
        Send(ACK);
        Finish(Outcome::Succeeded, "Received " + std::to_string(progress_.filesDone) + " file(s)");
        return false;
    }
    std::string why;
    if (!sink_.Begin(*file, why)) {
        // YMODEM cannot skip one file of a batch.
        Abort(why);
        return false;
    }
    fileOpen_ = true;
    progress_.file = file->name;
    progress_.size = file->size;
    progress_.bytes = 0;
    expected_ = 1;
    wantHeader_ = false;
    return true;
}

void XmodemReceiver::OnDataBlock(std::string_view data) {
    // Cuts the padding when the size is known: for a 300-byte file with 256 stored, a 128-byte
    // block yields 44. The min keeps the unsigned subtraction from wrapping.
    if (progress_.size) data = data.substr(0, *progress_.size - std::min(*progress_.size, progress_.bytes));
    std::string why;
    if (!data.empty() && !sink_.Write(data, why)) return Abort(why);
    progress_.bytes += data.size();
}

void XmodemReceiver::OnEndOfFile(Instant now) {
    if (!eotSeen_) {
        eotSeen_ = true;
        Send(NAK);
        return Expect(now, timing_.reply);
    }
    eotSeen_ = false;
    // Only a short file fails here, since OnDataBlock trims any excess.
    if (progress_.size && progress_.bytes != *progress_.size)
        return Abort("The file ended short of its size");
    std::string why;
    // Commit precedes the ACK, so the sender hears of success only once the file has its final
    // name.
    if (!sink_.Commit(why)) return Abort(why);
    fileOpen_ = false;
    Send(ACK);
    files_.push_back({progress_.file, progress_.bytes, sink_.LastCommittedPath()});
    ++progress_.filesDone;
    if (!batch_) return Finish(Outcome::Succeeded, "Received " + progress_.file);
    wantHeader_ = true;
    expected_ = 0;
    pokes_ = 0;
    started_ = false;
    Poke(now);
}

void XmodemReceiver::Nak(Instant now) {
    Retried();
    if (++errors_ > timing_.retries) return Abort("The sender stopped answering");
    Send(NAK);
    Expect(now, timing_.reply);
}

void XmodemReceiver::Tick(Instant now) {
    if (!Running() || now < deadline_) return;
    switch (phase_) {
    case Phase::Purging:
    case Phase::InBlock:
        // Drops a block cut short; the NAK asks for it again.
        phase_ = Phase::WaitBlock;
        return Nak(now);
    case Phase::WaitBlock:
        if (!started_) return Poke(now);
        return Nak(now);
    }
}

void XmodemReceiver::OnEnded() {
    // fileOpen_ is set after a successful Begin and cleared by a commit, so a finished file is not
    // abandoned. These protocols cannot resume, hence false.
    if (fileOpen_) sink_.Abandon(false);
    fileOpen_ = false;
}

} // namespace transfer
