// Script errors end to end: build/quorvex runs small test games whose
// entry points fail; each run must end in the failure path with the check
// line, the Lua message, the crash dump and death by SIGKILL.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  }
  GameRunner game_;
};

// Each entry point's error ends in the failure path: the check line, the Lua
// message, the dump (which holds the message) and death by SIGKILL.
TEST_F(CrashTest, ScriptErrorsEndInTheFailurePath) {
  struct Case {
    const char* name;
    const char* game;
    bool crash_line;  // "Crash" before the message (UI_Loop and gcstep)
    bool meltdown;    // "fuckshit" still asked for the state
  } cases[] = {
      {"wrap_init", "function wrap_init() error('oops in wrap_init') end", false, false},
      {"UI_Loop", "function UI_Loop() error('oops in UI_Loop') end", true, true},
      {"gcstep", "function gcstep() error('oops in gcstep') end", true, true},
      {"render", "function render() error('oops in render') end", false, true},
      {"fuckshit",
       "function UI_Loop() TriggerExit() end function fuckshit() error('oops in fuckshit') end",
       false, false},
      {"wrap.lua", "error('oops in wrap.lua')", false, false},
      {"generic_wrap", "generic_wrap = nil", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = std::string(kBaseGame) + c.game +
                         "\nlocal old = fuckshit function fuckshit() "
                         "print('fuckshit asked') return old() end";
    game_.Write("data/wrap.lua", script);
    game_.Write("trevik/wrap.lua", script);
    GameResult result = game_.Run();
    EXPECT_EQ(result.signal, SIGKILL) << result.log;
    std::string message = std::string("oops in ") + c.name;
    if (std::string(c.name) == "generic_wrap") message = "attempt to call a nil value";
    size_t error_at = result.Find(" - 0\n");
    size_t message_at = result.Find(message);
    ASSERT_NE(error_at, std::string::npos) << result.log;
    ASSERT_NE(message_at, std::string::npos) << result.log;
    EXPECT_TRUE(result.Contains("Error at ")) << result.log;
    EXPECT_EQ(result.Contains("] Crash\n"), c.crash_line) << result.log;
    EXPECT_EQ(result.Contains("fuckshit asked"), c.meltdown || std::string(c.name) == "fuckshit")
        << result.log;
    if (c.meltdown) EXPECT_LT(message_at, error_at) << "message before the check";
    else EXPECT_LT(error_at, message_at) << "check line before the message";
    EXPECT_TRUE(result.Contains("End of stack")) << result.log;
    std::smatch dump;
    ASSERT_TRUE(std::regex_search(result.log, dump, std::regex("Wrote debug dump to (\\S+)")))
        << result.log;
    EXPECT_NE(ReadTextFile(dump[1]).find(message), std::string::npos);
    std::filesystem::remove(std::string(dump[1]));
  }
}

TEST_F(CrashTest, ToaddressWithoutArgumentEndsThroughTheCheck) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + "toaddress()");
  GameResult result = game_.Run();
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  EXPECT_TRUE(result.Contains(" - lua_gettop(L) == 1\n")) << result.log;
}

}  // namespace
