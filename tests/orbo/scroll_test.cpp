// Scrolling frames: sliders made and dropped as the content outgrows the
// view, positions kept over resizes, make-visible requests and pings from
// the content, scrolling from keys, the wheel and the API, degenerate
// contents, and a picture read back from the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboScrollingFrame.h"
#include "Orbo/OrboSlider.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "tests/support/GuiWindow.h"
#include "tests/support/TestFrame.h"

namespace {

// Recommends its child a size of its own choosing.
class Recommend : public SingleParentFrame {
 public:
  Recommend(OrboFrame* child, int w, int h) : SingleParentFrame(child), w_(w), h_(h) {}
  void Set(int w, int h) {
    w_ = w, h_ = h;
    // DirtySize() makes the next Frame() lay the frame out again. Without it the new size would
    // not take effect.
    DirtySize();
  }
  // The size passed in is ignored, and w_ and h_ go to the base instead. Whatever the window
  // offers, the scrolling frame is always recommended exactly the size the test chose.
  void RecomputeSize(int, int) override { SingleParentFrame::RecomputeSize(w_, h_); }

 private:
  int w_, h_;
};

class ScrollTest : public GuiWindowTest {
 protected:
  // A scrolling frame over the content, recommended w x h, at the window's
  // corner inside a ping recorder.
  ScrollingFrame* Scroll(OrboFrame* content, int w, int h) {
    // The frames nest as recorder, then Recommend, then the scrolling frame, then its content. The
    // first Frame() lays them out, and only after that is the inner frame fetched and stored.
    scroll_ = new ScrollingFrame(content, gSliderView);
    rec_ = new Recommend(scroll_, w, h);
    recorder_ = new PingRecorder();
    recorder_->AddChild(rec_);
    window()->AddFrame(recorder_, 0, 0, 0, 0, 0);
    Frame();
    inner_ = scroll_->GetScrollingFrame();
    return scroll_;
  }
  int HorzPos() const { return inner_->GetHorzPosition(); }
  int VertPos() const { return inner_->GetVertPosition(); }

