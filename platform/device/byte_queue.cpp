/*
 * Keeps the oldest byte at head_ and derives the write position from head_ + size_, so Push and
 * Pop each copy in up to two pieces, split at the storage's end.
 */
#include "platform/device/byte_queue.h"

#include <algorithm>
#include <cstring>

namespace platform {

// At least one byte, as Push and Pop divide by the storage size.
ByteQueue::ByteQueue(size_t capacity) : storage_(std::max<size_t>(capacity, 1)) {}

size_t ByteQueue::Push(std::span<const uint8_t> bytes) {
    const size_t count = std::min(bytes.size(), space());
    size_t tail = (head_ + size_) % storage_.size();
    // With capacity 8, head_ 5 and size_ 1, pushing 4 bytes puts 2 at index 6 and 2 at index 0.
    size_t first = std::min(count, storage_.size() - tail);
    std::memcpy(storage_.data() + tail, bytes.data(), first);
    std::memcpy(storage_.data(), bytes.data() + first, count - first);
    size_ += count;
    return count;
}

size_t ByteQueue::Pop(std::span<uint8_t> target) {
    const size_t count = std::min(target.size(), size_);
    size_t first = std::min(count, storage_.size() - head_);
    std::memcpy(target.data(), storage_.data() + head_, first);
    std::memcpy(target.data() + first, storage_.data(), count - first);
    head_ = (head_ + count) % storage_.size();
    size_ -= count;
    return count;
}

void ByteQueue::Clear() {
    head_ = 0;
    size_ = 0;
}

void ByteQueue::Resize(size_t capacity) {
    const size_t queued = size_;
    std::vector<uint8_t> resized(std::max({capacity, queued, size_t{1}}));
    // Pop unwraps the bytes to the front of the new storage, hence head_ 0; it also empties size_,
    // so the saved count is restored.
    Pop(std::span<uint8_t>(resized.data(), queued));
    storage_.swap(resized);
    head_ = 0;
    size_ = queued;
}

} // namespace platform
