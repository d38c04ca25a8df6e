// Script errors end to end: build/quorvex runs small test games whose
// entry points fail; each run must end in the failure path with the check
// line, the Lua message, the crash dump and death by SIGKILL.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CrashLogs.h"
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
    std::string dump = TakeDump(result);
    ASSERT_NE(dump, "") << result.log;
    EXPECT_NE(dump.find(message), std::string::npos);
  }
}

// A script that fails is reported where it failed: the log, the dump and the
// crash report carry the script's file, line and message, and the report
// starts with the message and its traceback, before the log. The engine's
// fallback copy of the boot script must not hide the game's own error.
TEST_F(CrashTest, ScriptFailuresAreReportedWhereTheScriptFailed) {
  struct Case {
    const char* name;
    const char* wrap;     // data/wrap.lua
    const char* lib;      // data/lib.lua, when not null
    const char* message;  // the Lua message, file and line first
    const char* frame;    // a traceback line, when there is a stack
  } cases[] = {
      {"syntax error", "function generic_wrap(f, ...) return f(...) end\nlocal x = = 1\n",
       nullptr, "data/wrap.lua:2: unexpected symbol near '='", nullptr},
      {"top-level error", "local t = nil\nlocal y = t.field\n", nullptr,
       "data/wrap.lua:2: attempt to index local 't' (a nil value)", "data/wrap.lua:2: in main chunk"},
      {"dofile", "dofile('data/lib.lua')\n", "\n\nerror('broken lib')\n",
       "data/lib.lua:3: broken lib", "data/lib.lua:3: in main chunk"},
      {"require", "require('data.lib')\n", "\n\nerror('broken lib')\n",
       "./data/lib.lua:3: broken lib", "./data/lib.lua:3: in main chunk"},
      {"UI_Loop",
       "function generic_wrap(f, ...) return f(...) end\nfunction wrap_init() end\n"
       "function gcstep() end function render() end function fuckshit() end\n"
       "local function step(n)\n  return n.x\nend\n"
       "function UI_Loop() step(nil) end\n",
       nullptr, "data/wrap.lua:5: attempt to index local 'n' (a nil value)",
       "data/wrap.lua:5: in function 'step'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_.Write("data/wrap.lua", c.wrap);
    std::filesystem::remove(game_.Path("data/lib.lua"));
    if (c.lib) game_.Write("data/lib.lua", c.lib);
    // A working boot script in the engine's place must not be run instead.
    game_.Write("trevik/wrap.lua", std::string(kBaseGame) + "print('fallback ran') TriggerExit()");
    GameResult result = game_.Run();
    EXPECT_EQ(result.signal, SIGKILL) << result.log;
    EXPECT_FALSE(result.Contains("fallback ran")) << result.log;
    EXPECT_FALSE(result.Contains("cannot open")) << result.log;
    EXPECT_TRUE(result.Contains(std::string("] ") + c.message + "\n")) << result.log;
    std::vector<std::string> reports = TakeReports(game_);
    ASSERT_EQ(reports.size(), 1u) << result.log;
    const std::string& report = reports[0];
    std::string where = c.message;
    where = where.substr(0, where.find(": "));
    EXPECT_NE(report.find("\nFailed at: " + where + "\n"), std::string::npos) << report;
    // After the header's blank line: the message, the traceback, then the log.
    size_t body = report.find("\n\n");
    ASSERT_NE(body, std::string::npos) << report;
    EXPECT_EQ(report.compare(body + 2, strlen(c.message), c.message), 0) << report;
    size_t log_at = report.find("\n[", body);
    ASSERT_NE(log_at, std::string::npos) << report;
    if (c.frame) {
      size_t frame_at = report.find(std::string("\n\t") + c.frame);
      EXPECT_NE(frame_at, std::string::npos) << report;
      EXPECT_LT(frame_at, log_at) << report;
      EXPECT_LT(report.find("stack traceback:"), frame_at) << report;
    }
  }
}

TEST_F(CrashTest, ToaddressWithoutArgumentEndsThroughTheCheck) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + "toaddress()");
  GameResult result = game_.Run();
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  EXPECT_TRUE(result.Contains(" - lua_gettop(L) == 1\n")) << result.log;
}

}  // namespace
