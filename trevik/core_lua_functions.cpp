// The engine's replacements and additions to the Lua standard functions:
// print into the log, math.random and math.randomseed on a lagged Fibonacci
// generator that survives reloads, toaddress, and the traceback helpers the
// scripts use in their error handling. The debug library loses the three
// calls that would let a script reach the engine's memory: getregistry,
// setmetatable that dresses a userdata as a file, and setlocal on a C
// function's level.
//
// The Lua library reports errors with longjmp, so these functions check and
// convert their arguments before building any C++ object that a Lua error
// could skip past.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <boost/random/lagged_fibonacci.hpp>
#include <lua.hpp>

#include "trevik/bind.h"
#include "trevik/core_lua.h"
#include "trevik/debug.h"

namespace {

// The seed the generator started from: the clock before main. A recorded
// session keeps it so that a replay draws the same numbers.
uint32_t& start_seed() {
  static uint32_t seed = static_cast<uint32_t>(time(nullptr));
  return seed;
}

// The generator behind math.random. It survives reloads and is seeded from
// the clock before main; math.randomseed replaces its whole state.
boost::random::lagged_fibonacci_01<double, 48, 9689, 5502>& rngstate() {
  static boost::random::lagged_fibonacci_01<double, 48, 9689, 5502> state(start_seed());
  return state;
}
const bool rng_seeded_before_main = (rngstate(), true);

// A Lua number as an integer argument: truncated, clamped to the range in
// which doubles are exact, NaN as 0. Raises the usual argument error for
// non-numbers.
lua_Integer integer_arg(lua_State* L, int index) {
  double value = luaL_checknumber(L, index);
  const double kLimit = 9007199254740992.0;  // 2^53
  if (std::isnan(value)) return 0;
  if (value > kLimit) value = kLimit;
  if (value < -kLimit) value = -kLimit;
  return static_cast<lua_Integer>(value);
}

// print(...): the tostring texts, tab-separated, logged as one line.
int engine_print(lua_State* L) {
  int n = lua_gettop(L);
  luaL_checkstack(L, 2 * n + 2, "too many arguments to 'print'");
  lua_getglobal(L, "tostring");
  int pieces = 0;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char* text = lua_tostring(L, -1);
    if (text == nullptr || lua_type(L, -1) != LUA_TSTRING)
      return luaL_error(L, "'tostring' must return a string to 'print'");
    // Each text counts up to its first zero byte.
    lua_pushstring(L, text);
    lua_remove(L, -2);
    if (i > 1) {
      lua_pushliteral(L, "\t");
      lua_insert(L, -2);
      ++pieces;
    }
    ++pieces;
  }
  if (pieces == 0) lua_pushliteral(L, "");
  else lua_concat(L, pieces);
  LOG("%s", lua_tostring(L, -1));
  return 0;
}

// toaddress(v): the value's internal address as "%p" text.
int engine_toaddress(lua_State* L) {
  if (lua_gettop(L) != 1)
    LOG("Script error: toaddress() takes exactly one value, it was given %d\n", lua_gettop(L));
  CHECK(lua_gettop(L) == 1);
  char text[64];
  snprintf(text, sizeof text, "%p", lua_topointer(L, 1));
  lua_pushstring(L, text);
  return 1;
}

// math.random: one draw first (a failing call still consumes it), then the
// standard Lua 5.1 argument rules.
int engine_random(lua_State* L) {
  double r = rngstate()();
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      lua_Integer u = integer_arg(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * static_cast<double>(u)) + 1);
      break;
    }
    case 2: {
      lua_Integer l = integer_arg(L, 1);
      lua_Integer u = integer_arg(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - static_cast<double>(l) + 1)) +
                            static_cast<double>(l));
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int engine_randomseed(lua_State* L) {
  reseed_random(integer_arg(L, 1));
  return 0;
}

// Pieces 2 to 4 of a traceback line: source, current line, function.
void push_stack_entry(lua_State* L, lua_Debug* ar) {
  lua_getinfo(L, "Snl", ar);
  lua_pushfstring(L, "%s:", ar->short_src);
  if (ar->currentline > 0) lua_pushfstring(L, "%d:", ar->currentline);
  else lua_pushliteral(L, "");
  if (*ar->namewhat != '\0') lua_pushfstring(L, " in function '%s'", ar->name);
  else if (*ar->what == 'm') lua_pushliteral(L, " in main chunk");
  else if (*ar->what == 'C' || *ar->what == 't') lua_pushliteral(L, " ?");
  else lua_pushfstring(L, " in function <%s:%d>", ar->short_src, ar->linedefined);
  lua_concat(L, 3);
}

