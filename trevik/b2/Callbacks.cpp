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
  enum What { kBegin, kEnd, kPreSolve, kPostSolve, kQuery, kRayCast };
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
    case Call::kRayCast: {
      b2lua::PushFixture(L, 3, c->fixture);
      b2lua::PushNew<b2Vec2>(L, c->point);
      b2lua::PushNew<b2Vec2>(L, c->normal);
      lua_pushnumber(L, c->fraction);
      lua_call(L, 4, 1);
      const double r = lua_tonumber(L, -1);
      if (!lua_isnumber(L, -1) || !std::isfinite(r) || r < -1 || r > 1)
        return luaL_error(L,
                          "the RayCast function returns a number from -1 to 1 (-1 skips the "
                          "fixture, 0 stops, a fraction clips the ray, 1 goes on), not %s",
                          lua_isnumber(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1));
      c->clip = static_cast<float>(r);
      return 0;
    }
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

// Runs one callback from inside Box2D; false once this scope has failed.
bool Run(CallbackScope* s, int fn, Call& c) {
  if (!s || s->failed || !fn) return false;
  lua_State* L = s->L;
  lua_pushvalue(L, s->runner);
  lua_pushlightuserdata(L, &c);
  lua_pushvalue(L, fn);
  lua_pushvalue(L, s->handles);
  const int status = lua_pcall(L, 3, 0, s->handler);
  if (c.contact_object) bind::Release(c.contact_object);
  if (status == 0) return true;
  s->failed = true;
  lua_replace(L, s->error);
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

float ScriptRayCast::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                   float fraction) {
  Call c(Call::kRayCast);
  c.fixture = fixture;
  c.point = point;
  c.normal = normal;
  c.fraction = fraction;
  if (!Run(scope, scope->query, c)) return 0.0f;
  return c.clip;
}

void OpenScope(lua_State* L, int world, CallbackScope* scope) {
  if (world < 0) world = lua_gettop(L) + world + 1;
  // Room for the scope's values, and for one callback's pushes from inside
  // Box2D, where growing the stack could raise.
  luaL_checkstack(L, 16, "physics callbacks");
  scope->L = L;
  lua_pushcfunction(L, &Dispatch);
  scope->runner = lua_gettop(L);
  lua_pushcfunction(L, &AddTraceback);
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
      if (lua_istable(L, t)) lua_rawgeti(L, t, k + 1);
      else lua_pushnil(L);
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

void CloseScope(CallbackScope* scope) {
  if (!scope->failed) return;
  lua_pushvalue(scope->L, scope->error);
  lua_error(scope->L);
}
