// Physics through the real executable: scenes that must behave like the
// physics they model, a cleared handle ending in the failure path, and the
// documented example game.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CrashLogs.h"
#include "tests/support/GameRunner.h"
#include "tests/support/PrivateXServer.h"

namespace {

class Box2dGameTest : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_DISPLAY(); }

  // The numbers a game printed after `tag`, e.g. print("pile", 0, 0.49).
  std::vector<double> Numbers(const GameResult& result, const std::string& tag) {
    std::vector<double> out;
    for (const std::string& line : result.Messages(tag + "\t")) {
      std::string rest = line.substr(line.find(tag) + tag.size());
      char* end = nullptr;
      for (const char* p = rest.c_str();; p = end) {
        double v = strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
      }
    }
    return out;
  }

  GameRunner game_;
};

const char kScenes[] = R"(
function UI_Loop() TriggerExit() end

local down = b2.Vec2(0, -10)
local function static_box(world, hw, hh, centre, angle)
  local body = world:CreateBody(b2.BodyDef())
  local s = b2.PolygonShape() s:SetAsBox(hw, hh, centre, angle)
  body:CreateFixture(s)
  return body
end
local function dynamic(world, x, y)
  local d = b2.BodyDef() d.type = b2.BodyDef.dynamicBody d.position = b2.Vec2(x, y)
  return world:CreateBody(d)
end

