// The script host: creates and boots the one Lua state, calls the scripts'
// entry points through "generic_wrap", keeps the state string across
// reloads. The engine's own print, math.random and traceback helpers are in
// core_lua_functions.cpp.
#include "trevik/core_lua.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include <epoxy/gl.h>
#include <lua.hpp>

#include "Orbo/OpenGl.h"
#include "trevik/box2d.h"
#include "trevik/core.h"
#include "trevik/core_api.h"
#include "trevik/core_glutil.h"
#include "trevik/core_layer.h"
#include "trevik/debug.h"
#include "trevik/debug_911_on.h"
#include "trevik/devmode.h"
#include "trevik/lgl.h"
#include "trevik/version.h"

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

// Where a script error happened: the position that starts a Lua message
// ("data/wrap.lua:12: ..."); else, for errors raised by a C function (the gl
// members) without one, the first script line after the first C level of
// the tracebacks the message carries or the handler noted.
bool error_position(const std::string& message, std::string* file, int* line) {
  auto position_at = [&](const std::string& text, size_t at) {
    size_t colon = at;
    while (colon < text.size() && text[colon] != ':' && text[colon] != '\n' && text[colon] != ' ' &&
           text[colon] != '\t')
      ++colon;
    if (colon == at || colon >= text.size() || text[colon] != ':') return false;
    size_t digits = colon + 1;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == colon + 1 || digits >= text.size() || text[digits] != ':') return false;
    *file = text.substr(at, colon - at);
    *line = atoi(text.c_str() + colon + 1);
    return true;
  };
  if (position_at(message, 0)) return true;
  for (const std::string* text : {&message, const_cast<const std::string*>(&last_traceback)}) {
    size_t c_level = text->find("\n\t[C]:");
    while (c_level != std::string::npos) {
      size_t next = text->find("\n\t", c_level + 2);
      if (next == std::string::npos) break;
      if (text->compare(next, 5, "\n\t[C]") != 0 && position_at(*text, next + 2)) return true;
      c_level = next;
    }
  }
  return false;
}

// Points the crash report at the script: its file and line, the message and
// its traceback first.
void report_script_error(const std::string& message) {
  std::string file;
  int line = 0;
  error_position(message, &file, &line);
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

bool broken = false;
bool melting_after_error = false;
ScriptError broken_error;

}  // namespace

// Development mode: the scripts stay broken until the next reload; the
// first error is the one shown (what follows is usually its consequence).
void enter_broken_state(const char* entry, const std::string& message) {
  if (broken || melting_after_error) {
    LOG("Script error (while showing an earlier one), in %s: %s", entry, message.c_str());
    return;
  }
  broken = true;
  broken_error = ScriptError();
  broken_error.message = message;
  broken_error.traceback = last_traceback;
  broken_error.entry = entry;
  error_position(message, &broken_error.file, &broken_error.line);
  capture_last_frame();
  LOG("Script error: %s:%d (in %s), the error screen shows it until a reload\n%s\n%s",
      broken_error.file.c_str(), broken_error.line, entry, message.c_str(), last_traceback.c_str());
}

void leave_broken_state() {
  broken = false;
  forget_last_frame();
}

