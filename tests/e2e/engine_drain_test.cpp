// Deferred destruction end to end: script-owned GL names and frames die at
// the main loop's drain points, never inside a script call or the drawing;
// the profiler report is written at shutdown.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

class DrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  }
  GameRunner game_;
};

TEST_F(DrainTest, GlNamesLiveUntilTheTickOfTheirPass) {
  game_.Write("data/wrap.lua", R"(
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function fuckshit() end
local pass, id, from_render = 0, nil, nil
function UI_Loop()
  pass = pass + 1
  if pass == 1 then
    local t = GlTexture()
    id = t:get()
    gl.BindTexture("TEXTURE_2D", id)
    t = nil
  end
  if id then print("UI_Loop", pass, gl.IsTexture(id)) end
  if from_render then print("UI_Loop render texture", pass, gl.IsTexture(from_render)) end
  if pass == 5 then TriggerExit() end
end
function gcstep()
  collectgarbage("collect")
  if id then print("gcstep", pass, gl.IsTexture(id)) end
end
function render()
  if pass == 2 then
    local t = GlTexture()
    from_render = t:get()
    gl.BindTexture("TEXTURE_2D", from_render)
    t = nil
    collectgarbage("collect")
    print("render collected", gl.IsTexture(from_render))
  end
end
)");
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  // Dropped in pass 1 and collected in its gcstep: alive there, gone at pass 2.
  EXPECT_TRUE(result.Contains("] UI_Loop\t1\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("] gcstep\t1\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("] UI_Loop\t2\tfalse\n")) << result.log;
  // Collected inside the drawing: alive until the tick after that drawing.
  EXPECT_TRUE(result.Contains("] render collected\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("] UI_Loop render texture\t3\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("] UI_Loop render texture\t4\tfalse\n")) << result.log;
}

TEST_F(DrainTest, FramesDroppedInAnyCallAndAtReloadAreDestroyedSafely) {
  // Frames are made and dropped in every entry point and drawn from render;
  // under the sanitizer build any early free would be reported.
  game_.Write("data/wrap.lua", R"(
function generic_wrap(f, ...) return f(...) end
local pass, kept = 0, {}
function wrap_init() kept.title = TextFrame_Make("kept") kept.fancy = FancyTextFrame_Make("fancy") end
function fuckshit() end
function UI_Loop()
  pass = pass + 1
  TextFrame_Make("dropped in UI_Loop")
  print("fancy width", pcall(function() return kept.fancy:GetWidth() end))
  if pass == 4 then TriggerExit() end
end
function gcstep() collectgarbage("collect") end
function render()
  local f = TextFrame_Make("drawn and dropped")
  f:UpdateSize(100, 100)
  f:SetPosition(10, 10, 0, 0, 1023, 767)
  f:Render()
  f = nil
  collectgarbage("collect")
  for _, frame in pairs(kept) do
    frame:UpdateSize(GetScreenX(), GetScreenY())
    frame:SetPosition(0, 0, 0, 0, GetScreenX() - 1, GetScreenY() - 1)
    frame:Render()
  end
  print("sizes", kept.title:GetWidth() > 0, kept.title:GetHeight() > 0, kept.fancy:GetHeight() > 0)
end
)");
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] sizes\ttrue\ttrue\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("] fancy width\tfalse\t")) << result.log;
  EXPECT_FALSE(result.Contains("ERROR: AddressSanitizer")) << result.log;
}

TEST_F(DrainTest, ProfilerReportIsWrittenAtShutdown) {
  game_.Write("data/wrap.lua", R"(
function generic_wrap(f, ...) return f(...) end
function wrap_init()
  pepperfish_profiler = {
    stop = function(self) print("profiler stopped") end,
    report = function(self, out) out:write("profile report\n") end,
  }
end
function UI_Loop() TriggerExit() end
function gcstep() end
function render() end
function fuckshit() end
)");
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] profiler stopped\n"));
  int reports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(game_.dir())) {
    std::string name = entry.path().filename().string();
    if (name.rfind("profile_", 0) == 0 && name.size() > 12 &&
        name.compare(name.size() - 4, 4, ".txt") == 0)
      ++reports;
  }
  EXPECT_EQ(reports, 1);
}

}  // namespace
