#include "transfer/xmodem_sender.h"

namespace transfer {

using namespace xmodem;

XmodemSender::XmodemSender(bool batch, bool largeBlocks, std::vector<std::unique_ptr<SendFile>> files,
                           Timing timing)
    : Session(timing), batch_(batch), largeBlocks_(largeBlocks || batch), sources_(std::move(files)) {}

void XmodemSender::Start(Instant now) {
    if (sources_.empty() || (!batch_ && sources_.size() != 1)) return Fail("XMODEM sends exactly one file");
    progress_.file = sources_[0]->Name();
    progress_.size = sources_[0]->Size();
    deadline_ = now + timing_.startInterval * timing_.startTries;
}

void XmodemSender::Receive(std::string_view bytes, Instant now) {
    for (char c : bytes) {
        if (!Running()) return;
        OnByte(c, now);
    }
}

void XmodemSender::OnByte(char c, Instant now) {
    if (answerPending_ && c != CAN) return; // more pokes while we are about to answer
    if (c == CAN) {
        if (++cancels_ >= 2) Fail("The receiver cancelled the transfer");
        return;
    }
    cancels_ = 0;
    switch (phase_) {
    case Phase::WaitStart:
        if (c != CRC_REQUEST && c != NAK) return;
        check_ = (c == CRC_REQUEST || batch_) ? Check::Crc16 : Check::Checksum;
        return AnswerSoon(now);
    case Phase::WaitDataStart:
        // A NAK here is a receiver that missed our first answer and pokes again.
        if (c == CRC_REQUEST || c == NAK) return AnswerSoon(now);
        return;
    case Phase::WaitHeaderAck:
    case Phase::WaitBlockAck:
    case Phase::WaitEotAck:
    case Phase::WaitEndAck:
        break;
    }
    if (c == NAK) return Resend(now);
    if (c != ACK) return; // a 'C' the receiver sent before it saw us, or noise
    errors_ = 0;
    switch (phase_) {
    case Phase::WaitHeaderAck:
        phase_ = Phase::WaitDataStart;
        deadline_ = now + timing_.reply;
        return;
    case Phase::WaitBlockAck:
        offset_ += inFlight_;
        progress_.bytes = offset_;
        ++number_;
        return SendNextBlock(now);
    case Phase::WaitEotAck:
        DeliveredFile();
        return NextFile(now);
    case Phase::WaitEndAck:
        return Finish(Outcome::Succeeded, SentMessage());
    default:
        return;
    }
}

void XmodemSender::Transmit(std::string bytes, Instant now) {
    last_ = std::move(bytes);
    Send(last_);
    deadline_ = now + timing_.reply;
}

void XmodemSender::SendHeader(Instant now) {
    std::string data = current_ < sources_.size()
                           ? BatchHeader(sources_[current_]->Name(), sources_[current_]->Size(),
                                         sources_[current_]->ModifiedTime())
                           : BatchHeader({}, 0, 0);
    phase_ = current_ < sources_.size() ? Phase::WaitHeaderAck : Phase::WaitEndAck;
    Transmit(MakeBlock(0, data, data.size() > 128 ? 1024 : 128, Check::Crc16), now);
    // Every file of the batch is confirmed already: the end is not waited for long.
    if (phase_ == Phase::WaitEndAck) deadline_ = now + timing_.quiet;
}

void XmodemSender::SendNextBlock(Instant now) {
    SendFile& file = *sources_[current_];
    const uint64_t left = file.Size() > offset_ ? file.Size() - offset_ : 0;
    // A short tail goes in small blocks: less padding to send.
    const size_t blockSize = (largeBlocks_ && check_ == Check::Crc16 && left > 896) ? 1024 : 128;
    std::string data(blockSize, '\0');
    std::string why;
    const int64_t got = file.Read(offset_, data.data(), blockSize, why);
    if (got < 0) return Abort(why);
    if (got == 0) return SendEot(now);
    data.resize(static_cast<size_t>(got));
    inFlight_ = data.size();
    phase_ = Phase::WaitBlockAck;
    Transmit(MakeBlock(number_, data, blockSize, check_), now);
}

void XmodemSender::SendEot(Instant now) {
    phase_ = Phase::WaitEotAck;
    Transmit(std::string(1, EOT), now);
}

void XmodemSender::DeliveredFile() {
    files_.push_back({sources_[current_]->Name(), offset_, {}});
    ++progress_.filesDone;
}

std::string XmodemSender::SentMessage() const {
    return batch_ ? "Sent " + std::to_string(progress_.filesDone) + " file(s)"
                  : "Sent " + sources_[0]->Name();
}

void XmodemSender::NextFile(Instant now) {
    if (!batch_) return Finish(Outcome::Succeeded, SentMessage());
    ++current_;
    offset_ = 0;
    number_ = 1;
    if (current_ < sources_.size()) {
        progress_.file = sources_[current_]->Name();
        progress_.size = sources_[current_]->Size();
        progress_.bytes = 0;
    }
    phase_ = Phase::WaitStart;
    deadline_ = now + timing_.reply;
}

void XmodemSender::Resend(Instant now) {
    Retried();
    if (++errors_ > timing_.retries) return Abort("The receiver refused the same block too often");
    Send(last_);
    deadline_ = now + timing_.reply;
}

// lrzsz's receivers empty their input right after they poke, so an answer that comes at once is
// lost on a fast line: it goes out a moment later (and a lost one is asked for again).
void XmodemSender::AnswerSoon(Instant now) {
    answerPending_ = true;
    deadline_ = now + kAnswerDelay;
}

void XmodemSender::Tick(Instant now) {
    if (!Running() || now < deadline_) return;
    if (answerPending_) {
        answerPending_ = false;
        if (phase_ == Phase::WaitStart && batch_) return SendHeader(now);
        return SendNextBlock(now);
    }
    switch (phase_) {
    case Phase::WaitStart:
        return Abort(current_ == 0 ? "The receiver did not start" : "The receiver stopped answering");
    case Phase::WaitDataStart:
        return Abort("The receiver did not ask for the file");
    case Phase::WaitEotAck:
    case Phase::WaitEndAck:
        // Every block was acknowledged. A receiver may leave without confirming the end (lrzsz
        // throws its last ACK away as it exits on a pty); one that missed our EOT asks again within
        // its own time-out, which ours outlasts. Two waits without a word: the file is there.
        if (errors_ >= 2) {
            const bool batchEnd = phase_ == Phase::WaitEndAck;
            if (!batchEnd) DeliveredFile();
            if (!batchEnd && batch_ && current_ + 1 < sources_.size()) return NextFile(now);
            return Finish(Outcome::Succeeded, SentMessage() + " (the receiver did not confirm the end)");
        }
        Resend(now);
        if (phase_ == Phase::WaitEndAck) deadline_ = now + timing_.quiet;
        return;
    default:
        return Resend(now);
    }
}

} // namespace transfer
