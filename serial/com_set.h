#pragma once
// A small typed set over an enumeration whose ordinals run from 0 to Count-1: bit n stands for the
// value of ordinal n. Members iterate in ordinal order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

template <typename Enum, int Count> class TComSet {
    static_assert(Count > 0 && Count <= 32);

  public:
    constexpr TComSet() = default;
    constexpr TComSet(std::initializer_list<Enum> members) {
        for (Enum member : members)
            Include(member);
    }

    static constexpr TComSet All() { return FromBits(~0u); }
    // Bits above Count are dropped.
    static constexpr TComSet FromBits(uint32_t bits) {
        TComSet set;
        set.bits_ = bits & kAllBits;
        return set;
    }
    constexpr uint32_t Bits() const { return bits_; }

    constexpr bool Contains(Enum member) const { return (bits_ & Bit(member)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr int Size() const {
        int size = 0;
        for (uint32_t bits = bits_; bits; bits &= bits - 1)
            ++size;
        return size;
    }
    constexpr TComSet& Include(Enum member) {
        bits_ |= Bit(member);
        return *this;
    }
    constexpr TComSet& Exclude(Enum member) {
        bits_ &= ~Bit(member);
        return *this;
    }

    friend constexpr bool operator==(TComSet, TComSet) = default;
    friend constexpr TComSet operator|(TComSet a, TComSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TComSet operator&(TComSet a, TComSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr TComSet operator-(TComSet a, TComSet b) { return FromBits(a.bits_ & ~b.bits_); }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Enum;
        using difference_type = std::ptrdiff_t;
        using pointer = const Enum*;
        using reference = Enum;

        constexpr Iterator() = default;
        constexpr Iterator(uint32_t bits, int ordinal) : bits_(bits), ordinal_(ordinal) { Skip(); }
        constexpr Enum operator*() const { return static_cast<Enum>(ordinal_); }
        constexpr Iterator& operator++() {
            ++ordinal_;
            Skip();
            return *this;
        }
        constexpr Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        constexpr bool operator==(const Iterator&) const = default;

      private:
        constexpr void Skip() {
            while (ordinal_ < Count && !(bits_ & (1u << ordinal_)))
                ++ordinal_;
        }
        uint32_t bits_ = 0;
        int ordinal_ = Count;
    };
    constexpr Iterator begin() const { return Iterator(bits_, 0); }
    constexpr Iterator end() const { return Iterator(bits_, Count); }

  private:
    static constexpr uint32_t kAllBits = Count == 32 ? ~0u : (1u << Count) - 1;
    static constexpr uint32_t Bit(Enum member) {
        const int ordinal = static_cast<int>(member);
        return ordinal >= 0 && ordinal < Count ? 1u << ordinal : 0;
    }
    uint32_t bits_ = 0;
};
