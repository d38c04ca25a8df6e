/*
 * Runs Lua text against the caller's state, turning errors into returned text and leaving the
 * stack as it was.
 */
#include "tests/support/LuaScript.h"

#include <lua.hpp>

namespace {

// The error value on top of the stack as text, popped.
std::string PopError(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  // An error value that is not a string or a number gives a fixed placeholder.
  std::string message = text ? text : "(non-string error)";
  lua_pop(L, 1);
  return message;
}

}  // namespace

std::string LuaRun(lua_State* L, const std::string& code) {
  if (luaL_loadstring(L, code.c_str()) != 0) return "load error: " + PopError(L);
  if (lua_pcall(L, 0, 0, 0) != 0) return PopError(L);
  return "";
}

std::string LuaEval(lua_State* L, const std::string& expression) {
  // Example: "1 + 2" runs "result = tostring(1 + 2)" and returns "3".
  std::string error = LuaRun(L, "result = tostring(" + expression + ")");
  if (!error.empty()) return "error: " + error;
  lua_getglobal(L, "result");
  const char* text = lua_tostring(L, -1);
  std::string value = text ? text : "(not text)";
  lua_pop(L, 1);
  return value;
}
