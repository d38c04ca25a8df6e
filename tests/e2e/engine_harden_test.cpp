// Hostile game scripts end to end: build/quorvex runs small games that leave
// OpenGL state behind, keep primitives open, drop textures inside them, call
// OpenGL while the game ends, run out of memory, log huge lines, take
// screenshots onto a full disk and make the mistakes that end the program.
// The engine must go on (or end through the failure path where it should),
// with memory bounded where the game repeats the abuse.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "Orbo/OpenGl.h"
#include "tests/support/CrashLogs.h"
#include "tests/support/GameRunner.h"
#include "tests/support/GlContext.h"
#include "trevik/debug.h"
#include "trevik/lgl.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define HARDEN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARDEN_SANITIZED 1
#endif
#endif
#ifdef HARDEN_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Lua helpers every game below may use: the frame count, the resident size
// in bytes and a textured quad over a pixel rectangle.
const char kHelpers[] = R"lua(
frame = 0
function resident()
  local f = io.open("/proc/self/statm") f:read("*n") local pages = f:read("*n") f:close()
  return pages * 4096
end
function quad(tex, x1, y1, x2, y2)
  gl.Disable("CULL_FACE") gl.Color(1, 1, 1, 1)
  tex:SetTexture()
  gl.Begin("QUADS")
  gl.TexCoord(0, 0) gl.Vertex(x1, y1) gl.TexCoord(1, 0) gl.Vertex(x2, y1)
  gl.TexCoord(1, 1) gl.Vertex(x2, y2) gl.TexCoord(0, 1) gl.Vertex(x1, y2)
  gl.End()
  SetNoTexture()
end
)lua";

// Freed memory waits in the sanitizer's quarantine (256 MB by default);
// games whose resident size is checked keep that small.
const char kSmallQuarantine[] = "export ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=16\"";

class HardenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  }
  void WriteGame(const std::string& body) {
    game_.Write("data/wrap.lua", std::string(kBaseGame) + kHelpers + body);
  }
  // Runs the game through the shell, so that limits can be set first.
  GameResult RunLimited(const std::string& limits, int timeout = 60) {
    return game_.RunProgram("/bin/sh", game_.dir(),
                            {"-c", limits + "; exec '" + std::string(QUORVEX_EXE) + "'"}, timeout);
  }
  // The number the game printed after the text "<name>=".
  static double Printed(const GameResult& result, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(result.log, m, std::regex(name + "=([0-9.e+-]+)"))) return -1;
    return std::stod(m[1]);
  }
  GameRunner game_;
};

