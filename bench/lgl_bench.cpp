// Cost of the gl script module per call, against a plain lua_CFunction that
// does nothing (the floor of any Lua-to-C call) and against the same OpenGL
// call made from C; and 2,000 filled 32x32 rectangles per frame drawn
// through gl. Needs a GL context: run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1. Each Lua benchmark runs a Lua loop of 1,000 calls
// per iteration; items are calls (rectangles for the frame benchmarks).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Orbo/OpenGl.h"
#include "trevik/lgl.h"
#include "tests/support/GlContext.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Context {
  TestGlContext* gl = nullptr;
  lua_State* L = nullptr;
};

int Noop(lua_State*) { return 0; }

Context& Shared() {
  static Context c = [] {
    Context c;
    // Lives for the whole run: the benchmarks share one context.
    c.gl = new TestGlContext(kWidth, kHeight);
    if (!c.gl->Ok()) return c;
    c.L = luaL_newstate();
    luaL_openlibs(c.L);
    luaopen_lgl(c.L);
    lua_pop(c.L, 1);
    // As in the engine: every member first asks whether the context is live.
    GlDataManager::GlInitAll();
    lgl::SetContextQuery(&GlDataManager::IsContextLive);
    lua_register(c.L, "noop", Noop);
    return c;
  }();
  return c;
}

// Loads a chunk once and runs it per iteration.
void RunLua(benchmark::State& state, const char* code, int items_per_run) {
  Context& c = Shared();
  if (!c.L) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  if (luaL_loadstring(c.L, code) != 0) {
    state.SkipWithError(lua_tostring(c.L, -1));
    return;
  }
  int ref = luaL_ref(c.L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(c.L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(c.L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(c.L, -1));
      lua_pop(c.L, 1);
      break;
    }
  }
  luaL_unref(c.L, LUA_REGISTRYINDEX, ref);
  glFinish();
  state.SetItemsProcessed(state.iterations() * items_per_run);
}

// Floors: the same Lua loops calling a C function that does nothing.
void BM_Floor_Noop2(benchmark::State& state) {
  RunLua(state, "local f, x, y = noop, 1.5, 2.5 for i = 1, 1000 do f(x, y) end", 1000);
}
void BM_Floor_Noop3(benchmark::State& state) {
  RunLua(state, "local f, r, g, b = noop, 0.1, 0.2, 0.3 for i = 1, 1000 do f(r, g, b) end", 1000);
}
void BM_Floor_Noop1(benchmark::State& state) {
  RunLua(state, "local f = noop for i = 1, 1000 do f('POINTS') f() end", 2000);
}
BENCHMARK(BM_Floor_Noop2);
BENCHMARK(BM_Floor_Noop3);
BENCHMARK(BM_Floor_Noop1);

// Through gl.
void BM_Lua_Vertex(benchmark::State& state) {
  RunLua(state,
         "local V, x, y = gl.Vertex, -5.5, -7.5 gl.Begin('POINTS') "
         "for i = 1, 1000 do V(x, y) end gl.End()",
         1000);
}
void BM_Lua_Color(benchmark::State& state) {
  RunLua(state, "local C, r, g, b = gl.Color, 0.1, 0.2, 0.3 for i = 1, 1000 do C(r, g, b) end", 1000);
}
void BM_Lua_BeginEnd(benchmark::State& state) {
  RunLua(state, "local B, E = gl.Begin, gl.End for i = 1, 1000 do B('POINTS') E() end", 2000);
}
BENCHMARK(BM_Lua_Vertex);
BENCHMARK(BM_Lua_Color);
BENCHMARK(BM_Lua_BeginEnd);

// The same OpenGL calls from C.
void BM_C_Vertex(benchmark::State& state) {
  if (!Shared().L) return state.SkipWithError("no OpenGL context");
  float x = -5.5f, y = -7.5f;
  for (auto _ : state) {
    glBegin(GL_POINTS);
    for (int i = 0; i < 1000; ++i) glVertex2f(x, y);
    glEnd();
    benchmark::DoNotOptimize(x);
  }
  glFinish();
  state.SetItemsProcessed(state.iterations() * 1000);
}
void BM_C_Color(benchmark::State& state) {
  if (!Shared().L) return state.SkipWithError("no OpenGL context");
  float r = 0.1f, g = 0.2f, b = 0.3f;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) glColor3f(r, g, b);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
void BM_C_BeginEnd(benchmark::State& state) {
  if (!Shared().L) return state.SkipWithError("no OpenGL context");
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      glBegin(GL_POINTS);
      glEnd();
    }
  }
  glFinish();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_C_Vertex);
BENCHMARK(BM_C_Color);
BENCHMARK(BM_C_BeginEnd);

// A frame of 2,000 filled 32x32 rectangles, one colour each, finished.
void BM_Lua_Rectangles2000_Quads(benchmark::State& state) {
  RunLua(state, R"(
    local C, B, V, E = gl.Color, gl.Begin, gl.Vertex, gl.End
    for i = 0, 1999 do
      local x, y = (i * 37) % 608, (i * 53) % 448
      C((i % 7) / 7, (i % 5) / 5, (i % 3) / 3)
      B("QUADS") V(x, y) V(x + 32, y) V(x + 32, y + 32) V(x, y + 32) E()
    end
    gl.Finish()
  )", 2000);
}
void BM_Lua_Rectangles2000_Rect(benchmark::State& state) {
  RunLua(state, R"(
    local C, R = gl.Color, gl.Rect
    for i = 0, 1999 do
      local x, y = (i * 37) % 608, (i * 53) % 448
      C((i % 7) / 7, (i % 5) / 5, (i % 3) / 3)
      R(x, y, x + 32, y + 32)
    end
    gl.Finish()
  )", 2000);
}
void BM_C_Rectangles2000_Quads(benchmark::State& state) {
  if (!Shared().L) return state.SkipWithError("no OpenGL context");
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      float x = float((i * 37) % 608), y = float((i * 53) % 448);
      glColor3f(float(i % 7) / 7, float(i % 5) / 5, float(i % 3) / 3);
      glBegin(GL_QUADS);
      glVertex2f(x, y);
      glVertex2f(x + 32, y);
      glVertex2f(x + 32, y + 32);
      glVertex2f(x, y + 32);
      glEnd();
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Lua_Rectangles2000_Quads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Rectangles2000_Rect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Rectangles2000_Quads)->Unit(benchmark::kMillisecond);

// Constant lookup by name: a binary search over the sorted table on the
// text itself, no allocation.
void BM_ConstantLookup(benchmark::State& state) {
  const char* names[] = {"TRIANGLES", "COLOR_BUFFER_BIT", "POST_COLOR_MATRIX_ALPHA_SCALE", "ZERO"};
  size_t k = 0;
  for (auto _ : state) {
    const char* name = names[k++ & 3];
    benchmark::DoNotOptimize(lgl::LookupConstant(name, std::char_traits<char>::length(name)));
  }
}
BENCHMARK(BM_ConstantLookup);

}  // namespace

BENCHMARK_MAIN();
