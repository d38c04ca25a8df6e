// Registers the physics module `b2`: every class family, then the constants.
#include "trevik/box2d.h"

#include <box2d/box2d.h>

#include "trevik/b2/wrap.h"

namespace {

// Registry key of the message Lua gives a failed message handler. Lua makes
// that string after a protected call has returned, outside its protection:
// kept alive here, it is found instead of allocated, so running out of
// memory then cannot unwind Box2D's frames under a physics callback. A
// static: its address is the key.
char handler_failure_key;

}  // namespace

// Never change: the class, member and constant names of `b2` (scripts use them).
void trevik_box2d_init(lua_State* L) {
  lua_pushlightuserdata(L, &handler_failure_key);
  lua_pushliteral(L, "error in error handling");
  lua_rawset(L, LUA_REGISTRYINDEX);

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
