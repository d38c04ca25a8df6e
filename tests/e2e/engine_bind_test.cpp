// Objects and class tables forged through the debug library, in the real
// executable: refused with Lua errors, and the game goes on.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

TEST(BindGameTest, ForgedObjectsAreLuaErrors) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    local f = TextFrame_Make("hi")
    local mt = debug.getmetatable(f)
    print("table", pcall(function() return f.GetText(setmetatable({}, mt)) end))
    local t = GlTexture()
    debug.setmetatable(t, mt)
    print("texture", pcall(function() return t:GetText() end))
    print("texture", pcall(function() return f.GetText(t) end))
    print("text", f:GetText())
    print("texture", GlTexture().get(t) > 0)
    t = nil
    collectgarbage() collectgarbage()
    local frames = 0
    function UI_Loop() frames = frames + 1 if frames == 3 then TriggerExit() end end
  )");
  GameResult result = game.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("table\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("bad arguments to 'TextFrame_Make:GetText': given (table)"))
      << result.log;
  EXPECT_EQ(result.Messages("texture\tfalse\t").size(), 2u) << result.log;
  EXPECT_TRUE(result.Contains("given (GlTexture), expected (TextFrame_Make)")) << result.log;
  EXPECT_TRUE(result.Contains("text\thi\n")) << result.log;
  // The handle wearing the text frame's metatable is still a GL texture.
  EXPECT_TRUE(result.Contains("texture\ttrue\n")) << result.log;
}

// A class's members and setters tables, reached through the debug library,
// filled with foreign values: each use is a Lua error or gives the value
// back, never a call through it, and the game goes on. The environment of a
// reference is out of reach.
TEST(BindGameTest, TamperedClassTablesAreHarmless) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    local def = b2.BodyDef()
    local position = def.position
    print("fenv", pcall(debug.setfenv, position, {}))
    def = nil
    collectgarbage() collectgarbage()
    position.x = 4
    print("position", position.x)
    local v = b2.Vec2(1, 2)
    local mt = debug.getmetatable(v)
    rawset(mt.__members, "y", newproxy())
    rawset(mt.__members, "z", io.stdout)
    rawset(mt.__setters, "x", io.stdout)
    print("getter", type(v.y), v.z == io.stdout)
    print("setter", pcall(function() v.x = 3 end))
    print("upvalue", select("#", debug.setupvalue(GetScreenX, 1, mt.__members.x)))
    print("x", v.x, GetScreenX() > 0)
    local frames = 0
    function UI_Loop() frames = frames + 1 if frames == 3 then TriggerExit() end end
  )");
  GameResult result = game.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("getter\tuserdata\ttrue\n")) << result.log;
  EXPECT_TRUE(result.Contains("setter\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("property 'Vec2.x' is read-only")) << result.log;
  EXPECT_TRUE(result.Contains("upvalue\t0\n")) << result.log;
  EXPECT_TRUE(result.Contains("x\t1\ttrue\n")) << result.log;
  // A reference's environment keeps its owner alive, and stays the binding's own.
  EXPECT_TRUE(result.Contains(
      "fenv\tfalse\t'setfenv' cannot change the environment of a bound object\n"))
      << result.log;
  EXPECT_TRUE(result.Contains("position\t4\n")) << result.log;
}

}  // namespace

// The rest of the debug library that could reach the engine's memory: the
// registry (the bound classes' metatables), dressing a userdata as an open
// file, and a C function's stack slots. Each is a Lua error; what games use
// the library for still works.
TEST(BindGameTest, DebugLibraryCannotReachEngineMemory) {
  SKIP_WITHOUT_DISPLAY();
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    print("registry", pcall(debug.getregistry))
    local file_mt = debug.getmetatable(io.stdout)
    print("proxy", pcall(debug.setmetatable, newproxy(), file_mt))
    print("frame", pcall(debug.setmetatable, TextFrame_Make("x"), file_mt))
    print("file", pcall(debug.setmetatable, io.stdout, file_mt))
    print("cframe", pcall(table.sort, {3, 1, 2}, function(a, b)
      debug.setlocal(2, 1, "not a table") return a < b
    end))
    local function f() local a = 1 debug.setlocal(1, 1, 5) return a end
    print("lua local", f())
    local co = coroutine.create(function() local b = 1 coroutine.yield() return b end)
    coroutine.resume(co)
    debug.setlocal(co, 1, 1, 7)
    print("thread local", select(2, coroutine.resume(co)))
    local frames = 0
    function UI_Loop() frames = frames + 1 if frames == 3 then TriggerExit() end end
  )");
  GameResult result = game.Run();
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("registry\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("debug.getregistry is not available to games")) << result.log;
  EXPECT_TRUE(result.Contains("proxy\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("frame\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("cannot make a userdata into a file")) << result.log;
  EXPECT_TRUE(result.Contains("file\ttrue\t")) << result.log;
  EXPECT_TRUE(result.Contains("cframe\tfalse\t")) << result.log;
  EXPECT_TRUE(result.Contains("cannot change the locals of a C function")) << result.log;
  EXPECT_TRUE(result.Contains("lua local\t5\n")) << result.log;
  EXPECT_TRUE(result.Contains("thread local\t7\n")) << result.log;
}
