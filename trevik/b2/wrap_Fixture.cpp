// Lua registration of Fixture, FixtureDef and Filter.
#include "trevik/b2/Checks.h"
#include "trevik/b2/Fixture.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"

namespace {

// Fetches the Fixture at stack index 1 and raises a Lua error naming the caller when its fixture
// pointer has been cleared. luaL_error does not return, so any caller that gets a wrapper back can
// dereference w->fixture.
FixtureWrapper* CheckFixture(lua_State* L, const char* name) {
  FixtureWrapper* w = b2lua::Check<FixtureWrapper>(L, 1, "Fixture");
  if (!w->fixture) luaL_error(L, "%s: the fixture is gone (destroyed, or its body or world)", name);
  return w;
}

int GetBody(lua_State* L) {
  FixtureWrapper* w = CheckFixture(L, "Fixture:GetBody");
  // PushBodyOf turns the raw b2Body into its script-side handle, so GetBody leaves exactly one
  // value on the stack.
  b2lua::PushBodyOf(L, w->fixture->GetBody());
  return 1;
}

int GetUserData(lua_State* L) {
  // User data is looked up in the fixture's world, with the fixture pointer as the key. The world
  // is reached through the fixture's body.
  FixtureWrapper* w = CheckFixture(L, "Fixture.userdata");
  b2lua::PushUserData(L, w->fixture->GetBody()->GetWorld(), w->fixture);
  return 1;
}

int SetUserData(lua_State* L) {
  FixtureWrapper* w = CheckFixture(L, "Fixture.userdata");
  // A property setter receives the object at stack index 1 and the new value at index 3, so index
  // 3 is the value stored for this fixture.
  b2lua::SetUserData(L, w->fixture->GetBody()->GetWorld(), w->fixture, 3);
  return 0;
}

// Fixture:RayCast(p1, p2[, child]): point, normal, fraction, or nil.
int RayCast(lua_State* L) {
  FixtureWrapper* w = b2lua::Check<FixtureWrapper>(L, 1, "Fixture");
  const b2Vec2* p1 = b2lua::Check<b2Vec2>(L, 2, "p1 (Vec2)");
  const b2Vec2* p2 = b2lua::Check<b2Vec2>(L, 3, "p2 (Vec2)");
  // The child index defaults to 1 when the fourth argument is absent or nil. For example,
  // f:RayCast(p1, p2) passes child 1, and f:RayCast(p1, p2, 3) passes 3 unchanged to
  // RayCastFixture.
  const int child = lua_isnoneornil(L, 4) ? 1 : static_cast<int>(luaL_checkinteger(L, 4));
  FixtureHit hit;
  // The query runs inside b2lua::Guarded, tagged with the method's script name. `hit` is written
  // only by the lambda.
  b2lua::Guarded(L, "Fixture:RayCast", [&] { hit = RayCastFixture(*w, *p1, *p2, child); });
  // A miss returns a single nil. A hit returns three values: point, normal and fraction, with the
  // two vectors pushed as new Vec2 objects.
  if (!hit.hit) {
    lua_pushnil(L);
    return 1;
  }
  b2lua::PushNew<b2Vec2>(L, hit.point);
  b2lua::PushNew<b2Vec2>(L, hit.normal);
  lua_pushnumber(L, hit.fraction);
  return 3;
}

// Fixture:GetAABB([child]): lower and upper corners.
int GetAABB(lua_State* L) {
  FixtureWrapper* w = b2lua::Check<FixtureWrapper>(L, 1, "Fixture");
  // Same child default as RayCast: GetAABB() and GetAABB(nil) both ask for child 1.
  const int child = lua_isnoneornil(L, 2) ? 1 : static_cast<int>(luaL_checkinteger(L, 2));
  b2AABB box;
  b2lua::Guarded(L, "Fixture:GetAABB", [&] { box = GetFixtureAABB(*w, child); });
  b2lua::PushNew<b2Vec2>(L, box.lowerBound);
  b2lua::PushNew<b2Vec2>(L, box.upperBound);
  return 2;
}

// Prefix that b2check::Tagged puts before the address when a FixtureDef is converted to text.
const char kFixtureDefTag[] = "[b2FixtureDef ";

// FixtureDef.shape: the definition keeps the shape it points to alive.
int GetDefShape(lua_State* L) {
  // Returns the Lua value stored under "shape" in the definition's environment, not a new object
  // built from def->shape. A script therefore gets back the same Shape it assigned.
  if (!bind::To<b2FixtureDef>(L, 1)) return luaL_error(L, "'FixtureDef.shape' needs a FixtureDef");
  bind::PushKept(L, 1, "shape");
  return 1;
}

int SetDefShape(lua_State* L) {
  b2FixtureDef* def = bind::To<b2FixtureDef>(L, 1);
  if (!def) return luaL_error(L, "'FixtureDef.shape' needs a FixtureDef");
  b2Shape* shape = nullptr;
  // nil clears the shape. Any other value must convert to b2Shape, or the error reports its Lua
  // type name.
  if (!lua_isnil(L, 3) && !(shape = bind::To<b2Shape>(L, 3)))
    return luaL_error(L, "bad value for 'FixtureDef.shape': given %s, expected Shape or nil",
                      luaL_typename(L, 3));
  def->shape = shape;
  // The raw pointer and the stored Lua value are updated together, so GetDefShape and def->shape
  // always name the same shape. Storing nil drops the kept value.
  bind::Keep(L, 1, "shape", 3);
  return 0;
}

}  // namespace