namespace {

// The innermost thread running a script call: L, or the coroutine that
// L's running coroutine.resume (or coroutine.wrap function) runs, and so
// on down. A thread counts as running while it has levels and is not
// suspended.
lua_State* running_thread(lua_State* S) {
  for (int depth = 0; depth < 200; ++depth) {
    lua_Debug ar;
    if (!lua_getstack(S, 0, &ar) || !lua_checkstack(S, 3)) return S;
    lua_State* inner = nullptr;
    int top = lua_gettop(S);
    if (lua_getinfo(S, "f", &ar) && lua_iscfunction(S, -1)) {
      if (lua_getupvalue(S, -1, 1) && lua_isthread(S, -1)) inner = lua_tothread(S, -1);
      lua_settop(S, top + 1);
      if (!inner && lua_getlocal(S, &ar, 1) && lua_isthread(S, -1)) inner = lua_tothread(S, -1);
    }
    lua_settop(S, top);
    lua_Debug inner_ar;
    if (!inner || inner == S || lua_status(inner) != 0 || !lua_getstack(inner, 0, &inner_ar))
      return S;
    S = inner;
  }
  return S;
}

// lua_cpcall's function: the annotated traceback from the level below it
// into the string its argument points at.
int traceback_into(lua_State* S) {
  std::string* out = static_cast<std::string*>(lua_touserdata(S, 1));
  lua_settop(S, 0);
  debugstack_annotated(S);
  if (lua_isstring(S, -1)) out->assign(lua_tostring(S, -1), lua_objlen(S, -1));
  return 0;
}

// The failure path's hook: names the script line a failing engine check or
// assertion was called from.
void log_running_script(const char* file, int line, const char* condition) {
  if (L == nullptr) return;
  lua_State* S = running_thread(L);
  lua_Debug ar;
  std::string script;
  int script_line = 0;
  for (int level = 0; lua_getstack(S, level, &ar); ++level) {
    if (lua_getinfo(S, "Sl", &ar) && ar.currentline > 0) {
      script = ar.short_src;
      script_line = ar.currentline;
      break;
    }
  }
  if (script.empty()) return;
  std::string traceback;
  lua_cpcall(S, traceback_into, &traceback);
  LOG("Script error: %s:%d\n%s", script.c_str(), script_line, traceback.c_str());
  setFailureSummary(script, script_line,
                    Format("%s:%d: Error at %s:%d - %s\n%s", script.c_str(), script_line, file,
                           line, condition, traceback.c_str()));
}

// A message raised by a C function (a gl member) carries no script
// position: the script line it was called from gets a line of its own.
void log_position_if_unnamed(const std::string& message) {
  std::string file;
  int line = 0;
  if (!error_position(message, &file, &line) || message.compare(0, file.size(), file) == 0) return;
  LOG("Script error: %s:%d", file.c_str(), line);
}

// The handled failure of an entry-point call, its message on the stack top.
bool call_failed(const char* entry, ScriptFailure failure) {
  std::string message = error_text(L, -1);
  lua_pop(L, 1);
  if (dev_mode()) {
    enter_broken_state(entry, message);
    // The scripts still hand over their state, as on the way to the crash;
    // an error in there is only logged.
    if (failure != ScriptFailure::kAtBoot) {
      broken = false;
      melting_after_error = true;
      meltdown();
      melting_after_error = false;
      broken = true;
    }
    return false;
  }
  report_script_error(message);
  switch (failure) {
    case ScriptFailure::kAtBoot:
      log_position_if_unnamed(message);
      CHECK(0, "%s", message.c_str());
      return false;
    case ScriptFailure::kInMainLoop:
      LOG("Crash\n");
      [[fallthrough]];
    case ScriptFailure::kInGame:
      LOG("%s", message.c_str());
      log_position_if_unnamed(message);
      meltdown();
      CHECK(0);
  }
  CHECK(0);
  return false;
}

}  // namespace

const char* const kEntryPoints[7] = {"wrap_init", "de_fuckshit", "UI_Loop", "gcstep",
                                     "render",    "UI_Key",      "fuckshit"};

void ScriptArg::Push(lua_State* L) const {
  if (text_ == nullptr)
    lua_pushnumber(L, number_);
  else if (size_ == static_cast<size_t>(-1))
    lua_pushstring(L, text_);
  else
    lua_pushlstring(L, text_, size_);
}

bool script_broken() { return broken; }

const ScriptError& script_error() { return broken_error; }

bool call_entry_point(const char* entry, ScriptFailure failure,
                      std::initializer_list<ScriptArg> args, ScriptResult* result) {
  return call_entry_point(entry, failure, args.begin(), args.size(), result);
}

