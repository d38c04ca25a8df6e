// Frames per second of the real frame loop (System::Think with vertical sync
// requested, as the engine runs it) on a scene of 8 blended rectangles that
// cover the whole 1024x768 window. Where the driver refuses the swap
// interval (Xvfb, some drivers), this shows what frame pacing costs when
// presenting is slow but does not wait for the display. Needs a display:
// run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1. One iteration is one
// frame; the "fps" counter is frames per second of wall time.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "Orbo/OrboFrameBase.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

class BlendedRectangles : public OrboFrame {
 public:
  void Render() const override {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int i = 0; i < 8; ++i) {
      glColor4f(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.25f);
      glVertex2i(0, 0);
      glVertex2i(kWidth, 0);
      glVertex2i(kWidth, kHeight);
      glVertex2i(0, kHeight);
    }
    glEnd();
    glPopMatrix();
  }
};

bool OpenWindow() {
  static bool ok = [] {
    System::Init();
    OrboWindowSettings settings;
    settings.min_aspect_ratio = float(kWidth) / kHeight;
    settings.min_inverse_aspect_ratio = float(kHeight) / kWidth;
    if (!window()->Create(kWidth, kHeight, false, settings)) return false;
    window()->SetVSync(true);
    window()->AddFrame(new BlendedRectangles, 0, 0, 0, 0, 0);
    return true;
  }();
  return ok;
}

void BM_EightBlendedRectanglesFrameRate(benchmark::State& state) {
  if (!OpenWindow()) {
    state.SkipWithError("no window (run under xvfb-run)");
    return;
  }
  for (int i = 0; i < 5; ++i) system()->Think();  // the first frames settle
  for (auto _ : state) system()->Think();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EightBlendedRectanglesFrameRate)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
