// The runtime half of the binding layer: object headers and type checks,
// overload dispatch, error messages, and the Lua side of a bound class.
//
// A class lives in one Lua state as a metatable, found in the registry under
// the address of its ClassInfo. The metatable holds the members table
// (methods as functions, property getters as light userdata pointing at
// their Overload in the accessor table) and the setters table, each
// inheriting its base's through __index, and __index, __newindex, __gc and
// __tostring. __index is the members table itself while
// the class and its bases have no properties, so a method call costs no C
// call for the lookup; otherwise a C closure looks the key up once and runs
// a getter when it finds one.
#include "trevik/bind.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_set>

#include "Orbo/Base.h"

namespace bind {

namespace {

// Random bits from the system, or from the clock and where things were
// placed when it has none to give.
uintptr_t DrawTagKey() {
  uintptr_t key = 0;
  try {
    std::random_device device;
    key = (static_cast<uintptr_t>(device()) << 32) ^ device();
  } catch (...) {
  }
  if (!key) {
    key = static_cast<uintptr_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          reinterpret_cast<uintptr_t>(&key);
  }
  return key;
}

}  // namespace

const uintptr_t kTagKey = DrawTagKey();

namespace detail {

namespace {

char gError[512];

const char kMembers[] = "__members";
const char kSetters[] = "__setters";
const char kClass[] = "__class";

// Upvalue 2 of every dispatch closure: tells ours from other C functions.
char gOverloadTag;

int Collect(lua_State* L);

// A number is shown with its value: a fraction or a value out of an integer
// parameter's range may be what kept it from matching.
void AddGivenType(lua_State* L, luaL_Buffer* b, int idx) {
  Object* o;
  if (IsObject(L, idx, &o)) {
    AddClassName(b, ClassOfTag(o->tag));
    if (!o->ptr) luaL_addstring(b, " (released)");
    return;
  }
  luaL_addstring(b, luaL_typename(L, idx));
  if (lua_type(L, idx) == LUA_TNUMBER) {
    char text[40];
    snprintf(text, sizeof(text), " %.14g", lua_tonumber(L, idx));
    luaL_addstring(b, text);
  }
}

// "bad arguments to 'f': given (number), expected (string) or ()"; for a
// property value (from > 0) "bad value for 'C.p': given string, expected number".
int RaiseNoMatch(lua_State* L, const Overload* items, size_t n, int from) {
  int given = lua_gettop(L);
  luaL_where(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addvalue(&b);
  luaL_addstring(&b, from == 0 ? "bad arguments to '" : "bad value for '");
  luaL_addstring(&b, items[0].name);
  luaL_addstring(&b, "': given ");
  if (from == 0) luaL_addchar(&b, '(');
  for (int i = from + 1; i <= given; ++i) {
    if (i > from + 1) luaL_addstring(&b, ", ");
    AddGivenType(L, &b, i);
  }
  if (from == 0) luaL_addchar(&b, ')');
  luaL_addstring(&b, ", expected ");
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) luaL_addstring(&b, " or ");
    items[i].describe(L, &b, from);
  }
  luaL_pushresult(&b);
  return lua_error(L);
}

int RaiseFailure(lua_State* L, const char* name) {
  return luaL_error(L, "%s: %s", name, gError);
}

// The error of an accessor's call that returned kFailed or kNoMatch.
int RaiseAccessorError(lua_State* L, const Overload& o, int r, bool setter) {
  if (r == kFailed) return RaiseFailure(L, o.name);
  if (setter) {
    lua_settop(L, 3);
    lua_remove(L, 2);  // (object, value)
  }
  lua_settop(L, o.nargs);
  return RaiseNoMatch(L, &o, 1, setter ? 1 : 0);
}

// Runs a getter (object at 1) or a setter (object at 1, key at 2, value at
// 3); values above them are left alone, the results go on top.
inline int CallAccessor(lua_State* L, const Overload& o, bool setter) {
  const int r = o.call(L, o);
  return r >= 0 ? r : RaiseAccessorError(L, o, r, setter);
}

// Property accessors of every state, made once per distinct accessor and
// never freed. A class's tables hold them as light userdata. The debug
// library reaches those tables (through the real metatable), so a script can
// put any value there; a userdata found in them is called only when it
// points at one of these slots, which no other value does. The check is
// arithmetic, so a property access costs no extra API call. (The upvalues of
// C functions, which hold the other descriptors, are out of the debug
// library's reach: Lua 5.1 refuses them.)
constexpr size_t kMaxAccessors = 1024;
Overload gAccessors[kMaxAccessors];
size_t gAccessorCount = 0;

bool SameAccessor(const Overload& a, const Overload& b) {
  return a.name == b.name && a.nargs == b.nargs && a.call == b.call &&
         a.describe == b.describe && memcmp(a.fn, b.fn, sizeof(a.fn)) == 0;
}

// The slot holding `o` (an equal one when it is already there).
Overload* InternAccessor(const Overload& o) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t i = 0; i < gAccessorCount; ++i)
    if (SameAccessor(gAccessors[i], o)) return &gAccessors[i];
  if (gAccessorCount == kMaxAccessors)
    FatalErrorf("bind: more than %zu property accessors ('%s')", kMaxAccessors, o.name);
  gAccessors[gAccessorCount] = o;
  return &gAccessors[gAccessorCount++];
}

