// Joints of the physics module: definitions checked before Box2D sees them,
// handles of each joint's class, and the clearing of handles when joints go.
//
// Box2D asserts on a gear joint of the wrong joints, a mouse joint's negative
// stiffness, limits with lower above upper, a pulley ratio of zero and more,
// and Debian's library keeps its assertions: every such value is a Lua error
// here first. A gear joint keeps raw pointers to the joints it turns and to
// their bodies, so whatever destroys one of those joints (World:DestroyJoint,
// or a body going) destroys the gear joint first.
#include "trevik/box2d_joints.h"

#include <cmath>
#include <lua.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// Registry of the script handles of each joint. JointWrapper adds and removes handles, and
// ClearJointHandles nulls every handle of a joint and drops its entry.
std::unordered_map<b2Joint*, std::set<JointWrapper*>> jwrapper_owned;

namespace {

// The module's bound on numbers (see box2d.cpp).
constexpr double kRange = 1e9;

// Formats numbers for error messages with the stream's defaults.
std::string NumberText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// kAny allows -kRange to kRange, kNonNegative allows 0 to kRange, and kFraction allows 0 to 1.
enum class Bound { kAny, kNonNegative, kFraction };

// NaN and infinities always fail. For example, CheckValue("ratio", 2, Bound::kFraction) throws
// "ratio must be a number from 0 to 1, got 2".
void CheckValue(const std::string& what, double v, Bound bound) {
  const double lo = bound == Bound::kAny ? -kRange : 0;
  const double hi = bound == Bound::kFraction ? 1 : kRange;
  if (std::isfinite(v) && v >= lo && v <= hi) return;
  throw std::invalid_argument(what + " must be a number from " + NumberText(lo) + " to " +
                              NumberText(hi) + ", got " + NumberText(v));
}

// Each coordinate must be finite and within kRange; the message shows both coordinates.
void CheckPoint(const std::string& what, const b2Vec2& v) {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kRange &&
      std::fabs(v.y) <= kRange)
    return;
  throw std::invalid_argument(what + " must have finite coordinates within " + NumberText(kRange) +
                              ", got (" + NumberText(v.x) + ", " + NumberText(v.y) + ")");
}

// Only compares the two values, so callers check each value first. Equal values pass.
void CheckOrder(const std::string& lower_name, double lower, const std::string& upper_name,
                double upper) {
  if (lower <= upper) return;
  throw std::invalid_argument(lower_name + " (" + NumberText(lower) + ") is above " + upper_name +
                              " (" + NumberText(upper) + ")");
}

// An axis must be bounded and longer than b2_epsilon. The negated comparison fails on NaN.
void CheckAxis(const std::string& what, const b2Vec2& axis) {
  CheckPoint(what, axis);
  if (!(axis.Length() > b2_epsilon)) throw std::invalid_argument(what + " has no length");
}

// The Lua class name of each joint type, also stored in each JointWrapper as name; types not
// listed here are "Joint".
const char* ClassName(b2JointType type) {
  switch (type) {
    case e_revoluteJoint:
      return "RevoluteJoint";
    case e_prismaticJoint:
      return "PrismaticJoint";
    case e_distanceJoint:
      return "DistanceJoint";
    case e_pulleyJoint:
      return "PulleyJoint";
    case e_mouseJoint:
      return "MouseJoint";
    case e_gearJoint:
      return "GearJoint";
    case e_wheelJoint:
      return "WheelJoint";
    case e_weldJoint:
      return "WeldJoint";
    case e_frictionJoint:
      return "FrictionJoint";
    case e_motorJoint:
      return "MotorJoint";
    default:
      return "Joint";
  }
}

// Nulls every handle of the joint and drops its entry. It does nothing when the joint has no
// handles.
void ClearJointHandles(b2Joint* joint) {
  auto it = jwrapper_owned.find(joint);
  if (it == jwrapper_owned.end()) return;
  for (JointWrapper* w : it->second) w->joint = nullptr;
  jwrapper_owned.erase(it);
}

