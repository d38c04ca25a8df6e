// The script host's own functions, run in a bare Lua state: print, toaddress,
// math.random and math.randomseed, and the traceback helpers.
#include <csignal>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "Orbo/Base.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaScript.h"
#include "trevik/core_lua.h"

namespace {

// Each test gets a fresh state with the standard libraries and the host functions; TearDown closes
// it, so globals set by one test never reach another.
class ScriptHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CaptureLog(true); }
  void SetUp() override {
    state_ = luaL_newstate();
    luaL_openlibs(state_);
    // Must follow luaL_openlibs: the standard libraries set print and math.random as globals, and
    // registering afterwards is what lets the host versions be the ones the tests call.
    register_script_host_functions(state_);
    lua_register(state_, "debugstack_annotated", debugstack_annotated);
    lua_register(state_, "get_stack_entry", get_stack_entry);
    // Drops log lines produced during setup, so each test sees only its own output.
    Logged().clear();
  }
  void TearDown() override { lua_close(state_); }

  // "" when the chunk ran, else the error message.
  std::string Run(const std::string& code) { return LuaRun(state_, code); }
  // tostring of the expression's value, or "error: <message>".
  std::string Eval(const std::string& expression) { return LuaEval(state_, expression); }

  lua_State* state_ = nullptr;
};

// The size check comes first so compare never gets a start position below zero.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(ScriptHostTest, PrintJoinsWithTabsIntoOneLine) {
  ASSERT_EQ(Run("print(1, nil, true)"), "");
  ASSERT_EQ(Logged().size(), 1u);
  // Only the tail is compared, because the log line starts with whatever prefix the logger adds
  // before the space.
  EXPECT_TRUE(EndsWith(Logged()[0], " 1\tnil\ttrue\n")) << Logged()[0];

  Logged().clear();
  // Even with no arguments one line is written.
  ASSERT_EQ(Run("print()"), "");
  ASSERT_EQ(Logged().size(), 1u);
  // Each text counts up to its first zero byte.
  Logged().clear();
  // The C++ text \\0 becomes the Lua escape \0, a zero byte inside the Lua string; output of that
  // argument stops there, leaving "a".
  ASSERT_EQ(Run("print('a\\0b', 'c')"), "");
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_TRUE(EndsWith(Logged()[0], " a\tc\n")) << Logged()[0];
}

TEST_F(ScriptHostTest, PrintUsesScriptTostringAndRejectsNonStrings) {
  // print looks up the global tostring when it is called, so replacing it changes the output.
  ASSERT_EQ(Run("tostring = function(v) return 'x' end print(1, 2)"), "");
  EXPECT_TRUE(EndsWith(Logged().back(), " x\tx\n"));
  // A tostring that returns a table makes print raise an error instead of logging.
  std::string error = Run("tostring = function(v) return {} end print(1)");
  EXPECT_NE(error.find("'tostring' must return a string to 'print'"), std::string::npos) << error;
}

TEST_F(ScriptHostTest, RandomFollowsTheLuaArgumentRules) {
  struct Case {
    const char* code;
    const char* expected_error;  // null: must succeed
  } cases[] = {
      {"math.random(0)", "bad argument #1 to 'random' (interval is empty)"},
      {"math.random(5, 4)", "bad argument #2 to 'random' (interval is empty)"},
      {"math.random(1, 2, 3)", "wrong number of arguments"},
      {"math.random('x')", "number expected"},
      {"math.random(0/0)", "interval is empty"},
      {"math.random(1e300)", nullptr},
      {"math.random(-1e300, 1e300)", nullptr},
  };
  for (const Case& c : cases) {
    // The prefix turns each expression into a statement, so the chunk is valid and its error text
    // is returned. The NaN case fails because NaN is never inside a valid interval.
    std::string error = Run(std::string("local v = ") + c.code);
    if (c.expected_error == nullptr) {
      EXPECT_EQ(error, "") << c.code;
    } else {
      EXPECT_NE(error.find(c.expected_error), std::string::npos) << c.code << " gave " << error;
    }
  }
  // Equal bounds make a one-value interval, so the result is always that value.
  EXPECT_EQ(Eval("math.random(3, 3)"), "3");
  // A thousand draws check that integer results stay inside their bounds and that the no-argument
  // form stays in [0, 1).
  ASSERT_EQ(Run("for i = 1, 1000 do local v = math.random(6) "
                "assert(v >= 1 and v <= 6 and v == math.floor(v)) "
                "local w = math.random(-2, 2) assert(w >= -2 and w <= 2 and w == math.floor(w)) "
                "local r = math.random() assert(r >= 0 and r < 1) end"),
            "");
}

TEST_F(ScriptHostTest, SeedsAreReproducibleAndZeroActsAsOne) {
  const char* draw = "(function() local t = {} for i = 1, 20 do t[i] = math.random(1000000) end "
                     "return table.concat(t, ',') end)()";
  ASSERT_EQ(Run("math.randomseed(42)"), "");
  std::string first = Eval(draw);
  ASSERT_EQ(Run("math.randomseed(42)"), "");
  // The same seed gives the same twenty draws.
  EXPECT_EQ(Eval(draw), first);
  ASSERT_EQ(Run("math.randomseed(43)"), "");
  EXPECT_NE(Eval(draw), first);

  ASSERT_EQ(Run("math.randomseed(1)"), "");
  std::string one = Eval(draw);
  ASSERT_EQ(Run("math.randomseed(0)"), "");
  // Seed 0 gives the same sequence as seed 1.
  EXPECT_EQ(Eval(draw), one);
  // A failing call still consumes a draw.
  ASSERT_EQ(Run("math.randomseed(7) local a = math.random() math.randomseed(7) "
                "pcall(math.random, 0) assert(math.random() ~= a)"),
            "");
  // A non-number seed is rejected with the usual argument error.
  EXPECT_NE(Run("math.randomseed('x')").find("number expected"), std::string::npos);
}

