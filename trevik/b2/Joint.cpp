// Joint definitions and joint creation.
#include "trevik/b2/Joint.h"

#include <stdexcept>

#include "trevik/b2/Checks.h"
#include "trevik/debug.h"

namespace {

bool InWorld(b2World* world, const b2Body* body) {
  for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    if (b == body) return true;
  return false;
}

}  // namespace

void ClearJointHandles(b2Joint*) {}

void CreateJoint(b2World* world, b2JointDef* def) {
  if (def->type != e_revoluteJoint) throw std::invalid_argument("unsupported joint definition");
  if (!def->bodyA || !def->bodyB)
    throw std::invalid_argument("the joint definition has no bodies (call Initialize)");
  if (def->bodyA == def->bodyB) throw std::invalid_argument("a joint needs two different bodies");
  if (!InWorld(world, def->bodyA) || !InWorld(world, def->bodyB))
    throw std::invalid_argument(
        "a body of the joint is not in this world (destroyed or in another)");
  world->CreateJoint(def);
}

void RevoluteJointDefInitialize(b2RevoluteJointDef* def, BodyWrapper* a, BodyWrapper* b,
                                const b2Vec2& anchor) {
  CHECK(a->body);
  CHECK(b->body);
  b2check::Vec("anchor", anchor);
  def->Initialize(a->body, b->body, anchor);
}
