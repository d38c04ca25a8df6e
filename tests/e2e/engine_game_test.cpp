// The engine end to end: build/quorvex runs small test games in temporary
// directories; the checks read the games' log lines, exit status, crash
// dumps and screenshots.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"
#include "tests/support/GlContext.h"

namespace {

// A game that exits in its first pass, after the given body ran there.
std::string ExitingGame(const std::string& extra) {
  return std::string(kBaseGame) + extra;
}

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  }
  GameRunner game_;
};

TEST_F(GameTest, HelpPrintsTheFlagsWithoutAWindow) {
  GameResult result = game_.Run({"--help"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("note: CLI help does not really exist in any meaningful enduser "
                              "fashion, sorry, but that's OK 'cause there aren't really any "
                              "usable enduser parameters\n"));
  EXPECT_TRUE(result.Contains("\nhelp: Get help\n")) << result.log;
  EXPECT_FALSE(result.Contains("lua closing"));
}

TEST_F(GameTest, BootsFromTrevikWhenDataLacksTheScript) {
  game_.Write("trevik/wrap.lua", ExitingGame(R"(
    function wrap_init(platform, ...) print("booted", platform, ...) TriggerExit() end
  )"));
  GameResult result = game_.Run({"one", "two"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] booted\tlinux\t" + std::string(QUORVEX_EXE) + "\tone\ttwo\n"))
      << result.log;
  // The last line ends like every other.
  EXPECT_TRUE(result.Contains("] exiting\n")) << result.log;
}

// A game directory holding nothing but data/wrap.lua runs: the runtime
// supplies the font, and the log names the game directory once.
TEST_F(GameTest, AGameNeedsOnlyItsBootScript) {
  std::filesystem::remove_all(game_.Path("trevik"));
  game_.Write("data/wrap.lua", ExitingGame("function UI_Loop() print('running') TriggerExit() end"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] running\n")) << result.log;
  std::string real_dir = std::filesystem::canonical(game_.dir()).string();
  EXPECT_EQ(result.Messages("Game directory: "),
            std::vector<std::string>{"Game directory: " + real_dir})
      << result.log;
}

// The tutorial's game in docs/scripting.md, as a new user would run it: a
// directory with data/wrap.lua and data/ball.png (40 x 30, not a power of
// two). The picture moves, shows pixel for pixel (every one of its 40 x 30
// pixels, nothing wrapped in from the storage's padding), and the text shows.
TEST_F(GameTest, TheTutorialGameRuns) {
  std::string example = ScriptingGuideExample("<!-- tutorial game");
  ASSERT_NE(example, "");
  std::filesystem::remove_all(game_.Path("trevik"));
  // The test's own ending: two screenshots some frames apart, then exit.
  game_.Write("data/wrap.lua", example + R"(
    local frames, original = 0, UI_Loop
    function UI_Loop(ms)
      original(ms)
      frames = frames + 1
      if frames == 3 then print("first", x, y, ScreenshotTo("first.png")) end
      if frames == 30 then print("second", ScreenshotTo("second.png")) TriggerExit() end
    end
  )");
  WriteSolidPng(game_.Path("data/ball.png"), 40, 30, 255, 0, 255);
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_FALSE(result.Contains("Error at")) << result.log;

  // The picture: exactly its 40 x 30 pixels magenta, and it moved.
  auto square = [](const std::vector<uint8_t>& rgba, int width, int height, int* left, int* top) {
    int count = 0;
    *left = width, *top = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (PixelAt(rgba, width, x, y) != Rgba(255, 0, 255)) continue;
        ++count;
        *left = std::min(*left, x), *top = std::min(*top, y);
      }
    }
    return count;
  };
  int width = 0, height = 0, left1, top1, left2, top2;
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(ReadPngRgba(game_.Path("first.png"), &width, &height, &first)) << result.log;
  ASSERT_TRUE(ReadPngRgba(game_.Path("second.png"), &width, &height, &second)) << result.log;
  for (auto* shot : {&first, &second}) {
    int count = square(*shot, width, height, &left2, &top2);
    EXPECT_EQ(count, 40 * 30);
    for (int y = top2; y < top2 + 30; ++y) {
      for (int x = left2; x < left2 + 40; ++x)
        ASSERT_EQ(PixelAt(*shot, width, x, y), Rgba(255, 0, 255)) << x << "," << y;
    }
  }
  square(first, width, height, &left1, &top1);
  EXPECT_GT(left2, left1);
  EXPECT_GT(top2, top1);
  // The text: yellow pixels near the top left.
  int text_pixels = 0;
  for (int y = 10; y < 60; ++y) {
    for (int x = 10; x < 400; ++x) {
      uint32_t p = PixelAt(second, width, x, y);
      text_pixels += (p >> 24) > 200 && ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 150;
    }
  }
  EXPECT_GT(text_pixels, 100);
}

// The performance bar in a running game, read back from screenshots:
// three nested script scopes inside "UI_Loop" (which the engine times at
// depth 0) show at depths 1 to 3, and the memory bar rises from the top.
// Where a bar lands depends on how long presenting took, so one of several
// frames must show all three within the bar's height.
TEST_F(GameTest, PerformanceBarShowsScriptScopesAndMemory) {
  game_.Write("data/wrap.lua", ExitingGame(R"(
    local pass = 0
    local function busy(ms) local t = os.clock() while os.clock() - t < ms / 1000 do end end
    function wrap_init() Perfbar_Set(true) end
    function UI_Loop()
      pass = pass + 1
      if pass > 3 then ScreenshotTo("bar" .. pass .. ".png") end
      if pass == 12 then TriggerExit() return end
      local a = Perfbar_Init(1, 0, 1) busy(0.5)
      local b = Perfbar_Init(0, 1, 1) busy(0.5)
      local c = Perfbar_Init(1, 1, 0) busy(1)
      c:Destroy() b:Destroy() a:Destroy()
    end
  )"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  int shown = 0;
  for (int pass = 4; pass <= 12; ++pass) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPngRgba(game_.Path("bar" + std::to_string(pass) + ".png"), &width, &height,
                            &rgba));
    ASSERT_EQ(width, 1024);
    auto column_has = [&](int x, uint32_t colour) {
      for (int y = 0; y < height; ++y)
        if (PixelAt(rgba, width, x, y) == colour) return true;
      return false;
    };
    // Right edges 0.98, 0.97, 0.96 of the width, each bar 0.009 wide.
    shown += column_has(999, Rgba(255, 0, 255)) && column_has(989, Rgba(0, 255, 255)) &&
             column_has(978, Rgba(255, 255, 0));
    EXPECT_FALSE(column_has(999, Rgba(255, 255, 0))) << pass;
    // The memory bar at 0.99325 to 0.99775, from the top.
    EXPECT_EQ(PixelAt(rgba, width, 1019, 2), Rgba(255, 255, 255)) << pass;
  }
  EXPECT_GT(shown, 0);
}

TEST_F(GameTest, DataComesBeforeTrevik) {
  game_.Write("trevik/wrap.lua", ExitingGame("print('from trevik') TriggerExit()"));
  game_.Write("data/wrap.lua", ExitingGame("print('from data') TriggerExit()"));
  GameResult result = game_.Run();
  EXPECT_TRUE(result.Contains("] from data\n")) << result.log;
  EXPECT_FALSE(result.Contains("from trevik"));
}

TEST_F(GameTest, ExitPassRunsGcstepThenShutsDownInOrder) {
  game_.Write("data/wrap.lua", ExitingGame(R"(
    local pass = 0
    function UI_Loop(dt)
      pass = pass + 1
      print("UI_Loop", pass, type(dt))
      if pass == 3 then TriggerExit() end
    end
    function gcstep() print("gcstep", pass) end
    function render() print("render", pass) end
    function fuckshit() print("fuckshit") return "bye" end
  )"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  std::vector<std::string> expected = {
      "render\t0",  "UI_Loop\t1\tnumber", "gcstep\t1", "render\t1", "UI_Loop\t2\tnumber",
      "gcstep\t2",  "render\t2",          "UI_Loop\t3\tnumber",    "gcstep\t3",
      "fuckshit",   "lua closing",        "lua closed",            "exiting"};
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = result.Find("] " + line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << result.log;
    at = found;
  }
  EXPECT_FALSE(result.Contains("UI_Loop\t4"));
}

TEST_F(GameTest, PrintJoinsWithTabs) {
  game_.Write("data/wrap.lua", ExitingGame("print(1, nil, true, 'x y') TriggerExit()"));
  GameResult result = game_.Run();
  EXPECT_TRUE(result.Contains("] 1\tnil\ttrue\tx y\n")) << result.log;
}

TEST_F(GameTest, SeedsReproduceAcrossRuns) {
  game_.Write("data/wrap.lua", ExitingGame(R"(
    math.randomseed(42)
    local t = {}
    for i = 1, 8 do t[i] = math.random(1000) end
    print("draws " .. table.concat(t, ","))
    print("empty", pcall(math.random, 0))
    print("many", pcall(math.random, 1, 2, 3))
    print("three", math.random(3, 3))
    TriggerExit()
  )"));
  GameResult first = game_.Run();
  GameResult second = game_.Run();
  std::vector<std::string> a = first.Messages("draws "), b = second.Messages("draws ");
  ASSERT_EQ(a.size(), 1u) << first.log;
  EXPECT_EQ(a, b);
  EXPECT_TRUE(first.Contains("] empty\tfalse\tbad argument #1 to '?' (interval is empty)\n") ||
              first.Contains("(interval is empty)\n"))
      << first.log;
  EXPECT_TRUE(first.Contains("wrong number of arguments\n"));
  EXPECT_TRUE(first.Contains("] three\t3\n"));
}

TEST_F(GameTest, EveryCatalogueNameIsRegistered) {
  game_.Write("data/wrap.lua", ExitingGame(R"(
    local names = { "print", "toaddress", "gluPerspective", "WindowInFocus", "GetScreenY",
      "GetScreenX", "debugstack_annotated", "get_stack_entry", "Perfbar_Set",
      "MakeConfigDirectory", "GetConfigDirectory", "GetDesktopDirectory", "GetMidName",
      "ScreenshotTo", "ShowMouseCursor", "GetMouseY", "GetMouseX", "TriggerExit",
      "WasKeyPressed_Frame", "IsKeyDownFrame", "SetNoTexture", "Texture", "Perfbar_Init",
      "WrappedTex_Internal", "GlTexture", "GlRenderbuffer", "GlFramebuffer", "GlProgram",
      "GlShader", "GlListID" }
    for _, name in ipairs(names) do
      if _G[name] == nil then print("missing " .. name) end
    end
    print("screen", GetScreenX(), GetScreenY(), GetMidName())
    print("texture", Texture("nothing_here"))
    print("no constructor", pcall(WrappedTex_Internal))
    print("bad argument", pcall(GetScreenX, 1))
    print("key", IsKeyDownFrame("a"), WasKeyPressed_Frame("mouse_left"))
    local scope = Perfbar_Init(1, 0, 0) scope:Destroy() scope:Destroy()
    local id = GlTexture():get()
    print("texid is number", type(id))
    TriggerExit()
  )"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Messages("missing ").empty()) << result.log;
  EXPECT_TRUE(result.Contains("] screen\t1024\t768\tQuorvex\n")) << result.log;
  EXPECT_TRUE(result.Contains("] texture\tnil\n"));
  EXPECT_TRUE(result.Contains("] no constructor\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("] bad argument\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("] key\tfalse\tfalse\n")) << result.log;
  EXPECT_EQ(result.Messages("trevik texid ").size(), 1u) << result.log;
  EXPECT_TRUE(result.Contains("] texid is number\tnumber\n"));
  EXPECT_FALSE(result.Contains("Horribly broken perfstack"));
}

TEST_F(GameTest, DroppedScopeIsRepairedAtTheNextFrame) {
  game_.Write("data/wrap.lua", ExitingGame(R"(
    local pass = 0
    function UI_Loop() pass = pass + 1 if pass == 1 then Perfbar_Init(0, 1, 0) end
      if pass == 3 then TriggerExit() end end
  )"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains(
      "Horribly broken perfstack! Something is very wrong. Oh dearie, dearie me."))
      << result.log;
}

TEST_F(GameTest, TestPatternInAScreenshot) {
  game_.Write("data/wrap.lua", ExitingGame(R"(
    local pass = 0
    function render() return true end
    function UI_Loop()
      pass = pass + 1
      if pass == 4 then print("shot", ScreenshotTo("shot.png")) TriggerExit() end
    end
  )"));
  GameResult result = game_.Run();
  EXPECT_TRUE(result.Contains("] shot\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("screeny 1024x768")) << result.log;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game_.Path("shot.png"), &width, &height, &rgba));
  ASSERT_EQ(width, 1024);
  ASSERT_EQ(height, 768);
  const uint32_t kRed = Rgba(255, 0, 0), kWhite = Rgba(255, 255, 255);
  for (int i = -5; i <= 4; ++i) {
    for (int j = -2; j <= 1; ++j) {
      int x0 = 512 + 51 * i, y0 = 384 + 51 * j;
      uint32_t expected = (i + j) % 2 != 0 ? kRed : kWhite;
      EXPECT_EQ(PixelAt(rgba, width, x0, y0), expected) << i << "," << j;
      EXPECT_EQ(PixelAt(rgba, width, x0 + 50, y0 + 50), expected) << i << "," << j;
    }
  }
  // Outside the pattern: the cleared background, neither red nor white.
  for (auto [x, y] : {std::pair{256, 300}, {767, 300}, {300, 281}, {300, 486}}) {
    uint32_t pixel = PixelAt(rgba, width, x, y);
    EXPECT_NE(pixel, kRed) << x << "," << y;
    EXPECT_NE(pixel, kWhite) << x << "," << y;
  }
}

// The default game's first screen, read back from a screenshot: its text
// (the key hints and the status line, light on a dark background) stays
// inside the 1024-pixel window with a margin, and nothing light touches any
// edge of the window.
TEST_F(GameTest, TheDefaultGameFitsItsWindow) {
  std::string game = ReadTextFile(QUORVEX_SOURCE_DIR "/data/wrap.lua");
  ASSERT_NE(game, "");
  game_.Write("data/wrap.lua", game + R"(
    local frames, default_loop = 0, UI_Loop
    function UI_Loop(dt)
      default_loop(dt)
      frames = frames + 1
      if frames == 5 then print("shot", ScreenshotTo("shot.png")) TriggerExit() end
    end
  )");
  GameResult result = game_.Run();
  ASSERT_TRUE(result.Contains("] shot\ttrue\n")) << result.log;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game_.Path("shot.png"), &width, &height, &rgba));
  ASSERT_EQ(width, 1024);
  ASSERT_EQ(height, 768);
  // The background is below 0.2 in every channel; text is far above.
  auto light = [&](int x, int y) {
    uint32_t p = PixelAt(rgba, width, x, y);
    return std::max({p >> 24, (p >> 16) & 255, (p >> 8) & 255}) > 100;
  };
  for (int i = 0; i < 3; ++i) {
    for (int y = 0; y < height; ++y) {
      EXPECT_FALSE(light(i, y)) << i << "," << y;
      EXPECT_FALSE(light(width - 1 - i, y)) << width - 1 - i << "," << y;
    }
    for (int x = 0; x < width; ++x) {
      EXPECT_FALSE(light(x, i)) << x << "," << i;
      EXPECT_FALSE(light(x, height - 1 - i)) << x << "," << height - 1 - i;
    }
  }
  // Below the ring of squares only text is light: it is there, within a margin.
  int left = width, right = -1, lit = 0;
  for (int y = height * 84 / 100 - 12; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!light(x, y)) continue;
      ++lit;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GT(lit, 500);
  EXPECT_GE(left, 16);
  EXPECT_LT(right, width - 16);
}

// A game of several files, as the guide shows it: require finds modules
// relative to the game directory, inside data/ and beside it, and runs each
// once; dofile takes paths relative to the same directory.
TEST_F(GameTest, AMultiFileGameRequiresFromTheGameDirectory) {
  game_.Write("data/enemies.lua", "loads = (loads or 0) + 1\nreturn { name = 'in data' }\n");
  game_.Write("tools.lua", "return { name = 'beside data' }\n");
  game_.Write("data/level.lua", "return 'level ' .. 3\n");
  game_.Write("data/wrap.lua", ExitingGame(R"(
    local enemies = require("data.enemies")
    local again = require("data.enemies")
    local tools = require("tools")
    print("modules", enemies.name, tools.name, enemies == again, loads, dofile("data/level.lua"))
    function UI_Loop() TriggerExit() end
  )"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] modules\tin data\tbeside data\ttrue\t1\tlevel 3\n")) << result.log;
}

// Damaged pictures, whatever their name says: Texture gives nil and the log
// one line naming the file and why, and the game goes on. A TGA cut inside
// its header once ended the program through the stream's fatal read.
TEST_F(GameTest, DamagedPicturesGiveNilAndALogLine) {
  game_.Write("data/cut_tga.png", std::string("\0\0\x0a\0\0\0\0\0\0\0\0\0\x02", 13));
  game_.Write("data/cut_png.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
  game_.Write("data/text.jpg", "not a picture");
  game_.Write("data/wrap.lua", ExitingGame(R"(
    function UI_Loop()
      print("textures", Texture("cut_tga"), Texture("cut_png"), Texture("text"), Texture("missing"))
      TriggerExit()
    end
  )"));
  GameResult result = game_.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] textures\tnil\tnil\tnil\tnil\n")) << result.log;
  EXPECT_EQ(
      result.Messages("Cannot load image "),
      (std::vector<std::string>{
          "Cannot load image data/cut_tga.png: TGA header cut short",
          "Cannot load image data/cut_png.png: PNG decoder: unexpected EOF (the file is cut short)",
          "Cannot load image data/text.jpg: not a PNG, JPEG, BMP, TGA or GIF file"}))
      << result.log;
}

TEST_F(GameTest, ScreenshotIntoAMissingDirectoryIsFalse) {
  game_.Write("data/wrap.lua",
              ExitingGame("function UI_Loop() print('shot', ScreenshotTo('no/dir/x.png')) "
                          "TriggerExit() end"));
  GameResult result = game_.Run();
  EXPECT_TRUE(result.Contains("] shot\tfalse\n")) << result.log;
}

// A path with a NUL byte would write the file named by the part before it:
// refused, with a log line, and nothing written.
TEST_F(GameTest, ScreenshotPathWithANulByteIsRefused) {
  game_.Write("data/wrap.lua",
              ExitingGame("function UI_Loop() print('shot', ScreenshotTo('shot.png\\0.txt')) "
                          "TriggerExit() end"));
  GameResult result = game_.Run();
  EXPECT_TRUE(result.Contains("] shot\tfalse\n")) << result.log;
  EXPECT_TRUE(result.Contains("Screenshot to shot.png refused: the path holds a NUL byte"))
      << result.log;
  EXPECT_FALSE(std::filesystem::exists(game_.Path("shot.png")));
}

TEST_F(GameTest, InstalledCopyRunsFromAnyDirectory) {
  // <prefix>/bin/quorvex with <prefix>/share/quorvex/data/wrap.lua, started
  // from a directory that holds no game.
  std::string prefix = game_.Path("prefix");
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directories(prefix + "/share/quorvex/data");
  std::filesystem::create_directories(game_.Path("elsewhere"));
  std::filesystem::copy_file(QUORVEX_EXE, prefix + "/bin/quorvex");
  std::filesystem::create_symlink(std::string(QUORVEX_SOURCE_DIR) + "/data/Vorid.ttf",
                                  prefix + "/share/quorvex/data/Vorid.ttf");
  std::ofstream(prefix + "/share/quorvex/data/wrap.lua")
      << ExitingGame("print('installed game') TriggerExit()");
  GameResult result = game_.RunProgram(prefix + "/bin/quorvex", game_.Path("elsewhere"), {});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] installed game\n")) << result.log;
}

}  // namespace