// The accessor `p` points at, or null when it points anywhere else.
inline const Overload* AsAccessor(const void* p) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(gAccessors);
  if (offset >= sizeof(gAccessors) || offset % sizeof(Overload) != 0) return nullptr;
  return static_cast<const Overload*>(p);
}

// Pushes table[key] for the table at upvalue 1 and the key at 2: the
// table's own entries first, then, on a miss, those it inherits from the
// base class through its metatable. Returns the value when it is an
// accessor; a method is a function, anything else a script put there.
// Inlined: it is most of a property write.
inline __attribute__((always_inline)) const Overload* LookUp(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (const void* p = lua_touserdata(L, -1)) return AsAccessor(p);
  if (!lua_isnil(L, -1) || !lua_getmetatable(L, lua_upvalueindex(1))) return nullptr;
  lua_pop(L, 2);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  return AsAccessor(lua_touserdata(L, -1));
}

// __index of a class with properties: (object, key).
int Index(lua_State* L) {
  if (const Overload* get = LookUp(L)) return CallAccessor(L, *get, false);
  return 1;  // a method, or nil
}

// __index of a class with properties and no base class: nothing is
// inherited, so the key is looked up in place.
int IndexRoot(lua_State* L) {
  if (lua_gettop(L) != 2) return Index(L);
  lua_rawget(L, lua_upvalueindex(1));  // (object, value)
  const Overload* get = AsAccessor(lua_touserdata(L, -1));
  if (!get) return 1;  // a method, nil, or what a script put there
  return CallAccessor(L, *get, false);
}

// __newindex: (object, key, value).
int NewIndex(lua_State* L) {
  if (const Overload* set = LookUp(L)) return CallAccessor(L, *set, true);
  const ClassInfo* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  bool read_only = AsAccessor(lua_touserdata(L, -1)) != nullptr;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
  if (read_only) return luaL_error(L, "property '%s.%s' is read-only", info->name, key);
  return luaL_error(L, "class '%s' has no property '%s'", info->name, key);
}

int NoConstructor(lua_State* L) {
  const ClassInfo* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  return luaL_error(L, "class '%s' has no constructor", info->name);
}

int Collect(lua_State* L) {
  Object* o;
  if (!IsObject(L, 1, &o)) return 0;
  auto release = o->release;
  o->release = nullptr;
  if (release) release(o);
  o->ptr = nullptr;
  return 0;
}

