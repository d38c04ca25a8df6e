// Lua registration of World: bodies, stepping with the contact listener,
// queries, ray casts, the world's settings, and b2.Draw for its debug drawing.
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "trevik/b2/Checks.h"
#include "trevik/b2/DebugDraw.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/World.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"
#include "trevik/debug.h"

namespace {

// Binds ScriptWorld as the Lua class World: creating and destroying bodies, stepping, contact
// listening, AABB queries, ray casts, body and contact lists, settings and debug drawing. Raw
// methods check their arguments, run throwing checks inside Guarded, then call NoteWorld, so that
// bodies can later find the world's Lua object. Calls that can run script code from inside Box2D
// either open a CallbackScope or raise busy around the Box2D call. After registration, RayCast is
// wrapped by RayCastEntry, and a b2.Draw table of bit constants is added.
const char kWorldTag[] = "[b2World ";

int CreateBody(lua_State* L) {
  ScriptWorld* world = bind::To<ScriptWorld>(L, 1);
  b2BodyDef* def = bind::To<b2BodyDef>(L, 2);
  // A nil argument passes as a null pointer and is refused by CheckBodyDef inside Guarded; a value
  // of the wrong type raises at once through Check.
  if (!lua_isnoneornil(L, 1) && !world) b2lua::Check<ScriptWorld>(L, 1, "World");
  if (!lua_isnoneornil(L, 2) && !def) b2lua::Check<b2BodyDef>(L, 2, "BodyDef");
  b2lua::Guarded(L, "World:CreateBody", [&] { CheckBodyDef(world, def); });
  b2lua::NoteWorld(L, 1);
  b2Body* newbody = world->CreateBody(def);
  // The new body's pointer must not already be in bwrapper_owned.
  CHECK(!bwrapper_owned.count(newbody));
  // PushBody uses the handle table at -1 to make and file a new handle; returning 1 returns that
  // handle from the top.
  b2lua::PushWorldTable(L, 1, b2lua::kHandles);
  b2lua::PushBody(L, -1, newbody);
  return 1;
}

// World:DestroyBody: Box2D destroys the body's joints (their handles clear
// through the destruction listener), ends its contacts (EndContact reaches
// the script), destroys its fixtures (handles cleared likewise), then the
// body; its own handles go last.
int DestroyBody(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World", "World:DestroyBody");
  BodyWrapper* bwrap = b2lua::Check<BodyWrapper>(L, 2, "Body", "World:DestroyBody");
  // A body handle that has been released (body null) is refused before anything reads through it.
  SCRIPT_CHECK_L(L, bwrap->body);
  b2Body* body = bwrap->body;
  b2lua::Guarded(L, "World:DestroyBody", [&] {
    if (body->GetWorld() != world) throw std::invalid_argument("the body belongs to another world");
    world->CheckUnlocked("World:DestroyBody");
  });
  b2lua::NoteWorld(L, 1);
  // Userdata of the body and its fixtures is dropped here because the fixture list can still be
  // walked, before DestroyBody frees it.
  b2lua::ForgetUserData(L, 1, body);
  b2lua::ChangeWithListener(L, body, [&] {
    ReleaseBodyJoints(world, body);
    world->DestroyBody(body);
    // The body's own handles are cleared only after DestroyBody, so callbacks that run during it
    // can still reach them.
    ClearBodyOwnHandles(body);
  });
  return 0;
}

void Step(lua_State* L, ScriptWorld& world, double dt, int velocity_iterations,
          int position_iterations) {
  CheckStep(world, dt, velocity_iterations, position_iterations);
  // Contacts polled through GetContacts are released before stepping, because the step may free
  // the b2Contact objects they wrap.
  world.ReleasePolled();
  // Without a listener no script runs during the step, so no callback scope is opened.
  if (!world.listening()) {
    world.Step(static_cast<float>(dt), velocity_iterations, position_iterations);
    return;
  }
  CallbackScope scope;
  BeginWorldCallbacks(L, 1, &world, &scope);
  world.Step(static_cast<float>(dt), velocity_iterations, position_iterations);
  world.ReleasePolled();  // a callback may have polled contacts the step then freed
  EndWorldCallbacks(&world, &scope);
}

// World:SetContactListener(t): reads t's four functions now; nil removes.
int SetContactListener(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World");
  // nil, or no second argument, files nil under kListenerKey, dropping the old table, and turns
  // listening off.
  if (lua_isnoneornil(L, 2)) {
    bind::Keep(L, 1, kListenerKey, 2);
    world->Listen(false);
    return 0;
  }
  luaL_checktype(L, 2, LUA_TTABLE);
  // Truncating to two slots puts the new table at index 3, which lua_rawseti and Keep rely on.
  lua_settop(L, 2);
  static const char* const kNames[] = {"BeginContact", "EndContact", "PreSolve", "PostSolve"};
  lua_createtable(L, 4, 0);
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    lua_getfield(L, 2, kNames[k]);
    // A non-function raises before Keep, so a rejected table leaves the previous listener in
    // place.
    if (!lua_isnil(L, -1) && !lua_isfunction(L, -1))
      return luaL_error(L, "World:SetContactListener: %s is a %s, not a function", kNames[k],
                        luaL_typename(L, -1));
    // Listening turns on only when at least one of the four entries is a function; nil entries
    // stay as holes in slots 1 to 4.
    any = any || !lua_isnil(L, -1);
    lua_rawseti(L, 3, k + 1);
  }
  bind::Keep(L, 1, kListenerKey, 3);
  b2lua::NoteWorld(L, 1);
  world->Listen(any);
  return 0;
}

