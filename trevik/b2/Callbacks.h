// Script callbacks called from inside Box2D: the contact listener and the
// query and ray-cast callbacks.
//
// A Lua error must never unwind Box2D's frames, so each callback runs in a
// protected call whose arguments were all reserved before Box2D was entered:
// only values already on the stack and light userdata are pushed from inside
// Box2D, and everything that allocates (contact objects, handles) happens
// inside the protected call. The first error is kept with its traceback,
// further callbacks of the same step or query are skipped, and the caller
// raises it once Box2D has returned. Contact objects given to a callback are
// released when it returns, so a kept one is a Lua error, never a read.
#ifndef TREVIK_B2_CALLBACKS_H
#define TREVIK_B2_CALLBACKS_H

#include <box2d/box2d.h>

struct lua_State;

// What a running step or query needs on the Lua stack: absolute indices of
// the functions it calls, the world's handle table and the error slot.
struct CallbackScope {
  enum Kind { kBegin, kEnd, kPreSolve, kPostSolve, kCount };
  lua_State* L = nullptr;
  int runner = 0;       // the protected dispatcher (on the stack or an upvalue)
  int handler = 0;      // the message handler (adds the traceback); on the stack
  int handles = 0;      // the world's handle table
  int error = 0;        // the first error, once one is caught
  int fn[kCount] = {};  // the listener's functions, 0 when absent
  int query = 0;        // QueryAABB's or RayCast's function
  bool failed = false;
  // RayCast hands its function the hit's point and normal as two Vec2 (at
  // the stack indices below) that point here while the cast runs and are
  // cut loose when it returns: valid only inside the function, like a
  // Contact. The two objects are made once per state and reused.
  b2Vec2 point = b2Vec2_zero, normal = b2Vec2_zero;
  int point_object = 0, normal_object = 0;
  void* outer_point = nullptr;   // what they pointed at before (a cast
  void* outer_normal = nullptr;  // running inside another cast's function)
};

// The contact listener of a ScriptWorld: forwards to the scope of the
// running step, if any, and only to the functions the listener has.
class ScriptContactListener : public b2ContactListener {
 public:
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* old_manifold) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

  CallbackScope* scope = nullptr;
};

// Begins a scope on the stack of L: reserves the stack room every callback
// needs and pushes the dispatcher, the handler, the error slot and the
// world's handle table (world at `world`). Calls no Box2D function.
void OpenScope(lua_State* L, int world, CallbackScope* scope);
// World:RayCast is a C closure whose upvalues hold what every cast reuses,
// made once per state: the dispatcher, the message handler, the point and
// normal objects (see CallbackScope), the bound function that raises the
// argument-count error and a cache of the worlds' handle tables. Upvalues of
// C functions are out of the debug library's reach.
enum RayUpvalue { kRayRunner = 1, kRayHandler, kRayPoint, kRayNormal, kRayBound, kRayHandleTables };
constexpr int kRayUpvalues = kRayHandleTables;
// Pushes `cast` as that closure; `bound` is the index of the bound function.
void PushRayCastFunction(lua_State* L, int (*cast)(lua_State*), int bound);
// OpenScope for a cast run by that closure (takes its upvalues instead of
// looking the kept functions up), with the point and normal objects
// pointing at the scope.
void OpenRayScope(lua_State* L, int world, CallbackScope* scope);
// After Box2D returned: releases the ray objects, then raises the kept error
// (message and traceback), if any.
void CloseScope(CallbackScope* scope);

// The query callback of World:QueryAABB, called by the broad phase for each
// proxy whose enlarged box overlaps; it reports a fixture only when the
// child's own box overlaps too, so scripts get exactly the fixtures whose
// bounding box (Fixture:GetAABB) meets the query.
class ScriptQuery {
 public:
  ScriptQuery(CallbackScope* s, const b2BroadPhase* broad_phase, const b2AABB& box)
      : scope(s), broad_phase_(broad_phase), box_(box) {}
  bool QueryCallback(int32 proxy_id);
  bool ReportFixture(b2Fixture* fixture);
  CallbackScope* scope;

 private:
  const b2BroadPhase* broad_phase_;
  b2AABB box_;
};

class ScriptRayCast : public b2RayCastCallback {
 public:
  explicit ScriptRayCast(CallbackScope* s) : scope(s) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                      float fraction) override;
  CallbackScope* scope;
};

class ScriptWorld;

// A scope for the world's own callbacks (the contact listener): opens it when
// a listener is set, and locks the world until EndWorldCallbacks, which
// unlocks and raises a kept error.
void BeginWorldCallbacks(lua_State* L, int world_index, ScriptWorld* world, CallbackScope* scope);
void EndWorldCallbacks(ScriptWorld* world, CallbackScope* scope);

// The world environment key of the listener's functions: a table holding
// BeginContact, EndContact, PreSolve and PostSolve at 1 to 4 (read from the
// script's table when it is set, so no script code runs when they are used).
extern const char kListenerKey[];

#endif  // TREVIK_B2_CALLBACKS_H
