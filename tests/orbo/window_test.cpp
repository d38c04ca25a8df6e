// The window: valid sizes, focus rings and layers, key routing (scripted
// input), and a real window under Xvfb: creation, frame step, pings, pixels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/Input.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/OsScripted.h"
#include "tests/support/CheckDeath.h"
#include "tests/support/GlContext.h"
#include "tests/support/TestFrame.h"

namespace {

// The derived keys (Gui select next, primary click, ...) are process-wide.
void InitDerivedKeysOnce() {
  if (Input::GetNumDerivedKeys() == 0) Input::InitDerivedKeys();
}

TEST(ChooseValidSizeTest, Examples) {
  OrboWindowSettings defaults;
  OrboWindowSettings four_three;
  four_three.min_aspect_ratio = 4.0f / 3;
  four_three.min_inverse_aspect_ratio = 3.0f / 4;
  const struct {
    const OrboWindowSettings* settings;
    int w, h, out_w, out_h;
  } cases[] = {
      {&four_three, 1024, 768, 1024, 768},
      {&defaults, 1024, 768, 1024, 768},
      {&defaults, 100, 100, 128, 128},
      {&defaults, 1000, 100, 754, 170},  // ratio forced to 1 / 0.225, height raised to 128
      {&defaults, 128, 128, 128, 128},
      {&four_three, 800, 800, 924, 693},  // same area, ratio raised to 4:3
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    OrboWindow::ChooseValidSize(*c.settings, c.w, c.h, &w, &h);
    EXPECT_EQ(c.out_w, w) << c.w << " x " << c.h;
    EXPECT_EQ(c.out_h, h) << c.w << " x " << c.h;
  }
  // Degenerate requests still give a valid size.
  for (int h : {0, -5}) {
    int w = 0, out_h = 0;
    OrboWindow::ChooseValidSize(defaults, 0, h, &w, &out_h);
    EXPECT_GE(w, 128);
    EXPECT_GE(out_h, 128);
  }
}

// A window object without an operating-system window, in focus, with the
// operating-system layer scripted so Input can run.
class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsScripted::Enable();
    Os::Init();
    InitDerivedKeysOnce();
    window_.reset(new OrboWindow());
    window_->ApplyClientSize(800, 600);
    window_->ApplyWindowFocus(true, false);
  }
  void TearDown() override {
    window_.reset();
    Os::ShutDown();
    OsScripted::Disable();
  }
  void Layout() {
    TableauFrame* root = window_->GetRootFrame();
    root->UpdateSize(800, 600);
    root->SetPosition(0, 0, 0, 0, 799, 599);
  }
  // A focus frame around a logging leaf named name.
  FocusFrame* Leaf(const std::string& name, int w = -1, int h = -1) {
    TestFrame* leaf = new TestFrame(w, h, name);
    leaf->SetLog(&log_);
    leaves_.push_back(leaf);
    return new FocusFrame(leaf);
  }
  TestFrame* LeafOf(FocusFrame* frame) { return static_cast<TestFrame*>(frame->GetChild()); }
  void Send(const std::vector<OrboKey>& keys, KeyEvent::Type type = KeyEvent::Press) {
    window_->OnKeyEvent(KeyEvent(keys, type, 0));
  }
  // One frame of scripted input: the events so far, pumped and processed.
  void PumpInput() {
    OsScripted::AdvanceTime(20);
    Os::Think();
    window_->GetInput()->Think(false, 20);
  }
  void Click(int x, int y) {
    OsScripted::Cursor(x, y);
    OsScripted::Key(kKeyMouseLeftButton, true);
    PumpInput();
    OsScripted::Key(kKeyMouseLeftButton, false);
    PumpInput();
  }

  std::unique_ptr<OrboWindow> window_;
  std::vector<std::string> log_;
  std::vector<TestFrame*> leaves_;
};

