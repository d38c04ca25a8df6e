// Script-owned frames through a real Lua state: collection queues the frame,
// the drain destroys it, and closing the Lua state queues every frame it
// still held.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/InputStream.h"
#include "Orbo/OrboFrameBase.h"
#include "tests/support/GlContext.h"
#include "tests/support/LuaScript.h"
#include "trevik/core.h"
#include "trevik/core_deferred.h"
#include "trevik/core_frames.h"
#include "trevik/core_layer.h"
#include "trevik/core_lua.h"

namespace {

// True when LuaRun reports no error text; it runs the chunk in the engine's global state L, which
// is only set between luainit and luashutdown.
bool RunLua(const char* code) { return LuaRun(L, code).empty(); }

TEST(ScriptFramesTest, CollectionQueuesAndClosingQueuesEverythingHeld) {
  TestGlContext ctx(64, 64);
  SKIP_WITHOUT_GL(ctx);
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array, and
  // the created directory's name is read back from it.
  char pattern[] = "/tmp/quorvex_frames_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::filesystem::create_directories(dir + "/data");
  // wrap_init fills the global table kept with three frames; they stay referenced from Lua until
  // luashutdown, which is why three frames are queued at the end.
  std::ofstream(dir + "/data/wrap.lua") << R"(
    function generic_wrap(f, ...) return f(...) end
    function wrap_init() kept = { TextFrame_Make("a"), FancyTextFrame_Make("b"), TextFrame_Make("c") } end
    function fuckshit() end
  )";
  std::filesystem::path old_dir = std::filesystem::current_path();
  // The relative path data/wrap.lua now resolves inside the scratch directory; the old directory
  // is restored before the directory is removed.
  std::filesystem::current_path(dir);

  Font* font = Font::Load(InputStream(std::string(QUORVEX_SOURCE_DIR) + "/data/Vorid.ttf"));
  ASSERT_NE(font, nullptr);
  InitDefaultFrameStyle(font);
  world = new TableauFrame;
  // Empties anything queued earlier, so the emptiness check after luainit reflects luainit alone.
  drain_to_be_killed();
  const char* argv[] = {"quorvex"};
  luainit(1, argv);
  ASSERT_NE(uilayer, nullptr);
  EXPECT_TRUE(to_be_killed.empty());

  // The frame is made and never stored, so a full collection frees its handle and queues exactly
  // one frame.
  ASSERT_TRUE(RunLua("TextFrame_Make('dropped') collectgarbage('collect') collectgarbage('collect')"));
  EXPECT_EQ(to_be_killed.size(), 1u);
  drain_to_be_killed();
  EXPECT_TRUE(to_be_killed.empty());

  // A manager that was already destroyed still queues its frame once its handle is collected.
  ASSERT_TRUE(RunLua("local m = Perfbar_Init(1, 0, 0) m:Destroy() m = nil collectgarbage('collect')"));
  EXPECT_EQ(to_be_killed.size(), 1u);
  drain_to_be_killed();

  ASSERT_TRUE(RunLua("Text_SetColor(kept[1], 0.25, 0.5, 0.75, 1)"));
  // kept[2] came from FancyTextFrame_Make, so both the TextFrame setter and the method call fail
  // with a script error.
  EXPECT_FALSE(RunLua("Text_SetColor(kept[2], 1, 1, 1, 1)"));  // a fancy frame is no TextFrame
  EXPECT_FALSE(RunLua("kept[2]:GetWidth()"));
  // Three colour components where four are expected are rejected.
  EXPECT_FALSE(RunLua("Text_SetColor(kept[1], 1, 1, 1)"));

  luashutdown();
  EXPECT_EQ(L, nullptr);
  EXPECT_EQ(uilayer, nullptr);
  // Exactly the three frames still held in kept.
  EXPECT_EQ(to_be_killed.size(), 3u);
  drain_to_be_killed();
  EXPECT_TRUE(to_be_killed.empty());

  delete world;
  world = nullptr;
  ClearFrameStyle();
  std::filesystem::current_path(old_dir);
  std::filesystem::remove_all(dir);
}

}  // namespace
