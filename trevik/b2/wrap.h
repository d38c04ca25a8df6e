// The Lua side of the physics module: one registration function per class
// family, each adding its classes to the table `b2`. trevik_box2d_init calls
// them in an order that registers every base class before its derived ones
// (JointDef before the joint definitions, Shape before the shapes).
#ifndef TREVIK_B2_WRAP_H
#define TREVIK_B2_WRAP_H

#include "trevik/bind.h"

void register_b2_math(bind::Module& b2);      // Vec2, Vec2Array
void register_b2_bodies(bind::Module& b2);    // Body, BodyDef
void register_b2_world(bind::Module& b2);     // World
void register_b2_shapes(bind::Module& b2);    // Shape, PolygonShape, CircleShape
void register_b2_fixtures(bind::Module& b2);  // Fixture, FixtureDef, Filter
void register_b2_joints(bind::Module& b2);    // JointDef and the joint definitions
void register_b2_contacts(bind::Module& b2);  // Contact, Manifold, WorldManifold, ContactImpulse

// World:CreateJoint(def), the world at 1 and the definition at 2; returns
// what the joint family pushes for the new joint (see PushJoint).
int CreateJointLua(lua_State* L);
// Pushes the handle of `joint` from the world's handle table at `handles`,
// or nil where joints have no handles.
void PushJoint(lua_State* L, int handles, b2Joint* joint);

// Definitions know their bodies by handle, which survives Box2D reusing a
// destroyed body's memory: Initialize (and every field naming a body) keeps
// the Body handle at `body` in the definition at `def` under `key`;
// CheckDefBody throws std::invalid_argument unless the handle kept under
// `key` is live and still names `body`.
void KeepDefBody(lua_State* L, int def, const char* key, int body);
void CheckDefBody(lua_State* L, int def, const char* key, const b2Body* body);

// Body:GetContacts(): the body's touching contacts (see PushPolledContact).
int GetBodyContacts(lua_State* L);

// Whether the object at `idx` is a Body.position view (read-only).
bool IsPositionView(lua_State* L, int idx);

#endif  // TREVIK_B2_WRAP_H