TEST_F(FocusTest, FirstFrameTakesFocusAndLaterOnesFollowInTabOrder) {
  FocusFrame* a = Leaf("a");
  FocusFrame* b = Leaf("b");
  FocusFrame* c = Leaf("c");
  window_->AddFrame(a, 0, 0, 0, 0, 0);
  EXPECT_EQ(a, window_->GetFocusFrame());
  EXPECT_TRUE(a->GetIsInFocus());
  EXPECT_TRUE(LeafOf(a)->IsInFocus());
  EXPECT_EQ(1, LeafOf(a)->focus_changes());
  window_->AddFrame(b, 0, 0, 0, 0, 0);
  window_->AddFrame(c, 0, 0, 0, 0, 0);
  EXPECT_EQ(a, window_->GetFocusFrame());
  EXPECT_FALSE(b->GetIsInFocus());
  EXPECT_EQ(b, a->GetNextInRing());
  EXPECT_EQ(c, b->GetNextInRing());
  EXPECT_EQ(a, c->GetNextInRing());
  EXPECT_EQ(c, a->GetPrevInRing());
}

TEST_F(FocusTest, FrameAddedInsideThePrimaryTakesTheFocus) {
  MultiParentFrame* group = new MultiParentFrame();
  FocusFrame* container = new FocusFrame(group);
  window_->AddFrame(container, 0, 0, 0, 0, 0);
  EXPECT_EQ(container, window_->GetFocusFrame());
  FocusFrame* inner = Leaf("inner");
  ListId id = group->AddChild(inner);
  EXPECT_EQ(inner, window_->GetFocusFrame());
  EXPECT_EQ(1, container->GetNumSubFocusFrames());
  EXPECT_FALSE(container->CanBePrimaryFocus());
  EXPECT_TRUE(container->GetIsInFocus());  // it encloses the focus
  EXPECT_TRUE(inner->GetIsInFocus());
  EXPECT_TRUE(inner->IsSubFocusFrame(container));
  EXPECT_FALSE(container->IsSubFocusFrame(inner));

  // Removing it gives the focus back to the container, which can be primary again.
  group->RemoveChild(id);
  EXPECT_EQ(container, window_->GetFocusFrame());
  EXPECT_TRUE(container->CanBePrimaryFocus());
  EXPECT_TRUE(container->GetIsInFocus());
}

TEST_F(FocusTest, SelectNextAndPrevCycleThroughPrimaryCapableFrames) {
  FocusFrame* a = Leaf("a");
  MultiParentFrame* group = new MultiParentFrame();
  FocusFrame* b1 = Leaf("b1");
  FocusFrame* b2 = Leaf("b2");
  group->AddChild(b1);
  group->AddChild(b2);
  FocusFrame* container = new FocusFrame(group);
  FocusFrame* d = Leaf("d");
  window_->AddFrame(a, 0, 0, 0, 0, 0);
  window_->AddFrame(container, 0, 0, 0, 0, 0);
  window_->AddFrame(d, 0, 0, 0, 0, 0);

  const struct {
    std::vector<OrboKey> keys;
    KeyEvent::Type type;
    FocusFrame* expected;
  } steps[] = {
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::Press, b1},  // the container is skipped
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::RepeatPress, b2},
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::DoublePress, d},
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::Press, a},  // wraps around
      {{kKeyTab, kGuiKeySelectPrev}, KeyEvent::Press, d},
      {{kKeyTab, kGuiKeySelectPrev}, KeyEvent::Press, b2},
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::Release, b2},  // releases do nothing
      {{kGuiKeySelectNext, kGuiKeySelectPrev}, KeyEvent::Press, b2},  // both: nothing
  };
  for (const auto& s : steps) {
    Send(s.keys, s.type);
    EXPECT_EQ(s.expected, window_->GetFocusFrame());
    EXPECT_TRUE(s.expected->GetIsInFocus());
  }
  EXPECT_TRUE(container->GetIsInFocus());  // it encloses b2
  EXPECT_FALSE(a->GetIsInFocus());
  // Every event is first offered to the current focus, then moves it.
  EXPECT_EQ((std::vector<std::string>{"a", "b1+", "b1", "b2+", "b2", "d+", "d", "a+", "a", "d+",
                                      "d", "b2+", "b2", "b2"}),
            log_);
}

