// The script's state: its allocator, its libraries and its hook. The API lives in script_api.cpp.
#include "automation/script_engine.h"

#include "automation/lua.h"
#include "automation/script_api.h"

#include <cstdlib>
#include <exception>
#include <utility>

namespace automation {

namespace {

constexpr int kHookEvery = 1000; // instructions between two looks at the stop and the limit

// load() as the script gets it: text only, so no precompiled chunk can be run.
int LoadText(lua_State* state) {
    // The count is taken before lua_settop pads the list with nils, as afterwards a missing
    // environment and a nil one look alike. load(s, n, "t", nil) passes the nil on; load(s) passes
    // three arguments and gets the globals.
    const int given = lua_gettop(state);
    lua_settop(state, 4);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    lua_pushvalue(state, 2);
    lua_pushliteral(state, "t");
    if (given >= 4) lua_pushvalue(state, 4); // an environment given as nil is still given
    lua_call(state, given >= 4 ? 4 : 3, LUA_MULTRET);
    // Slots 1 to 4 still hold the padded arguments; whatever lies above them is what load
    // returned.
    return lua_gettop(state) - 4;
}

// "name:line: " of the innermost function of the script that is running, or "" when none is.
std::string ScriptWhere(lua_State* state) {
    lua_Debug frame;
    for (int level = 0; lua_getstack(state, level, &frame); ++level) {
        lua_getinfo(state, "Sl", &frame);
        // A C function has currentline -1, so an ending raised inside an API call is placed at the
        // script line that made the call, as in "login.lua:12: ".
        if (frame.currentline > 0)
            return std::string(frame.short_src) + ":" + std::to_string(frame.currentline) + ": ";
    }
    return {};
}

void OpenLibrary(lua_State* state, const char* name, lua_CFunction open) {
    luaL_requiref(state, name, open, 1);
    lua_pop(state, 1);
}

} // namespace

ScriptEngine::ScriptEngine(ScriptLine& line, ScriptLimits limits) : line_(line), limits_(limits) {
    state_ = lua_newstate(&ScriptEngine::Allocate, this);
    if (!state_) throw std::bad_alloc();
    *static_cast<ScriptEngine**>(lua_getextraspace(state_)) = this;
    OpenLibraries();
    ScriptApi::Register(state_);
    // A new coroutine inherits this hook and gets a copy of the extra space, so CountHook also
    // runs for code in coroutines and Of finds the engine from there.
    lua_sethook(state_, &ScriptEngine::CountHook, LUA_MASKCOUNT, kHookEvery);
}

ScriptEngine::~ScriptEngine() {
    lua_close(state_);
}

void ScriptEngine::OpenLibraries() {
    OpenLibrary(state_, LUA_GNAME, luaopen_base);
    OpenLibrary(state_, LUA_STRLIBNAME, luaopen_string);
    OpenLibrary(state_, LUA_TABLIBNAME, luaopen_table);
    OpenLibrary(state_, LUA_MATHLIBNAME, luaopen_math);
    OpenLibrary(state_, LUA_UTF8LIBNAME, luaopen_utf8);
    OpenLibrary(state_, LUA_COLIBNAME, luaopen_coroutine);
    // Files reach a script only through what the API gives it.
    for (const char* name : {"dofile", "loadfile"}) {
        lua_pushnil(state_);
        lua_setglobal(state_, name);
    }
    lua_getglobal(state_, "load");
    lua_pushcclosure(state_, LoadText, 1);
    lua_setglobal(state_, "load");
    // Of os, the clock and the calendar only: no processes, files or environment.
    luaL_requiref(state_, LUA_OSLIBNAME, luaopen_os, 0);
    // The 0 above keeps the full table out of the globals. It lies below the new one, so -2 is the
    // full table in lua_getfield and, once the value is pushed, the new one in lua_setfield.
    lua_newtable(state_);
    for (const char* name : {"clock", "date", "difftime", "time"}) {
        lua_getfield(state_, -2, name);
        lua_setfield(state_, -2, name);
    }
    lua_setglobal(state_, LUA_OSLIBNAME);
    lua_pop(state_, 1);
}

void* ScriptEngine::Allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize) {
    auto& engine = *static_cast<ScriptEngine*>(self);
    if (!block) oldSize = 0; // then it names the kind of object, not a size
    if (newSize == 0) {
        std::free(block);
        engine.memoryInUse_ -= oldSize;
        return nullptr;
    }
    // Compares the growth with what is left, so no sum can overflow. With a limit of 1000 and 900
    // in use, growing a block from 50 to 150 passes and to 151 is refused; Lua then collects
    // garbage and tries again before it reports LUA_ERRMEM.
    if (newSize > oldSize && newSize - oldSize > engine.limits_.memoryBytes - engine.memoryInUse_)
        return nullptr;
    void* moved = std::realloc(block, newSize);
    // When realloc fails the old block stays alive, so the count must stay too.
    if (moved) engine.memoryInUse_ = engine.memoryInUse_ - oldSize + newSize;
    return moved;
}

