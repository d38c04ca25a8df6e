// Joints as scripts hold them: every Box2D 2.4 joint (distance, friction,
// gear, motor, mouse, prismatic, pulley, revolute, weld, wheel), the checks
// of its definition, and handles of each joint's class.
//
// Joints live inside a world like bodies, so scripts hold handles
// (JointWrapper): destroying a joint, one of its bodies, or a joint a gear
// joint turns, or collecting its world, clears its handles, and a cleared
// handle is a Lua error naming its class. Box2D asserts on a gear joint of
// the wrong joints, a mouse joint's negative stiffness, limits with lower
// above upper, a pulley ratio of zero and more (Debian's library keeps its
// assertions): every such value is refused here first.
#ifndef TREVIK_B2_JOINT_H
#define TREVIK_B2_JOINT_H

#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <box2d/box2d.h>

#include "trevik/b2/Body.h"

class ScriptWorld;

// A script's handle to a joint; `joint` is null once the joint is gone.
struct JointWrapper {
  explicit JointWrapper(b2Joint* j);
  ~JointWrapper();  // unregisters a live handle; the joint stays in its world
  JointWrapper(const JointWrapper&) = delete;
  JointWrapper& operator=(const JointWrapper&) = delete;
  JointWrapper(JointWrapper&&) = delete;

  // The joint; throws std::invalid_argument naming the class when it is gone.
  b2Joint* Live() const;

  b2Joint* joint;
  const char* name;  // the Lua class of the joint ("RevoluteJoint"), for messages and texts
};

// The handle class of joints of Box2D type J (b2RevoluteJoint, ...): the Lua
// class of that joint, with its own members over Joint's.
template <class J>
struct JointHandle : JointWrapper {
  explicit JointHandle(b2Joint* j) : JointWrapper(j) {}
  J* Get() const { return static_cast<J*>(Live()); }
};

// Which handles refer to which joint; the same invariants as the body and
// fixture registries.
extern std::unordered_map<b2Joint*, std::set<JointWrapper*>>& jwrapper_owned;

// The Lua class name of joints of that type ("RevoluteJoint").
const char* JointClassName(b2JointType type);

// Clears every script handle of `joint`: called by the world's destruction
// listener when Box2D destroys a joint with its body, and for each joint
// when the world goes.
void ClearJointHandles(b2Joint* joint);
// Before Box2D destroys `body` (and with it its joints): destroys the gear
// joints that turn any of the body's joints, which Box2D would leave
// pointing at freed joints.
void ReleaseBodyJoints(b2World* world, b2Body* body);
// World:DestroyJoint: the gear joints turning the joint go first, and every
// handle of what goes is cleared.
void DestroyJointAndGears(b2World* world, b2Joint* joint);

// Throws std::runtime_error "world is locked: <call> ..." while the world
// is inside its step (a callback): Box2D refuses changes then.
void CheckUnlocked(b2World* world, const char* call);

// The checks before World:CreateJoint. `a` and `b` are the handles the
// definition was given its bodies by (null when none); `no_bodies` says how
// to give it bodies. Throws std::invalid_argument.
void CheckJointBodies(b2World* world, const b2JointDef& def, const BodyWrapper* a,
                      const BodyWrapper* b, const char* no_bodies);
// A gear joint's two joints (the definition's, given by handles j1 and j2)
// must be live revolute or prismatic joints of this world moving different
// bodies; sets the definition's bodies to the bodies they move.
void CheckGearJoints(b2World* world, b2GearJointDef& def, const JointWrapper* j1,
                     const JointWrapper* j2);
// How far a value may go, for numbers a script hands to a joint.
enum class Bound { kAny, kNonNegative, kFraction };
// Throws unless v is finite and within the bound; the message names `what`.
void CheckJointValue(const std::string& what, double v, Bound bound);
// Throws unless lower <= upper.
void CheckOrder(const std::string& lower_name, double lower, const std::string& upper_name,
                double upper);
// Throws unless the vector is finite and longer than Box2D's epsilon.
void CheckAxis(const std::string& what, const b2Vec2& axis);

// What a field of a joint definition holds, and so how it is checked.
enum class FieldKind {
  kPoint,   // finite coordinates within the module's range
  kAxis,    // a point that has length
  kNumber,  // finite, within its bound
  kUpper,   // a number within its bound, not below the field before it (a limit's upper end)
  kFlag,    // a boolean: nothing to check
};

// One field of a joint definition as scripts see it: a property of the
// definition's class, and a check before World:CreateJoint.
template <class D>
struct JointDefField {
  const char* name;
  FieldKind kind;
  b2Vec2 D::*vec;
  float D::*number;
  bool D::*flag;
  Bound bound;
  bool unlimited;  // Box2D's largest float stands for "no limit" and is not checked
  bool positive;   // above 0 too ("<name> must be above 0")
};

