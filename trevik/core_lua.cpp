// The script host: creates and boots the one Lua state, calls the scripts'
// entry points through "generic_wrap", keeps the state string across
// reloads. The engine's own print, math.random and traceback helpers are in
// core_lua_functions.cpp.
#include "trevik/core_lua.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include <epoxy/gl.h>
#include <lua.hpp>

#include "Orbo/OpenGl.h"
#include "trevik/box2d.h"
#include "trevik/core_api.h"
#include "trevik/core_glutil.h"
#include "trevik/core_layer.h"
#include "trevik/debug.h"
#include "trevik/debug_911_on.h"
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

// The traceback of the last failed script call, taken by the message
// handler while the failing stack still exists.
std::string last_traceback;

// Message handler of every protected call into the scripts: notes the
// traceback and leaves the error object as it is, so the message the
// engine logs is the script's own.
int note_traceback(lua_State* L) {
  lua_settop(L, 1);
  if (lua_checkstack(L, 4)) {
    lua_pushcfunction(L, debugstack_annotated);
    if (lua_pcall(L, 0, 1, 0) == 0 && lua_isstring(L, -1)) {
      last_traceback = lua_tostring(L, -1);
      // Its first level is this handler.
      const std::string own = "\n\t[C]: ?";
      size_t at = last_traceback.find(own);
      if (at != std::string::npos) last_traceback.erase(at, own.size());
    }
  }
  lua_settop(L, 1);
  return 1;
}

// A protected call of the function below the nargs arguments with the
// traceback handler; on failure the error object is left on the stack.
int traced_pcall(lua_State* L, int nargs, int nresults) {
  int handler = lua_gettop(L) - nargs;
  lua_pushcfunction(L, note_traceback);
  lua_insert(L, handler);
  last_traceback.clear();
  int status = lua_pcall(L, nargs, nresults, handler);
  lua_remove(L, handler);
  return status;
}

// Points the crash report at the script: the file and line that start a Lua
// message ("data/wrap.lua:12: ..."), the message and its traceback first.
void report_script_error(const std::string& message) {
  std::string file;
  int line = 0;
  for (size_t colon = message.find(':'); colon != std::string::npos;
       colon = message.find(':', colon + 1)) {
    size_t digits = colon + 1;
    while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9') ++digits;
    if (digits > colon + 1 && digits < message.size() && message[digits] == ':') {
      file = message.substr(0, colon);
      line = atoi(message.c_str() + colon + 1);
      break;
    }
  }
  setFailureSummary(file, line, message + "\n" + last_traceback);
}

const char* current_entry = "";

// The engine draws and uploads after every script call, so a primitive or a
// display list the script left open (a missing gl.End or gl.EndList, an
// error in between, a coroutine or finalizer that stopped inside one) is
// ended here; otherwise the engine's drawing would land in the script's list
// or be refused. Each is said once per run: a game that does it every frame
// would fill the log.
void end_open_primitive(const char* entry) {
  static bool said_primitive = false, said_list = false;
  if (lgl::ClosePrimitive() && !said_primitive) {
    said_primitive = true;
    LOG("A script left gl.Begin open (in %s); the engine ended it with gl.End\n", entry);
  }
  if (!lgl::CloseList() || said_list) return;
  said_list = true;
  LOG("A script left gl.NewList open (in %s); the engine ended it with gl.EndList\n", entry);
}

}  // namespace

void script_call_begin(const char* entry) {
  current_entry = entry;
  CHECK(lua_checkstack(L, 2));
  lua_getglobal(L, "generic_wrap");
  lua_getglobal(L, entry);
}

void script_call_end(int nargs, int nresults, ScriptFailure failure) {
  int status = traced_pcall(L, nargs + 1, nresults);
  end_open_primitive(current_entry);
  if (status == 0) return;
  std::string message = error_text(L, -1);
  lua_pop(L, 1);
  report_script_error(message);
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
    // Falling back is for a game without the file. A game's own file that
    // fails reports its own error; the engine's copy would only hide it.
    bool last_chance = dir[0] == 't' || access(path.c_str(), F_OK) == 0;
    last_traceback.clear();
    int status = luaL_loadfile(L, path.c_str());
    if (status == 0) status = traced_pcall(L, 0, LUA_MULTRET);
    if (status == 0) return lua_gettop(L) - base;
    if (last_chance) {
      std::string message = error_text(L, -1);
      report_script_error(message);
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
  lgl::SetContextQuery(&GlDataManager::IsContextLive);
  lua_settop(L, 0);
  register_script_host_functions(L);
  register_engine_api(L);
  trevik_glutil_init(L);
  // The physics binding registers after the GL handles.
  trevik_box2d_init(L);

  lua_settop(L, 0);
  adaptaload("wrap.lua");
  end_open_primitive("wrap.lua");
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
  end_open_primitive("a finalizer");
  lgl::ResetForReload();  // nothing of the closed state stays in the gl module
  LOG("lua closed");
  L = nullptr;
  delete_uilayer();
}
