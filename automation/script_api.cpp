// send, expect, sleep, sendbreak, dtr, rts, modem, log, print, settings, exit and plain.
#include "automation/script_api.h"

#include "automation/expect_matcher.h"
#include "automation/lua.h"
#include "automation/script_engine.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace automation {

namespace {

using Clock = std::chrono::steady_clock;

constexpr lua_Integer kDefaultExpectMs = 10'000;
constexpr lua_Integer kDefaultBreakMs = 250;

// Runs a call of the line; its failure becomes the script's error at the calling line.
template <typename Call> auto Guarded(lua_State* state, Call&& call) {
    // The message is copied out of the handler so that the Lua error is raised only after the C++
    // exception is finished with.
    std::string failure;
    try {
        return call();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Level 1 is the function that called this API function, so the message starts with the
    // script's chunk name and line.
    luaL_where(state, 1);
    lua_pushlstring(state, failure.data(), failure.size());
    lua_concat(state, 2);
    lua_error(state);
    std::terminate(); // not reached: lua_error raises
}

std::string Joined(lua_State* state, const char* separator) {
    std::string text;
    // The count is taken once, before luaL_tolstring pushes its converted copy. That call honours
    // __tostring and accepts any type, so nil and tables can be joined too.
    for (int argument = 1, count = lua_gettop(state); argument <= count; ++argument) {
        if (argument > 1) text += separator;
        std::size_t size = 0;
        const char* piece = luaL_tolstring(state, argument, &size);
        text.append(piece, size);
        lua_pop(state, 1);
    }
    return text;
}

ExpectAlternative Alternative(lua_State* state, int index) {
    // lua_type, unlike lua_isstring, does not take a number for a string, so expect(5) is an
    // error.
    if (lua_type(state, index) == LUA_TSTRING) return {lua_tostring(state, index), false};
    // On success the field is popped and the stack is as it was. When the field is no string it
    // stays there, which does no harm because the error below unwinds the call.
    if (lua_istable(state, index) && lua_getfield(state, index, "plain") == LUA_TSTRING) {
        ExpectAlternative alternative{lua_tostring(state, -1), true};
        lua_pop(state, 1);
        return alternative;
    }
    luaL_error(state, "expect: a pattern is a string or plain(\"text\")");
    return {};
}

std::vector<ExpectAlternative> Alternatives(lua_State* state) {
    std::vector<ExpectAlternative> alternatives;
    // A table with a "plain" field is one alternative, any other table a list of them. Looking the
    // field up pushes a value even when it is nil.
    const bool single = lua_type(state, 1) == LUA_TSTRING ||
                        (lua_istable(state, 1) && lua_getfield(state, 1, "plain") != LUA_TNIL);
    // Pops that value under the same condition that pushed it. Left behind, it would sit at index
    // 2 when the script gave no time-out, and be read as one.
    if (lua_istable(state, 1) && lua_type(state, 1) != LUA_TSTRING) lua_pop(state, 1);
    if (single) {
        alternatives.push_back(Alternative(state, 1));
        return alternatives;
    }
    luaL_checktype(state, 1, LUA_TTABLE);
    const lua_Integer count = luaL_len(state, 1);
    for (lua_Integer position = 1; position <= count; ++position) {
        lua_geti(state, 1, position);
        alternatives.push_back(Alternative(state, lua_gettop(state)));
        lua_pop(state, 1);
    }
    // An empty list could only ever time out, so it is reported as a mistake instead.
    if (alternatives.empty()) luaL_error(state, "expect: no pattern given");
    return alternatives;
}

// An absent or nil argument gives the fallback; a number with a fraction raises an error. Accepts
// 0 up to one day, 86,400,000 ms.
lua_Integer Milliseconds(lua_State* state, int index, lua_Integer fallback, const char* what) {
    const lua_Integer value = luaL_optinteger(state, index, fallback);
    if (value < 0 || value > 24LL * 3600 * 1000) luaL_error(state, "%s: %I ms is out of range", what, value);
    return value;
}

std::optional<std::string> OptionalText(lua_State* state, const char* field) {
    std::optional<std::string> text;
    if (lua_getfield(state, 1, field) != LUA_TNIL) {
        // Numbers pass as well and are converted, so stopbits=1 arrives as "1" and 1.5 as "1.5".
        // The conversion changes the stack's copy, not the script's table.
        if (!lua_isstring(state, -1)) luaL_error(state, "settings: %s is a string", field);
        text = lua_tostring(state, -1);
    }
    lua_pop(state, 1);
    return text;
}

std::optional<int> OptionalNumber(lua_State* state, const char* field) {
    std::optional<int> number;
    if (lua_getfield(state, 1, field) != LUA_TNIL) {
        int exact = 0;
        // Takes whatever Lua can convert to an integer without loss: 9600, 9600.0 and "9600" pass,
        // 9600.5 does not. The upper bound also keeps the cast to int from overflowing.
        const lua_Integer value = lua_tointegerx(state, -1, &exact);
        if (!exact || value <= 0 || value > 100'000'000)
            luaL_error(state, "settings: %s is a whole number", field);
        number = static_cast<int>(value);
    }
    lua_pop(state, 1);
    return number;
}

} // namespace

// Replaces Lua's own print when the base library is already open; opening that library afterwards
// would put the original back.
void ScriptApi::Register(lua_State* state) {
    static const luaL_Reg functions[] = {{"send", Send},           {"expect", Expect}, {"sleep", Sleep},
                                         {"sendbreak", SendBreak}, {"dtr", Dtr},       {"rts", Rts},
                                         {"modem", Modem},         {"log", Log},       {"print", Print},
                                         {"settings", Settings},   {"exit", Exit},     {"plain", Plain},
                                         {nullptr, nullptr}};
    lua_pushglobaltable(state);
    luaL_setfuncs(state, functions, 0);
    lua_pop(state, 1);
}

int ScriptApi::Send(lua_State* state) {
    std::size_t size = 0;
    // The size comes with the pointer, so zero bytes in the script's string are sent too. The
    // pointer stays good during the call because the string remains on the stack.
    const char* bytes = luaL_checklstring(state, 1, &size);
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.Send(std::string_view(bytes, size)); });
    return 0;
}

