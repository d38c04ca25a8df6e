// Text printing cost: 200 lines of 40 characters per iteration through
// TextRenderer::Print (one batch of glyph quads and one draw per line), with
// glFinish so the drawing itself is counted; drawing the same page from kept
// batches (as unchanged text frames do), also counting the renderer's own
// threads, against the bare glyph boxes; measuring the same text; and
// rasterising a new size into its atlas. Needs a GL context: run under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1. The "us_per_glyph" counter is the
// figure to compare.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "Orbo/Font.h"
#include "tests/support/GlContext.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kLines = 200, kLineLength = 40;

// Where line i of a page starts: 19 pixels apart, wrapping at the bottom.
int LineTop(int i) { return (i * 19) % kHeight; }

struct Context {
  TestGlContext* gl = nullptr;
  Font* font = nullptr;
  std::vector<std::string> lines;
};

Context& Shared() {
  static Context c = [] {
    Context c;
    // Lives for the whole run: the benchmarks share one context.
    c.gl = new TestGlContext(kWidth, kHeight);
    if (!c.gl->Ok()) return c;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GlDataManager::GlInitAll();
    c.font = Font::Load(InputStream(QUORVEX_SOURCE_DIR "/data/Vorid.ttf"));
    for (int i = 0; i < kLines; i++) {
      std::string line;
      for (int k = 0; k < kLineLength; k++) line += char(33 + (i * 7 + k * 13) % 94);
      c.lines.push_back(line);
    }
    return c;
  }();
  return c;
}

// The shared context; null, with the benchmark marked skipped, without a
// GL context or font.
Context* SharedOrSkip(benchmark::State& state) {
  Context& c = Shared();
  if (!c.font) {
    state.SkipWithError("no OpenGL context or font");
    return nullptr;
  }
  return &c;
}

// Times pages drawn by draw_line(i) for each line, glFinish included, after
// one untimed page (the driver compiles its shaders), and reports the glyphs.
template <class DrawLine>
void TimePages(benchmark::State& state, DrawLine draw_line) {
  for (int i = 0; i < kLines; i++) draw_line(i);
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < kLines; i++) draw_line(i);
    glFinish();
  }
  int64_t glyphs = state.iterations() * kLines * kLineLength;
  state.SetItemsProcessed(glyphs);
  // Rate of millions of glyphs per second, inverted: microseconds per glyph.
  state.counters["us_per_glyph"] = benchmark::Counter(
      double(glyphs) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PrintPage(benchmark::State& state) {
  Context* c = SharedOrSkip(state);
  if (!c) return;
  TextRenderer* r = c->font->AddRef(19, 0);
  TimePages(state, [&](int i) { r->Print(4, LineTop(i), c->lines[i], kWhite); });
  TextRenderer::FreeRef(r);
}
BENCHMARK(BM_PrintPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page from batches built once, as text frames whose text stays
// the same draw it: only the drawing is left.
// Times pages drawn by draw_line(renderer, batches, i) from the page's lines
// built once into batches of the 19-pixel renderer.
template <class DrawLine>
void TimeKeptPages(benchmark::State& state, DrawLine draw_line) {
  Context* c = SharedOrSkip(state);
  if (!c) return;
  TextRenderer* r = c->font->AddRef(19, 0);
  std::vector<TextBatch> batches(kLines);
  for (int i = 0; i < kLines; i++) r->BuildBatch(c->lines[i], &batches[i]);
  TimePages(state, [&](int i) { draw_line(r, batches[i], i); });
  TextRenderer::FreeRef(r);
}

void BM_DrawKeptPage(benchmark::State& state) {
  TimeKeptPages(state, [](TextRenderer* r, const TextBatch& batch, int i) {
    r->Draw(batch, 4, LineTop(i), kWhite);
  });
}
BENCHMARK(BM_DrawKeptPage)->Unit(benchmark::kMillisecond)->UseRealTime();
// Counting the CPU of every thread, as software renderers fill pixels on
// threads of their own.
BENCHMARK(BM_DrawKeptPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// What the renderer alone asks for the kept page's glyph boxes: the same
// quads, blended, without texture, fog or anything else, in one draw per
// line. Text cannot cost less than this on the same renderer.
void BM_GlyphBoxes(benchmark::State& state) {
  glColor4f(1, 1, 1, 1);
  TimeKeptPages(state, [](TextRenderer* r, const TextBatch& batch, int i) {
    glPushMatrix();
    glTranslatef(4, float(LineTop(i) + r->GetAscent()), 0);
    glBegin(GL_QUADS);
    for (const TextVertex& v : batch.GetVertices()) glVertex2f(v.x, v.y);
    glEnd();
    glPopMatrix();
  });
}
BENCHMARK(BM_GlyphBoxes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_MeasurePage(benchmark::State& state) {
  Context* c = SharedOrSkip(state);
  if (!c) return;
  TextRenderer* r = c->font->AddRef(19, 0);
  for (auto _ : state) {
    int total = 0;
    for (const std::string& line : c->lines) total += r->GetTextWidth(line, true, true);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
  TextRenderer::FreeRef(r);
}
BENCHMARK(BM_MeasurePage);

void BM_RasteriseSize(benchmark::State& state) {
  Context* c = SharedOrSkip(state);
  if (!c) return;
  int size = int(state.range(0));
  for (auto _ : state) {
    TextRenderer* r = c->font->AddRef(size, 0);
    TextRenderer::FreeRef(r);
  }
}
BENCHMARK(BM_RasteriseSize)->Arg(19)->Arg(76)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
