// expect's matcher on received data: alternatives (Lua patterns and plain strings) from the input,
// then received blocks, searched after each block as a waiting expect does, a match consuming the
// text up to its end. A match lies inside the unread text, and a plain one is its own text.
#include "automation/expect_matcher.h"
#include "automation/lua.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

lua_State* StringLibrary() {
    lua_State* state = luaL_newstate();
    luaL_requiref(state, LUA_STRLIBNAME, luaopen_string, 1);
    lua_pop(state, 1);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static lua_State* const state = StringLibrary();
    if (size == 0) return 0;
    std::size_t position = 0;
    const auto Take = [&](std::size_t count) {
        count = std::min(count, size - position);
        std::string text(reinterpret_cast<const char*>(data) + position, count);
        position += count;
        return text;
    };
    // First byte: how many alternatives (1 to 4); each is a byte (length, top bit plain) and text.
    std::vector<automation::ExpectAlternative> alternatives(data[position++] % 4 + 1);
    for (automation::ExpectAlternative& alternative : alternatives) {
        if (position >= size) return 0;
        const std::uint8_t header = data[position++];
        alternative.plain = (header & 0x80) != 0;
        alternative.text = Take(header & 0x1f);
    }
    std::string unread;
    std::size_t searched = 0;
    while (position < size) {
        unread += Take(data[position++] % 64 + 1);
        std::optional<automation::ExpectMatch> match;
        try {
            match = automation::FindEarliest(state, unread, searched, alternatives);
        } catch (const std::invalid_argument&) {
            return 0; // a malformed pattern: expect's error at the script's line
        }
        if (lua_gettop(state) != 0) std::abort();
        searched = unread.size();
        if (!match) continue;
        if (match->which >= alternatives.size() || match->begin > match->end || match->end > unread.size())
            std::abort();
        const automation::ExpectAlternative& matched = alternatives[match->which];
        if (matched.plain && unread.compare(match->begin, match->end - match->begin, matched.text) != 0)
            std::abort();
        unread.erase(0, match->end);
        searched = 0;
    }
    return 0;
}
