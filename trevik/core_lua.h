// The script host: the one Lua state, the boot of "wrap.lua", the engine's
// call convention into the scripts and the state string kept across reloads.
//
// Every call into the scripts goes through the script function
// "generic_wrap": the engine pushes "generic_wrap", then the entry point's
// function, then the arguments, and makes one protected call
// (call_entry_point). A failed call is fatal, except in development mode.
#ifndef TREVIK_CORE_LUA_H
#define TREVIK_CORE_LUA_H

#include <cstddef>
#include <initializer_list>
#include <string>

struct lua_State;

// The one Lua state; null between luashutdown and the next luainit. In the
// engine state (trevik/core_state.h).
extern lua_State*& L;

// The state string the scripts handed over at the last meltdown; survives
// luashutdown and is handed to "de_fuckshit" after the next boot. In the
// engine state (trevik/core_state.h).
extern std::string& last_preserved_token;

// Creates the Lua state, registers the script interface, runs "wrap.lua",
// calls "wrap_init" (and "de_fuckshit" when a token is kept) and creates the
// scripts' UI layer. Any script failure ends the program.
void luainit(int argc, const char** argv);

// Runs the script-side profiler report, closes the Lua state (script-owned
// objects are queued or released now) and deletes the UI layer.
void luashutdown();

// Asks the scripts ("fuckshit") for the state string to keep; a string or
// number result replaces last_preserved_token, anything else leaves it.
void meltdown();

// What happens when a protected call into the scripts fails (outside
// development mode; in development mode every failure shows the error
// screen instead, see script_broken).
enum class ScriptFailure {
  // Boot, reload and meltdown: the engine check "0" with the Lua message.
  kAtBoot,
  // "render" and "UI_Key": log the message, meltdown, then the check "0".
  kInGame,
  // "UI_Loop" and "gcstep": as kInGame, preceded by the line "Crash\n".
  kInMainLoop,
};

// One argument of an entry-point call: a number or a string. It only points
// at a string, which must outlive the call.
class ScriptArg {
 public:
  ScriptArg(double number) : number_(number) {}
  ScriptArg(int number) : number_(number) {}
  ScriptArg(const char* text) : text_(text) {}
  ScriptArg(const std::string& text) : text_(text.c_str()), size_(text.size()) {}
  void Push(lua_State* L) const;

 private:
  double number_ = 0;
  const char* text_ = nullptr;
  size_t size_ = static_cast<size_t>(-1);  // -1: up to the zero byte
};

// The first result of an entry-point call.
struct ScriptResult {
  int type = -1;         // its Lua type (LUA_TNIL, ...); -1 when there was none
  bool boolean = false;  // its value when it is a boolean
  std::string text;      // its text when it is a string or a number
};

// Calls the entry point `entry` through "generic_wrap" with the arguments,
// in one protected call; the first result goes to *result when asked.
// An entry point the game does not define (nil) is skipped, except
// "generic_wrap" itself; any other value that is not a function is a script
// error naming the entry point. Returns true when the call ran or was
// skipped. A failure ends the program as `failure` says, or, in development
// mode, shows the error screen and returns false.
bool call_entry_point(const char* entry, ScriptFailure failure,
                      std::initializer_list<ScriptArg> args = {}, ScriptResult* result = nullptr);
bool call_entry_point(const char* entry, ScriptFailure failure, const ScriptArg* args, size_t nargs,
                      ScriptResult* result);

// Never change: the entry point names (every game defines them).
// The entry points the engine calls besides "generic_wrap", in the order
// the boot's line about missing ones names them.
extern const char* const kEntryPoints[7];

// Development mode: a script error at boot, at reload or in an entry point
// leaves the scripts broken until the next reload instead of ending the
// program; the engine then calls no entry point and the UI layer shows the
// error screen.
struct ScriptError {
  std::string message;  // the Lua message
  std::string file;     // the script position it names, "" when unknown
  int line = 0;
  std::string traceback;  // the Lua traceback at the failure
  std::string entry;      // the entry point (or "wrap.lua") that failed
};
bool script_broken();
const ScriptError& script_error();
// Breaks the scripts with this error (development mode's failure handling;
// the first error is kept until leave_broken_state), keeping a dimmed copy
// of the last frame for the error screen.
void enter_broken_state(const char* entry, const std::string& message);
// Back to running scripts (luainit does this).
void leave_broken_state();

// Loads and runs "data/" + name, else "trevik/" + name; both failing ends
// the program with the second error. Leaves the chunk's results on the stack
// and returns their count.
int adaptaload(const std::string& name);

// Replaces print, math.random and math.randomseed and adds toaddress.
void register_script_host_functions(lua_State* L);

// The scripts' traceback helpers, lua_CFunctions registered by the script
// API: a traceback of the caller's stack with frame annotations, and one
// traceback line for a stack level (1 = the caller).
int debugstack_annotated(lua_State* L);
int get_stack_entry(lua_State* L);

// Reseeds the generator behind math.random exactly as math.randomseed(seed)
// does. A seed of 0 (outside the seeding generator's domain) acts as 1.
void reseed_random(long long seed);
// The seed math.random's generator started from at start-up (before any
// math.randomseed); reseed_random with it starts the same sequence again.
unsigned random_start_seed();

#endif  // TREVIK_CORE_LUA_H
