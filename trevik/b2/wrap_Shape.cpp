// Lua registration of Shape, PolygonShape and CircleShape.
#include "trevik/b2/Checks.h"
#include "trevik/b2/Shape.h"
#include "trevik/b2/wrap.h"

namespace {

const char kCircleTag[] = "[b2CircleShape ";
const char kPolygonTag[] = "[b2PolygonShape ";
const char kShapeTag[] = "[b2Shape ";

}  // namespace

void register_b2_shapes(bind::Module& b2) {
  using b2check::Tagged;
  b2.Class<b2Shape>("Shape").ToString(&Tagged<kShapeTag, b2Shape>);

  b2.Class<b2PolygonShape, b2Shape>("PolygonShape")
      .Constructor<>()
      .Method("SetAsBox",
              [](b2PolygonShape& s, double hx, double hy) {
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
}
