#pragma once
// ScriptEngine: one Lua 5.4 script run against a line. The script gets a small API over the line
// (send, expect, sleep, sendbreak, dtr, rts, modem, log, print, settings, exit, plain) and a sandbox of
// the standard libraries: no io, no os beyond the clock, no require, no loading of files or of
// precompiled chunks; its memory is bounded by the allocator and its work by an instruction limit.
//
// Received bytes are handed in with Feed and reach the script exactly once: in what an expect
// returns (the text before a match and the match), or, when an expect times out, in the text it
// returns then.
//
// Threading: Run on the script's own thread (it returns when the script ends); Feed and Stop on any
// thread. Stop makes a running script end at its next instruction or wait, even one that catches
// errors with pcall.

#include "automation/script_line.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct lua_State;
struct lua_Debug;

namespace automation {

struct ScriptLimits {
    std::size_t memoryBytes = 64 * 1024 * 1024;
    std::uint64_t instructions = 1'000'000'000;
    // Received text kept for the script between its expects; beyond it the oldest goes.
    std::size_t unreadBytes = 16 * 1024 * 1024;
};

struct ScriptOutcome {
    enum class Kind : unsigned char { Finished, Exited, Failed, Stopped };
    Kind kind = Kind::Finished;
    int exitStatus = 0;  // 0 at the end, exit's code, 1 on an error or a stop
    std::string message; // an error's text with the script's name and line
};

class ScriptEngine {
  public:
    ScriptEngine(ScriptLine& line, ScriptLimits limits = {});
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Runs `source`, named `name` in its error messages.
    ScriptOutcome Run(std::string_view source, const std::string& name);

    void Feed(std::string_view bytes);
    void Stop();

  private:
    friend class ScriptApi; // the functions a script calls (script_api.cpp)
    enum class Ending : unsigned char { None, Exit, Stop, InstructionLimit };

    static ScriptEngine& Of(lua_State* state);
    void OpenLibraries();
    static void CountHook(lua_State* state, lua_Debug* debug);
    static void* Allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize);
    // Raises the ending's error in the script, and has it raised again at every instruction of every
    // coroutine, so that no pcall can hold it.
    [[noreturn]] void End(lua_State* state, Ending ending);
    // "name:line: " where the script ended, for its message.
    std::string Where(const std::string& name) const;
    // Script thread, with mutex_ held: moves what Feed gathered into unread_; false once a stop was
    // asked for.
    bool TakeIncoming();

    ScriptLine& line_;
    const ScriptLimits limits_;
    lua_State* state_ = nullptr;
    std::size_t memoryInUse_ = 0;
    std::uint64_t instructionsRun_ = 0;
    Ending ending_ = Ending::None;
    std::string endingWhere_; // "name:line:" where the ending was raised
    int exitCode_ = 0;

    std::mutex mutex_;
    std::condition_variable woken_; // bytes fed, or a stop
    std::string incoming_;          // fed, not yet taken by the script thread
    std::atomic<bool> stopWanted_{false};

    std::string unread_;       // script thread: received, not yet handed to the script
    std::size_t searched_ = 0; // bytes of unread_ the current expect has searched
};

} // namespace automation