TEST_F(ScriptHostTest, ToaddressFormatsThePointer) {
  std::string text = Eval("toaddress({})");
  // Only the 0x prefix is checked, because the digits vary from run to run.
  EXPECT_EQ(text.substr(0, 2), "0x") << text;
  EXPECT_EQ(Eval("toaddress(print) == toaddress(print)"), "true");
  EXPECT_EQ(Run("assert(toaddress(print) == toaddress(print))"), "");
}

TEST_F(ScriptHostTest, ToaddressWithoutArgumentEndsThroughTheCheck) {
  // EXPECT_EXIT runs the call in a child process; the failed check kills it with SIGKILL, and its
  // message contains the failed condition's text.
  EXPECT_EXIT(Run("toaddress()"), ::testing::KilledBySignal(SIGKILL), "lua_gettop\\(L\\) == 1");
}

TEST_F(ScriptHostTest, TracebackAnnotatesFramesByName) {
  // The __name field on the table whose method is running is what adds "in frame (menu)" to that
  // level.
  ASSERT_EQ(Run("menu = { __name = 'menu' }\n"
                "function menu:open()\n"
                "  return debugstack_annotated()\n"
                "end\n"
                "function outer() local t = menu:open() return t end\n"
                "trace = outer()\n"),
            "");
  lua_getglobal(state_, "trace");
  // The trace was stored in a global so it can be read after the chunk has returned.
  std::string trace = lua_tostring(state_, -1);
  lua_pop(state_, 1);
  // rfind starting at position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(trace.rfind("stack traceback:\n\t", 0), 0u) << trace;
  // The chunk is named by its first line, shortened with "..." because the source has more than
  // one line.
  EXPECT_NE(trace.find("\n\t[string \"menu = { __name = 'menu' }...\"]:3: in function 'open' in frame (menu)"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(":5: in function 'outer'\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(":6: in main chunk"), std::string::npos) << trace;
  EXPECT_TRUE(EndsWith(trace, ":6: in main chunk")) << trace;
}

TEST_F(ScriptHostTest, TracebackElidesTheMiddleOfDeepStacks) {
  ASSERT_EQ(Run("function deep(n) if n == 0 then return debugstack_annotated() end "
                "local t = deep(n - 1) return t end trace = deep(40)"),
            "");
  lua_getglobal(state_, "trace");
  std::string trace = lua_tostring(state_, -1);
  lua_pop(state_, 1);
  // The trace starts with a header line and then puts each entry after a newline, with no newline
  // at the end, so the newline count equals the number of entries shown.
  size_t lines = 0;
  for (char c : trace) lines += (c == '\n');
  // The first 12 levels, the gap marker, the last 10 levels.
  EXPECT_EQ(lines, 12u + 1u + 10u) << trace;
  EXPECT_TRUE(EndsWith(trace, "in main chunk")) << trace;
  EXPECT_NE(trace.find("\n\t...\n"), std::string::npos);
}

TEST_F(ScriptHostTest, TracebackKeepsStacksOfUpTo22Levels) {
  // deep(n) makes n + 2 levels with the main chunk: 22 levels print whole.
  for (int n : {20, 21}) {
    ASSERT_EQ(Run("function deep(n) if n == 0 then return debugstack_annotated() end "
                  "local t = deep(n - 1) return t end trace = deep(" + std::to_string(n) + ")"),
              "");
    lua_getglobal(state_, "trace");
    std::string trace = lua_tostring(state_, -1);
    lua_pop(state_, 1);
    size_t lines = 0;
    for (char c : trace) lines += (c == '\n');
    // deep(20) gives 22 levels, which print whole. deep(21) gives 23, which is already cut to 12 +
    // marker + 10: the same 23 entries, but one level is hidden.
    if (n == 20) {
      EXPECT_EQ(lines, 22u) << trace;
      EXPECT_EQ(trace.find("\n\t..."), std::string::npos) << trace;
    } else {
      EXPECT_EQ(lines, 12u + 1u + 10u) << trace;
    }
  }
}

TEST_F(ScriptHostTest, StackEntryDescribesOneLevel) {
  // Level 1 is the anonymous function that calls get_stack_entry.
  EXPECT_THAT(Eval("(function() return get_stack_entry(1) end)()"),
              ::testing::MatchesRegex("\\[string \".*\\.\\.\\.\"\\]:1: in function <\\[string \".*\"\\]:1>"));
  // Level 0 is the C function get_stack_entry itself.
  EXPECT_EQ(Eval("get_stack_entry(0)"), "[C]: in function 'get_stack_entry'");
  // A non-number level is rejected with an argument error.
  EXPECT_NE(Run("get_stack_entry('x')").find("number expected"), std::string::npos);
}

TEST_F(ScriptHostTest, StackEntryBeyondTheStackEndsThroughTheCheck) {
  // Level 50 is deeper than the stack, so lua_getstack fails and its check ends the process.
  EXPECT_EXIT(Run("get_stack_entry(50)"), ::testing::KilledBySignal(SIGKILL),
              "lua_getstack\\(L, level, &ar\\)");
}

}  // namespace