bool call_entry_point(const char* entry, ScriptFailure failure, const ScriptArg* args, size_t nargs,
                      ScriptResult* result) {
  if (result) *result = ScriptResult();
  if (broken) return false;
  current_entry = entry;
  CHECK(lua_checkstack(L, static_cast<int>(nargs) + 4));
  const int base = lua_gettop(L);
  lua_getglobal(L, entry);
  if (lua_isnil(L, -1)) {
    lua_settop(L, base);
    return true;
  }
  if (!lua_isfunction(L, -1)) {
    lua_pushfstring(L, "the entry point '%s' is a %s value, not a function", entry,
                    luaL_typename(L, -1));
    lua_remove(L, -2);
    last_traceback.clear();
    return call_failed(entry, failure);
  }
  lua_getglobal(L, "generic_wrap");
  lua_insert(L, -2);
  // The engine's own drawing may have left a flag; the scripts' gl members
  // report only their own.
  if (dev_mode()) lgl::ClearErrors();
  for (size_t i = 0; i < nargs; ++i) args[i].Push(L);
  int status = traced_pcall(L, static_cast<int>(nargs) + 1, 1);
  end_open_primitive(entry);
  if (status != 0) return call_failed(entry, failure);
  if (result) {
    result->type = lua_type(L, -1);
    if (result->type == LUA_TBOOLEAN) result->boolean = lua_toboolean(L, -1);
    size_t size = 0;
    const char* text = nullptr;
    if (result->type == LUA_TSTRING || result->type == LUA_TNUMBER)
      text = lua_tolstring(L, -1, &size);
    if (text) result->text.assign(text, size);
  }
  lua_settop(L, base);
  return true;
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
      if (dev_mode()) {
        lua_settop(L, base);
        enter_broken_state(name.c_str(), message);
        return 0;
      }
      report_script_error(message);
      CHECK(0, "%s", message.c_str());
    }
    lua_settop(L, base);
  }
  return 0;
}

void meltdown() {
  ScriptResult token;
  if (!call_entry_point("fuckshit", ScriptFailure::kAtBoot, {}, &token)) return;
  // The text up to its first zero byte, as a C string would carry it.
  if (token.type == LUA_TSTRING || token.type == LUA_TNUMBER)
    last_preserved_token = token.text.c_str();
}

void raiseScriptCheck(lua_State* Ls, const char* file, int line, const char* condition) {
  luaL_where(Ls, 1);
  lua_pushfstring(Ls, "Error at %s:%d - %s", file, line, condition);
  lua_concat(Ls, 2);
  lua_error(Ls);
  std::abort();  // lua_error does not return
}

namespace {

// One line naming the entry points the game leaves out (they are skipped).
void log_missing_entry_points() {
  std::string missing;
  for (const char* entry : kEntryPoints) {
    lua_getglobal(L, entry);
    if (lua_isnil(L, -1)) missing += std::string(missing.empty() ? "" : ", ") + entry;
    lua_pop(L, 1);
  }
  if (!missing.empty())
    LOG("The game does not define these entry points, so they are skipped: %s", missing.c_str());
}

}  // namespace

void luainit(int argc, const char** argv) {
  L = luaL_newstate();
  CHECK(L);
  setScriptContextHook(&log_running_script);
  luaL_openlibs(L);
  // The OpenGL binding comes right after the standard libraries.
  lgl::SetReportErrors(dev_mode());
  luaopen_lgl(L);
  lgl::SetContextQuery(&GlDataManager::IsContextLive);
  lua_settop(L, 0);
  register_script_host_functions(L);
  register_engine_api(L);
  trevik_glutil_init(L);
  // The physics binding registers after the GL handles.
  trevik_box2d_init(L);

  lua_settop(L, 0);
  leave_broken_state();
  adaptaload("wrap.lua");
  end_open_primitive("wrap.lua");
  lua_settop(L, 0);
  if (!broken) log_missing_entry_points();

  std::vector<ScriptArg> args;
  args.reserve(argc + 1);
  args.emplace_back(game_platform);
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  call_entry_point("wrap_init", ScriptFailure::kAtBoot, args.data(), args.size(), nullptr);

  if (!last_preserved_token.empty())
    call_entry_point("de_fuckshit", ScriptFailure::kAtBoot, {last_preserved_token}, nullptr);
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