// The game's pixel-store state and pixel buffers never steer the engine's
// own uploads (texture, glyph atlas) and read-backs (screenshot), and the
// engine hands them back as it found them.
TEST_F(HardenTest, GamePixelStoreStateNeitherReachesNorIsChangedByEngineTransfers) {
  struct Case {
    const char* name;
    const char* set;    // Lua run before the engine's work
    const char* check;  // a Lua expression true when the game's state is intact
  } cases[] = {
      {"unpack skip rows", "gl.PixelStore('UNPACK_SKIP_ROWS', 3)",
       "gl.Get('UNPACK_SKIP_ROWS')[1] == 3"},
      {"unpack row length", "gl.PixelStore('UNPACK_ROW_LENGTH', 100000)",
       "gl.Get('UNPACK_ROW_LENGTH')[1] == 100000"},
      {"pack row length", "gl.PixelStore('PACK_ROW_LENGTH', 1100)",
       "gl.Get('PACK_ROW_LENGTH')[1] == 1100"},
      {"pack skip rows", "gl.PixelStore('PACK_SKIP_ROWS', 4000) gl.PixelStore('PACK_ALIGNMENT', 8)",
       "gl.Get('PACK_SKIP_ROWS')[1] == 4000 and gl.Get('PACK_ALIGNMENT')[1] == 8"},
      {"pixel buffers bound",
       "local b = gl.GenBuffers(2)\n"
       "gl.BindBuffer('PIXEL_UNPACK_BUFFER', b[1])\n"
       "gl.BufferData('PIXEL_UNPACK_BUFFER', 'UNSIGNED_BYTE', {1, 2, 3, 4}, 'STATIC_DRAW')\n"
       "gl.BindBuffer('PIXEL_PACK_BUFFER', b[2])\n"
       "gl.BufferData('PIXEL_PACK_BUFFER', 'UNSIGNED_BYTE', {1, 2, 3, 4}, 'STATIC_DRAW')",
       "gl.GetError() == 'NO_ERROR'"},
  };
  WriteSolidPng(game_.Path("data/pic.png"), 64, 64, 200, 40, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(std::string(R"lua(
function render()
  frame = frame + 1
  if frame == 2 then
    )lua") + c.set + R"lua(
    pic = Texture("pic")
    label = TextFrame_Make("state") label:SetTextSize(0.137) label:UpdateSize(400, 100) label:Render()
  end
  if pic then quad(pic, 0, 0, 100, 100) end
end
function UI_Loop()
  if frame == 4 then
    print("shot=" .. tostring(ScreenshotTo("shot.png")))
    print("intact=" .. tostring()lua" + c.check + R"lua())
    TriggerExit()
  end
end
)lua");
    GameResult result = game_.Run();
    ASSERT_EQ(result.exit_status, 0) << result.log;
    EXPECT_TRUE(result.Contains("shot=true")) << result.log;
    EXPECT_TRUE(result.Contains("intact=true")) << result.log;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPngRgba(game_.Path("shot.png"), &w, &h, &rgba));
    EXPECT_EQ(PixelAt(rgba, w, 50, 50), Rgba(200, 40, 30));
    EXPECT_EQ(PixelAt(rgba, w, 150, 150) >> 8, 0u) << "black around the picture";
  }
}

// Engine calls that need OpenGL refuse inside an open gl.Begin with a Lua
// error; primitives a script leaves open anywhere are ended by the engine.
TEST_F(HardenTest, OpenPrimitivesNeverReachEngineGlWork) {
  WriteSolidPng(game_.Path("data/pic.png"), 16, 16, 10, 200, 10);
  WriteGame(R"lua(
local calls = {
  Texture = function() return Texture("pic") end,
  GlTexture = function() return GlTexture() end,
  GlShader = function() return GlShader("VERTEX_SHADER") end,
  ScreenshotTo = function() return ScreenshotTo("inside.png") end,
  SetNoTexture = function() SetNoTexture() end,
  SetTexture = function() pic:SetTexture() end,
  gluPerspective = function() gluPerspective(60, 1, 1, 10) end,
  SetTextSize = function() label:SetTextSize(0.173) end,
  UpdateSize = function() label:UpdateSize(400, 100) end,
  Render = function() label:Render() end,
}
function wrap_init()
  pic = Texture("pic")
  label = TextFrame_Make("open")
  gl.Begin("TRIANGLES")  -- left open by the boot script
end
local co = coroutine.create(function() gl.Begin("LINES") coroutine.yield() end)
function render()
  frame = frame + 1
  quad(pic, 0, 0, 50, 50)
  if frame == 2 then
    gl.Begin("QUADS")
    local names = {} for name in pairs(calls) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do
      local ok, e = pcall(calls[name])
      print("inside " .. name .. ": " .. tostring(ok) .. " " .. tostring(e))
    end
    gl.End()
    print("after End: " .. gl.GetError())
  elseif frame == 3 then
    gl.Begin("QUADS")  -- left open by render
  elseif frame == 4 then
    coroutine.resume(co)  -- left open by a coroutine
  elseif frame == 5 then
    setmetatable({}, {__gc = true})
    local p = newproxy(true) getmetatable(p).__gc = function() gl.Begin("POINTS") end
    p = nil collectgarbage("collect")  -- left open by a finalizer
  elseif frame == 6 then
    gl.NewList(gl.GenLists(1), "COMPILE")
    print("inside NewList: " .. select(2, pcall(calls.Texture)))  -- and left open
  end
end
function UI_Loop()
  -- After each way of leaving a primitive open: a text frame at a new size.
  if frame >= 3 and frame <= 6 then label:SetTextSize(0.05 + frame / 100) label:UpdateSize(400, 100) end
  if frame == 7 then
    print("shot=" .. tostring(ScreenshotTo("after.png")))
    TriggerExit()
  end
end
function fuckshit() gl.Begin("LINES") return "" end
)lua");
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  for (const char* name : {"Texture", "GlTexture", "GlShader", "ScreenshotTo", "SetNoTexture",
                           "SetTexture", "gluPerspective", "SetTextSize", "UpdateSize", "Render"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(result.Contains(std::string("inside ") + name + ": false ")) << result.log;
  }
  EXPECT_TRUE(result.Contains("cannot run between gl.Begin and gl.End")) << result.log;
  EXPECT_TRUE(result.Contains("after End: NO_ERROR")) << result.log;
  EXPECT_TRUE(result.Contains("left gl.Begin open (in wrap_init)")) << result.log;
  EXPECT_TRUE(result.Contains("inside NewList: data/wrap.lua:")) << result.log;
  EXPECT_TRUE(result.Contains("Texture: cannot run between gl.NewList and gl.EndList"));
  EXPECT_TRUE(result.Contains("left gl.NewList open (in render)")) << result.log;
  EXPECT_TRUE(result.Contains("shot=true")) << result.log;
  EXPECT_FALSE(std::filesystem::exists(game_.Path("inside.png")));
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game_.Path("after.png"), &w, &h, &rgba));
  EXPECT_EQ(PixelAt(rgba, w, 25, 25), Rgba(10, 200, 10));
}

