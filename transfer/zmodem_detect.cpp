/*
 * Joins what the last call held back to the new bytes and splits the result into terminal text
 * and, from a header onward, bytes for a session. It either holds an undecided tail or reports a
 * match, never both.
 */
#include "transfer/zmodem_detect.h"

#include <utility>

namespace transfer {
namespace {
// Two literals, because \x18 directly followed by B0 would be read as one longer hex escape.
constexpr std::string_view kPrefix = "**\x18"
                                     "B0";
constexpr size_t kLength = kPrefix.size() + 1; // and the type's second digit
} // namespace

ZmodemDetector::Result ZmodemDetector::Feed(std::string_view bytes) {
    Result result;
    std::string text = std::exchange(held_, {});
    text.append(bytes);
    size_t shown = 0;
    for (size_t at = text.find('*'); at != std::string::npos; at = text.find('*', at + 1)) {
        const std::string_view rest = std::string_view(text).substr(at);
        const size_t compare = std::min(rest.size(), kLength - 1);
        // Only the bytes that have arrived are compared: a tail "**" matches so far, while "*a"
        // fails and is shown.
        if (rest.substr(0, compare) != kPrefix.substr(0, compare)) continue;
        if (rest.size() < kLength) {
            // Could still become a header: hold it back.
            result.show = text.substr(shown, at - shown);
            held_ = std::string(rest);
            return result;
        }
        if (rest[kLength - 1] == '0' || rest[kLength - 1] == '1') {
            result.show = text.substr(shown, at - shown);
            result.found = rest[kLength - 1] == '0' ? Found::SenderStarted : Found::ReceiverWaiting;
            result.header = std::string(rest);
            return result;
        }
    }
    result.show = text.substr(shown);
    return result;
}

} // namespace transfer