// True only when gear is a gear joint that turns joint as its first or second joint.
bool TurnsJoint(b2Joint* gear, b2Joint* joint) {
  if (gear->GetType() != e_gearJoint) return false;
  b2GearJoint* g = static_cast<b2GearJoint*>(gear);
  return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

// A joint's world, taken from its body A.
b2World* WorldOf(b2Joint* joint) { return joint->GetBodyA()->GetWorld(); }

// While the world is locked, CreateJoint and DestroyJoint must not run. The error is thrown before
// any check can change state.
void CheckUnlocked(b2World* world, const char* call) {
  if (world->IsLocked())
    throw std::runtime_error(std::string("world is locked: ") + call +
                             " cannot run inside a callback of the world's step or query; do "
                             "it after Step returns");
}

// ---- Definitions ------------------------------------------------------------------

// The body handles a definition names, kept in the definition's environment
// (under "bodyA" and "bodyB") so that the bodies are known by their handles:
// a destroyed body's handle is cleared, whatever body Box2D puts at its
// address later.
int GetDefBody(lua_State* L, const char* key) {
  // Returns the handle kept under key, not a new wrapper of def->bodyA or def->bodyB.
  if (!bind::To<b2JointDef>(L, 1)) return luaL_error(L, "'JointDef.%s' needs a JointDef", key);
  bind::PushKept(L, 1, key);
  return 1;
}

// Nil clears the body, and a non-Body or a destroyed Body is refused. The definition gets the raw
// body and its environment keeps the handle, which CheckBodies later compares with it.
int SetDefBody(lua_State* L, const char* key) {
  b2JointDef* def = bind::To<b2JointDef>(L, 1);
  if (!def) return luaL_error(L, "'JointDef.%s' needs a JointDef", key);
  BodyWrapper* body = nullptr;
  if (!lua_isnil(L, 3) && !(body = bind::To<BodyWrapper>(L, 3)))
    return luaL_error(L, "bad value for 'JointDef.%s': given %s, expected Body or nil", key,
                      luaL_typename(L, 3));
  if (body && !body->body)
    return luaL_error(L, "bad value for 'JointDef.%s': the Body was destroyed", key);
  (key[4] == 'A' ? def->bodyA : def->bodyB) = body ? body->body : nullptr;
  bind::Keep(L, 1, key, 3);
  return 0;
}

// Remembers the handles at stack indices a and b as the definition's bodies
// (the definition at 1), after Initialize filled it from them.
void RememberBodies(lua_State* L, int a, int b) {
  // In an Initialize call, stack index 1 holds the definition and the two bodies follow it, so
  // callers pass 2 and 3.
  bind::Keep(L, 1, "bodyA", a);
  bind::Keep(L, 1, "bodyB", b);
}

// Pushes the kept value, reads it as a Body, and pops it, leaving the stack as it was. Returns
// null when nothing or a non-Body is kept.
BodyWrapper* KeptBody(lua_State* L, int def, const char* key) {
  bind::PushKept(L, def, key);
  BodyWrapper* w = bind::To<BodyWrapper>(L, -1);
  lua_pop(L, 1);
  return w;
}

JointWrapper* KeptJoint(lua_State* L, int def, const char* key) {
  bind::PushKept(L, def, key);
  JointWrapper* w = bind::To<JointWrapper>(L, -1);
  lua_pop(L, 1);
  return w;
}

// Names the body in the error when its handle has been cleared.
b2Body* LiveBody(const BodyWrapper& w, const char* what) {
  if (!w.body) throw std::invalid_argument(std::string(what) + " was destroyed");
  return w.body;
}

// What a definition needs besides its bodies; one per definition.
void CheckFields(const b2DistanceJointDef& d) {
  CheckPoint("DistanceJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("DistanceJointDef.localAnchorB", d.localAnchorB);
  CheckValue("DistanceJointDef.length", d.length, Bound::kNonNegative);
  CheckValue("DistanceJointDef.minLength", d.minLength, Bound::kNonNegative);
  // Box2D's default maximum is its largest float: no limit.
  if (d.maxLength != b2_maxFloat)
    CheckValue("DistanceJointDef.maxLength", d.maxLength, Bound::kNonNegative);
  CheckOrder("DistanceJointDef.minLength", d.minLength, "DistanceJointDef.maxLength", d.maxLength);
  CheckValue("DistanceJointDef.stiffness", d.stiffness, Bound::kNonNegative);
  CheckValue("DistanceJointDef.damping", d.damping, Bound::kNonNegative);
}

void CheckFields(const b2FrictionJointDef& d) {
  CheckPoint("FrictionJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("FrictionJointDef.localAnchorB", d.localAnchorB);
  CheckValue("FrictionJointDef.maxForce", d.maxForce, Bound::kNonNegative);
  CheckValue("FrictionJointDef.maxTorque", d.maxTorque, Bound::kNonNegative);
}

// Only the ratio is checked here; CheckGear checks the two joints.
void CheckFields(const b2GearJointDef& d) {
  CheckValue("GearJointDef.ratio", d.ratio, Bound::kAny);
}

void CheckFields(const b2MotorJointDef& d) {
  CheckPoint("MotorJointDef.linearOffset", d.linearOffset);
  CheckValue("MotorJointDef.angularOffset", d.angularOffset, Bound::kAny);
  CheckValue("MotorJointDef.maxForce", d.maxForce, Bound::kNonNegative);
  CheckValue("MotorJointDef.maxTorque", d.maxTorque, Bound::kNonNegative);
  CheckValue("MotorJointDef.correctionFactor", d.correctionFactor, Bound::kFraction);
}

void CheckFields(const b2MouseJointDef& d) {
  CheckPoint("MouseJointDef.target", d.target);
  CheckValue("MouseJointDef.maxForce", d.maxForce, Bound::kNonNegative);
  CheckValue("MouseJointDef.stiffness", d.stiffness, Bound::kNonNegative);
  CheckValue("MouseJointDef.damping", d.damping, Bound::kNonNegative);
}

void CheckFields(const b2PrismaticJointDef& d) {
  CheckPoint("PrismaticJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("PrismaticJointDef.localAnchorB", d.localAnchorB);
  CheckAxis("PrismaticJointDef.localAxisA", d.localAxisA);
  CheckValue("PrismaticJointDef.referenceAngle", d.referenceAngle, Bound::kAny);
  CheckValue("PrismaticJointDef.lowerTranslation", d.lowerTranslation, Bound::kAny);
  CheckValue("PrismaticJointDef.upperTranslation", d.upperTranslation, Bound::kAny);
  CheckOrder("PrismaticJointDef.lowerTranslation", d.lowerTranslation,
             "PrismaticJointDef.upperTranslation", d.upperTranslation);
  CheckValue("PrismaticJointDef.maxMotorForce", d.maxMotorForce, Bound::kNonNegative);
  CheckValue("PrismaticJointDef.motorSpeed", d.motorSpeed, Bound::kAny);
}

// A zero ratio passes the bound, so it is refused separately; anything at or below b2_epsilon
// fails.
void CheckFields(const b2PulleyJointDef& d) {
  CheckPoint("PulleyJointDef.groundAnchorA", d.groundAnchorA);
  CheckPoint("PulleyJointDef.groundAnchorB", d.groundAnchorB);
  CheckPoint("PulleyJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("PulleyJointDef.localAnchorB", d.localAnchorB);
  CheckValue("PulleyJointDef.lengthA", d.lengthA, Bound::kNonNegative);
  CheckValue("PulleyJointDef.lengthB", d.lengthB, Bound::kNonNegative);
  CheckValue("PulleyJointDef.ratio", d.ratio, Bound::kNonNegative);
  if (!(d.ratio > b2_epsilon)) throw std::invalid_argument("PulleyJointDef.ratio must be above 0");
}

void CheckFields(const b2RevoluteJointDef& d) {
  CheckPoint("RevoluteJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("RevoluteJointDef.localAnchorB", d.localAnchorB);
  CheckValue("RevoluteJointDef.referenceAngle", d.referenceAngle, Bound::kAny);
  CheckValue("RevoluteJointDef.lowerAngle", d.lowerAngle, Bound::kAny);
  CheckValue("RevoluteJointDef.upperAngle", d.upperAngle, Bound::kAny);
  CheckOrder("RevoluteJointDef.lowerAngle", d.lowerAngle, "RevoluteJointDef.upperAngle",
             d.upperAngle);
  CheckValue("RevoluteJointDef.motorSpeed", d.motorSpeed, Bound::kAny);
  CheckValue("RevoluteJointDef.maxMotorTorque", d.maxMotorTorque, Bound::kNonNegative);
}

void CheckFields(const b2WeldJointDef& d) {
  CheckPoint("WeldJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("WeldJointDef.localAnchorB", d.localAnchorB);
  CheckValue("WeldJointDef.referenceAngle", d.referenceAngle, Bound::kAny);
  CheckValue("WeldJointDef.stiffness", d.stiffness, Bound::kNonNegative);
  CheckValue("WeldJointDef.damping", d.damping, Bound::kNonNegative);
}

void CheckFields(const b2WheelJointDef& d) {
  CheckPoint("WheelJointDef.localAnchorA", d.localAnchorA);
  CheckPoint("WheelJointDef.localAnchorB", d.localAnchorB);
  CheckAxis("WheelJointDef.localAxisA", d.localAxisA);
  CheckValue("WheelJointDef.lowerTranslation", d.lowerTranslation, Bound::kAny);
  CheckValue("WheelJointDef.upperTranslation", d.upperTranslation, Bound::kAny);
  CheckOrder("WheelJointDef.lowerTranslation", d.lowerTranslation, "WheelJointDef.upperTranslation",
             d.upperTranslation);
  CheckValue("WheelJointDef.maxMotorTorque", d.maxMotorTorque, Bound::kNonNegative);
  CheckValue("WheelJointDef.motorSpeed", d.motorSpeed, Bound::kAny);
  CheckValue("WheelJointDef.stiffness", d.stiffness, Bound::kNonNegative);
  CheckValue("WheelJointDef.damping", d.damping, Bound::kNonNegative);
}

// Each definition's joint class and what a definition without bodies lacks.
template <class D>
struct DefOf;
// Each definition names its joint class and the hint appended to the "no bodies" error. The gear
// hint is empty because CheckGear sets a gear's bodies from its joints.
#define QUORVEX_JOINT_DEF(Def, Joint, hint)        \
  template <>                                      \
  struct DefOf<Def> {                              \
    using JointType = Joint;                       \
    static constexpr const char* kNoBodies = hint; \
  };
QUORVEX_JOINT_DEF(b2DistanceJointDef, b2DistanceJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2FrictionJointDef, b2FrictionJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2GearJointDef, b2GearJoint, "")
QUORVEX_JOINT_DEF(b2MotorJointDef, b2MotorJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2MouseJointDef, b2MouseJoint, "(set bodyA and bodyB)")
QUORVEX_JOINT_DEF(b2PrismaticJointDef, b2PrismaticJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2PulleyJointDef, b2PulleyJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2RevoluteJointDef, b2RevoluteJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2WeldJointDef, b2WeldJoint, "(call Initialize)")
QUORVEX_JOINT_DEF(b2WheelJointDef, b2WheelJoint, "(call Initialize)")
#undef QUORVEX_JOINT_DEF

void CheckBodies(b2World* world, const b2JointDef& def, const BodyWrapper* a, const BodyWrapper* b,
                 const char* no_bodies) {
  // Both bodies must be set. The kept handles must still point at the definition's bodies, both in
  // this world. For example, if body X is destroyed after Initialize, its handle is null, which no
  // longer matches def.bodyA, so the definition is refused even if Box2D has put a new body at X's
  // address.
  if (!def.bodyA || !def.bodyB)
    throw std::invalid_argument(std::string("the joint definition has no bodies ") + no_bodies);
  if (!a || !b || a->body != def.bodyA || b->body != def.bodyB || def.bodyA->GetWorld() != world ||
      def.bodyB->GetWorld() != world)
    throw std::invalid_argument(
        "a body of the joint is not in this world (destroyed or in another)");
  // A joint between a body and itself is refused.
  if (def.bodyA == def.bodyB) throw std::invalid_argument("a joint needs two different bodies");
}

// A gear joint's two joints: live, revolute or prismatic, in this world;
// its bodies are the bodies those joints move (their body B).
void CheckGear(b2World* world, b2GearJointDef& def, const JointWrapper* j1,
               const JointWrapper* j2) {
  // Both joints get the same checks, each named by its field in errors.
  const struct {
    const char* name;
    b2Joint* joint;
    const JointWrapper* handle;
  } joints[] = {{"GearJointDef.joint1", def.joint1, j1}, {"GearJointDef.joint2", def.joint2, j2}};
  for (const auto& j : joints) {
    if (!j.joint) throw std::invalid_argument(std::string(j.name) + " is not set");
    // When a joint is destroyed, its kept handle is cleared; a joint that differs from the
    // handle's is refused.
    if (!j.handle || j.handle->joint != j.joint)
      throw std::invalid_argument(std::string(j.name) +
                                  " is gone (destroyed, or one of its bodies was)");
    const b2JointType type = j.joint->GetType();
    if (type != e_revoluteJoint && type != e_prismaticJoint)
      throw std::invalid_argument(std::string(j.name) +
                                  " must be a RevoluteJoint or a PrismaticJoint, not a " +
                                  ClassName(type));
    if (WorldOf(j.joint) != world)
      throw std::invalid_argument(std::string(j.name) + " is not in this world");
  }
  // A gear's bodies are the body B of each joint it turns; CheckGear writes them into the
  // definition, overwriting what was there.
  def.bodyA = def.joint1->GetBodyB();
  def.bodyB = def.joint2->GetBodyB();
  if (def.bodyA == def.bodyB)
    throw std::invalid_argument("the two joints of a gear must move different bodies");
}

// Runs in order: the kept handles are read, the world lock is checked, the bodies or gear joints
// are checked, then the fields. Only then does Box2D create the joint. The result is a handle of
// the joint's own class, so its class methods are available at once.
template <class D>
JointHandle<typename DefOf<D>::JointType> CreateJointFrom(lua_State* L, ScriptWorld& world,
                                                          D& def) {
  // Stack: the world at 1, the definition at 2.
  if constexpr (std::is_same_v<D, b2GearJointDef>) {
    JointWrapper* j1 = KeptJoint(L, 2, "joint1");
    JointWrapper* j2 = KeptJoint(L, 2, "joint2");
    CheckUnlocked(&world, "World:CreateJoint");
    CheckGear(&world, def, j1, j2);
  } else {
    BodyWrapper* a = KeptBody(L, 2, "bodyA");
    BodyWrapper* b = KeptBody(L, 2, "bodyB");
    CheckUnlocked(&world, "World:CreateJoint");
    CheckBodies(&world, def, a, b, DefOf<D>::kNoBodies);
  }
  CheckFields(def);
  return JointHandle<typename DefOf<D>::JointType>(world.CreateJoint(&def));
}

// GearJointDef.joint1 and joint2: the definition keeps the handles.
int GetGearJoint(lua_State* L, const char* key) {
  // Returns the handle kept under key, as the value the script stored.
  if (!bind::To<b2GearJointDef>(L, 1))
    return luaL_error(L, "'GearJointDef.%s' needs a GearJointDef", key);
  bind::PushKept(L, 1, key);
  return 1;
}

// Nil clears the joint, and a non-Joint or a gone joint is refused. key[5] is '1' only for
// "joint1". The raw pointer goes into the definition and the handle into its environment, where
// CheckGear finds it.
int SetGearJoint(lua_State* L, const char* key) {
  b2GearJointDef* def = bind::To<b2GearJointDef>(L, 1);
  if (!def) return luaL_error(L, "'GearJointDef.%s' needs a GearJointDef", key);
  JointWrapper* joint = nullptr;
  if (!lua_isnil(L, 3) && !(joint = bind::To<JointWrapper>(L, 3)))
    return luaL_error(L, "bad value for 'GearJointDef.%s': given %s, expected Joint or nil", key,
                      luaL_typename(L, 3));
  if (joint && !joint->joint)
    return luaL_error(L, "bad value for 'GearJointDef.%s': the joint is gone", key);
  (key[5] == '1' ? def->joint1 : def->joint2) = joint ? joint->joint : nullptr;
  bind::Keep(L, 1, key, 3);
  return 0;
}

// ---- Handles --------------------------------------------------------------------

template <class T>
struct Getter;
// Takes the joint class and the result type from a const getter with no arguments.
template <class R, class J>
struct Getter<R (J::*)() const> {
  using Joint = J;
  using Result = std::decay_t<R>;  // a copy: never a reference into the joint
};

// A Box2D getter of a joint of class J as a handle method.
template <auto M>
typename Getter<decltype(M)>::Result Read(
    const JointHandle<typename Getter<decltype(M)>::Joint>& h) {
  // Calls the getter on the joint the handle's Get returns.
  return (h.Get()->*M)();
}

template <class T>
struct Setter;
// Takes the joint class and the result type from a setter with one argument.
template <class R, class J, class A>
struct Setter<R (J::*)(A)> {
  using Joint = J;
  using Result = R;
};

// A Box2D setter taking a number, checked against B first.
template <auto M, Bound B>
typename Setter<decltype(M)>::Result WriteNumber(
    const JointHandle<typename Setter<decltype(M)>::Joint>& h, double v) {
  // The joint is fetched before the value is checked. The value is bounded by B, then narrowed to
  // float.
  auto* joint = h.Get();
  CheckValue("the value", v, B);
  return (joint->*M)(static_cast<float>(v));
}

// A flag needs no check and is passed on as it is.
template <auto M>
void WriteFlag(const JointHandle<typename Setter<decltype(M)>::Joint>& h, bool v) {
  (h.Get()->*M)(v);
}

// The point must be finite and within kRange before it reaches the joint.
template <auto M>
void WritePoint(const JointHandle<typename Setter<decltype(M)>::Joint>& h, const b2Vec2& v) {
  auto* joint = h.Get();
  CheckPoint("the point", v);
  (joint->*M)(v);
}

// A reading at a time step's inverse (motor force or torque).
template <class R, class J>
struct AtStep {
  // The getter's class and result are template parameters of the struct, so the getter itself can
  // be a non-type parameter of the member. inv_dt must be non-negative.
  template <R (J::*M)(float) const>
  static R Read(const JointHandle<J>& h, double inv_dt) {
    const J* joint = h.Get();
    CheckValue("inv_dt", inv_dt, Bound::kNonNegative);
    return (joint->*M)(static_cast<float>(inv_dt));
  }
};

template <class J>
void SetLimits(const JointHandle<J>& h, double lower, double upper) {
  // Both limits are bounded and lower <= upper before Box2D sees them. Equal limits pass.
  J* joint = h.Get();
  CheckValue("lower", lower, Bound::kAny);
  CheckValue("upper", upper, Bound::kAny);
  CheckOrder("lower", lower, "upper", upper);
  joint->SetLimits(static_cast<float>(lower), static_cast<float>(upper));
}

// The pointer as the stream prints it, used in ToString texts.
std::string Address(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

template <class J>
std::string JointText(const JointHandle<J>& h) {
  return std::string("[b2") + h.name + " " + Address(h.joint) + "]";
}

// Pushes the turned joint through PushJoint, so the script gets a handle of its own class. A gone
// gear raises a Lua error naming the method.
int PushGearJoint(lua_State* L, bool first) {
  JointHandle<b2GearJoint>* h = bind::To<JointHandle<b2GearJoint>>(L, 1);
  if (!h) return luaL_error(L, "GearJoint:GetJoint%d needs a GearJoint", first ? 1 : 2);
  if (!h->joint)
    return luaL_error(L,
                      "GearJoint:GetJoint%d: the GearJoint is gone (destroyed, or one of its "
                      "bodies or its world was)",
                      first ? 1 : 2);
  b2GearJoint* gear = static_cast<b2GearJoint*>(h->joint);
  PushJoint(L, first ? gear->GetJoint1() : gear->GetJoint2());
  return 1;
}

// Both bodies must be live, and the frequency and damping ratio non-negative. Box2D's helper then
// fills the stiffness and damping, which are returned to Lua as two numbers.
std::tuple<double, double> Stiffness(bool linear, double frequency, double ratio,
                                     const BodyWrapper& a, const BodyWrapper& b) {
  b2Body* body_a = LiveBody(a, "body A");
  b2Body* body_b = LiveBody(b, "body B");
  CheckValue("frequency_hz", frequency, Bound::kNonNegative);
  CheckValue("damping_ratio", ratio, Bound::kNonNegative);
  float stiffness = 0, damping = 0;
  if (linear)
    b2LinearStiffness(stiffness, damping, static_cast<float>(frequency), static_cast<float>(ratio),
                      body_a, body_b);
  else
    b2AngularStiffness(stiffness, damping, static_cast<float>(frequency), static_cast<float>(ratio),
                       body_a, body_b);
  return {stiffness, damping};
}

}  // namespace

// ---- Handles, lifecycle ---------------------------------------------------------

JointWrapper::JointWrapper(b2Joint* j) : joint(j), name(ClassName(j->GetType())) {
  jwrapper_owned[joint].insert(this);
}

// A cleared handle, or one whose joint has no entry, leaves the registry as it is.
JointWrapper::~JointWrapper() {
  if (!joint) return;
  auto it = jwrapper_owned.find(joint);
  if (it == jwrapper_owned.end()) return;
  it->second.erase(this);
  if (it->second.empty()) jwrapper_owned.erase(it);
}

// Every method of a plain Joint goes through this, so a gone joint gives a Lua error naming its
// class.
b2Joint* JointWrapper::Live() const {
  if (!joint)
    throw std::invalid_argument(std::string("the ") + name +
                                " is gone (destroyed, or one of its bodies or its world was)");
  return joint;
}

// A null joint becomes nil. Each known type gets a handle of its own class, and any other type a
// plain JointWrapper.
void PushJoint(lua_State* L, b2Joint* joint) {
  if (!joint) {
    lua_pushnil(L);
    return;
  }
  switch (joint->GetType()) {
#define QUORVEX_PUSH(type, J)                        \
  case type:                                         \
    bind::PushAdopted(L, new JointHandle<J>(joint)); \
    return;
    QUORVEX_PUSH(e_revoluteJoint, b2RevoluteJoint)
    QUORVEX_PUSH(e_prismaticJoint, b2PrismaticJoint)
    QUORVEX_PUSH(e_distanceJoint, b2DistanceJoint)
    QUORVEX_PUSH(e_pulleyJoint, b2PulleyJoint)
    QUORVEX_PUSH(e_mouseJoint, b2MouseJoint)
    QUORVEX_PUSH(e_gearJoint, b2GearJoint)
    QUORVEX_PUSH(e_wheelJoint, b2WheelJoint)
    QUORVEX_PUSH(e_weldJoint, b2WeldJoint)
    QUORVEX_PUSH(e_frictionJoint, b2FrictionJoint)
    QUORVEX_PUSH(e_motorJoint, b2MotorJoint)
#undef QUORVEX_PUSH
    default:
      bind::PushAdopted(L, new JointWrapper(joint));
  }
}

// The gears are collected first and destroyed afterwards, since destroying one unlinks it from the
// list being walked. Each gear holds raw pointers to the joint, so the gears go before it. Handles
// are cleared by hand because Box2D does not call the destruction listener for a joint destroyed
// through DestroyJoint.
void DestroyJointAndGears(b2World* world, b2Joint* joint) {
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

// Destroys only the gears that turn one of the body's joints; the body's own joints are left to
// Box2D's DestroyBody, whose listener calls clear their handles. The break keeps a gear that turns
// two of the body's joints from being listed twice.
void ReleaseBodyJoints(b2World* world, b2Body* body) {
  std::vector<b2Joint*> gears;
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

// Box2D calls SayGoodbye for the joints it destroys along with a body; those joints' handles are
// cleared here. Fixtures need nothing, since ClearBodyHandles has already cleared their handles.
b2DestructionListener* JointDestructionListener() {
  struct Listener : b2DestructionListener {
    void SayGoodbye(b2Joint* joint) override { ClearJointHandles(joint); }
    void SayGoodbye(b2Fixture*) override {}
  };
  static Listener listener;
  return &listener;
}

// Runs from the world's destructor, before b2World frees its joints.
void ClearWorldJointHandles(b2World* world) {
  for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) ClearJointHandles(j);
}

// ---- Registration ---------------------------------------------------------------

namespace {

template <class J>
using H = JointHandle<J>;

// Members every definition with anchors shares.
template <class D, class C>
void Anchors(C& c) {
  // Adds the anchor properties to a builder after its chain of other members.
  c.Property("localAnchorA", &D::localAnchorA).Property("localAnchorB", &D::localAnchorB);
}

template <class D>
std::string DefText(const D& d) {
  // Uses the class name the binding registered for D.
  return "[b2" + std::string(bind::InfoOf<D>()->name) + " " + Address(&d) + "]";
}

// The methods of joints with a limit and a motor (revolute, prismatic, wheel).
template <class J, class C>
void LimitAndMotor(C& c) {
  // The limit methods check their values through SetLimits, and the motor speed may have any sign.
  c.Method("IsLimitEnabled", &Read<&J::IsLimitEnabled>)
      .Method("EnableLimit", &WriteFlag<&J::EnableLimit>)
      .Method("GetLowerLimit", &Read<&J::GetLowerLimit>)
      .Method("GetUpperLimit", &Read<&J::GetUpperLimit>)
      .Method("SetLimits", &SetLimits<J>)
      .Method("IsMotorEnabled", &Read<&J::IsMotorEnabled>)
      .Method("EnableMotor", &WriteFlag<&J::EnableMotor>)
      .Method("GetMotorSpeed", &Read<&J::GetMotorSpeed>)
      .Method("SetMotorSpeed", &WriteNumber<&J::SetMotorSpeed, Bound::kAny>);
}

}  // namespace

void RegisterJointClasses(bind::Module& b2) {
  // The base definition is registered first, since every derived definition names it as its base;
  // bodyA and bodyB go through SetDefBody so their handles are kept.
  b2.Class<b2JointDef>("JointDef")
      .RawProperty(
          "bodyA", [](lua_State* L) { return GetDefBody(L, "bodyA"); },
          [](lua_State* L) { return SetDefBody(L, "bodyA"); })
      .RawProperty(
          "bodyB", [](lua_State* L) { return GetDefBody(L, "bodyB"); },
          [](lua_State* L) { return SetDefBody(L, "bodyB"); })
      .Property("collideConnected", &b2JointDef::collideConnected);

  {
    auto c = b2.Class<b2DistanceJointDef, b2JointDef>("DistanceJointDef");
    // Each Initialize checks both bodies are live and the anchors bounded before Box2D's
    // Initialize converts world points to local ones. Only after that are the body handles
    // remembered, so a failed check leaves the definition as it was.
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2DistanceJointDef& d, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& anchor_a, const b2Vec2& anchor_b) {
                  b2Body* ba = LiveBody(a, "body A");
                  b2Body* bb = LiveBody(b, "body B");
                  CheckPoint("anchorA", anchor_a);
                  CheckPoint("anchorB", anchor_b);
                  d.Initialize(ba, bb, anchor_a, anchor_b);
                  RememberBodies(L, 2, 3);
                })
        .Property("length", &b2DistanceJointDef::length)
        .Property("minLength", &b2DistanceJointDef::minLength)
        .Property("maxLength", &b2DistanceJointDef::maxLength)
        .Property("stiffness", &b2DistanceJointDef::stiffness)
        .Property("damping", &b2DistanceJointDef::damping)
        .ToString(&DefText<b2DistanceJointDef>);
    Anchors<b2DistanceJointDef>(c);
  }
  {
    auto c = b2.Class<b2FrictionJointDef, b2JointDef>("FrictionJointDef");
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2FrictionJointDef& d, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& anchor) {
                  b2Body* ba = LiveBody(a, "body A");
                  b2Body* bb = LiveBody(b, "body B");
                  CheckPoint("anchor", anchor);
                  d.Initialize(ba, bb, anchor);
                  RememberBodies(L, 2, 3);
                })
        .Property("maxForce", &b2FrictionJointDef::maxForce)
        .Property("maxTorque", &b2FrictionJointDef::maxTorque)
        .ToString(&DefText<b2FrictionJointDef>);
    Anchors<b2FrictionJointDef>(c);
  }
  // A gear has no Initialize; its bodies come from joint1 and joint2 when the joint is created.
  b2.Class<b2GearJointDef, b2JointDef>("GearJointDef")
      .Constructor<>()
      .RawProperty(
          "joint1", [](lua_State* L) { return GetGearJoint(L, "joint1"); },
          [](lua_State* L) { return SetGearJoint(L, "joint1"); })
      .RawProperty(
          "joint2", [](lua_State* L) { return GetGearJoint(L, "joint2"); },
          [](lua_State* L) { return SetGearJoint(L, "joint2"); })
      .Property("ratio", &b2GearJointDef::ratio)
      .ToString(&DefText<b2GearJointDef>);
  b2.Class<b2MotorJointDef, b2JointDef>("MotorJointDef")
      .Constructor<>()
      .Method("Initialize",
              [](lua_State* L, b2MotorJointDef& d, BodyWrapper& a, BodyWrapper& b) {
                b2Body* ba = LiveBody(a, "body A");
                b2Body* bb = LiveBody(b, "body B");
                d.Initialize(ba, bb);
                RememberBodies(L, 2, 3);
              })
      .Property("linearOffset", &b2MotorJointDef::linearOffset)
      .Property("angularOffset", &b2MotorJointDef::angularOffset)
      .Property("maxForce", &b2MotorJointDef::maxForce)
      .Property("maxTorque", &b2MotorJointDef::maxTorque)
      .Property("correctionFactor", &b2MotorJointDef::correctionFactor)
      .ToString(&DefText<b2MotorJointDef>);
  // A mouse definition has no Initialize; scripts set bodyA and bodyB, as its hint says.
  b2.Class<b2MouseJointDef, b2JointDef>("MouseJointDef")
      .Constructor<>()
      .Property("target", &b2MouseJointDef::target)
      .Property("maxForce", &b2MouseJointDef::maxForce)
      .Property("stiffness", &b2MouseJointDef::stiffness)
      .Property("damping", &b2MouseJointDef::damping)
      .ToString(&DefText<b2MouseJointDef>);
  {
    auto c = b2.Class<b2PrismaticJointDef, b2JointDef>("PrismaticJointDef");
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2PrismaticJointDef& d, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& anchor, const b2Vec2& axis) {
                  b2Body* ba = LiveBody(a, "body A");
                  b2Body* bb = LiveBody(b, "body B");
                  CheckPoint("anchor", anchor);
                  CheckAxis("axis", axis);
                  d.Initialize(ba, bb, anchor, axis);
                  RememberBodies(L, 2, 3);
                })
        .Property("localAxisA", &b2PrismaticJointDef::localAxisA)
        .Property("referenceAngle", &b2PrismaticJointDef::referenceAngle)
        .Property("enableLimit", &b2PrismaticJointDef::enableLimit)
        .Property("lowerTranslation", &b2PrismaticJointDef::lowerTranslation)
        .Property("upperTranslation", &b2PrismaticJointDef::upperTranslation)
        .Property("enableMotor", &b2PrismaticJointDef::enableMotor)
        .Property("maxMotorForce", &b2PrismaticJointDef::maxMotorForce)
        .Property("motorSpeed", &b2PrismaticJointDef::motorSpeed)
        .ToString(&DefText<b2PrismaticJointDef>);
    Anchors<b2PrismaticJointDef>(c);
  }
  {
    auto c = b2.Class<b2PulleyJointDef, b2JointDef>("PulleyJointDef");
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2PulleyJointDef& d, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& ground_a, const b2Vec2& ground_b, const b2Vec2& anchor_a,
                   const b2Vec2& anchor_b, double ratio) {
                  b2Body* ba = LiveBody(a, "body A");
                  b2Body* bb = LiveBody(b, "body B");
                  CheckPoint("groundAnchorA", ground_a);
                  CheckPoint("groundAnchorB", ground_b);
                  CheckPoint("anchorA", anchor_a);
                  CheckPoint("anchorB", anchor_b);
                  CheckValue("ratio", ratio, Bound::kNonNegative);
                  // A zero ratio passes the bound, so it is refused separately.
                  if (!(ratio > b2_epsilon)) throw std::invalid_argument("ratio must be above 0");
                  d.Initialize(ba, bb, ground_a, ground_b, anchor_a, anchor_b,
                               static_cast<float>(ratio));
                  RememberBodies(L, 2, 3);
                })
        .Property("groundAnchorA", &b2PulleyJointDef::groundAnchorA)
        .Property("groundAnchorB", &b2PulleyJointDef::groundAnchorB)
        .Property("lengthA", &b2PulleyJointDef::lengthA)
        .Property("lengthB", &b2PulleyJointDef::lengthB)
        .Property("ratio", &b2PulleyJointDef::ratio)
        .ToString(&DefText<b2PulleyJointDef>);
    Anchors<b2PulleyJointDef>(c);
  }
  {
    auto c = b2.Class<b2RevoluteJointDef, b2JointDef>("RevoluteJointDef");
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2RevoluteJointDef& def, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& anchor) {
                  // Delegates to RevoluteJointDefInitialize, which checks the bodies and the
                  // anchor.
                  RevoluteJointDefInitialize(&def, &a, &b, anchor);
                  RememberBodies(L, 2, 3);
                })
        .Property("referenceAngle", &b2RevoluteJointDef::referenceAngle)
        .Property("enableLimit", &b2RevoluteJointDef::enableLimit)
        .Property("lowerAngle", &b2RevoluteJointDef::lowerAngle)
        .Property("upperAngle", &b2RevoluteJointDef::upperAngle)
        .Property("enableMotor", &b2RevoluteJointDef::enableMotor)
        .Property("motorSpeed", &b2RevoluteJointDef::motorSpeed)
        .Property("maxMotorTorque", &b2RevoluteJointDef::maxMotorTorque)
        .ToString(
            [](const b2RevoluteJointDef& d) { return "[b2RevoluteJointDef " + Address(&d) + "]"; });
    Anchors<b2RevoluteJointDef>(c);
  }
  {
    auto c = b2.Class<b2WeldJointDef, b2JointDef>("WeldJointDef");
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2WeldJointDef& d, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& anchor) {
                  b2Body* ba = LiveBody(a, "body A");
                  b2Body* bb = LiveBody(b, "body B");
                  CheckPoint("anchor", anchor);
                  d.Initialize(ba, bb, anchor);
                  RememberBodies(L, 2, 3);
                })
        .Property("referenceAngle", &b2WeldJointDef::referenceAngle)
        .Property("stiffness", &b2WeldJointDef::stiffness)
        .Property("damping", &b2WeldJointDef::damping)
        .ToString(&DefText<b2WeldJointDef>);
    Anchors<b2WeldJointDef>(c);
  }
  {
    auto c = b2.Class<b2WheelJointDef, b2JointDef>("WheelJointDef");
    c.Constructor<>()
        .Method("Initialize",
                [](lua_State* L, b2WheelJointDef& d, BodyWrapper& a, BodyWrapper& b,
                   const b2Vec2& anchor, const b2Vec2& axis) {
                  b2Body* ba = LiveBody(a, "body A");
                  b2Body* bb = LiveBody(b, "body B");
                  CheckPoint("anchor", anchor);
                  CheckAxis("axis", axis);
                  d.Initialize(ba, bb, anchor, axis);
                  RememberBodies(L, 2, 3);
                })
        .Property("localAxisA", &b2WheelJointDef::localAxisA)
        .Property("enableLimit", &b2WheelJointDef::enableLimit)
        .Property("lowerTranslation", &b2WheelJointDef::lowerTranslation)
        .Property("upperTranslation", &b2WheelJointDef::upperTranslation)
        .Property("enableMotor", &b2WheelJointDef::enableMotor)
        .Property("maxMotorTorque", &b2WheelJointDef::maxMotorTorque)
        .Property("motorSpeed", &b2WheelJointDef::motorSpeed)
        .Property("stiffness", &b2WheelJointDef::stiffness)
        .Property("damping", &b2WheelJointDef::damping)
        .ToString(&DefText<b2WheelJointDef>);
    Anchors<b2WheelJointDef>(c);
  }

  // Returns stiffness and damping for a linear spring between the two bodies.
  b2.Function("LinearStiffness",
              [](double frequency, double ratio, const BodyWrapper& a, const BodyWrapper& b) {
                return Stiffness(true, frequency, ratio, a, b);
              });
  b2.Function("AngularStiffness",
              [](double frequency, double ratio, const BodyWrapper& a, const BodyWrapper& b) {
                return Stiffness(false, frequency, ratio, a, b);
              });

  // Each method goes through Live, so a handle whose joint is gone raises a Lua error.
  b2.Class<JointWrapper>("Joint")
      .Method("GetAnchorA", [](const JointWrapper& h) { return h.Live()->GetAnchorA(); })
      .Method("GetAnchorB", [](const JointWrapper& h) { return h.Live()->GetAnchorB(); })
      .Method("GetReactionForce",
              [](const JointWrapper& h, double inv_dt) {
                b2Joint* j = h.Live();
                CheckValue("inv_dt", inv_dt, Bound::kNonNegative);
                return j->GetReactionForce(static_cast<float>(inv_dt));
              })
      .Method("GetReactionTorque",
              [](const JointWrapper& h, double inv_dt) {
                b2Joint* j = h.Live();
                CheckValue("inv_dt", inv_dt, Bound::kNonNegative);
                return j->GetReactionTorque(static_cast<float>(inv_dt));
              })
      .Method("GetCollideConnected",
              [](const JointWrapper& h) { return h.Live()->GetCollideConnected(); })
      .Method("IsEnabled", [](const JointWrapper& h) { return h.Live()->IsEnabled(); })
      .ToString([](const JointWrapper& h) {
        // A gone joint's handle still prints, with a null address.
        return std::string("[b2") + h.name + " " + Address(h.joint) + "]";
      });

  using Distance = b2DistanceJoint;
  // The class-specific handles derive from Joint, so its methods also apply. Each setter checks
  // its value against the bound named beside it.
  b2.Class<H<Distance>, JointWrapper>("DistanceJoint")
      .Method("GetLocalAnchorA", &Read<&Distance::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Distance::GetLocalAnchorB>)
      .Method("GetLength", &Read<&Distance::GetLength>)
      .Method("SetLength", &WriteNumber<&Distance::SetLength, Bound::kNonNegative>)
      .Method("GetMinLength", &Read<&Distance::GetMinLength>)
      .Method("SetMinLength", &WriteNumber<&Distance::SetMinLength, Bound::kNonNegative>)
      .Method("GetMaxLength", &Read<&Distance::GetMaxLength>)
      .Method("SetMaxLength", &WriteNumber<&Distance::SetMaxLength, Bound::kNonNegative>)
      .Method("GetCurrentLength", &Read<&Distance::GetCurrentLength>)
      .Method("GetStiffness", &Read<&Distance::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Distance::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Distance::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Distance::SetDamping, Bound::kNonNegative>);

  using Friction = b2FrictionJoint;
  b2.Class<H<Friction>, JointWrapper>("FrictionJoint")
      .Method("GetLocalAnchorA", &Read<&Friction::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Friction::GetLocalAnchorB>)
      .Method("GetMaxForce", &Read<&Friction::GetMaxForce>)
      .Method("SetMaxForce", &WriteNumber<&Friction::SetMaxForce, Bound::kNonNegative>)
      .Method("GetMaxTorque", &Read<&Friction::GetMaxTorque>)
      .Method("SetMaxTorque", &WriteNumber<&Friction::SetMaxTorque, Bound::kNonNegative>);

  using Gear = b2GearJoint;
  b2.Class<H<Gear>, JointWrapper>("GearJoint")
      .RawMethod(
          "GetJoint1", [](lua_State* L) { return PushGearJoint(L, true); }, 1)
      .RawMethod(
          "GetJoint2", [](lua_State* L) { return PushGearJoint(L, false); }, 1)
      .Method("GetRatio", &Read<&Gear::GetRatio>)
      .Method("SetRatio", &WriteNumber<&Gear::SetRatio, Bound::kAny>);

  using Motor = b2MotorJoint;
  // The correction factor is a fraction from 0 to 1, and the offsets may have any sign.
  b2.Class<H<Motor>, JointWrapper>("MotorJoint")
      .Method("GetLinearOffset", &Read<&Motor::GetLinearOffset>)
      .Method("SetLinearOffset", &WritePoint<&Motor::SetLinearOffset>)
      .Method("GetAngularOffset", &Read<&Motor::GetAngularOffset>)
      .Method("SetAngularOffset", &WriteNumber<&Motor::SetAngularOffset, Bound::kAny>)
      .Method("GetMaxForce", &Read<&Motor::GetMaxForce>)
      .Method("SetMaxForce", &WriteNumber<&Motor::SetMaxForce, Bound::kNonNegative>)
      .Method("GetMaxTorque", &Read<&Motor::GetMaxTorque>)
      .Method("SetMaxTorque", &WriteNumber<&Motor::SetMaxTorque, Bound::kNonNegative>)
      .Method("GetCorrectionFactor", &Read<&Motor::GetCorrectionFactor>)
      .Method("SetCorrectionFactor", &WriteNumber<&Motor::SetCorrectionFactor, Bound::kFraction>);

  using Mouse = b2MouseJoint;
  b2.Class<H<Mouse>, JointWrapper>("MouseJoint")
      .Method("GetTarget", &Read<&Mouse::GetTarget>)
      .Method("SetTarget", &WritePoint<&Mouse::SetTarget>)
      .Method("GetMaxForce", &Read<&Mouse::GetMaxForce>)
      .Method("SetMaxForce", &WriteNumber<&Mouse::SetMaxForce, Bound::kNonNegative>)
      .Method("GetStiffness", &Read<&Mouse::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Mouse::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Mouse::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Mouse::SetDamping, Bound::kNonNegative>);

  using Prismatic = b2PrismaticJoint;
  // The motor force is read at a non-negative inverse time step; the limit and motor methods come
  // from LimitAndMotor.
  auto prismatic = b2.Class<H<Prismatic>, JointWrapper>("PrismaticJoint");
  prismatic.Method("GetLocalAnchorA", &Read<&Prismatic::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Prismatic::GetLocalAnchorB>)
      .Method("GetLocalAxisA", &Read<&Prismatic::GetLocalAxisA>)
      .Method("GetReferenceAngle", &Read<&Prismatic::GetReferenceAngle>)
      .Method("GetJointTranslation", &Read<&Prismatic::GetJointTranslation>)
      .Method("GetJointSpeed", &Read<&Prismatic::GetJointSpeed>)
      .Method("GetMaxMotorForce", &Read<&Prismatic::GetMaxMotorForce>)
      .Method("SetMaxMotorForce", &WriteNumber<&Prismatic::SetMaxMotorForce, Bound::kNonNegative>)
      .Method("GetMotorForce", &AtStep<float, Prismatic>::Read<&Prismatic::GetMotorForce>);
  LimitAndMotor<Prismatic>(prismatic);

  using Pulley = b2PulleyJoint;
  // Pulley joints are read-only here: no setters are registered.
  b2.Class<H<Pulley>, JointWrapper>("PulleyJoint")
      .Method("GetGroundAnchorA", &Read<&Pulley::GetGroundAnchorA>)
      .Method("GetGroundAnchorB", &Read<&Pulley::GetGroundAnchorB>)
      .Method("GetLengthA", &Read<&Pulley::GetLengthA>)
      .Method("GetLengthB", &Read<&Pulley::GetLengthB>)
      .Method("GetRatio", &Read<&Pulley::GetRatio>)
      .Method("GetCurrentLengthA", &Read<&Pulley::GetCurrentLengthA>)
      .Method("GetCurrentLengthB", &Read<&Pulley::GetCurrentLengthB>);

  using Revolute = b2RevoluteJoint;
  auto revolute = b2.Class<H<Revolute>, JointWrapper>("RevoluteJoint");
  revolute.Method("GetLocalAnchorA", &Read<&Revolute::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Revolute::GetLocalAnchorB>)
      .Method("GetReferenceAngle", &Read<&Revolute::GetReferenceAngle>)
      .Method("GetJointAngle", &Read<&Revolute::GetJointAngle>)
      .Method("GetJointSpeed", &Read<&Revolute::GetJointSpeed>)
      .Method("GetMaxMotorTorque", &Read<&Revolute::GetMaxMotorTorque>)
      .Method("SetMaxMotorTorque", &WriteNumber<&Revolute::SetMaxMotorTorque, Bound::kNonNegative>)
      .Method("GetMotorTorque", &AtStep<float, Revolute>::Read<&Revolute::GetMotorTorque>);
  LimitAndMotor<Revolute>(revolute);

  using Weld = b2WeldJoint;
  b2.Class<H<Weld>, JointWrapper>("WeldJoint")
      .Method("GetLocalAnchorA", &Read<&Weld::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Weld::GetLocalAnchorB>)
      .Method("GetReferenceAngle", &Read<&Weld::GetReferenceAngle>)
      .Method("GetStiffness", &Read<&Weld::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Weld::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Weld::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Weld::SetDamping, Bound::kNonNegative>);

  using Wheel = b2WheelJoint;
  auto wheel = b2.Class<H<Wheel>, JointWrapper>("WheelJoint");
  wheel.Method("GetLocalAnchorA", &Read<&Wheel::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Wheel::GetLocalAnchorB>)
      .Method("GetLocalAxisA", &Read<&Wheel::GetLocalAxisA>)
      .Method("GetJointTranslation", &Read<&Wheel::GetJointTranslation>)
      .Method("GetJointLinearSpeed", &Read<&Wheel::GetJointLinearSpeed>)
      .Method("GetJointAngle", &Read<&Wheel::GetJointAngle>)
      .Method("GetJointAngularSpeed", &Read<&Wheel::GetJointAngularSpeed>)
      .Method("GetMaxMotorTorque", &Read<&Wheel::GetMaxMotorTorque>)
      .Method("SetMaxMotorTorque", &WriteNumber<&Wheel::SetMaxMotorTorque, Bound::kNonNegative>)
      .Method("GetMotorTorque", &AtStep<float, Wheel>::Read<&Wheel::GetMotorTorque>)
      .Method("GetStiffness", &Read<&Wheel::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Wheel::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Wheel::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Wheel::SetDamping, Bound::kNonNegative>);
  LimitAndMotor<Wheel>(wheel);
}

