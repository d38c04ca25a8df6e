// Recording a session and replaying it, end to end with the real executable.
//
// A physics test game and the default game are played through real X input
// (xdotool on an X server of the test's own) while recording; the sessions
// are then replayed without a window, ten times each, and must give the
// same pictures and final state every time, equal to the recorded run's.
// tools/replay-check.sh must pass on the unchanged game and fail at the
// first frame a changed constant shows. Malformed sessions are refused with
// the line at fault; --frames, --shots and the no-display line on their own.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"
#include "tests/support/PrivateXServer.h"
#include "trevik/session_file.h"

namespace fs = std::filesystem;

namespace {

// A box on the ground and balls dropped from a random height: "d" and "a"
// push the box, "b" drops a ball at SPAWN_X plus a random offset, the left
// mouse button drops one where the box is. Escape ends the game, but not
// before its 40th frame, so that a slow machine (a sanitizer build) still
// records enough frames to picture. fuckshit returns every body's position,
// the UI_Loop milliseconds summed and the number of frames.
const char kPhysicsGame[] = R"(
function generic_wrap(f, ...) return f(...) end
function gcstep() collectgarbage("step") end

local SPAWN_X = 2.0
local scale = 40
local world, box
local balls = {}
local total_ms, frames = 0, 0
local quitting = false

local function ball_at(x, y)
  local def = b2.BodyDef()
  def.type = b2.BodyDef.dynamicBody
  def.position = b2.Vec2(x, y)
  local body = world:CreateBody(def)
  local circle = b2.CircleShape()
  circle.m_radius = 0.4
  local fixture = b2.FixtureDef()
  fixture.shape = circle
  fixture.density = 1
  body:CreateFixture(fixture)
  balls[#balls + 1] = body
end

function wrap_init()
  world = b2.World(b2.Vec2(0, -10), true)
  local ground = world:CreateBody(b2.BodyDef())
  local floor = b2.PolygonShape()
  floor:SetAsBox(12, 0.5)
  ground:CreateFixture(floor)
  local def = b2.BodyDef()
  def.type = b2.BodyDef.dynamicBody
  def.position = b2.Vec2(0, 2)
  box = world:CreateBody(def)
  local square = b2.PolygonShape()
  square:SetAsBox(0.5, 0.5)
  local fixture = b2.FixtureDef()
  fixture.shape = square
  fixture.density = 1
  fixture.friction = 0.3
  box:CreateFixture(fixture)
  print("ready")
end

function UI_Key(name, character, event)
  if event ~= "press" and event ~= "press_double" then return end
  local v = box.linearvelocity
  if name == "d" then box.linearvelocity = b2.Vec2(v.x + 3, v.y + 2) end
  if name == "a" then box.linearvelocity = b2.Vec2(v.x - 3, v.y + 2) end
  if name == "b" then ball_at(SPAWN_X + math.random() * 2, 6 + math.random() * 3) end
  if name == "mouse_left" then ball_at(box.position.x, 8) end
  if name == "escape" then quitting = true end
end

local pending = 0
function UI_Loop(ms)
  total_ms = total_ms + ms
  frames = frames + 1
  if quitting and frames >= 40 then TriggerExit() end
  pending = math.min(pending + ms / 1000, 0.25)
  while pending >= 1 / 60 do
    world:Step(1 / 60, 8, 3)
    pending = pending - 1 / 60
  end
end

local function quad(x, y, half, r, g, b)
  local cx, cy = GetScreenX() / 2 + x * scale, GetScreenY() - 100 - y * scale
  local h = half * scale
  gl.Color(r, g, b)
  gl.Begin("QUADS")
  gl.Vertex(cx - h, cy - h) gl.Vertex(cx + h, cy - h) gl.Vertex(cx + h, cy + h) gl.Vertex(cx - h, cy + h)
  gl.End()
end

function render()
  gl.Disable("TEXTURE_2D")
  gl.Disable("CULL_FACE")
  quad(0, -12, 12, 0.2, 0.5, 0.2)
  quad(box.position.x, box.position.y, 0.5, 0.3, 0.6, 1)
  for _, ball in ipairs(balls) do quad(ball.position.x, ball.position.y, 0.4, 1, 0.5, 0.1) end
end

function fuckshit()
  local parts = { string.format("frames=%d ms=%d box=%.5f,%.5f", frames, total_ms,
                                box.position.x, box.position.y) }
  for i, ball in ipairs(balls) do
    parts[#parts + 1] = string.format("ball%d=%.5f,%.5f", i, ball.position.x, ball.position.y)
  end
  return table.concat(parts, " ")
end
)";

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The text after "Final state: " in a log.
std::string FinalState(const GameResult& result) {
  std::vector<std::string> lines = result.Messages("Final state: ");
  return lines.empty() ? "(none)" : lines.back().substr(strlen("Final state: "));
}

// The PNG files of a directory, by name, as RGBA pixels.
std::map<std::string, std::vector<uint8_t>> Pictures(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> pictures;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (ReadPngRgba(entry.path().string(), &w, &h, &rgba)) pictures[entry.path().filename()] = rgba;
  }
  return pictures;
}

// A game played through real X input while its session is recorded: the
// game runs on a private X server, and once it prints "ready" xdotool
// focuses its window and plays `keys` (a shell fragment; $w is the window).
struct Recording {
  std::unique_ptr<GameRunner> game;
  GameResult result;
  Session session;
  std::string skip;  // why nothing was recorded, when it could not be
};

Recording RecordThroughX(const std::string& wrap,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         const std::string& keys, const std::string& shots) {
  Recording r;
  if (!HaveProgram("xdotool") || !HaveProgram("Xvfb")) {
    r.skip = "xdotool and Xvfb are needed to play a game through X";
    return r;
  }
  PrivateXServer server("1280x1024x24");
  if (server.display().empty()) {
    r.skip = "Xvfb could not be started";
    return r;
  }
  r.game.reset(new GameRunner);
  GameRunner& game = *r.game;
  game.Write("data/wrap.lua", wrap);
  for (const auto& file : files) fs::copy_file(file.first, game.Path(file.second));
  fs::create_directories(game.Path("recorded"));
  ScopedEnv display("DISPLAY", server.display().c_str());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  game.Write("play.sh",
             "w=$(timeout 20 xdotool search --sync --name '^Quorvex$' | head -n 1)\n"
             "timeout 5 xdotool windowfocus --sync $w\nsleep 0.3\n" +
                 keys + "\n");
  std::string command = "DISPLAY=" + server.display() + " timeout 60 sh " + game.Path("play.sh") +
                        " >/dev/null 2>&1 &";
  bool started = false;
  r.result = game.RunProgram(
      QUORVEX_EXE, game.dir(),
      {"--record=session.txt", "--shots=" + shots, "--shots-dir=recorded", "--frames=3000"}, 90,
      [&](const std::string& log) {
        if (started || log.find("] ready\n") == std::string::npos) return;
        started = true;
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "xdotool did not start";
      });
  std::string error;
  if (!ReadSessionFile(game.Path("session.txt"), &r.session, &error)) ADD_FAILURE() << error;
  return r;
}

// The frame of the first press of a keyboard key in a session (0: none).
int FirstPress(const Session& session, int key_index) {
  for (const SessionFrame& frame : session.frames)
    for (const Os::KeyEvent& e : frame.events)
      if (e.key == OrboKey(key_index, -1) && e.press_amount > 0) return frame.number;
  return 0;
}

// Replays a session headless ten times: every run must exit 0 with the same
// pictures and final state; the first run's must equal the recording's.
void ExpectTenIdenticalReplays(const Recording& r, const std::string& shots) {
  GameRunner& game = *r.game;
  std::map<std::string, std::vector<uint8_t>> first;
  std::string first_state;
  for (int run = 0; run < 10; run++) {
    std::string dir = "replay" + std::to_string(run);
    fs::create_directories(game.Path(dir));
    GameResult result = game.Run(
        {"--headless", "--replay=session.txt", "--shots=" + shots, "--shots-dir=" + dir}, 90);
    ASSERT_EQ(result.exit_status, 0) << result.log;
    EXPECT_FALSE(result.Contains("Error at")) << result.log;
    std::map<std::string, std::vector<uint8_t>> pictures = Pictures(game.Path(dir));
    std::string state = ReadTextFile(game.Path(dir + "/final-state.txt"));
    if (run == 0) {
      first = pictures;
      first_state = state;
      ASSERT_FALSE(first.empty());
      continue;
    }
    EXPECT_EQ(state, first_state) << "run " << run;
    ASSERT_EQ(pictures.size(), first.size()) << "run " << run;
    for (const auto& picture : first)
      EXPECT_TRUE(pictures[picture.first] == picture.second)
          << picture.first << " differs in run " << run;
  }
  // The replay is the recorded run: the same frames, the same end.
  std::map<std::string, std::vector<uint8_t>> recorded = Pictures(game.Path("recorded"));
  EXPECT_EQ(recorded.size(), first.size());
  for (const auto& picture : recorded)
    EXPECT_TRUE(first[picture.first] == picture.second)
        << picture.first << " differs from the recording";
  EXPECT_EQ(first_state, FinalState(r.result));
}

class PhysicsReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recording_ =
        new Recording(RecordThroughX(kPhysicsGame, {},
                                     "xdotool key --delay 120 d d b a; sleep 0.2; xdotool "
                                     "mousemove --window $w 400 300 click 1; "
                                     "xdotool key --delay 120 b d b; sleep 0.5; xdotool key Escape",
                                     kShots));
  }
  static void TearDownTestSuite() {
    delete recording_;
    recording_ = nullptr;
  }
  void SetUp() override {
    if (!recording_->skip.empty()) GTEST_SKIP() << recording_->skip;
    ASSERT_EQ(recording_->result.exit_status, 0) << recording_->result.log;
  }

  static constexpr const char* kShots = "every:10";
  static Recording* recording_;
};
Recording* PhysicsReplayTest::recording_ = nullptr;

