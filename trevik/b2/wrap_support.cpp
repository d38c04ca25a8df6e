// Handles found again, worlds found from their bodies, and attached values.
#include "trevik/b2/wrap_support.h"

#include "trevik/b2/Body.h"
#include "trevik/b2/World.h"

namespace b2lua {

// Keeps, for each World, the tables that let scripts get back the same handle for a Box2D body or
// fixture, and the values scripts attached to them. It also lets a body or fixture find its
// world's Lua object. NoteWorld files a world in a registry table with weak values, keyed by its
// b2World pointer; PushWorld reads it back. PushWorldTable reaches the per-world tables kept in
// the world's environment. A filed handle is reused only while it still wraps the same pointer, so
// a stale entry left at a reused address is replaced.
const char kHandles[] = "handles";
const char kUserData[] = "userdata";

namespace {

// Registry key of the table from each world to its Lua object (weak values:
// it never keeps a world alive; Lua 5.1 clears a value whose finalizer is
// due, so a world being collected is never found). A static: its address is
// the key.
char worlds_key;

void PushWorldsTable(lua_State* L) {
  lua_pushlightuserdata(L, &worlds_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // The table is made on first use; its metatable's __mode "v" makes the values weak.
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &worlds_key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the live handle of `object` filed in `handles`, or nothing (false).
// Raises nothing and allocates nothing.
template <class W, class P>
bool PushFiled(lua_State* L, int handles, P* object, P* W::*field) {
  lua_pushlightuserdata(L, object);
  lua_rawget(L, handles);
  // A filed handle counts only if it still wraps `object`: a cleared handle (field null), or one
  // for an earlier object at the same address, is treated as absent.
  if (W* w = bind::To<W>(L, -1))
    if (w->*field == object) return true;
  lua_pop(L, 1);
  return false;
}

template <class W, class P>
void PushHandle(lua_State* L, int handles, P* object, P* W::*field) {
  if (PushFiled(L, handles, object, field)) return;
  // The new handle overwrites any stale entry under the same key; the weak values let Lua collect
  // it once scripts drop it.
  PushNew<W>(L, object);
  lua_pushlightuserdata(L, object);
  lua_pushvalue(L, -2);
  lua_rawset(L, handles);
}

}  // namespace

void NoteWorld(lua_State* L, int idx) {
  // Negative indexes are made absolute first, because the pushes that follow shift the stack.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  ScriptWorld* world = bind::To<ScriptWorld>(L, idx);
  // noted makes registration happen once per world; a value that is not a World is ignored.
  if (!world || world->noted) return;
  world->noted = true;
  PushWorldsTable(L);
  // Keyed by the b2World base pointer, the same pointer that bodies report through GetWorld.
  lua_pushlightuserdata(L, static_cast<b2World*>(world));
  lua_pushvalue(L, idx);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

bool PushWorld(lua_State* L, const b2World* world) {
  PushWorldsTable(L);
  lua_pushlightuserdata(L, const_cast<b2World*>(world));
  lua_rawget(L, -2);
  lua_remove(L, -2);
  ScriptWorld* found = bind::To<ScriptWorld>(L, -1);
  // Only a live World at exactly this address counts; anything else found under the key is popped.
  if (found && static_cast<b2World*>(found) == world) return true;
  lua_pop(L, 1);
  return false;
}

void PushWorldTable(lua_State* L, int world, const char* key) {
  if (world < 0) world = lua_gettop(L) + world + 1;
  bind::PushKept(L, world, key);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  // Only the handles table gets weak values; the userdata table holds scripts' values strongly,
  // through the world's environment.
  if (key == kHandles) {
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  bind::Keep(L, world, key, -1);
}

void PushBody(lua_State* L, int handles, b2Body* body) {
  if (handles < 0) handles = lua_gettop(L) + handles + 1;
  PushHandle<BodyWrapper, b2Body>(L, handles, body, &BodyWrapper::body);
}

void PushFixture(lua_State* L, int handles, b2Fixture* fixture) {
  if (handles < 0) handles = lua_gettop(L) + handles + 1;
  PushHandle<FixtureWrapper, b2Fixture>(L, handles, fixture, &FixtureWrapper::fixture);
}

bool PushFiledFixture(lua_State* L, int handles, b2Fixture* fixture) {
  return PushFiled<FixtureWrapper, b2Fixture>(L, handles, fixture, &FixtureWrapper::fixture);
}

void PushBodyOf(lua_State* L, b2Body* body) {
  if (!PushWorld(L, body->GetWorld())) {
    lua_pushnil(L);
    return;
  }
  PushWorldTable(L, -1, kHandles);
  PushBody(L, -1, body);
  // Stack here is world, handles, handle: the handle replaces the world, then the handles table is
  // popped, leaving just the handle.
  lua_replace(L, -3);
  lua_pop(L, 1);
}

void PushFixtureOf(lua_State* L, b2Fixture* fixture) {
  if (!PushWorld(L, fixture->GetBody()->GetWorld())) {
    lua_pushnil(L);
    return;
  }
  PushWorldTable(L, -1, kHandles);
  PushFixture(L, -1, fixture);
  lua_replace(L, -3);
  lua_pop(L, 1);
}

void ForgetUserData(lua_State* L, int world, b2Body* body) {
  if (world < 0) world = lua_gettop(L) + world + 1;
  bind::PushKept(L, world, kUserData);
  // A world that was never given userdata has no table, so there is nothing to drop.
  if (lua_istable(L, -1)) {
    // Each fixture and the body are filed under their own pointers, so each entry is cleared
    // separately.
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      lua_pushlightuserdata(L, f);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
    lua_pushlightuserdata(L, body);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

void ForgetUserData(lua_State* L, int world, b2Fixture* fixture) {
  if (world < 0) world = lua_gettop(L) + world + 1;
  bind::PushKept(L, world, kUserData);
  if (lua_istable(L, -1)) {
    lua_pushlightuserdata(L, fixture);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

void PushUserData(lua_State* L, const b2World* world, const void* object) {
  if (!PushWorld(L, world)) {
    lua_pushnil(L);
    return;
  }
  bind::PushKept(L, -1, kUserData);
  if (lua_istable(L, -1)) {
    lua_pushlightuserdata(L, const_cast<void*>(object));
    lua_rawget(L, -2);
    lua_replace(L, -3);
    lua_pop(L, 1);
  } else {
    // With no userdata table, the nil from PushKept replaces the world, so the result is nil.
    lua_replace(L, -2);  // nil
  }
}

void SetUserData(lua_State* L, const b2World* world, const void* object, int value) {
  if (value < 0) value = lua_gettop(L) + value + 1;
  // Unlike PushUserData, setting a value when the world's Lua object is gone raises.
  if (!PushWorld(L, world)) luaL_error(L, "the world is gone");
  // The userdata table is made here on the first set.
  PushWorldTable(L, -1, kUserData);
  lua_pushlightuserdata(L, const_cast<void*>(object));
  lua_pushvalue(L, value);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

}  // namespace b2lua
