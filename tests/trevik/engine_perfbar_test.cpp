// The performance bar: scopes and chunks on the scripted clock, and the
// drawing read back as pixels.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "Orbo/Base.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "trevik/os.h"
#include "trevik/perfbar.h"

namespace {

int Count(const std::string& text) {
  int count = 0;
  for (const std::string& line : Logged()) count += line.find(text) != std::string::npos;
  return count;
}

const char kBroken[] = "Horribly broken perfstack! Something is very wrong. Oh dearie, dearie me.";

class PerfbarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CaptureLog(true);
    OsScripted::Enable();
    System::Init();
  }
  void SetUp() override {
    OsScripted::SetTimeMicro(0);
    startPerformanceBar();
    Logged().clear();
    perfbar_enabled = false;
  }
  // Moves the system clock to `us` microseconds after its start.
  void At(int64 us) { OsScripted::SetTimeMicro(start_ + us); }
  // Three nested scopes of red, green and blue, drawn.
  void DrawThreeNestedScopes();
  // Checks the drawing of DrawThreeNestedScopes and the memory bar.
  void ExpectThreeBarsAndTheMemoryBar(TestGlContext& ctx);

  int64 start_ = 0;
  int64 memory_before_draw_ = 0;
};

TEST_F(PerfbarTest, NestedScopesRecordDepthAndTimes) {
  At(0);
  startPerformanceBar();
  At(1000);
  auto* a = new PerfStack(1, 0, 0);
  At(2000);
  auto* b = new PerfStack(0, 1, 0);
  EXPECT_EQ(perf_open_scopes(), 2);
  At(3000);
  delete b;
  At(5000);
  delete a;
  const std::vector<PerfChunk>& chunks = perf_chunks();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].depth, 1);
  EXPECT_FLOAT_EQ(chunks[0].end - chunks[0].start, 1000);
  EXPECT_EQ(chunks[1].depth, 0);
  EXPECT_FLOAT_EQ(chunks[1].end - chunks[1].start, 4000);
  EXPECT_FLOAT_EQ(chunks[1].green, 0);
  EXPECT_EQ(Count(kBroken), 0);
}

TEST_F(PerfbarTest, OutOfOrderCloseLogsAndTheNextFrameRepairs) {
  auto* a = new PerfStack(1, 0, 0);
  auto* b = new PerfStack(0, 1, 0);
  delete a;
  EXPECT_EQ(Count(kBroken), 1);
  EXPECT_TRUE(perf_chunks().empty());
  EXPECT_EQ(perf_open_scopes(), 2);
  delete b;
  EXPECT_EQ(perf_chunks().size(), 1u);
  startPerformanceBar();
  EXPECT_EQ(Count(kBroken), 2);
  EXPECT_EQ(perf_open_scopes(), 0);
  EXPECT_TRUE(perf_chunks().empty());
}

TEST_F(PerfbarTest, ManagerClosesItsScopeOnceAndLeavesItOpenWhenDropped) {
  PerfBarManager manager(0, 0, 1);
  manager.Destroy();
  manager.Destroy();
  EXPECT_EQ(perf_chunks().size(), 1u);
  EXPECT_EQ(perf_open_scopes(), 0);
  { PerfBarManager dropped(1, 1, 0); }
  EXPECT_EQ(perf_open_scopes(), 1);
  Perfbar bar;
  bar.Render();  // drawing off: repairs with the message
  EXPECT_EQ(Count(kBroken), 1);
  EXPECT_EQ(perf_open_scopes(), 0);
}