// Method caches of objects of a class with CacheMethods. An object's first
// kProbation lookups are counted; then, if it mostly looked methods up, it
// gets a metatable of its own, a copy of the class's whose __index is the
// object's method table: the methods it has looked up, and under "__index"
// (the table is its own metatable) a C closure holding the object that looks
// up everything else as Index does. A cached method then costs a table
// lookup, a property one table miss more than without a cache (about 30% of
// a plain property read). Otherwise it gets the class's metatable without
// counting, which looks keys up exactly as a class without CacheMethods.
constexpr uint16_t kProbation = 8;
constexpr uint16_t kSettled = 0xffff;

// The object's method table's __index: (anything, key); upvalue 1 the
// members table, 2 the object, 3 its method table. What a script passes
// first is ignored: the object is the one the closure was made for.
int CachedObjectIndex(lua_State* L) {
  if (lua_gettop(L) != 2) lua_settop(L, 2);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_replace(L, 1);  // (object, key)
  if (const Overload* get = LookUp(L)) return CallAccessor(L, *get, false);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, lua_upvalueindex(3));
  }
  return 1;
}

// Pushes a new metatable for one object of `info`: the class's metamethods
// (__metatable included) with the value on top as __index, which it pops.
void PushObjectMetatable(lua_State* L, const ClassInfo* info) {
  const int index = lua_gettop(L);
  lua_createtable(L, 0, 8);
  const int own = lua_gettop(L);
  PushMetatable(L, info);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
    if (strcmp(key, kMembers) && strcmp(key, kSetters) && strcmp(key, kClass) &&
        strcmp(key, "__index")) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, own);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_pushvalue(L, index);
  lua_setfield(L, own, "__index");
  lua_replace(L, index);
}

// Ends the probation of the object at 1 (upvalues as IndexCounting's): a
// method cache of its own, holding the value on top when it is a method
// (its key at 2), or the class's metatable that counts nothing.
void Settle(lua_State* L, Object* o, const ClassInfo* info) {
  const bool cache = o->method_lookups * 3 > o->property_lookups * 2;
  o->method_lookups = o->property_lookups = kSettled;
  const int top = lua_gettop(L);
  if (!cache) {
    lua_pushvalue(L, lua_upvalueindex(3));
    if (!lua_istable(L, -1)) {  // made on first use, once the class is complete
      lua_pop(L, 1);
      lua_pushvalue(L, lua_upvalueindex(1));
      lua_pushcclosure(L, info->base ? &Index : &IndexRoot, 1);
      PushObjectMetatable(L, info);
      lua_pushvalue(L, -1);
      lua_replace(L, lua_upvalueindex(3));
    }
    lua_setmetatable(L, 1);
    return;
  }
  lua_createtable(L, 0, 4);
  const int methods = lua_gettop(L);
  if (lua_isfunction(L, top)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, top);
    lua_rawset(L, methods);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, methods);
  lua_pushcclosure(L, &CachedObjectIndex, 3);
  lua_setfield(L, methods, "__index");
  lua_pushvalue(L, methods);
  lua_setmetatable(L, methods);
  PushObjectMetatable(L, info);
  lua_setmetatable(L, 1);
  lua_settop(L, top);
}

// __index of a class with CacheMethods: (object, key), as Index, counting
// the object's lookups while it is on probation. Upvalue 1 the members
// table, 2 the class, 3 the class's metatable that counts nothing (once made).
int IndexCounting(lua_State* L) {
  if (lua_gettop(L) != 2) return Index(L);
  const Overload* get = LookUp(L);
  const ClassInfo* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  Object* o = ObjectMadeAs(L, 1, info);
  if (o && o->method_lookups != kSettled && (get || lua_isfunction(L, -1))) {
    ++(get ? o->property_lookups : o->method_lookups);
    if (o->method_lookups + o->property_lookups >= kProbation) Settle(L, o, info);
  }
  if (get) return CallAccessor(L, *get, false);
  return 1;
}

void PushIndexClosure(lua_State* L, int mt, const ClassInfo* info) {
  lua_getfield(L, mt, kMembers);
  if (!info->cache_methods) {
    lua_pushcclosure(L, info->base ? &Index : &IndexRoot, 1);
    return;
  }
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
  lua_pushboolean(L, 0);  // the metatable that counts nothing, made by Settle
  lua_pushcclosure(L, &IndexCounting, 3);
}

