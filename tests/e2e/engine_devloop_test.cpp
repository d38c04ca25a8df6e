// The edit-run loop, end to end with the real executable: every failure names
// the script line, entry points are called by name, development mode keeps
// the window open on an error screen and reloads on a change under data/,
// gl members report OpenGL errors there, a game runs from any directory, and
// the small window and clock functions.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CrashLogs.h"
#include "tests/support/GameRunner.h"

namespace {

const char kHead[] = "function generic_wrap(f, ...) return f(...) end\n";  // line 1

// Each failure kind, with the script line it must be reported at.
struct FailureCase {
  const char* name;
  const char* script;  // follows kHead, so its first line is line 2
  const char* where;
  bool engine_check;  // an engine check (a "Script error:" line comes first)
};

const FailureCase kFailures[] = {
    {"engine check from a script", "function UI_Loop()\n  toaddress()\nend\n", "data/wrap.lua:3",
     true},
    {"destroyed body",
     "local world = b2.World(b2.Vec2(0, -10), true)\n"
     "local body = world:CreateBody(b2.BodyDef())\n"
     "world:DestroyBody(body)\n"
     "function UI_Loop()\n"
     "  return body.angle\n"
     "end\n",
     "data/wrap.lua:6", true},
    {"bad gl enum", "function render()\n  gl.Begin('NOT_A_MODE')\nend\n", "data/wrap.lua:3", false},
    {"runtime error in render", "function render()\n  local t = nil\n  return t.x\nend\n",
     "data/wrap.lua:4", false},
    {"syntax error at boot", "function UI_Loop(\n  x = = 1\nend\n", "data/wrap.lua:3", false},
};

TEST(ScriptLineTest, EveryFailureNamesTheScriptLineInLogAndReport) {
  SKIP_WITHOUT_DISPLAY();
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    GameRunner game;
    game.Write("data/wrap.lua", std::string(kHead) + c.script);
    GameResult result = game.Run();
    EXPECT_EQ(result.signal, SIGKILL) << result.log;
    EXPECT_TRUE(result.Contains(c.where)) << result.log;
    size_t error_at = result.Find("Error at ");
    EXPECT_NE(error_at, std::string::npos) << result.log;
    if (c.engine_check) {
      size_t script_line = result.Find(std::string("Script error: ") + c.where + "\n");
      EXPECT_NE(script_line, std::string::npos) << result.log;
      EXPECT_LT(script_line, error_at) << result.log;
      EXPECT_NE(result.Find("stack traceback:", script_line), std::string::npos);
    }
    std::vector<std::string> reports = TakeReports(game);
    ASSERT_EQ(reports.size(), 1u) << result.log;
    EXPECT_NE(reports[0].find(std::string("\nFailed at: ") + c.where + "\n"), std::string::npos)
        << reports[0];
  }
}

TEST(EntryPointTest, MissingOnesAreSkippedAndNamedOnce) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kHead) +
                                  "local frames = 0\n"
                                  "function render()\n"
                                  "  frames = frames + 1\n"
                                  "  if frames == 5 then TriggerExit() end\n"
                                  "end\n");
  GameResult result = game.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  std::vector<std::string> lines =
      result.Messages("The game does not define these entry points, so they are skipped: ");
  ASSERT_EQ(lines.size(), 1u) << result.log;
  EXPECT_NE(lines[0].find("wrap_init, de_fuckshit, UI_Loop, gcstep, UI_Key, fuckshit"),
            std::string::npos)
      << lines[0];
}

TEST(EntryPointTest, ANonFunctionIsAScriptErrorNamingIt) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kHead) + "UI_Loop = 5\n");
  GameResult result = game.Run();
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  EXPECT_TRUE(result.Contains("the entry point 'UI_Loop' is a number value, not a function"))
      << result.log;
}

// Development mode: the failing game shows the error screen; the fixed file,
// written once the error is logged, reloads the scripts by itself. The fixed
// game takes a screenshot at boot, prints the token it is handed and quits.
// (The error screen's pixels are checked in engine_error_screen_test.)
struct DevCase {
  const char* name;
  const char* broken;  // follows kHead and a render that clears to green
  bool has_token;
};