TEST_F(PhysicsReplayTest, TheRecordingHoldsTheXInput) {
  const Session& s = recording_->session;
  EXPECT_GT(FirstPress(s, 'd'), 0);
  EXPECT_GT(FirstPress(s, 'b'), 0);
  EXPECT_GT(FirstPress(s, 306), 0);  // the left mouse button
  EXPECT_GT(FirstPress(s, 27), 0);   // escape ended the game
  EXPECT_EQ(s.header.width, 1024);
  EXPECT_EQ(s.header.height, 768);
  ASSERT_FALSE(s.frames.empty());
  EXPECT_TRUE(s.frames.back().has_loop);
  // Three balls were dropped: the state names them.
  EXPECT_NE(FinalState(recording_->result).find("ball3="), std::string::npos)
      << recording_->result.log;
}

TEST_F(PhysicsReplayTest, TenHeadlessReplaysGiveTheRecordedPicturesAndState) {
  ExpectTenIdenticalReplays(*recording_, kShots);
}

TEST_F(PhysicsReplayTest, ReplayCheckFailsAtTheFirstFrameAChangedConstantShows) {
  GameRunner& game = *recording_->game;
  // This build's engine, not whichever build/quorvex the source tree holds.
  std::string check =
      std::string("QUORVEX=" QUORVEX_EXE " ") + QUORVEX_SOURCE_DIR + "/tools/replay-check.sh";
  std::string expected = game.Path("expected");
  GameResult update = game.RunProgram(
      "/bin/sh", game.dir(),
      {"-c", check + " --update --shots=every:5 " + game.dir() + " session.txt " + expected}, 120);
  ASSERT_EQ(update.exit_status, 0) << update.log;
  GameResult same = game.RunProgram(
      "/bin/sh", game.dir(), {"-c", check + " " + game.dir() + " session.txt " + expected}, 120);
  EXPECT_EQ(same.exit_status, 0) << same.log;
  EXPECT_TRUE(same.Contains("replay-check: as expected")) << same.log;

  // One constant changed: the balls drop a metre further right. The first
  // ball is drawn in the frame its key arrived; the check sees every fifth.
  std::string wrap = ReadTextFile(game.Path("data/wrap.lua"));
  size_t at = wrap.find("SPAWN_X = 2.0");
  ASSERT_NE(at, std::string::npos);
  game.Write("data/wrap.lua", wrap.replace(at, 13, "SPAWN_X = 3.0"));
  int spawn = FirstPress(recording_->session, 'b');
  ASSERT_GT(spawn, 0);
  int first_shown = (spawn + 4) / 5 * 5;
  GameResult changed = game.RunProgram(
      "/bin/sh", game.dir(),
      {"-c", check + " --out=" + game.Path("out") + " " + game.dir() + " session.txt " + expected},
      120);
  game.Write("data/wrap.lua", kPhysicsGame);
  EXPECT_EQ(changed.exit_status, 1) << changed.log;
  EXPECT_TRUE(changed.Contains(
      "replay-check: first differing frame: " + std::to_string(first_shown) + " ("))
      << "the first ball dropped in frame " << spawn << "\n"
      << changed.log;
  EXPECT_TRUE(fs::exists(game.Path("out") + "/diff-" +
                         std::string(6 - std::to_string(first_shown).size(), '0') +
                         std::to_string(first_shown) + ".png"))
      << changed.log;
  EXPECT_TRUE(changed.Contains("the final state differs")) << changed.log;
}

