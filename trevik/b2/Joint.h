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
extern std::unordered_map<b2Joint*, std::set<JointWrapper*>> jwrapper_owned;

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
// What each definition needs besides its bodies: finite numbers within the
// module's range, non-negative forces, stiffnesses and lengths, ordered
// limits, axes with length, a pulley ratio above 0.
void CheckJointFields(const b2DistanceJointDef& d);
void CheckJointFields(const b2FrictionJointDef& d);
void CheckJointFields(const b2GearJointDef& d);
void CheckJointFields(const b2MotorJointDef& d);
void CheckJointFields(const b2MouseJointDef& d);
void CheckJointFields(const b2PrismaticJointDef& d);
void CheckJointFields(const b2PulleyJointDef& d);
void CheckJointFields(const b2RevoluteJointDef& d);
void CheckJointFields(const b2WeldJointDef& d);
void CheckJointFields(const b2WheelJointDef& d);

// How far a value may go, for numbers a script hands to a joint.
enum class Bound { kAny, kNonNegative, kFraction };
// Throws unless v is finite and within the bound; the message names `what`.
void CheckJointValue(const std::string& what, double v, Bound bound);
// Throws unless lower <= upper.
void CheckOrder(const std::string& lower_name, double lower, const std::string& upper_name,
                double upper);
// Throws unless the vector is finite and longer than Box2D's epsilon.
void CheckAxis(const std::string& what, const b2Vec2& axis);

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
