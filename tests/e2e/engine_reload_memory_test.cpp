// Reloading in development mode, end to end with the real executable: 200
// reloads leave resident memory flat.
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const char kHead[] = "function generic_wrap(f, ...) return f(...) end\n";

// 200 reloads in development mode, every other one from the error screen
// (a script error after each odd reload), leave resident memory flat. F12
// comes every fourth frame of a replayed session (held two frames, then a
// frame without it, so each press counts).
TEST(DevModeTest, TwoHundredReloadsLeaveMemoryFlat) {
  SKIP_WITHOUT_DISPLAY();
  // The sanitizers hold freed memory in quarantine: resident size says
  // nothing there, and the run takes minutes.
  if (kSanitized) GTEST_SKIP() << "resident memory is not meaningful under the sanitizers";
  GameRunner game;
  game.Write(
      "data/wrap.lua",
      std::string(kHead) +
          "local count = 0\n"
          "local junk = {}\n"
          "for i = 1, 20000 do junk[i] = {i, tostring(i)} end\n"
          "function fuckshit() return tostring(count + 1) end\n"
          "function de_fuckshit(token)\n"
          "  count = tonumber(token)\n"
          "  local f = io.open('/proc/self/statm') f:read('*n')\n"
          "  local pages = f:read('*n') f:close()\n"
          "  print('resident', count, pages * 4096)\n"
          "end\n"
          "function UI_Loop() if count % 2 == 1 then error('odd') end end\n"
          "function render() gl.ClearColor(0.2, 0.3, 0.4, 1) gl.Clear('COLOR_BUFFER_BIT') end\n");
  const int kReloads = 200;
  // Recorded and replayed headless: in a window, a focus change another
  // test's window causes is recorded, and replaying it releases the held F12.
  GameResult recorded = game.Run({"--headless", "--frames=" + std::to_string(4 * kReloads + 10),
                                  "--record=" + game.Path("run.txt")},
                                 120);
  ASSERT_EQ(recorded.exit_status, 0) << recorded.log;
  std::string session = ReadTextFile(game.Path("run.txt"));
  for (int k = 0; k < kReloads; ++k) session = WithKeyPress(session, 140, 5 + 4 * k);
  game.Write("reloads.txt", session);
  GameResult result =
      game.Run({"--headless", "--dev", "--replay=" + game.Path("reloads.txt")}, 240);
  EXPECT_EQ(result.exit_status, 0) << result.log;
  std::map<int, double> resident;
  for (const std::string& line : result.Messages("resident\t")) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("resident\t([0-9]+)\t([0-9.e+]+)")))
      resident[std::stoi(m[1])] = std::stod(m[2]);
  }
  ASSERT_EQ(resident.size(), static_cast<size_t>(kReloads)) << result.log;
  // After the first reloads have warmed every cache (glyph atlas, kept
  // frame, allocator arenas), the rest add nothing that stays.
  // A leak of what a reload replaces (the Lua state with its 20,000 tables,
  // the kept frame of 3 MB) would add hundreds of megabytes; allocator noise
  // stays within a few.
  EXPECT_LT(resident[kReloads] - resident[100], 16.0 * 1024 * 1024)
      << resident[50] << " -> " << resident[100] << " -> " << resident[150] << " -> "
      << resident[kReloads];
}

}  // namespace