// The bar shows whatever state the game's drawing left behind: the window's
// own face culling (front faces clockwise) among others.
TEST_F(PerfbarTest, DrawsBarsByDepthAndTheFrameLine) {
  TestGlContext ctx(1000, 1000);
  SKIP_WITHOUT_GL(ctx);
  struct Case {
    const char* name;
    void (*leave)();
  } cases[] = {
      {"plain", [] {}},
      {"window's culling", [] { glEnable(GL_CULL_FACE), glFrontFace(GL_CW); }},
      {"counter-clockwise culling", [] { glEnable(GL_CULL_FACE), glFrontFace(GL_CCW); }},
      {"both faces culled", [] { glEnable(GL_CULL_FACE), glCullFace(GL_FRONT_AND_BACK); }},
      {"depth test", [] { glEnable(GL_DEPTH_TEST), glDepthFunc(GL_NEVER); }},
      {"scissor", [] { glEnable(GL_SCISSOR_TEST), glScissor(0, 0, 1, 1); }},
      {"alpha test", [] { glEnable(GL_ALPHA_TEST), glAlphaFunc(GL_NEVER, 0); }},
      {"outlines", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
      {"colour mask", [] { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }},
      {"texturing", [] { glEnable(GL_TEXTURE_2D); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    c.leave();
    DrawThreeNestedScopes();
    glPopAttrib();
    ExpectThreeBarsAndTheMemoryBar(ctx);
  }
}

void PerfbarTest::DrawThreeNestedScopes() {
  At(0);
  startPerformanceBar();
  auto* a = new PerfStack(1, 0, 0);
  auto* b = new PerfStack(0, 1, 0);
  auto* c = new PerfStack(0, 0, 1);
  At(10000);
  delete c;
  delete b;
  At(16667);  // reaches down to the white line
  delete a;
  memory_before_draw_ = memory_usage();
  drawPerformanceBar();
}

void PerfbarTest::ExpectThreeBarsAndTheMemoryBar(TestGlContext& ctx) {
  // Right edges 0.99, 0.98, 0.97; 0.009 wide; 5.1428575e-5 of the height per us.
  EXPECT_EQ(ctx.Pixel(985, 100), Rgba(255, 0, 0));
  EXPECT_EQ(ctx.Pixel(975, 100), Rgba(0, 255, 0));
  EXPECT_EQ(ctx.Pixel(965, 100), Rgba(0, 0, 255));
  EXPECT_EQ(ctx.Pixel(965, 600), Rgba(0, 0, 0));  // c ended at 0.514
  EXPECT_EQ(ctx.Pixel(985, 800), Rgba(255, 0, 0));
  // The white line from 0.96 to 1 at 0.857 to 0.866.
  EXPECT_EQ(ctx.Pixel(962, 861), Rgba(255, 255, 255));
  EXPECT_EQ(ctx.Pixel(999, 861), Rgba(255, 255, 255));
  EXPECT_EQ(ctx.Pixel(955, 861), Rgba(0, 0, 0));
  EXPECT_EQ(ctx.Pixel(985, 880), Rgba(0, 0, 0));
  EXPECT_EQ(ctx.Pixel(500, 500), Rgba(0, 0, 0));
  // The memory bar, 0.99325 to 0.99775: 200 MB fill the height. Resident
  // memory moves a little while the pixels are read back.
  int low = static_cast<int>(std::min(memory_before_draw_, memory_usage()) / 200000000.0 * 1000);
  int top = static_cast<int>(std::max(memory_before_draw_, memory_usage()) / 200000000.0 * 1000);
  ASSERT_GT(low, 4);
  for (int y : {0, low / 2, low - 3}) {
    if (y < 1000 && (y < 850 || y > 870)) {
      EXPECT_EQ(ctx.Pixel(995, y), Rgba(255, 255, 255)) << y;
    }
  }
  if (top + 3 < 850) {
    EXPECT_EQ(ctx.Pixel(995, top + 3), Rgba(0, 0, 0)) << top;
  }
}

TEST_F(PerfbarTest, DrawingOffDrawsNothing) {
  TestGlContext ctx(200, 200);
  SKIP_WITHOUT_GL(ctx);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  { PerfStack scope(1, 1, 1); }
  Perfbar bar;
  bar.Render();
  for (int y = 0; y < 200; y += 7) EXPECT_EQ(ctx.Pixel(199, y), Rgba(0, 0, 0)) << y;
  EXPECT_TRUE(perf_chunks().empty());
}

TEST_F(PerfbarTest, OpenScopeWhileDrawingEndsThroughTheCheck) {
  EXPECT_EXIT(
      {
        PerfStack open(1, 0, 0);
        perfbar_enabled = true;
        Perfbar().Render();
      },
      ::testing::KilledBySignal(SIGKILL), "pstack.empty\\(\\)");
}

}  // namespace