-- A pile of boxes, rows staggered so that they topple, settles on the ground
-- (top at y = 0) within 10 s.
do
  local w = b2.World(down, true)
  static_box(w, 20, 1, b2.Vec2(0, -1), 0)
  local shape = b2.PolygonShape() shape:SetAsBox(0.5, 0.5)
  local fd = b2.FixtureDef() fd.shape = shape fd.density = 1 fd.friction = 0.6
  local boxes = {}
  for i = 0, 29 do
    local row, col = math.floor(i / 6), i % 6
    local b = dynamic(w, col * 1.1 - 3 + (row % 2) * 0.45, 0.6 + row * 1.3)
    b:CreateFixture(fd)
    boxes[#boxes + 1] = b
  end
  for i = 1, 600 do w:Step(1 / 60, 8, 3) end
  local restless, lowest = 0, math.huge
  for _, b in ipairs(boxes) do
    if b.awake and b.linearvelocity:Length() >= 0.01 then restless = restless + 1 end
    lowest = math.min(lowest, b.position.y)
  end
  print("pile", restless, lowest)
end

-- A pendulum on a revolute joint, 2 m long, released at 0.1 rad: the time
-- between its downward crossings of the vertical.
do
  local w = b2.World(down, false)
  local pivot = w:CreateBody(b2.BodyDef())
  local len, theta = 2, 0.1
  local bob = dynamic(w, len * math.sin(theta), -len * math.cos(theta))
  local c = b2.CircleShape() c.m_radius = 0.05
  bob:CreateFixture(c, 10)
  local j = b2.RevoluteJointDef() j:Initialize(pivot, bob, b2.Vec2(0, 0)) w:CreateJoint(j)
  local dt, t, last_x, crossings = 1 / 60, 0, bob.position.x, {}
  for i = 1, 900 do
    w:Step(dt, 8, 3)
    t = t + dt
    local x = bob.position.x
    if last_x > 0 and x <= 0 then crossings[#crossings + 1] = t - dt * x / (x - last_x) end
    last_x = x
  end
  local period = (crossings[#crossings] - crossings[1]) / (#crossings - 1)
  print("pendulum", period, 2 * math.pi * math.sqrt(len / 10), #crossings)
end

-- A circle rolls down a slope of 0.3 rad: after 2 s its speed is that of a
-- rolling disc, (2/3) g sin(0.3) t, and it turns at speed / radius.
do
  local w = b2.World(down, false)
  local a = -0.3
  static_box(w, 50, 0.5, b2.Vec2(0, 0), a)
  local normal = b2.Vec2(-math.sin(a), math.cos(a))
  local ball = dynamic(w, normal.x * 1.01, normal.y * 1.01)
  local c = b2.CircleShape() c.m_radius = 0.5
  local fd = b2.FixtureDef() fd.shape = c fd.density = 1 fd.friction = 0.6
  ball:CreateFixture(fd)
  local x0 = ball.position.x
  for i = 1, 120 do w:Step(1 / 60, 8, 3) end
  local v = ball.linearvelocity
  print("rolling", v:Length(), 2 / 3 * 10 * math.sin(0.3) * 2, ball.angularvelocity * 0.5,
        ball.position.x - x0)
end

-- A box whose handle was dropped and collected still carries a ball.
do
  local w = b2.World(down, true)
  static_box(w, 20, 1, b2.Vec2(0, -1), 0)
  do
    local shape = b2.PolygonShape() shape:SetAsBox(0.5, 0.5)
    dynamic(w, 0, 0.5):CreateFixture(shape, 1)
  end
  collectgarbage() collectgarbage()
  local ball = dynamic(w, 0, 3)
  local c = b2.CircleShape() c.m_radius = 0.25
  ball:CreateFixture(c, 1)
  for i = 1, 180 do w:Step(1 / 60, 8, 3) end
  print("dropped", ball.position.y)
end
)";

TEST_F(Box2dGameTest, PhysicsBehaves) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + kScenes);
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;

  std::vector<double> pile = Numbers(result, "pile");
  ASSERT_EQ(pile.size(), 2u) << result.log;
  EXPECT_EQ(pile[0], 0) << "boxes still moving after 10 s";
  EXPECT_GT(pile[1], 0.45) << "a box below the ground";

  std::vector<double> pendulum = Numbers(result, "pendulum");
  ASSERT_EQ(pendulum.size(), 3u) << result.log;
  EXPECT_GE(pendulum[2], 4) << "too few swings";
  EXPECT_NEAR(pendulum[0], pendulum[1], 0.05 * pendulum[1]);

  std::vector<double> rolling = Numbers(result, "rolling");
  ASSERT_EQ(rolling.size(), 4u) << result.log;
  EXPECT_NEAR(rolling[0], rolling[1], 0.1 * rolling[1]) << "speed of a rolling disc";
  EXPECT_NEAR(-rolling[2], rolling[0], 0.05 * rolling[0]) << "turns clockwise, without slipping";
  EXPECT_GT(rolling[3], 2) << "rolled down the slope";

  std::vector<double> dropped = Numbers(result, "dropped");
  ASSERT_EQ(dropped.size(), 1u) << result.log;
  EXPECT_NEAR(dropped[0], 1.25, 0.05) << "the ball rests on the box";
}

TEST_F(Box2dGameTest, ClearedHandleEndsInTheFailurePath) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    local w = b2.World(b2.Vec2(0, -10), true)
    local b = w:CreateBody(b2.BodyDef())
    w:DestroyBody(b)
    print("destroyed", b)
    print(b.angle)
  )");
  GameResult result = game_.Run();
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  EXPECT_TRUE(result.Contains("destroyed\t[b2BodyWrapper 0]\n")) << result.log;
  std::smatch check;
  ASSERT_TRUE(
      std::regex_search(result.log, check, std::regex("Error at \\S*b2/[A-Za-z_]+\\.cpp:[0-9]+ - body\n")))
      << result.log;
  const std::string dump = TakeDump(result);
  ASSERT_FALSE(dump.empty()) << result.log;
  EXPECT_NE(dump.find(check[0]), std::string::npos);
}

