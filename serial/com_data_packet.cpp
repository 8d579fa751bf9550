/*
 * Collects the bytes a port link delivers and cuts them into packets. Bytes enter at RxBuf, pass
 * through AddData into one buffer, and HandleBuffer then alternates between looking for a packet's
 * start and its end. inPacket_ tells which of the two is due; once it is set, the bytes before the
 * packet have been cut off. The application's handlers run in the middle of this on the same
 * stack, so the cutting steps update the buffer and the flag before they report anything.
 */
#include "serial/com_data_packet.h"

#include "serial/com_port.h"
#include "serial/text_table.h"

#include <algorithm>

TComDataPacket::TComDataPacket(platform::TComponent* owner)
    : platform::TComponent(owner), link_(std::make_unique<TComLink>()) {
    link_->OnRxBuf = [this](platform::TObject* sender, const char* buffer, int32_t count) {
        RxBuf(sender, buffer, count);
    };
}

TComDataPacket::~TComDataPacket() {
    // Has to happen here: link_ is destroyed only after this body, and its callback points back to
    // this object.
    MoveLink(*this, *link_, comPort_, nullptr);
}

void TComDataPacket::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    // The port is going and takes its link list with it: nothing to unregister.
    if (operation == platform::opRemove && component != nullptr && component == comPort_) comPort_ = nullptr;
}

void TComDataPacket::SetComPort(TCustomComPort* port) {
    MoveLink(*this, *link_, comPort_, port);
}

void TComDataPacket::SetCaseInsensitive(bool value) {
    if (value == caseInsensitive_) return;
    caseInsensitive_ = value;
    // What is buffered was collected under the old rule, so it is discarded instead of being cut
    // by the new one; the other setters do the same.
    if (!IsLoading()) EmptyBuffer();
}

void TComDataPacket::SetStartString(const std::string& value) {
    if (value == startString_) return;
    startString_ = value;
    if (!IsLoading()) EmptyBuffer();
}

void TComDataPacket::SetStopString(const std::string& value) {
    if (value == stopString_) return;
    stopString_ = value;
    if (!IsLoading()) EmptyBuffer();
}

void TComDataPacket::SetSize(int32_t value) {
    if (value == size_) return;
    size_ = value;
    if (!IsLoading()) EmptyBuffer();
}

void TComDataPacket::RxBuf(platform::TObject*, const char* buffer, int32_t count) {
    // A negative count cast to size_t would ask for a huge length, so it becomes an empty block.
    AddData(std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0));
}

bool TComDataPacket::ValidStop() const {
    return size_ > 0 || !stopString_.empty() || OnCustomStop != nullptr;
}

void TComDataPacket::AddData(const std::string& str) {
    // Without a stop rule no packet could end, so the block goes out whole: the start rules are
    // not consulted and nothing is stripped.
    if (!ValidStop()) {
        DoPacket(str);
        return;
    }
    buffer_ += str;
    HandleBuffer();
}

void TComDataPacket::EmptyBuffer() {
    if (buffer_.empty()) return;
    // The handler receives a reference to buffer_ itself, so clearing must wait until it returns;
    // the destructor does it even when the handler raises.
    struct Clear {
        TComDataPacket& packet;
        ~Clear() {
            packet.buffer_.clear();
            packet.inPacket_ = false;
        }
    } clear{*this};
    DoDiscard(buffer_);
}

std::string TComDataPacket::Upper(const std::string& str) const {
    if (!caseInsensitive_) return str;
    std::string result = str;
    std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
    return result;
}

std::size_t TComDataPacket::Find(const std::string& part, std::string_view text) const {
    if (part.empty()) return 0;
    if (!caseInsensitive_) {
        const std::size_t found = text.find(part);
        return found == std::string_view::npos ? 0 : found + 1;
    }
    // Compared letter by letter: the buffer is searched on every block and is not copied for it.
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
    return found == text.end() ? 0 : static_cast<std::size_t>(found - text.begin()) + 1;
}