const b2Vec2* CheckVecArg(lua_State* L, int idx, const char* what) {
  return b2lua::Check<b2Vec2>(L, idx, what);
}

// World:QueryAABB(lower, upper, fn): fn(fixture) for every fixture whose
// bounding box overlaps; fn returning false stops.
int QueryAABB(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World");
  const b2Vec2* lower = CheckVecArg(L, 2, "lower (Vec2)");
  const b2Vec2* upper = CheckVecArg(L, 3, "upper (Vec2)");
  luaL_checktype(L, 4, LUA_TFUNCTION);
  b2AABB box;
  box.lowerBound = *lower;
  box.upperBound = *upper;
  b2lua::Guarded(L, "World:QueryAABB", [&] {
    b2check::Vec("lower", box.lowerBound);
    b2check::Vec("upper", box.upperBound);
  });
  b2lua::NoteWorld(L, 1);
  CallbackScope scope;
  OpenScope(L, 1, &scope);
  // scope.query records slot 4, the script's callback.
  scope.query = 4;
  const b2BroadPhase* broad_phase = &world->GetContactManager().m_broadPhase;
  ScriptQuery query(&scope, broad_phase, box);
  // busy is raised only for the length of the broad-phase query and dropped before CloseScope.
  world->busy++;
  broad_phase->Query(&query, box);
  world->busy--;
  CloseScope(&scope);
  return 0;
}

// World:RayCast(p1, p2, fn): fn(fixture, point, normal, fraction) for the
// fixtures on the ray; its result clips the ray as in Box2D.
int RayCast(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World");
  const b2Vec2 p1 = *CheckVecArg(L, 2, "p1 (Vec2)");
  const b2Vec2 p2 = *CheckVecArg(L, 3, "p2 (Vec2)");
  luaL_checktype(L, 4, LUA_TFUNCTION);
  b2lua::Guarded(L, "World:RayCast", [&] {
    b2check::Vec("p1", p1);
    b2check::Vec("p2", p2);
    // Written as !(x > 0) so that a NaN length is refused as well as zero; p1 = p2 = (1,1) gives 0
    // and raises.
    if (!((p2 - p1).LengthSquared() > 0.0f)) throw std::invalid_argument("the ray has no length");
  });
  b2lua::NoteWorld(L, 1);
  CallbackScope scope;
  OpenRayScope(L, 1, &scope);
  scope.query = 4;
  ScriptRayCast ray(&scope);
  world->busy++;
  world->RayCast(&ray, p1, p2);
  world->busy--;
  CloseScope(&scope);
  return 0;
}

// World:RayCast as scripts call it (see PushRayCastFunction): another number
// of values goes to the bound function, which raises the binding's error.
int RayCastEntry(lua_State* L) {
  // Exactly four values go straight to RayCast. Any other count is passed, arguments intact, to
  // the originally bound function held in upvalue kRayBound, which raises its count error.
  if (lua_gettop(L) == 4) return RayCast(L);
  lua_pushvalue(L, lua_upvalueindex(kRayBound));
  lua_insert(L, 1);
  // All results of the bound function are returned.
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int GetBodies(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World");
  b2lua::NoteWorld(L, 1);
  b2lua::PushWorldTable(L, 1, b2lua::kHandles);
  lua_createtable(L, world->GetBodyCount(), 0);
  // Box2D lists the newest body first; scripts get them in creation order.
  int i = world->GetBodyCount();
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
    // -2 is the handle table, just under the new result table.
    b2lua::PushBody(L, -2, b);
    lua_rawseti(L, -2, i--);
  }
  return 1;
}

int GetContacts(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World");
  lua_newtable(L);
  int n = 0;
  for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
    // Only touching contacts are listed; each is a polled Contact, released at the next step or
    // structural change.
    if (!c->IsTouching()) continue;
    b2lua::PushPolledContact(L, world, c);
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

}  // namespace