// The README's physics example, pasted as it is: after 2.5 seconds the
// ball (orange) rests on the box (blue); a letter key leaves it be, and
// space kicks the ball up.
TEST_F(Box2dGameTest, DocumentedExampleRuns) {
  std::string example = ScriptingGuideExample("### Physics: the `b2` module", "README.md");
  ASSERT_NE(example, "");
  game_.Write("data/wrap.lua", example + R"(
    -- 2.5 simulated seconds, one 1/60 s step a frame however slow the
    -- machine (the example caps a frame's catching up at 0.25 s).
    local step, frames = UI_Loop, 0
    function UI_Loop(ms)
      step(1000 / 60)
      frames = frames + 1
      if frames == 150 then
        print("screen", GetScreenX(), GetScreenY(), ScreenshotTo("shot.png"))
        UI_Key("a", "a", "press")
        UI_Key("", " ", "press")
      elseif frames == 160 then
        ScreenshotTo("kicked.png")
        TriggerExit()
      end
    end
  )");
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  std::vector<double> screen = Numbers(result, "screen");
  ASSERT_EQ(screen.size(), 2u) << result.log;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game_.Path("shot.png"), &width, &height, &rgba));
  ASSERT_EQ(width, static_cast<int>(screen[0]));
  // Centre of the orange pixels, and a blue pixel mid-box.
  double sx = 0, sy = 0;
  int orange = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      if (p[0] > 240 && p[1] > 110 && p[1] < 145 && p[2] < 40) {
        sx += x;
        sy += y;
        ++orange;
      }
    }
  }
  ASSERT_GT(orange, 1000) << "no ball drawn";
  const double scale = 40, bottom = height - 100;
  EXPECT_NEAR(sx / orange, width / 2 + 0.3 * scale, 3);
  EXPECT_NEAR(sy / orange, bottom - 1.0 * scale, 3) << "the ball rests on the box";
  const uint8_t* box = &rgba[(static_cast<size_t>(bottom) * width + width / 2) * 4];
  EXPECT_LT(box[0], 100);
  EXPECT_GT(box[2], 220);
  // Ten frames after the kick the ball is well above the box.
  ASSERT_TRUE(ReadPngRgba(game_.Path("kicked.png"), &width, &height, &rgba));
  double ky = 0;
  int kicked = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      if (p[0] > 240 && p[1] > 110 && p[1] < 145 && p[2] < 40) {
        ky += y;
        ++kicked;
      }
    }
  }
  ASSERT_GT(kicked, 1000) << "no ball drawn after the kick";
  EXPECT_LT(ky / kicked, sy / orange - 0.5 * scale) << "space kicked the ball up";
}

// The guide's debug-drawing render over the README's example: the ball
// (awake, pink outline and fill) rests on the box (static, green), drawn in
// the window's pixels with y flipped.
TEST_F(Box2dGameTest, DebugDrawingOfTheDocumentedExample) {
  std::string example = ScriptingGuideExample("### Physics: the `b2` module", "README.md");
  std::string render = ScriptingGuideExample("**Debug drawing.**");
  ASSERT_NE(example, "");
  ASSERT_NE(render.find("DrawDebug"), std::string::npos);
  game_.Write("data/wrap.lua", example + render + R"(
    -- 2.5 simulated seconds, one 1/60 s step a frame however slow the
    -- machine (the example caps a frame's catching up at 0.25 s).
    local step, frames = UI_Loop, 0
    function UI_Loop(ms)
      step(1000 / 60)
      frames = frames + 1
      if frames >= 150 then
        print("screen", GetScreenX(), GetScreenY(), ScreenshotTo("shot.png"))
        TriggerExit()
      end
    end
  )");
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game_.Path("shot.png"), &width, &height, &rgba));
  const int scale = 40, cx = width / 2, bottom = height - 100;
  auto near = [&](int x, int y, int r, int g, int b) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
  };
  auto count = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += near(x, y, r, g, b);
    return n;
  };
  // The box's outline (0.5, 0.9, 0.5) along its top edge, 0.5 m up; its
  // fill half as bright, half transparent over the black window.
  EXPECT_GT(count(cx - 60, bottom - scale / 2 - 1, cx + 60, bottom - scale / 2 + 1, 128, 230, 128),
            100);
  EXPECT_TRUE(near(cx - 30, bottom, 32, 57, 32));
  // The ball, at rest with its centre 1 m up: pink outline (0.9, 0.7, 0.7)
  // 0.5 m around it, or grey (0.6) once it sleeps.
  const int bx = cx + static_cast<int>(0.3 * scale), by = bottom - scale;
  const int pink = count(bx - 25, by - 25, bx + 25, by + 25, 230, 179, 179);
  const int grey = count(bx - 25, by - 25, bx + 25, by + 25, 153, 153, 153);
  EXPECT_GT(pink + grey, 60) << "pink " << pink << ", grey " << grey;
  EXPECT_TRUE(near(bx, by - 50, 0, 0, 0));  // nothing above the ball
}

