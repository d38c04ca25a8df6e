// The physics workload through the `b2` module against Box2D driven from C++
// in the same run: n dynamic boxes (0.5 m, density 1, friction 0.6, angle up
// to 0.5 rad) dropped in 40 columns 0.6 m apart onto a static ground 100 m
// wide, gravity 10, 600 steps of 1/60 s with 8 velocity and 3 position
// iterations. Times are this thread's processor time.
//
// BM_Boxes counters: build (fastest of four) and step milliseconds of each
// side and their ratios (Lua / C++), the peak heap in use above the empty
// side (glibc's count, sampled after building and every 10 steps) and its
// ratio, and the difference of the two scenes' summed heights at the end (0:
// the same scene). BM_Build repeats building alone, the steadier build figure.
//
// On the same pile (500 boxes): BM_Listener steps it with a contact listener
// on each side that counts BeginContact and reads each new contact's world
// normal; BM_RayCasts casts 1,000 rays a frame down through the settled pile,
// each callback clipping the ray to its hit; BM_ApplyForce times 10,000
// Body:ApplyForceToCenter calls (as methods, and through the function kept
// in a local) against as many calls of a bound no-op function, the cheapest
// engine call (bind_bench's BoundFunction).
#include <malloc.h>

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "trevik/bind.h"
#include "trevik/box2d.h"

namespace {

// The timed sides stay separate functions, so that a profile (callgrind)
// gives each its own inclusive count.
#define NOINLINE __attribute__((noinline))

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
function listen()
  begins, normal_sum = 0, 0
  world:SetContactListener({BeginContact = function(c)
    begins = begins + 1
    normal_sum = normal_sum + c:GetWorldManifold().normal.y
  end})
end
function rays(count)
  local w, V = world, b2.Vec2
  local p1, p2 = V(0, 30), V(0, -5)
  local hits, fraction_sum = 0, 0
  local best
  local function clip(f, p, n, fraction) best = fraction return fraction end
  for i = 0, count - 1 do
    local x = (i % 100 - 49.5) * 0.24
    p1.x, p2.x = x, x
    best = nil
    w:RayCast(p1, p2, clip)
    if best then hits = hits + 1 fraction_sum = fraction_sum + best end
  end
  return hits, fraction_sum
end
function push(calls)
  local f, hs, n = b2.Vec2(0, 1), handles, #handles
  for r = 1, calls / n do
    for i = 1, n do hs[i]:ApplyForceToCenter(f) end
  end
end
function push_cached(calls)
  local f, hs, n = b2.Vec2(0, 1), handles, #handles
  local apply = hs[1].ApplyForceToCenter
  for r = 1, calls / n do
    for i = 1, n do apply(hs[i], f) end
  end
end
function noops(calls)
  local f = bench_noop
  for i = 1, calls do f() end
end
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

// Peak heap in use above the empty side while it builds the scene and steps
// it through, sampled after building and every kSample steps.
template <class Side>
double PeakBytes(int n) {
  Side side;
  const size_t base = HeapInUse();
  side.Build(n);
  size_t peak = HeapInUse() - base;
  for (int done = 0; done < kSteps; done += kSample) {
    side.Step(kSample);
    peak = std::max(peak, HeapInUse() - base);
  }
  return static_cast<double>(peak);
}

template <class Side>
double BuildMs(Side& side, int n) {
  const double t0 = CpuMs();
  side.Build(n);
  return CpuMs() - t0;
}

// The C++ listener the Lua one is measured against.
class CountingListener : public b2ContactListener {
 public:
  void BeginContact(b2Contact* contact) override {
    ++begins;
    b2WorldManifold m;
    contact->GetWorldManifold(&m);
    normal_sum += m.normal.y;
  }
  int begins = 0;
  double normal_sum = 0;
};

// Keeps the nearest hit of a ray.
class ClipToHit : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override {
    ++reports;
    best = fraction;
    return fraction;
  }
  float best = -1;
  int reports = 0;
};

