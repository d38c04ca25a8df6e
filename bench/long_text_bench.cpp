// What an unchanged text frame costs per frame when its one line is far
// longer than the window: 500 KB and 5 MB of text drawn at the left edge,
// the 5 MB line also scrolled so that the window shows its middle, against a
// frame of 40 characters. One iteration is one Render with glFinish, in a
// 1024x768 window (the frame's size comes from the window); the text is laid
// out and drawn once before timing. Needs a display: run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>

#include "Orbo/Font.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

Font* OpenWindowAndFont() {
  static Font* font = []() -> Font* {
    System::Init();
    OrboWindowSettings settings;
    settings.min_aspect_ratio = float(kWidth) / kHeight;
    settings.min_inverse_aspect_ratio = float(kHeight) / kWidth;
    if (!window()->Create(kWidth, kHeight, false, settings)) return nullptr;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return Font::Load(InputStream(QUORVEX_SOURCE_DIR "/data/Vorid.ttf"));
  }();
  return font;
}

// Printable ASCII in a pattern that does not repeat within a line's width.
std::string Text(size_t bytes) {
  std::string text(bytes, ' ');
  for (size_t i = 0; i < bytes; i++) text[i] = char(33 + (i * 7 + i / 94) % 94);
  return text;
}

void TimeFrame(benchmark::State& state, size_t bytes, int x) {
  Font* font = OpenWindowAndFont();
  if (font == nullptr) {
    state.SkipWithError("no window or font (run under xvfb-run)");
    return;
  }
  TextFrame frame(Text(bytes), GuiTextStyle(kWhite, 0.025f, font));
  frame.UpdateSize(kWidth, kHeight);
  frame.SetPosition(x, 100, 0, 0, kWidth - 1, kHeight - 1);
  frame.Render();
  glFinish();
  for (auto _ : state) {
    frame.Render();
    glFinish();
  }
}

void BM_Line40(benchmark::State& state) { TimeFrame(state, 40, 10); }
void BM_Line500KB(benchmark::State& state) { TimeFrame(state, 500 << 10, 10); }
void BM_Line5MB(benchmark::State& state) { TimeFrame(state, 5 << 20, 10); }
void BM_Line5MBScrolledToItsMiddle(benchmark::State& state) { TimeFrame(state, 5 << 20, -1000000); }

BENCHMARK(BM_Line40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Line500KB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Line5MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Line5MBScrolledToItsMiddle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
