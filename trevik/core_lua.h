// The script host: the one Lua state, the boot of "wrap.lua", the engine's
// call convention into the scripts and the state string kept across reloads.
//
// Every call into the scripts goes through the script function
// "generic_wrap": the engine pushes "generic_wrap", then the entry point's
// global (whatever it holds), then the arguments, and makes one protected
// call. A failed call is always fatal.
#ifndef TREVIK_CORE_LUA_H
#define TREVIK_CORE_LUA_H

#include <string>

struct lua_State;

// The one Lua state; null between luashutdown and the next luainit.
extern lua_State* L;

// The state string the scripts handed over at the last meltdown; survives
// luashutdown and is handed to "de_fuckshit" after the next boot.
extern std::string last_preserved_token;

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

// What happens when a protected call into the scripts fails.
enum class ScriptFailure {
  // Boot, reload and meltdown: the engine check "0" with the Lua message.
  kAtBoot,
  // "render" and "UI_Key": log the message, meltdown, then the check "0".
  kInGame,
  // "UI_Loop" and "gcstep": as kInGame, preceded by the line "Crash\n".
  kInMainLoop,
};

// Starts a call of the entry point `entry`: pushes "generic_wrap" and the
// entry point. Push the arguments next, then call script_call_end.
void script_call_begin(const char* entry);

// Makes the protected call with the `nargs` values pushed since
// script_call_begin. On success `nresults` results are left on the stack
// for the caller to pop; on failure the program ends as `failure` says.
void script_call_end(int nargs, int nresults, ScriptFailure failure);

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
