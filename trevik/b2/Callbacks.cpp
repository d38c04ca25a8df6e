// The protected calls behind the contact listener, QueryAABB and RayCast.
#include "trevik/b2/Callbacks.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "trevik/b2/World.h"
#include "trevik/b2/wrap_support.h"
#include "trevik/bind.h"
#include "trevik/core_lua.h"

namespace {

// What one callback is about; lives on the C++ stack for one protected call.
struct Call {
  // kRayClip: only raises the error of a RayCast function's bad result.
  enum What { kBegin, kEnd, kPreSolve, kPostSolve, kQuery, kRayCast, kRayClip };
  explicit Call(What w) : what(w) {}
  What what;
  b2Contact* contact = nullptr;
  const b2Manifold* manifold = nullptr;
  const b2ContactImpulse* impulse = nullptr;
  b2Fixture* fixture = nullptr;
  b2Vec2 point = b2Vec2_zero, normal = b2Vec2_zero;
  float fraction = 0.0f;
  bind::Object* contact_object = nullptr;  // released once the call returns
  bool stop = false;                       // QueryAABB: the function returned false
  float clip = 1.0f;                       // RayCast: what the function returned
};

// Contact objects are cut loose by the caller right after the call; nothing
// needs doing if the collector comes first.
void KeepNothing(bind::Object*) noexcept {}

// What a RayCast function returned, as the clip Box2D takes: false (nothing
// raised, nothing allocated) unless it is a number from -1 to 1.
bool TakeClip(lua_State* L, int idx, float* clip) {
  if (!lua_isnumber(L, idx)) return false;
  const double r = lua_tonumber(L, idx);
  if (!std::isfinite(r) || r < -1 || r > 1) return false;
  *clip = static_cast<float>(r);
  return true;
}

int RaiseBadClip(lua_State* L, int idx) {
  return luaL_error(L,
                    "the RayCast function returns a number from -1 to 1 (-1 skips the "
                    "fixture, 0 stops, a fraction clips the ray, 1 goes on), not %s",
                    lua_isnumber(L, idx) ? lua_tostring(L, idx) : luaL_typename(L, idx));
}

// The protected dispatcher: (call, function, handles). Everything that can
// raise or allocate happens here, inside the protected call.
int Dispatch(lua_State* L) {
  Call* c = static_cast<Call*>(lua_touserdata(L, 1));
  lua_pushvalue(L, 2);
  int nargs = 1;
  switch (c->what) {
    case Call::kBegin:
    case Call::kEnd:
    case Call::kPreSolve:
    case Call::kPostSolve:
      c->contact_object = bind::PushReference(L, c->contact, 0, &KeepNothing);
      if (c->what == Call::kPreSolve) {
        b2lua::PushNew<b2Manifold>(L, *c->manifold);
        ++nargs;
      } else if (c->what == Call::kPostSolve) {
        b2lua::PushNew<b2ContactImpulse>(L, *c->impulse);
        ++nargs;
      }
      lua_call(L, nargs, 0);
      return 0;
    case Call::kQuery:
      b2lua::PushFixture(L, 3, c->fixture);
      lua_call(L, 1, 1);
      c->stop = lua_isboolean(L, -1) && !lua_toboolean(L, -1);
      return 0;
    case Call::kRayCast:
      b2lua::PushFixture(L, 3, c->fixture);
      lua_pushvalue(L, 4);
      lua_pushvalue(L, 5);
      lua_pushnumber(L, c->fraction);
      lua_call(L, 4, 1);
      if (!TakeClip(L, -1, &c->clip)) return RaiseBadClip(L, -1);
      return 0;
    case Call::kRayClip: return RaiseBadClip(L, 2);
  }
  return 0;
}

// Message handler: a string error gains the traceback of the failing stack.
int AddTraceback(lua_State* L) {
  lua_settop(L, 1);
  if (!lua_isstring(L, 1) || !lua_checkstack(L, 4)) return 1;
  lua_pushcfunction(L, debugstack_annotated);
  if (lua_pcall(L, 0, 1, 0) != 0 || !lua_isstring(L, -1)) {
    lua_settop(L, 1);
    return 1;
  }
  // Its first level is this handler: "\n\t[C]: ?" is left out.
  const char* trace = lua_tostring(L, 2);
  const char* own = strstr(trace, "\n\t[C]: ?");
  lua_pushliteral(L, "\n");
  if (own) {
    lua_pushlstring(L, trace, static_cast<size_t>(own - trace));
    lua_pushstring(L, own + 8);
  } else {
    lua_pushvalue(L, 2);
    lua_pushliteral(L, "");
  }
  lua_remove(L, 2);
  lua_concat(L, 4);
  return 1;
}

// Keeps the error on top (the result of a failed protected call) as the
// scope's first error; the rest of its callbacks are skipped.
void Fail(CallbackScope* s) {
  s->failed = true;
  lua_replace(s->L, s->error);
}

// Runs one callback from inside Box2D; false once this scope has failed.
bool Run(CallbackScope* s, int fn, Call& c) {
  if (!s || s->failed || !fn) return false;
  lua_State* L = s->L;
  lua_pushvalue(L, s->runner);
  lua_pushlightuserdata(L, &c);
  lua_pushvalue(L, fn);
  lua_pushvalue(L, s->handles);
  int nargs = 3;
  if (c.what == Call::kRayCast) {
    s->point = c.point;
    s->normal = c.normal;
    lua_pushvalue(L, s->point_object);
    lua_pushvalue(L, s->normal_object);
    nargs = 5;
  }
  const int status = lua_pcall(L, nargs, 0, s->handler);
  if (c.contact_object) bind::Release(c.contact_object);
  if (status == 0) return true;
  Fail(s);
  return false;
}

}  // namespace

