// The engine in-process with the scripted platform source: key events reach
// "UI_Key" with their names, F12 reloads once per press, and an error in
// "UI_Key" ends in the failure path. Each scenario runs trevik_init in a
// child process; the child writes its log record to a file for the checks.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Orbo/OrboKey.h"
#include "Orbo/OsScripted.h"
#include "tests/support/GameRunner.h"
#include "trevik/core.h"

namespace {

struct ScriptedKey {
  OrboKey key;
  bool is_down;
  int time;
};

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  }

  // In the child: runs the engine in the game directory with the keys
  // queued on the scripted clock, until the game exits.
  void StartEngine(const std::vector<ScriptedKey>& keys) {
    if (chdir(game_.dir().c_str()) != 0) _exit(3);
    OsScripted::Enable(true);
    for (const ScriptedKey& k : keys) OsScripted::Key(k.key, k.is_down, k.time);
    const char* argv[] = {"quorvex"};
    trevik_init("Quorvex", "Vorid.ttf", 320, 240, 1, argv);
  }

  // In a death test's child: standard output (the log) goes to standard
  // error, where the death test reads it, then the engine runs as
  // StartEngine; a game that ends normally exits 0.
  void StartEngineForDeathTest(const std::vector<ScriptedKey>& keys) {
    dup2(2, 1);
    StartEngine(keys);
    _exit(0);
  }

  // Runs the game in a child with the keys queued on the scripted clock;
  // the child's log lines end up in log_.
  void RunGame(const std::string& script, const std::vector<ScriptedKey>& keys) {
    game_.Write("data/wrap.lua", script);
    std::string log_path = game_.Path("log.txt");
    EXPECT_EXIT(
        {
          StartEngine(keys);
          WriteDebugRecord(log_path);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    log_ = ReadTextFile(log_path);
  }

  size_t Count(const std::string& text) const {
    size_t count = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++count;
    return count;
  }

  GameRunner game_;
  std::string log_;
};

const char kGame[] = R"(
function generic_wrap(f, ...) return f(...) end
local total = 0
function wrap_init() print("boot") end
function UI_Loop(dt)
  total = total + dt
  if WasKeyPressed_Frame("a") then print("polled a pressed") end
  if IsKeyDownFrame("shift") then print("polled shift down") end
  if total > 1200 then TriggerExit() end
end
function gcstep() end
function render() end
function fuckshit() end
function UI_Key(name, character, event) print("key", name, character, event) end
)";

TEST_F(KeysTest, KeyEventsReachTheScriptsByName) {
  RunGame(kGame, {{OrboKey('a', -1), true, 100},
                  {OrboKey('a', -1), false, 150},
                  {OrboKey(155, -1), true, 200},
                  {OrboKey(155, -1), false, 250},
                  {OrboKey(306, -1), true, 300},
                  {OrboKey(306, -1), false, 350},
                  {OrboKey(130, -1), true, 400},
                  {OrboKey(27, -1), true, 450}});
  EXPECT_NE(log_.find("] key\ta\ta\tpress\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("] key\ta\ta\trelease\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("] key\tmouse_left\t\tpress\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("] key\tmouse_left\t\trelease\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("] key\tf2\t\tpress\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("] key\tescape\t\x1b\tpress\n"), std::string::npos) << log_;
  // Left shift has no event name and no character.
  EXPECT_EQ(log_.find("key\t\t"), std::string::npos) << log_;
  EXPECT_EQ(Count("] polled a pressed\n"), 1u) << log_;
  EXPECT_GE(Count("] polled shift down\n"), 1u) << log_;
}

TEST_F(KeysTest, F12ReloadsOncePerPressAndKeepsTheToken) {
  const char game[] = R"(
function generic_wrap(f, ...) return f(...) end
local boots = 0
local total = 0
function wrap_init()
  for _, name in ipairs({ "print", "toaddress", "gluPerspective", "WindowInFocus", "GetScreenY",
      "GetScreenX", "debugstack_annotated", "get_stack_entry", "Perfbar_Set",
      "MakeConfigDirectory", "GetConfigDirectory", "GetDesktopDirectory", "GetMidName",
      "ScreenshotTo", "ShowMouseCursor", "GetMouseY", "GetMouseX", "TriggerExit",
      "WasKeyPressed_Frame", "IsKeyDownFrame", "SetNoTexture", "Text_SetColor", "Texture",
      "FancyTextFrame_Make", "TextFrame_Make", "Perfbar_Init", "WrappedTex_Internal",
      "GlTexture", "GlRenderbuffer", "GlFramebuffer", "GlProgram", "GlShader", "GlListID",
      "gl" }) do
    if _G[name] == nil then print("missing " .. name) end
  end
end
function de_fuckshit(token) boots = tonumber(token) print("reloaded with", token) end
function fuckshit() if boots < 2 then return tostring(boots + 1) end end
function UI_Loop(dt)
  total = total + dt
  if boots == 2 and total > 600 then TriggerExit() end
  if total > 3000 then TriggerExit() end
end
function gcstep() end
function render() end
)";
  // Held for about 20 frames, then pressed again.
  RunGame(game, {{kKeyF12, true, 100},
                 {kKeyF12, false, 400},
                 {kKeyF12, true, 600},
                 {kKeyF12, false, 700},
                 {kKeyF12, true, 900},
                 {kKeyF12, false, 950}});
  EXPECT_EQ(Count("] reloaded with\t1\n"), 1u) << log_;
  EXPECT_EQ(Count("] reloaded with\t2\n"), 2u) << log_;  // nil keeps the previous token
  EXPECT_EQ(Count("] lua closing"), 4u) << log_;
  EXPECT_EQ(log_.find("missing "), std::string::npos) << log_;
}

TEST_F(KeysTest, ErrorInUiKeyEndsInTheFailurePath) {
  game_.Write("data/wrap.lua", std::string(kGame) + R"(
function UI_Key(name) error("oops in UI_Key " .. name) end
function fuckshit() print("fuckshit asked") end
)");
  EXPECT_EXIT(StartEngineForDeathTest({{OrboKey('q', -1), true, 100}}),
              ::testing::KilledBySignal(SIGKILL),
              "oops in UI_Key q.*fuckshit asked.*Error at [^\n]* - 0\n");
}

TEST_F(KeysTest, ErrorInDeFuckshitAfterAReloadEndsInTheFailurePath) {
  game_.Write("data/wrap.lua", std::string(kGame) + R"(
function fuckshit() return "kept state" end
function de_fuckshit(token) error("oops in de_fuckshit with " .. token) end
)");
  EXPECT_EXIT(StartEngineForDeathTest({{kKeyF12, true, 100}}), ::testing::KilledBySignal(SIGKILL),
              "Error at trevik/core_lua.cpp:[0-9]+ - 0\n.*oops in de_fuckshit with kept state");
}

// A reload (F12) of a boot script that no longer loads reports the
// script's own error, not the engine's missing fallback copy.
TEST_F(KeysTest, ReloadOfABrokenBootScriptReportsItsError) {
  game_.Write("data/wrap.lua", std::string(kGame) + R"(
local first_pass = true
function UI_Loop()
  if first_pass then
    local f = io.open("data/wrap.lua", "w")
    f:write("function generic_wrap(f, ...) return f(...) end\nlocal = 1\n")
    f:close()
    first_pass = false
  end
end
)");
  EXPECT_EXIT(StartEngineForDeathTest({{kKeyF12, true, 100}}), ::testing::KilledBySignal(SIGKILL),
              "Error at [^\n]* - 0\n.*data/wrap.lua:2: '<name>' expected near '='");
}

}  // namespace
