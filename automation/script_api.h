#pragma once
// The functions a script calls, set as globals of its state. Internal to the engine.

#include <chrono>

struct lua_State;

namespace automation {

class ScriptEngine;

class ScriptApi {
  public:
    static void Register(lua_State* state);

  private:
    // Waits until the deadline or a stop; false on a stop.
    static bool WaitUntil(ScriptEngine& engine, std::chrono::steady_clock::time_point deadline);
    static int Send(lua_State* state);
    static int Expect(lua_State* state);
    static int Sleep(lua_State* state);
    static int SendBreak(lua_State* state);
    static int Dtr(lua_State* state);
    static int Rts(lua_State* state);
    static int Modem(lua_State* state);
    static int Log(lua_State* state);
    static int Print(lua_State* state);
    static int Settings(lua_State* state);
    static int Exit(lua_State* state);
    static int Plain(lua_State* state);
};

} // namespace automation