// Ending a display list whose vertices OpenGL must replay one by one (a
// gl.CallList splitting a primitive, gl.EndList inside gl.Begin) makes Mesa
// walk every list the new one calls: a called name that is no list, or lists
// calling each other, crashed it. Such calls are refused while a list is
// compiled; calls of lists that exist still compile and draw.
TEST_F(HardenTest, DisplayListCallsThatCannotBeEndedSafelyAreRefused) {
  WriteGame(R"lua(
local function refused(ok, e) return (ok and "compiled" or e:gsub("^%(gotta write help%)", "")) end
local cases = {
  {"missing inside Begin", 1, "COMPILE", function()
    gl.Begin("POINTS") local ok, e = pcall(gl.CallList, 999) gl.Vertex(1, 2) gl.End() return ok, e end},
  {"missing, EndList inside Begin", 1, "COMPILE", function()
    local ok, e = pcall(gl.CallList, 999) gl.Begin("POINTS") gl.Vertex(1, 2) return ok, e end},
  {"cycle", 3, "COMPILE", function()
    local ok, e = pcall(gl.CallList, 4) gl.Begin("POINTS") gl.Vertex(1, 2) return ok, e end},
  {"itself", 5, "COMPILE", function()
    gl.Begin("POINTS") local ok, e = pcall(gl.CallList, 5) gl.End() return ok, e end},
  {"delete while compiling", 1, "COMPILE", function()
    gl.Begin("POINTS") gl.CallList(20) local ok, e = pcall(gl.DeleteLists, 20, 1) gl.End() return ok, e end},
  {"COMPILE_AND_EXECUTE inside Begin", 1, "COMPILE_AND_EXECUTE", function()
    gl.Begin("POINTS") local ok, e = pcall(gl.CallList, 20) gl.End() return ok, e end},
}
function render()
  frame = frame + 1
  if frame == 2 then
    gl.NewList(20, "COMPILE") gl.Vertex(100, 100) gl.Vertex(150, 100) gl.Vertex(150, 150) gl.Vertex(100, 150) gl.EndList()
    gl.NewList(3, "COMPILE") gl.EndList()
    gl.NewList(4, "COMPILE") gl.CallList(3) gl.EndList()
    gl.NewList(5, "COMPILE") gl.EndList()
    for _, case in ipairs(cases) do
      gl.NewList(case[2], case[3])
      local result = refused(case[4]())
      gl.EndList()
      pcall(gl.End) gl.GetError()
      print("case " .. case[1] .. ": " .. result)
    end
    local deepest
    gl.NewList(201, "COMPILE") gl.EndList()
    for k = 200, 100, -1 do
      gl.NewList(k, "COMPILE")
      local ok, e = pcall(gl.CallList, k + 1)
      gl.EndList()
      if not ok then deepest = refused(ok, e) break end
    end
    print("case chain: " .. tostring(deepest))
    -- A list called inside gl.Begin while compiling: still allowed, and drawn.
    gl.NewList(21, "COMPILE")
    gl.Disable("CULL_FACE") gl.Color(1, 0, 0, 1) gl.Begin("QUADS") gl.CallList(20) gl.End()
    gl.EndList()
    print("after cases: " .. gl.GetError())
    -- A list that leaves a primitive open when run: engine work refuses, and
    -- the engine ends the primitive after the call.
    gl.NewList(30, "COMPILE") gl.Begin("POINTS") gl.Vertex(1, 2) gl.EndList()
    pcall(gl.End) gl.GetError()
    gl.CallList(30)
    print("shot inside a list's primitive: " .. select(2, pcall(ScreenshotTo, "inside.png")))
  elseif frame >= 3 then
    gl.CallList(21) gl.Color(1, 1, 1, 1)
  end
end
function UI_Loop()
  if frame == 4 then
    print("shot=" .. tostring(ScreenshotTo("lists.png")))
    TriggerExit()
  end
end
)lua");
  GameResult result = game_.Run();
  ASSERT_EQ(result.signal, 0) << result.log;
  ASSERT_EQ(result.exit_status, 0) << result.log;
  const char* kCases[][2] = {
      {"missing inside Begin", "gl.CallList(999) cannot be compiled into display list 1: it is not a display list"},
      {"missing, EndList inside Begin", "gl.CallList(999) cannot be compiled into display list 1: it is not a display list"},
      {"cycle", "gl.CallList(4) cannot be compiled into display list 3: the lists it calls would call each other in a cycle"},
      {"itself", "gl.CallList(5) cannot be compiled into display list 5: a list cannot call itself"},
      {"delete while compiling", "gl.DeleteLists cannot run between gl.NewList and gl.EndList"},
      {"COMPILE_AND_EXECUTE inside Begin", "gl.CallList cannot run between gl.Begin and gl.End while gl.NewList compiles with COMPILE_AND_EXECUTE"},
      {"chain", "gl.CallList(137) cannot be compiled into display list 136: the lists it calls nest deeper than 64"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(result.Messages(std::string("case ") + c[0] + ":"),
              std::vector<std::string>{std::string("case ") + c[0] + ": " + c[1]});
  }
  EXPECT_TRUE(result.Contains("after cases: NO_ERROR")) << result.log;
  EXPECT_TRUE(result.Contains("shot inside a list's primitive: ScreenshotTo: cannot run between "
                              "gl.Begin and gl.End")) << result.log;
  EXPECT_TRUE(result.Contains("left gl.Begin open (in render)")) << result.log;
  EXPECT_FALSE(std::filesystem::exists(game_.Path("inside.png")));
  EXPECT_TRUE(result.Contains("shot=true")) << result.log;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngRgba(game_.Path("lists.png"), &w, &h, &rgba));
  EXPECT_EQ(PixelAt(rgba, w, 125, 125), Rgba(255, 0, 0));
  EXPECT_EQ(PixelAt(rgba, w, 175, 125), Rgba(0, 0, 0, 0));
}