TEST_F(FocusTest, ScriptedTabWithShiftGoesBackwards) {
  FocusFrame* a = Leaf("a");
  FocusFrame* b = Leaf("b");
  FocusFrame* c = Leaf("c");
  for (FocusFrame* f : {a, b, c}) window_->AddFrame(f, 0, 0, 0, 0, 0);
  OsScripted::Key(kKeyTab, true);
  PumpInput();
  EXPECT_EQ(b, window_->GetFocusFrame());
  OsScripted::Key(kKeyTab, false);
  OsScripted::Key(kKeyLeftShift, true);
  OsScripted::Key(kKeyTab, true);
  PumpInput();
  EXPECT_EQ(a, window_->GetFocusFrame());
}

TEST_F(FocusTest, SuccessorAndPredecessorReorderTheRing) {
  FocusFrame* a = Leaf("a");
  FocusFrame* b = Leaf("b");
  FocusFrame* c = Leaf("c");
  for (FocusFrame* f : {a, b, c}) window_->AddFrame(f, 0, 0, 0, 0, 0);
  window_->SetFocusSuccessor(a, c);  // a c b
  EXPECT_EQ(c, a->GetNextInRing());
  EXPECT_EQ(b, c->GetNextInRing());
  window_->SetFocusPredecessor(a, c);  // c a b
  EXPECT_EQ(a, c->GetNextInRing());
  EXPECT_EQ(b, a->GetNextInRing());
  EXPECT_EQ(c, b->GetNextInRing());
}

// An outer focus frame filling the window with two inner focus frames:
// I at (100, 100) and J at (400, 100), both 100 x 100.
class ClickFocusTest : public FocusTest {
 protected:
  void SetUp() override {
    FocusTest::SetUp();
    TableauFrame* inside = new TableauFrame();
    TestFrame* background = new TestFrame(-1, -1, "bg");
    background->SetLog(&log_);
    inside->AddChild(background, 0, 0, 0, 0, 0);
    outer_ = new FocusFrame(inside);
    window_->AddFrame(outer_, 0, 0, 0, 0, 0);
    inner_i_ = Leaf("I", 100, 100);
    inner_j_ = Leaf("J", 100, 100);
    inside->AddChild(inner_i_, 0.125f, 1 / 6.0f, 0, 0, 1);
    inside->AddChild(inner_j_, 0.5f, 1 / 6.0f, 0, 0, 1);
    Layout();
  }
  FocusFrame* outer_;
  FocusFrame* inner_i_;
  FocusFrame* inner_j_;
};

TEST_F(ClickFocusTest, ClickFocusesTheInnermostFrameUnderTheMouse) {
  ASSERT_EQ(inner_i_, window_->GetFocusFrame());
  ASSERT_EQ(100, inner_j_->GetY());
  int queued = OrboWindow::GetNumQueuedPings();
  Click(450, 150);  // inside J (and the outer frame)
  EXPECT_EQ(inner_j_, window_->GetFocusFrame());
  EXPECT_TRUE(inner_j_->GetIsInFocus());
  EXPECT_FALSE(inner_i_->GetIsInFocus());
  EXPECT_TRUE(outer_->GetIsInFocus());
  EXPECT_EQ(queued + 1, OrboWindow::GetNumQueuedPings());  // scroll J into view
  // The press is first offered to the old focus and its enclosing frame
  // (whose background handles nothing), then to J and the frames enclosing
  // it as a focus gain; the release goes to J and on to the outer frame.
  EXPECT_EQ((std::vector<std::string>{"I", "bg", "J+", "bg+", "J", "bg"}), log_);

  log_.clear();
  Click(50, 50);  // only the outer frame, which already holds the focus
  EXPECT_EQ(inner_j_, window_->GetFocusFrame());
  EXPECT_EQ((std::vector<std::string>{"J", "bg", "J", "bg", "J", "bg"}), log_);
}