// One CreateJoint overload per definition class, chosen by the binding from the argument's type.
// DestroyJoint needs a live joint, an unlocked world and the same world, and destroys the gears
// turning the joint first.
void RegisterWorldJoints(bind::ClassBuilder<ScriptWorld, std::unique_ptr<ScriptWorld>>& world) {
#define QUORVEX_CREATE(Def)   \
  world.Method("CreateJoint", \
               [](lua_State* L, ScriptWorld& w, Def& def) { return CreateJointFrom(L, w, def); });
  QUORVEX_CREATE(b2DistanceJointDef)
  QUORVEX_CREATE(b2FrictionJointDef)
  QUORVEX_CREATE(b2GearJointDef)
  QUORVEX_CREATE(b2MotorJointDef)
  QUORVEX_CREATE(b2MouseJointDef)
  QUORVEX_CREATE(b2PrismaticJointDef)
  QUORVEX_CREATE(b2PulleyJointDef)
  QUORVEX_CREATE(b2RevoluteJointDef)
  QUORVEX_CREATE(b2WeldJointDef)
  QUORVEX_CREATE(b2WheelJointDef)
#undef QUORVEX_CREATE
  world.Method("DestroyJoint", [](ScriptWorld& w, JointWrapper& h) {
    b2Joint* joint = h.Live();
    CheckUnlocked(&w, "World:DestroyJoint");
    if (WorldOf(joint) != &w) throw std::invalid_argument("the joint belongs to another world");
    DestroyJointAndGears(&w, joint);
  });
}
