// The physics workload through the `b2` module against Box2D driven from C++
// in the same run: n dynamic boxes (0.5 m, density 1, friction 0.6, angle up
// to 0.5 rad) dropped in 40 columns 0.6 m apart onto a static ground 100 m
// wide, gravity 10, 600 steps of 1/60 s with 8 velocity and 3 position
// iterations. Each size runs both sides three times, alternating, and keeps
// the fastest build and stepping of each.
//
// Counters: build and step milliseconds of each side and their ratios
// (Lua / C++), the peak heap in use above the empty state (glibc's count,
// sampled after building and every 10 steps) and its ratio, and the
// difference of the two scenes' summed heights at the end (0: the same scene).
#include <malloc.h>

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "trevik/box2d.h"

namespace {

constexpr int kSteps = 600;
constexpr int kSample = 10;  // steps between heap samples

const char kScript[] = R"(
function build(n)
  local w = b2.World(b2.Vec2(0, -10), true)
  local gd = b2.BodyDef() gd.position.y = -0.5
  local gs = b2.PolygonShape() gs:SetAsBox(50, 0.5)
  w:CreateBody(gd):CreateFixture(gs)
  local def = b2.BodyDef() def.type = b2.BodyDef.dynamicBody
  local at = def.position
  local shape = b2.PolygonShape()
  local fd = b2.FixtureDef() fd.shape = shape fd.density = 1 fd.friction = 0.6
  local centre = b2.Vec2(0, 0)
  local floor = math.floor
  local bodies = {}
  for i = 0, n - 1 do
    at.x = (i % 40 - 19.5) * 0.6
    at.y = 1 + floor(i / 40) * 0.6
    shape:SetAsBox(0.25, 0.25, centre, 0.5 * ((i * 7919) % 1000) / 1000)
    local b = w:CreateBody(def)
    b:CreateFixture(fd)
    bodies[i + 1] = b
  end
  world, handles = w, bodies
end
function step(steps) local w = world for i = 1, steps do w:Step(1 / 60, 8, 3) end end
function height()
  local sum = 0
  for _, b in ipairs(handles) do sum = sum + b.position.y end
  return sum
end
)";

size_t HeapInUse() { return mallinfo2().uordblks; }

// This thread's processor time in milliseconds: steadier than the wall clock
// on a shared machine.
double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figures {
  double build_ms = 0, step_ms = 0, peak_bytes = 0, height = 0;
};

// One side's run: build, then step in chunks, sampling the heap.
template <class Side>
Figures Measure(int n) {
  Side side;
  const size_t base = HeapInUse();
  size_t peak = 0;
  Figures f;
  double t0 = CpuMs();
  side.Build(n);
  f.build_ms = CpuMs() - t0;
  peak = std::max(peak, HeapInUse() - base);
  for (int done = 0; done < kSteps; done += kSample) {
    t0 = CpuMs();
    side.Step(kSample);
    f.step_ms += CpuMs() - t0;
    peak = std::max(peak, HeapInUse() - base);
  }
  f.peak_bytes = static_cast<double>(peak);
  f.height = side.Height();
  return f;
}

class CppSide {
 public:
  void Build(int n) {
    world_ = std::make_unique<b2World>(b2Vec2(0, -10));
    world_->SetAllowSleeping(true);
    b2BodyDef gd;
    gd.position.y = -0.5f;
    b2PolygonShape gs;
    gs.SetAsBox(50, 0.5f);
    world_->CreateBody(&gd)->CreateFixture(&gs, 0.0f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2PolygonShape shape;
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1;
    fd.friction = 0.6f;
    bodies_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      def.position.x = static_cast<float>((i % 40 - 19.5) * 0.6);
      def.position.y = static_cast<float>(1 + (i / 40) * 0.6);
      shape.SetAsBox(0.25f, 0.25f, b2Vec2(0, 0),
                     static_cast<float>(0.5 * ((i * 7919) % 1000) / 1000));
      b2Body* b = world_->CreateBody(&def);
      b->CreateFixture(&fd);
      bodies_.push_back(b);
    }
  }
  void Step(int steps) {
    for (int i = 0; i < steps; ++i) world_->Step(1.0f / 60, 8, 3);
  }
  double Height() const {
    double sum = 0;
    for (const b2Body* b : bodies_) sum += b->GetPosition().y;
    return sum;
  }

 private:
  std::unique_ptr<b2World> world_;
  std::vector<b2Body*> bodies_;
};

class LuaSide {
 public:
  LuaSide() {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    trevik_box2d_init(L_);
    luaL_dostring(L_, kScript);
    lua_gc(L_, LUA_GCCOLLECT, 0);
  }
  ~LuaSide() { lua_close(L_); }
  void Build(int n) { Call("build", n); }
  void Step(int steps) { Call("step", steps); }
  double Height() {
    lua_getglobal(L_, "height");
    lua_call(L_, 0, 1);
    double h = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return h;
  }

 private:
  void Call(const char* name, int arg) {
    lua_getglobal(L_, name);
    lua_pushnumber(L_, arg);
    lua_call(L_, 1, 0);
  }
  lua_State* L_;
};

void BM_Boxes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Figures cpp, lua;
  cpp.build_ms = cpp.step_ms = lua.build_ms = lua.step_ms = 1e300;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      Figures c = Measure<CppSide>(n);
      Figures l = Measure<LuaSide>(n);
      cpp.build_ms = std::min(cpp.build_ms, c.build_ms);
      cpp.step_ms = std::min(cpp.step_ms, c.step_ms);
      lua.build_ms = std::min(lua.build_ms, l.build_ms);
      lua.step_ms = std::min(lua.step_ms, l.step_ms);
      cpp.peak_bytes = std::max(cpp.peak_bytes, c.peak_bytes);
      lua.peak_bytes = std::max(lua.peak_bytes, l.peak_bytes);
      cpp.height = c.height;
      lua.height = l.height;
    }
  }
  state.counters["cpp_build_ms"] = cpp.build_ms;
  state.counters["lua_build_ms"] = lua.build_ms;
  state.counters["build_ratio"] = lua.build_ms / cpp.build_ms;
  state.counters["cpp_step_ms"] = cpp.step_ms;
  state.counters["lua_step_ms"] = lua.step_ms;
  state.counters["step_ratio"] = lua.step_ms / cpp.step_ms;
  state.counters["cpp_peak_kb"] = cpp.peak_bytes / 1024;
  state.counters["lua_peak_kb"] = lua.peak_bytes / 1024;
  state.counters["memory_ratio"] = lua.peak_bytes / cpp.peak_bytes;
  state.counters["height_diff"] = lua.height - cpp.height;
}

// Building alone, repeated: the steadier figure for the build ratio.
template <class Side>
void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      Side side;
      state.ResumeTiming();
      side.Build(n);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK_TEMPLATE(BM_Build, CppSide)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Build, LuaSide)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Boxes)->Arg(100)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