TEST_F(ClickFocusTest, KeysGoToThePrimaryThenToEnclosingFrames) {
  Send({kKeyEnter});
  EXPECT_EQ((std::vector<std::string>{"I", "bg"}), log_);
  log_.clear();
  LeafOf(inner_i_)->SetHandlesKeys(true);
  Send({kKeyEnter});
  EXPECT_EQ((std::vector<std::string>{"I"}), log_);
}

TEST_F(ClickFocusTest, MagnetPullsTheFocus) {
  LeafOf(inner_j_)->SetMagnet(true);
  Send({OrboKey('x', -1)});
  EXPECT_EQ(inner_j_, window_->GetFocusFrame());
  EXPECT_EQ((std::vector<std::string>{"I", "bg", "J+", "bg+"}), log_);
  log_.clear();
  Send({OrboKey('x', -1)}, KeyEvent::RepeatPress);  // only presses and double presses attract
  EXPECT_EQ((std::vector<std::string>{"J", "bg"}), log_);
}

TEST_F(ClickFocusTest, WindowFocusLossTakesEveryFrameOutOfFocus) {
  int changes = LeafOf(inner_i_)->focus_changes();
  window_->ApplyWindowFocus(false, true);
  EXPECT_FALSE(inner_i_->GetIsInFocus());
  EXPECT_FALSE(outer_->GetIsInFocus());
  EXPECT_FALSE(LeafOf(inner_i_)->IsInFocus());
  EXPECT_EQ(changes + 1, LeafOf(inner_i_)->focus_changes());

  // No keys reach frames while out of focus, but a click still moves the entry.
  Send({kKeyEnter});
  Click(450, 150);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(inner_j_, window_->GetFocusFrame());
  EXPECT_FALSE(inner_j_->GetIsInFocus());

  // Regaining the focus (reported without a change flag) restores the chain.
  window_->ApplyWindowFocus(true, false);
  EXPECT_TRUE(inner_j_->GetIsInFocus());
  EXPECT_TRUE(outer_->GetIsInFocus());
  EXPECT_FALSE(inner_i_->GetIsInFocus());
}

TEST_F(FocusTest, LayersKeepTheirFocusAcrossPushAndPop) {
  FocusFrame* a = Leaf("a");
  window_->AddFrame(a, 0, 0, 0, 0, 0);
  window_->PushFocus();
  EXPECT_EQ(2, window_->GetNumFocusLayers());
  EXPECT_FALSE(a->GetIsInFocus());
  EXPECT_EQ(nullptr, window_->GetFocusFrame());
  FocusFrame* dialog = Leaf("dialog");
  ListId id = window_->AddFrame(dialog, 0, 0, 0, 0, 0);
  EXPECT_EQ(dialog, window_->GetFocusFrame());
  EXPECT_EQ(1, dialog->GetLayer());
  EXPECT_TRUE(dialog->GetIsInFocus());
  // Tab stays inside the dialog's layer.
  Send({kKeyTab, kGuiKeySelectNext});
  EXPECT_EQ(dialog, window_->GetFocusFrame());
  window_->RemoveFrame(id);
  EXPECT_EQ(nullptr, window_->GetFocusFrame());
  window_->PopFocus();
  EXPECT_EQ(1, window_->GetNumFocusLayers());
  EXPECT_EQ(a, window_->GetFocusFrame());
  EXPECT_TRUE(a->GetIsInFocus());
}

