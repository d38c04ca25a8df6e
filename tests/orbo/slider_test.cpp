// Sliders: tab geometry and the position/pixel conversions, stepping and
// paging from keys, the mouse and a joystick, paging presses on the track,
// dragging the tab, zero ranges, and a picture read back from the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboSlider.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "tests/support/GuiWindow.h"
#include "tests/support/TestFrame.h"

namespace {

// Recommends its child a fixed size, whatever it is recommended itself.
class Recommend : public SingleParentFrame {
 public:
  Recommend(OrboFrame* child, int w, int h) : SingleParentFrame(child), w_(w), h_(h) {}
  void RecomputeSize(int, int) override { SingleParentFrame::RecomputeSize(w_, h_); }

 private:
  int w_, h_;
};

class SliderTest : public GuiWindowTest {
 protected:
  // A vertical slider in its own focus frame at the window's corner. Its
  // length of 137 leaves a track of 91 pixels between the two 23-pixel
  // buttons of the default view in a 1024 x 768 window.
  SliderFrame* Vertical(int tab, int total, int position, int length = 137) {
    SliderFrame* slider =
        new SliderFrame(SliderFrame::kVertical, tab, total, position, gSliderView);
    focus_ = new FocusFrame(new Recommend(slider, 100, length));
    window()->AddFrame(focus_, 0, 0, 0, 0, 0);
    Frame();
    return slider;
  }
  // The position the literal definition gives: start one below the
  // proportional guess and count up while the next position's first pixel
  // is at or before the location.
  static int SlowPixelToPosition(const DummySliderFrame* d, int a) {
    if (d->GetTabLength() >= d->GetTrackLength()) return 0;
    int64_t r = (int64_t)a * (d->GetTotalSize() - d->GetTabSize()) /
                    (d->GetTrackLength() - d->GetTabLength()) -
                1;
    while (a >= d->LogicalPositionToFirstPixelLocation((int)(r + 1))) r++;
    return (int)r;
  }

  FocusFrame* focus_ = nullptr;
};

TEST_F(SliderTest, TabGeometry) {
  SliderFrame* slider = Vertical(30, 100, 35);
  DummySliderFrame* d = slider->GetDummySliderFrame();
  EXPECT_EQ(d->GetWidth(), 23);
  EXPECT_EQ(d->GetHeight(), 137);
  EXPECT_EQ(d->GetTrackLength(), 91);
  EXPECT_EQ(d->GetTabLength(), 27);
  EXPECT_EQ(d->LogicalPositionToFirstPixelLocation(35), 32);
  int x1, y1, x2, y2;
  d->GetTabCoordinates(&x1, &y1, &x2, &y2);
  EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({0, 23 + 32, 22, 23 + 32 + 26}));
  EXPECT_EQ(d->GetIncrementButton()->GetY(), 137 - 23);
  EXPECT_EQ(d->GetType(), "DummySliderFrame");
  EXPECT_EQ(slider->GetType(), "SliderFrame");
  EXPECT_EQ(d->GetDecrementButton()->GetType(), "SliderButtonFrame");

  const struct {
    int tab, total, set, position, tab_length;
  } cases[] = {
      {30, 100, -5, 0, 27},
      {30, 100, 500, 70, 27},
      {1, 1000, 3, 3, 6},      // raised to the view's minimum length
      {100, 100, 7, 0, 91},    // the tab fills the track
      {150, 100, 7, -50, 91},  // a tab larger than the range: the upper bound wins
      {0, 0, 7, 0, 91},        // zero range
      {-5, 0, 3, 3, 91},       // a negative tab over an empty range fills the track
  };
  for (const auto& c : cases) {
    slider->SetTabSize(c.tab);
    slider->SetTotalSize(c.total);
    slider->SetTabPosition(c.set);
    EXPECT_EQ(slider->GetTabPosition(), c.position) << c.tab << "/" << c.total << " set " << c.set;
    EXPECT_EQ(d->GetTabLength(), c.tab_length) << c.tab << "/" << c.total;
    if (c.tab >= c.total || c.total <= 0) {
      for (int a : {-3, 0, 45, 90, 200}) EXPECT_EQ(d->PixelLocationToLogicalPosition(a), 0);
      d->GetTabCoordinates(&x1, &y1, &x2, &y2);
      EXPECT_EQ(y1, 23);
      EXPECT_EQ(y2, 23 + 90);
    }
  }
}