// A texture collected inside gl.Begin/gl.End is deleted at the end of the
// frame: memory stays bounded and the script sees no OpenGL error.
TEST_F(HardenTest, TexturesCollectedInsidePrimitivesAreFreed) {
  WriteSolidPng(game_.Path("data/big.png"), 1024, 1024, 90, 90, 250);
  WriteGame(R"lua(
function UI_Loop()
  frame = frame + 1
  local t = Texture("big")
  gl.Begin("QUADS")
  t = nil collectgarbage("collect")
  gl.End()
  local e = gl.GetError()
  if e ~= "NO_ERROR" then print("error=" .. e) end
  if frame == 10 then first = resident() end
  if frame == 50 then print("growth=" .. (resident() - first)) TriggerExit() end
end
)lua");
  GameResult result = RunLimited(kSmallQuarantine, 120);
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_FALSE(result.Contains("error=")) << result.log;
  double growth = Printed(result, "growth");
  ASSERT_GE(growth, -1e9) << result.log;
  // Each dropped texture holds 5.6 MB of GL storage: 40 kept would be 220 MB.
  EXPECT_LT(growth, 80e6);
}

// OpenGL stays usable until the Lua state is closed, however the game ends:
// "fuckshit" and finalizers may draw, and the exit stays a normal one.
TEST_F(HardenTest, GlWorksUntilTheLuaStateIsClosed) {
  struct Case {
    const char* name;
    const char* end;
  } cases[] = {
      {"TriggerExit", "TriggerExit()"},
      {"window closed (SIGTERM)",
       "local f = io.open('/proc/self/stat') local pid = f:read('*n') f:close() "
       "os.execute('kill -TERM ' .. pid)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(std::string(R"lua(
function UI_Loop()
  frame = frame + 1
  if frame == 3 then )lua") + c.end + R"lua( end
  if frame == 3 then
    local p = newproxy(true)
    getmetatable(p).__gc = function()
      gl.ClearIndex(0) print("finalizer=" .. gl.GetError() .. " " .. type(gl.GetString("RENDERER")))
    end
    keep = p
    local t = GlTexture() keep_texture = t
  end
  if frame > 200 then print("no end") TriggerExit() end
end
function fuckshit()
  gl.Clear("COLOR_BUFFER_BIT") gl.ClearAccum(0, 0, 0, 0)
  print("fuckshit=" .. gl.GetError() .. " " .. type(gl.GetString("VERSION")) .. " " ..
        tostring(Texture("none")))
  return "state"
end
)lua");
    GameResult result = game_.Run();
    EXPECT_EQ(result.exit_status, 0) << result.log;
    EXPECT_EQ(result.signal, 0) << result.log;
    EXPECT_FALSE(result.Contains("no end")) << result.log;
    EXPECT_TRUE(result.Contains("fuckshit=NO_ERROR string nil")) << result.log;
    EXPECT_TRUE(result.Contains("finalizer=NO_ERROR string")) << result.log;
    EXPECT_TRUE(result.Contains("] exiting")) << result.log;
  }
}

// Without a current context every gl member raises a Lua error instead of
// reaching the GL loader.
TEST(HardenGlTest, MembersRefuseWithoutAContext) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaopen_lgl(L);
  lua_pop(L, 1);
  lgl::SetContextQuery([] { return false; });
  ASSERT_EQ(luaL_dostring(L,
                          "local ok, e = pcall(gl.Clear, 'COLOR_BUFFER_BIT') assert(not ok) "
                          "result = e"),
            0)
      << lua_tostring(L, -1);
  lua_getglobal(L, "result");
  EXPECT_STREQ(lua_tostring(L, -1),
               "(gotta write help)gl.Clear needs an OpenGL context: the window is closed");
  lgl::SetContextQuery(nullptr);
  lua_close(L);
}

