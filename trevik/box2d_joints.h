// Joints for the physics module `b2`: every Box2D 2.4 joint (distance,
// friction, gear, motor, mouse, prismatic, pulley, revolute, weld, wheel),
// its definition by Box2D's own field names, and handles of each joint's
// class that read and change a running joint.
//
// Joints live inside a world like bodies, so scripts hold handles
// (JointWrapper): destroying a joint, one of its bodies, or a joint a gear
// joint turns, or collecting its world, clears its handles, and a cleared
// handle is a Lua error naming its class. A definition remembers the handles
// of the bodies (and, for a gear, joints) it names, so a body destroyed after
// the definition was filled is known even when Box2D reuses its memory.
#ifndef TREVIK_BOX2D_JOINTS_H
#define TREVIK_BOX2D_JOINTS_H

#include <box2d/box2d.h>

#include <memory>
#include <set>
#include <unordered_map>

#include "trevik/bind.h"
#include "trevik/box2d.h"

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
  const char* name;  // the Lua class of the joint, for messages and texts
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

// Pushes a new handle of the joint's own class (nil for null).
void PushJoint(lua_State* L, b2Joint* joint);

// Before Box2D destroys `body` (and with it its joints): destroys the gear
// joints that turn any of the body's joints, which Box2D would leave
// pointing at freed joints. The handles of the joints Box2D then destroys
// are cleared by the destruction listener.
void ReleaseBodyJoints(b2World* world, b2Body* body);
// The destruction listener of every script world: clears the handles of
// the joints Box2D destroys with a body.
b2DestructionListener* JointDestructionListener();
// When a world goes: clears the handles of all its joints.
void ClearWorldJointHandles(b2World* world);
// Destroys a joint, the gear joints turning it first, clearing their handles.
void DestroyJointAndGears(b2World* world, b2Joint* joint);

// Registers JointDef and every joint definition, b2.LinearStiffness,
// b2.AngularStiffness, Joint and every joint handle class into the module.
void RegisterJointClasses(bind::Module& b2);
// Adds World:CreateJoint (one overload per definition, returning a handle of
// the joint's class) and World:DestroyJoint.
void RegisterWorldJoints(bind::ClassBuilder<ScriptWorld, std::unique_ptr<ScriptWorld>>& world);

#endif  // TREVIK_BOX2D_JOINTS_H
