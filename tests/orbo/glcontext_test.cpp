// The test GL context itself: a clear and a filled quad read back as pixels.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "tests/support/GlContext.h"

TEST(GlContextTest, ClearAndQuadReadBack) {
  TestGlContext gl(64, 48);
  SKIP_WITHOUT_GL(gl);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex2i(10, 5);
  glVertex2i(20, 5);
  glVertex2i(20, 15);
  glVertex2i(10, 15);
  glEnd();
  EXPECT_EQ(gl.Pixel(10, 5), Rgba(255, 0, 0));
  EXPECT_EQ(gl.Pixel(19, 14), Rgba(255, 0, 0));
  EXPECT_EQ(gl.Pixel(20, 14), Rgba(0, 0, 255));
  EXPECT_EQ(gl.Pixel(9, 5), Rgba(0, 0, 255));
  EXPECT_EQ(gl.Pixel(10, 15), Rgba(0, 0, 255));
}