TEST_F(SliderTest, PixelsToPositionsAsDefined) {
  SliderFrame* slider = Vertical(30, 100, 0);
  DummySliderFrame* d = slider->GetDummySliderFrame();
  const struct {
    int tab, total;
  } cases[] = {{30, 100}, {1, 7}, {5, 1000}, {90, 91}, {3, 50}, {600, 100000}};
  for (const auto& c : cases) {
    slider->SetTabSize(c.tab);
    slider->SetTotalSize(c.total);
    for (int a = -20; a <= d->GetTrackLength() + 20; a++)
      ASSERT_EQ(d->PixelLocationToLogicalPosition(a), SlowPixelToPosition(d, a))
          << c.tab << "/" << c.total << " at " << a;
    // Each position's first pixel maps back to it.
    for (int p = 0; p <= c.total - c.tab; p++) {
      int first = d->LogicalPositionToFirstPixelLocation(p);
      int back = d->PixelLocationToLogicalPosition(first);
      ASSERT_EQ(d->LogicalPositionToFirstPixelLocation(back), first) << p;
      ASSERT_GE(back, p);
    }
  }
  // A long range: no overflow, and the far end of the track clamps to the
  // last position.
  slider->SetTabSize(10);
  slider->SetTotalSize(2000000000);
  EXPECT_EQ(d->GetTabLength(), 6);
  EXPECT_EQ(d->LogicalPositionToFirstPixelLocation(2000000000 - 10), 91 - 6);
  int last = d->PixelLocationToLogicalPosition(d->GetTrackLength() - d->GetTabLength());
  EXPECT_GE(last, 2000000000 - 10);
  slider->SetTabPosition(last);
  EXPECT_EQ(slider->GetTabPosition(), 2000000000 - 10);
}

TEST_F(SliderTest, KeysStepAndPage) {
  const OrboKey kPrior(194, -1), kNext(195, -1);
  const struct {
    int tab, total, start;
    OrboKey key;
    int position;
  } cases[] = {
      {30, 100, 50, kKeyDown, 53},  {30, 100, 50, kKeyUp, 47},   {30, 100, 50, kKeyPad2, 53},
      {30, 100, 40, kNext, 67},     {30, 100, 50, kPrior, 23},   {30, 100, 0, kKeyUp, 0},
      {30, 100, 70, kKeyDown, 70},  {30, 100, 60, kNext, 70},    {0, 100, 50, kKeyDown, 50},
      {0, 100, 50, kNext, 50},      {0, 0, 0, kKeyDown, 0},      {0, 0, 0, kNext, 0},
      {1, 100, 50, kKeyDown, 51},   {9, 100, 50, kNext, 59},
  };
  for (const auto& c : cases) {
    SliderFrame* slider = Vertical(c.tab, c.total, c.start);
    slider->AddPageBackKey(kGuiKeyPageUp);
    slider->AddPageForwardKey(kGuiKeyPageDown);
    Tap(c.key);
    Frame();
    EXPECT_EQ(slider->GetTabPosition(), c.position)
        << c.tab << "/" << c.total << " from " << c.start << " by " << c.key.GetName();
    window()->ClearFrames();
    Frame(300);
  }
}

