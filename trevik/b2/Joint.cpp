// Joints: the checks of their definitions, their handles, and what goes
// with them (a gear joint keeps raw pointers to the joints it turns and to
// their bodies, so whatever destroys one of those joints destroys the gear
// joint first).
#include "trevik/b2/Joint.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "trevik/b2/Checks.h"
#include "trevik/b2/World.h"
#include "trevik/core_state.h"
#include "trevik/debug.h"

// The registry is a reference to the engine's joint_handles table, so every file that declares it
// extern reads and writes that one map.
std::unordered_map<b2Joint*, std::set<JointWrapper*>>& jwrapper_owned = engine()->joint_handles;

namespace {

using b2check::kRange;

void Point(const std::string& what, const b2Vec2& v) { b2check::Vec(what.c_str(), v); }

// Only a gear joint turns other joints, and the static_cast runs only after the type test. A gear
// joint "turns" a joint when that joint is its joint1 or joint2.
bool TurnsJoint(b2Joint* gear, b2Joint* joint) {
  if (gear->GetType() != e_gearJoint) return false;
  b2GearJoint* g = static_cast<b2GearJoint*>(gear);
  return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

// A joint's world is taken from its body A; every joint shown here has two live bodies.
b2World* WorldOf(b2Joint* joint) { return joint->GetBodyA()->GetWorld(); }

}  // namespace

// Types with no case here fall to "Joint", the base class name.
const char* JointClassName(b2JointType type) {
  switch (type) {
    case e_revoluteJoint: return "RevoluteJoint";
    case e_prismaticJoint: return "PrismaticJoint";
    case e_distanceJoint: return "DistanceJoint";
    case e_pulleyJoint: return "PulleyJoint";
    case e_mouseJoint: return "MouseJoint";
    case e_gearJoint: return "GearJoint";
    case e_wheelJoint: return "WheelJoint";
    case e_weldJoint: return "WeldJoint";
    case e_frictionJoint: return "FrictionJoint";
    case e_motorJoint: return "MotorJoint";
    default: return "Joint";
  }
}

// With kAny the range is -kRange to kRange. With kNonNegative it is 0 to kRange. With kFraction it
// is 0 to 1. For example, a correctionFactor of 1.5 with kFraction fails against the upper end 1.
void CheckJointValue(const std::string& what, double v, Bound bound) {
  const double lo = bound == Bound::kAny ? -kRange : 0;
  const double hi = bound == Bound::kFraction ? 1 : kRange;
  b2check::Number(what.c_str(), v, lo, hi);
}

void CheckOrder(const std::string& lower_name, double lower, const std::string& upper_name,
                double upper) {
  // Equal ends pass: lowerAngle 0 and upperAngle 0 are accepted. Only lower 1 with upper 0.5 or
  // similar throws.
  if (lower <= upper) return;
  throw std::invalid_argument(lower_name + " (" + b2check::NumberText(lower) + ") is above " +
                              upper_name + " (" + b2check::NumberText(upper) + ")");
}

void CheckAxis(const std::string& what, const b2Vec2& axis) {
  Point(what, axis);
  // The comparison is negated so a NaN length fails as well as a zero one.
  if (!(axis.Length() > b2_epsilon)) throw std::invalid_argument(what + " has no length");
}

b2Body* LiveBody(const BodyWrapper& w, const char* what) {
  if (!w.body) throw std::invalid_argument(std::string(what) + " was destroyed");
  return w.body;
}

// The cast assumes every world passed in was created as a ScriptWorld.
void CheckUnlocked(b2World* world, const char* call) {
  static_cast<const ScriptWorld*>(world)->CheckUnlocked(call);
}

// Each handle is nulled and then the key is removed, so the registry keeps no empty set. Later
// handle destructors see a null joint and skip the map. A joint with no entry has no handles, so
// nothing happens.
void ClearJointHandles(b2Joint* joint) {
  auto it = jwrapper_owned.find(joint);
  if (it == jwrapper_owned.end()) return;
  for (JointWrapper* w : it->second) w->joint = nullptr;
  jwrapper_owned.erase(it);
}

// ---- Definitions --------------------------------------------------------------

void CheckJointField(const char* def_name, const char* name, FieldKind kind, Bound bound,
                     bool unlimited, bool positive, const b2Vec2* vec, double number,
                     const char* lower_name, double lower) {
  // For example, "DistanceJointDef" and "length" give "DistanceJointDef.length", which the thrown
  // messages name.
  const std::string what = std::string(def_name) + "." + name;
  switch (kind) {
    case FieldKind::kPoint: Point(what, *vec); return;
    case FieldKind::kAxis: CheckAxis(what, *vec); return;
    case FieldKind::kNumber:
    case FieldKind::kUpper:
      // Only the exact value b2_maxFloat on an unlimited field skips the range check. The order
      // and positivity checks still run. So maxLength = b2_maxFloat with minLength 1 passes,
      // because 1 <= b2_maxFloat.
      if (!(unlimited && number == b2_maxFloat)) CheckJointValue(what, number, bound);
      if (kind == FieldKind::kUpper && lower_name)
        CheckOrder(std::string(def_name) + "." + lower_name, lower, what, number);
      // This applies to the pulley ratio: 0 passes its non-negative bound but fails here.
      if (positive && !(number > b2_epsilon))
        throw std::invalid_argument(what + " must be above 0");
      return;
    case FieldKind::kFlag: return;
  }
}

void CheckJointBodies(b2World* world, const b2JointDef& def, const BodyWrapper* a,
                      const BodyWrapper* b, const char* no_bodies) {
  // The checks run in this order: the definition has bodies, then those bodies are the ones the
  // handles still hold in this world, then the bodies differ. A cleared handle has a null body, so
  // it fails the second test.
  if (!def.bodyA || !def.bodyB)
    throw std::invalid_argument(std::string("the joint definition has no bodies ") + no_bodies);
  if (!a || !b || a->body != def.bodyA || b->body != def.bodyB || def.bodyA->GetWorld() != world ||
      def.bodyB->GetWorld() != world)
    throw std::invalid_argument(
        "a body of the joint is not in this world (destroyed or in another)");
  if (def.bodyA == def.bodyB) throw std::invalid_argument("a joint needs two different bodies");
}

void CheckGearJoints(b2World* world, b2GearJointDef& def, const JointWrapper* j1,
                     const JointWrapper* j2) {
  // Both joints go through one table, so they get the same checks in the same order, and each
  // message names its own field.
  const struct {
    const char* name;
    b2Joint* joint;
    const JointWrapper* handle;
  } joints[] = {{"GearJointDef.joint1", def.joint1, j1}, {"GearJointDef.joint2", def.joint2, j2}};
  for (const auto& j : joints) {
    if (!j.joint) throw std::invalid_argument(std::string(j.name) + " is not set");
    // A cleared handle holds null, so it never equals the definition's joint.
    if (!j.handle || j.handle->joint != j.joint)
      throw std::invalid_argument(std::string(j.name) +
                                  " is gone (destroyed, or one of its bodies was)");
    const b2JointType type = j.joint->GetType();
    if (type != e_revoluteJoint && type != e_prismaticJoint)
      throw std::invalid_argument(std::string(j.name) +
                                  " must be a RevoluteJoint or a PrismaticJoint, not a " +
                                  JointClassName(type));
    if (WorldOf(j.joint) != world)
      throw std::invalid_argument(std::string(j.name) + " is not in this world");
  }
  // Each joint's body B is taken as the body it moves. Whatever bodies the script put in the
  // definition are overwritten.
  def.bodyA = def.joint1->GetBodyB();
  def.bodyB = def.joint2->GetBodyB();
  if (def.bodyA == def.bodyB)
    throw std::invalid_argument("the two joints of a gear must move different bodies");
}

std::tuple<double, double> JointStiffness(bool linear, double frequency, double ratio,
                                          const BodyWrapper& a, const BodyWrapper& b) {
  // Both bodies are checked before the numbers, so a destroyed body is reported first. The checked
  // doubles are then narrowed to Box2D's floats.
  b2Body* body_a = LiveBody(a, "body A");
  b2Body* body_b = LiveBody(b, "body B");
  CheckJointValue("frequency_hz", frequency, Bound::kNonNegative);
  CheckJointValue("damping_ratio", ratio, Bound::kNonNegative);
  float stiffness = 0, damping = 0;
  if (linear)
    b2LinearStiffness(stiffness, damping, static_cast<float>(frequency), static_cast<float>(ratio),
                      body_a, body_b);
  else
    b2AngularStiffness(stiffness, damping, static_cast<float>(frequency), static_cast<float>(ratio),
                       body_a, body_b);
  return {stiffness, damping};
}

void RevoluteJointDefInitialize(b2RevoluteJointDef* def, BodyWrapper* a, BodyWrapper* b,
                                const b2Vec2& anchor) {
  SCRIPT_CHECK(a->body);
  SCRIPT_CHECK(b->body);
  b2check::Vec("anchor", anchor);
  def->Initialize(a->body, b->body, anchor);
}

// ---- Handles and their end ----------------------------------------------------

JointWrapper::JointWrapper(b2Joint* j) : joint(j), name(JointClassName(j->GetType())) {
  // This inserts the key if it is missing. Several handles may share one joint.
  jwrapper_owned[joint].insert(this);
}

JointWrapper::~JointWrapper() {
  // A cleared handle was already removed from the registry by ClearJointHandles.
  if (!joint) return;
  auto it = jwrapper_owned.find(joint);
  if (it == jwrapper_owned.end()) return;
  it->second.erase(this);
  // Dropping an emptied set keeps the rule that a key exists only while it has handles.
  if (it->second.empty()) jwrapper_owned.erase(it);
}

b2Joint* JointWrapper::Live() const {
  if (!joint)
    throw std::invalid_argument(std::string("the ") + name +
                                " is gone (destroyed, or one of its bodies or its world was)");
  return joint;
}

void DestroyJointAndGears(b2World* world, b2Joint* joint) {
  // The gear joints are collected first, because destroying a joint while walking the list would
  // break GetNext. They go before the joint they hold pointers to. Every handle is cleared before
  // DestroyJoint, so none is left pointing at a freed joint.
  std::vector<b2Joint*> gears;
  for (b2Joint* j = world->GetJointList(); j; j = j->GetNext())
    if (TurnsJoint(j, joint)) gears.push_back(j);
  for (b2Joint* g : gears) {
    ClearJointHandles(g);
    world->DestroyJoint(g);
  }
  ClearJointHandles(joint);
  world->DestroyJoint(joint);
}

void ReleaseBodyJoints(b2World* world, b2Body* body) {
  std::vector<b2Joint*> gears;
  // Each joint in the world is tested against every joint on the body's edge list. The break keeps
  // a gear that turns two of the body's joints from being collected twice. The body's own joints
  // are left for Box2D to destroy with the body.
  for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
    for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
      if (TurnsJoint(j, e->joint)) {
        gears.push_back(j);
        break;
      }
    }
  }
  for (b2Joint* g : gears) {
    ClearJointHandles(g);
    world->DestroyJoint(g);
  }
}
