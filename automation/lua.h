#pragma once
// Lua 5.4 built as C++ (liblua5.4-c++): its errors unwind as C++ exceptions, so the destructors of
// the API's frames run when a script error passes through them.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
