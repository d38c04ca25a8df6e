// What a script pays to ask for the window's size: GetScreenX and
// GetScreenY as the engine registers them, with the window open (1024x768),
// against an empty loop, a hand-written lua_CFunction that does nothing and
// math.abs in the same Lua state. Each benchmark runs one Lua loop of 10
// million calls; the counter ns_per_call includes the loop. Needs a display:
// run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.
#include <benchmark/benchmark.h>

#include <string>

#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"
#include "trevik/bind.h"
#include "trevik/core.h"
#include "trevik/core_api.h"

namespace {

constexpr int kCalls = 10000000;
constexpr int kWidth = 1024, kHeight = 768;

int RawNoop(lua_State*) { return 0; }

bool OpenWindow() {
  static bool ok = [] {
    System::Init();
    OrboWindowSettings settings;
    settings.is_resizable = true;
    settings.min_aspect_ratio = float(kWidth) / kHeight;
    settings.min_inverse_aspect_ratio = float(kHeight) / kWidth;
    if (!window()->Create(kWidth, kHeight, false, settings)) return false;
    // As the engine's start-up does once the window exists.
    phys_screenx = kWidth;
    phys_screeny = kHeight;
    screen_width = window()->GetWidth();
    screen_height = window()->GetHeight();
    return true;
  }();
  return ok;
}

// Runs `for i = 1, kCalls do <body> end` in a state holding the engine's
// functions.
void Run(benchmark::State& state, const char* setup, const char* body) {
  if (!OpenWindow()) {
    state.SkipWithError("no window (run under xvfb-run)");
    return;
  }
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  register_engine_api(L);
  bind::Module(L).Raw("raw_noop", &RawNoop);
  std::string code =
      std::string(setup) + " return function(n) for i = 1, n do " + body + " end end";
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_pushnumber(L, kCalls);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(kCalls) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_close(L);
}

void BM_EmptyLoop(benchmark::State& state) { Run(state, "", ""); }
void BM_RawNoop(benchmark::State& state) { Run(state, "local f = raw_noop", "f()"); }
void BM_MathAbs(benchmark::State& state) { Run(state, "local f = math.abs", "f(i)"); }
void BM_GetScreenX(benchmark::State& state) { Run(state, "local f = GetScreenX", "f()"); }
void BM_GetScreenY(benchmark::State& state) { Run(state, "local f = GetScreenY", "f()"); }

#define SCREEN_BENCH(f) BENCHMARK(f)->Iterations(3)->Unit(benchmark::kMillisecond)
SCREEN_BENCH(BM_EmptyLoop);
SCREEN_BENCH(BM_RawNoop);
SCREEN_BENCH(BM_MathAbs);
SCREEN_BENCH(BM_GetScreenX);
SCREEN_BENCH(BM_GetScreenY);

}  // namespace

BENCHMARK_MAIN();