TEST(DefaultGameReplayTest, PlayedThroughXItReplaysTenTimesAsRecorded) {
  std::string data = std::string(QUORVEX_SOURCE_DIR) + "/data/";
  // The script, with "ready" said once its first frame can take keys, and
  // Escape taking effect from the 45th frame on (see kPhysicsGame).
  std::string wrap = ReadTextFile(data + "wrap.lua") + R"(
local said_ready, passes, quitting = false, 0, false
local default_loop, default_key = UI_Loop, UI_Key
function UI_Loop(dt)
  default_loop(dt)
  passes = passes + 1
  if not said_ready then said_ready = true print("ready") end
  if quitting and passes >= 45 then TriggerExit() end
end
function UI_Key(name, character, event)
  if name == "escape" then quitting = true return end
  return default_key(name, character, event)
end
)";
  Recording r = RecordThroughX(wrap, {{data + "chime.wav", "data/chime.wav"}},
                               "xdotool key --delay 400 F12 c F12; sleep 0.4; xdotool key Escape",
                               "every:15");
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;
  ASSERT_EQ(r.result.exit_status, 0) << r.result.log;
  EXPECT_GT(FirstPress(r.session, 140), 0);  // F12
  // One or two reloads (a slow frame may take both presses): the status
  // line and the state say how many, and the replays must say the same.
  EXPECT_TRUE(std::regex_match(FinalState(r.result), std::regex("reloads=[12]"))) << r.result.log;
  ExpectTenIdenticalReplays(r, "every:15");
}

