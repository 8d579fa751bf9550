// The matcher's window: a search that resumes where the previous one ended finds what a search of
// the whole text finds.
#include "automation/expect_matcher.h"
#include "automation/lua.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using automation::ExpectAlternative;
using automation::FindEarliest;

// Owns the Lua state and closes it even when a check leaves the test early.
struct LuaState {
    LuaState() : state(luaL_newstate()) { luaL_openlibs(state); }
    ~LuaState() { lua_close(state); }
    lua_State* state;
};

TEST(ExpectMatcher, AResumedSearchFindsAMatchThatBeganInTheSearchedPart) {
    LuaState lua;
    const std::vector<ExpectAlternative> alternatives = {{"login:", true}, {"Pass%a+:", false}};
    // The filler puts the match far from the start, so a resumed search cannot find it merely by
    // starting over within reach of 0.
    std::string text(automation::kLookBehind * 2, 'x');
    text += "Passw";
    ASSERT_FALSE(FindEarliest(lua.state, text, 0, alternatives));
    // Lies five bytes into "Password:", so the second search must look back to find its beginning.
    const std::size_t searched = text.size();
    text += "ord: ";
    const auto match = FindEarliest(lua.state, text, searched, alternatives);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->which, 1u);
    EXPECT_EQ(match->begin, automation::kLookBehind * 2);
    EXPECT_EQ(text.substr(match->begin, match->end - match->begin), "Password:");
}

TEST(ExpectMatcher, AMalformedPatternThrowsLuasMessage) {
    LuaState lua;
    EXPECT_THROW(FindEarliest(lua.state, "text", 0, {{"[a", false}}), std::invalid_argument);
    // The throw must leave nothing on the Lua stack, as the caller goes on using the state.
    EXPECT_EQ(lua_gettop(lua.state), 0);
}

} // namespace