// A failed allocation anywhere ends in the failure path with a dump; one
// huge log line is cut before it is formatted. Address-space limits do not
// mix with the sanitizer's shadow memory, so these run in the plain build.
TEST_F(HardenTest, RunningOutOfMemoryEndsInTheFailurePath) {
  if (kSanitized) GTEST_SKIP() << "ulimit -v and the address sanitizer do not mix";
  // The address space the engine needs with a window, measured by a first run.
  WriteGame(R"lua(
function UI_Loop()
  local f = io.open("/proc/self/status") local s = f:read("*a") f:close()
  print("vm=" .. s:match("VmPeak:%s*(%d+)")) TriggerExit()
end
)lua");
  GameResult probe = game_.Run();
  double vm_kb = Printed(probe, "vm");
  ASSERT_GT(vm_kb, 0) << probe.log;
  auto limit = [&](int megabytes) {
    return "ulimit -v " + std::to_string(static_cast<long>(vm_kb) + megabytes * 1024);
  };

  WriteGame(R"lua(
local hoard = {}
function UI_Loop()
  for k = 1, 100000 do hoard[#hoard + 1] = string.rep("m", 1000000) .. #hoard end
end
)lua");
  GameResult full = RunLimited(limit(600));
  EXPECT_EQ(full.signal, SIGKILL) << full.log.substr(0, 4000);
  EXPECT_TRUE(full.Contains("not enough memory")) << full.log.substr(0, 4000);
  std::string dump = TakeDump(full);
  EXPECT_NE(dump.find("not enough memory"), std::string::npos) << full.log.substr(0, 4000);

  // 300 MB logged: the string and four copies of it would not fit; the
  // string and the cut line do.
  WriteGame(R"lua(
function UI_Loop()
  local long = string.rep("h", 300000000)
  collectgarbage()
  print(long)
  print("after the long line")
  TriggerExit()
end
)lua");
  GameResult huge = RunLimited(limit(1100));
  EXPECT_EQ(huge.exit_status, 0) << huge.log.substr(0, 2000);
  EXPECT_TRUE(huge.Contains("message cut here: 16777216 of its 300000000 bytes logged"));
  EXPECT_TRUE(huge.Contains("after the long line"));
  EXPECT_LT(huge.log.size(), 20u << 20);
}

// The crash record keeps 10,000 lines of bounded length: a game printing a
// 4 MB line every frame stays within bounded memory; standard output still
// gets every byte.
TEST_F(HardenTest, LongLinesAreCutInTheRecordOnly) {
  WriteGame(R"lua(
local line = string.rep("r", 4000000)
function UI_Loop()
  frame = frame + 1
  print(line)
  if frame == 10 then first = resident() end
  if frame == 60 then
    local f = io.open("growth.txt", "w") f:write(resident() - first) f:close()
    TriggerExit()
  end
end
)lua");
  GameResult result = RunLimited(std::string(kSmallQuarantine) + "; exec > out.log 2>&1", 120);
  ASSERT_EQ(result.exit_status, 0) << ReadTextFile(game_.Path("out.log")).substr(0, 2000);
  double growth = std::stod("0" + ReadTextFile(game_.Path("growth.txt")));
  EXPECT_LT(growth, 60e6) << "50 lines of 4 MB kept whole would be 200 MB";
  struct stat out;
  ASSERT_EQ(stat(game_.Path("out.log").c_str(), &out), 0);
  EXPECT_GT(out.st_size, 60 * 4000000);
}

TEST(HardenRecordTest, LongLinesAreCutWithAMarker) {
  log_to_debugstring(std::string(100000, 'x') + "\n");
  const std::string& kept = dbgrecord().back();
  EXPECT_LT(kept.size(), kMaxRecordedLineBytes + 100);
  EXPECT_EQ(kept.compare(0, 10, "xxxxxxxxxx"), 0);
  EXPECT_NE(kept.find("line cut here: 4096 of its 100001 bytes kept"), std::string::npos);
  log_to_debugstring("short\n");
  EXPECT_EQ(dbgrecord().back(), "short\n");
}

// A screenshot that cannot be written completely returns false, says why
// and leaves no partial file; the game goes on.
TEST_F(HardenTest, ScreenshotsOntoAFullDiskFail) {
  struct Case {
    const char* name;
    const char* path;
    bool noise;          // a screen that does not compress: libpng's writes fail
    const char* limits;  // shell commands before the game starts
  } cases[] = {
      {"small to /dev/full", "/dev/full", false, "true"},
      {"large to /dev/full", "/dev/full", true, "true"},
      {"file size limit", "shot.png", true, "trap '' XFSZ; ulimit -f 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(std::string("noise = ") + (c.noise ? "true" : "false") + " path = '" + c.path + "'" + R"lua(
function render()
  frame = frame + 1
  if noise then
    gl.Begin("POINTS")
    for i = 1, 60000 do
      gl.Color(math.random(), math.random(), math.random())
      gl.Vertex(math.random(0, 1023) + 0.5, math.random(0, 767) + 0.5)
    end
    gl.End()
  end
end
function UI_Loop()
  if frame == 3 then print("shot=" .. tostring(ScreenshotTo(path))) end
  if frame == 5 then print("still running") TriggerExit() end
end
)lua");
    GameResult result = RunLimited(c.limits);
    EXPECT_EQ(result.exit_status, 0) << result.log;
    EXPECT_TRUE(result.Contains("shot=false")) << result.log;
    EXPECT_TRUE(result.Contains("still running")) << result.log;
    EXPECT_TRUE(result.Contains("failed")) << result.log;
    EXPECT_FALSE(std::filesystem::exists(game_.Path("shot.png")));
    EXPECT_EQ(result.Contains("the partial file was removed"), std::string(c.path) == "shot.png");
  }
}

// The script mistakes that end the program say first, in one log line, what
// the script did; the line is in the crash dump too.
TEST_F(HardenTest, FatalScriptMistakesAreNamedBeforeTheFailurePath) {
  struct Case {
    const char* call;
    const char* line;       // the log line naming the function and argument
    const char* condition;  // the engine check that fails
  } cases[] = {
      {"toaddress()", "Script error: toaddress() takes exactly one value, it was given 0",
       "lua_gettop(L) == 1"},
      {"get_stack_entry(1000)", "Script error: get_stack_entry(1000) is beyond", "lua_getstack"},
      {"GlShader('GEOMETRY_SHADER')", "Script error: GlShader(\"GEOMETRY_SHADER\")", " - 0\n"},
      {"IsKeyDownFrame('')", "IsKeyDownFrame is empty", "id.size() > 0"},
      {"Texture('pic'):GetPixel(4, 0)",
       "Script error: GetPixel(4, 0) is outside the 4x4 pixels of texture \"pic\"",
       "x >= 0 && x < tex->GetWidth()"},
      {"Perfbar_Set(true) scope = Perfbar_Init(1, 0, 0)",
       "Script error: Perfbar_Set(true) while a scope made by Perfbar_Init is still open",
       "pstack.empty()"},
  };
  WriteSolidPng(game_.Path("data/pic.png"), 4, 4, 1, 2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    WriteGame(std::string("function UI_Loop() ") + c.call + " end");
    GameResult result = game_.Run();
    EXPECT_EQ(result.signal, SIGKILL) << result.log;
    size_t line = result.Find(c.line), check = result.Find("Error at ");
    ASSERT_NE(line, std::string::npos) << result.log;
    ASSERT_NE(check, std::string::npos) << result.log;
    EXPECT_LT(line, check);
    EXPECT_TRUE(result.Contains(c.condition)) << result.log;
    EXPECT_NE(TakeDump(result).find(c.line), std::string::npos);
  }
}

// tostring of a texture quotes its name on both sides.
TEST_F(HardenTest, TextureTextFormIsQuoted) {
  WriteSolidPng(game_.Path("data/car.png"), 4, 4, 1, 2, 3);
  WriteGame("function UI_Loop() print('text=' .. tostring(Texture('car'))) TriggerExit() end");
  GameResult result = game_.Run();
  EXPECT_TRUE(result.Contains("text=<texture \"car\">")) << result.log;
}

}  // namespace
