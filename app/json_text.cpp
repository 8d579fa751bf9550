// A UTF-8 sequence is taken whole when it is valid (no overlongs, no surrogates, at most U+10FFFF).
#include "app/json_text.h"

#include <cstdint>

namespace {

// The length of the valid sequence at the start of bytes, or 0.
std::size_t ValidSequence(std::string_view bytes) {
    const auto at = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t lead = at(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t index = 2; index < length; ++index)
        if (at(index) < 0x80 || at(index) > 0xBF) return 0;
    return length;
}

} // namespace

void AppendJsonText(std::string_view bytes, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    while (!bytes.empty()) {
        const auto byte = static_cast<std::uint8_t>(bytes[0]);
        const std::size_t length = ValidSequence(bytes);
        if (length > 1) {
            out.append(bytes.substr(0, length));
        } else if (length == 0) {
            out += "\\\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
        bytes.remove_prefix(length == 0 ? 1 : length);
    }
}

std::size_t IncompleteUtf8Tail(std::string_view bytes) {
    // A lead byte among the last three whose sequence runs past the end, its followers all valid so far.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        if (byte >= 0x80 && byte <= 0xBF) continue;
        const std::size_t needed = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
        if (byte < 0xC2 || byte > 0xF4 || needed <= back) return 0;
        // Padded with a follower of the widest range, the tail must be a valid start.
        std::string padded(bytes.substr(bytes.size() - back));
        padded.append(needed - back, static_cast<char>(0x80));
        std::string widened = padded;
        for (std::size_t index = back; index < needed; ++index)
            widened[index] = static_cast<char>(0xA0);
        return ValidSequence(padded) == needed || ValidSequence(widened) == needed ? back : 0;
    }
    return 0;
}
