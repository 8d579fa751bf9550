// Steps and line ends of the paced sender.
#include "app/send_plan.h"

#include <algorithm>

std::string PasteBytes(std::string_view text, bool sendLF) {
    std::string bytes;
    bytes.reserve(text.size() + (sendLF ? text.size() / 8 : 0));
    for (size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c != '\r' && c != '\n') {
            bytes.push_back(c);
            continue;
        }
        if (c == '\r' && index + 1 < text.size() && text[index + 1] == '\n') ++index;
        bytes.push_back('\r');
        if (sendLF) bytes.push_back('\n');
    }
    return bytes;
}

bool EndsLine(std::string_view step, std::string_view after) {
    if (step.empty()) return false;
    if (step.back() == '\n') return true;
    return step.back() == '\r' && (after.empty() || after.front() != '\n');
}

std::size_t NextStepLength(std::string_view rest, const SendPacing& pacing, std::size_t chunk) {
    if (rest.empty()) return 0;
    if (pacing.charDelayMs > 0) return 1;
    const std::size_t limit = std::min(rest.size(), std::max<std::size_t>(chunk, 1));
    if (pacing.lineDelayMs <= 0 && !pacing.waitEcho) return limit;
    for (std::size_t index = 0; index < limit; ++index)
        if (EndsLine(rest.substr(0, index + 1), rest.substr(index + 1))) return index + 1;
    return limit;
}

std::size_t UnpacedChunk(int bitsPerSecond) {
    // Ten bits a character with start and stop bits; 50 slices a second.
    const long bytes = static_cast<long>(std::max(bitsPerSecond, 0)) / 10 / 50;
    return static_cast<std::size_t>(std::clamp(bytes, 64L, 4096L));
}
