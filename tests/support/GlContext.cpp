// Hidden SDL window with an OpenGL 2.1 compatibility context for tests.
#include "tests/support/GlContext.h"

#include <SDL.h>
#include <epoxy/gl.h>

TestGlContext::TestGlContext(int width, int height, int depth_bits)
    : width_(width), height_(height) {
  // Each early return leaves context_ null, so Ok() is false and error_ holds SDL's message.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  // 8 bits per channel makes the readback bytes match the values that were drawn.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  window_ = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                             height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error_ = SDL_GetError();
    return;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    error_ = SDL_GetError();
    return;
  }
  SDL_GL_MakeCurrent(window_, context_);
  glViewport(0, 0, width, height);
  // The back buffer starts out opaque black, so a pixel that nothing was drawn on reads as Rgba(0,
  // 0, 0).
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  PixelProjection();
}

TestGlContext::~TestGlContext() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void TestGlContext::PixelProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Giving height_ as the bottom and 0 as the top makes y grow downward from the top-left corner.
  glOrtho(0, width_, height_, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

uint32_t TestGlContext::Pixel(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts rows from the bottom, so y is mirrored: with height 100, y=0 reads row 99.
  glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return Rgba(p[0], p[1], p[2], p[3]);
}

std::vector<uint8_t> TestGlContext::ReadPixels() {
  std::vector<uint8_t> bottom_up(size_t(width_) * height_ * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<uint8_t> rows(bottom_up.size());
  size_t stride = size_t(width_) * 4;
  // Copies each bottom-up row into its top-down place: the last GL row becomes row 0.
  for (int y = 0; y < height_; ++y)
    std::copy(bottom_up.begin() + (height_ - 1 - y) * stride,
              bottom_up.begin() + (height_ - y) * stride, rows.begin() + y * stride);
  return rows;
}

void TestGlContext::Swap() { SDL_GL_SwapWindow(window_); }

void TestGlContext::MakeCurrent() {
  if (context_) SDL_GL_MakeCurrent(window_, context_);
}
