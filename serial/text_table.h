#pragma once
// Names and enumerations written as text. Only ASCII letters fold, whatever the locale, so that the
// bytes of other code pages compare as they stand; nothing is trimmed.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// The text of a value in a table of texts in ordinal order; empty for a value past its end.
template <typename Value, std::size_t N>
std::string TableText(const std::array<std::string_view, N>& table, Value value) {
    const std::size_t ordinal = static_cast<std::size_t>(value);
    return ordinal < N ? std::string(table[ordinal]) : std::string();
}

// The value whose text matches, ignoring ASCII case; fallback when none does.
template <typename Enum, std::size_t N>
Enum TableValue(const std::array<std::string_view, N>& table, std::string_view text, Enum fallback) {
    for (std::size_t ordinal = 0; ordinal < N; ++ordinal)
        if (SameTextAscii(text, table[ordinal])) return static_cast<Enum>(ordinal);
    return fallback;
}
