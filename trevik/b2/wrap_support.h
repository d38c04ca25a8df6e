// What the Lua side of the physics module shares: handles found again for
// the same Box2D object, a world's Lua object found from its bodies, raw
// methods that turn exceptions into Lua errors, and the lock check.
//
// Every world keeps, in its own environment table (so nothing in the
// registry holds a world alive), a weak table from each body, fixture and
// joint to the handle a script last received for it, and a table of the Lua
// values scripts attached to them (`userdata`). A value that refers back to
// its world makes a cycle the collector sees whole.
#ifndef TREVIK_B2_WRAP_SUPPORT_H
#define TREVIK_B2_WRAP_SUPPORT_H

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include <box2d/box2d.h>
#include <lua.hpp>

#include "trevik/b2/Callbacks.h"
#include "trevik/b2/World.h"
#include "trevik/bind.h"

namespace b2lua {

// Names of the tables a world keeps in its environment.
extern const char kHandles[];   // weak values: light userdata (object) -> handle
extern const char kUserData[];  // light userdata (object) -> the script's value

// Runs f; a std::exception becomes the Lua error "<name>: <what>", raised
// after the exception is gone. For raw methods, whose frames hold nothing
// with a destructor when they raise.
template <class F>
void Guarded(lua_State* L, const char* name, F&& f) {
  char message[512];
  bool failed = false;
  try {
    f();
  } catch (const std::bad_alloc&) {
    snprintf(message, sizeof(message), "%s: not enough memory", name);
    failed = true;
  } catch (const std::exception& e) {
    snprintf(message, sizeof(message), "%s: %s", name, e.what());
    failed = true;
  }
  if (failed) luaL_error(L, "%s", message);
}

// Makes a T (owned by Lua) in a new userdata on the stack.
template <class T, class... A>
T* PushNew(lua_State* L, A&&... args) {
  bind::Object* o = bind::detail::NewObject(L, bind::InfoOf<T>(), sizeof(T));
  T* p = new (bind::detail::StorageOf<T>(o)) T(std::forward<A>(args)...);
  o->ptr = p;
  o->release = &bind::detail::DestroyValue<T>;
  return p;
}

// The object at idx as a T, or a Lua error naming `what` (a released object,
// such as a Contact after its callback, is "gone"); with `fn`, the error is
// worded as the binding's own ("bad arguments to 'World:DestroyBody': ...").
template <class T>
T* Check(lua_State* L, int idx, const char* what, const char* fn = nullptr) {
  if (T* p = bind::To<T>(L, idx)) return p;
  bind::Object* o = static_cast<bind::Object*>(lua_touserdata(L, idx));
  if (o && !o->ptr) luaL_error(L, "%s is gone", what);
  if (fn)
    luaL_error(L, "bad arguments to '%s': given %s, expected %s", fn, luaL_typename(L, idx), what);
  luaL_error(L, "%s expected, got %s", what, luaL_typename(L, idx));
  return nullptr;
}

// Records the World at `idx` so that its bodies can find it (PushWorld).
void NoteWorld(lua_State* L, int idx);
// Pushes the Lua object of `world`; false (nothing pushed) when it is gone.
bool PushWorld(lua_State* L, const b2World* world);
// Pushes the table `key` of the World at `world` (made on first use).
void PushWorldTable(lua_State* L, int world, const char* key);

// Pushes the handle of `body` (or `fixture`) from the handle table at
// `handles`, making and filing one when none is live.
void PushBody(lua_State* L, int handles, b2Body* body);
void PushFixture(lua_State* L, int handles, b2Fixture* fixture);
// Pushes the live handle of `fixture` filed in the table at `handles` (an
// absolute index) and returns true, or pushes nothing and returns false.
// Never raises and never allocates: callable from inside Box2D.
bool PushFiledFixture(lua_State* L, int handles, b2Fixture* fixture);
// The same when only the object is known: finds the world's tables itself.
// Pushes nil when the world's Lua object is gone.
void PushBodyOf(lua_State* L, b2Body* body);
void PushFixtureOf(lua_State* L, b2Fixture* fixture);

// Pushes a Contact for `contact` that stays valid until anything may free
// it (the world's next step or structural change), then is released.
void PushPolledContact(lua_State* L, ScriptWorld* world, b2Contact* contact);

// Drops the userdata values of `body` and its fixtures from the World at `world`.
void ForgetUserData(lua_State* L, int world, b2Body* body);
void ForgetUserData(lua_State* L, int world, b2Fixture* fixture);

// The `userdata` property: get pushes the value; set stores the value at 3.
// Both find the world from `object` (a body or fixture pointer in `world`).
void PushUserData(lua_State* L, const b2World* world, const void* object);
void SetUserData(lua_State* L, const b2World* world, const void* object, int value);

// Runs `change` (a Box2D call that may end contacts, calling EndContact) with
// the listener of the body's world reachable and the world locked; contact
// objects handed out by GetContacts are released first. Raises the error of
// a failed callback once Box2D has returned.
template <class F>
void ChangeWithListener(lua_State* L, b2Body* body, F&& change) {
  ScriptWorld* world = ScriptWorld::Of(body);
  world->ReleasePolled();
  if (!world->listening() || !PushWorld(L, world)) {
    world->busy++;
    change();
    world->busy--;
    return;
  }
  CallbackScope scope;
  BeginWorldCallbacks(L, lua_gettop(L), world, &scope);
  change();
  EndWorldCallbacks(world, &scope);
}

}  // namespace b2lua

#endif  // TREVIK_B2_WRAP_SUPPORT_H