template <class D>
JointDefField<D> PointField(const char* name, b2Vec2 D::*v, FieldKind kind = FieldKind::kPoint) {
  return {name, kind, v, nullptr, nullptr, Bound::kAny, false, false};
}
template <class D>
JointDefField<D> AxisField(const char* name, b2Vec2 D::*v) {
  return PointField(name, v, FieldKind::kAxis);
}
template <class D>
JointDefField<D> NumberField(const char* name, float D::*n, Bound bound = Bound::kAny,
                             FieldKind kind = FieldKind::kNumber) {
  return {name, kind, nullptr, n, nullptr, bound, false, false};
}
template <class D>
JointDefField<D> UpperField(const char* name, float D::*n, Bound bound = Bound::kAny) {
  return NumberField(name, n, bound, FieldKind::kUpper);
}
template <class D>
JointDefField<D> FlagField(const char* name, bool D::*f) {
  return {name, FieldKind::kFlag, nullptr, nullptr, f, Bound::kAny, false, false};
}
template <class F>
F Unlimited(F f) {
  f.unlimited = true;
  return f;
}
template <class F>
F Positive(F f) {
  f.positive = true;
  return f;
}

// What each joint definition is: its class name, the joint it makes, what a
// definition without bodies lacks (the end of "the joint definition has no
// bodies ..."), and its fields besides its bodies (and a gear's joints), in
// the order World:CreateJoint checks them: finite numbers within the
// module's range, non-negative forces, stiffnesses and lengths, ordered
// limits, axes with length and a pulley ratio above 0 keep Box2D from
// asserting.
template <class D>
struct JointDefInfo;

#define QUORVEX_JOINT_DEF(Def, Joint, hint, ...)                        \
  template <>                                                           \
  struct JointDefInfo<Def> {                                            \
    using JointType = Joint;                                            \
    static constexpr const char* kName = #Def + 2;                      \
    static constexpr const char* kNoBodies = hint;                      \
    static const std::vector<JointDefField<Def>>& Fields() {            \
      using D = Def;                                                    \
      static const std::vector<JointDefField<Def>> fields{__VA_ARGS__}; \
      return fields;                                                    \
    }                                                                   \
  };
#define QUORVEX_ANCHORS \
  PointField("localAnchorA", &D::localAnchorA), PointField("localAnchorB", &D::localAnchorB)
QUORVEX_JOINT_DEF(b2DistanceJointDef, b2DistanceJoint, "(call Initialize)", QUORVEX_ANCHORS,
                  NumberField("length", &D::length, Bound::kNonNegative),
                  NumberField("minLength", &D::minLength, Bound::kNonNegative),
                  Unlimited(UpperField("maxLength", &D::maxLength, Bound::kNonNegative)),
                  NumberField("stiffness", &D::stiffness, Bound::kNonNegative),
                  NumberField("damping", &D::damping, Bound::kNonNegative))
QUORVEX_JOINT_DEF(b2FrictionJointDef, b2FrictionJoint, "(call Initialize)", QUORVEX_ANCHORS,
                  NumberField("maxForce", &D::maxForce, Bound::kNonNegative),
                  NumberField("maxTorque", &D::maxTorque, Bound::kNonNegative))
QUORVEX_JOINT_DEF(b2GearJointDef, b2GearJoint, "", NumberField("ratio", &D::ratio))
QUORVEX_JOINT_DEF(b2MotorJointDef, b2MotorJoint, "(call Initialize)",
                  PointField("linearOffset", &D::linearOffset),
                  NumberField("angularOffset", &D::angularOffset),
                  NumberField("maxForce", &D::maxForce, Bound::kNonNegative),
                  NumberField("maxTorque", &D::maxTorque, Bound::kNonNegative),
                  NumberField("correctionFactor", &D::correctionFactor, Bound::kFraction))
QUORVEX_JOINT_DEF(b2MouseJointDef, b2MouseJoint, "(set bodyA and bodyB)",
                  PointField("target", &D::target),
                  NumberField("maxForce", &D::maxForce, Bound::kNonNegative),
                  NumberField("stiffness", &D::stiffness, Bound::kNonNegative),
                  NumberField("damping", &D::damping, Bound::kNonNegative))