class CppSide {
 public:
  void Listen() { world_->SetContactListener(&listener_); }
  long Reports() const { return reports_; }
  int Begins() const { return listener_.begins; }
  // Casts `count` rays as the Lua side does; returns the hits.
  NOINLINE int Rays(int count, double* fraction_sum) {
    int hits = 0;
    *fraction_sum = 0;
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>((i % 100 - 49.5) * 0.24);
      ClipToHit clip;
      world_->RayCast(&clip, b2Vec2(x, 30), b2Vec2(x, -5));
      reports_ += clip.reports;
      if (clip.best >= 0) {
        ++hits;
        *fraction_sum += clip.best;
      }
    }
    return hits;
  }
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
  CountingListener listener_;
  long reports_ = 0;
};

void BenchNoop() {}

class LuaSide {
 public:
  LuaSide() {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    trevik_box2d_init(L_);
    bind::Module(L_).Function("bench_noop", &BenchNoop);
    luaL_dostring(L_, kScript);
    lua_gc(L_, LUA_GCCOLLECT, 0);
  }
  ~LuaSide() { lua_close(L_); }
  void Build(int n) { Call("build", n); }
  void Step(int steps) { Call("step", steps); }
  void Listen() { Call("listen", 0); }
  int Begins() { return static_cast<int>(Global("begins")); }
  NOINLINE int Rays(int count, double* fraction_sum) {
    lua_getglobal(L_, "rays");
    lua_pushnumber(L_, count);
    lua_call(L_, 1, 2);
    const int hits = static_cast<int>(lua_tonumber(L_, -2));
    *fraction_sum = lua_tonumber(L_, -1);
    lua_pop(L_, 2);
    return hits;
  }
  NOINLINE void Push(int calls) { Call("push", calls); }
  NOINLINE void PushCached(int calls) { Call("push_cached", calls); }
  NOINLINE void Noops(int calls) { Call("noops", calls); }
  double Height() {
    lua_getglobal(L_, "height");
    lua_call(L_, 0, 1);
    double h = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return h;
  }

 private:
  double Global(const char* name) {
    lua_getglobal(L_, name);
    const double v = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return v;
  }
  void Call(const char* name, int arg) {
    lua_getglobal(L_, name);
    lua_pushnumber(L_, arg);
    lua_call(L_, 1, 0);
  }
  lua_State* L_;
};

// Both sides in one run. Timing alternates between them (builds in turn,
// then steps in chunks of kSample) so that a busy machine slows both alike;
// memory is measured with each side alone.
void BM_Boxes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double cpp_build = 1e300, lua_build = 1e300, cpp_step = 0, lua_step = 0;
  double cpp_peak = 0, lua_peak = 0, height_diff = 0;
  for (auto _ : state) {
    cpp_peak = PeakBytes<CppSide>(n);
    lua_peak = PeakBytes<LuaSide>(n);
    for (int round = 0; round < 4; ++round) {
      CppSide c;
      LuaSide l;
      cpp_build = std::min(cpp_build, BuildMs(c, n));
      lua_build = std::min(lua_build, BuildMs(l, n));
    }
    CppSide cpp;
    LuaSide lua;
    cpp.Build(n);
    lua.Build(n);
    for (int done = 0; done < kSteps; done += kSample) {
      double t0 = CpuMs();
      cpp.Step(kSample);
      cpp_step += CpuMs() - t0;
      t0 = CpuMs();
      lua.Step(kSample);
      lua_step += CpuMs() - t0;
    }
    height_diff = lua.Height() - cpp.Height();
  }
  state.counters["cpp_build_ms"] = cpp_build;
  state.counters["lua_build_ms"] = lua_build;
  state.counters["build_ratio"] = lua_build / cpp_build;
  state.counters["cpp_step_ms"] = cpp_step;
  state.counters["lua_step_ms"] = lua_step;
  state.counters["step_ratio"] = lua_step / cpp_step;
  state.counters["cpp_peak_kb"] = cpp_peak / 1024;
  state.counters["lua_peak_kb"] = lua_peak / 1024;
  state.counters["memory_ratio"] = lua_peak / cpp_peak;
  state.counters["height_diff"] = height_diff;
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