void register_b2_fixtures(bind::Module& b2) {
  // RayCast and GetAABB are each registered twice, once per accepted argument count, counting the
  // fixture itself. This lets the optional child argument be left out.
  b2.Class<FixtureWrapper>("Fixture")
      .CacheMethods()
      .RawMethod("GetBody", &GetBody, 1)
      .Method("GetType",
              [](const FixtureWrapper& w) { return static_cast<int>(LiveFixture(w)->GetType()); })
      .Method("TestPoint", &TestPoint)
      .RawMethod("RayCast", &RayCast, 3)
      .RawMethod("RayCast", &RayCast, 4)
      .RawMethod("GetAABB", &GetAABB, 1)
      .RawMethod("GetAABB", &GetAABB, 2)
      .Property(
          "friction", [](const FixtureWrapper& w) { return LiveFixture(w)->GetFriction(); },
          &SetFriction)
      .Property(
          "restitution", [](const FixtureWrapper& w) { return LiveFixture(w)->GetRestitution(); },
          &SetRestitution)
      .Property(
          "restitutionthreshold",
          [](const FixtureWrapper& w) { return LiveFixture(w)->GetRestitutionThreshold(); },
          &SetRestitutionThreshold)
      .Property(
          "density", [](const FixtureWrapper& w) { return LiveFixture(w)->GetDensity(); },
          &SetDensity)
      .Property(
          "sensor", [](const FixtureWrapper& w) { return LiveFixture(w)->IsSensor(); }, &SetSensor)
      .Property(
          "filter", [](const FixtureWrapper& w) { return LiveFixture(w)->GetFilterData(); },
          &SetFilter)
      .RawProperty("userdata", &GetUserData, &SetUserData)
      .ToString([](const FixtureWrapper& w) {
        // The text shows the address held in the wrapper's fixture pointer.
        return "[b2FixtureWrapper " + b2check::Address(w.fixture) + "]";
      });

  // Apart from shape, every FixtureDef property maps straight to a b2FixtureDef field, with no
  // checks added here.
  b2.Class<b2FixtureDef>("FixtureDef")
      .Constructor<>()
      .RawProperty("shape", &GetDefShape, &SetDefShape)
      .Property("density", &b2FixtureDef::density)
      .Property("friction", &b2FixtureDef::friction)
      .Property("filter", &b2FixtureDef::filter)
      .Property("restitution", &b2FixtureDef::restitution)
      .Property("restitutionThreshold", &b2FixtureDef::restitutionThreshold)
      .Property("isSensor", &b2FixtureDef::isSensor)
      .ToString(&b2check::Tagged<kFixtureDefTag, b2FixtureDef>);

  b2.Class<b2Filter>("Filter")
      .Constructor<>()
      .Property("categoryBits", &b2Filter::categoryBits)
      .Property("maskBits", &b2Filter::maskBits)
      .Property("groupIndex", &b2Filter::groupIndex);
}
