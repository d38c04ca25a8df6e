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

// Whether the object at `idx` is a Body.position view (read-only).
bool IsPositionView(lua_State* L, int idx);

#endif  // TREVIK_B2_WRAP_H