const DevCase kDevCases[] = {
    {"runtime error in UI_Loop",
     "local n = 0\nfunction fuckshit() return 'token' .. n end\n"
     "function UI_Loop()\n  n = n + 1\n  if n == 10 then error('broken on purpose') end\nend\n",
     true},
    {"bad gl enum in render",
     "local n = 0\nfunction fuckshit() return 'token' .. n end\n"
     "function UI_Loop() n = n + 1 end\n"
     "local draw = render\nfunction render()\n  draw()\n  if n == 10 then gl.Begin('NOT_A_MODE') "
     "end\nend\n",
     true},
    {"syntax error at boot", "function UI_Loop(\n  x = = 1\nend\n", false},
};

TEST(DevModeTest, ErrorScreenThenAFixedFileReloadsWithTheToken) {
  SKIP_WITHOUT_DISPLAY();
  for (const DevCase& c : kDevCases) {
    SCOPED_TRACE(c.name);
    GameRunner game;
    const std::string green =
        "function render() gl.ClearColor(0, 0.6, 0, 1) gl.Clear('COLOR_BUFFER_BIT') end\n";
    game.Write("data/wrap.lua", std::string(kHead) + green + c.broken);
    const std::string shot = game.Path("screen.png");
    const std::string fixed = std::string(kHead) + "function wrap_init() ScreenshotTo('" + shot +
                              "') end\n"
                              "function de_fuckshit(token) print('handed ' .. token) end\n"
                              "function UI_Loop() TriggerExit() end\n";
    bool rewritten = false;
    GameResult result =
        game.RunProgram(QUORVEX_EXE, game.dir(), {"--dev"}, 60, [&](const std::string& output) {
          if (rewritten || output.find("the error screen shows it") == std::string::npos) return;
          // A few frames of the error screen first.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          game.Write("data/wrap.lua", fixed);
          rewritten = true;
        });
    EXPECT_FALSE(result.timed_out) << result.log;
    EXPECT_EQ(result.exit_status, 0) << result.log;
    EXPECT_TRUE(result.Contains("data/wrap.lua:")) << result.log;
    EXPECT_TRUE(result.Contains("A file under data/ changed: reloading the scripts")) << result.log;
    if (c.has_token) {
      EXPECT_TRUE(result.Contains("handed token10")) << result.log;
    }
    EXPECT_TRUE(std::filesystem::exists(shot)) << result.log;
  }
}

// The error screen as the player's window shows it (a frame saved by
// --shots): the message's text region in bright text, unlike the game's
// green frame, over that frame dimmed.
TEST(DevModeTest, ErrorScreenShowsTheMessageOverTheDimmedFrame) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua",
             std::string(kHead) +
                 "function render() gl.ClearColor(0, 0.6, 0, 1) gl.Clear('COLOR_BUFFER_BIT') end\n"
                 "local n = 0\n"
                 "function UI_Loop()\n  n = n + 1\n  if n == 5 then error('broken on purpose') "
                 "end\nend\n");
  GameResult result = game.Run({"--dev", "--frames=30", "--shots=25", "--shots_dir=" + game.dir()});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game.Path("000025.png"), &width, &height, &rgba)) << result.log;
  auto red = [&](int x, int y) { return (PixelAt(rgba, width, x, y) >> 24) & 0xff; };
  auto green = [&](int x, int y) { return (PixelAt(rgba, width, x, y) >> 16) & 0xff; };
  // Away from the text: the game's green, dimmed.
  EXPECT_LT(red(width / 2, height * 3 / 4), 20u);
  EXPECT_GT(green(width / 2, height * 3 / 4), 25u);
  EXPECT_LT(green(width / 2, height * 3 / 4), 80u);
  int bright = 0;
  for (int y = 0; y < height / 8; ++y)
    for (int x = 0; x < width / 2; ++x)
      if (red(x, y) > 200) ++bright;
  EXPECT_GT(bright, 100);
}

// The frame number of the log line that starts with message.
int FrameOf(const GameResult& result, const std::string& message) {
  std::smatch match;
  std::regex line("\\[ *([0-9]+)f[^\\]]*\\] " + message);
  if (!std::regex_search(result.log, match, line)) return -1;
  return std::stoi(match[1]);
}

