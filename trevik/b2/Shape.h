// Shapes a script builds before it makes fixtures from them: the checks that
// keep Box2D's polygon and circle assertions out of reach, and Vec2Array, the
// vertex list a script passes to PolygonShape:Set.
#ifndef TREVIK_B2_SHAPE_H
#define TREVIK_B2_SHAPE_H

#include <vector>

#include <box2d/box2d.h>

// A fixed-length array of vectors, to pass polygon vertices from a script.
class Vec2Array {
 public:
  static constexpr int kMaxCount = 1 << 20;
  // Throws std::invalid_argument for a count below 0 or above kMaxCount.
  explicit Vec2Array(int count);
  // Element i counted from 1; throws std::out_of_range naming i and the length.
  b2Vec2& element(int i);
  int size() const { return static_cast<int>(items_.size()); }
  const b2Vec2* data() const { return items_.data(); }

 private:
  std::vector<b2Vec2> items_;
};

// The area Box2D computes for a polygon, in the same float steps.
float PolygonArea(const b2Vec2* vs, int count);
// Why Box2D would not keep these vertices as a polygon, or null when it would.
const char* PolygonFault(const b2Vec2* vertices, int count);
// Throws unless Box2D can make a fixture of `shape` as it stands.
void CheckShape(const b2Shape* shape);

// PolygonShape:Set: 3 to b2_maxPolygonVertices vertices Box2D keeps as a polygon.
void PolygonShapeSetFromVec2Array(b2PolygonShape* shape, Vec2Array* vertices);
// PolygonShape:SetAsBox with checked sizes; a box without area is refused and
// leaves the shape without vertices.
void PolygonShapeSetAsBox(b2PolygonShape& shape, double hx, double hy, const b2Vec2& centre,
                          double angle);

// The EdgeShape scripts make: Box2D's constructor leaves the two ends unset,
// so a new edge starts with both at the origin (no length: refused until
// SetTwoSided or SetOneSided gives it one).
struct ScriptEdgeShape : b2EdgeShape {
  ScriptEdgeShape() {
    m_vertex1.SetZero();
    m_vertex2.SetZero();
  }
};

// EdgeShape:SetTwoSided and SetOneSided (v0 and v3 are the ghost vertices
// that smooth collisions at the ends): vertices within range, the edge
// longer than Box2D's linear slop.
void EdgeSetTwoSided(b2EdgeShape& edge, const b2Vec2& v1, const b2Vec2& v2);
void EdgeSetOneSided(b2EdgeShape& edge, const b2Vec2& v0, const b2Vec2& v1, const b2Vec2& v2,
                     const b2Vec2& v3);
// ChainShape:CreateLoop and CreateChain. Box2D asserts unless a loop has 3
// and a chain 2 vertices, each one farther than the linear slop (0.005) from
// the next; a shape made again drops its former vertices first.
void ChainCreateLoop(b2ChainShape& chain, const std::vector<b2Vec2>& vertices);
void ChainCreateChain(b2ChainShape& chain, const std::vector<b2Vec2>& vertices, const b2Vec2& prev,
                      const b2Vec2& next);

// Shapes read back: the vertex count and vertex i (from 1) of a polygon, a
// circle (its centre), an edge (v1, v2) or a chain.
int ShapeVertexCount(const b2Shape& shape);
b2Vec2 ShapeVertex(const b2Shape& shape, int i);

#endif  // TREVIK_B2_SHAPE_H
