// The catalogue of engine functions and classes visible to the scripts.
#ifndef TREVIK_CORE_API_H
#define TREVIK_CORE_API_H

struct lua_State;

// Registers the engine functions and classes into the Lua globals, in
// catalogue order. Called by luainit for every new Lua state.
void register_engine_api(lua_State* L);

#endif  // TREVIK_CORE_API_H