// 600 steps of the pile with a listener on each side, alternating chunks.
void BM_Listener(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double cpp_step = 0, lua_step = 0;
  int cpp_begins = 0, lua_begins = 0;
  for (auto _ : state) {
    CppSide cpp;
    LuaSide lua;
    cpp.Build(n);
    lua.Build(n);
    cpp.Listen();
    lua.Listen();
    for (int done = 0; done < kSteps; done += kSample) {
      double t0 = CpuMs();
      cpp.Step(kSample);
      cpp_step += CpuMs() - t0;
      t0 = CpuMs();
      lua.Step(kSample);
      lua_step += CpuMs() - t0;
    }
    cpp_begins = cpp.Begins();
    lua_begins = lua.Begins();
  }
  state.counters["cpp_step_ms"] = cpp_step;
  state.counters["lua_step_ms"] = lua_step;
  state.counters["step_ratio"] = lua_step / cpp_step;
  state.counters["cpp_begins"] = cpp_begins;
  state.counters["lua_begins"] = lua_begins;
}

// 1,000 rays a frame through the settled pile, 60 frames, alternating.
void BM_RayCasts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int kRays = 1000, kFrames = 60;
  double cpp_ms = 0, lua_ms = 0, cpp_sum = 0, lua_sum = 0;
  int cpp_hits = 0, lua_hits = 0;
  long reports = 0;
  for (auto _ : state) {
    CppSide cpp;
    LuaSide lua;
    cpp.Build(n);
    lua.Build(n);
    cpp.Step(120);
    lua.Step(120);
    for (int frame = 0; frame < kFrames; ++frame) {
      double t0 = CpuMs();
      cpp_hits = cpp.Rays(kRays, &cpp_sum);
      cpp_ms += CpuMs() - t0;
      t0 = CpuMs();
      lua_hits = lua.Rays(kRays, &lua_sum);
      lua_ms += CpuMs() - t0;
    }
    reports = cpp.Reports();
  }
  state.counters["cpp_frame_ms"] = cpp_ms / kFrames;
  state.counters["lua_frame_ms"] = lua_ms / kFrames;
  state.counters["ratio"] = lua_ms / cpp_ms;
  state.counters["cpp_hits"] = cpp_hits;
  state.counters["lua_hits"] = lua_hits;
  state.counters["fraction_diff"] = lua_sum - cpp_sum;
  state.counters["reports_per_ray"] = static_cast<double>(reports) / (kRays * kFrames);
}

// 10,000 ApplyForceToCenter calls against 10,000 calls of a bound no-op,
// 100 rounds each, alternating.
void BM_ApplyForce(benchmark::State& state) {
  constexpr int kCalls = 10000, kRounds = 200;
  double force_ms = 0, cached_ms = 0, noop_ms = 0;
  for (auto _ : state) {
    LuaSide lua;
    lua.Build(500);
    for (int round = 0; round < kRounds; ++round) {
      double t0 = CpuMs();
      lua.Push(kCalls);
      force_ms += CpuMs() - t0;
      t0 = CpuMs();
      lua.PushCached(kCalls);
      cached_ms += CpuMs() - t0;
      t0 = CpuMs();
      lua.Noops(kCalls);
      noop_ms += CpuMs() - t0;
    }
  }
  state.counters["force_ns"] = force_ms * 1e6 / (kCalls * kRounds);
  state.counters["noop_ns"] = noop_ms * 1e6 / (kCalls * kRounds);
  state.counters["cached_ns"] = cached_ms * 1e6 / (kCalls * kRounds);
  state.counters["ratio"] = force_ms / noop_ms;
  state.counters["cached_ratio"] = cached_ms / noop_ms;
}

BENCHMARK(BM_Listener)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayCasts)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyForce)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boxes)->Arg(100)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