void PushAccessor(lua_State* L, const Overload& o) {
  lua_pushlightuserdata(L, InternAccessor(o));
}

}  // namespace

const char* Intern(const std::string& s) {
  // Never destroyed: names stay valid for Lua states closed during exit.
  static auto* names = new std::unordered_set<std::string>;
  return names->insert(s).first->c_str();
}

void SetError(const char* what) noexcept {
  snprintf(gError, sizeof(gError), "%s", what ? what : "(null)");
}

std::string& Scratch() {
  static std::string scratch;
  return scratch;
}

Object* NewObject(lua_State* L, const ClassInfo* cls, size_t extra) {
  Object* o = static_cast<Object*>(lua_newuserdata(L, sizeof(Object) + extra));
  o->ptr = nullptr;
  o->tag = TagOf(cls);
  o->release = nullptr;
  o->method_lookups = o->property_lookups = 0;
  PushMetatable(L, cls);
  if (!lua_istable(L, -1)) {
    luaL_error(L, "class '%s' is not registered in this state", cls->name ? cls->name : "?");
    return nullptr;
  }
  lua_setmetatable(L, -2);
  return o;
}

bool IsObject(lua_State* L, int idx, Object** out) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(Object)) return false;
  Object* o = static_cast<Object*>(lua_touserdata(L, idx));
  // The decoded tag is only a candidate until the registry knows it as a
  // class of this state; it is never dereferenced before.
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(ClassOfTag(o->tag)));
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool ours = lua_istable(L, -1);
  lua_pop(L, 1);
  if (ours) *out = o;
  return ours;
}

bool FetchClassSlow(lua_State* L, int idx, const ClassInfo* want, bool allow_nil, void** out) {
  *out = nullptr;
  Object* o;
  if (!IsObject(L, idx, &o)) return false;
  bool found;
  *out = Upcast(o, want, &found);
  return found && (*out || allow_nil);
}

// Follows the base chain from the object's class to `want`, converting the pointer.
void* Upcast(const Object* o, const ClassInfo* want, bool* found) {
  void* p = o->ptr;
  for (const ClassInfo* c = ClassOfTag(o->tag); c; c = c->base) {
    if (c == want) {
      *found = true;
      return p;
    }
    if (p && c->to_base) p = c->to_base(p);
  }
  *found = false;
  return nullptr;
}

namespace {

// Registry key of the metatable that marks an object's own environment
// table (a new userdata shares its creator's, usually the globals).
char gEnvMarkerKey;

void PushEnvMarker(lua_State* L) {
  lua_pushlightuserdata(L, &gEnvMarkerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, &gEnvMarkerKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Gives the object an environment table of its own and pushes it.
void NewOwnEnv(lua_State* L, int object) {
  lua_createtable(L, 1, 1);
  PushEnvMarker(L);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfenv(L, object);
}

// Pushes the object's own environment table, made on first use.
void PushOwnEnv(lua_State* L, int object) {
  lua_getfenv(L, object);
  if (lua_getmetatable(L, -1)) {
    PushEnvMarker(L);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (ours) return;
  }
  lua_pop(L, 1);
  NewOwnEnv(L, object);
}

int CallRaw(lua_State* L, const Overload& o) {
  lua_CFunction f;
  memcpy(&f, o.fn, sizeof(f));
  return f(L);
}

void DescribeRaw(lua_State*, luaL_Buffer* b, int from) {
  luaL_addstring(b, from == 0 ? "(object)" : "value");
}

}  // namespace

void KeepAlive(lua_State* L, int result, int owner) {
  if (owner < 0) owner = lua_gettop(L) + owner + 1;
  NewOwnEnv(L, result);  // a new result has none yet
  lua_pushvalue(L, owner);
  lua_rawseti(L, -2, 1);
  lua_pop(L, 1);
}

// A lone raw method, called straight away: checks the count, then runs.
int RawEntry(lua_State* L) {
  const Overload& self = *static_cast<const Overload*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_gettop(L) != self.nargs) return RaiseCallError(L, self, kWrongCount);
  return CallRaw(L, self);
}

Overload MakeRawAccessor(const char* name, lua_CFunction f, int nargs) {
  Overload o{};
  o.name = name;
  o.nargs = nargs;
  o.call = &CallRaw;
  o.describe = &DescribeRaw;
  o.entry = &RawEntry;
  static_assert(sizeof(f) <= sizeof(o.fn), "a function pointer fits");
  memcpy(o.fn, &f, sizeof(f));
  return o;
}

}  // namespace detail