// ---- Without X input ----

TEST(SessionFlagsTest, BadSessionFilesAreRefusedWithTheLine) {
  const std::string header =
      "session {\n  format=1\n  engine=1.0\n  game=g\n  seed=1\n  width=1024\n  height=768\n  "
      "start=0\n}\n";
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"garbage", "\x89PNG\r\n\x1a\n\x01\x02", "refused: line 1: expected the header"},
      {"frames going backwards", header + "frame n=1 dt=5\nframe n=2 dt=5\nframe n=1 dt=5\n",
       "refused: line 12: frame numbers go backwards (1 after 2)"},
      {"a line of a million characters",
       header + "frame n=1 dt=5\n" + std::string(1 << 20, 'k') + "\n",
       "refused: line 11: longer than 1024 characters"},
      {"an unknown kind", header + "frame n=1 dt=5\nwarp n=1 to=9\n",
       "refused: line 11: unknown kind \"warp\""},
      {"cut short", header + "frame n=1 dt=5\nloop n=1 m", "refused: line 11: cut short"},
  };
  for (const Case& c : cases) {
    GameRunner game;
    game.Write("data/wrap.lua", kBaseGame);
    game.Write("bad.txt", c.text);
    GameResult result = game.Run({"--headless", "--replay=bad.txt"});
    EXPECT_EQ(result.exit_status, 2) << c.what << "\n" << result.log;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_TRUE(result.Contains("] Session bad.txt " + c.message)) << c.what << "\n" << result.log;
    for (const char* absent : {"Error at", "Wrote debug dump", "wrap_init"})
      EXPECT_FALSE(result.Contains(absent)) << c.what << ": " << absent;
  }
}

TEST(SessionFlagsTest, MisusedFlagsAreRefusedWithoutStarting) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--record=a.txt", "--replay=b.txt"}, "--record and --replay cannot be used together"},
      {{"--replay-then-play"}, "--replay-then-play needs --replay=FILE"},
      {{"--shots=5,x"}, "--shots=5,x: expected frame numbers like 60,120,600 or every:100"},
      {{"--shots=every:0"}, "--shots=every:0: expected frame numbers"},
      {{"--shots=1", "--shots-dir=missing"}, "--shots-dir=missing: not a writable directory"},
      {{"--frames=-3"}, "--frames=-3: the number of frames cannot be negative"},
  };
  for (const Case& c : cases) {
    GameRunner game;
    game.Write("data/wrap.lua", kBaseGame);
    std::vector<std::string> args = c.args;
    args.push_back("--headless");
    GameResult result = game.Run(args);
    EXPECT_EQ(result.exit_status, 2) << c.message << "\n" << result.log;
    EXPECT_TRUE(result.Contains(c.message)) << result.log;
    EXPECT_FALSE(result.Contains("Error at")) << result.log;
    EXPECT_FALSE(fs::exists(game.Path("a.txt")));
  }
}