// expect(pattern or plain(text) or a list of them, timeout_ms) -> which, before, match; on a time-out
// nil and all that arrived.
int ScriptApi::Expect(lua_State* state) {
    const std::vector<ExpectAlternative> alternatives = Alternatives(state);
    const lua_Integer timeoutMs = Milliseconds(state, 2, kDefaultExpectMs, "expect");
    ScriptEngine& engine = ScriptEngine::Of(state);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Text left unread by an earlier call has not been tried against these patterns, so the search
    // starts over.
    engine.searched_ = 0;
    for (bool first = true;; first = false) {
        {
            std::lock_guard lock(engine.mutex_);
            if (!engine.TakeIncoming()) engine.End(state, ScriptEngine::Ending::Stop);
        }
        // The first round searches even when nothing is unread, so that a pattern able to match
        // nothing succeeds at once. Later rounds search only when bytes were added.
        if (first || engine.unread_.size() > engine.searched_) {
            std::optional<ExpectMatch> match;
            Guarded(state,
                    [&] { match = FindEarliest(state, engine.unread_, engine.searched_, alternatives); });
            engine.searched_ = engine.unread_.size();
            if (match) {
                // With "ok\nlogin: " unread and the pattern "login:", begin is 3 and end is 9: the
                // script gets 1, "ok\n" and "login:", and the last space stays for the next
                // expect.
                lua_pushinteger(state, static_cast<lua_Integer>(match->which) + 1);
                lua_pushlstring(state, engine.unread_.data(), match->begin);
                lua_pushlstring(state, engine.unread_.data() + match->begin, match->end - match->begin);
                engine.unread_.erase(0, match->end);
                engine.searched_ = 0;
                return 3;
            }
        }
        // Tested after the search, so a time-out of 0 still makes one attempt and bytes that came
        // just before the deadline count. The text handed back is consumed: the next expect does
        // not see it again.
        if (Clock::now() >= deadline) {
            lua_pushnil(state);
            lua_pushlstring(state, engine.unread_.data(), engine.unread_.size());
            engine.unread_.clear();
            engine.searched_ = 0;
            return 2;
        }
        // The predicate is checked under the mutex before sleeping, so bytes that arrived during
        // the search are not missed. The lock is released at the end of the round, before the next
        // round takes the mutex again.
        std::unique_lock lock(engine.mutex_);
        engine.woken_.wait_until(lock, deadline,
                                 [&] { return engine.stopWanted_.load() || !engine.incoming_.empty(); });
    }
}

// True when the time ran out, false when a stop was asked for. Arriving bytes may wake the wait
// but do not end it, and they stay in incoming_ for a later expect.
bool ScriptApi::WaitUntil(ScriptEngine& engine, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(engine.mutex_);
    return !engine.woken_.wait_until(lock, deadline, [&] { return engine.stopWanted_.load(); });
}

int ScriptApi::Sleep(lua_State* state) {
    // Without an argument the wait is 0 ms, which still ends the script if a stop is wanted.
    const lua_Integer ms = Milliseconds(state, 1, 0, "sleep");
    ScriptEngine& engine = ScriptEngine::Of(state);
    if (!WaitUntil(engine, Clock::now() + std::chrono::milliseconds(ms)))
        engine.End(state, ScriptEngine::Ending::Stop);
    return 0;
}

