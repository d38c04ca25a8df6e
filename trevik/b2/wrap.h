// The Lua side of the physics module: one registration function per class
// family, each adding its classes to the table `b2`. trevik_box2d_init calls
// them in an order that registers every base class before its derived ones
// (JointDef before the joint definitions, Shape before the shapes).
#ifndef TREVIK_B2_WRAP_H
#define TREVIK_B2_WRAP_H

#include <memory>

#include <box2d/box2d.h>

#include "trevik/bind.h"

class ScriptWorld;

void register_b2_math(bind::Module& b2);      // Vec2, Vec2Array
void register_b2_bodies(bind::Module& b2);    // Body, BodyDef
void register_b2_world(bind::Module& b2);     // World
void register_b2_shapes(bind::Module& b2);    // Shape, PolygonShape, CircleShape
void register_b2_fixtures(bind::Module& b2);  // Fixture, FixtureDef, Filter
void register_b2_joints(bind::Module& b2);    // JointDef, the definitions, Joint and its classes
// World:CreateJoint (one overload per definition) and World:DestroyJoint.
void register_b2_joint_methods(
    bind::ClassBuilder<ScriptWorld, std::unique_ptr<ScriptWorld>>& world);

// Pushes a new handle of the joint's own class (RevoluteJoint, ...), nil for null.
void PushJoint(lua_State* L, b2Joint* joint);

void register_b2_contacts(bind::Module& b2);  // Contact, Manifold, WorldManifold, ContactImpulse
// Body:GetContacts(): the body's touching contacts (see PushPolledContact).
int GetBodyContacts(lua_State* L);

// Whether the object at `idx` is a Body.position view (read-only).
bool IsPositionView(lua_State* L, int idx);

#endif  // TREVIK_B2_WRAP_H
