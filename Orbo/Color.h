// Colours: red, green, blue, alpha as floats 0 to 1, handed to OpenGL as a float array.
#ifndef ORBO_COLOR_H
#define ORBO_COLOR_H

struct Color {
  Color() : r(0), g(0), b(0), a(1) {}
  Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
  bool operator!=(const Color& c) const { return !(*this == c); }
  // The four channels in order, for glColor4fv and friends.
  const float* GetData() const { return &r; }
  float r, g, b, a;
};

const Color kWhite(1, 1, 1, 1);
const Color kBlack(0, 0, 0, 1);
const Color kRed(1, 0, 0, 1);
const Color kGreen(0, 1, 0, 1);
const Color kBlue(0, 0, 1, 1);
const Color kYellow(1, 1, 0, 1);
const Color kMagenta(1, 0, 1, 1);
const Color kCyan(0, 1, 1, 1);

#endif  // ORBO_COLOR_H
