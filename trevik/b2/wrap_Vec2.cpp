// Lua registration of Vec2 and Vec2Array.
#include <stdexcept>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Shape.h"
#include "trevik/b2/wrap.h"

namespace {

// Registers Vec2 and Vec2Array with Lua. Each Vec2 mutator (the x and y setters and Normalize)
// first calls RefuseViewWrite, which throws when the object at slot 1 is a Body.position view, so
// such views can be read but not written.
void RefuseViewWrite(lua_State* L) {
  if (IsPositionView(L, 1)) throw std::invalid_argument("Body.position is a read-only view");
}

}  // namespace

void register_b2_math(bind::Module& b2) {
  b2.Class<b2Vec2>("Vec2")
      .Constructor<>()
      .Constructor<float, float>()
      .Property(
          "x", [](const b2Vec2& v) { return v.x; },
          [](lua_State* L, b2Vec2& v, float x) {
            RefuseViewWrite(L);
            v.x = x;
          })
      .Property(
          "y", [](const b2Vec2& v) { return v.y; },
          [](lua_State* L, b2Vec2& v, float y) {
            RefuseViewWrite(L);
            v.y = y;
          })
      .Method("Length", &b2Vec2::Length)
      .Method("LengthSquared", &b2Vec2::LengthSquared)
      .Method("Normalize",
              [](lua_State* L, b2Vec2& v) {
                RefuseViewWrite(L);
                // Returns the length before normalization, as b2Vec2::Normalize does.
                return v.Normalize();
              })
      .ToString(&b2check::Vec2Text);

  b2.Class<Vec2Array>("Vec2Array")
      .Constructor<int>()
      .Method("element", &Vec2Array::element, bind::KeepOwner{});
}
