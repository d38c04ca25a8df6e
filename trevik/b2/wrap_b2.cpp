// Registers the physics module `b2`: every class family, then the constants.
#include "trevik/box2d.h"

#include <box2d/box2d.h>

#include "trevik/b2/wrap.h"

// Never change: the class, member and constant names of `b2` (scripts use them).
void trevik_box2d_init(lua_State* L) {
  bind::Module b2(L, "b2");
  register_b2_math(b2);
  register_b2_bodies(b2);
  register_b2_world(b2);
  register_b2_shapes(b2);
  register_b2_fixtures(b2);
  register_b2_joints(b2);
  register_b2_contacts(b2);
  b2.Constant("maxPolygonVertices", b2_maxPolygonVertices);
}
