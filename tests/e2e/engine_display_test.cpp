// Losing the display under a running game: the game runs on a private X
// server that the test then kills. The program must end promptly by itself,
// with no assertion, no crash dump or report, and no hang.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"
#include "tests/support/PrivateXServer.h"

namespace {

TEST(DisplayTest, LosingTheDisplayEndsTheGameCleanly) {
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    local passes = 0
    function UI_Loop() passes = passes + 1 if passes == 10 then print("running") end end
  )");
  const char* old_display = getenv("DISPLAY");
  std::string saved = old_display ? old_display : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  // The game must be on this server, not on a headless fallback.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  GameResult result = game.RunProgram(QUORVEX_EXE, game.dir(), {}, 20, [&](const std::string& log) {
    if (log.find("] running\n") != std::string::npos) server.Kill();
  });
  unsetenv("SDL_VIDEODRIVER");
  if (old_display) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");

  ASSERT_TRUE(result.Contains("] running\n")) << result.log;
  EXPECT_FALSE(result.timed_out) << result.log;
  EXPECT_EQ(result.signal, 0) << result.log;
  EXPECT_EQ(result.exit_status, 1) << result.log;
  EXPECT_TRUE(result.Contains("] Lost the connection to the display; exiting\n")) << result.log;
  for (const char* absent : {"Error at", "Assertion", "FATAL", "Wrote debug dump", "crash1"})
    EXPECT_FALSE(result.Contains(absent)) << absent << "\n" << result.log;
  EXPECT_FALSE(std::filesystem::exists(game.Path(".Quorvex/crash-reports")));
}

}  // namespace