int ScriptApi::SendBreak(lua_State* state) {
    const lua_Integer ms = Milliseconds(state, 1, kDefaultBreakMs, "sendbreak");
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.SetBreak(true); });
    // The outcome is only remembered here: ending the script at this point would leave the
    // function with the break still on.
    const bool slept = WaitUntil(engine, Clock::now() + std::chrono::milliseconds(ms));
    // The break ends even when the script is stopped in the middle of it.
    Guarded(state, [&] { engine.line_.SetBreak(false); });
    if (!slept) engine.End(state, ScriptEngine::Ending::Stop);
    return 0;
}

int ScriptApi::Dtr(lua_State* state) {
    // Lua's truth rule applies: nil, false or no argument switches the line off, and everything
    // else switches it on, even dtr(0).
    const bool on = lua_toboolean(state, 1);
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.SetDtr(on); });
    return 0;
}

int ScriptApi::Rts(lua_State* state) {
    // The same truth rule as in Dtr, so rts(0) switches the line on.
    const bool on = lua_toboolean(state, 1);
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.SetRts(on); });
    return 0;
}

int ScriptApi::Modem(lua_State* state) {
    ScriptEngine& engine = ScriptEngine::Of(state);
    // The four states come from one reading of the line, and the script gets them as a table of
    // booleans, a snapshot that does not follow later changes.
    const ModemLines lines = Guarded(state, [&] { return engine.line_.Modem(); });
    lua_createtable(state, 0, 4);
    for (const auto& [name, on] : {std::pair{"cts", lines.cts}, std::pair{"dsr", lines.dsr},
                                   std::pair{"ring", lines.ring}, std::pair{"rlsd", lines.rlsd}}) {
        lua_pushboolean(state, on);
        lua_setfield(state, -2, name);
    }
    return 1;
}

int ScriptApi::Log(lua_State* state) {
    const std::string text = Joined(state, " ");
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.Log(text); });
    return 0;
}

int ScriptApi::Print(lua_State* state) {
    // Tabs between the arguments, as Lua's own print has them.
    const std::string text = Joined(state, "\t");
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.Print(text); });
    return 0;
}

// settings{baud=115200, databits=8, parity="none", stopbits=1, flow="none"}
int ScriptApi::Settings(lua_State* state) {
    luaL_checktype(state, 1, LUA_TTABLE);
    static constexpr const char* kFields[] = {"baud", "databits", "parity", "stopbits", "flow"};
    // Goes through the keys first, so that a misspelt one such as baudrate=9600 raises an error
    // instead of being ignored. Popping the value leaves the key on top, where both the check and
    // the following lua_next need it.
    lua_pushnil(state);
    while (lua_next(state, 1) != 0) {
        lua_pop(state, 1);
        bool known = false;
        // The type is tested before lua_tostring, which would turn a numeric key into a string in
        // place and confuse lua_next.
        if (lua_type(state, -1) == LUA_TSTRING)
            for (const char* field : kFields)
                known = known || std::string_view(lua_tostring(state, -1)) == field;
        if (!known) luaL_error(state, "settings: unknown field %s", luaL_tolstring(state, -1, nullptr));
    }
    // Every field is read and checked before the line is touched, so a bad value changes nothing.
    // A field the script left out stays an empty optional.
    LineSettingsChange change;
    change.baudRate = OptionalNumber(state, "baud");
    change.dataBits = OptionalNumber(state, "databits");
    change.parity = OptionalText(state, "parity");
    change.stopBits = OptionalText(state, "stopbits");
    change.flow = OptionalText(state, "flow");
    ScriptEngine& engine = ScriptEngine::Of(state);
    Guarded(state, [&] { engine.line_.ApplySettings(change); });
    return 0;
}

int ScriptApi::Exit(lua_State* state) {
    ScriptEngine& engine = ScriptEngine::Of(state);
    const lua_Integer code = luaL_optinteger(state, 1, 0);
    if (code < 0 || code > 255) luaL_error(state, "exit: %I is not a status from 0 to 255", code);
    // Stored only once the range check has passed, and before End, from which control does not
    // come back here.
    engine.exitCode_ = static_cast<int>(code);
    engine.End(state, ScriptEngine::Ending::Exit);
}

int ScriptApi::Plain(lua_State* state) {
    // Besides checking, this turns a number into a string in place, so plain(42) yields
    // {plain="42"}, which passes the string test in Alternative.
    luaL_checkstring(state, 1);
    lua_createtable(state, 0, 1);
    lua_pushvalue(state, 1);
    lua_setfield(state, -2, "plain");
    return 1;
}

} // namespace automation
