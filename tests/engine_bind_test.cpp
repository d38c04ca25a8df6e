// Objects forged through the debug library, in the real executable: a table
// wearing a text frame's metatable, and a GL handle wearing it, are refused
// with Lua errors and the game goes on.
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

}  // namespace