void ScriptContactListener::BeginContact(b2Contact* contact) {
  if (!scope) return;
  Call c(Call::kBegin);
  c.contact = contact;
  Run(scope, scope->fn[CallbackScope::kBegin], c);
}

void ScriptContactListener::EndContact(b2Contact* contact) {
  if (!scope) return;
  Call c(Call::kEnd);
  c.contact = contact;
  Run(scope, scope->fn[CallbackScope::kEnd], c);
}

void ScriptContactListener::PreSolve(b2Contact* contact, const b2Manifold* old_manifold) {
  if (!scope) return;
  Call c(Call::kPreSolve);
  c.contact = contact;
  c.manifold = old_manifold;
  Run(scope, scope->fn[CallbackScope::kPreSolve], c);
}

void ScriptContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
  if (!scope) return;
  Call c(Call::kPostSolve);
  c.contact = contact;
  c.impulse = impulse;
  Run(scope, scope->fn[CallbackScope::kPostSolve], c);
}

bool ScriptQuery::QueryCallback(int32 proxy_id) {
  const b2FixtureProxy* proxy =
      static_cast<const b2FixtureProxy*>(broad_phase_->GetUserData(proxy_id));
  if (!b2TestOverlap(proxy->aabb, box_)) return true;
  return ReportFixture(proxy->fixture);
}

bool ScriptQuery::ReportFixture(b2Fixture* fixture) {
  Call c(Call::kQuery);
  c.fixture = fixture;
  if (!Run(scope, scope->query, c)) return false;
  return !c.stop;
}

// A hit is reported once per fixture on the ray, so the common case calls the
// script function directly: when the fixture's handle is already filed,
// every value it takes is alive and the stack room was reserved, so nothing
// before the protected call can raise or allocate. Otherwise (a new handle
// to make) the dispatcher makes it inside its protected call. A result that
// is not a clip is turned into the scope's error by another protected call.
float ScriptRayCast::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                   float fraction) {
  CallbackScope* s = scope;
  if (s->failed) return 0.0f;
  lua_State* L = s->L;
  lua_pushvalue(L, s->query);
  if (!b2lua::PushFiledFixture(L, s->handles, fixture)) {
    lua_pop(L, 1);
    Call c(Call::kRayCast);
    c.fixture = fixture;
    c.point = point;
    c.normal = normal;
    c.fraction = fraction;
    if (!Run(s, s->query, c)) return 0.0f;
    return c.clip;
  }
  s->point = point;
  s->normal = normal;
  lua_pushvalue(L, s->point_object);
  lua_pushvalue(L, s->normal_object);
  lua_pushnumber(L, fraction);
  if (lua_pcall(L, 4, 1, s->handler) != 0) {
    Fail(s);
    return 0.0f;
  }
  float clip;
  if (TakeClip(L, -1, &clip)) {
    lua_pop(L, 1);
    return clip;
  }
  Call c(Call::kRayClip);
  lua_pushvalue(L, s->runner);
  lua_pushlightuserdata(L, &c);
  lua_pushvalue(L, -3);  // the result
  lua_pushvalue(L, s->handles);
  if (lua_pcall(L, 3, 0, s->handler) != 0) Fail(s);  // it always raises
  s->failed = true;
  lua_pop(L, 1);
  return 0.0f;
}