TEST_F(SliderTest, ArrowButtonsFromMouseAndJoystick) {
  Input::ConfigureGuiKeys(true, true, true);
  const int joystick = Joystick();
  SliderFrame* slider = Vertical(30, 100, 50);
  const struct {
    const char* what;
    OrboKey key;  // kNoKey: a click
    int click_y;
    int delta;
  } cases[] = {
      {"click on the increment button", kNoKey, 137 - 12, 3},
      {"click on the decrement button", kNoKey, 12, -3},
      {"joystick down", OrboKey(3, joystick), 0, 3},
      {"joystick up", OrboKey(2, joystick), 0, -3},
      {"extra decrement key", OrboKey('w', -1), 0, -3},
  };
  slider->AddDecrementKey(OrboKey('w', -1));
  for (const auto& c : cases) {
    int before = slider->GetTabPosition();
    if (c.key == kNoKey) {
      Click(11, c.click_y);
    } else {
      Tap(c.key);
    }
    Frame();
    EXPECT_EQ(slider->GetTabPosition() - before, c.delta) << c.what;
    MoveMouse(1000, 700);
    Frame(300);
  }
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(SliderTest, BlockedButtonGoesDownButReportsNothing) {
  SliderFrame* slider = Vertical(30, 100, 0);
  ButtonFrame* dec = slider->GetDecrementButton();
  ButtonFrame* inc = slider->GetIncrementButton();
  const struct {
    int position;
    ButtonFrame* button;
    OrboKey key;
    bool handled;
  } cases[] = {
      {0, dec, kGuiKeyUp, false},
      {50, dec, kGuiKeyUp, true},
      {70, inc, kGuiKeyDown, false},
      {50, inc, kGuiKeyDown, true},
  };
  for (const auto& c : cases) {
    slider->SetTabPosition(c.position);
    EXPECT_EQ(c.button->OnKeyEvent(KeyEvent({c.key}, KeyEvent::Press, 0), false), c.handled)
        << c.position << " " << c.key.GetName();
    EXPECT_TRUE(c.button->IsDown());
    EXPECT_EQ(c.button->GetPingOnPress(), c.handled);
    c.button->OnKeyEvent(KeyEvent({c.key}, KeyEvent::Release, 0), false);
    EXPECT_FALSE(c.button->IsDown());
  }
  Frame();  // the presses above step the slider at this frame's start
  // Through the window: the held decrement button shows, the slider stays.
  slider->SetTabPosition(0);
  Down(kKeyUp);
  Frame();
  EXPECT_TRUE(dec->GetDummyButtonFrame()->IsDown());
  EXPECT_EQ(slider->GetTabPosition(), 0);
  Up(kKeyUp);
  // Holding both buttons moves nothing.
  slider->SetTabPosition(50);
  Down(kKeyUp);
  Down(kKeyDown);
  for (int i = 0; i < 40; i++) Frame();
  EXPECT_EQ(slider->GetTabPosition(), 50 - 3) << "only the first press, before the second";
  Up(kKeyUp);
  Up(kKeyDown);
}

TEST_F(SliderTest, PressOnTheTrackPagesTowardsTheMouse) {
  SliderFrame* slider = Vertical(30, 100, 0);
  // Track pixel 80, below the tab (track pixels 0 to 26).
  MoveMouse(11, 23 + 80);
  Down(kKeyMouseLeftButton);
  EXPECT_EQ(slider->GetMouseMode(), SliderFrame::kMousePaging);
  EXPECT_EQ(slider->GetTabPosition(), 27);
  std::vector<int> seen = {27};
  for (int t = 0; t < 1000; t += 20) {
    Frame();
    if (slider->GetTabPosition() != seen.back()) seen.push_back(slider->GetTabPosition());
  }
  // Once per repeat until the tab (pixels 64 to 90 at position 70) covers the mouse.
  EXPECT_EQ(seen, std::vector<int>({27, 54, 70}));
  Up(kKeyMouseLeftButton);
  EXPECT_EQ(slider->GetMouseMode(), SliderFrame::kMouseNone);
  // Above the tab: back by a page.
  MoveMouse(11, 23 + 5);
  Tap(kKeyMouseLeftButton);
  EXPECT_EQ(slider->GetTabPosition(), 43);
}

TEST_F(SliderTest, DraggingTheTab) {
  SliderFrame* slider = Vertical(30, 100, 0);
  DummySliderFrame* d = slider->GetDummySliderFrame();
  MoveMouse(11, 23 + 10);
  Down(kKeyMouseLeftButton);
  EXPECT_EQ(slider->GetMouseMode(), SliderFrame::kMouseDragging);
  EXPECT_EQ(slider->GetTabPosition(), 0);
  const int grab = d->LogicalPositionToFirstPixelLocation(d->PixelLocationToLogicalPosition(10));
  for (int m : {30, 60, 200, -50, 40}) {
    MoveMouse(m == 200 ? 500 : 11, 23 + m);  // the tab follows even off the slider
    Frame();
    int expected = std::min(std::max(d->PixelLocationToLogicalPosition(m - grab), 0), 70);
    EXPECT_EQ(slider->GetTabPosition(), expected) << "mouse at track pixel " << m;
  }
  EXPECT_EQ(slider->GetTabPosition(), 33);
  Up(kKeyMouseLeftButton);
  MoveMouse(11, 23 + 80);
  EXPECT_EQ(slider->GetTabPosition(), 33) << "released";

  // Losing the focus ends a drag.
  MoveMouse(11, 23 + 40);
  Down(kKeyMouseLeftButton);
  ASSERT_EQ(slider->GetMouseMode(), SliderFrame::kMouseDragging);
  FocusFrame* other = new FocusFrame(new TestFrame(10, 10));
  window()->AddFrame(other, 0.5f, 0.5f, 0, 0, 0);
  other->DemandFocus(false);
  EXPECT_EQ(slider->GetMouseMode(), SliderFrame::kMouseNone);
  MoveMouse(11, 23 + 80);
  EXPECT_EQ(slider->GetTabPosition(), 33);
  Up(kKeyMouseLeftButton);
}

// One picture: a horizontal slider across the top of the window.
TEST_F(SliderTest, Picture) {
  SliderFrame* slider = new SliderFrame(SliderFrame::kHorizontal, 100, 1000, 0, gSliderView);
  window()->AddFrame(new FocusFrame(slider), 0, 0, 0, 0, 0);
  Frame();
  DummySliderFrame* d = slider->GetDummySliderFrame();
  ASSERT_EQ(d->GetHeight(), 23);
  ASSERT_EQ(d->GetTrackLength(), 1024 - 46);
  ASSERT_EQ(d->GetTabLength(), 97);
  EXPECT_TRUE(PixelsNear({
      {"track", 500, 11, Rgb(0.7f, 0.7f, 0.7f)},
      {"track edge", 500, 0, Rgb(0.2f, 0.2f, 0.2f)},
      {"tab face", 70, 11, Rgb(0.9f, 0.9f, 0.9f)},
      {"button face", 1024 - 19, 3, Rgb(0.9f, 0.9f, 0.9f)},
      {"arrow", 1024 - 11, 11, Rgb(0, 0, 0)},
  }));
  // Moved to the end, the tab is drawn there and the track shows where it was.
  slider->SetTabPosition(900);
  Frame();
  EXPECT_TRUE(Near(Pixel(70, 11), Rgb(0.7f, 0.7f, 0.7f)));
  EXPECT_TRUE(Near(Pixel(1024 - 23 - 40, 11), Rgb(0.9f, 0.9f, 0.9f)));
}

}  // namespace
