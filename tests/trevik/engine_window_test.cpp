// The game's window in a running game, in-process on the scripted platform
// source with a real window: the user resizes it, the window keeps the
// requested aspect ratio, and a game that draws by the screen size fills
// the new window (read back from a screenshot).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orbo/OsScripted.h"
#include "tests/support/GameRunner.h"
#include "tests/support/GlContext.h"
#include "trevik/core.h"

namespace {

// Draws a green quad over the whole screen as the scripts see it, with a red
// one-pixel frame inside its edges; prints the screen size every pass and
// takes a screenshot once the resize (at 300 ms) has been seen.
const char kGame[] = R"(
function generic_wrap(f, ...) return f(...) end
local total, shot = 0, false
function wrap_init() end
function render()
  local w, h = GetScreenX(), GetScreenY()
  gl.Disable("CULL_FACE")
  gl.Disable("TEXTURE_2D")
  gl.Begin("QUADS")
  gl.Color(1, 0, 0, 1)
  gl.Vertex(0, 0) gl.Vertex(w, 0) gl.Vertex(w, h) gl.Vertex(0, h)
  gl.Color(0, 1, 0, 1)
  gl.Vertex(1, 1) gl.Vertex(w - 1, 1) gl.Vertex(w - 1, h - 1) gl.Vertex(1, h - 1)
  gl.End()
end
function UI_Loop(dt)
  total = total + dt
  print("screen", GetScreenX(), GetScreenY())
  if total > 500 and not shot then shot = ScreenshotTo("shot.png") end
  if total > 600 then TriggerExit() end
end
function gcstep() end
function fuckshit() end
)";

TEST(WindowResizeTest, AResizedWindowKeepsItsAspectRatioAndTheGameFillsIt) {
  if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  GameRunner game;
  game.Write("data/wrap.lua", kGame);
  std::string log_path = game.Path("log.txt");
  EXPECT_EXIT(
      {
        if (chdir(game.dir().c_str()) != 0) _exit(3);
        if (!freopen("/dev/null", "w", stdout)) _exit(4);  // the record is read instead
        OsScripted::Enable(true);
        // 500 x 300 is wider than 4:3; the window keeps the area at 4:3.
        OsScripted::UserResize(500, 300, 300);
        const char* argv[] = {"quorvex"};
        trevik_init("Quorvex", "Vorid.ttf", 320, 240, 1, argv);
        WriteDebugRecord(log_path);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string log = ReadTextFile(log_path);
  EXPECT_NE(log.find("] screen\t320\t240\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] screen\t447\t335\n"), std::string::npos) << log;

  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game.Path("shot.png"), &width, &height, &rgba)) << log;
  ASSERT_EQ(width, 447);
  ASSERT_EQ(height, 335);
  const uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0);
  for (auto [x, y] : {std::pair{0, 0}, {446, 0}, {0, 334}, {446, 334}, {200, 0}, {446, 160}})
    EXPECT_EQ(PixelAt(rgba, width, x, y), kRed) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 1}, {445, 1}, {1, 333}, {445, 333}, {223, 167}})
    EXPECT_EQ(PixelAt(rgba, width, x, y), kGreen) << x << "," << y;
}

}  // namespace
