// Each alternative through string.find on the window where a new match can begin.
#include "automation/expect_matcher.h"

#include "automation/lua.h"

#include <stdexcept>

namespace automation {

namespace {

// string.find(window, pattern, 1, plain) -> 1-based begin and end, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> Find(lua_State* state, std::string_view window,
                                                        const ExpectAlternative& alternative) {
    // Leaves string.find alone on the stack, without the string table, so that it sits directly
    // under its four arguments.
    lua_getglobal(state, "string");
    lua_getfield(state, -1, "find");
    lua_remove(state, -2);
    lua_pushlstring(state, window.data(), window.size());
    lua_pushlstring(state, alternative.text.data(), alternative.text.size());
    lua_pushinteger(state, 1);
    lua_pushboolean(state, alternative.plain);
    // Two results are kept whatever find returns: captures are cut off and a failed find's single
    // nil is padded, so the pop of two below fits both cases.
    if (lua_pcall(state, 4, 2, 0) != LUA_OK) {
        std::string message = lua_isstring(state, -1) ? lua_tostring(state, -1) : "error in a pattern";
        lua_pop(state, 1);
        throw std::invalid_argument(message);
    }
    std::optional<std::pair<std::size_t, std::size_t>> found;
    // Lua's 1-based inclusive end equals a 0-based exclusive end, so only the begin is shifted:
    // "ab" in "xab" gives 2 and 3, which become 1 and 3.
    if (lua_isinteger(state, -2))
        found.emplace(static_cast<std::size_t>(lua_tointeger(state, -2) - 1),
                      static_cast<std::size_t>(lua_tointeger(state, -1)));
    lua_pop(state, 2);
    return found;
}

} // namespace

std::optional<ExpectMatch> FindEarliest(lua_State* state, std::string_view text, std::size_t searched,
                                        const std::vector<ExpectAlternative>& alternatives) {
    std::optional<ExpectMatch> best;
    for (std::size_t which = 0; which < alternatives.size(); ++which) {
        const ExpectAlternative& alternative = alternatives[which];
        // '^' matches at the start of whatever window it is given, so such a pattern must be tried
        // from offset 0. For the others, 70000 bytes searched put the window's start at 70000 -
        // 65536 = 4464.
        const bool anchored = !alternative.plain && alternative.text.starts_with('^');
        // An empty string matches at once; so would every pattern that can match nothing.
        const std::size_t from = anchored || searched <= kLookBehind ? 0 : searched - kLookBehind;
        const std::string_view window = anchored ? text.substr(0, kLookBehind) : text.substr(from);
        const auto found = Find(state, window, alternative);
        if (!found) continue;
        const std::size_t begin = from + found->first;
        // Strictly less, so when two matches begin at the same byte the alternative listed first
        // wins.
        if (!best || begin < best->begin) best = ExpectMatch{which, begin, from + found->second};
    }
    return best;
}

} // namespace automation