void ScriptEngine::CountHook(lua_State* state, lua_Debug*) {
    ScriptEngine& engine = Of(state);
    engine.instructionsRun_ += kHookEvery;
    // Comes first, so that a script whose pcall caught the ending's error meets the same ending
    // again.
    if (engine.ending_ != Ending::None) engine.End(state, engine.ending_);
    if (engine.stopWanted_.load()) engine.End(state, Ending::Stop);
    if (engine.instructionsRun_ > engine.limits_.instructions) engine.End(state, Ending::InstructionLimit);
}

void ScriptEngine::End(lua_State* state, Ending ending) {
    if (ending_ == Ending::None) {
        ending_ = ending;
        endingWhere_ = ScriptWhere(state);
    }
    // A hook belongs to one coroutine, so the running one and the main one are both set to call
    // CountHook at every instruction.
    lua_sethook(state, &ScriptEngine::CountHook, LUA_MASKCOUNT, 1);
    lua_sethook(state_, &ScriptEngine::CountHook, LUA_MASKCOUNT, 1);
    // Run looks at ending_ before the status, so this text does not reach the outcome.
    lua_pushliteral(state, "the script is ending");
    lua_error(state);
    std::terminate(); // not reached: lua_error raises
}

void ScriptEngine::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard lock(mutex_);
        incoming_.append(bytes);
        if (incoming_.size() > limits_.unreadBytes)
            incoming_.erase(0, incoming_.size() - limits_.unreadBytes);
    }
    woken_.notify_all();
}

void ScriptEngine::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Atomic because CountHook reads it without the mutex. It is still set under the mutex, so
        // that a thread that checks it there and then waits on woken_ cannot miss the notification
        // in between.
        stopWanted_.store(true);
    }
    woken_.notify_all();
}

bool ScriptEngine::TakeIncoming() {
    if (!incoming_.empty()) {
        unread_.append(incoming_);
        incoming_.clear();
        if (unread_.size() > limits_.unreadBytes) {
            const std::size_t dropped = unread_.size() - limits_.unreadBytes;
            unread_.erase(0, dropped);
            // searched_ is an offset into unread_ and moves with its front: 500 searched and 200
            // dropped leaves 300, 800 dropped leaves 0.
            searched_ = searched_ > dropped ? searched_ - dropped : 0;
        }
    }
    return !stopWanted_.load();
}

std::string ScriptEngine::Where(const std::string& name) const {
    return endingWhere_.empty() ? name + ": " : endingWhere_;
}

ScriptOutcome ScriptEngine::Run(std::string_view source, const std::string& name) {
    ScriptOutcome outcome;
    // The "@" marks the name as a file's, so Lua's messages begin with "name:line:" and not with
    // [string "..."].
    const std::string chunkName = "@" + name;
    int status = luaL_loadbufferx(state_, source.data(), source.size(), chunkName.c_str(), "t");
    if (status == LUA_OK) status = lua_pcall(state_, 0, 0, 0);
    // An ending reaches lua_pcall as an ordinary error, so it is looked at before the status;
    // otherwise an exit would count as a failure.
    switch (ending_) {
    case Ending::Exit:
        return {ScriptOutcome::Kind::Exited, exitCode_, {}};
    case Ending::Stop:
        return {ScriptOutcome::Kind::Stopped, 1, Where(name) + "stopped"};
    case Ending::InstructionLimit:
        return {ScriptOutcome::Kind::Failed, 1,
                Where(name) + "stopped after " + std::to_string(limits_.instructions) + " instructions"};
    case Ending::None:
        break;
    }
    if (status == LUA_OK) return outcome;
    outcome.kind = ScriptOutcome::Kind::Failed;
    outcome.exitStatus = 1;
    if (status == LUA_ERRMEM)
        outcome.message = name + ": out of memory (a script may use " +
                          std::to_string(limits_.memoryBytes / (1024 * 1024)) + " MiB)";
    else if (const char* message = lua_tostring(state_, -1))
        outcome.message = message;
    else
        outcome.message = name + ": error object is a " + luaL_typename(state_, -1) + " value";
    lua_settop(state_, 0);
    return outcome;
}

ScriptEngine& ScriptEngine::Of(lua_State* state) {
    return **static_cast<ScriptEngine**>(lua_getextraspace(state));
}

} // namespace automation
