// The shape checks. Box2D welds close vertices, takes a convex hull and
// asserts unless a proper polygon remains; the same float steps run here
// first, so a script's bad polygon is a Lua error instead of an abort.
#include "trevik/b2/Shape.h"

#include <stdexcept>
#include <string>

#include "trevik/b2/Checks.h"

using b2check::kRange;

Vec2Array::Vec2Array(int count) {
  // The count is refused before anything is allocated, so a negative size never reaches assign.
  if (count < 0 || count > kMaxCount)
    throw std::invalid_argument("a Vec2Array holds 0 to " + std::to_string(kMaxCount) +
                                " elements, not " + std::to_string(count));
  items_.assign(static_cast<size_t>(count), b2Vec2(0.0f, 0.0f));
}

// Indices are Lua-style from 1: element(1) is items_[0], and element(0) or element(size()+1)
// throws.
b2Vec2& Vec2Array::element(int i) {
  if (i < 1 || i > size())
    throw std::out_of_range("index " + std::to_string(i) + " is outside 1 to " +
                            std::to_string(size()));
  return items_[static_cast<size_t>(i - 1)];
}

// As b2PolygonShape's centroid and mass compute it.
float PolygonArea(const b2Vec2* vs, int count) {
  // The area is summed as a fan of triangles from vs[0]. For the square (0,0),(1,0),(1,1),(0,1),
  // i=1 and i=2 each add 0.5, giving 1. The last step pairs with vs[0] and adds 0.
  // Counter-clockwise order gives a positive area.
  float area = 0.0f;
  const b2Vec2 s = vs[0];
  for (int i = 0; i < count; ++i) {
    const b2Vec2 e1 = vs[i] - s;
    const b2Vec2 e2 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area;
}

// Box2D welds vertices closer than half the linear slop, wraps the rest in a
// convex hull and asserts unless three or more remain, every edge has length
// and the area exceeds its epsilon: the same steps decide here.
const char* PolygonFault(const b2Vec2* vertices, int count) {
  b2Vec2 ps[b2_maxPolygonVertices];
  int n = 0;
  // Squared distances are compared, so the threshold is squared too, which avoids a square root
  // per pair.
  const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  for (int i = 0; i < count; ++i) {
    bool unique = true;
    for (int j = 0; j < n; ++j) {
      if (b2DistanceSquared(vertices[i], ps[j]) < weld) {
        unique = false;
        break;
      }
    }
    // A vertex is kept only if it is not within the weld distance of a vertex already kept. Input
    // order decides which of two close vertices survives.
    if (unique) ps[n++] = vertices[i];
  }
  // The count bound checked by the caller keeps n within the fixed arrays used here.
  if (n < 3) return "fewer than 3 vertices stay apart by half the linear slop (0.0025)";

  // The hull starts at the point with the largest x, breaking ties by the smaller y, so the start
  // point does not depend on input order.
  int i0 = 0;
  float x0 = ps[0].x;
  for (int i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int hull[b2_maxPolygonVertices];
  int m = 0;
  int ih = i0;
  // This is a gift-wrapping walk. From hull[m] it picks the candidate ie that no other point lies
  // clockwise of. Taking m >= n as failure stops a walk that never returns to i0.
  for (;;) {
    if (m >= n) return "the vertices do not form a convex hull";
    hull[m] = ih;
    int ie = 0;
    for (int j = 1; j < n; ++j) {
      // ie must not be the current hull point, so the first other index replaces it.
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      // A negative cross product puts ps[j] to the right of the current edge, so it becomes the
      // new candidate.
      if (c < 0.0f) ie = j;
      // Among collinear points the farther one wins, so middle points drop out of the hull.
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  // Two hull points mean every remaining vertex lies on one line.
  if (m < 3) return "the vertices are collinear";

  b2Vec2 hulled[b2_maxPolygonVertices];
  for (int i = 0; i < m; ++i) hulled[i] = ps[hull[i]];
  // Each edge, including the closing edge from the last point back to the first, must be longer
  // than epsilon.
  for (int i = 0; i < m; ++i) {
    const b2Vec2 edge = hulled[i + 1 < m ? i + 1 : 0] - hulled[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return "an edge has no length";
  }
  // Negated so a NaN area also counts as no area.
  if (!(PolygonArea(hulled, m) > b2_epsilon)) return "the polygon has no area";
  return nullptr;
}

// These are the checks before a shape is used. A polygon only needs vertices, since Set and
// SetAsBox already checked them. An edge or chain must have been set up by its setters.
void CheckShape(const b2Shape* shape) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const b2CircleShape* c = static_cast<const b2CircleShape*>(shape);
      b2check::Number("CircleShape.m_radius", c->m_radius, 0, kRange);
      b2check::Vec("CircleShape.m_p", c->m_p);
      return;
    }
    case b2Shape::e_polygon:
      if (static_cast<const b2PolygonShape*>(shape)->m_count < 3)
        throw std::invalid_argument("the PolygonShape has no vertices yet (SetAsBox or Set)");
      return;
    case b2Shape::e_edge: {
      const b2EdgeShape* e = static_cast<const b2EdgeShape*>(shape);
      b2check::Vec("EdgeShape vertex 0", e->m_vertex0);
      b2check::Vec("EdgeShape vertex 1", e->m_vertex1);
      b2check::Vec("EdgeShape vertex 2", e->m_vertex2);
      b2check::Vec("EdgeShape vertex 3", e->m_vertex3);
      // An edge between vertices 1 and 2 must be longer than the linear slop, the same rule
      // CheckEdge applies to new edges.
      if (!(b2DistanceSquared(e->m_vertex1, e->m_vertex2) > b2_linearSlop * b2_linearSlop))
        throw std::invalid_argument("the EdgeShape has no length yet (SetTwoSided or SetOneSided)");
      return;
    }
    case b2Shape::e_chain:
      if (static_cast<const b2ChainShape*>(shape)->m_count < 2)
        throw std::invalid_argument(
            "the ChainShape has no vertices yet (CreateLoop or CreateChain)");
      return;
    default:
      throw std::invalid_argument("unsupported shape");
  }
}

void PolygonShapeSetFromVec2Array(b2PolygonShape* shape, Vec2Array* vertices) {
  // The count is checked before PolygonFault, whose arrays hold at most b2_maxPolygonVertices
  // points. Every vertex is checked to be finite before any geometry is done.
  const int count = vertices->size();
  if (count < 3 || count > b2_maxPolygonVertices)
    throw std::invalid_argument("a polygon has 3 to " + std::to_string(b2_maxPolygonVertices) +
                                " vertices, not " + std::to_string(count));
  for (int i = 0; i < count; ++i) {
    const std::string what = "vertex " + std::to_string(i + 1);
    b2check::Vec(what.c_str(), vertices->data()[i]);
  }
  if (const char* fault = PolygonFault(vertices->data(), count)) throw std::invalid_argument(fault);
  shape->Set(vertices->data(), count);
}

void PolygonShapeSetAsBox(b2PolygonShape& shape, double hx, double hy, const b2Vec2& centre,
                          double angle) {
  b2check::Number("half width", hx, 0, kRange);
  b2check::Number("half height", hy, 0, kRange);
  b2check::Vec("centre", centre);
  b2check::Number("angle", angle, -kRange, kRange);
  // The box is built first and then measured. A zero half width gives four points with area 0,
  // which is refused.
  shape.SetAsBox(static_cast<float>(hx), static_cast<float>(hy), centre, static_cast<float>(angle));
  if (!(PolygonArea(shape.m_vertices, shape.m_count) > b2_epsilon)) {
    shape.m_count = 0;  // refused: the shape has no vertices, as before its first box
    throw std::invalid_argument("the box has no area");
  }
}

namespace {

void CheckEdge(const b2Vec2& v1, const b2Vec2& v2) {
  b2check::Vec("v1", v1);
  b2check::Vec("v2", v2);
  if (!(b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop))
    throw std::invalid_argument("the edge is not longer than the linear slop (0.005)");
}

// The count is checked before anything else, and least is at least 2. For a chain, vertices.size()
// - 1 therefore never wraps below 0.
void CheckChain(const std::vector<b2Vec2>& vertices, size_t least, bool loop) {
  if (vertices.size() < least || vertices.size() > static_cast<size_t>(Vec2Array::kMaxCount))
    throw std::invalid_argument(
        "a " + std::string(loop ? "loop" : "chain") + " has " + std::to_string(least) + " to " +
        std::to_string(Vec2Array::kMaxCount) + " vertices, not " + std::to_string(vertices.size()));
  for (size_t i = 0; i < vertices.size(); ++i) {
    const std::string what = "vertex " + std::to_string(i + 1);
    b2check::Vec(what.c_str(), vertices[i]);
  }
  // A loop also closes its last vertex back to the first. With 3 vertices that gives pairs 1–2,
  // 2–3 and 3–1. A chain of 3 vertices has only pairs 1–2 and 2–3.
  const size_t edges = loop ? vertices.size() : vertices.size() - 1;
  for (size_t i = 0; i < edges; ++i) {
    const b2Vec2& a = vertices[i];
    const b2Vec2& b = vertices[(i + 1) % vertices.size()];
    if (!(b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop))
      throw std::invalid_argument("vertices " + std::to_string(i + 1) + " and " +
                                  std::to_string((i + 1) % vertices.size() + 1) +
                                  " are not farther apart than the linear slop (0.005)");
  }
}

}  // namespace

void EdgeSetTwoSided(b2EdgeShape& edge, const b2Vec2& v1, const b2Vec2& v2) {
  CheckEdge(v1, v2);
  edge.SetTwoSided(v1, v2);
}

void EdgeSetOneSided(b2EdgeShape& edge, const b2Vec2& v0, const b2Vec2& v1, const b2Vec2& v2,
                     const b2Vec2& v3) {
  b2check::Vec("v0", v0);
  b2check::Vec("v3", v3);
  // The ghost vertices v0 and v3 only need to be finite. Only the real edge from v1 to v2 needs
  // length.
  CheckEdge(v1, v2);
  edge.SetOneSided(v0, v1, v2, v3);
}

void ChainCreateLoop(b2ChainShape& chain, const std::vector<b2Vec2>& vertices) {
  // All checks run before Clear, so a refused vertex list leaves the old chain as it was. Clear
  // empties the chain, which Box2D's create calls expect.
  CheckChain(vertices, 3, true);
  chain.Clear();
  chain.CreateLoop(vertices.data(), static_cast<int32>(vertices.size()));
}

void ChainCreateChain(b2ChainShape& chain, const std::vector<b2Vec2>& vertices, const b2Vec2& prev,
                      const b2Vec2& next) {
  CheckChain(vertices, 2, false);
  b2check::Vec("prevVertex", prev);
  b2check::Vec("nextVertex", next);
  chain.Clear();
  chain.CreateChain(vertices.data(), static_cast<int32>(vertices.size()), prev, next);
}

// A circle counts its centre as its one vertex. Unknown types count 0, so ShapeVertex throws for
// them before its switch.
int ShapeVertexCount(const b2Shape& shape) {
  switch (shape.GetType()) {
    case b2Shape::e_circle: return 1;
    case b2Shape::e_edge: return 2;
    case b2Shape::e_polygon: return static_cast<const b2PolygonShape&>(shape).m_count;
    case b2Shape::e_chain: return static_cast<const b2ChainShape&>(shape).m_count;
    default: return 0;
  }
}

b2Vec2 ShapeVertex(const b2Shape& shape, int i) {
  const int count = ShapeVertexCount(shape);
  if (i < 1 || i > count)
    throw std::out_of_range("vertex " + std::to_string(i) + " is outside 1 to " +
                            std::to_string(count));
  switch (shape.GetType()) {
    case b2Shape::e_circle: return static_cast<const b2CircleShape&>(shape).m_p;
    case b2Shape::e_edge: {
      const b2EdgeShape& e = static_cast<const b2EdgeShape&>(shape);
      // The edge's two vertices are m_vertex1 and m_vertex2, not the ghost vertices.
      return i == 1 ? e.m_vertex1 : e.m_vertex2;
    }
    case b2Shape::e_polygon: return static_cast<const b2PolygonShape&>(shape).m_vertices[i - 1];
    // Only chains reach this default: unknown types have already thrown out_of_range.
    default: return static_cast<const b2ChainShape&>(shape).m_vertices[i - 1];
  }
}
