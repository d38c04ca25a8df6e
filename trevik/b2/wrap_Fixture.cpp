// Lua registration of Fixture, FixtureDef and Filter.
#include "trevik/b2/Checks.h"
#include "trevik/b2/Fixture.h"
#include "trevik/b2/wrap.h"

namespace {

const char kFixtureDefTag[] = "[b2FixtureDef ";

// FixtureDef.shape: the definition keeps the shape it points to alive.
int GetDefShape(lua_State* L) {
  if (!bind::To<b2FixtureDef>(L, 1)) return luaL_error(L, "'FixtureDef.shape' needs a FixtureDef");
  bind::PushKept(L, 1, "shape");
  return 1;
}

int SetDefShape(lua_State* L) {
  b2FixtureDef* def = bind::To<b2FixtureDef>(L, 1);
  if (!def) return luaL_error(L, "'FixtureDef.shape' needs a FixtureDef");
  b2Shape* shape = nullptr;
  if (!lua_isnil(L, 3) && !(shape = bind::To<b2Shape>(L, 3)))
    return luaL_error(L, "bad value for 'FixtureDef.shape': given %s, expected Shape or nil",
                      luaL_typename(L, 3));
  def->shape = shape;
  bind::Keep(L, 1, "shape", 3);
  return 0;
}

}  // namespace

void register_b2_fixtures(bind::Module& b2) {
  b2.Class<FixtureWrapper>("Fixture").ToString([](const FixtureWrapper& w) {
    return "[b2FixtureWrapper " + b2check::Address(w.fixture) + "]";
  });

  b2.Class<b2FixtureDef>("FixtureDef")
      .Constructor<>()
      .RawProperty("shape", &GetDefShape, &SetDefShape)
      .Property("density", &b2FixtureDef::density)
      .Property("friction", &b2FixtureDef::friction)
      .Property("filter", &b2FixtureDef::filter)
      .ToString(&b2check::Tagged<kFixtureDefTag, b2FixtureDef>);

  b2.Class<b2Filter>("Filter")
      .Property("categoryBits", &b2Filter::categoryBits)
      .Property("maskBits", &b2Filter::maskBits)
      .Property("groupIndex", &b2Filter::groupIndex);
}