// Pushes the C function f, made once per state and kept in the registry
// under its own address (a query a frame should not make garbage).
void PushKeptFunction(lua_State* L, lua_CFunction f) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, f);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void OpenScope(lua_State* L, int world, CallbackScope* scope) {
  if (world < 0) world = lua_gettop(L) + world + 1;
  // Room for the scope's values, and for one callback's pushes from inside
  // Box2D, where growing the stack could raise.
  luaL_checkstack(L, 16, "physics callbacks");
  scope->L = L;
  PushKeptFunction(L, &Dispatch);
  scope->runner = lua_gettop(L);
  PushKeptFunction(L, &AddTraceback);
  scope->handler = lua_gettop(L);
  lua_pushnil(L);
  scope->error = lua_gettop(L);
  b2lua::PushWorldTable(L, world, b2lua::kHandles);
  scope->handles = lua_gettop(L);
}

const char kListenerKey[] = "listener";

void BeginWorldCallbacks(lua_State* L, int world_index, ScriptWorld* world, CallbackScope* scope) {
  if (world_index < 0) world_index = lua_gettop(L) + world_index + 1;
  if (world->listening()) {
    OpenScope(L, world_index, scope);
    bind::PushKept(L, world_index, kListenerKey);
    const int t = lua_gettop(L);
    for (int k = 0; k < CallbackScope::kCount; ++k) {
      if (lua_istable(L, t))
        lua_rawgeti(L, t, k + 1);
      else
        lua_pushnil(L);
      if (lua_isfunction(L, -1)) scope->fn[k] = lua_gettop(L);
    }
    world->contacts.scope = scope;
  }
  world->busy++;
}

void EndWorldCallbacks(ScriptWorld* world, CallbackScope* scope) {
  world->busy--;
  if (world->contacts.scope == scope) world->contacts.scope = nullptr;
  if (scope->L) CloseScope(scope);
}

void PushRayCastFunction(lua_State* L, lua_CFunction cast, int bound) {
  if (bound < 0) bound = lua_gettop(L) + bound + 1;
  lua_pushcfunction(L, &Dispatch);
  lua_pushcfunction(L, &AddTraceback);
  b2Vec2 unused;
  for (int i = 0; i < 2; ++i) bind::PushReference(L, &unused, 0, &KeepNothing)->ptr = nullptr;
  lua_pushvalue(L, bound);
  lua_newtable(L);  // each World -> its handle table; weak keys
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, cast, kRayUpvalues);
}

namespace {

// Pushes the handle table of the World at `world` (absolute), found in
// World:RayCast's cache: PushWorldTable looks it up by name in the world's
// own environment, which costs more than the rest of a short cast.
void PushCachedHandles(lua_State* L, int world) {
  const int cache = lua_upvalueindex(kRayHandleTables);
  lua_pushvalue(L, world);
  lua_rawget(L, cache);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  b2lua::PushWorldTable(L, world, b2lua::kHandles);
  lua_pushvalue(L, world);
  lua_pushvalue(L, -2);
  lua_rawset(L, cache);
}

}  // namespace

void OpenRayScope(lua_State* L, int world, CallbackScope* scope) {
  if (world < 0) world = lua_gettop(L) + world + 1;
  bind::Object* p = static_cast<bind::Object*>(lua_touserdata(L, lua_upvalueindex(kRayPoint)));
  bind::Object* n = static_cast<bind::Object*>(lua_touserdata(L, lua_upvalueindex(kRayNormal)));
  if (!p || !n) luaL_error(L, "World:RayCast: called without its kept values");
  luaL_checkstack(L, 16, "physics callbacks");  // as OpenScope
  scope->L = L;
  scope->runner = lua_upvalueindex(kRayRunner);
  // lua_pcall keeps its message handler as an offset into the stack: it
  // must be on the stack, not an upvalue.
  lua_pushvalue(L, lua_upvalueindex(kRayHandler));
  scope->handler = lua_gettop(L);
  lua_pushnil(L);
  scope->error = lua_gettop(L);
  PushCachedHandles(L, world);
  scope->handles = lua_gettop(L);
  scope->point_object = lua_upvalueindex(kRayPoint);
  scope->normal_object = lua_upvalueindex(kRayNormal);
  scope->outer_point = p->ptr;
  scope->outer_normal = n->ptr;
  p->ptr = &scope->point;
  n->ptr = &scope->normal;
}

void CloseScope(CallbackScope* scope) {
  if (scope->point_object) {
    static_cast<bind::Object*>(lua_touserdata(scope->L, scope->point_object))->ptr =
        scope->outer_point;
    static_cast<bind::Object*>(lua_touserdata(scope->L, scope->normal_object))->ptr =
        scope->outer_normal;
  }
  if (!scope->failed) return;
  lua_pushvalue(scope->L, scope->error);
  lua_error(scope->L);
}