void TComDataPacket::HandleBuffer() {
    try {
        // One round per packet; iterative, so that a block of many small packets cannot exhaust the
        // stack. Rounds stop once the buffer is empty: a custom stop handler that reports a length for
        // an empty buffer would otherwise be asked forever.
        for (;;) {
            if (!inPacket_) LookForStart();
            if (!inPacket_ || !LookForEnd() || buffer_.empty()) break;
        }
    } catch (...) {
        // The limit also holds when a handler raised, before the exception travels on.
        CheckBufferSize();
        throw;
    }
    CheckBufferSize();
}

void TComDataPacket::CheckBufferSize() {
    // Runs after cutting, so only leftovers count: with the default limit of 1024, 1023 bytes stay
    // and 1024 are discarded.
    if (maxBufferSize_ > 0 && buffer_.size() >= static_cast<std::size_t>(maxBufferSize_)) EmptyBuffer();
}

void TComDataPacket::LookForStart() {
    int32_t position = -1;
    DoCustomStart(buffer_, position);
    // A positive position is the handler's start; an untouched -1 falls back to the start string;
    // 0 means no start yet and keeps the start string from being tried.
    if (position > 0) {
        StartAt(position);
    } else if (position == -1) {
        if (startString_.empty()) {
            inPacket_ = true;
        } else if (std::size_t found = Find(startString_, buffer_); found > 0) {
            // With start string "<" and buffer "xx<ab>", found is 3 and StartAt discards "xx".
            // Without a match the bytes stay, since a start string may arrive split over two
            // blocks.
            StartAt(static_cast<int64_t>(found));
        }
    }
}

void TComDataPacket::StartAt(int64_t position) {
    inPacket_ = true;
    if (position > 1) {
        std::size_t count = std::min(static_cast<std::size_t>(position - 1), buffer_.size());
        std::string discarded = buffer_.substr(0, count);
        buffer_.erase(0, count);
        DoDiscard(discarded);
    }
}

bool TComDataPacket::LookForEnd() {
    int32_t position = -1;
    DoCustomStop(buffer_, position);
    std::size_t length = 0;
    if (position > 0) {
        length = static_cast<std::size_t>(position);
    } else if (position == -1) {
        // The size is counted from the buffer's front, so it includes the start string. A buffer
        // still too short can end earlier at a stop string.
        if (size_ > 0 && buffer_.size() >= static_cast<std::size_t>(size_)) {
            length = static_cast<std::size_t>(size_);
        } else {
            // The search skips the start string's length, so a stop string equal to the start
            // string does not match at the packet's own start.
            std::string_view rest =
                std::string_view(buffer_).substr(std::min(startString_.size(), buffer_.size()));
            // For "<ab>" with "<" and ">", rest is "ab>", found is 3, and the length is 3 + 1 + 1
            // - 1 = 4.
            if (std::size_t found = Find(stopString_, rest); found > 0)
                length = found + stopString_.size() + startString_.size() - 1;
        }
    }
    if (length == 0) return false;
    FormPacket(length);
    return true;
}

void TComDataPacket::FormPacket(std::size_t length) {
    // Flag and buffer are settled before DoPacket, so a handler that raises or feeds more bytes
    // does not meet the same packet again.
    inPacket_ = false;
    std::size_t count = std::min(length, buffer_.size());
    std::string packet = buffer_.substr(0, count);
    buffer_.erase(0, count);
    CheckIncludeStrings(packet);
    DoPacket(packet);
}

void TComDataPacket::CheckIncludeStrings(std::string& str) const {
    if (includeStrings_) return;
    if (Find(startString_, str) == 1) str.erase(0, startString_.size());
    // The size check keeps the subtraction below from wrapping when the packet is shorter than the
    // stop string.
    if (!stopString_.empty() && str.size() >= stopString_.size() &&
        Find(stopString_, str) == str.size() - stopString_.size() + 1)
        str.erase(str.size() - stopString_.size());
}

void TComDataPacket::DoDiscard(const std::string& str) {
    if (OnDiscard) OnDiscard(this, str);
}

void TComDataPacket::DoPacket(const std::string& str) {
    if (OnPacket) OnPacket(this, str);
}

void TComDataPacket::DoCustomStart(const std::string& str, int32_t& pos) {
    if (OnCustomStart) OnCustomStart(this, str, pos);
}

void TComDataPacket::DoCustomStop(const std::string& str, int32_t& pos) {
    if (OnCustomStop) OnCustomStop(this, str, pos);
}
