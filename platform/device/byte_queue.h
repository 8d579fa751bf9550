#pragma once
// A bounded FIFO of bytes on a ring: the device's input queue. Not thread-safe; the device's lock
// guards it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class ByteQueue {
  public:
    explicit ByteQueue(size_t capacity);

    size_t size() const { return size_; }
    size_t capacity() const { return storage_.size(); }
    size_t space() const { return storage_.size() - size_; }
    bool empty() const { return size_ == 0; }

    // Appends as many bytes as fit; returns how many did.
    size_t Push(std::span<const uint8_t> bytes);
    // Moves up to target.size() bytes out; returns how many.
    size_t Pop(std::span<uint8_t> target);
    void Clear();
    // Changes the capacity, never below what is queued: queued bytes are never dropped.
    void Resize(size_t capacity);

  private:
    std::vector<uint8_t> storage_;
    size_t head_ = 0;
    size_t size_ = 0;
};

} // namespace platform
