// The physics module `b2` for scripts: worlds, bodies, fixtures from circle
// and polygon shapes or from definitions, collision filters and revolute
// joints, over Box2D 2.4.
//
// Bodies and fixtures live inside a world, so scripts never hold them
// directly: they hold handles (BodyWrapper, FixtureWrapper). Registries know
// every handle of every body and fixture; destroying a body or a fixture
// through the module, or collecting its world, clears its handles, and a
// cleared handle used again fails the engine check instead of touching freed
// memory. Everything a script passes on to Box2D is checked first, so a
// script meets a Lua error where Box2D would assert or compute garbage.
//
// Each class keeps its checked operations in trevik/b2/<Class>.cpp and its
// Lua registration beside it in trevik/b2/wrap_<Class>.cpp.
#ifndef TREVIK_BOX2D_H
#define TREVIK_BOX2D_H

#include "trevik/b2/Body.h"
#include "trevik/b2/Fixture.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/Shape.h"
#include "trevik/b2/World.h"

struct lua_State;

// Registers the module `b2` and sets b2.maxPolygonVertices.
void trevik_box2d_init(lua_State* L);

#endif  // TREVIK_BOX2D_H