// On the error screen F12 reloads the fixed files with the token the game
// gave last, and Escape quits with status 0; the keys come from a recorded
// session with the presses added.
TEST(DevModeTest, F12ReloadsAndEscapeQuitsOnTheErrorScreen) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  // The fix is a file outside data/, so only F12 reloads.
  game.Write("data/wrap.lua",
             std::string(kHead) +
                 "local fixed = io.open('fixed.txt') ~= nil\n"
                 "local n = 0\n"
                 "function fuckshit() return 'token' .. n end\n"
                 "function de_fuckshit(token) print('handed ' .. token) end\n"
                 "function UI_Loop()\n  n = n + 1\n"
                 "  if n == 5 and not fixed then error('broken on purpose') end\nend\n");
  // Recorded headless too: a recording made in a window keeps the focus
  // changes another test's window causes, and replaying a lost focus
  // releases the replayed keys.
  GameResult recorded =
      game.Run({"--headless", "--dev", "--frames=40", "--record=" + game.Path("run.txt")});
  ASSERT_EQ(recorded.exit_status, 0) << recorded.log;
  const std::string session = ReadTextFile(game.Path("run.txt"));
  ASSERT_NE(session.find("pump n=20 "), std::string::npos) << session;

  game.Write("f12.txt", WithKeyPress(session, 140, 15));
  GameResult reloaded = game.RunProgram(
      QUORVEX_EXE, game.dir(), {"--headless", "--dev", "--replay=" + game.Path("f12.txt")}, 60,
      [&](const std::string& output) {
        if (output.find("the error screen shows it") != std::string::npos &&
            !std::filesystem::exists(game.Path("fixed.txt")))
          game.Write("fixed.txt", "");
      });
  EXPECT_EQ(reloaded.exit_status, 0) << reloaded.log;
  EXPECT_EQ(FrameOf(reloaded, "handed token5"), 15) << reloaded.log;

  std::filesystem::remove(game.Path("fixed.txt"));
  game.Write("escape.txt", WithKeyPress(session, 27, 12));
  GameResult quit = game.Run({"--headless", "--dev", "--replay=" + game.Path("escape.txt")});
  EXPECT_EQ(quit.exit_status, 0) << quit.log;
  EXPECT_EQ(FrameOf(quit, "lua closing"), 12) << quit.log;
}

// gl.Begin with a mode that is no primitive, a nested gl.Begin, and an enum
// gl.Enable does not take: OpenGL errors, which only development mode turns
// into Lua errors.
TEST(DevModeTest, GlErrorsAreLuaErrorsOnlyInDevelopmentMode) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kHead) +
                                  "function wrap_init()\n"
                                  "  print('A', pcall(gl.Begin, 'LINE'))\n"
                                  "  gl.Begin('LINES')\n"
                                  "  print('B', pcall(gl.Begin, 'LINES'))\n"
                                  "  gl.End()\n"
                                  "  print('C', pcall(gl.Enable, 'LINES'))\n"
                                  "  TriggerExit()\n"
                                  "end\n");
  GameResult plain = game.Run();
  EXPECT_EQ(plain.exit_status, 0) << plain.log;
  EXPECT_EQ(plain.Messages("A\ttrue").size(), 1u) << plain.log;
  EXPECT_EQ(plain.Messages("B\ttrue").size(), 1u) << plain.log;
  EXPECT_EQ(plain.Messages("C\ttrue").size(), 1u) << plain.log;
  GameResult dev = game.Run({"--dev"});
  EXPECT_EQ(dev.exit_status, 0) << dev.log;
  EXPECT_EQ(dev.Messages("A\tfalse\tgl.Begin: GL_INVALID_ENUM").size(), 1u) << dev.log;
  EXPECT_EQ(dev.Messages("B\tfalse\tgl.Begin: GL_INVALID_OPERATION").size(), 1u) << dev.log;
  EXPECT_EQ(dev.Messages("C\tfalse\tgl.Enable: GL_INVALID_ENUM").size(), 1u) << dev.log;
}

