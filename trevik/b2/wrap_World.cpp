// Lua registration of World, and b2.Draw for its debug drawing.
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

namespace {

const char kWorldTag[] = "[b2World ";

}  // namespace

void register_b2_world(bind::Module& b2) {
  // The world is large (Box2D's step stack is inside it): it lives on the
  // heap, so that making one does not count as 100 KB of Lua garbage.
  auto world = b2.Class<ScriptWorld>("World").Held<std::unique_ptr<ScriptWorld>>();
  world.Constructor<const b2Vec2&, bool>()
      .Method("CreateBody",
              [](ScriptWorld* world, b2BodyDef* def) { return CreateBody(world, def); })
      .Method("DestroyBody",
              [](ScriptWorld& world, BodyWrapper& bwrap) { DestroyBody(&world, &bwrap); })
      .Method("Step", &Step)
      .Method("ClearForces", [](ScriptWorld& world) { world.ClearForces(); })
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
                if (!(flags >= 0 && flags <= kDrawAll && flags == std::floor(flags)))
                  throw std::invalid_argument("flags must combine the bits of b2.Draw, got " +
                                              b2check::NumberText(flags));
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, flip_y},
                               static_cast<uint32_t>(flags));
              })
      .ToString([](const ScriptWorld& w) {
        return std::string(kWorldTag) + b2check::Address(static_cast<const b2World*>(&w)) + "]";
      });
  register_b2_joint_methods(world);

  // b2.Draw: what World:DrawDebug draws, Box2D's b2Draw bits and the
  // contact points.
  lua_State* L = b2.state();
  lua_getglobal(L, "b2");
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
    lua_pushnumber(L, b.bit);
    lua_setfield(L, -2, b.name);
  }
  lua_setfield(L, -2, "Draw");
  lua_pop(L, 1);
}
