// Running Lua text in a test's own state: a chunk for its effect, or an
// expression for its value as text.
#ifndef TESTS_SUPPORT_LUASCRIPT_H
#define TESTS_SUPPORT_LUASCRIPT_H

#include <string>

struct lua_State;

// Runs a chunk; "" when it ran, else the error message (a load error's
// message starts with "load error: "). The stack is left as it was.
std::string LuaRun(lua_State* L, const std::string& code);

// tostring of the expression's first value, or "error: <message>" when the
// expression cannot be evaluated. Sets the global `result` on the way.
std::string LuaEval(lua_State* L, const std::string& expression);

#endif  // TESTS_SUPPORT_LUASCRIPT_H