// The example game examples/mill_ball, played through real X input on a
// private X server: the mouse drags the ball from its shelf into the goal
// three times (a mouse joint; the contact listener scores each), P saves a
// picture, Space lifts the flipper, K kicks, Escape quits.
TEST(MillBallTest, DraggedBallsScore) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is needed to play the game through X";
  PrivateXServer server("1280x1024x24");
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  GameRunner game;
  const std::string source = std::string(QUORVEX_SOURCE_DIR) + "/examples/mill_ball/data/";
  for (const char* file : {"wrap.lua", "goal.wav", "bump.wav"})
    std::filesystem::copy_file(source + file, game.Path(std::string("data/") + file));
  ScopedEnv display("DISPLAY", server.display().c_str());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");

  // Once the game says where the ball and the goal are, drag the ball up,
  // across and down into the goal, and hold it there until it scores.
  int bx = 0, by = 0, gx = 0, gy = 0;
  bool started = false;
  auto play = [&](const std::string& log) {
    if (started) return;
    std::smatch m;
    if (!std::regex_search(log, m, std::regex("\\] ready\t(\\d+)\t(\\d+)\t(\\d+)\t(\\d+)\n")))
      return;
    started = true;
    bx = std::stoi(m[1]), by = std::stoi(m[2]), gx = std::stoi(m[3]), gy = std::stoi(m[4]);
    // The press carries the pointer's place; the moves are relative ones,
    // which the engine sees while a button is held.
    const int up = (by - (gy - 80)) / 8, across = (gx - bx) / 8;
    std::string drag = "xdotool mousemove $((X+" + std::to_string(bx) + ")) $((Y+" +
                       std::to_string(by) + ")); sleep 0.4; xdotool mousedown 1; sleep 0.3\n";
    for (int i = 0; i < 8; ++i)
      drag += "xdotool mousemove_relative -- 0 -" + std::to_string(up) + "; sleep 0.1\n";
    for (int i = 0; i < 8; ++i)
      drag += "xdotool mousemove_relative -- " + std::to_string(across) + " 0; sleep 0.1\n";
    drag += "xdotool mousemove_relative -- 0 80; sleep 1.5; xdotool mouseup 1; sleep 1\n";
    game.Write("play.sh",
               "w=$(timeout 20 xdotool search --sync --name '^Quorvex$' | head -n 1)\n"
               "timeout 5 xdotool windowfocus --sync $w\n"
               "eval $(xdotool getwindowgeometry --shell $w)\nsleep 0.3\n" +
                   drag + drag + drag +
                   "xdotool key p; sleep 1\n"
                   "xdotool keydown space; sleep 0.5; xdotool keyup space; xdotool key k\n"
                   "sleep 0.5; xdotool key Escape\n");
    const std::string command = "DISPLAY=" + server.display() + " timeout 90 sh " +
                                game.Path("play.sh") + " >/dev/null 2>&1 &";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "xdotool did not start";
  };
  GameResult result = game.RunProgram(QUORVEX_EXE, game.dir(), {}, 120, play);
  ASSERT_TRUE(started) << result.log;
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("score\t3\n")) << result.log;
  EXPECT_FALSE(result.Contains("score\t4\n")) << result.log;
  ASSERT_TRUE(result.Contains("picture\ttrue\n")) << result.log;

  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game.Path("mill_ball.png"), &width, &height, &rgba));
  auto near = [&](int x, int y, int r, int g, int b) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
  };
  // The goal box, drawn by the debug drawing as a static body: its green
  // outline 0.8 m above its centre (13 m from the shelf to the goal).
  const double scale = (gx - bx) / 13.0;
  const int edge = gy - static_cast<int>(std::lround(0.8 * scale));
  int green = 0;
  for (int y = edge - 2; y <= edge + 2; ++y)
    for (int x = gx - 20; x <= gx + 20; ++x) green += near(x, y, 128, 230, 128);
  EXPECT_GT(green, 30);
  // A new ball waits on the shelf: awake pink or asleep grey, outlined.
  int ball = 0;
  for (int y = by - 25; y <= by + 25; ++y)
    for (int x = bx - 25; x <= bx + 25; ++x)
      ball += near(x, y, 230, 179, 179) || near(x, y, 153, 153, 153);
  EXPECT_GT(ball, 20);
  // The status line, in light yellow over the dark background, at the top.
  int text = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < width / 2; ++x) text += near(x, y, 255, 255, 153);
  EXPECT_GT(text, 50);
}

}  // namespace
