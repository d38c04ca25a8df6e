// Worlds: making and destroying bodies, stepping, and clearing every handle
// into the world before Box2D frees what it points to.
#include "trevik/b2/World.h"

#include <stdexcept>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/debug.h"

using b2check::kRange;

namespace {

const b2Vec2& CheckedGravity(const b2Vec2& gravity) {
  b2check::Vec("gravity", gravity);
  return gravity;
}

}  // namespace

void WorldDestructionListener::SayGoodbye(b2Joint* joint) { ClearJointHandles(joint); }

void WorldDestructionListener::SayGoodbye(b2Fixture* fixture) { ClearFixtureHandles(fixture); }

ScriptWorld::ScriptWorld(const b2Vec2& gravity, bool allow_sleeping)
    : b2World(CheckedGravity(gravity)) {
  SetAllowSleeping(allow_sleeping);
  SetDestructionListener(&destruction_);
}

ScriptWorld::~ScriptWorld() {
  for (b2Joint* j = GetJointList(); j; j = j->GetNext()) ClearJointHandles(j);
  for (b2Body* b = GetBodyList(); b; b = b->GetNext()) ClearBodyHandles(b);
}

BodyWrapper CreateBody(ScriptWorld* world, b2BodyDef* def) {
  CHECK(world);
  CHECK(def);
  b2check::Vec("BodyDef.position", def->position);
  b2Body* newbody = world->CreateBody(def);
  CHECK(!bwrapper_owned.count(newbody));
  return BodyWrapper(newbody);
}

void DestroyBody(ScriptWorld* world, BodyWrapper* bwrap) {
  CHECK(bwrap->body);
  if (bwrap->body->GetWorld() != world)
    throw std::invalid_argument("the body belongs to another world");
  b2Body* body = bwrap->body;
  ClearBodyHandles(body);
  ReleaseBodyJoints(world, body);
  world->DestroyBody(body);
}

void Step(ScriptWorld& world, double dt, int velocity_iterations, int position_iterations) {
  b2check::Number("time step", dt, -kRange, kRange);
  b2check::Number("velocity iterations", velocity_iterations, 0, b2check::kMaxIterations);
  b2check::Number("position iterations", position_iterations, 0, b2check::kMaxIterations);
  world.Step(static_cast<float>(dt), velocity_iterations, position_iterations);
}
