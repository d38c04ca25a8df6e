// What Mesa's software renderer asks for glyph-sized quads, whatever draws
// them: 200 lines of 40 quads of 7 x 13 pixels, blended, per iteration, one
// glBegin/glEnd per line, glFinish included, counting the CPU of every thread
// (the renderer fills pixels on threads of its own). Untextured and with a
// glyph-like alpha texture sampled one texel per pixel; in a window with a
// depth buffer, as the engine's always has, and without one, where llvmpipe
// may take its faster "linear" path. Run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1; compare "us_per_glyph" with font_bench's
// BM_DrawKeptPage/process_time and bench/text_frames.sh.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <vector>

#include "tests/support/GlContext.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kLines = 200, kLineLength = 40, kGlyphWidth = 7, kGlyphHeight = 13;
constexpr int kAtlasSize = 256;

struct Surface {
  std::unique_ptr<TestGlContext> gl;
  GLuint atlas = 0;
};

// One window per depth size, made on first use and current on return.
Surface* SurfaceOrSkip(benchmark::State& state, int depth_bits) {
  static std::map<int, Surface> surfaces;
  Surface& s = surfaces[depth_bits];
  if (!s.gl) {
    s.gl.reset(new TestGlContext(kWidth, kHeight, depth_bits));
    if (s.gl->Ok()) {
      std::vector<unsigned char> alpha(kAtlasSize * kAtlasSize);
      for (size_t i = 0; i < alpha.size(); i++)
        alpha[i] = (i * 2654435761u >> 13) % 3 ? 255 : i % 256;
      glGenTextures(1, &s.atlas);
      glBindTexture(GL_TEXTURE_2D, s.atlas);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kAtlasSize, kAtlasSize, 0, GL_ALPHA,
                   GL_UNSIGNED_BYTE, alpha.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  if (!s.gl->Ok()) {
    state.SkipWithError("no OpenGL context");
    return nullptr;
  }
  s.gl->MakeCurrent();
  return &s;
}

void DrawPage(bool textured) {
  const float du = float(kGlyphWidth) / kAtlasSize, dv = float(kGlyphHeight) / kAtlasSize;
  for (int i = 0; i < kLines; i++) {
    float top = float((i / 3) * 11);
    glBegin(GL_QUADS);
    for (int k = 0; k < kLineLength; k++) {
      float left = float((i % 3) * 340 + k * kGlyphWidth);
      float u = float((k * 8) % (kAtlasSize - 8)) / kAtlasSize;
      float v = float((i * 14) % (kAtlasSize - 14)) / kAtlasSize;
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& c : corners) {
        if (textured) glTexCoord2f(u + c[0] * du, v + c[1] * dv);
        glVertex2f(left + c[0] * kGlyphWidth, top + c[1] * kGlyphHeight);
      }
    }
    glEnd();
  }
}

// Arguments: depth bits of the window, 1 for textured quads.
void BM_GlyphQuads(benchmark::State& state) {
  int depth_bits = int(state.range(0));
  bool textured = state.range(1) != 0;
  if (!SurfaceOrSkip(state, depth_bits)) return;
  if (textured)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  DrawPage(textured);  // the driver compiles its shaders outside the timing
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawPage(textured);
    glFinish();
  }
  int64_t glyphs = state.iterations() * kLines * kLineLength;
  state.SetItemsProcessed(glyphs);
  state.counters["us_per_glyph"] = benchmark::Counter(
      double(glyphs) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GlyphQuads)
    ->ArgNames({"depth_bits", "textured"})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
