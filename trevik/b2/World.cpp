// Worlds: making and destroying bodies, stepping, locking, and clearing
// every handle into the world before Box2D frees what it points to.
#include "trevik/b2/World.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/bind.h"
#include "trevik/debug.h"

using b2check::kRange;

namespace {

// Runs inside the base-class initializer, so a gravity that fails b2check::Vec throws before any
// b2World exists and nothing needs undoing.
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
  // Without this listener, the fixtures and joints Box2D destroys along with a body would keep
  // handles pointing into freed memory.
  SetDestructionListener(&destruction_);
}

ScriptWorld::~ScriptWorld() {
  // Polled contacts are released first because the b2World destructor, which runs after this body,
  // frees the contacts they point to. Joint and body handles are cleared for the same reason.
  ReleasePolled();
  for (b2Joint* j = GetJointList(); j; j = j->GetNext()) ClearJointHandles(j);
  for (b2Body* b = GetBodyList(); b; b = b->GetNext()) ClearBodyHandles(b);
}

void ScriptWorld::CheckUnlocked(const char* call) const {
  if (Locked())
    throw std::invalid_argument(std::string("world is locked: ") + call +
                                " cannot run during a step or a query (do it after it returns)");
}

// With the listener removed, a step calls no script code. The script's own table is not touched
// here.
void ScriptWorld::Listen(bool on) {
  listening_ = on;
  SetContactListener(on ? &contacts : nullptr);
}

void ScriptWorld::AddPolled(bind::Object* o) { polled_.push_back(o); }

// Removes by swapping with the last entry, so the order of polled_ is not kept. An object that is
// not in the list leaves the list unchanged.
void ScriptWorld::ForgetPolled(bind::Object* o) {
  auto it = std::find(polled_.begin(), polled_.end(), o);
  if (it != polled_.end()) {
    *it = polled_.back();
    polled_.pop_back();
  }
}

void ScriptWorld::ReleasePolled() {
  // Each object is cut loose before clear(), so a Contact kept by a script raises an error instead
  // of reading a freed contact.
  for (bind::Object* o : polled_) bind::Release(o);
  polled_.clear();
}

// SCRIPT_CHECK covers a null world or def. The remaining faults throw std::invalid_argument naming
// the BodyDef field. Both dampings must lie in 0 to kRange, while angles, velocities and
// gravityScale may be negative.
void CheckBodyDef(ScriptWorld* world, const b2BodyDef* def) {
  SCRIPT_CHECK(world);
  SCRIPT_CHECK(def);
  world->CheckUnlocked("World:CreateBody");
  b2check::Vec("BodyDef.position", def->position);
  b2check::Number("BodyDef.angle", def->angle, -kRange, kRange);
  b2check::Vec("BodyDef.linearVelocity", def->linearVelocity);
  b2check::Number("BodyDef.angularVelocity", def->angularVelocity, -kRange, kRange);
  b2check::Number("BodyDef.linearDamping", def->linearDamping, 0, kRange);
  b2check::Number("BodyDef.angularDamping", def->angularDamping, 0, kRange);
  b2check::Number("BodyDef.gravityScale", def->gravityScale, -kRange, kRange);
}

BodyWrapper CreateBody(ScriptWorld* world, b2BodyDef* def) {
  CheckBodyDef(world, def);
  b2Body* newbody = world->CreateBody(def);
  // A new body at an address that still has a wrapper entry means an earlier body's handles were
  // never cleared.
  CHECK(!bwrapper_owned.count(newbody));
  return BodyWrapper(newbody);
}

void CheckStep(const ScriptWorld& world, double dt, int velocity_iterations,
               int position_iterations) {
  b2check::Number("time step", dt, -kRange, kRange);
  // 0 and negative steps within range pass; only a positive step shorter than kMinTimeStep is
  // refused. For example, dt = 1e-6 throws, while dt = 0 and dt = 1/60 both pass.
  if (dt > 0 && dt < kMinTimeStep)
    throw std::invalid_argument(
        "time step must be 0 or at least " + b2check::NumberText(kMinTimeStep) + " s, got " +
        b2check::NumberText(dt) +
        " (Box2D divides by the step: shorter steps throw resting bodies around, and below "
        "about 1e-38 s its contact solver fails)");
  b2check::Number("velocity iterations", velocity_iterations, 0, b2check::kMaxIterations);
  b2check::Number("position iterations", position_iterations, 0, b2check::kMaxIterations);
  // The lock is checked after the numbers, so a bad argument is reported even during a step.
  world.CheckUnlocked("World:Step");
}
