// A hidden OpenGL 2.1 window for tests that draw and read pixels back.
// Needs an X display (the test command runs everything under Xvfb with
// Mesa's software renderer); without one, Ok() is false and tests skip.
#ifndef TESTS_SUPPORT_GLCONTEXT_H
#define TESTS_SUPPORT_GLCONTEXT_H

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

class TestGlContext {
 public:
  // depth_bits 0 asks for a window without a depth buffer.
  TestGlContext(int width, int height, int depth_bits = 24);
  ~TestGlContext();
  TestGlContext(const TestGlContext&) = delete;
  TestGlContext& operator=(const TestGlContext&) = delete;

  bool Ok() const { return context_ != nullptr; }
  const std::string& Error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Sets a pixel projection with the origin at the top left, as the window does.
  void PixelProjection();
  // RGBA of the back buffer at (x, y), y counted from the top.
  uint32_t Pixel(int x, int y);
  // The whole back buffer, RGBA rows from the top.
  std::vector<uint8_t> ReadPixels();
  void Swap();
  // Makes this the current context again (after another one was made).
  void MakeCurrent();

 private:
  int width_, height_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

// Packs r, g, b, a bytes the way TestGlContext::Pixel returns them.
inline uint32_t Rgba(int r, int g, int b, int a = 255) {
  return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}

#define SKIP_WITHOUT_GL(ctx) \
  if (!(ctx).Ok()) GTEST_SKIP() << "no OpenGL context: " << (ctx).Error()

#endif  // TESTS_SUPPORT_GLCONTEXT_H