TEST_F(FocusTest, InactiveLayerEntryLeavingKeepsThatLayerOutOfFocus) {
  FocusFrame* a = Leaf("a");
  FocusFrame* b = Leaf("b");
  ListId id_a = window_->AddFrame(a, 0, 0, 0, 0, 0);
  window_->AddFrame(b, 0, 0, 0, 0, 0);
  window_->PushFocus();
  FocusFrame* dialog = Leaf("dialog");
  ListId id_dialog = window_->AddFrame(dialog, 0, 0, 0, 0, 0);
  window_->RemoveFrame(id_a);  // a was layer 0's entry
  EXPECT_FALSE(b->GetIsInFocus());
  EXPECT_TRUE(dialog->GetIsInFocus());
  window_->RemoveFrame(id_dialog);
  window_->PopFocus();
  EXPECT_EQ(b, window_->GetFocusFrame());
  EXPECT_TRUE(b->GetIsInFocus());
}

TEST_F(FocusTest, ChooseFocusPrefersInnermostAndKeepsCurrentInsideAWinner) {
  MultiParentFrame* group = new MultiParentFrame();
  FocusFrame* x = Leaf("x");
  FocusFrame* y = Leaf("y");
  group->AddChild(x);
  group->AddChild(y);
  FocusFrame* container = new FocusFrame(group);
  FocusFrame* other = Leaf("other");
  window_->AddFrame(other, 0, 0, 0, 0, 0);
  window_->AddFrame(container, 0, 0, 0, 0, 0);
  const struct {
    FocusFrame* current;
    std::vector<FocusFrame*> candidates;
    FocusFrame* expected;
  } cases[] = {
      {other, {}, other},
      {other, {container, y}, y},          // the container encloses y
      {other, {x, y}, y},                  // the last innermost candidate wins
      {other, {container}, x},             // a container: its first primary-capable frame
      {x, {container}, x},                 // already inside the winner
      {y, {container, other}, y},          // current inside a candidate: kept at once
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, window_->ChooseFocus(c.current, c.candidates));
}

TEST(FocusDeathTest, PopFocusWithFramesStillRegisteredFails) {
  EXPECT_EXIT(
      {
        FatalToStderr();
        OrboWindow window;
        window.PushFocus();
        window.AddFrame(new FocusFrame(new TestFrame()), 0, 0, 0, 0, 0);
        window.PopFocus();
      },
      ::testing::ExitedWithCode(255),
      "OrboWindow.cpp:\n\nfocus_stack_.size\\(\\) > 1 && "
      "focus_stack_\\[focus_stack_.size\\(\\) - 1\\] == 0\\.");
  EXPECT_EXIT((FatalToStderr(), OrboWindow().PopFocus()), ::testing::ExitedWithCode(255),
              "focus_stack_.size\\(\\) > 1");
}

TEST(FocusDeathTest, RingMisuseFails) {
  EXPECT_EXIT(
      {
        FatalToStderr();
        OrboWindow window;
        FocusFrame* a = new FocusFrame(nullptr);
        window.AddFrame(a, 0, 0, 0, 0, 0);
        window.SetFocusSuccessor(a, a);
      },
      ::testing::ExitedWithCode(255), "base != successor && base->layer_ == successor->layer_");
  EXPECT_EXIT(
      {
        FatalToStderr();
        OrboWindow window;
        MultiParentFrame* group = new MultiParentFrame();
        FocusFrame* container = new FocusFrame(group);
        window.AddFrame(container, 0, 0, 0, 0, 0);
        group->AddChild(new FocusFrame(nullptr));
        window.DemandFocus(container, false);
      },
      ::testing::ExitedWithCode(255), "frame->CanBePrimaryFocus\\(\\)");
}

// ---- A real window (Xvfb), input still scripted ----

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsScripted::Enable(true);
    Os::Init();
    InitDerivedKeysOnce();
    window_.reset(new OrboWindow());
    if (!window_->Create(320, 240, false, OrboWindowSettings())) {
      skip_ = true;
      return;
    }
  }
  void TearDown() override {
    window_.reset();
    Os::ShutDown();
    OsScripted::Disable();
  }
  // The colour (x, y from the top) of what the last Think drew, alpha forced
  // to 255 (the cleared screen has alpha 0). Read from the back buffer, which
  // Mesa's software renderer keeps across the swap (its front buffer is not
  // readable under Xvfb).
  uint32_t Presented(int x, int y) {
    glReadBuffer(GL_BACK);
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(x, window_->GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba(p[0], p[1], p[2], 255);
  }
  int Think() {
    OsScripted::AdvanceTime(16);
    Os::Think();
    return window_->Think(16);
  }

  std::unique_ptr<OrboWindow> window_;
  bool skip_ = false;
};