QUORVEX_JOINT_DEF(b2PrismaticJointDef, b2PrismaticJoint, "(call Initialize)", QUORVEX_ANCHORS,
                  AxisField("localAxisA", &D::localAxisA),
                  NumberField("referenceAngle", &D::referenceAngle),
                  FlagField("enableLimit", &D::enableLimit),
                  NumberField("lowerTranslation", &D::lowerTranslation),
                  UpperField("upperTranslation", &D::upperTranslation),
                  FlagField("enableMotor", &D::enableMotor),
                  NumberField("maxMotorForce", &D::maxMotorForce, Bound::kNonNegative),
                  NumberField("motorSpeed", &D::motorSpeed))
QUORVEX_JOINT_DEF(b2PulleyJointDef, b2PulleyJoint, "(call Initialize)",
                  PointField("groundAnchorA", &D::groundAnchorA),
                  PointField("groundAnchorB", &D::groundAnchorB), QUORVEX_ANCHORS,
                  NumberField("lengthA", &D::lengthA, Bound::kNonNegative),
                  NumberField("lengthB", &D::lengthB, Bound::kNonNegative),
                  Positive(NumberField("ratio", &D::ratio, Bound::kNonNegative)))
QUORVEX_JOINT_DEF(b2RevoluteJointDef, b2RevoluteJoint, "(call Initialize)", QUORVEX_ANCHORS,
                  NumberField("referenceAngle", &D::referenceAngle),
                  FlagField("enableLimit", &D::enableLimit),
                  NumberField("lowerAngle", &D::lowerAngle),
                  UpperField("upperAngle", &D::upperAngle),
                  FlagField("enableMotor", &D::enableMotor),
                  NumberField("motorSpeed", &D::motorSpeed),
                  NumberField("maxMotorTorque", &D::maxMotorTorque, Bound::kNonNegative))
QUORVEX_JOINT_DEF(b2WeldJointDef, b2WeldJoint, "(call Initialize)", QUORVEX_ANCHORS,
                  NumberField("referenceAngle", &D::referenceAngle),
                  NumberField("stiffness", &D::stiffness, Bound::kNonNegative),
                  NumberField("damping", &D::damping, Bound::kNonNegative))
QUORVEX_JOINT_DEF(b2WheelJointDef, b2WheelJoint, "(call Initialize)", QUORVEX_ANCHORS,
                  AxisField("localAxisA", &D::localAxisA),
                  FlagField("enableLimit", &D::enableLimit),
                  NumberField("lowerTranslation", &D::lowerTranslation),
                  UpperField("upperTranslation", &D::upperTranslation),
                  FlagField("enableMotor", &D::enableMotor),
                  NumberField("maxMotorTorque", &D::maxMotorTorque, Bound::kNonNegative),
                  NumberField("motorSpeed", &D::motorSpeed),
                  NumberField("stiffness", &D::stiffness, Bound::kNonNegative),
                  NumberField("damping", &D::damping, Bound::kNonNegative))
#undef QUORVEX_ANCHORS
#undef QUORVEX_JOINT_DEF

// Checks one field of the definition `def_name` ("DistanceJointDef"): the
// vector or number it holds and, for an upper end, that `lower` (the field
// before it) is not above it. Throws std::invalid_argument.
void CheckJointField(const char* def_name, const char* name, FieldKind kind, Bound bound,
                     bool unlimited, bool positive, const b2Vec2* vec, double number,
                     const char* lower_name, double lower);

// What World:CreateJoint checks in a definition besides its bodies: every
// field of its table, in order.
template <class D>
void CheckJointFields(const D& d) {
  const JointDefField<D>* previous = nullptr;
  for (const JointDefField<D>& f : JointDefInfo<D>::Fields()) {
    if (f.kind == FieldKind::kFlag) continue;
    const bool after_number = previous && previous->number;
    CheckJointField(JointDefInfo<D>::kName, f.name, f.kind, f.bound, f.unlimited, f.positive,
                    f.vec ? &(d.*f.vec) : nullptr, f.number ? d.*f.number : 0,
                    after_number ? previous->name : nullptr,
                    after_number ? d.*previous->number : 0);
    previous = &f;
  }
}

// The body behind a handle; throws "<what> was destroyed" for a cleared one.
b2Body* LiveBody(const BodyWrapper& w, const char* what);

// b2.LinearStiffness / b2.AngularStiffness: Box2D's stiffness and damping
// for a spring of that frequency and damping ratio between the two bodies.
std::tuple<double, double> JointStiffness(bool linear, double frequency_hz, double damping_ratio,
                                          const BodyWrapper& a, const BodyWrapper& b);

// RevoluteJointDef:Initialize; engine checks "a->body" and "b->body".
void RevoluteJointDefInitialize(b2RevoluteJointDef* def, BodyWrapper* a, BodyWrapper* b,
                                const b2Vec2& anchor);

#endif  // TREVIK_B2_JOINT_H
