// Lua registration of Body and BodyDef, and the Body.position views.
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "trevik/b2/Body.h"
#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/World.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"
#include "trevik/core_state.h"
#include "trevik/debug.h"

namespace {

// Prefix used by b2check::Tagged for BodyDef's ToString.
const char kBodyDefTag[] = "[b2BodyDef ";

// Body.position hands out references into the body. Each is listed under its
// body, so that the body's end releases them all; a view collected first
// leaves the list.
struct ViewSlot {
  const b2Body* body;
  // Kept up to date by ForgetView when another view is moved into this slot.
  size_t index;  // its place in views[body]
};
// Each body's position views (kept in the engine's state).
std::unordered_map<const b2Body*, std::vector<bind::Object*>>& views = engine()->position_views;

// Swap-and-pop removal: the last view takes this view's slot and its index is rewritten. For
// example, with [a, b, c], forgetting a (index 0) gives [c, b], and c's index becomes 0. If the
// body's list is already gone, there is nothing to do.
void ForgetView(bind::Object* o) noexcept {
  ViewSlot* slot = bind::Extra<ViewSlot>(o);
  auto it = views.find(slot->body);
  if (it == views.end()) return;
  std::vector<bind::Object*>& list = it->second;
  bind::Object* last = list.back();
  list[slot->index] = last;
  bind::Extra<ViewSlot>(last)->index = slot->index;
  list.pop_back();
  // An empty list is erased so views never keeps keys for bodies without views.
  if (list.empty()) views.erase(it);
}

// Body.position: a read-only view that follows the body until it goes.
int PositionView(lua_State* L) {
  // bind::To gives null for anything that is not a Body userdata.
  BodyWrapper* w = bind::To<BodyWrapper>(L, 1);
  if (!w) return luaL_error(L, "'Body.position' needs a Body");
  // A destroyed body is the engine check in GetPosition; in development mode
  // it is a Lua error instead, raised here, outside any C++ frame.
  if (!w->body && scriptChecksRaise())
    return luaL_error(L, "Body.position: the body is gone (destroyed, or its world collected)");
  const b2Vec2& position = w->GetPosition();
  // Reserves room for a ViewSlot in the object and registers ForgetView as its release callback,
  // which is also how IsPositionView recognises it.
  bind::Object* o = bind::PushReference(L, &position, sizeof(ViewSlot), &ForgetView);
  // Making the view may have run the collector, and with it the finalizer of
  // the body's world: then the body is gone and the view points into freed
  // memory. Cut it loose before anything reads it.
  if (!w->body) {
    bind::Release(o);
    return luaL_error(L, "Body.position: the body's world is gone");
  }
  std::vector<bind::Object*>* list = nullptr;
  try {
    // operator[] and push_back can throw std::bad_alloc. It is caught here, and the Lua error is
    // raised only after the try block, so luaL_error never jumps out of a C++ frame.
    list = &views[w->body];
    list->push_back(o);
  } catch (...) {
    list = nullptr;
  }
  // The view is released before the error so it does not outlive the failed filing.
  if (!list) {
    bind::Release(o);
    return luaL_error(L, "not enough memory");
  }
  *bind::Extra<ViewSlot>(o) = ViewSlot{w->body, list->size() - 1};
  return 1;
}

// luaL_error does not return, so every caller gets a live body.
BodyWrapper* CheckBody(lua_State* L, const char* name) {
  BodyWrapper* w = b2lua::Check<BodyWrapper>(L, 1, "Body");
  if (!w->body) luaL_error(L, "%s: the body is gone (destroyed, or its world collected)", name);
  return w;
}

int GetFixtures(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body:GetFixtures");
  // Reserves room for the world, its handles table, the result table and each fixture pushed.
  luaL_checkstack(L, 8, "Body:GetFixtures");
  if (!b2lua::PushWorld(L, w->body->GetWorld())) return luaL_error(L, "the world is gone");
  // The stack is now world, handles table, result table. PushFixture's -2 names the handles table,
  // so each fixture gets the handle already filed with its world.
  b2lua::PushWorldTable(L, -1, b2lua::kHandles);
  lua_newtable(L);
  int n = 0;
  // Box2D lists the newest fixture first; scripts get them in creation order.
  int count = 0;
  for (b2Fixture* f = w->body->GetFixtureList(); f; f = f->GetNext()) ++count;
  for (b2Fixture* f = w->body->GetFixtureList(); f; f = f->GetNext()) {
    b2lua::PushFixture(L, -2, f);
    // The list is walked newest first, so indexes count down from count. With fixtures C, B, A (A
    // made first), C goes to 3, B to 2 and A to 1.
    lua_rawseti(L, -2, count - n);
    ++n;
  }
  // The top of the stack is the result table, which is what the function returns.
  return 1;
}

int GetJoints(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body:GetJoints");
  luaL_checkstack(L, 4, "Body:GetJoints");
  lua_newtable(L);
  int n = 0;
  for (b2JointEdge* e = w->body->GetJointList(); e; e = e->next) {
    PushJoint(L, e->joint);
    // A nil from PushJoint is skipped, so the table has no holes and n counts only the joints
    // pushed.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int GetWorld(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body:GetWorld");
  // Gives nil when the world's Lua object cannot be pushed, instead of raising an error.
  if (!b2lua::PushWorld(L, w->body->GetWorld())) lua_pushnil(L);
  return 1;
}

int GetUserData(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body.userdata");
  // User data is kept per world and keyed by the body pointer.
  b2lua::PushUserData(L, w->body->GetWorld(), w->body);
  return 1;
}

int SetUserData(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body.userdata");
  // Index 3 is the value in a property set (object, key, value).
  b2lua::SetUserData(L, w->body->GetWorld(), w->body, 3);
  return 0;
}

// Body:CreateFixture(def), (shape) or (shape, density): the new fixture's
// handle is filed with its world, so callbacks hand out the same one.
int CreateFixture(lua_State* L) {
  const char kName[] = "Body:CreateFixture";
  const int n = lua_gettop(L);
  BodyWrapper* body = bind::To<BodyWrapper>(L, 1);
  // A FixtureDef is looked for only with two arguments. With three arguments, index 2 can only be
  // a Shape.
  b2FixtureDef* def = n == 2 ? bind::To<b2FixtureDef>(L, 2) : nullptr;
  b2Shape* shape = bind::To<b2Shape>(L, 2);
  // Besides a Body and a Shape or FixtureDef, nil is accepted in those places, so a nil argument
  // reaches the creators inside Guarded instead of failing here.
  const bool fits = (body || lua_isnil(L, 1)) &&
                    ((n == 2 && (def || shape || lua_isnil(L, 2))) ||
                     (n == 3 && (shape || lua_isnil(L, 2)) && lua_type(L, 3) == LUA_TNUMBER));
  if (!fits)
    return luaL_error(L,
                      "bad arguments to '%s': expected (Body, FixtureDef), (Body, Shape) or "
                      "(Body, Shape, number)",
                      kName);
  // Density is converted to float only for the three-argument form. The other forms ignore it.
  const float density = n == 3 ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
  b2Fixture* newfixt = nullptr;
  b2lua::Guarded(L, kName, [&] {
    if (def)
      newfixt = CreateFixtureFromDef(body, def);
    else if (n == 2)
      newfixt = CreateFixtureFromShape(body, shape);
    else
      newfixt = CreateFixtureFromShapeDensity(body, shape, density);
  });
  // A fixture at an address that still has wrapper entries means a former fixture's handles were
  // not cleared. The message prints how many entries there are.
  CHECK(!fwrapper_owned.count(newfixt), "%d", static_cast<int>(fwrapper_owned[newfixt].size()));
  // Pushes the handle filed with the world, so callbacks later hand out the same object.
  b2lua::PushFixtureOf(L, newfixt);
  return 1;
}

// Body:DestroyFixture: Box2D ends the fixture's contacts first (EndContact
// reaches the script's listener), then frees it; its handles go last.
int DestroyFixtureRaw(lua_State* L) {
  BodyWrapper* bwrap = b2lua::Check<BodyWrapper>(L, 1, "Body", "Body:DestroyFixture");
  FixtureWrapper* fwrap = b2lua::Check<FixtureWrapper>(L, 2, "Fixture", "Body:DestroyFixture");
  b2Fixture* fixture = nullptr;
  // CheckDestroyFixture validates the pair and gives the fixture to destroy before anything is
  // changed.
  b2lua::Guarded(L, "Body:DestroyFixture", [&] { fixture = CheckDestroyFixture(bwrap, fwrap); });
  b2Body* body = bwrap->body;
  // The fixture's user data entry is dropped while the fixture still exists.
  if (b2lua::PushWorld(L, body->GetWorld())) b2lua::ForgetUserData(L, -1, fixture);
  b2lua::ChangeWithListener(L, body, [&] {
    body->DestroyFixture(fixture);
    // The fixture is already freed at this point. Its pointer serves only to find the handles to
    // clear.
    ClearFixtureHandles(fixture);
  });
  return 0;
}

// Body.type and Body.enabled end contacts, which reaches the listener.
int SetType(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body.type");
  // The type is read as a number and checked by CheckBodyType before it is cast to b2BodyType, so
  // a value outside the enum never reaches Box2D.
  const lua_Number type = luaL_checknumber(L, 3);
  b2lua::Guarded(L, "Body.type", [&] { CheckBodyType(*w, type); });
  b2lua::ChangeWithListener(L, w->body, [&] { w->body->SetType(static_cast<b2BodyType>(type)); });
  return 0;
}

int GetType(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body.type");
  lua_pushnumber(L, w->body->GetType());
  return 1;
}

int SetEnabled(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body.enabled");
  // Only a real boolean is accepted: nil or a number raises an error instead of being read as a
  // truth value.
  luaL_checktype(L, 3, LUA_TBOOLEAN);
  const bool on = lua_toboolean(L, 3) != 0;
  b2lua::Guarded(L, "Body.enabled",
                 [&] { ScriptWorld::Of(w->body)->CheckUnlocked("Body.enabled"); });
  b2lua::ChangeWithListener(L, w->body, [&] { w->body->SetEnabled(on); });
  return 0;
}

int GetEnabled(lua_State* L) {
  BodyWrapper* w = CheckBody(L, "Body.enabled");
  lua_pushboolean(L, w->body->IsEnabled());
  return 1;
}

// The Apply* members that take vectors, as plain functions: a game calls
// them per body per frame, so they skip the binding's overload dispatch.
// (Body, vector[, point][, wake]); wake defaults to true. Upvalue 1 is the
// member's name.
bool InRange(const b2Vec2& v) {
  // Has no checks of its own. A NaN fails both comparisons, so it always falls through to the full
  // check.
  return std::fabs(v.x) <= b2check::kRange && std::fabs(v.y) <= b2check::kRange;
}

// Accepts 2 or 3 arguments, the third being a boolean. Only a body that is gone or an out-of-range
// vector takes the Guarded path, whose messages are named by the upvalue.
template <void (b2Body::*kApply)(const b2Vec2&, bool)>
int ApplyToCenter(lua_State* L) {
  const int n = lua_gettop(L);
  BodyWrapper* w = bind::To<BodyWrapper>(L, 1);
  const b2Vec2* v = bind::To<b2Vec2>(L, 2);
  if (!w || !v || n < 2 || n > 3 || (n == 3 && !lua_isboolean(L, 3)))
    return luaL_error(L, "bad arguments to '%s': expected (Body, Vec2[, boolean])",
                      lua_tostring(L, lua_upvalueindex(1)));
  if (!w->body || !InRange(*v))
    b2lua::Guarded(L, lua_tostring(L, lua_upvalueindex(1)), [&] {
      LiveBody(*w);
      b2check::Vec("vector", *v);
    });
  (w->body->*kApply)(*v, n == 3 ? lua_toboolean(L, 3) != 0 : true);
  return 0;
}

template <void (b2Body::*kApply)(const b2Vec2&, const b2Vec2&, bool)>
int ApplyAtPoint(lua_State* L) {
  const int n = lua_gettop(L);
  BodyWrapper* w = bind::To<BodyWrapper>(L, 1);
  const b2Vec2* v = bind::To<b2Vec2>(L, 2);
  const b2Vec2* p = bind::To<b2Vec2>(L, 3);
  if (!w || !v || !p || n < 3 || n > 4 || (n == 4 && !lua_isboolean(L, 4)))
    return luaL_error(L, "bad arguments to '%s': expected (Body, Vec2, Vec2[, boolean])",
                      lua_tostring(L, lua_upvalueindex(1)));
  if (!w->body || !InRange(*v) || !InRange(*p))
    b2lua::Guarded(L, lua_tostring(L, lua_upvalueindex(1)), [&] {
      LiveBody(*w);
      b2check::Vec("vector", *v);
      b2check::Vec("point", *p);
    });
  (w->body->*kApply)(*v, *p, n == 4 ? lua_toboolean(L, 4) != 0 : true);
  return 0;
}

// Puts f straight into Body's members table under `name`, with the name as
// its upvalue for error messages.
void PlainMethod(lua_State* L, const char* name, lua_CFunction f) {
  // Must run after Body is registered, because it reads that class's metatable.
  bind::detail::PushMetatable(L, bind::InfoOf<BodyWrapper>());
  lua_getfield(L, -1, "__members");
  lua_pushfstring(L, "Body:%s", name);
  // The upvalue is "Body:<name>", which the Apply functions read back for their messages.
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, name);
  // Pops both the members table and the metatable.
  lua_pop(L, 2);
}

}  // namespace