// A texture read outside its pixels: the engine check normally, a Lua error
// that pcall catches in development mode.
TEST(DevModeTest, ScriptArgumentChecksRaiseLuaErrors) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  WriteSolidPng(game.Path("data/tiny.png"), 2, 2, 200, 200, 200, 200);
  game.Write("data/wrap.lua", std::string(kHead) +
                                  "function wrap_init()\n"
                                  "  local texture = Texture('tiny')\n"
                                  "  print('inside', pcall(texture.GetPixel, texture, 1, 1))\n"
                                  "  print('caught', pcall(texture.GetPixel, texture, 5, 0))\n"
                                  "  TriggerExit()\n"
                                  "end\n");
  GameResult dev = game.Run({"--dev"});
  EXPECT_EQ(dev.exit_status, 0) << dev.log;
  EXPECT_EQ(dev.Messages("inside\ttrue").size(), 1u) << dev.log;
  std::vector<std::string> caught = dev.Messages("caught\tfalse\t");
  ASSERT_EQ(caught.size(), 1u) << dev.log;
  EXPECT_NE(caught[0].find("core_texture.cpp:"), std::string::npos) << caught[0];
  GameResult plain = game.Run({"--noreport"});
  EXPECT_EQ(plain.signal, SIGKILL) << plain.log;
  EXPECT_TRUE(plain.Contains("Script error: data/wrap.lua:5\n")) << plain.log;
}

// A destroyed body's handle, read as a property, as a view and destroyed
// again: the engine check normally, Lua errors pcall catches in development
// mode, and the game goes on.
TEST(DevModeTest, DestroyedBodyChecksRaiseLuaErrors) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua",
             std::string(kHead) +
                 "function wrap_init()\n"
                 "  local world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  local body = world:CreateBody(b2.BodyDef())\n"
                 "  world:DestroyBody(body)\n"
                 "  print('angle', pcall(function() return body.angle end))\n"
                 "  print('position', pcall(function() return body.position end))\n"
                 "  print('destroy', pcall(world.DestroyBody, world, body))\n"
                 "  TriggerExit()\n"
                 "end\n");
  GameResult dev = game.Run({"--dev"});
  EXPECT_EQ(dev.exit_status, 0) << dev.log;
  for (const char* kind : {"angle", "position", "destroy"})
    EXPECT_EQ(dev.Messages(std::string(kind) + "\tfalse\t").size(), 1u) << kind << "\n" << dev.log;
  GameResult plain = game.Run({"--noreport"});
  EXPECT_EQ(plain.signal, SIGKILL) << plain.log;
  EXPECT_TRUE(plain.Contains("Script error: data/wrap.lua:6\n")) << plain.log;
  EXPECT_TRUE(plain.Contains("trevik/b2/Body.cpp:")) << plain.log;
}

TEST(GameDirectoryTest, RunsAGameFromAnotherDirectory) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua",
             std::string(kHead) + "function wrap_init(...) print('args', ...) TriggerExit() end\n");
  GameRunner elsewhere;  // an empty directory to start from
  GameResult result =
      game.RunProgram(QUORVEX_EXE, elsewhere.dir(), {"--noreport", game.dir(), "one", "two"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  std::vector<std::string> args = result.Messages("args\tlinux\t");
  ASSERT_EQ(args.size(), 1u) << result.log;
  EXPECT_NE(args[0].find("\tone\ttwo"), std::string::npos) << args[0];
  EXPECT_EQ(args[0].find(game.dir()), std::string::npos) << args[0];
}

TEST(SmallFunctionsTest, ClockTitleAndSwapInterval) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kHead) +
                                  "local first, frames = nil, 0\n"
                                  "function wrap_init()\n"
                                  "  first = GetTime()\n"
                                  "  SetWindowTitle('Marble Run')\n"
                                  "  print('vsync', type(SetVSync(true)))\n"
                                  "  print('fullscreen', type(SetFullscreen(true)))\n"
                                  "end\n"
                                  "function UI_Loop()\n"
                                  "  frames = frames + 1\n"
                                  "  if frames == 20 then\n"
                                  "    local now = GetTime()\n"
                                  "    print('clock', now > first, now ~= math.floor(now))\n"
                                  "    TriggerExit()\n"
                                  "  end\n"
                                  "end\n");
  GameResult result = game.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_EQ(result.Messages("clock\ttrue\ttrue").size(), 1u) << result.log;
  EXPECT_EQ(result.Messages("vsync\tboolean").size(), 1u) << result.log;
  EXPECT_EQ(result.Messages("fullscreen\tboolean").size(), 1u) << result.log;
  EXPECT_TRUE(result.Contains("Destroying window Marble Run")) << result.log;
}

}  // namespace
