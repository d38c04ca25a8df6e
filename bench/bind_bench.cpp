// Cost of a script call through the binding layer, against a plain
// lua_CFunction as the floor: each benchmark runs one Lua loop of 10 million
// calls. Counters: ns per call, and Lua and C++ heap allocations per call.
// The Raw* cases are hand-written lua_CFunctions doing the same work.
// The replaced operator new below pairs malloc with free; GCC cannot see that
// every delete in the program reaches the replacement too.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "trevik/bind.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

long gNews = 0;
long gLuaAllocs = 0;

}  // namespace

void* operator new(size_t n) {
  ++gNews;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// 10 million; BIND_BENCH_CALLS overrides it (for runs under valgrind).
int Calls() {
  static const int calls = getenv("BIND_BENCH_CALLS") ? atoi(getenv("BIND_BENCH_CALLS")) : 10000000;
  return calls;
}

void* CountingAlloc(void*, void* ptr, size_t osize, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  if (nsize > osize) ++gLuaAllocs;
  return std::realloc(ptr, nsize);
}

struct Thing {
  float x = 0;
  void Noop() {}
};
struct Other {};
struct Cached {
  float x = 0;
  void Noop() {}
};

void BoundNoop() {}
void BoundArgs(double, bool, const Thing&) {}
int RawNoop(lua_State*) { return 0; }

// A raw userdata whose metatable's __index is a plain table of raw functions:
// the floor for a method call.
int RawMethodNoop(lua_State*) { return 0; }

// The same three arguments checked by hand, the way a plain C binding would.
int RawArgs(lua_State* L) {
  luaL_checknumber(L, 1);
  luaL_checktype(L, 2, LUA_TBOOLEAN);
  luaL_checkudata(L, 3, "RawThing");
  return 0;
}

// __index and __newindex as plain C functions: the floor for a property.
int RawGet(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}
int RawSet(lua_State*) { return 0; }

class Bench {
 public:
  Bench() {
    L = lua_newstate(&CountingAlloc, nullptr);
    luaL_openlibs(L);
    bind::Module g(L);
    g.Raw("raw_noop", &RawNoop)
        .Function("noop", &BoundNoop)
        .Function("args", &BoundArgs);
    g.Class<Thing>("Thing").Constructor<>().Method("Noop", &Thing::Noop).Property("x", &Thing::x);
    g.Class<Cached>("Cached")
        .CacheMethods()
        .Constructor<>()
        .Method("Noop", &Cached::Noop)
        .Property("x", &Cached::x);
    g.Class<Other>("Other").Constructor<>().Method("Noop", +[](Other&) {});
    lua_newuserdata(L, 8);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, &RawMethodNoop);
    lua_setfield(L, -2, "Noop");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw_object");
    lua_newuserdata(L, 8);
    lua_newtable(L);
    lua_pushcfunction(L, &RawGet);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &RawSet);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw_props");
    lua_pushcfunction(L, &RawArgs);
    lua_setglobal(L, "raw_args");
    lua_newuserdata(L, 8);
    luaL_newmetatable(L, "RawThing");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw_thing");
  }
  ~Bench() { lua_close(L); }

  // Compiles `body` as the inside of `for i = 1, n do ... end` with `setup` before it.
  void Run(benchmark::State& state, const char* setup, const char* body) {
    std::string code = std::string(setup) + " return function(n) for i = 1, n do " + body + " end end";
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    long news = 0, lua_allocs = 0;
    for (auto _ : state) {
      lua_pushvalue(L, -1);
      lua_pushnumber(L, Calls());
      long n0 = gNews, l0 = gLuaAllocs;
      if (lua_pcall(L, 1, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
      }
      news += gNews - n0;
      lua_allocs += gLuaAllocs - l0;
    }
    lua_pop(L, 1);
    double calls = static_cast<double>(Calls()) * state.iterations();
    state.counters["ns_per_call"] = benchmark::Counter(
        calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["lua_allocs_per_call"] = lua_allocs / calls;
    state.counters["new_per_call"] = news / calls;
  }

  lua_State* L;
};

void BM_EmptyLoop(benchmark::State& state) {
  Bench().Run(state, "", "");
}
void BM_RawFunction(benchmark::State& state) {
  Bench().Run(state, "local f = raw_noop", "f()");
}
void BM_BoundFunction(benchmark::State& state) {
  Bench().Run(state, "local f = noop", "f()");
}
void BM_RawFunctionArgs(benchmark::State& state) {
  Bench().Run(state, "local f, t = raw_args, raw_thing", "f(i, true, t)");
}
void BM_BoundFunctionArgs(benchmark::State& state) {
  Bench().Run(state, "local f, t = args, Thing()", "f(i, true, t)");
}
void BM_RawMethod(benchmark::State& state) {
  Bench().Run(state, "local o = raw_object", "o:Noop()");
}
void BM_BoundMethod(benchmark::State& state) {
  Bench().Run(state, "local o = Other()", "o:Noop()");
}
void BM_BoundMethodWithProperties(benchmark::State& state) {
  Bench().Run(state, "local o = Thing()", "o:Noop()");
}
void BM_BoundMethodWithPropertiesCached(benchmark::State& state) {
  Bench().Run(state, "local o = Cached()", "o:Noop()");
}
// Properties of a class with CacheMethods: of an object that reads them (it
// goes on without a cache), and of one that cached its methods first (the
// lookup misses its method table before the property is found).
void BM_PropertyGetNotCaching(benchmark::State& state) {
  Bench().Run(state, "local o = Cached()", "local v = o.x");
}
void BM_PropertyGetMethodsCached(benchmark::State& state) {
  Bench().Run(state, "local o = Cached() for i = 1, 8 do o:Noop() end", "local v = o.x");
}
void BM_RawPropertyGet(benchmark::State& state) {
  Bench().Run(state, "local o = raw_props", "local v = o.x");
}
void BM_RawPropertySet(benchmark::State& state) {
  Bench().Run(state, "local o = raw_props", "o.x = i");
}
void BM_PropertyGet(benchmark::State& state) {
  Bench().Run(state, "local o = Thing()", "local v = o.x");
}
void BM_PropertySet(benchmark::State& state) {
  Bench().Run(state, "local o = Thing()", "o.x = i");
}

#define BIND_BENCH(f) BENCHMARK(f)->Iterations(1)->Unit(benchmark::kMillisecond)
BIND_BENCH(BM_EmptyLoop);
BIND_BENCH(BM_RawFunction);
BIND_BENCH(BM_BoundFunction);
BIND_BENCH(BM_RawFunctionArgs);
BIND_BENCH(BM_BoundFunctionArgs);
BIND_BENCH(BM_RawMethod);
BIND_BENCH(BM_BoundMethod);
BIND_BENCH(BM_BoundMethodWithProperties);
BIND_BENCH(BM_BoundMethodWithPropertiesCached);
BIND_BENCH(BM_RawPropertyGet);
BIND_BENCH(BM_PropertyGet);
BIND_BENCH(BM_PropertyGetNotCaching);
BIND_BENCH(BM_PropertyGetMethodsCached);
BIND_BENCH(BM_RawPropertySet);
BIND_BENCH(BM_PropertySet);

}  // namespace

BENCHMARK_MAIN();
