// Lua registration of Shape, PolygonShape, CircleShape, EdgeShape and ChainShape.
#include <stdexcept>
#include <string>
#include <vector>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Shape.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"

namespace {

// Registers Box2D's shape classes with Lua: a base Shape with the vertex and child-count methods,
// and four derived classes, each with a constructor and its setters. Polygon, circle and edge
// members are plain bound methods and properties that forward to helper functions. The chain's
// CreateLoop and CreateChain are raw methods, because their vertex list may be a Vec2Array or a
// Lua table. ReadVertices reads that list inside Guarded, so a bad list becomes a Lua error naming
// the method. Each class's __tostring is Tagged with one of the tag strings defined here.
const char kEdgeTag[] = "[b2EdgeShape ";
const char kChainTag[] = "[b2ChainShape ";

// The vertices at idx: a Vec2Array or a Lua table of Vec2 (read raw, so no
// script code runs while they are copied).
void ReadVertices(lua_State* L, int idx, std::vector<b2Vec2>* out) {
  // A Vec2Array is copied whole, without the count limit that the table path applies.
  if (Vec2Array* a = bind::To<Vec2Array>(L, idx)) {
    out->assign(a->data(), a->data() + a->size());
    return;
  }
  if (!lua_istable(L, idx))
    throw std::invalid_argument("the vertices are a Vec2Array or a table of Vec2");
  const size_t n = lua_objlen(L, idx);
  // A table longer than Vec2Array::kMaxCount is refused before reserve, so a huge reported length
  // cannot size the allocation.
  if (n > static_cast<size_t>(Vec2Array::kMaxCount))
    throw std::invalid_argument("too many vertices: " + std::to_string(n));
  out->reserve(n);
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    const b2Vec2* v = bind::To<b2Vec2>(L, -1);
    // Each element is popped right after conversion, so reading an n-element table never grows the
    // stack by more than one slot.
    lua_pop(L, 1);
    if (!v) throw std::invalid_argument("vertex " + std::to_string(i) + " is not a Vec2");
    out->push_back(*v);
  }
}

int CreateLoop(lua_State* L) {
  b2ChainShape* chain = b2lua::Check<b2ChainShape>(L, 1, "ChainShape");
  // Stack space is reserved before Guarded runs, so a failure here is an ordinary Lua error raised
  // outside the guarded lambda.
  luaL_checkstack(L, 4, "CreateLoop");
  b2lua::Guarded(L, "ChainShape:CreateLoop", [&] {
    std::vector<b2Vec2> vertices;
    ReadVertices(L, 2, &vertices);
    ChainCreateLoop(*chain, vertices);
  });
  return 0;
}

int CreateChain(lua_State* L) {
  b2ChainShape* chain = b2lua::Check<b2ChainShape>(L, 1, "ChainShape");
  b2Vec2 prev, next;
  // Registration allows only 2 or 4 arguments, so any third argument means the four-argument form,
  // whose ghost vertices are checked at 3 and 4.
  const bool ghosts = lua_gettop(L) >= 3;
  if (ghosts) {
    prev = *b2lua::Check<b2Vec2>(L, 3, "prevVertex (Vec2)");
    next = *b2lua::Check<b2Vec2>(L, 4, "nextVertex (Vec2)");
  }
  luaL_checkstack(L, 4, "CreateChain");
  b2lua::Guarded(L, "ChainShape:CreateChain", [&] {
    std::vector<b2Vec2> vertices;
    ReadVertices(L, 2, &vertices);
    // Without ghosts, the ends continue straight on.
    if (!ghosts && vertices.size() >= 2) {
      const size_t n = vertices.size();
      // Each ghost mirrors the neighbouring vertex through the end point. For vertices
      // (0,0),(1,0),(3,1),(4,1): prev = 2*(0,0)-(1,0) = (-1,0) and next = 2*(4,1)-(3,1) = (5,1).
      prev = 2.0f * vertices[0] - vertices[1];
      next = 2.0f * vertices[n - 1] - vertices[n - 2];
    }
    ChainCreateChain(*chain, vertices, prev, next);
  });
  return 0;
}

const char kCircleTag[] = "[b2CircleShape ";
const char kPolygonTag[] = "[b2PolygonShape ";
const char kShapeTag[] = "[b2Shape ";

}  // namespace

void register_b2_shapes(bind::Module& b2) {
  using b2check::Tagged;
  b2.Class<b2Shape>("Shape")
      .Method("GetVertexCount", &ShapeVertexCount)
      .Method("GetVertex", &ShapeVertex)
      .Method("GetChildCount", [](const b2Shape& s) { return s.GetChildCount(); })
      .ToString(&Tagged<kShapeTag, b2Shape>);

  // Each derived class names b2Shape as its base, so Shape's methods are found through the
  // inherited members table.
  b2.Class<b2PolygonShape, b2Shape>("PolygonShape")
      .Constructor<>()
      .Method("SetAsBox",
              [](b2PolygonShape& s, double hx, double hy) {
                // SetAsBox is overloaded by argument count: the two-number form centres the box at
                // the origin with zero angle.
                PolygonShapeSetAsBox(s, hx, hy, b2Vec2_zero, 0);
              })
      .Method("SetAsBox", &PolygonShapeSetAsBox)
      .Method("Set", [](b2PolygonShape& s, Vec2Array& v) { PolygonShapeSetFromVec2Array(&s, &v); })
      .ToString(&Tagged<kPolygonTag, b2PolygonShape>);

  b2.Class<b2CircleShape, b2Shape>("CircleShape")
      .Constructor<>()
      .Property("m_p", &b2CircleShape::m_p)
      .Property("m_radius", &b2Shape::m_radius)
      .ToString(&Tagged<kCircleTag, b2CircleShape>);

  // m_oneSided is read-only to scripts; only SetTwoSided and SetOneSided change it.
  b2.Class<ScriptEdgeShape, b2Shape>("EdgeShape")
      .Constructor<>()
      .Method("SetTwoSided", [](ScriptEdgeShape& e, const b2Vec2& v1,
                                const b2Vec2& v2) { EdgeSetTwoSided(e, v1, v2); })
      .Method("SetOneSided",
              [](ScriptEdgeShape& e, const b2Vec2& v0, const b2Vec2& v1, const b2Vec2& v2,
                 const b2Vec2& v3) { EdgeSetOneSided(e, v0, v1, v2, v3); })
      .ReadOnly("m_oneSided", [](const ScriptEdgeShape& e) { return e.m_oneSided; })
      .ToString(&Tagged<kEdgeTag, ScriptEdgeShape>);

  // CreateChain is registered for 2 and for 4 arguments; both reach the same raw function, which
  // tells them apart by lua_gettop.
  b2.Class<b2ChainShape, b2Shape>("ChainShape")
      .Constructor<>()
      .RawMethod("CreateLoop", &CreateLoop, 2)
      .RawMethod("CreateChain", &CreateChain, 2)
      .RawMethod("CreateChain", &CreateChain, 4)
      .ToString(&Tagged<kChainTag, b2ChainShape>);
}
