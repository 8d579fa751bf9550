#pragma once
// The search behind expect(): the earliest place in the received text where any of the alternatives
// matches, each a Lua pattern or a plain string, found with Lua's own string.find so a pattern means
// here what it means everywhere else in the script. Text arrives in pieces, so a search is told where
// the previous one ended: a match may start at most kLookBehind bytes before it, which keeps each
// arrival's cost bounded however long the unread text grows. A pattern anchored with '^' matches at
// the start of the unread text only.
//
// Threading: the thread that owns the Lua state.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace automation {

struct ExpectAlternative {
    std::string text;
    bool plain = false;
};

struct ExpectMatch {
    std::size_t which = 0; // index into the alternatives
    std::size_t begin = 0; // the match is text[begin, end)
    std::size_t end = 0;
};

inline constexpr std::size_t kLookBehind = 64 * 1024;

// Searches `text`, of which the first `searched` bytes were searched before without a match. Throws
// std::invalid_argument with Lua's message for a malformed pattern (or when the state's memory runs
// out).
std::optional<ExpectMatch> FindEarliest(lua_State* state, std::string_view text, std::size_t searched,
                                        const std::vector<ExpectAlternative>& alternatives);

} // namespace automation
