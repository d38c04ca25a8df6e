// Joints: the checked definitions a script fills, and World:CreateJoint.
#ifndef TREVIK_B2_JOINT_H
#define TREVIK_B2_JOINT_H

#include <box2d/box2d.h>

#include "trevik/b2/Body.h"

// Clears every script handle of `joint`: called by the world's destruction
// listener when Box2D destroys a joint with its body, and for each joint
// when the world goes.
void ClearJointHandles(b2Joint* joint);

// World:CreateJoint; throws std::invalid_argument for a definition Box2D
// would refuse (missing, equal or foreign bodies, unsupported type).
void CreateJoint(b2World* world, b2JointDef* def);
// RevoluteJointDef:Initialize; engine checks "a->body" and "b->body".
void RevoluteJointDefInitialize(b2RevoluteJointDef* def, BodyWrapper* a, BodyWrapper* b,
                                const b2Vec2& anchor);

#endif  // TREVIK_B2_JOINT_H
