// The module's number and vector checks, and the texts they print.
#include "trevik/b2/Checks.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace b2check {

std::string NumberText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Bounds are inclusive, and a NaN fails the isfinite test before any comparison. For example,
// Number("friction", -0.5, 0, kRange) throws "friction must be a number from 0 to 1e+09, got
// -0.5".
void Number(const char* what, double v, double lo, double hi) {
  if (std::isfinite(v) && v >= lo && v <= hi) return;
  throw std::invalid_argument(std::string(what) + " must be a number from " + NumberText(lo) +
                              " to " + NumberText(hi) + ", got " + NumberText(v));
}

// Each float coordinate must be finite and have a magnitude of at most kRange. An infinity or NaN
// fails the isfinite test, whatever the other coordinate is.
void Vec(const char* what, const b2Vec2& v) {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kRange &&
      std::fabs(v.y) <= kRange)
    return;
  throw std::invalid_argument(std::string(what) + " must have finite coordinates within " +
                              NumberText(kRange) + ", got (" + NumberText(v.x) + ", " +
                              NumberText(v.y) + ")");
}

std::string Address(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

std::string Vec2Text(const b2Vec2& v) {
  std::ostringstream out;
  out << "(" << static_cast<double>(v.x) << ", " << static_cast<double>(v.y) << ")";
  return out.str();
}

}  // namespace b2check