// Each frame is cleared to a red that counts the frames drawn.
const char kCountingGame[] = R"(
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function gcstep() end
local drawn, loops = 0, 0
function UI_Loop(ms) loops = loops + 1 end
function render()
  drawn = drawn + 1
  gl.ClearColor(drawn / 100, 0, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
end
function fuckshit() return "loops=" .. loops end
)";

TEST(SessionFlagsTest, FramesEndsTheGameAfterThatManyFrames) {
  GameRunner game;
  game.Write("data/wrap.lua", kCountingGame);
  GameResult result = game.Run({"--headless", "--frames=7"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("] Ending after 7 frames\n")) << result.log;
  EXPECT_EQ(FinalState(result), "loops=7");
}

TEST(SessionFlagsTest, ShotsSaveThePresentedFramesByNumber) {
  struct Case {
    const char* shots;
    std::vector<int> frames;
  };
  for (const Case& c : {Case{"3,10", {3, 10}}, Case{"every:4", {4, 8, 12}}, Case{"12,40", {12}}}) {
    GameRunner game;
    game.Write("data/wrap.lua", kCountingGame);
    fs::create_directories(game.Path("shots"));
    GameResult result = game.Run(
        {"--headless", "--frames=12", std::string("--shots=") + c.shots, "--shots-dir=shots"});
    ASSERT_EQ(result.exit_status, 0) << result.log;
    std::map<std::string, std::vector<uint8_t>> pictures = Pictures(game.Path("shots"));
    EXPECT_EQ(pictures.size(), c.frames.size()) << c.shots;
    for (int frame : c.frames) {
      char name[16];
      snprintf(name, sizeof name, "%06d.png", frame);
      int w = 0, h = 0;
      std::vector<uint8_t> rgba;
      ASSERT_TRUE(ReadPngRgba(game.Path("shots/") + name, &w, &h, &rgba)) << name;
      EXPECT_EQ(w, 1024);
      EXPECT_EQ(h, 768);
      // Frame n was the n-th drawn: red n / 100, everywhere.
      uint32_t expected = (uint32_t((frame / 100.0) * 255 + 0.5) << 24) | 0xff;
      for (int y : {0, h / 2, h - 1})
        for (int x : {0, w / 2, w - 1})
          EXPECT_EQ(PixelAt(rgba, w, x, y), expected) << name << " " << x << "," << y;
    }
    EXPECT_EQ(ReadTextFile(game.Path("shots/final-state.txt")), "loops=12");
  }
}

TEST(SessionFlagsTest, WithoutADisplayTheGameSaysSoUnlessHeadlessWasAsked) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  GameRunner game;
  game.Write("data/wrap.lua", kCountingGame);
  GameResult plain = game.Run({"--frames=2"});
  EXPECT_EQ(plain.exit_status, 0) << plain.log;
  EXPECT_EQ(plain.Messages("no display: running without a window").size(), 1u) << plain.log;
  GameResult headless = game.Run({"--frames=2", "--headless"});
  EXPECT_EQ(headless.exit_status, 0) << headless.log;
  EXPECT_FALSE(headless.Contains("no display")) << headless.log;
  EXPECT_TRUE(headless.Contains("] Video driver: offscreen\n")) << headless.log;
}