void Keep(lua_State* L, int object, const char* key, int value) {
  const int top = lua_gettop(L);
  if (object < 0) object = top + object + 1;
  if (value < 0) value = top + value + 1;
  detail::PushOwnEnv(L, object);
  lua_pushstring(L, key);
  lua_pushvalue(L, value);
  lua_rawset(L, -3);
  lua_settop(L, top);
}

void PushKept(lua_State* L, int object, const char* key) {
  lua_getfenv(L, object);
  if (lua_getmetatable(L, -1)) {
    detail::PushEnvMarker(L);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (ours) {
      lua_pushstring(L, key);
      lua_rawget(L, -2);
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  lua_pushnil(L);
}

namespace detail {

void AddClassName(luaL_Buffer* b, const ClassInfo* cls) {
  luaL_addstring(b, cls->name ? cls->name : "unregistered class");
}

namespace {

const Overload* ItemsOf(const OverloadSet* set) {
  return reinterpret_cast<const Overload*>(set + 1);
}

}  // namespace

int RaiseCallError(lua_State* L, const Overload& o, int r) {
  if (r == kFailed) return RaiseFailure(L, o.name);
  if (r == kNoMatch) lua_settop(L, o.nargs);  // the values a check left
  return RaiseNoMatch(L, &o, 1, 0);
}

int Dispatch(lua_State* L) {
  const OverloadSet* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  const Overload* items = ItemsOf(set);
  const size_t n = set->count;
  const int given = lua_gettop(L);
  for (size_t i = 0; i < n; ++i) {
    const Overload& o = items[i];
    if (o.nargs != given) continue;
    const int r = o.call(L, o);
    if (r >= 0) return r;
    if (r == kFailed) return RaiseFailure(L, o.name);
    lua_settop(L, given);
  }
  return RaiseNoMatch(L, items, n, 0);
}

int ConstructDispatch(lua_State* L) {
  lua_remove(L, 1);  // the class table __call received
  return Dispatch(L);
}

void AddOverload(lua_State* L, int table, const char* key, const Overload& o,
                 lua_CFunction dispatcher) {
  const int top = lua_gettop(L);
  table = table > 0 ? table : top + table + 1;
  lua_pushstring(L, key);
  lua_rawget(L, table);
  const Overload* old = nullptr;
  size_t n = 0;
  const lua_CFunction f = lua_tocfunction(L, -1);
  if (f && lua_getupvalue(L, -1, 2)) {
    const bool ours = lua_touserdata(L, -1) == &gOverloadTag;
    lua_pop(L, 1);
    if (ours && lua_getupvalue(L, -1, 1)) {
      if (f == &Dispatch || f == &ConstructDispatch) {
        const OverloadSet* set = static_cast<const OverloadSet*>(lua_touserdata(L, -1));
        old = ItemsOf(set);
        n = set->count;
      } else {
        old = static_cast<const Overload*>(lua_touserdata(L, -1));
        n = 1;
      }
    }
  }
  if (n == 0 && dispatcher == &Dispatch) {
    // A lone function candidate is called without the dispatch loop; its
    // upvalue is the candidate alone.
    *static_cast<Overload*>(lua_newuserdata(L, sizeof(Overload))) = o;
    lua_pushlightuserdata(L, &gOverloadTag);
    lua_pushcclosure(L, o.entry, 2);
  } else {
    static_assert(sizeof(OverloadSet) % alignof(Overload) == 0, "candidates follow aligned");
    OverloadSet* set = static_cast<OverloadSet*>(
        lua_newuserdata(L, sizeof(OverloadSet) + (n + 1) * sizeof(Overload)));
    set->count = n + 1;
    Overload* items = const_cast<Overload*>(ItemsOf(set));
    if (n > 0) memcpy(static_cast<void*>(items), old, n * sizeof(Overload));
    items[n] = o;
    lua_pushlightuserdata(L, &gOverloadTag);
    lua_pushcclosure(L, dispatcher, 2);
  }
  lua_pushstring(L, key);
  lua_insert(L, -2);
  lua_rawset(L, table);
  lua_settop(L, top);
}

void PushMetatable(lua_State* L, const ClassInfo* info) {
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void PushClassTable(lua_State* L, const ClassInfo* info) {
  PushMetatable(L, info);
  lua_getfield(L, -1, kClass);
  lua_remove(L, -2);
}

namespace {

// debug.getfenv and debug.setfenv, refusing bound objects: through their
// environment a script could drop what an object keeps alive and reach
// freed memory through the object.
template <bool kSet>
int GuardedFenv(lua_State* L) {
  Object* o;
  if (IsObject(L, 1, &o)) {
    return luaL_error(L, kSet ? "'setfenv' cannot change the environment of a bound object"
                              : "'getfenv' cannot give the environment of a bound object");
  }
  return CallGuardedOriginal(L);
}

void GuardDebugLibrary(lua_State* L) {
  GuardLibraryFunction(L, "debug", "getfenv", &GuardedFenv<false>);
  GuardLibraryFunction(L, "debug", "setfenv", &GuardedFenv<true>);
}

}  // namespace

void RegisterClass(lua_State* L, int module, const char* name, ClassInfo* info,
                   const ClassInfo* base, void* (*to_base)(void*)) {
  const int top = lua_gettop(L);
  module = module > 0 ? module : top + module + 1;
  info->name = Intern(name);
  info->base = base;
  info->to_base = to_base;
  info->has_derived = false;
  info->cache_methods = false;
  GuardDebugLibrary(L);

  int base_mt = 0;
  if (base) {
    PushMetatable(L, base);
    if (!lua_istable(L, -1)) FatalErrorf("bind: the base class of '%s' is not registered", name);
    base_mt = lua_gettop(L);
    const_cast<ClassInfo*>(base)->has_derived = true;
  }

  lua_newtable(L);
  const int mt = lua_gettop(L);
  for (const char* key : {kMembers, kSetters}) {
    lua_newtable(L);
    if (base) {
      lua_newtable(L);
      lua_getfield(L, base_mt, key);
      lua_setfield(L, -2, "__index");
      lua_setmetatable(L, -2);
    }
    lua_setfield(L, mt, key);
  }
  lua_pushcfunction(L, &Collect);
  lua_setfield(L, mt, "__gc");

  bool base_has_properties = false;
  if (base) {
    lua_getfield(L, base_mt, "__index");
    base_has_properties = lua_isfunction(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, base_mt, "__tostring");
    lua_setfield(L, mt, "__tostring");
  }
  if (base_has_properties) PushIndexClosure(L, mt, info);
  else lua_getfield(L, mt, kMembers);
  lua_setfield(L, mt, "__index");

  lua_getfield(L, mt, kSetters);
  lua_getfield(L, mt, kMembers);
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, &NewIndex, 3);
  lua_setfield(L, mt, "__newindex");

  // The class table: constants and statics, called to construct.
  lua_newtable(L);
  const int cls = lua_gettop(L);
  lua_newtable(L);
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, &NoConstructor, 1);
  lua_setfield(L, -2, "__call");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, cls);
  lua_pushvalue(L, cls);
  lua_setfield(L, mt, kClass);
  // Scripts see the class table as the metatable; the real one stays out of reach.
  lua_pushvalue(L, cls);
  lua_setfield(L, mt, "__metatable");

  lua_pushlightuserdata(L, info);
  lua_pushvalue(L, mt);
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_pushvalue(L, cls);
  lua_setfield(L, module, name);
  lua_settop(L, top);
}

void AddMethod(lua_State* L, const ClassInfo* info, const char* key, const Overload& o) {
  PushMetatable(L, info);
  lua_getfield(L, -1, kMembers);
  AddOverload(L, -1, key, o, &Dispatch);
  lua_pop(L, 2);
}

void AddConstructor(lua_State* L, const ClassInfo* info, const Overload& o) {
  PushClassTable(L, info);
  lua_getmetatable(L, -1);
  AddOverload(L, -1, "__call", o, &ConstructDispatch);
  lua_pop(L, 2);
}

void AddProperty(lua_State* L, const ClassInfo* info, const char* key, const Overload* get,
                 const Overload* set) {
  // A derived class registered earlier would not see the getter through its
  // plain members table: register a class completely before its derived ones.
  if (info->has_derived)
    FatalErrorf("bind: property '%s.%s' added after a derived class was registered", info->name,
                key);
  const int top = lua_gettop(L);
  PushMetatable(L, info);
  const int mt = lua_gettop(L);
  if (get) {
    lua_getfield(L, mt, kMembers);
    PushAccessor(L, *get);
    lua_setfield(L, -2, key);
    lua_pop(L, 1);
  }
  if (set) {
    lua_getfield(L, mt, kSetters);
    PushAccessor(L, *set);
    lua_setfield(L, -2, key);
    lua_pop(L, 1);
  }
  lua_getfield(L, mt, "__index");
  if (!lua_isfunction(L, -1)) {
    PushIndexClosure(L, mt, info);
    lua_setfield(L, mt, "__index");
  }
  lua_settop(L, top);
}

void CacheMethods(lua_State* L, ClassInfo* info) {
  info->cache_methods = true;
  const int top = lua_gettop(L);
  PushMetatable(L, info);
  const int mt = lua_gettop(L);
  lua_getfield(L, mt, "__index");
  if (lua_isfunction(L, -1)) {  // properties: otherwise methods cost no C call already
    PushIndexClosure(L, mt, info);
    lua_setfield(L, mt, "__index");
  }
  lua_settop(L, top);
}

void SetToString(lua_State* L, const ClassInfo* info, const Overload& o) {
  PushMetatable(L, info);
  lua_pushnil(L);
  lua_setfield(L, -2, "__tostring");  // replaced, not overloaded
  AddOverload(L, -1, "__tostring", o, &Dispatch);
  lua_pop(L, 1);
}

}  // namespace detail