void register_b2_world(bind::Module& b2) {
  // The world is large (Box2D's step stack is inside it): it lives on the
  // heap, so that making one does not count as 100 KB of Lua garbage.
  auto world = b2.Class<ScriptWorld>("World").Held<std::unique_ptr<ScriptWorld>>();
  // Method caching is turned on for World objects before any member is added;
  // register_b2_joint_methods adds more members through the same builder.
  world.CacheMethods()
      .Constructor<const b2Vec2&, bool>()
      .RawMethod("CreateBody", &CreateBody, 2)
      .RawMethod("DestroyBody", &DestroyBody, 2)
      .Method("Step", &Step)
      .Method("ClearForces", [](ScriptWorld& world) { world.ClearForces(); })
      .RawMethod("SetContactListener", &SetContactListener, 1)
      .RawMethod("SetContactListener", &SetContactListener, 2)
      .RawMethod("QueryAABB", &QueryAABB, 4)
      .RawMethod("RayCast", &RayCast, 4)
      .RawMethod("GetBodies", &GetBodies, 1)
      .RawMethod("GetContacts", &GetContacts, 1)
      .Method("GetBodyCount", [](const ScriptWorld& w) { return w.GetBodyCount(); })
      .Method("GetJointCount", [](const ScriptWorld& w) { return w.GetJointCount(); })
      .Method("GetContactCount", [](const ScriptWorld& w) { return w.GetContactCount(); })
      .Method("SetAllowSleeping", [](ScriptWorld& w, bool on) { w.SetAllowSleeping(on); })
      .Method("GetAllowSleeping", [](const ScriptWorld& w) { return w.GetAllowSleeping(); })
      .Method("SetContinuousPhysics", [](ScriptWorld& w, bool on) { w.SetContinuousPhysics(on); })
      .Method("GetContinuousPhysics", [](const ScriptWorld& w) { return w.GetContinuousPhysics(); })
      .Property(
          "gravity", [](const ScriptWorld& w) { return w.GetGravity(); },
          [](ScriptWorld& w, const b2Vec2& g) {
            // A gravity that fails b2check::Vec throws before SetGravity, leaving the old gravity
            // in place.
            b2check::Vec("gravity", g);
            w.SetGravity(g);
          })
      .ReadOnly("locked", [](const ScriptWorld& w) { return w.Locked(); })
      .Method("DrawDebug",
              [](ScriptWorld& world) { DrawWorldDebug(&world, DebugDrawView{}, kDrawDefault); })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale) {
                DrawWorldDebug(&world, DebugDrawView{scale, 0, 0, false}, kDrawDefault);
              })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale, double x, double y) {
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, false}, kDrawDefault);
              })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale, double x, double y, bool flip_y) {
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, flip_y}, kDrawDefault);
              })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale, double x, double y, bool flip_y, double flags) {
                // flags arrives as a Lua number and must be a whole number from 0 to kDrawAll, so
                // 3.5 and -1 are refused; the negated test refuses NaN too.
                if (!(flags >= 0 && flags <= kDrawAll && flags == std::floor(flags)))
                  throw std::invalid_argument("flags must combine the bits of b2.Draw, got " +
                                              b2check::NumberText(flags));
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, flip_y},
                               static_cast<uint32_t>(flags));
              })
      .ToString([](const ScriptWorld& w) {
        // The printed address is of the b2World base, the same pointer that NoteWorld files the
        // world under.
        return std::string(kWorldTag) + b2check::Address(static_cast<const b2World*>(&w)) + "]";
      });
  register_b2_joint_methods(world);

  lua_State* L = b2.state();
  // Once every method is registered, the members table's RayCast entry (pushed at -1) is wrapped
  // by PushRayCastFunction around RayCastEntry. lua_setfield pops the new closure, and the three
  // pops drop the old function, the members table and the metatable.
  bind::detail::PushMetatable(L, bind::InfoOf<ScriptWorld>());
  lua_getfield(L, -1, "__members");
  lua_getfield(L, -1, "RayCast");
  PushRayCastFunction(L, &RayCastEntry, -1);
  lua_setfield(L, -3, "RayCast");
  lua_pop(L, 3);

  // b2.Draw: what World:DrawDebug draws, Box2D's b2Draw bits and the
  // contact points.

  lua_getglobal(L, "b2");
  // The new table becomes b2.Draw through lua_setfield on the b2 table below it.
  lua_newtable(L);
  const struct {
    const char* name;
    uint32_t bit;
  } kBits[] = {{"shapeBit", kDrawShapes},
               {"jointBit", kDrawJoints},
               {"aabbBit", kDrawAabbs},
               {"pairBit", kDrawPairs},
               {"centerOfMassBit", kDrawCentresOfMass},
               {"contactPointBit", kDrawContactPoints}};
  for (const auto& b : kBits) {
    // Each bit becomes a Lua number, so scripts combine bits arithmetically; DrawDebug then
    // accepts any whole value from 0 to kDrawAll.
    lua_pushnumber(L, b.bit);
    lua_setfield(L, -2, b.name);
  }
  lua_setfield(L, -2, "Draw");
  lua_pop(L, 1);
}
