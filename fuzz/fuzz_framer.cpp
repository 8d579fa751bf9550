// The packet framer fed arbitrary blocks under arbitrary settings, handlers included. Nothing may
// crash or hang; with the start and stop strings kept, every byte fed comes out exactly once (in a
// packet, a discard, or still buffered); and the buffer stays under its limit.
#include "serial/com_data_packet.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return position_ >= size_; }
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::string Bytes(size_t count) {
        count = std::min(count, size_ - std::min(position_, size_));
        std::string bytes(reinterpret_cast<const char*>(data_) + position_, count);
        position_ += count;
        return bytes;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    TComDataPacket packet;
    packet.SetCaseInsensitive(flags & 1);
    packet.SetIncludeStrings(flags & 2);
    packet.SetSize(static_cast<int8_t>(in.Byte()) % 12);
    packet.SetMaxBufferSize((flags & 4) ? 0 : static_cast<int32_t>(in.Byte()) * 8 - 64);
    packet.SetStartString(in.Bytes(in.Byte() % 4));
    packet.SetStopString(in.Bytes(in.Byte() % 4));
    const char startMark = static_cast<char>(in.Byte());
    const int32_t stopLength = static_cast<int8_t>(in.Byte());
    if (flags & 8) // the position of a marker byte, or "not yet" (0) or "use the start string" (-1)
        packet.OnCustomStart = [startMark, flags](platform::TObject*, const std::string& str, int32_t& pos) {
            std::size_t at = str.find(startMark);
            pos = at != std::string::npos ? static_cast<int32_t>(at) + 1 : ((flags & 32) ? 0 : -1);
        };
    if (flags & 16) // any length the input asks for, even past the buffer or for an empty one
        packet.OnCustomStop = [stopLength](platform::TObject*, const std::string& str, int32_t& pos) {
            if ((stopLength > 0 && str.size() >= static_cast<size_t>(stopLength)) || stopLength < -1 ||
                stopLength == 0)
                pos = stopLength;
        };

    size_t fed = 0, reported = 0;
    packet.OnPacket = [&](platform::TObject* sender, const std::string& str) {
        Check(sender == &packet);
        reported += str.size();
    };
    packet.OnDiscard = [&](platform::TObject*, const std::string& str) { reported += str.size(); };

    while (!in.Empty()) {
        uint8_t length = in.Byte();
        if (length == 0xFF) { // a change of rules in mid-stream discards the buffer
            packet.SetStopString(in.Bytes(in.Byte() % 3));
            continue;
        }
        std::string block = in.Bytes(length);
        fed += block.size();
        packet.AddData(block);
        if (packet.MaxBufferSize() > 0)
            Check(packet.Buffer().size() < static_cast<size_t>(packet.MaxBufferSize()));
        if (packet.IncludeStrings()) Check(fed == reported + packet.Buffer().size());
    }
    return 0;
}
