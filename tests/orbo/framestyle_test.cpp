// Frame styles: the default views' registries, metrics and drawing (pixels
// read back from a real 1024 x 768 window).
#include "Orbo/FrameStyle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Orbo/Font.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"

namespace {

const char* kFontPath = QUORVEX_SOURCE_DIR "/data/Vorid.ttf";
// Stays null when the window could not be created, which FrameStyleTest takes as the signal to
// skip.
Font* gFont = nullptr;

// Runs once for the whole test binary, setting up scripted OS input, the system, a 1024 x 768
// window, the font and the default style. A failed Create returns before the font loads, leaving
// gFont null.
class WindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    OsScripted::Enable(true);
    System::Init();
    if (!window()->Create(1024, 768, false, OrboWindowSettings())) return;
    gFont = Font::Load(InputStream(kFontPath));
    InitDefaultFrameStyle(gFont);
  }
  // The style is cleared before the font is deleted, because the default text styles hold the font
  // pointer, as gGuiTextStyle.font == gFont shows.
  void TearDown() override {
    ClearFrameStyle();
    delete gFont;
    gFont = nullptr;
    System::ShutDown();
  }
};

::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

class FrameStyleTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh default style and a black screen, because some tests clear the
  // style or rebuild it without a font.
  void SetUp() override {
    if (!gFont) GTEST_SKIP() << "no window with an OpenGL context";
    InitDefaultFrameStyle(gFont);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps one unit to one pixel with y = 0 at the top, so drawing coordinates are the same
    // top-left coordinates that Pixel reads.
    glOrtho(0, 1024, 768, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Red, green and blue of the pixel at (x, y) from the top left.
  std::vector<int> Pixel(int x, int y) {
    unsigned char p[4];
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows count up from the bottom, so row 767 - y is the y-th row from the top.
    glReadPixels(x, 767 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static std::vector<int> Rgb(float r, float g, float b) {
    // Rounds each 0..1 channel to the nearest byte: 0.2 * 255 = 51 gives 51, and 0.75 * 255 =
    // 191.25 gives 191.
    return {int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f)};
  }
  void ExpectColor(int x, int y, std::vector<int> expected) {
    std::vector<int> p = Pixel(x, y);
    // Each channel may differ by one from the expected byte.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], expected[i], 1) << "at " << x << "," << y;
  }
  // Counts the pixels in the inclusive rectangle whose red byte is above zero, reading one pixel
  // at a time.
  int CountLit(int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; y++)
      for (int x = x1; x <= x2; x++) n += Pixel(x, y)[0] > 0;
    return n;
  }
};

// ClearFrameStyle empties the registries and nulls the globals. Calling InitDefaultFrameStyle
// twice must still leave one view of each kind, except two text prompt views. The menu has its own
// prompt view while the dialog reuses the general one, and the slider and dialog are wired to the
// shared views.
TEST_F(FrameStyleTest, OneViewOfEachKindAfterReinitialising) {
  ClearFrameStyle();
  EXPECT_EQ(InputBoxView::GetNumInstances(), 0);
  EXPECT_EQ(gButtonView, nullptr);
  InitDefaultFrameStyle(gFont);
  InitDefaultFrameStyle(gFont);
  EXPECT_EQ(InputBoxView::GetNumInstances(), 1);
  EXPECT_EQ(TextPromptView::GetNumInstances(), 2) << "the general one and the menu's";
  EXPECT_EQ(ArrowView::GetNumInstances(), 1);
  EXPECT_EQ(ButtonView::GetNumInstances(), 1);
  EXPECT_EQ(SliderView::GetNumInstances(), 1);
  EXPECT_EQ(WindowView::GetNumInstances(), 1);
  EXPECT_EQ(MenuView::GetNumInstances(), 1);
  EXPECT_EQ(DialogView::GetNumInstances(), 1);
  EXPECT_EQ(gSliderView->GetArrowView(), gArrowView);
  EXPECT_EQ(gSliderView->GetButtonView(), gButtonView);
  EXPECT_NE(gMenuView->GetTextPromptView(), gTextPromptView);
  EXPECT_EQ(gDialogView->GetTextPromptView(), gTextPromptView);
  EXPECT_EQ(gDialogView->GetInputBoxView(), gInputBoxView);
  EXPECT_EQ(gDialogView->GetWindowView(), gWindowView);
  EXPECT_EQ(gGuiTextStyle.color, Color(0, 0, 0, 1));
  EXPECT_FLOAT_EQ(gGuiTextStyle.size, 0.025f);
  EXPECT_EQ(gGuiTextStyle.font, gFont);
  EXPECT_EQ(gGuiTextStyle.flags, 0);
  // A style made from the default copies it.
  GuiTextStyle red(Color(1, 0, 0, 1));
  EXPECT_EQ(red.font, gFont);
  EXPECT_FLOAT_EQ(red.size, 0.025f);
  // Without a font (as at system start) the views exist all the same.
  InitDefaultFrameStyle(nullptr);
  EXPECT_EQ(gGuiTextStyle.font, nullptr);
  EXPECT_EQ(gWindowView->GetTitleStyle().font, nullptr);
  // Re-initialising with a null font replaces the views rather than adding to them, so the counts
  // stay at one.
  EXPECT_EQ(ButtonView::GetNumInstances(), 1);
}

TEST_F(FrameStyleTest, DefaultMetrics) {
  int l, t, r, b;
  // Button padding swaps between pressed (4, 4, 3, 3) and unpressed (3, 3, 4, 4), moving the
  // content one pixel right and down when pressed.
  gButtonView->OnResize(100, 100, true, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({4, 4, 3, 3}));
  gButtonView->OnResize(100, 100, false, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({3, 3, 4, 4}));
  EXPECT_EQ(gSliderView->GetWidthOnResize(50, 50, true), 23);
  EXPECT_EQ(gSliderView->GetMinTabLengthOnResize(100, 4, false), 4);
  EXPECT_EQ(gSliderView->GetMinTabLengthOnResize(100, 4, true), 6);
  int w, h;
  gArrowView->OnResize(20, 10, ArrowView::kUp, &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  gInputBoxView->OnResize(50, 50, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 1, 1, 1}));
  gMenuView->OnResize(50, 50, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 1, 1, 1}));
  int tl, tt, tr, tb, il, it, ir, ib;
  gWindowView->OnResize(50, 50, true, &tl, &tt, &tr, &tb, &il, &it, &ir, &ib);
  EXPECT_EQ(std::vector<int>({tl, tt, tr, tb, il, it, ir, ib}),
            std::vector<int>({2, 2, 0, 0, 3, 3, 3, 3}));

  // The prompt view pads the text by 1 on the left, and on the right by one less than the width of
  // '|' as the text's renderer measures it.
  TextFrame text("abc", gTextPromptView->GetTextStyle());
  text.UpdateSize(100, 100);
  gTextPromptView->OnResize(100, 100, &text, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}),
            std::vector<int>({1, 0, text.GetRenderer()->GetCharWidth('|', true, true) - 1, 0}));

  float pl, pt, pr, pb;
  // The dialog's proportions are fractions, and its padding is checked only as a sum.
  gDialogView->GetPadding(&pl, &pt, &pr, &pb);
  EXPECT_FLOAT_EQ(pl + pt + pr + pb, 0.08f);
  EXPECT_FLOAT_EQ(gDialogView->GetVertJustify(), 0.4f);
  EXPECT_FLOAT_EQ(gDialogView->GetRecWidth(), 0.7f);
  EXPECT_FLOAT_EQ(gDialogView->GetRecHeight(), 0.6f);
  EXPECT_FLOAT_EQ(gDialogView->GetTextHorzJustify(), 0);
  EXPECT_FLOAT_EQ(gDialogView->GetButtonsHorzJustify(), 0.5f);
  EXPECT_FLOAT_EQ(gDialogView->GetInnerHorzPadding(), 0.03f);
  EXPECT_EQ(gDialogView->GetButtonTextStyle().color, Color(0, 0, 0.25f, 1));
  EXPECT_EQ(gMenuView->GetTextStyle().color, Color(0, 0, 0, 1));
}

