// The GUI's frame cost: the demo screen (one of every widget family) laid
// out and drawn, and a menu of 1,000 items in a scrolling frame.
//
// - DemoLayoutUnchanged: the window's layout pass (size, then positions) over
//   the demo screen when nothing changed: the size protocol's caches answer.
// - DemoFrameUnchanged / DemoFrameChanged: one whole frame step (frames
//   think, input, layout, pings, drawing, swap); "changed" resizes the window
//   each time, so the whole tree is measured and placed again.
// - Menu1000Frame / Menu1000FrameMoving: one frame step of the big menu,
//   still, and with the selection moving down one item per frame (a key
//   event, a ping and a scroll); Menu1000ThinkAndLayout: the library's own
//   part of it, without OpenGL.
// - EmptyWindowFrame: a frame step of an empty window, the software
//   renderer's clear and swap, which the frame figures include.
//
// Needs a window: run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 (and
// LP_NUM_THREADS=0, so Mesa draws on the measured thread). The goals: an
// unchanged layout costs under 5% of a changed frame, and a frame of the
// 1,000-item menu under 2 ms of CPU.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboMenu.h"
#include "Orbo/OrboScrollingFrame.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "examples/GuiDemoScreen.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// The system with the scripted backend and a real window, for the whole run.
Font* Start() {
  static Font* font = [] {
    OsScripted::Enable(true);
    System::Init();
    if (!window()->Create(kWidth, kHeight, false, OrboWindowSettings())) return (Font*)nullptr;
    Font* f = Font::Load(InputStream(QUORVEX_SOURCE_DIR "/data/Vorid.ttf"));
    if (f) InitDefaultFrameStyle(f);
    return f;
  }();
  return font;
}

void Frame() {
  OsScripted::AdvanceTime(16);
  system()->Think();
  glFinish();
}

// Applied by the next frame step, as a window resize is.
void Resize(int width, int height) { OsScripted::SetWindowSize(width, height); }

// The cost of a frame step with nothing in the window (clear and swap in
// the software renderer), to set the figures below against.
void BM_EmptyWindowFrame(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  for (int i = 0; i < 3; i++) Frame();
  for (auto _ : state) Frame();
}
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoLayoutUnchanged(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  GuiDemoScreen screen;
  for (int i = 0; i < 3; i++) Frame();
  TableauFrame* root = window()->GetRootFrame();
  for (auto _ : state) {
    root->UpdateSize(kWidth, kHeight);
    root->SetPosition(0, 0, 0, 0, kWidth - 1, kHeight - 1);
  }
}
BENCHMARK(BM_DemoLayoutUnchanged)->Unit(benchmark::kMicrosecond);

// The same pass when the recommended size changes every time: every frame
// is measured again.
void BM_DemoLayoutChanged(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  GuiDemoScreen screen;
  for (int i = 0; i < 3; i++) Frame();
  TableauFrame* root = window()->GetRootFrame();
  bool small = false;
  for (auto _ : state) {
    small = !small;
    int width = small ? kWidth - 24 : kWidth, height = small ? kHeight - 18 : kHeight;
    root->UpdateSize(width, height);
    root->SetPosition(0, 0, 0, 0, width - 1, height - 1);
  }
}
BENCHMARK(BM_DemoLayoutChanged)->Unit(benchmark::kMicrosecond);

void BM_DemoFrameUnchanged(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  GuiDemoScreen screen;
  for (int i = 0; i < 3; i++) Frame();
  for (auto _ : state) Frame();
}
BENCHMARK(BM_DemoFrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_DemoFrameChanged(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  GuiDemoScreen screen;
  for (int i = 0; i < 3; i++) Frame();
  bool small = false;
  for (auto _ : state) {
    small = !small;
    Resize(small ? kWidth - 24 : kWidth, small ? kHeight - 18 : kHeight);
    Frame();
  }
  Resize(kWidth, kHeight);
}
BENCHMARK(BM_DemoFrameChanged)->Unit(benchmark::kMicrosecond);

// 1,000 items in a scrolling frame the size of the window.
struct BigMenu {
  BigMenu() {
    menu = new MenuFrame(1, true, gMenuView, MenuFrame::kMouseIgnored);
    values.resize(1000);
    for (int i = 0; i < 1000; i++) {
      menu->AddItem(new IntegerPromptMenuItem("Setting " + std::to_string(i) + ": ", i, 0, 9999,
                                              &values[i], gMenuView));
    }
    scroller = new ScrollingFrame(new FocusFrame(menu), gSliderView);
    id = window()->AddFrame(scroller, 0, 0, 0, 0, 0);
    for (int i = 0; i < 3; i++) Frame();
  }
  ~BigMenu() { window()->RemoveFrame(id); }
  MenuFrame* menu;
  ScrollingFrame* scroller;
  ListId id;
  std::vector<int> values;
};

void BM_Menu1000Frame(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  BigMenu big;
  for (auto _ : state) Frame();
}
BENCHMARK(BM_Menu1000Frame)->Unit(benchmark::kMicrosecond);

// The library's own work in that frame, without OpenGL: the frames think,
// a key event passes through the menu, and the tree is laid out.
void BM_Menu1000ThinkAndLayout(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  BigMenu big;
  TableauFrame* root = window()->GetRootFrame();
  KeyEvent step({}, KeyEvent::Nothing, 10);
  for (auto _ : state) {
    root->Think(16);
    big.menu->OnKeyEvent(step, false);
    root->UpdateSize(kWidth, kHeight);
    root->SetPosition(0, 0, 0, 0, kWidth - 1, kHeight - 1);
  }
}
BENCHMARK(BM_Menu1000ThinkAndLayout)->Unit(benchmark::kMicrosecond);

void BM_Menu1000FrameMoving(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("no window");
  BigMenu big;
  bool down = true;
  for (auto _ : state) {
    int s = big.menu->GetSelection();
    if (s == 0 || s == 999) down = s == 0;
    KeyEvent event({down ? kKeyDown : kKeyUp, down ? kGuiKeyDown : kGuiKeyUp}, KeyEvent::Press, 0);
    big.menu->OnKeyEvent(event, false);
    Frame();
  }
}
BENCHMARK(BM_Menu1000FrameMoving)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