  ScrollingFrame* scroll_ = nullptr;
  UnfocusableScrollingFrame* inner_ = nullptr;
  Recommend* rec_ = nullptr;
  PingRecorder* recorder_ = nullptr;
};

TEST_F(ScrollTest, SlidersComeAndGoWithTheContentSize) {
  TestFrame* content = new TestFrame(100, 50);
  Scroll(content, 300, 200);
  // Sliders are 23 pixels thick. In {500, 50}, only a horizontal slider is needed, and the height
  // becomes 50 + 23 = 73. In {500, 190}, 190 + 23 exceeds 200, so a vertical slider is added and
  // the view is 277 x 177. In {290, 500}, the vertical slider leaves 277 < 290, so a horizontal
  // one is added too.
  const struct {
    int content_w, content_h;
    bool horz, vert;
    int view_w, view_h, w, h;
  } cases[] = {
      {100, 50, false, false, 100, 50, 100, 50},    // fits: shrinks to the content
      {500, 50, true, false, 300, 50, 300, 73},     // wider: a horizontal slider below
      {500, 170, true, false, 300, 170, 300, 193},  // still fits over the slider
      {500, 190, true, true, 277, 177, 300, 200},   // the slider makes it too tall
      {100, 500, false, true, 100, 200, 123, 200},  // taller only
      {290, 500, true, true, 277, 177, 300, 200},   // the vertical slider makes it too wide
      {300, 200, false, false, 300, 200, 300, 200}, // exactly the view
      {0, 0, false, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    content->SetFixedSize(c.content_w, c.content_h);
    Frame();
    std::string what = std::to_string(c.content_w) + " x " + std::to_string(c.content_h);
    EXPECT_EQ(inner_->GetHorzSlider() != nullptr, c.horz) << what;
    EXPECT_EQ(inner_->GetVertSlider() != nullptr, c.vert) << what;
    EXPECT_EQ(inner_->GetViewWidth(), c.view_w) << what;
    EXPECT_EQ(inner_->GetViewHeight(), c.view_h) << what;
    EXPECT_EQ(scroll_->GetWidth(), c.w) << what;
    EXPECT_EQ(scroll_->GetHeight(), c.h) << what;
    // Each bool adds 0 or 1, so the count is the content plus one per slider.
    EXPECT_EQ(inner_->GetNumChildren(), 1 + c.horz + c.vert) << what;
    if (c.horz) {
      const SliderFrame* s = inner_->GetHorzSlider();
      EXPECT_EQ(s->GetY(), c.view_h) << what;
      // With no vertical slider, the horizontal one spans the whole width c.w. With one, it stops
      // at view_w.
      EXPECT_EQ(s->GetWidth(), c.view_w + (c.vert ? 0 : c.w - c.view_w)) << what;
      EXPECT_EQ(s->GetTabSize(), c.view_w) << what;
      EXPECT_EQ(s->GetTotalSize(), c.content_w) << what;
    }
    if (c.vert) {
      const SliderFrame* s = inner_->GetVertSlider();
      EXPECT_EQ(s->GetX(), c.view_w) << what;
      EXPECT_EQ(s->GetHeight(), c.view_h) << what << ": the corner stays empty";
      EXPECT_EQ(s->GetTotalSize(), c.content_h) << what;
    }
  }
  EXPECT_EQ(scroll_->GetType(), "ScrollingFrame");
  EXPECT_EQ(inner_->GetType(), "UnfocusableScrollingFrame");
}

TEST_F(ScrollTest, ResizingKeepsTheScrolledFraction) {
  TestFrame* content = new TestFrame(1000, 100);
  Scroll(content, 300, 200);
  inner_->GetHorzSlider()->SetTabPosition(350);  // half of 700
  Frame();
  EXPECT_EQ(content->GetX(), -350);
  // The range is 1000 - 300 = 700 and position 350 is half of it. After shrinking to 200, the
  // range is 800, and the same half gives 400.
  rec_->Set(200, 200);
  Frame();
  EXPECT_EQ(HorzPos(), 400) << "half of 800";
  EXPECT_EQ(content->GetX(), -400);
  // Growing the view past the content drops the slider and the offset.
  rec_->Set(2000, 200);
  Frame();
  EXPECT_EQ(inner_->GetHorzSlider(), nullptr);
  EXPECT_EQ(content->GetX(), 0);
}

// The content is 100 wide, so the view covers columns 0 to 99 and rows 0 to 199 at the window's
// corner, and column 100 is the vertical slider.
TEST_F(ScrollTest, ContentIsClippedToTheView) {
  TestFrame* content = new TestFrame(100, 1000);
  Scroll(content, 300, 200);
  inner_->GetVertSlider()->SetTabPosition(300);
  Frame();
  EXPECT_EQ(content->GetY(), -300);
  EXPECT_FALSE(content->IsPointVisible(50, 200)) << "below the view";
  EXPECT_TRUE(content->IsPointVisible(50, 199));
  EXPECT_FALSE(content->IsPointVisible(100, 10)) << "right of the view, over the slider";
}

TEST_F(ScrollTest, PingsScrollJustEnoughAndTravelOn) {
  TestFrame* content = new TestFrame(100, 1000);
  Scroll(content, 300, 200);
  // The view is 200 high over 1000, and the position carries over from case to case. Showing 600
  // to 650 needs 650 - 200 + 1 = 451, and the ping goes on with 600 - 451 = 149 to 650 - 451 =
  // 199. The centred case puts the middle, 550, at 100 and gives 450. The last clamps at 800, and
  // its passed-on rectangle is not cut to the view.
  const struct {
    int y1, y2;
    bool centred;
    int position;
    const char* passed_on;
  } cases[] = {
      {600, 650, false, 451, "SingleParentFrame (0, 149) - (10, 199)"},
      {500, 520, false, 451, "SingleParentFrame (0, 49) - (10, 69)"},  // already visible
      {100, 120, false, 100, "SingleParentFrame (0, 0) - (10, 20)"},
      {500, 600, true, 450, "SingleParentFrame (0, 50) - (10, 150)"},
      {990, 2000, false, 800, "SingleParentFrame (0, 190) - (10, 1200)"},  // clamped
  };
  for (const auto& c : cases) {
    recorder_->pings.clear();
    // The ping's rectangle is given in the content's coordinates. It reaches the recorder
    // translated into the scroller's coordinates.
    content->AddPing(new OrboFrame::AbsolutePing(content, 0, c.y1, 10, c.y2, c.centred));
    Frame();
    EXPECT_EQ(VertPos(), c.position) << c.y1;
    ASSERT_EQ(recorder_->pings.size(), 1u) << c.y1;
    EXPECT_EQ(recorder_->pings[0], std::string(c.passed_on) + (c.centred ? " centred" : ""))
        << c.y1;
  }
}

TEST_F(ScrollTest, MakeVisibleRequests) {
  TestFrame* content = new TestFrame(1000, 1000);
  Scroll(content, 300, 200);
  // Fractions 0.5 to 0.6 of 1000 cover 500 to 600. Bringing 600 to the bottom edge of a 177-high
  // view gives 424, and of a 277-wide view gives 324.
  scroll_->RelativeMakeVisible(0.5f, 0.5f, 0.6f, 0.6f, false);
  EXPECT_EQ(VertPos(), 0) << "applied at the next placement";
  Frame();
  EXPECT_EQ(VertPos(), 600 - 177 + 1);
  EXPECT_EQ(HorzPos(), 600 - 277 + 1);
  // Centring the 0 to 10 box would need a negative position, so it clamps to 0. This absolute
  // request is placed at once, unlike the relative one above.
  scroll_->AbsoluteMakeVisible(0, 0, 10, 10, true);
  EXPECT_EQ(VertPos(), 0) << "centring clamps at the start";
  EXPECT_EQ(content->GetY(), 0) << "placed at once";
}

TEST_F(ScrollTest, KeysWheelAndCallsScroll) {
  TestFrame* content = new TestFrame(1000, 1000);
  Scroll(content, 300, 200);
  // View 277 x 177: steps of 28 and 18, pages of 250 and 160.
  const OrboKey kNext(195, -1), kPrior(194, -1);
  // The third flag turns on joystick keys for this test, and it is switched back off at the end.
  Input::ConfigureGuiKeys(true, true, true);
  const OrboKey joystick_down(3, Joystick());
  ScrollingFrame* s = scroll_;
  const struct {
    const char* what;
    OrboKey key;                 // kNoKey: a wheel notch down
    std::function<void()> call;  // instead of a key
    int dx, dy;
  } cases[] = {
      {"down arrow", kKeyDown, nullptr, 0, 18},
      {"up arrow", kKeyUp, nullptr, 0, -18},
      {"right arrow", kKeyRight, nullptr, 28, 0},
      {"left arrow", kKeyLeft, nullptr, -28, 0},
      {"page down", kNext, nullptr, 0, 160},
      {"page up", kPrior, nullptr, 0, -160},
      {"wheel", kNoKey, nullptr, 0, 18},
      {"joystick down", joystick_down, nullptr, 0, 18},
      {"ScrollDown", kAnyKey, [s] { s->ScrollDown(); }, 0, 18},
      {"ScrollUp", kAnyKey, [s] { s->ScrollUp(); }, 0, -18},
      {"ScrollRight", kAnyKey, [s] { s->ScrollRight(); }, 28, 0},
      {"ScrollLeft", kAnyKey, [s] { s->ScrollLeft(); }, -28, 0},
      {"PageDown", kAnyKey, [s] { s->PageDown(); }, 0, 160},
      {"PageUp", kAnyKey, [s] { s->PageUp(); }, 0, -160},
      {"PageRight", kAnyKey, [s] { s->PageRight(); }, 250, 0},
      {"PageLeft", kAnyKey, [s] { s->PageLeft(); }, -250, 0},
  };
  // Starting at 300 on both axes leaves room for every step and page in the table. The deltas are
  // never clamped by an end of the range.
  inner_->GetHorzSlider()->SetTabPosition(300);
  inner_->GetVertSlider()->SetTabPosition(300);
  Frame();
  // The count is taken after the first placement, so only later layouts would change it.
  const int layouts = content->recompute_count();
  for (const auto& c : cases) {
    int x = HorzPos(), y = VertPos();
    if (c.call) {
      c.call();
    } else if (c.key == kNoKey) {
      // The wheel needs a Frame() of its own to be applied before the common Frame() below.
      OsScripted::Wheel(-1);
      Frame();
    } else {
      Tap(c.key);
    }
    Frame();
    EXPECT_EQ(HorzPos() - x, c.dx) << c.what;
    EXPECT_EQ(VertPos() - y, c.dy) << c.what;
    EXPECT_EQ(content->GetX(), -HorzPos()) << c.what;
    EXPECT_EQ(content->GetY(), -VertPos()) << c.what;
    Frame(300);
  }
  EXPECT_EQ(content->recompute_count(), layouts) << "scrolling moves the content, never resizes it";
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(ScrollTest, NothingToScrollWithoutARange) {
  const struct {
    const char* what;
    OrboFrame* content;
    int w, h;
  } cases[] = {
      {"empty content", new MultiParentFrame(), 300, 200},
      {"no content", nullptr, 300, 200},
      {"small content", new TestFrame(10, 10), 300, 200},
      {"view thinner than a slider", new TestFrame(500, 500), 10, 10},
  };
  // Each case builds a fresh frame tree and clears the window afterwards. The null content and the
  // tiny view are run through the same calls.
  for (const auto& c : cases) {
    Scroll(c.content, c.w, c.h);
    scroll_->ScrollDown();
    scroll_->PageUp();
    scroll_->ScrollRight();
    scroll_->PageLeft();
    scroll_->RelativeMakeVisible(0, 0.5f, 1, 1, true);
    Tap(kKeyDown);
    Tap(OrboKey(195, -1));
    Frame();
    EXPECT_GE(HorzPos(), 0) << c.what;
    EXPECT_GE(VertPos(), 0) << c.what;
    // Only without a vertical slider must the position stay at 0. The frame must then also fit in
    // the recommended height.
    if (!inner_->GetVertSlider()) {
      EXPECT_EQ(VertPos(), 0) << c.what;
      EXPECT_LE(scroll_->GetHeight(), c.h) << c.what;
    }
    window()->ClearFrames();
  }
}

TEST_F(ScrollTest, PressedButtonScrollsIntoView) {
  ColFrame* column = new ColFrame(2, 0, 0);
  column->SetCell(0, new TestFrame(100, 800), CellSize(), CellSize());
  ButtonWidget* button = new ButtonWidget("Far", gGuiTextStyle, gButtonView);
  column->SetCell(1, button, CellSize(), CellSize());
  // The column is 800 plus the button's height tall. The button, being the only focusable frame,
  // gets the focus.
  Scroll(column, 300, 200);
  EXPECT_EQ(window()->GetFocusFrame(), button) << "the inner focus frame takes the focus";
  EXPECT_EQ(VertPos(), 0);
  // The press alone scrolls, before the release. It brings the button's bottom edge to the bottom
  // of the 200-high view.
  Down(kKeyEnter);
  EXPECT_EQ(VertPos(), 800 + button->GetHeight() - 200);
  Up(kKeyEnter);
  EXPECT_TRUE(button->WasPressedFully());
}

// One picture: red over blue content, scrolled to the blue half.
TEST_F(ScrollTest, Picture) {
  ColFrame* column = new ColFrame(2, 0, 0);
  TestFrame* red = new TestFrame(100, 300);
  red->SetFill(kRed);
  TestFrame* blue = new TestFrame(100, 300);
  blue->SetFill(kBlue);
  column->SetCell(0, red, CellSize(), CellSize());
  column->SetCell(1, blue, CellSize(), CellSize());
  // Red covers content rows 0 to 299 and blue rows 300 to 599. The range is 600 - 200 = 400.
  Scroll(column, 300, 200);
  // The content is 100 wide, so column 111 lies inside the slider track at columns 100 to 122. Row
  // 250 is below the 200-high frame.
  EXPECT_TRUE(PixelsNear({
      {"content", 50, 100, Rgb(1, 0, 0)},
      {"slider track", 111, 100, Rgb(0.7f, 0.7f, 0.7f)},
      {"clipped below the view", 50, 250, Rgb(0, 0, 0)},
  }));
  for (int i = 0; i < 3; i++) scroll_->PageDown();  // 180 each, clamped at 400
  Frame();
  EXPECT_EQ(VertPos(), 400);
  // At position 400, window row 100 shows content row 500, which is blue.
  EXPECT_TRUE(Near(Pixel(50, 100), Rgb(0, 0, 1)));
  EXPECT_TRUE(Near(Pixel(50, 250), Rgb(0, 0, 0)));
}

}  // namespace
