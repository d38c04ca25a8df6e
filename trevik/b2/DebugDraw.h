// Debug drawing of a physics world: World:DrawDebug draws every shape and
// joint (and, when asked, bounding boxes, centres of mass and contact
// points) with OpenGL, in whatever projection the script has set, so a
// newcomer sees the world before drawing a single sprite.
//
// Box2D walks the world and calls a b2Draw; ours draws with immediate-mode
// OpenGL, coloured by body state the way Box2D's own testbed does (awake,
// asleep, static, kinematic, disabled). Everything it changes in OpenGL is
// put back before it returns.
#ifndef TREVIK_B2_DEBUGDRAW_H
#define TREVIK_B2_DEBUGDRAW_H

#include <box2d/box2d.h>

#include <cstdint>

// What DrawDebug draws: Box2D's b2Draw bits, plus the touching contacts'
// points, which Box2D leaves to its testbed.
enum DebugDrawBits : uint32_t {
  kDrawShapes = b2Draw::e_shapeBit,
  kDrawJoints = b2Draw::e_jointBit,
  kDrawAabbs = b2Draw::e_aabbBit,
  kDrawPairs = b2Draw::e_pairBit,
  kDrawCentresOfMass = b2Draw::e_centerOfMassBit,
  kDrawContactPoints = 0x20,
  kDrawDefault = kDrawShapes | kDrawJoints,
  kDrawAll = 0x3f,
};

// Where the world lands: a world point p is drawn at
// (offset_x + scale * p.x, offset_y + scale * (flip_y ? -p.y : p.y)) in the
// current projection (flip_y for a projection with y growing downwards, as
// the window's pixel projection).
struct DebugDrawView {
  double scale = 1;
  double offset_x = 0;
  double offset_y = 0;
  bool flip_y = false;
};

// Draws `world` as `flags` (DebugDrawBits) say. Throws std::invalid_argument
// for a view that is not finite within the module's range or unknown flags,
// and std::runtime_error when OpenGL cannot draw now (no window, inside
// gl.Begin or gl.NewList, the attribute stack full); nothing has been drawn
// or changed then.
void DrawWorldDebug(b2World* world, const DebugDrawView& view, uint32_t flags);

#endif  // TREVIK_B2_DEBUGDRAW_H
