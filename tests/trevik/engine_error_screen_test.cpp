// The error screen of development mode, drawn in a test context: the kept
// frame dimmed behind the message in the runtime's font, whatever GL state
// the scripts left.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "Orbo/OpenGl.h"
#include "tests/support/GlContext.h"
#include "trevik/core.h"
#include "trevik/core_lua.h"
#include "trevik/devmode.h"

namespace {

TEST(ErrorScreenTest, MessageOverTheDimmedLastFrame) {
  TestGlContext ctx(1024, 768);
  SKIP_WITHOUT_GL(ctx);
  GlDataManager::GlInitAll();
  phys_screenx = 1024;
  phys_screeny = 768;
  ctx.PixelProjection();
  // The game's last frame: green.
  glClearColor(0, 0.6f, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  enter_broken_state("UI_Loop", "data/wrap.lua:8: attempt to index local 'x' (a nil value)");
  ASSERT_TRUE(script_broken());
  EXPECT_EQ(script_error().file, "data/wrap.lua");
  EXPECT_EQ(script_error().line, 8);
  // What the scripts leave behind must not matter.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
  draw_error_screen();
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // Away from the text: the green, dimmed.
  uint32_t background = ctx.Pixel(512, 700);
  EXPECT_LT((background >> 24) & 0xff, 10u) << std::hex << background;
  EXPECT_GT((background >> 16) & 0xff, 30u) << std::hex << background;
  EXPECT_LT((background >> 16) & 0xff, 70u) << std::hex << background;
  // The message's lines at the top left: bright text the game's frame has not.
  int bright = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 600; x += 2)
      if (((ctx.Pixel(x, y) >> 24) & 0xff) > 200) ++bright;
  EXPECT_GT(bright, 100);
  leave_broken_state();
  EXPECT_FALSE(script_broken());
}

}  // namespace
