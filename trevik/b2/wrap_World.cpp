// Lua registration of World.
#include <memory>
#include <string>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/World.h"
#include "trevik/b2/wrap.h"

namespace {

const char kWorldTag[] = "[b2World ";

}  // namespace

void register_b2_world(bind::Module& b2) {
  // The world is large (Box2D's step stack is inside it): it lives on the
  // heap, so that making one does not count as 100 KB of Lua garbage.
  b2.Class<ScriptWorld>("World")
      .Held<std::unique_ptr<ScriptWorld>>()
      .Constructor<const b2Vec2&, bool>()
      .Method("CreateBody",
              [](ScriptWorld* world, b2BodyDef* def) { return CreateBody(world, def); })
      .Method("DestroyBody",
              [](ScriptWorld& world, BodyWrapper& bwrap) { DestroyBody(&world, &bwrap); })
      .Method("CreateJoint", [](ScriptWorld& world, b2JointDef& def) { CreateJoint(&world, &def); })
      .Method("Step", &Step)
      .Method("ClearForces", [](ScriptWorld& world) { world.ClearForces(); })
      .ToString([](const ScriptWorld& w) {
        return std::string(kWorldTag) + b2check::Address(static_cast<const b2World*>(&w)) + "]";
      });
}
