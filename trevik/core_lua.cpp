// The script host: creates and boots the one Lua state, calls the scripts'
// entry points through "generic_wrap", keeps the state string across
// reloads. The engine's own print, math.random and traceback helpers are in
// core_lua_functions.cpp.
#include "trevik/core_lua.h"

#include <ctime>

#include <lua.hpp>

#include "trevik/box2d.h"
#include "trevik/core_api.h"
#include "trevik/core_glutil.h"
#include "trevik/core_layer.h"
#include "trevik/debug.h"
#include "trevik/lgl.h"
#include "trevik/version.h"

lua_State* L = nullptr;
std::string last_preserved_token;

namespace {

// Text of the error object a failed protected call left on the stack.
std::string error_text(lua_State* L, int index) {
  const char* message = lua_tostring(L, index);
  if (message) return message;
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

}  // namespace

void script_call_begin(const char* entry) {
  CHECK(lua_checkstack(L, 2));
  lua_getglobal(L, "generic_wrap");
  lua_getglobal(L, entry);
}

void script_call_end(int nargs, int nresults, ScriptFailure failure) {
  if (lua_pcall(L, nargs + 1, nresults, 0) == 0) return;
  std::string message = error_text(L, -1);
  lua_pop(L, 1);
  switch (failure) {
    case ScriptFailure::kAtBoot:
      CHECK(0, "%s", message.c_str());
    case ScriptFailure::kInMainLoop:
      LOG("Crash\n");
      [[fallthrough]];
    case ScriptFailure::kInGame:
      LOG("%s", message.c_str());
      meltdown();
      CHECK(0);
  }
  CHECK(0);
}

int adaptaload(const std::string& name) {
  int base = lua_gettop(L);
  for (const char* dir : {"data/", "trevik/"}) {
    std::string path = dir + name;
    if (luaL_loadfile(L, path.c_str()) == 0 && lua_pcall(L, 0, LUA_MULTRET, 0) == 0)
      return lua_gettop(L) - base;
    if (dir[0] == 't') {
      std::string message = error_text(L, -1);
      CHECK(0, "%s", message.c_str());
    }
    lua_settop(L, base);
  }
  return 0;
}

void meltdown() {
  script_call_begin("fuckshit");
  script_call_end(0, 1, ScriptFailure::kAtBoot);
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
    last_preserved_token = lua_tostring(L, -1);
  lua_pop(L, 1);
}

void luainit(int argc, const char** argv) {
  L = luaL_newstate();
  CHECK(L);
  luaL_openlibs(L);
  // The OpenGL binding comes right after the standard libraries.
  luaopen_lgl(L);
  lua_settop(L, 0);
  register_script_host_functions(L);
  register_engine_api(L);
  trevik_glutil_init(L);
  // The physics binding registers after the GL handles.
  trevik_box2d_init(L);

  lua_settop(L, 0);
  adaptaload("wrap.lua");
  lua_settop(L, 0);

  CHECK(lua_checkstack(L, argc + 4));
  script_call_begin("wrap_init");
  lua_pushstring(L, game_platform);
  for (int i = 0; i < argc; ++i) lua_pushstring(L, argv[i]);
  script_call_end(argc + 1, 0, ScriptFailure::kAtBoot);

  if (!last_preserved_token.empty()) {
    script_call_begin("de_fuckshit");
    lua_pushstring(L, last_preserved_token.c_str());
    script_call_end(1, 0, ScriptFailure::kAtBoot);
  }
  create_uilayer();
}

void luashutdown() {
  std::string report = Format(
      "if pepperfish_profiler then pepperfish_profiler:stop()  local outfile = "
      "io.open(\"profile_%d.txt\", \"w\") pepperfish_profiler:report(outfile) outfile:close() end",
      static_cast<int>(time(nullptr)));
  int status = luaL_dostring(L, report.c_str());
  if (status != 0) {
    std::string message = error_text(L, -1);
    CHECK(status == 0, "%s", message.c_str());
  }
  LOG("lua closing");
  lua_close(L);
  LOG("lua closed");
  L = nullptr;
  delete_uilayer();
}
