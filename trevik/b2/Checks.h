// What the physics module checks before it hands a script's value to Box2D.
//
// Box2D 2.4 asserts on misuse (the Debian library keeps its assertions), so
// every number is finite and within kRange, iteration counts are within 0 to
// kMaxIterations, and shapes are what Box2D keeps as shapes. A failed check
// throws std::invalid_argument, which the binding turns into a Lua error.
#ifndef TREVIK_B2_CHECKS_H
#define TREVIK_B2_CHECKS_H

#include <string>

#include <box2d/box2d.h>

namespace b2check {

// The largest magnitude of a length, position, speed, density, friction or
// time step handed to Box2D: far beyond any game's scale, yet small enough
// that Box2D's float arithmetic on it (areas, inertias, a step's motion)
// stays finite.
constexpr double kRange = 1e9;
constexpr int kMaxIterations = 1000;

// The number as the default stream format prints it ("1e+09", "0.5").
std::string NumberText(double v);
// Throws unless lo <= v <= hi and v is finite; the message names `what`.
void Number(const char* what, double v, double lo, double hi);
// Throws unless both coordinates are finite and within kRange.
void Vec(const char* what, const b2Vec2& v);
// A pointer in the stream's notation ("0x55d0c2a0", "0").
std::string Address(const void* p);
// "(x, y)" with each coordinate printed as a double.
std::string Vec2Text(const b2Vec2& v);

// The text of an object's tostring: the tag, then its address, then "]".
template <const char* kTag, class T>
std::string Tagged(const T& object) {
  return std::string(kTag) + Address(&object) + "]";
}

}  // namespace b2check

#endif  // TREVIK_B2_CHECKS_H