#define SKIP_WITHOUT_WINDOW() \
  if (skip_) GTEST_SKIP() << "no window could be opened"

TEST_F(RealWindowTest, FrameTreeRendersWhereLayoutPutsIt) {
  SKIP_WITHOUT_WINDOW();
  EXPECT_EQ(320, window_->GetWidth());
  EXPECT_EQ(240, window_->GetHeight());
  TestFrame* red = new TestFrame(40, 30);
  red->SetFill(kRed);
  window_->AddFrame(red, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  TestFrame* blue = new TestFrame(10, 10);
  blue->SetFill(kBlue);
  ListId blue_id = window_->AddFrame(blue, 0, 0, 0, 0, 0);
  Think();
  EXPECT_EQ(140, red->GetX());
  EXPECT_EQ(105, red->GetY());
  const struct {
    int x, y;
    uint32_t color;
  } cases[] = {
      {140, 105, Rgba(255, 0, 0)}, {179, 134, Rgba(255, 0, 0)}, {139, 105, Rgba(0, 0, 0)},
      {180, 134, Rgba(0, 0, 0)},   {179, 135, Rgba(0, 0, 0)},   {0, 0, Rgba(0, 0, 255)},
      {9, 9, Rgba(0, 0, 255)},     {10, 9, Rgba(0, 0, 0)},  // origin top-left, y down
  };
  for (const auto& c : cases) EXPECT_EQ(c.color, Presented(c.x, c.y)) << c.x << "," << c.y;

  // Moving a frame and raising it above another shows on the next frame.
  window_->MoveFrame(blue_id, 0.5f, 0.5f, 1);
  Think();
  EXPECT_EQ(Rgba(0, 0, 255), Presented(160, 120));
  EXPECT_EQ(1, window_->GetFrameDepth(blue_id));
  EXPECT_FLOAT_EQ(0.5f, window_->GetFrameRelX(blue_id));
}

TEST_F(RealWindowTest, CreateWithTheSameArgumentsKeepsTheWindow) {
  SKIP_WITHOUT_WINDOW();
  Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  EXPECT_TRUE(window_->Create(320, 240, false, OrboWindowSettings()));
  EXPECT_EQ(id, SDL_GetWindowID(SDL_GL_GetCurrentWindow()));
  EXPECT_TRUE(window_->Create(400, 300, false, OrboWindowSettings()));
  EXPECT_NE(id, SDL_GetWindowID(SDL_GL_GetCurrentWindow()));
  EXPECT_EQ(400, window_->GetWidth());
  EXPECT_TRUE(window_->IsCreated());
  window_->Destroy();
  EXPECT_FALSE(window_->IsCreated());
  EXPECT_EQ(0, window_->Think(16));
}

TEST_F(RealWindowTest, FailedRecreationFallsBackToTheOldWindow) {
  SKIP_WITHOUT_WINDOW();
  // No display mode of this size exists, so full screen cannot be entered.
  EXPECT_FALSE(window_->Create(1000, 700, true, OrboWindowSettings()));
  EXPECT_TRUE(window_->IsCreated());
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_EQ(320, window_->GetWidth());
  TestFrame* red = new TestFrame(10, 10);
  red->SetFill(kRed);
  window_->AddFrame(red, 0, 0, 0, 0, 0);
  Think();
  EXPECT_EQ(Rgba(255, 0, 0), Presented(5, 5));  // the restored window draws

  OrboWindow fresh;
  EXPECT_FALSE(fresh.Create(1000, 700, true, OrboWindowSettings()));
  EXPECT_FALSE(fresh.IsCreated());
}

// A window keeping its aspect ratio never grows past the display's usable
// area: it is scaled down inside it, ratio kept.
TEST_F(RealWindowTest, SizeStaysInsideTheUsableArea) {
  SKIP_WITHOUT_WINDOW();
  OrboWindowSettings four_three;
  four_three.is_resizable = true;
  four_three.min_aspect_ratio = 4.0f / 3;
  four_three.min_inverse_aspect_ratio = 3.0f / 4;
  OsScripted::SetUsableArea(1280, 1000);
  // Asked for the whole screen, the same-area 4:3 size would be 1322 by 991.
  ASSERT_TRUE(window_->Create(1280, 1024, false, four_three));
  EXPECT_EQ(1280, window_->GetWidth());
  EXPECT_EQ(960, window_->GetHeight());
  // The user drags it larger than the screen.
  OsScripted::SetWindowSize(1500, 1200);
  Think();
  EXPECT_EQ(1280, window_->GetWidth());
  EXPECT_EQ(960, window_->GetHeight());
  int w = 0, h = 0;
  OsScripted::GetWindowSize(&w, &h);
  EXPECT_EQ(1280, w);
  EXPECT_EQ(960, h);
  // Smaller sizes are untouched.
  OsScripted::SetWindowSize(400, 300);
  Think();
  EXPECT_EQ(400, window_->GetWidth());
  EXPECT_EQ(300, window_->GetHeight());
}

// Desktop full screen: the display's size, the drawing the largest valid
// size inside it, centred; back to the window size it had.
TEST_F(RealWindowTest, DesktopFullScreenKeepsTheAspectRule) {
  SKIP_WITHOUT_WINDOW();
  OrboWindowSettings four_three;
  four_three.is_resizable = true;
  four_three.min_aspect_ratio = 4.0f / 3;
  four_three.min_inverse_aspect_ratio = 3.0f / 4;
  ASSERT_TRUE(window_->Create(320, 240, false, four_three));
  TestFrame* full = new TestFrame();
  window_->AddFrame(full, 0, 0, 0, 0, 0);
  OsScripted::SetDisplaySize(1000, 600);
  ASSERT_TRUE(window_->SetFullScreenDesktop(true));
  EXPECT_TRUE(OsScripted::IsFullScreen());
  Think();
  EXPECT_EQ(800, window_->GetWidth());
  EXPECT_EQ(600, window_->GetHeight());
  EXPECT_EQ(100, window_->GetViewportX());
  EXPECT_EQ(0, window_->GetViewportY());
  EXPECT_EQ(800, full->GetWidth());
  // The mouse counts from the drawing's corner, not the bar's.
  OsScripted::SetWindowPosition(0, 0);
  OsScripted::Cursor(150, 20);
  Think();
  EXPECT_EQ(50, window_->GetInput()->GetMouseX());
  EXPECT_EQ(20, window_->GetInput()->GetMouseY());
  int w = 0, h = 0;
  OsScripted::GetWindowSize(&w, &h);
  EXPECT_EQ(1000, w);  // the system's window stays the display's size
  ASSERT_TRUE(window_->SetFullScreenDesktop(false));
  EXPECT_FALSE(OsScripted::IsFullScreen());
  Think();
  EXPECT_EQ(320, window_->GetWidth());
  EXPECT_EQ(240, window_->GetHeight());
  EXPECT_EQ(0, window_->GetViewportX());
}

TEST_F(RealWindowTest, FrameStepAppliesSizeMinimisationAndVSync) {
  SKIP_WITHOUT_WINDOW();
  TestFrame* full = new TestFrame();
  window_->AddFrame(full, 0, 0, 0, 0, 0);
  window_->SetVSync(true);
  Think();
  EXPECT_TRUE(OsScripted::IsVSyncEnabled());
  EXPECT_EQ(320, full->GetWidth());

  // A size below the minimum is made valid and given back to the system.
  OsScripted::SetWindowSize(100, 100);
  Think();
  EXPECT_EQ(128, window_->GetWidth());
  EXPECT_EQ(128, window_->GetHeight());
  int w = 0, h = 0;
  OsScripted::GetWindowSize(&w, &h);
  EXPECT_EQ(128, w);
  EXPECT_EQ(128, full->GetWidth());

  // Minimised: frames still think and lay out, nothing is drawn.
  OsScripted::SetMinimized(true);
  int renders = full->render_count();
  EXPECT_EQ(0, Think());
  EXPECT_TRUE(window_->IsMinimized());
  EXPECT_EQ(renders, full->render_count());
  OsScripted::SetMinimized(false);
  Think();
  EXPECT_EQ(renders + 1, full->render_count());
}

TEST_F(RealWindowTest, PingsClimbWithinOnePassAndDetachedOnesAreDropped) {
  SKIP_WITHOUT_WINDOW();
  TestFrame* content = new TestFrame(1000, 1000);
  MaxSizeFrame* viewport = new MaxSizeFrame(content, kSizeLimitNone, 0.5f);  // 120 high
  window_->AddFrame(viewport, 0, 0, 0, 0, 0);
  Think();
  int queued = OrboWindow::GetNumQueuedPings();
  content->AddPing(new OrboFrame::AbsolutePing(content, 0, 500, 10, 510, false));
  TestFrame detached;
  detached.AddPing(new OrboFrame::AbsolutePing(&detached, 0, 0, 1, 1, false));
  EXPECT_EQ(queued + 2, OrboWindow::GetNumQueuedPings());
  Think();
  // content -> wrapper -> viewport (scrolls) -> root: all in the same pass.
  EXPECT_EQ(-(510 - 120 + 1), viewport->GetYOffset());
  EXPECT_EQ(queued, OrboWindow::GetNumQueuedPings());
}

TEST_F(RealWindowTest, ScriptedKeysReachTheFocusedFrameThroughTheFrameStep) {
  SKIP_WITHOUT_WINDOW();
  std::vector<std::string> log;
  TestFrame* a = new TestFrame(-1, -1, "a");
  TestFrame* b = new TestFrame(-1, -1, "b");
  a->SetLog(&log);
  b->SetLog(&log);
  window_->AddFrame(new FocusFrame(a), 0, 0, 0, 0, 0);
  window_->AddFrame(new FocusFrame(b), 0, 0, 0, 0, 0);
  Think();  // the first frame after creation clears all keys
  OsScripted::Key(OrboKey('q', -1), true);
  Think();
  OsScripted::Key(OrboKey('q', -1), false);
  OsScripted::Key(kKeyTab, true);
  Think();
  OsScripted::Key(kKeyTab, false);
  OsScripted::Key(OrboKey('w', -1), true);
  Think();
  // The Tab press is offered to a before it moves the focus to b.
  EXPECT_EQ((std::vector<std::string>{"a", "a", "a", "b+", "b", "b"}), log);
}

TEST_F(RealWindowTest, LosingTheOsFocusTakesFramesOutOfFocus) {
  SKIP_WITHOUT_WINDOW();
  TestFrame* leaf = new TestFrame();
  FocusFrame* focus = new FocusFrame(leaf);
  window_->AddFrame(focus, 0, 0, 0, 0, 0);
  Think();
  EXPECT_TRUE(focus->GetIsInFocus());
  OsScripted::SetFocus(false);
  Think();
  EXPECT_FALSE(window_->IsInFocus());
  EXPECT_FALSE(focus->GetIsInFocus());
  OsScripted::SetFocus(true);
  Think();
  EXPECT_TRUE(focus->GetIsInFocus());
}

TEST_F(RealWindowTest, ContextStringStartsAtTheRoot) {
  SKIP_WITHOUT_WINDOW();
  window_->AddFrame(new TestFrame(10, 10, "leaf"), 0, 0, 0, 0, 0);
  Think();
  EXPECT_EQ("TableauFrame: (0, 0) - (319, 239)\n+leaf: (0, 0) - (9, 9)\n",
            window_->GetFrameContextString());
}

}  // namespace