// The frame annotation: " in frame (name)" when the level's first local slot
// holds a table whose raw "__name" is a string; otherwise the empty string.
void push_frame_annotation(lua_State* L, lua_Debug* ar) {
  const char* local = lua_getlocal(L, ar, 1);
  if (local == nullptr) {
    lua_pushliteral(L, "");
    return;
  }
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_pushliteral(L, "__name");
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TSTRING) {
      lua_pushfstring(L, " in frame (%s)", lua_tostring(L, -1));
      lua_replace(L, -3);
      lua_pop(L, 1);
      return;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "");
}

}  // namespace

uint32_t random_start_seed() { return start_seed(); }

void reseed_random(long long seed) {
  uint32_t value = static_cast<uint32_t>(seed);
  // The seeding generator works modulo 2^31 - 1 and has no state for 0.
  if (value % 2147483647u == 0) value = 1;
  rngstate().seed(value);
}

int debugstack_annotated(lua_State* L) {
  // The first 12 levels, then, when more than 10 further levels exist, a gap
  // and only the last 10.
  const int kFirstLevels = 12, kLastLevels = 10;
  lua_Debug ar;
  int depth = 0;
  while (lua_getstack(L, depth + 1, &ar)) ++depth;
  int base = lua_gettop(L);
  lua_pushliteral(L, "stack traceback:");
  for (int level = 1; level <= depth; ++level) {
    if (level == kFirstLevels + 1 && depth - kFirstLevels > kLastLevels) {
      lua_pushliteral(L, "\n\t...");
      level = depth - kLastLevels + 1;
    }
    lua_getstack(L, level, &ar);
    luaL_checkstack(L, 8, "traceback too deep");
    lua_pushliteral(L, "\n\t");
    push_stack_entry(L, &ar);
    push_frame_annotation(L, &ar);
    lua_concat(L, lua_gettop(L) - base);
  }
  lua_concat(L, lua_gettop(L) - base);
  return 1;
}

int get_stack_entry(lua_State* L) {
  lua_Integer wide_level = integer_arg(L, 1);
  int level = wide_level < 0 ? -1 : wide_level > INT32_MAX ? INT32_MAX : static_cast<int>(wide_level);
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar))
    LOG("Script error: get_stack_entry(%lld) is beyond the script's call stack\n",
        static_cast<long long>(wide_level));
  CHECK(lua_getstack(L, level, &ar));
  push_stack_entry(L, &ar);
  return 1;
}

namespace {

// The registry holds the engine's own objects (the bound classes'
// metatables, the references the engine keeps); a script that replaced one
// of them could make the engine misread memory.
int engine_debug_getregistry(lua_State* L) {
  return luaL_error(L, "debug.getregistry is not available to games: the registry holds the engine's own objects");
}

// debug.setmetatable, except that no userdata may be dressed as an open
// file: the io library reads any userdata wearing that metatable as its own
// file block.
int engine_debug_setmetatable(lua_State* L) {
  if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TTABLE) {
    const int top = lua_gettop(L);
    luaL_getmetatable(L, LUA_FILEHANDLE);
    const bool makes_file = lua_rawequal(L, -1, 2);
    const bool was_file = lua_getmetatable(L, 1) && lua_rawequal(L, -1, top + 1);
    lua_settop(L, top);
    if (makes_file && !was_file)
      return luaL_error(L, "debug.setmetatable cannot make a userdata into a file");
  }
  return bind::CallGuardedOriginal(L);
}

// debug.setlocal, except on a C function's level: its stack slots are the
// engine's working values, not variables.
int engine_debug_setlocal(lua_State* L) {
  lua_State* thread = lua_isthread(L, 1) ? lua_tothread(L, 1) : L;
  const int level_arg = thread == L ? 1 : 2;
  if (lua_type(L, level_arg) == LUA_TNUMBER) {
    lua_Debug ar;
    const double level = lua_tonumber(L, level_arg);
    if (level >= 0 && level < 1e6 && lua_getstack(thread, static_cast<int>(level), &ar) &&
        lua_getinfo(thread, "S", &ar) && ar.what[0] == 'C') {
      return luaL_error(L, "debug.setlocal cannot change the locals of a C function");
    }
    // Forwarded through this function, the library counts one level more.
    if (thread == L) {
      lua_pushnumber(L, level + 1);
      lua_replace(L, level_arg);
    }
  }
  return bind::CallGuardedOriginal(L);
}

}  // namespace

void register_script_host_functions(lua_State* L) {
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, engine_debug_getregistry);
    lua_setfield(L, -2, "getregistry");
  }
  lua_pop(L, 1);
  bind::GuardLibraryFunction(L, "debug", "setmetatable", engine_debug_setmetatable);
  bind::GuardLibraryFunction(L, "debug", "setlocal", engine_debug_setlocal);

  lua_register(L, "print", engine_print);
  lua_register(L, "toaddress", engine_toaddress);
  lua_getglobal(L, "math");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, engine_random);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, engine_randomseed);
    lua_setfield(L, -2, "randomseed");
  }
  lua_pop(L, 1);
}