TEST(SessionFlagsTest, HeadlessNeedsNoXServerEvenWithADisplaySet) {
  ScopedEnv display("DISPLAY", ":9999");  // no server there
  GameRunner game;
  game.Write("data/wrap.lua", kCountingGame);
  GameResult result = game.Run({"--frames=3", "--headless"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_EQ(FinalState(result), "loops=3");
}

TEST(SessionFlagsTest, RecordingInTheSettingsFileAndReplayThenPlay) {
  GameRunner game;
  game.Write("data/wrap.lua", kCountingGame);
  game.Write("trevik/settings", "record=run.txt\nheadless\n");
  GameResult recorded = game.Run({"--frames=5"});
  ASSERT_EQ(recorded.exit_status, 0) << recorded.log;
  Session session;
  std::string error;
  ASSERT_TRUE(ReadSessionFile(game.Path("run.txt"), &session, &error)) << error;
  EXPECT_EQ(session.frames.size(), 5u);
  EXPECT_EQ(session.header.game, fs::path(game.dir()).filename().string());

  game.Write("trevik/settings", "headless\n");
  GameResult replayed = game.Run({"--replay=run.txt"});
  EXPECT_EQ(replayed.exit_status, 0) << replayed.log;
  EXPECT_TRUE(replayed.Contains("] Replay finished after 5 frames\n")) << replayed.log;
  EXPECT_EQ(FinalState(replayed), "loops=5");
  EXPECT_FALSE(replayed.Contains("may go another way")) << replayed.log;

  GameResult played_on = game.Run({"--replay=run.txt", "--replay-then-play", "--frames=9"});
  EXPECT_EQ(played_on.exit_status, 0) << played_on.log;
  EXPECT_TRUE(played_on.Contains("] Replay finished after 5 frames; the real devices take over\n"))
      << played_on.log;
  EXPECT_EQ(FinalState(played_on), "loops=9");

  // Another game's session: said once, and the replay goes on.
  std::string text = ReadTextFile(game.Path("run.txt"));
  size_t at = text.find("  game=");
  text.replace(at, text.find('\n', at) - at, "  game=another");
  game.Write("other.txt", text);
  GameResult other = game.Run({"--replay=other.txt"});
  EXPECT_EQ(other.exit_status, 0) << other.log;
  EXPECT_EQ(
      other.Messages("The session was recorded with engine 1.0 on the game \"another\"").size(), 1u)
      << other.log;
  EXPECT_EQ(FinalState(other), "loops=5");
}

TEST(SessionFlagsTest, GetTimeFollowsTheReplayedClock) {
  GameRunner game;
  // Counts the passes in which GetTime moved by other than UI_Loop's
  // milliseconds since the first pass.
  game.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    local t0, sum, off = nil, 0, 0
    function UI_Loop(ms)
      if not t0 then t0 = GetTime() return end
      sum = sum + ms
      if math.abs((GetTime() - t0) * 1000 - sum) > 1e-6 then off = off + 1 end
    end
    function fuckshit() return "off=" .. off end
  )");
  GameResult recorded = game.Run({"--headless", "--frames=20", "--record=run.txt"});
  ASSERT_EQ(recorded.exit_status, 0) << recorded.log;
  GameResult replayed = game.Run({"--headless", "--replay=run.txt"});
  ASSERT_EQ(replayed.exit_status, 0) << replayed.log;
  EXPECT_EQ(FinalState(replayed), "off=0");
}

TEST(SessionFlagsTest, TheInstalledReplayCheckRunsTheInstalledEngine) {
  GameRunner game;
  std::string prefix = game.Path("prefix");
  GameResult install = game.RunProgram(QUORVEX_CMAKE, game.dir(),
                                       {"--install", QUORVEX_BINARY_DIR, "--prefix", prefix}, 120);
  ASSERT_EQ(install.exit_status, 0) << install.log;
  game.Write("data/wrap.lua", kCountingGame);
  GameResult recorded = game.Run({"--headless", "--frames=10", "--record=run.txt"});
  ASSERT_EQ(recorded.exit_status, 0) << recorded.log;
  ScopedEnv engine("QUORVEX", nullptr);
  ScopedEnv path("PATH", "/usr/bin:/bin");  // no other quorvex to find
  std::string check = prefix + "/bin/quorvex-replay-check";
  GameResult update = game.RunProgram(check, game.dir(),
                                      {"--update", "--shots=5", ".", "run.txt", "expected"}, 120);
  EXPECT_EQ(update.exit_status, 0) << update.log;
  EXPECT_TRUE(fs::exists(game.Path("expected/000005.png"))) << update.log;
  EXPECT_EQ(ReadTextFile(game.Path("expected/final-state.txt")), "loops=10");
  GameResult same = game.RunProgram(check, game.dir(), {".", "run.txt", "expected"}, 120);
  EXPECT_EQ(same.exit_status, 0) << same.log;
  EXPECT_TRUE(same.Contains("replay-check: as expected (1 picture and the final state)"))
      << same.log;
}

}  // namespace
