// Text frames in a real 1024 x 768 window: sizes from the window height,
// shared renderers, the markup parser, soft returns and hyphens, layout, and
// drawing checked by pixels.
#include "Orbo/OrboFrameWidgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "tests/support/CheckDeath.h"

namespace {

// The same font file is loaded into two separate Font objects, so a run's font can be told apart
// by pointer even though both draw the same glyphs.
const char* kFontPath = QUORVEX_SOURCE_DIR "/data/Vorid.ttf";
// Stays null when the window cannot be created; SKIP_WITHOUT_WINDOW checks this pointer, so every
// test that needs drawing skips rather than fails on a machine without an OpenGL context.
Font* gFont = nullptr;
// Used only as the registered markup font, so a run that selected it compares unequal to gFont.
Font* gOtherFont = nullptr;

// One scripted system with a real window for the whole executable.
class WindowEnvironment : public ::testing::Environment {
 public:
  // If Create fails, SetUp returns before loading any font, leaving gFont and gOtherFont null as
  // the skip signal.
  void SetUp() override {
    OsScripted::Enable(true);
    System::Init();
    if (!window()->Create(1024, 768, false, OrboWindowSettings())) return;
    gFont = Font::Load(InputStream(kFontPath));
    gOtherFont = Font::Load(InputStream(kFontPath));
    // The default frame style is built from gFont after the fonts exist; it refers to that font.
    InitDefaultFrameStyle(gFont);
  }
  // The style is cleared before the fonts it was built from are deleted, and the pointers are
  // reset so nothing later sees a deleted font.
  void TearDown() override {
    ClearFrameStyle();
    delete gFont;
    delete gOtherFont;
    gFont = gOtherFont = nullptr;
    System::ShutDown();
  }
};

::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

// A bare if statement, meant as the first statement of a test body; GTEST_SKIP returns from the
// test.
#define SKIP_WITHOUT_WINDOW() \
  if (!gFont) GTEST_SKIP() << "no window with an OpenGL context"

// White text whose size is a fraction of the window height: the default 0.025 of 768 rows is 19.2,
// which the frames turn into a 19 pixel font.
GuiTextStyle Style(float size = 0.025f, int flags = 0) {
  return GuiTextStyle(Color(1, 1, 1, 1), size, gFont, flags);
}

// Lays out and places a frame as the window would.
void Layout(OrboFrame* frame, int rec_width, int rec_height = 768, int x = 0, int y = 0) {
  // The size comes first and the position second, the order the window uses; the trailing bounds
  // are the window's corners (0, 0) and (1023, 767) in every call here.
  frame->UpdateSize(rec_width, rec_height);
  frame->SetPosition(x, y, 0, 0, 1023, 767);
}

// The lit pixels' bounding box of what frame draws, after a clear to black.
struct Box {
  // Starts inverted so the first lit pixel sets all four edges; when nothing is lit, x2 stays -1,
  // which tests use to mean "drew nothing".
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
};

// The projection puts y = 0 at the top, so frame coordinates are window pixels; only the top-left
// w x h is read, and a pixel counts as lit when its red channel is non-zero (the text is white on
// a black clear).
Box DrawAndFindLit(const OrboFrame* frame, int w = 400, int h = 200) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1024, 768, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  frame->Render();
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL rows count from the bottom, so the top h rows start at window row 768 - h; the back
  // buffer is read because nothing is swapped.
  glReadPixels(0, 768 - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Box box;
  for (int row = 0; row < h; row++)
    for (int x = 0; x < w; x++) {
      if (!rgba[(size_t(row) * w + x) * 4]) continue;
      // Turns a bottom-up row into a top-down y: with h = 200, row 0 is y 199 and row 199 is y 0.
      int y = h - 1 - row;
      box.x1 = std::min(box.x1, x);
      box.x2 = std::max(box.x2, x);
      box.y1 = std::min(box.y1, y);
      box.y2 = std::max(box.y2, y);
    }
  return box;
}

// The RGB pixels of the top-left w x h of what frame draws, after a clear.
std::vector<unsigned char> DrawPixels(const OrboFrame* frame, int w = 300, int h = 60) {
  // Reuses DrawAndFindLit for the clear and the draw and ignores its box, then reads the same
  // region again as tightly packed RGB (no vertically flipped copy: rows stay bottom-up, which is
  // fine for equality checks).
  DrawAndFindLit(frame, w, h);
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 768 - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

// ------------------------------------------------------------ TextFrame

TEST(TextFrameTest, SizeComesFromTheWindowHeightAndTheFont) {
  SKIP_WITHOUT_WINDOW();
  // 0.025 x 768 = 19.2 and 0.1 x 768 = 76.8 give 19 and 76, so the fraction is truncated, not
  // rounded.
  EXPECT_EQ(TextFrame::GetFontPixelHeight(0.025f), 19);
  EXPECT_EQ(TextFrame::GetFontPixelHeight(0.1f), 76);
  TextFrame frame("Hello", Style());
  // A 5 x 5 recommendation still yields the text's full width, so a TextFrame sizes itself from
  // its renderer alone.
  Layout(&frame, 5, 5);  // the recommended size is ignored
  const TextRenderer* r = frame.GetRenderer();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSize(), 19);
  EXPECT_EQ(frame.GetWidth(), r->GetTextWidth("Hello", true, true));
  // The expected height is ascent plus descent plus one row.
  EXPECT_EQ(frame.GetHeight(), r->GetAscent() + r->GetDescent() + 1);
  EXPECT_EQ(frame.GetType(), "TextFrame");
}

TEST(TextFrameTest, EmptyTextKeepsItsLineHeightAndDrawsNothing) {
  SKIP_WITHOUT_WINDOW();
  TextFrame frame("", Style());
  Layout(&frame, 100, 100, 10, 10);
  const TextRenderer* r = frame.GetRenderer();
  EXPECT_EQ(frame.GetWidth(), 0);
  EXPECT_EQ(frame.GetHeight(), r->GetAscent() + r->GetDescent() + 1);
  // A box whose x2 is still -1 had no lit pixel at all.
  EXPECT_EQ(DrawAndFindLit(&frame).x2, -1);
}

TEST(TextFrameTest, DrawsItsTextAtItsPosition) {
  SKIP_WITHOUT_WINDOW();
  TextFrame frame("Hello", Style());
  Layout(&frame, 100, 100, 30, 40);
  Box box = DrawAndFindLit(&frame);
  // The left edge is exact, whereas the other edges are only bounded, because glyphs need not fill
  // the frame's top, right or bottom.
  EXPECT_EQ(box.x1, 30) << "the first glyph's left pixel lands on x";
  EXPECT_GE(box.y1, 40);
  EXPECT_LE(box.x2, 30 + frame.GetWidth() - 1);
  EXPECT_LE(box.y2, 40 + frame.GetHeight() - 1);
}

TEST(TextFrameTest, ChangesRelayOutOnlyWhenNeeded) {
  SKIP_WITHOUT_WINDOW();
  TextFrame frame("abc", Style());
  Layout(&frame, 100);
  // Setting identical text and changing the colour do not mark the size dirty, but SetTextSize
  // does even with an unchanged value, as the next checks show.
  frame.SetText("abc");
  EXPECT_FALSE(frame.IsSizeDirty());
  frame.SetColor(Color(1, 0, 0, 1));
  EXPECT_FALSE(frame.IsSizeDirty());
  EXPECT_EQ(frame.GetStyle().color, Color(1, 0, 0, 1));
  frame.SetTextSize(0.025f);
  EXPECT_TRUE(frame.IsSizeDirty());
  Layout(&frame, 100);
  int width = frame.GetWidth();
  frame.SetText("abcdef");
  EXPECT_TRUE(frame.IsSizeDirty());
  Layout(&frame, 100);
  EXPECT_GT(frame.GetWidth(), width);
  frame.SetTextSize(0.05f);
  Layout(&frame, 100);
  // 0.05 x 768 = 38.4, so the renderer's size is 38.
  EXPECT_EQ(frame.GetRenderer()->GetSize(), 38);
}

// HasBatch tells whether the frame still holds the geometry built at its last drawing; each case
// starts from a drawn frame, applies one change, relays out and checks whether that geometry
// survived.
TEST(TextFrameTest, KeepsItsBatchWhileTextAndRendererStay) {
  SKIP_WITHOUT_WINDOW();
  struct Case {
    const char* name;
    std::function<void(TextFrame*)> change;
    bool kept;
  } cases[] = {
      {"same text", [](TextFrame* f) { f->SetText("Hello"); }, true},
      {"colour", [](TextFrame* f) { f->SetColor(Color(1, 0, 0, 1)); }, true},
      {"position", [](TextFrame* f) { f->SetPosition(50, 20, 0, 0, 1023, 767); }, true},
      {"same size", [](TextFrame* f) { f->SetTextSize(0.025f); }, true},
      {"new text", [](TextFrame* f) { f->SetText("Hellp"); }, false},
      {"new size", [](TextFrame* f) { f->SetTextSize(0.03f); }, false},
  };
  for (const Case& c : cases) {
    TextFrame frame("Hello", Style());
    Layout(&frame, 100, 100, 10, 10);
    EXPECT_FALSE(frame.HasBatch()) << "built at the first drawing";
    DrawAndFindLit(&frame);
    ASSERT_TRUE(frame.HasBatch());
    c.change(&frame);
    // Relayout happens in every case, including "same size", so a kept batch shows that relaying
    // out alone does not discard it when text and renderer are unchanged.
    frame.UpdateSize(100, 100);
    EXPECT_EQ(frame.HasBatch(), c.kept) << c.name;
    // Whatever was kept or rebuilt, the drawing is that of a fresh frame.
    std::vector<unsigned char> drawn = DrawPixels(&frame);
    // A new frame with the same text, style and position is the reference drawing, so a stale
    // batch would show as differing pixels.
    TextFrame fresh(frame.GetText(), frame.GetStyle());
    Layout(&fresh, 100, 100, frame.GetX(), frame.GetY());
    EXPECT_EQ(drawn, DrawPixels(&fresh)) << c.name;
  }
  // Text too long to keep whole keeps the part that can be seen.
  TextFrame long_frame(std::string(TextRenderer::kMaxBatchChars + 1, 'x'), Style());
  // One character over kMaxBatchChars; lit pixels past x 290 of the 400-pixel read region show the
  // visible part was kept and drawn.
  Layout(&long_frame, 100, 100, 0, 0);
  EXPECT_GT(DrawAndFindLit(&long_frame).x2, 290);
  EXPECT_TRUE(long_frame.HasBatch());
}

// The whole window's RGB after a clear and draw(), under a pixel projection
// and a model-view that scales by `scale` and then moves by (dx, dy).
std::vector<unsigned char> WindowPixels(const std::function<void()>& draw, float scale = 1,
                                        float dx = 0, float dy = 0) {
  // Draws under a y-down pixel projection; translate then scale in code means vertices are scaled
  // first and moved second.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1024, 768, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(dx, dy, 0);
  glScalef(scale, scale, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  draw();
  // The model-view is reset after drawing so later drawing in the same context starts from
  // identity.
  glLoadIdentity();
  std::vector<unsigned char> rgb(size_t(1024) * 768 * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reads the whole window, 1024 x 768 x 3 bytes, bottom row first.
  glReadPixels(0, 0, 1024, 768, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

// A line too long to keep whole keeps only the glyphs that can reach the
// viewport, and draws exactly what printing the whole line draws: at the
// left edge, scrolled to its middle, partly above the window, under a
// model-view that moves and scales, underlined and shadowed; moved, it
// draws its new part exactly too. Away from the window it draws nothing.
TEST(TextFrameTest, LongLinesKeepWhatCanBeSeenAndDrawItExactly) {
  SKIP_WITHOUT_WINDOW();
  std::unique_ptr<ShadowFont> shadow(ShadowFont::Load(InputStream(kFontPath), 0.1f, 0.1f, 0.5f));
  std::string text(20000, ' ');
  // Every byte falls in 33..126, printable with no spaces, so each character draws something and
  // no part of the line is blank.
  for (size_t i = 0; i < text.size(); i++) text[i] = char(33 + (i * 7 + i / 94) % 94);
  struct Case {
    const char* name;
    GuiTextStyle style;
    int x, y;
    float scale, dx, dy;
  };
  // Negative x scrolls the line so its visible part lies deep inside it: at -60000 the window
  // shows characters tens of thousands of pixels from the start; "scaled and moved" doubles the
  // size and shifts by -30000.
  const Case cases[] = {
      {"left edge", Style(), 0, 10, 1, 0, 0},
      {"middle", Style(), -60000, 300, 1, 0, 0},
      {"cut by the top", Style(0.03f), -1000, -12, 1, 0, 0},
      {"underlined", Style(0.025f, kFontUnderline), -30000, 100, 1, 0, 0},
      {"shadowed", GuiTextStyle(Color(1, 1, 1, 1), 0.03f, shadow.get(), 0), -4000, 200, 1, 0, 0},
      {"scaled and moved", Style(), -20000, 100, 2, -30000, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFrame frame(text, c.style);
    // Each case is laid out twice on the same frame, the second time 333 pixels further left, so
    // the kept glyphs must follow the move rather than show the old slice.
    for (int move : {0, -333}) {
      Layout(&frame, 100, 100, c.x + move, c.y);
      std::vector<unsigned char> kept = WindowPixels([&] { frame.Render(); }, c.scale, c.dx, c.dy);
      EXPECT_TRUE(frame.HasBatch());
      std::vector<unsigned char> printed = WindowPixels(
          [&] { frame.GetRenderer()->Print(frame.GetX(), frame.GetY(), text, Color(1, 1, 1, 1)); },
          c.scale, c.dx, c.dy);
      // More than 1000 non-zero bytes rules out passing by comparing two blank windows.
      EXPECT_GT(std::count_if(kept.begin(), kept.end(), [](unsigned char v) { return v != 0; }),
                1000);
      // EXPECT_TRUE on the comparison avoids printing two 2.3 MB vectors when they differ.
      EXPECT_TRUE(kept == printed) << "move " << move;
    }
  }
  // At y 2000 the frame lies wholly below the 768-row window.
  TextFrame below(text, Style());
  Layout(&below, 100, 100, 0, 2000);
  std::vector<unsigned char> nothing = WindowPixels([&] { below.Render(); });
  EXPECT_EQ(std::count_if(nothing.begin(), nothing.end(), [](unsigned char v) { return v != 0; }),
            0);
}

// Destroys and recreates the window's context between two drawings of the same frames; the frame
// still reports a batch and must draw identical pixels in the new context.
TEST(TextFrameTest, DrawsTheSameAfterTheContextIsRecreated) {
  SKIP_WITHOUT_WINDOW();
  std::unique_ptr<ShadowFont> shadow(ShadowFont::Load(InputStream(kFontPath), 0.1f, 0.1f, 0.5f));
  TextFrame plain("Plain text", Style(0.025f, kFontUnderline));
  TextFrame shaded("Shadow", GuiTextStyle(Color(1, 1, 1, 1), 0.03f, shadow.get(), 0));
  Layout(&plain, 300, 100, 5, 5);
  Layout(&shaded, 300, 100, 5, 30);
  std::vector<unsigned char> before_plain = DrawPixels(&plain);
  std::vector<unsigned char> before_shaded = DrawPixels(&shaded);
  window()->Destroy();
  ASSERT_TRUE(window()->Create(1024, 768, false, OrboWindowSettings()));
  EXPECT_TRUE(plain.HasBatch());
  EXPECT_EQ(DrawPixels(&plain), before_plain);
  EXPECT_EQ(DrawPixels(&shaded), before_shaded);
}

// Bad sizes come out as 0 pixels and huge or infinite ones as kMaxFontPixelHeight, instead of
// overflowing.
TEST(TextFrameTest, ExtremeSizesAndPositionsAreClamped) {
  SKIP_WITHOUT_WINDOW();
  struct SizeCase {
    float size;
    int pixels;
  } sizes[] = {{0.025f, 19}, {-1, 0}, {NAN, 0}, {1e30f, TextFrame::kMaxFontPixelHeight},
               {INFINITY, TextFrame::kMaxFontPixelHeight}};
  for (const SizeCase& c : sizes)
    EXPECT_EQ(TextFrame::GetFontPixelHeight(c.size), c.pixels) << c.size;

  TextFrame frame("far", Style());
  FancyTextFrame fancy("\x01J99999999999\x01" "a\nbbbb", false, 0, Style());
  struct PositionCase {
    int x, y;
    int want_x, want_y;
  } positions[] = {{INT_MAX, INT_MAX, kMaxTextExtent, kMaxTextExtent},
                   {INT_MIN, INT_MIN, -kMaxTextExtent, -kMaxTextExtent},
                   {-7, 12, -7, 12}};
  // Coordinates at INT_MAX or INT_MIN are clamped to plus or minus kMaxTextExtent, while ordinary
  // ones pass through; each case is also drawn, with no result checked, so drawing at the clamped
  // extremes runs.
  for (const PositionCase& c : positions) {
    for (OrboFrame* f : {(OrboFrame*)&frame, (OrboFrame*)&fancy}) {
      Layout(f, INT_MAX, INT_MAX, c.x, c.y);
      EXPECT_EQ(f->GetX(), c.want_x) << f->GetType() << " " << c.x;
      EXPECT_EQ(f->GetY(), c.want_y) << f->GetType() << " " << c.y;
      DrawAndFindLit(f);
    }
  }
  // A huge justification acts as 1: right-justified within the frame.
  ASSERT_EQ(fancy.GetNumLines(), 2);
  // Right-justifying puts "a" at the frame width minus its own width.
  const TextFrame* a = fancy.GetRunFrame(fancy.GetLine(0)[0].id);
  EXPECT_EQ(fancy.GetLine(0)[0].x,
            fancy.GetWidth() - a->GetRenderer()->GetTextWidth("a", true, true));
  // A huge size factor is capped, and a size that large has no glyphs.
  FancyTextFrame big("\x01S999999999999999999999999999999999999999999\x01x", false, 0, Style());
  Layout(&big, 1000);
  ASSERT_EQ(big.GetNumLines(), 1);
  // The size factor is capped at 1000, so the run's size is 0.025 x 1000 = 25 window heights, far
  // above the largest pixel height.
  EXPECT_FLOAT_EQ(big.GetRunFrame(big.GetLine(0)[0].id)->GetStyle().size, 0.025f * 1000);
  EXPECT_EQ(big.GetWidth(), 0);
}

TEST(TextFrameTest, FramesInOneStyleShareOneRenderer) {
  SKIP_WITHOUT_WINDOW();
  // Counted before so the check after the block shows the frames released every renderer they
  // took.
  int before = gFont->GetRendererCount();
  {
    TextFrame a("one", Style(0.03f));
    TextFrame b("two", Style(0.03f));
    Layout(&a, 100);
    Layout(&b, 100);
    EXPECT_EQ(a.GetRenderer(), b.GetRenderer());
    // Two frames of one font and size share one renderer holding one reference each.
    EXPECT_EQ(a.GetRenderer()->GetRefCount(), 2);
    // Relaying out with an unchanged renderer keeps it alive throughout.
    a.SetTextSize(0.03f);
    Layout(&a, 100);
    EXPECT_EQ(a.GetRenderer(), b.GetRenderer());
    // Still two after relayout, so the relayout did not leave an extra reference behind.
    EXPECT_EQ(a.GetRenderer()->GetRefCount(), 2);
  }
  EXPECT_EQ(gFont->GetRendererCount(), before);
}

TEST(TextFrameDeathTest, AFontIsRequired) {
  // A forked child would share, and on exit tear down, the window's X
  // connection: start the child afresh instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GuiTextStyle no_font(Color(1, 1, 1, 1), 0.025f, nullptr, 0);
  // The comma expression runs FatalToStderr and then builds a temporary frame with a null font,
  // inside the child; the expected output names the failed check "style.font != 0" in
  // OrboFrameWidgets.cpp and the exit code is 255.
  EXPECT_EXIT((FatalToStderr(), TextFrame("x", no_font)), ::testing::ExitedWithCode(255),
              "of file Orbo/OrboFrameWidgets.cpp:\n\nstyle.font != 0\\.");
  EXPECT_EXIT((FatalToStderr(), FancyTextFrame("x", no_font)), ::testing::ExitedWithCode(255),
              "of file Orbo/OrboFrameWidgets.cpp:\n\nstyle.font != 0\\.");
}

// ------------------------------------------------------------- markup

struct RunSpec {
  // The run's text exactly as its TextFrame holds it, empty runs included.
  std::string text;
  // In these tables bold is 1, italic 2 and underline 4: "BIU" gives 7 and dropping italic leaves
  // 5.
  int flags;
  // Style()'s default size is 0.025, so RunsOf divides by it: 0.0125 reads as 0.5.
  float size;  // as a multiple of the base size
};

struct MarkupCase {
  const char* name;
  std::string text;
  std::vector<std::vector<RunSpec>> lines;  // empty: malformed
};

// Walks every laid-out line and each placement in it, looking the run's TextFrame up by id; a
// malformed text yields no lines.
std::vector<std::vector<RunSpec>> RunsOf(const FancyTextFrame& frame) {
  std::vector<std::vector<RunSpec>> lines;
  for (int i = 0; i < frame.GetNumLines(); i++) {
    lines.emplace_back();
    for (const FancyTextFrame::RunPlacement& run : frame.GetLine(i)) {
      const TextFrame* t = frame.GetRunFrame(run.id);
      lines.back().push_back({t->GetText(), t->GetStyle().flags, t->GetStyle().size / 0.025f});
    }
  }
  return lines;
}

TEST(FancyTextFrameTest, MarkupSplitsTextIntoStyledRuns) {
  SKIP_WITHOUT_WINDOW();
  // The table expects empty runs between commands inside a line to vanish ("empty run at a
  // change"), but a style change just before a break leaves an empty run at that line's end, and a
  // hard break alone still makes a one-run empty line.
  const MarkupCase cases[] = {
      {"plain", "Hello", {{{"Hello", 0, 1}}}},
      {"bold then regular", "\x01" "B\x01Hello\x01/B\x01 world",
       {{{"Hello", 1, 1}, {" world", 0, 1}}}},
      {"several commands", "\x01" "BIU\x01x\x01/I\x01y", {{{"x", 7, 1}, {"y", 5, 1}}}},
      {"blocks back to back", "\x01" "B\x01\x01I\x01x", {{{"x", 3, 1}}}},
      {"empty run at a change", "a\x01" "B\x01\x01/B\x01" "b", {{{"a", 0, 1}, {"b", 0, 1}}}},
      {"size from the base", "\x01S0.5\x01" "a\x01S2\x01" "b", {{{"a", 0, 0.5f}, {"b", 0, 2}}}},
      {"hard breaks", "a\n\nb", {{{"a", 0, 1}}, {{"", 0, 1}}, {{"b", 0, 1}}}},
      {"style across a break", "\x01" "B\x01" "a\nb", {{{"a", 1, 1}}, {{"b", 1, 1}}}},
      {"change before a break", "\x01" "B\x01" "a\x01/B\x01\nb",
       {{{"a", 1, 1}, {"", 0, 1}}, {{"b", 0, 1}}}},
      {"bytes 128 and up stay", "a\xe9" "b", {{{"a\xe9" "b", 0, 1}}}},
      {"empty text", "", {{{"", 0, 1}}}},
      {"unknown letter", "\x01Q\x01x", {}},
      {"slash and another letter", "\x01/Q\x01x", {}},
      {"upper-case hex", "\x01" "CFF0000\x01x", {}},
      {"five hex digits", "\x01" "Cff000\x01x", {}},
      {"seven hex digits", "\x01" "Cff00000\x01x", {}},
      {"unterminated block", "x\x01" "B", {}},
      {"bad number", "\x01S01\x01x", {}},
      {"no number", "\x01J\x01x", {}},
      {"unknown font", "\x01" "Fffff\x01x", {}},
  };
  // Each case is a fresh frame at width 1000 without wrapping, so line breaks come only from the
  // text.
  for (const MarkupCase& c : cases) {
    FancyTextFrame frame(c.text, false, 0, Style());
    Layout(&frame, 1000);
    std::vector<std::vector<RunSpec>> runs = RunsOf(frame);
    ASSERT_EQ(runs.size(), c.lines.size()) << c.name;
    // A malformed text lays out as nothing: zero width, zero height and no child frames.
    if (c.lines.empty()) {
      EXPECT_EQ(frame.GetWidth(), 0) << c.name;
      EXPECT_EQ(frame.GetHeight(), 0) << c.name;
      EXPECT_EQ(frame.GetNumChildren(), 0) << c.name;
    }
    for (size_t i = 0; i < runs.size(); i++) {
      ASSERT_EQ(runs[i].size(), c.lines[i].size()) << c.name << " line " << i;
      for (size_t k = 0; k < runs[i].size(); k++) {
        EXPECT_EQ(runs[i][k].text, c.lines[i][k].text) << c.name;
        EXPECT_EQ(runs[i][k].flags, c.lines[i][k].flags) << c.name;
        EXPECT_FLOAT_EQ(runs[i][k].size, c.lines[i][k].size) << c.name;
      }
    }
  }
  // The parse stack holds no renderers once a layout is done.
  EXPECT_EQ(gFont->GetRendererCount(), 0);
}

// Six hex digits give an opaque colour; an eighth and seventh digit set alpha, so "80" is 128 /
// 255.
TEST(FancyTextFrameTest, ColoursComeFromSixOrEightHexDigits) {
  SKIP_WITHOUT_WINDOW();
  struct Case {
    std::string text;
    Color color;
  } cases[] = {
      {"\x01" "Cff0000\x01x", Color(1, 0, 0, 1)},
      {"\x01" "Cff000080\x01x", Color(1, 0, 0, 128 / 255.0f)},
      {"\x01" "C00ff7f\x01x", Color(0, 1, 127 / 255.0f, 1)},
  };
  for (const Case& c : cases) {
    FancyTextFrame frame(c.text, false, 0, Style());
    Layout(&frame, 1000);
    ASSERT_EQ(frame.GetNumLines(), 1);
    EXPECT_EQ(frame.GetRunFrame(frame.GetLine(0)[0].id)->GetStyle().color, c.color) << c.text;
  }
}

// Needs no window: ParseNumber is static. The table accepts plain decimals with at most one point
// and an optional minus, and rejects empty input, leading zeros such as "01" or "00.5", negative
// zero and trailing letters.
TEST(FancyTextFrameTest, NumberReader) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {{"0", true, 0},      {"0.5", true, 0.5f}, {"12", true, 12},   {"1.25", true, 1.25f},
               {"-1.5", true, -1.5f}, {"", false, 0},    {"01", false, 0},   {"00.5", false, 0},
               {"1.2.3", false, 0}, {"-0", false, 0},    {"-0.0", false, 0}, {"-", false, 0},
               {"1a", false, 0}};
  for (const Case& c : cases) {
    // The output is only checked for accepted inputs; what happens to -99 on failure is not
    // tested.
    float value = -99;
    EXPECT_EQ(FancyTextFrame::ParseNumber(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(FancyTextFrameTest, RegisteredFontsCanBeSelected) {
  SKIP_WITHOUT_WINDOW();
  unsigned handle = FancyTextFrame::RegisterMarkupFont(gOtherFont);
  // %x writes the handle in lower-case hex, the case the colour command also requires.
  std::string text = Format("a\x01" "F%x\x01" "b", handle);
  {
    FancyTextFrame frame(text, false, 0, Style());
    Layout(&frame, 1000);
    ASSERT_EQ(frame.GetNumLines(), 1);
    ASSERT_EQ(frame.GetLine(0).size(), 2u);
    EXPECT_EQ(frame.GetRunFrame(frame.GetLine(0)[0].id)->GetStyle().font, gFont);
    EXPECT_EQ(frame.GetRunFrame(frame.GetLine(0)[1].id)->GetStyle().font, gOtherFont);
  }
  FancyTextFrame::UnregisterMarkupFont(handle);
  FancyTextFrame frame(text, false, 0, Style());
  Layout(&frame, 1000);
  // The same text, once its handle is unregistered, parses as malformed and produces no lines.
  EXPECT_EQ(frame.GetNumLines(), 0) << "an unregistered font is malformed markup";
}

TEST(FancyTextFrameTest, MalformedTextRecoversWhenTheTextChanges) {
  SKIP_WITHOUT_WINDOW();
  // Markup with an unknown command gives a zero-width frame; setting valid text makes the next
  // layout produce a non-empty one.
  FancyTextFrame frame("\x01Z\x01oops", Style());
  Layout(&frame, 1000);
  EXPECT_EQ(frame.GetWidth(), 0);
  frame.SetText("fine");
  Layout(&frame, 1000);
  EXPECT_GT(frame.GetWidth(), 0);
  EXPECT_EQ(frame.GetType(), "FancyTextFrame");
}

// ------------------------------------------------------- soft returns

class SoftReturnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gFont) GTEST_SKIP() << "no window with an OpenGL context";
    // 19 pixels with no flags is what Style()'s 0.025 gives in this window, so Width measures with
    // the very renderer the frames use; TearDown checks r_ because SetUp may skip before taking
    // it.
    r_ = gFont->AddRef(19, 0);
  }
  void TearDown() override {
    if (r_) TextRenderer::FreeRef(r_);
  }
  // Both flags true, as for a run that is a whole line; the layout test below passes true first
  // for a line's first run and true second for its last.
  int Width(const std::string& s) { return r_->GetTextWidth(s, true, true); }
  // Wraps at the given width with left justification and returns the text with each soft return
  // shown as a newline.
  std::string Wrap(const std::string& text, int width) {
    FancyTextFrame frame(text, true, 0, Style());
    Layout(&frame, width);
    return frame.GetWrappedText();
  }
  TextRenderer* r_ = nullptr;
};

// A width exactly equal to the text fits it; one pixel less breaks at the space, and spaces at a
// break or at the end of the text are dropped rather than kept on either line.
TEST_F(SoftReturnTest, BreaksAtSpacesAndDropsThem) {
  struct Case {
    std::string text;
    int width;
    std::string wrapped;
  } cases[] = {
      {"hello world", Width("hello world"), "hello world"},
      {"hello world", Width("hello world") - 1, "hello\nworld"},
      {"world    hello", Width("world") + 1, "world\nhello"},
      {"one two three", Width("one two") + 1, "one two\nthree"},
      {"hello world   ", Width("hello world"), "hello world"},
      {"hello      ", Width("hello"), "hello"},
      {"ab\ncd", 1000, "ab\ncd"},
      {"ab cd\nef gh", Width("ab cd") + 1, "ab cd\nef gh"},
      {"", 100, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Wrap(c.text, c.width), c.wrapped) << c.text;
}

TEST_F(SoftReturnTest, LongWordsAreHyphenatedWithinTheWidth) {
  const std::string word = "abcdefghijklmnopqrstuvwxyz";
  // Widths of exactly five letters plus a hyphen, ten letters, and 60 and 45 pixels.
  for (int width : {Width("abcde") + Width("-"), Width("abcdefghij"), 60, 45}) {
    std::string wrapped = Wrap(word, width);
    std::string joined;
    size_t start = 0;
    int lines = 0;
    // Splits the result at newlines: every line but the last must end in a hyphen and fit the
    // width, and dropping the hyphens must give back the word.
    while (true) {
      size_t end = wrapped.find('\n', start);
      // For the last line end is npos, which substr reads as "to the end".
      std::string line = wrapped.substr(start, end == std::string::npos ? end : end - start);
      lines++;
      if (end == std::string::npos) {
        joined += line;
        EXPECT_LE(Width(line), width) << line;
        break;
      }
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line.back(), '-') << wrapped;
      EXPECT_LE(Width(line), width) << "hyphenated lines keep within the width: " << line;
      joined += line.substr(0, line.size() - 1);
      start = end + 1;
    }
    EXPECT_EQ(joined, word) << wrapped;
    EXPECT_GT(lines, 1);
  }
}

TEST_F(SoftReturnTest, ACharacterWiderThanTheLineGetsALineOfItsOwn) {
  // A W is wider than one pixel, so each W takes a line of its own without a hyphen, and a single
  // W is not broken at all.
  EXPECT_EQ(Wrap("WWW", 1), "W\nW\nW");
  EXPECT_EQ(Wrap("W", 1), "W");
}

TEST_F(SoftReturnTest, MarkupSurvivesWrapping) {
  FancyTextFrame frame("\x01" "B\x01hello\x01/B\x01 world", true, 0, Style());
  TextRenderer* bold_renderer = gFont->AddRef(19, kFontBold);
  int bold = bold_renderer->GetTextWidth("hello", true, true);
  TextRenderer::FreeRef(bold_renderer);
  // Wide enough for either word alone plus two pixels, so the bold word and the plain one land on
  // separate lines.
  Layout(&frame, std::max(bold, Width("world")) + 2);
  std::vector<std::vector<RunSpec>> runs = RunsOf(frame);
  ASSERT_EQ(runs.size(), 2u) << frame.GetWrappedText();
  EXPECT_EQ(runs[0][0].text, "hello");
  EXPECT_EQ(runs[0][0].flags, 1);
  // The second line's last run is checked, since runs may precede "world" on that line.
  EXPECT_EQ(runs[1].back().text, "world");
  EXPECT_EQ(runs[1].back().flags, 0);
}

// ------------------------------------------------------------- layout

TEST(FancyTextFrameLayoutTest, RunsFollowEachOtherOnACommonBaseline) {
  SKIP_WITHOUT_WINDOW();
  // Three runs: "ab" at base size, "cd" at twice the size, "ef" back at base size.
  FancyTextFrame frame("ab\x01S2\x01" "cd\x01S1\x01" "ef", false, 0, Style());
  Layout(&frame, 1000, 768, 5, 7);
  ASSERT_EQ(frame.GetNumLines(), 1);
  const std::vector<FancyTextFrame::RunPlacement>& line = frame.GetLine(0);
  ASSERT_EQ(line.size(), 3u);
  const TextFrame* a = frame.GetRunFrame(line[0].id);
  const TextFrame* big = frame.GetRunFrame(line[1].id);
  const TextFrame* c = frame.GetRunFrame(line[2].id);
  // Each run is measured as the layout measures it: true first for the line's first run, true
  // second for its last, false both for a middle run.
  int wa = a->GetRenderer()->GetTextWidth("ab", true, false);
  int wb = big->GetRenderer()->GetTextWidth("cd", false, false);
  int wc = c->GetRenderer()->GetTextWidth("ef", false, true);
  EXPECT_EQ(line[0].x, 0);
  EXPECT_EQ(line[1].x, wa);
  EXPECT_EQ(line[2].x, wa + wb);
  EXPECT_EQ(frame.GetWidth(), wa + wb + wc);
  int big_ascent = big->GetRenderer()->GetAscent();
  // The tallest run sits at y 0 and smaller ones are lowered by the ascent difference so baselines
  // coincide: a big ascent of 30 against 15 puts "ab" at y 15.
  EXPECT_EQ(line[1].y, 0);
  EXPECT_EQ(line[0].y, big_ascent - a->GetRenderer()->GetAscent());
  // The line is as tall as its tallest run: ascent, one row and descent.
  EXPECT_EQ(frame.GetHeight(), big_ascent + 1 + big->GetRenderer()->GetDescent());
  // Placed relative to the frame.
  EXPECT_EQ(a->GetX(), 5);
  // Run frames are positioned at the frame's own position plus their placement offset.
  EXPECT_EQ(a->GetY(), 7 + line[0].y);
  EXPECT_EQ(c->GetX(), 5 + wa + wb);
}

TEST(FancyTextFrameLayoutTest, LinesAreJustifiedAndStacked) {
  SKIP_WITHOUT_WINDOW();
  FancyTextFrame centred("a\nlonger line", false, 0.5f, Style());
  Layout(&centred, 1000);
  ASSERT_EQ(centred.GetNumLines(), 2);
  const TextFrame* first = centred.GetRunFrame(centred.GetLine(0)[0].id);
  int w0 = first->GetRenderer()->GetTextWidth("a", true, true);
  int w1 = first->GetRenderer()->GetTextWidth("longer line", true, true);
  int line_height = first->GetHeight();
  EXPECT_EQ(centred.GetWidth(), w1);
  // Centring truncates half the spare width: widths 81 and 10 give (71 x 0.5) = 35.
  EXPECT_EQ(centred.GetLine(0)[0].x, (int)((w1 - w0) * 0.5f));
  EXPECT_EQ(centred.GetLine(1)[0].x, 0);
  // The second line starts one line height down, the height of a run frame.
  EXPECT_EQ(centred.GetLine(1)[0].y, line_height);
  EXPECT_EQ(centred.GetHeight(), 2 * line_height);

  // A justification before a line's first character holds for that line and
  // the following ones.
  FancyTextFrame left("\x01J0\x01" "a\nlonger line", false, 0.5f, Style());
  Layout(&left, 1000);
  EXPECT_EQ(left.GetLine(0)[0].x, 0);
  EXPECT_EQ(left.GetLine(1)[0].x, 0);
  FancyTextFrame right("a\n\x01J1\x01" "b\nlonger line", false, 0, Style());
  Layout(&right, 1000);
  EXPECT_EQ(right.GetLine(0)[0].x, 0);
  EXPECT_GT(right.GetLine(1)[0].x, 0);
  EXPECT_GT(right.GetLine(2)[0].x, -1);
  EXPECT_EQ(right.GetLine(2)[0].x, 0) << "the widest line has no room to move";

  // Without soft returns, two hard breaks make three lines, the middle one
  // empty but a full line high.
  FancyTextFrame three("a\n\nb", false, 0, Style());
  Layout(&three, 1000);
  EXPECT_EQ(three.GetNumLines(), 3);
  EXPECT_EQ(three.GetHeight(), 3 * line_height);
}

TEST(FancyTextFrameLayoutTest, RendersItsRunsInsideItsBox) {
  SKIP_WITHOUT_WINDOW();
  // Wraps at width 300, and the hard break forces a second line.
  FancyTextFrame frame("Hello \x01" "B\x01" "bold\x01/B\x01\nworld", true, 0, Style());
  Layout(&frame, 300, 768, 20, 30);
  Box box = DrawAndFindLit(&frame);
  EXPECT_EQ(box.x1, 20);
  EXPECT_GE(box.y1, 30);
  EXPECT_LE(box.x2, 20 + frame.GetWidth() - 1);
  EXPECT_LE(box.y2, 30 + frame.GetHeight() - 1);
  // Lit pixels below the frame's half height show the second line was drawn, not only the first.
  EXPECT_GT(box.y2, 30 + frame.GetHeight() / 2) << "the second line is drawn too";
}

// ------------------------------------------------------------ FpsFrame

TEST(FpsFrameTest, ShowsTheFrameRate) {
  SKIP_WITHOUT_WINDOW();
  FpsFrame frame(Style());
  // A single Think sets the text frame to the system's frame rate with two decimals and " fps".
  frame.Think(16);
  EXPECT_EQ(frame.GetTextFrame()->GetText(), Format("%.2f fps", system()->GetFrameRate()));
  EXPECT_EQ(frame.GetType(), "FpsFrame");
  Layout(&frame, 200);
  // The FpsFrame takes its width from its inner text frame.
  EXPECT_EQ(frame.GetWidth(), frame.GetTextFrame()->GetWidth());
}

}  // namespace
