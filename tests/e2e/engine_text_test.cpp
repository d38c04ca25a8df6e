// Text frames driven by game scripts through the real executable: hostile
// positions, sizes and markup numbers end in a normal exit (the sanitizer
// build stops on any overflow), and frames whose text changes every frame or
// that are dropped every frame keep resident memory bounded.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

class EngineTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  }
  GameRunner game_;
};

TEST_F(EngineTextTest, ExtremePositionsSizesAndMarkupNumbersDrawSafely) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + R"lua(
local big, small = 2147483647, -2147483648
local frames = {}
function wrap_init()
  local texts = {"plain", "\1J99999999999\1a\nbb", "\1S99999999999\1x", "\1S0\1x",
                 "\1J99999999999.5\1\1S999999999999999999999999999999999999999999999\1y\nz",
                 string.rep("w", 3000)}
  for _, t in ipairs(texts) do
    frames[#frames + 1] = TextFrame_Make(t)
    frames[#frames + 1] = FancyTextFrame_Make(t)
  end
  local sized = TextFrame_Make("sized")
  sized:SetTextSize(1e30)
  frames[#frames + 1] = sized
  local nan = TextFrame_Make("nan")
  nan:SetTextSize(0 / 0)
  frames[#frames + 1] = nan
  local negative = TextFrame_Make("negative")
  negative:SetTextSize(-1e30)
  frames[#frames + 1] = negative
end
local pass = 0
function render()
  pass = pass + 1
  for i, f in ipairs(frames) do
    f:UpdateSize(big, big)
    local x = (pass + i) % 2 == 0 and big or small
    f:SetPosition(x, x, small, small, big, big)
    f:Render()
    f:SetPosition(big, small, 0, 0, 1023, 767)
    f:Render()
    f:UpdateSize(small, small)
    f:SetPosition(small, big, 0, 0, 1023, 767)
    f:Render()
  end
  if pass == 3 then
    print("drawn", frames[1]:GetX(), frames[1]:GetY())
    TriggerExit()
  end
end
)lua");
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_EQ(result.signal, 0) << result.log;
  EXPECT_TRUE(result.Contains("] drawn\t")) << result.log;
  EXPECT_FALSE(result.Contains("runtime error")) << result.log;
}

// After the first frames memory stays flat (about 0.2 MB of drift over 120
// frames); keeping one dropped frame's batch a frame would add several MB.
TEST_F(EngineTextTest, ChangingAndDroppedFramesKeepMemoryBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's quarantine makes resident memory meaningless";
#endif
  game_.Write("data/wrap.lua", std::string(kBaseGame) + R"lua(
local function rss_kb()
  local f = assert(io.open("/proc/self/status"))
  local kb = tonumber(f:read("*a"):match("VmRSS:%s+(%d+)"))
  f:close()
  return kb
end
local kept = {}
function wrap_init()
  for i = 1, 50 do kept[i] = TextFrame_Make("") end
end
local pass, start = 0, nil
function render()
  pass = pass + 1
  for i, f in ipairs(kept) do
    f:SetText(string.rep(string.char(33 + (pass + i) % 90), 20 + pass % 20))
    f:UpdateSize(1024, 768)
    f:SetPosition(0, i * 12, 0, 0, 1023, 767)
    f:Render()
  end
  for i = 1, 20 do
    local dropped = FancyTextFrame_Make("\1B\1dropped " .. pass .. "\1/B\1 " .. i)
    dropped:UpdateSize(300, 768)
    dropped:SetPosition(600, i * 20, 0, 0, 1023, 767)
    dropped:Render()
  end
  if pass == 40 then start = rss_kb() end
  if pass == 160 then
    print(string.format("rss growth %d kB", rss_kb() - start))
    TriggerExit()
  end
end
function gcstep() collectgarbage("step", 100) end
)lua");
  GameResult result = game_.Run({}, 120);
  ASSERT_EQ(result.exit_status, 0) << result.log;
  std::vector<std::string> lines = result.Messages("rss growth ");
  ASSERT_EQ(lines.size(), 1u) << result.log;
  printf("%s\n", lines[0].c_str());
  int growth_kb = std::stoi(lines[0].substr(lines[0].find("growth ") + 7));
  EXPECT_LT(growth_kb, 3 * 1024) << lines[0];
}

}  // namespace