bool IsPositionView(lua_State* L, int idx) {
  // lua_touserdata gives null for a value that is not userdata, so such a value is never taken for
  // a view.
  const bind::Object* o = static_cast<const bind::Object*>(lua_touserdata(L, idx));
  return o && o->release == &ForgetView;
}

void ReleasePositionViews(const b2Body* body) {
  auto it = views.find(body);
  if (it == views.end()) return;
  // Every view of the body is released and its list dropped, so no view can still read the
  // position after the body goes.
  for (bind::Object* o : it->second) bind::Release(o);
  views.erase(it);
}

void register_b2_bodies(bind::Module& b2) {
  b2.Class<BodyWrapper>("Body")
      .CacheMethods()
      .RawMethod("CreateFixture", &CreateFixture, 2)
      .RawMethod("CreateFixture", &CreateFixture, 3)
      .RawMethod("DestroyFixture", &DestroyFixtureRaw, 2)
      .Method("ApplyTorque", [](BodyWrapper& w, double t) { ApplyTorque(w, t, true); })
      .Method("ApplyTorque", &ApplyTorque)
      .Method("ApplyAngularImpulse",
              [](BodyWrapper& w, double i) { ApplyAngularImpulse(w, i, true); })
      .Method("ApplyAngularImpulse", &ApplyAngularImpulse)
      .Method("SetTransform", &SetTransform)
      .Method("ResetMassData", &ResetMassData)
      .Method("GetWorldPoint", &GetWorldPoint)
      .Method("GetLocalPoint", &GetLocalPoint)
      .Method("GetWorldVector", &GetWorldVector)
      .Method("GetLocalVector", &GetLocalVector)
      .Method("GetLinearVelocityFromWorldPoint", &GetLinearVelocityFromWorldPoint)
      .Method("GetLinearVelocityFromLocalPoint", &GetLinearVelocityFromLocalPoint)
      .RawMethod("GetFixtures", &GetFixtures, 1)
      .RawMethod("GetJoints", &GetJoints, 1)
      .RawMethod("GetWorld", &GetWorld, 1)
      .RawMethod("GetContacts", &GetBodyContacts, 1)
      .ReadOnly("mass", [](const BodyWrapper& w) { return LiveBody(w)->GetMass(); })
      .ReadOnly("inertia", [](const BodyWrapper& w) { return LiveBody(w)->GetInertia(); })
      .ReadOnly("worldcenter", [](const BodyWrapper& w) { return LiveBody(w)->GetWorldCenter(); })
      .ReadOnly("localcenter", [](const BodyWrapper& w) { return LiveBody(w)->GetLocalCenter(); })
      .RawProperty("type", &GetType, &SetType)
      .RawProperty("enabled", &GetEnabled, &SetEnabled)
      .Property(
          "bullet", [](const BodyWrapper& w) { return LiveBody(w)->IsBullet(); }, &SetBullet)
      .Property(
          "fixedrotation", [](const BodyWrapper& w) { return LiveBody(w)->IsFixedRotation(); },
          &SetFixedRotation)
      .Property(
          "gravityscale", [](const BodyWrapper& w) { return LiveBody(w)->GetGravityScale(); },
          &SetGravityScale)
      .Property(
          "lineardamping", [](const BodyWrapper& w) { return LiveBody(w)->GetLinearDamping(); },
          &SetLinearDamping)
      .Property(
          "angulardamping", [](const BodyWrapper& w) { return LiveBody(w)->GetAngularDamping(); },
          &SetAngularDamping)
      .Property(
          "sleepingallowed", [](const BodyWrapper& w) { return LiveBody(w)->IsSleepingAllowed(); },
          &SetSleepingAllowed)
      .RawProperty("userdata", &GetUserData, &SetUserData)
      .RawProperty("position", &PositionView)
      .ReadOnly("angle", &BodyWrapper::GetAngle)
      .Property("linearvelocity", &BodyWrapper::GetLinearVelocity, &BodyWrapper::SetLinearVelocity)
      .Property("angularvelocity", &BodyWrapper::GetAngularVelocity,
                &BodyWrapper::SetAngularVelocity)
      .Property("awake", &BodyWrapper::IsAwake, &BodyWrapper::SetAwake)
      .ToString(
          [](const BodyWrapper& w) { return "[b2BodyWrapper " + b2check::Address(w.body) + "]"; });

  // The plain Apply functions are installed after the Body class is built, because PlainMethod
  // reads its metatable.
  lua_State* L = b2.state();
  PlainMethod(L, "ApplyForce", &ApplyAtPoint<&b2Body::ApplyForce>);
  PlainMethod(L, "ApplyForceToCenter", &ApplyToCenter<&b2Body::ApplyForceToCenter>);
  PlainMethod(L, "ApplyLinearImpulse", &ApplyAtPoint<&b2Body::ApplyLinearImpulse>);
  PlainMethod(L, "ApplyLinearImpulseToCenter", &ApplyToCenter<&b2Body::ApplyLinearImpulseToCenter>);

  b2.Class<b2BodyDef>("BodyDef")
      .Constructor<>()
      .Property("position", &b2BodyDef::position)
      .Property(
          "type", [](const b2BodyDef& d) { return static_cast<int>(d.type); },
          [](b2BodyDef& d, int type) {
            // Only values from b2_staticBody to b2_dynamicBody are accepted.
            b2check::Number("BodyDef.type", type, b2_staticBody, b2_dynamicBody);
            d.type = static_cast<b2BodyType>(type);
          })
      .Property("angle", &b2BodyDef::angle)
      .Property("linearVelocity", &b2BodyDef::linearVelocity)
      .Property("angularVelocity", &b2BodyDef::angularVelocity)
      .Property("linearDamping", &b2BodyDef::linearDamping)
      .Property("angularDamping", &b2BodyDef::angularDamping)
      .Property("allowSleep", &b2BodyDef::allowSleep)
      .Property("awake", &b2BodyDef::awake)
      .Property("fixedRotation", &b2BodyDef::fixedRotation)
      .Property("bullet", &b2BodyDef::bullet)
      .Property("enabled", &b2BodyDef::enabled)
      .Property("gravityScale", &b2BodyDef::gravityScale)
      .Constant("dynamicBody", b2_dynamicBody)
      .Constant("kinematicBody", b2_kinematicBody)
      .Constant("staticBody", b2_staticBody)
      .ToString(&b2check::Tagged<kBodyDefTag, b2BodyDef>);
}