void GuardLibraryFunction(lua_State* L, const char* library, const char* name,
                          lua_CFunction guard) {
  lua_getglobal(L, library);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, name);
    // The upvalues of C functions are out of the debug library's reach, so
    // the original stays where only the guard finds it.
    if (lua_isfunction(L, -1) && lua_tocfunction(L, -1) != guard) {
      lua_pushcclosure(L, guard, 1);
      lua_setfield(L, -2, name);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

int CallGuardedOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

Module::Module(lua_State* L, const char* table) : L_(L), table_(table) {
  lua_getglobal(L_, table);
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 1);
    lua_newtable(L_);
    lua_pushvalue(L_, -1);
    lua_setglobal(L_, table);
  }
  lua_pop(L_, 1);
}

void Module::PushTable() {
  if (table_.empty()) {
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    return;
  }
  lua_getglobal(L_, table_.c_str());
  if (!lua_istable(L_, -1)) FatalErrorf("bind: the global '%s' is no longer a table", table_.c_str());
}

const char* Module::QualifiedName(const char* name) const {
  return detail::Intern(table_.empty() ? std::string(name) : table_ + "." + name);
}

Module& Module::Raw(const char* name, lua_CFunction f) {
  PushTable();
  lua_pushcfunction(L_, f);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
  return *this;
}

Module& Module::Constant(const char* name, lua_Number value) {
  PushTable();
  lua_pushnumber(L_, value);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
  return *this;
}

}  // namespace bind