// Cursor alpha over each 1000 ms: 1 up to 400, falling to 0 by 500 (0.5 at 450), 0 until 900, then
// rising again (0.5 at 950). 1450 repeats 450 and 2700 repeats 700.
TEST_F(FrameStyleTest, CursorBlinksWithFades) {
  struct Case {
    int t;
    float alpha;
  } cases[] = {{0, 1}, {400, 1}, {450, 0.5f}, {500, 0}, {700, 0}, {900, 0}, {950, 0.5f},
               {1450, 0.5f}, {2700, 0}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(DefaultTextPromptView::GetCursorAlpha(c.t), c.alpha) << c.t;
  TextFrame text("abc", gTextPromptView->GetTextStyle());
  text.UpdateSize(100, 100);
  text.SetPosition(10, 10, 0, 0, 1023, 767);
  // Render updates the timer through the pointer, reducing 2450 by whole seconds to 450.
  int timer = 2450;
  gTextPromptView->Render(10, 10, 60, 40, 1, &timer, 0, 0, true, &text);
  EXPECT_EQ(timer, 450) << "the timer is kept within one second";
}

// With the indices 3 and 1, the selection covers characters 1 and 2, running over the full height
// from y = 10 to 40. It starts at 10 plus the width of 'a' and ends at that plus the widths of 'b'
// and 'c' minus one, with black just outside on either side.
TEST_F(FrameStyleTest, TextPromptSelectionCoversTheSelectedCharacters) {
  TextFrame text("abcd", gTextPromptView->GetTextStyle());
  text.UpdateSize(100, 100);
  text.SetPosition(10, 10, 0, 0, 1023, 767);
  const TextRenderer* r = text.GetRenderer();
  int a = r->GetCharWidth('a', true, false);
  int b = r->GetCharWidth('b', false, false);
  int c = r->GetCharWidth('c', false, false);
  int timer = 0;
  gTextPromptView->Render(10, 10, 100, 40, 0, &timer, 3, 1, false, &text);
  std::vector<int> selection = Rgb(0.6f, 0.6f, 1);
  EXPECT_EQ(Pixel(10 + a, 10), selection);
  EXPECT_EQ(Pixel(10 + a + b + c - 1, 40), selection);
  EXPECT_EQ(Pixel(10 + a - 1, 10), Rgb(0, 0, 0));
  EXPECT_EQ(Pixel(10 + a + b + c, 10), Rgb(0, 0, 0));
}

TEST_F(FrameStyleTest, InputBoxAndWindowDrawTheirFrames) {
  // The input box draws a one-pixel dark outline on the inclusive rectangle (10, 10) - (40, 30)
  // and fills inside it with white, leaving (41, 30) beyond it untouched.
  gInputBoxView->Render(10, 10, 40, 30, nullptr);
  ExpectColor(10, 10, Rgb(0.2f, 0.2f, 0.2f));
  ExpectColor(40, 30, Rgb(0.2f, 0.2f, 0.2f));
  ExpectColor(11, 11, Rgb(1, 1, 1));
  ExpectColor(39, 29, Rgb(1, 1, 1));
  ExpectColor(41, 30, Rgb(0, 0, 0));

  // The window border alternates dark and light at insets 0, 1 and 2 around a grey interior
  // starting at inset 3, and (201, 181) beyond it stays black.
  gWindowView->Render(100, 100, 200, 180, nullptr, nullptr);
  ExpectColor(100, 100, Rgb(0.6f, 0.6f, 0.7f));
  ExpectColor(101, 101, Rgb(0.9f, 0.9f, 0.95f));
  ExpectColor(102, 102, Rgb(0.6f, 0.6f, 0.7f));
  ExpectColor(103, 103, Rgb(0.8f, 0.8f, 0.8f));
  ExpectColor(197, 177, Rgb(0.8f, 0.8f, 0.8f));
  ExpectColor(201, 181, Rgb(0, 0, 0));
}

TEST_F(FrameStyleTest, ButtonsShowHighlightShadowAndFace) {
  // Unpressed in a 1024 x 768 window: padding 3, 3, 4, 4.
  gButtonView->Render(10, 10, 50, 30, false, false, nullptr);
  // The face spans the padding insets: from 10 + 3 = 13 to 50 - 4 = 46 across and from 13 to 30 -
  // 4 = 26 down, with the shadow starting at (47, 27).
  ExpectColor(10, 10, Rgb(0.2f, 0.2f, 0.2f));
  ExpectColor(11, 11, Rgb(1, 1, 1));    // highlight top-left
  ExpectColor(49, 29, Rgb(0.5f, 0.5f, 0.5f));  // shadow bottom-right
  ExpectColor(13, 13, Rgb(0.9f, 0.9f, 0.9f));  // face
  ExpectColor(46, 26, Rgb(0.9f, 0.9f, 0.9f));
  ExpectColor(47, 27, Rgb(0.5f, 0.5f, 0.5f));
  // Pressed: shadow all round, the pressed face.
  gButtonView->Render(100, 10, 140, 30, true, false, nullptr);
  ExpectColor(101, 11, Rgb(0.5f, 0.5f, 0.5f));
  ExpectColor(104, 14, Rgb(0.75f, 0.75f, 0.77f));
  // Focused: the outline in the focus colour.
  gButtonView->Render(200, 10, 240, 30, false, true, nullptr);
  ExpectColor(200, 10, Rgb(0, 0, 1));
  ExpectColor(240, 30, Rgb(0, 0, 1));
  // After the focused render the stipple pattern reads 0xffff and stippling is disabled, so later
  // line drawing comes out solid.
  GLint pattern = 0;
  glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
  EXPECT_EQ(pattern, 0xffff);
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

// On a white background, dark counts the pixels whose red byte is zero, the complement of
// CountLit. Each arrow sits in its own 20 x 20 square at x = 0, 30, 60 and 90, and its wide half
// must hold more dark pixels than its tip half.
TEST_F(FrameStyleTest, ArrowsPointTheirWay) {
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Dark pixels in each half of a 20 x 20 square, for each direction.
  auto dark = [&](int x1, int y1, int x2, int y2) {
    return (x2 - x1 + 1) * (y2 - y1 + 1) - CountLit(x1, y1, x2, y2);
  };
  struct Case {
    ArrowView::Direction direction;
    int x;
  } cases[] = {{ArrowView::kUp, 0}, {ArrowView::kRight, 30}, {ArrowView::kDown, 60},
               {ArrowView::kLeft, 90}};
  for (const Case& c : cases) gArrowView->Render(c.x, 0, c.x + 19, 19, c.direction);
  EXPECT_LT(dark(0, 0, 19, 9), dark(0, 10, 19, 19)) << "up: wide at the bottom";
  EXPECT_LT(dark(40, 0, 49, 19), dark(30, 0, 39, 19)) << "right: wide at the left";
  EXPECT_LT(dark(60, 10, 79, 19), dark(60, 0, 79, 9)) << "down: wide at the top";
  EXPECT_LT(dark(90, 0, 99, 19), dark(100, 0, 109, 19)) << "left: wide at the right";
  // Each arrow must actually draw: more than 50 dark pixels in its square.
  for (const Case& c : cases) EXPECT_GT(dark(c.x, 0, c.x + 19, 19), 50);
}

TEST_F(FrameStyleTest, SliderTrackAndTab) {
  // A vertical slider without buttons: track 10..29 wide, tab rows 40 to 60.
  gSliderView->Render(10, 10, 29, 109, false, false, 10, 40, 29, 60, nullptr, nullptr);
  ExpectColor(15, 20, Rgb(0.7f, 0.7f, 0.7f));              // track
  ExpectColor(10, 20, Rgb(0.2f, 0.2f, 0.2f));              // track edge
  ExpectColor(15, 39, Rgb(0.2f, 0.2f, 0.2f));              // tab outline, widened by one
  ExpectColor(15, 41, Rgb(1, 1, 1));                       // tab highlight
  ExpectColor(19, 50, Rgb(0.9f, 0.9f, 0.9f));              // tab face
  ExpectColor(27, 59, Rgb(0.5f, 0.5f, 0.5f));              // tab shadow
}

TEST_F(FrameStyleTest, MenuFillsTheSelectionThenItsItems) {
  List<OrboFrame*> items;
  // An empty item list isolates the selection fill, which covers the inclusive rectangle (10, 20)
  // - (30, 25). The flag picks the darker fill when true and the lighter one when false.
  gMenuView->Render(0, 0, 100, 100, 10, 20, 30, 25, true, items);
  ExpectColor(10, 20, Rgb(0.55f, 0.55f, 0.9f));
  ExpectColor(30, 25, Rgb(0.55f, 0.55f, 0.9f));
  ExpectColor(31, 25, Rgb(0, 0, 0));
  gMenuView->Render(0, 0, 100, 100, 50, 20, 60, 25, false, items);
  ExpectColor(55, 22, Rgb(0.7f, 0.7f, 0.95f));
}

}  // namespace
