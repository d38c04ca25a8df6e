// The binding layer: registers C++ functions and classes into a Lua 5.1 state.
//
// Uses only the Lua 5.1 C API. Every script call into the engine goes through
// it, so the common path (numbers, booleans, bound objects) allocates nothing.
//
//   bind::Module g(L);                          // the globals; bind::Module(L, "b2") for a table
//   g.Function("GetScreenX", &GetScreenX);      // repeat a name to add an overload
//   g.Raw("debugstack_annotated", &fn);         // a lua_CFunction, registered as it is
//   g.Class<Vec>("Vec")                         // the global "Vec" is the class table
//       .Constructor<>()                        // Vec(); overloads by repeating
//       .Constructor<double, double>()          // Vec(x, y)
//       .Method("Length", &Vec::Length)
//       .Property("x", &Vec::x)                 // data member, read-write
//       .Property("len", &Vec::Length, &Vec::SetLength)
//       .ReadOnly("area", &Area)                // getter: member function or R f(T&)
//       .Constant("kZero", 0)                   // Vec.kZero
//       .RawProperty("owner", &GetOwner, &SetOwner)  // lua_CFunctions, e.g. with Keep/PushKept
//       .ToString(&VecText);                    // __tostring: std::string f(const Vec&)
//   g.Class<Square, Shape>("Square");           // single inheritance: a Square passes as a Shape
//   g.Class<Frame>("Frame_Make").Held<Queue<Frame>>().Constructor<std::string>();
//
// Ownership of a bound object (the header `Object` at the start of its userdata):
//   - constructed by a class's Constructor: stored by value inside the userdata,
//     or, after Held<H>(), made with new and owned by a holder H in the userdata;
//   - returned by value: copied (moved) into the userdata;
//   - returned as T& or T*: a reference Lua does not own (policy Borrow, the default);
//     KeepOwner makes the result keep argument 1 (the owner) alive;
//   - returned as T* with Adopt, or as std::unique_ptr<T>: Lua owns it and deletes it;
//   - returned as T* with HeldBy<H>: held by a holder H.
// A holder H is constructible from T*, gives the pointer through get() (or an
// ADL get_pointer(h)), and its destructor applies its release policy; it runs
// once, when the object is collected or the state is closed.
//
// Arguments: numbers for arithmetic parameters (integers truncate; a number
// that is not finite or does not fit the integer type does not match), booleans
// for bool, strings for const char* and std::string, bound objects for class
// parameters (T, T&, const T&, T*); nil passes as a null T*. A lua_State*
// parameter receives the state and takes no Lua argument. Results: the same
// kinds, plus std::tuple of plain values for several results.
//
// Overloads are chosen by exact argument count, then by checking each
// candidate's arguments in registration order; the first match wins. No match
// raises one Lua error naming the function, the given types and the expected
// signatures. An exception thrown by a bound function becomes a Lua error
// "<name>: <what>" raised after the exception is gone; conversions run before
// anything with a destructor is alive, so no Lua error unwinds a C++ object.
// A bound function that raises Lua errors itself must take only trivially
// destructible parameters.
//
// Registration rules: open the Lua libraries first (see below); register a
// base class, with its properties, before the
// classes derived from it (a property added later is a fatal error); a C++
// type has one Lua name and is registered once per state. Methods and
// properties share one namespace per class. getmetatable(object) gives the
// class table. The debug library still reaches the real metatable, so an
// object is recognised by the tag in its own header (see Object): a table, a
// string, a foreign userdata or another class's object wearing a class's
// metatable is not that class. Likewise, whatever a script puts in a class's
// members or setters tables (which the debug library reaches too), only an
// accessor the binding made is ever called. A bound object's environment
// table holds what it keeps alive (the owner of a returned reference, Keep
// values), so registering a class makes debug.getfenv and debug.setfenv
// refuse bound objects; they work as before on everything else.
#ifndef TREVIK_BIND_H
#define TREVIK_BIND_H

#include <lua.hpp>

#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace bind {

// What a bound C++ class is, independent of any Lua state; one per type.
// Its address is the registry key of the class's metatable in every state.
struct ClassInfo {
  const char* name = nullptr;          // Lua name of the class, set when registered
  const ClassInfo* base = nullptr;     // the registered base class, or null
  void* (*to_base)(void*) = nullptr;   // turns a pointer to this class into one to base
  bool has_derived = false;            // a derived class was registered after it
  bool cache_methods = false;          // objects may get a method cache of their own (CacheMethods)
};

template <class T>
struct ClassOf {
  static ClassInfo info;
};
template <class T>
ClassInfo ClassOf<T>::info;

template <class T>
const ClassInfo* InfoOf() {
  return &ClassOf<std::remove_cv_t<T>>::info;
}

// The header of every bound object's userdata. Storage for a value or a
// holder follows it directly.
struct Object {
  void* ptr;                            // the object, typed as its class; null once released
  uintptr_t tag;                        // TagOf(the class the userdata was made as)
  void (*release)(Object*) noexcept;    // what collection does; null when Lua owns nothing
  // The first lookups of an object of a class with CacheMethods, which
  // decide whether it gets a method cache of its own.
  uint16_t method_lookups;
  uint16_t property_lookups;
};

// An object is known by the tag in its own header, never by its metatable:
// the debug library gives any value any metatable, but no script writes a
// userdata's header. The tag is the class's address keyed with a secret
// drawn at start-up, so no bytes a script does control (data copied into a
// scratch buffer, say) can pass for one.
extern const uintptr_t kTagKey;
inline uintptr_t TagOf(const ClassInfo* cls) {
  return reinterpret_cast<uintptr_t>(cls) ^ kTagKey;
}
inline const ClassInfo* ClassOfTag(uintptr_t tag) {
  return reinterpret_cast<const ClassInfo*>(tag ^ kTagKey);
}

// Ownership policies for returned pointers and references.
struct Borrow {};                       // Lua refers to the object, never frees it
struct KeepOwner {};                    // as Borrow, and the result keeps argument 1 alive
struct Adopt {};                        // Lua owns the returned pointer and deletes it
template <class H>
struct HeldBy {};                       // Lua owns the returned pointer through holder H

// Returns the object at `idx` if it is a bound T (or derived from T), else null.
// Never raises.
template <class T>
T* To(lua_State* L, int idx);

// Pushes `p` (nil when null) as a reference Lua does not own.
template <class T>
void PushBorrowed(lua_State* L, T* p);
// Pushes `p` (nil when null); Lua deletes it when collected.
template <class T>
void PushAdopted(lua_State* L, T* p);
// Pushes `p` (nil when null) owned by a holder H made from it.
template <class H, class T>
void PushHeld(lua_State* L, T* p);

// Pushes `p` (nil when null) as a reference Lua does not own, with `extra`
// bytes after the header (Extra<X>) and `on_collect` run when Lua collects
// it. For memory that something else frees at a time Lua does not see (an
// object inside a physics world): its manager keeps track of the references
// and releases them (Release) before the memory goes. A released reference
// fails every type check, so a script gets a Lua error, never freed memory.
template <class T>
Object* PushReference(lua_State* L, T* p, size_t extra, void (*on_collect)(Object*) noexcept);
// The `extra` bytes of an object pushed by PushReference.
template <class X>
X* Extra(Object* o);
// Cuts a reference from its memory: later uses are Lua errors, and
// collection no longer runs its on_collect.
inline void Release(Object* o) noexcept {
  o->ptr = nullptr;
  o->release = nullptr;
}

// Values an object keeps alive (a definition holding a shape it points to):
// stored under `key` in the object's own environment table. Keep stores the
// value at stack index `value` (nil removes it); PushKept pushes what is
// stored, nil when nothing is.
void Keep(lua_State* L, int object, const char* key, int value);
void PushKept(lua_State* L, int object, const char* key);

// ---------------------------------------------------------------------------
// Runtime core (bind.cpp). Everything in detail is used by the templates below.
namespace detail {

constexpr int kFailed = -1;
constexpr int kNoMatch = -2;
constexpr int kWrongCount = -3;  // a lone candidate given another number of values

// The userdata behind a dispatch closure: a count, then the candidates.
struct OverloadSet {
  size_t count;
};

// One callable candidate of a function, method, constructor or property.
struct Overload {
  const char* name;                                // "f", "b2.f", "Class:Method", "Class.prop"
  int nargs;                                       // Lua values it takes
  // Fetches arguments 1..nargs, calls and pushes the results: returns their
  // count, kNoMatch (nothing called; values may be left above the arguments)
  // or kFailed (message in SetError's buffer).
  int (*call)(lua_State*, const Overload&);
  void (*describe)(lua_State*, luaL_Buffer*, int from);  // appends "(number, string)"
  // The closure function while it is the only candidate: checks the count and
  // calls straight away (upvalue 1 is a userdata holding this Overload).
  lua_CFunction entry;
  alignas(8) unsigned char fn[32];                 // the bound callable, trivially copyable
};

const char* Intern(const std::string& s);          // a copy that lives until exit
void SetError(const char* what) noexcept;          // message for the next kFailed
std::string& Scratch();                            // holds a string result until pushed

Object* NewObject(lua_State* L, const ClassInfo* cls, size_t extra);
bool IsObject(lua_State* L, int idx, Object** out);
bool FetchClassSlow(lua_State* L, int idx, const ClassInfo* want, bool allow_nil, void** out);
// Raises the error for a lone candidate's call that returned kFailed or
// kNoMatch, or was not made (kWrongCount).
int RaiseCallError(lua_State* L, const Overload& o, int r);
void* Upcast(const Object* o, const ClassInfo* want, bool* found);

// Whether the value at idx is a bound `want` (or derived; nil too when
// allow_nil), with the pointer in *out. A released object (null pointer)
// passes only where nil would. Never raises.
// The header of the value at idx when it is an object made as `cls` itself
// (not a derived class), else null. A light userdata has no length, so only
// a full userdata large enough for a header has its header read.
inline Object* ObjectMadeAs(lua_State* L, int idx, const ClassInfo* cls) {
  Object* o = static_cast<Object*>(lua_touserdata(L, idx));
  return o && lua_objlen(L, idx) >= sizeof(Object) && o->tag == TagOf(cls) ? o : nullptr;
}

inline bool FetchClass(lua_State* L, int idx, const ClassInfo* want, bool allow_nil, void** out) {
  if (const Object* o = ObjectMadeAs(L, idx, want)) {
    *out = o->ptr;
    return *out || allow_nil;
  }
  if (lua_isnil(L, idx)) {
    *out = nullptr;
    return allow_nil;
  }
  return FetchClassSlow(L, idx, want, allow_nil, out);
}

void KeepAlive(lua_State* L, int result, int owner);
Overload MakeRawAccessor(const char* name, lua_CFunction f, int nargs);
void AddClassName(luaL_Buffer* b, const ClassInfo* cls);

int Dispatch(lua_State* L);
int ConstructDispatch(lua_State* L);
void AddOverload(lua_State* L, int table, const char* key, const Overload& o,
                 lua_CFunction dispatcher);

void RegisterClass(lua_State* L, int module, const char* name, ClassInfo* info,
                   const ClassInfo* base, void* (*to_base)(void*));
void PushMetatable(lua_State* L, const ClassInfo* info);
void AddMethod(lua_State* L, const ClassInfo* info, const char* key, const Overload& o);
void AddConstructor(lua_State* L, const ClassInfo* info, const Overload& o);
void AddProperty(lua_State* L, const ClassInfo* info, const char* key, const Overload* get,
                 const Overload* set);
void SetToString(lua_State* L, const ClassInfo* info, const Overload& o);
void CacheMethods(lua_State* L, ClassInfo* info);
void PushClassTable(lua_State* L, const ClassInfo* info);

template <class...>
constexpr bool kAlwaysFalse = false;

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class X>
X* StorageOf(Object* o) {
  static_assert(alignof(X) <= alignof(Object), "over-aligned types are not supported");
  return reinterpret_cast<X*>(reinterpret_cast<char*>(o) + sizeof(Object));
}

template <class T>
void DestroyValue(Object* o) noexcept {
  static_cast<T*>(o->ptr)->~T();
}
template <class T>
void DeleteObject(Object* o) noexcept {
  delete static_cast<T*>(o->ptr);
}
template <class H>
void DestroyHolder(Object* o) noexcept {
  StorageOf<H>(o)->~H();
}

template <class H, class = void>
struct HasGet : std::false_type {};
template <class H>
struct HasGet<H, std::void_t<decltype(std::declval<const H&>().get())>> : std::true_type {};

// The pointer a holder owns, typed as the class it was made for.
template <class T, class H>
T* HolderPointer(const H& h) {
  if constexpr (HasGet<H>::value) return static_cast<T*>(h.get());
  else return static_cast<T*>(get_pointer(h));
}

// ---- Arguments --------------------------------------------------------------

enum class Kind { kState, kBool, kInteger, kFloat, kEnum, kCString, kString, kClassPtr, kClass };

template <class A>
constexpr Kind ArgKind() {
  using D = Bare<A>;
  if constexpr (std::is_same_v<D, lua_State*>) return Kind::kState;
  else if constexpr (std::is_same_v<D, bool>) return Kind::kBool;
  else if constexpr (std::is_enum_v<D>) return Kind::kEnum;
  else if constexpr (std::is_integral_v<D>) return Kind::kInteger;
  else if constexpr (std::is_floating_point_v<D>) return Kind::kFloat;
  else if constexpr (std::is_same_v<D, const char*>) return Kind::kCString;
  else if constexpr (std::is_same_v<D, std::string>) return Kind::kString;
  else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>)
    return Kind::kClassPtr;
  else if constexpr (std::is_class_v<D>) return Kind::kClass;
  else static_assert(kAlwaysFalse<A>, "unsupported parameter type");
}

template <class I>
bool FitsInteger(double d) {
  // Comparisons are false for NaN, so NaN never fits.
  return d > static_cast<double>(std::numeric_limits<I>::min()) - 1.0 &&
         d < static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
}

// Arg<A>: Fetch reads the Lua value into a trivially destructible Raw and
// says whether it fits (never raises); Make turns Raw into what the call
// holds (may throw: a string copy); Pass hands it to the call.
template <class A, Kind K = ArgKind<A>()>
struct Arg;

// The common case: what is fetched is what is passed.
template <class A, class R>
struct SimpleArg {
  static constexpr int kSlots = 1;
  using Raw = R;
  using Stored = R;
  static Stored Make(Raw& r) { return r; }
  static A Pass(Stored& s) { return s; }
};

template <class A>
struct Arg<A, Kind::kState> : SimpleArg<A, lua_State*> {
  static constexpr int kSlots = 0;
  static bool Fetch(lua_State* L, int, lua_State*& out) {
    out = L;
    return true;
  }
  static void Describe(luaL_Buffer*) {}
};

template <class A>
struct Arg<A, Kind::kBool> : SimpleArg<A, bool> {
  static bool Fetch(lua_State* L, int i, bool& out) {
    out = lua_toboolean(L, i) != 0;
    return lua_type(L, i) == LUA_TBOOLEAN;
  }
  static void Describe(luaL_Buffer* b) { luaL_addstring(b, "boolean"); }
};

template <class A>
struct Arg<A, Kind::kInteger> : SimpleArg<A, Bare<A>> {
  using D = Bare<A>;
  static bool Fetch(lua_State* L, int i, D& out) {
    if (lua_type(L, i) != LUA_TNUMBER) return false;
    const double d = lua_tonumber(L, i);
    if (!FitsInteger<D>(d)) return false;
    out = static_cast<D>(d);
    return true;
  }
  static void Describe(luaL_Buffer* b) { luaL_addstring(b, "number"); }
};

template <class A>
struct Arg<A, Kind::kEnum> : SimpleArg<A, Bare<A>> {
  using D = Bare<A>;
  using U = std::underlying_type_t<D>;
  static bool Fetch(lua_State* L, int i, D& out) {
    U u{};
    if (!Arg<U>::Fetch(L, i, u)) return false;
    out = static_cast<D>(u);
    return true;
  }
  static void Describe(luaL_Buffer* b) { luaL_addstring(b, "number"); }
};

template <class A>
struct Arg<A, Kind::kFloat> : SimpleArg<A, Bare<A>> {
  using D = Bare<A>;
  static bool Fetch(lua_State* L, int i, D& out) {
    out = static_cast<D>(lua_tonumber(L, i));
    return lua_type(L, i) == LUA_TNUMBER;
  }
  static void Describe(luaL_Buffer* b) { luaL_addstring(b, "number"); }
};

template <class A>
struct Arg<A, Kind::kCString> : SimpleArg<A, const char*> {
  static bool Fetch(lua_State* L, int i, const char*& out) {
    if (lua_type(L, i) != LUA_TSTRING) return false;
    out = lua_tostring(L, i);
    return true;
  }
  static void Describe(luaL_Buffer* b) { luaL_addstring(b, "string"); }
};

// A Lua string, valid while it stays on the stack.
struct StringRef {
  const char* data;
  size_t size;
};

template <class A>
struct Arg<A, Kind::kString> {
  static_assert(!std::is_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>,
                "a string parameter is taken by value or const reference");
  static constexpr int kSlots = 1;
  using Raw = StringRef;
  using Stored = std::string;
  static bool Fetch(lua_State* L, int i, StringRef& out) {
    if (lua_type(L, i) != LUA_TSTRING) return false;
    out.data = lua_tolstring(L, i, &out.size);
    return true;
  }
  static Stored Make(Raw& r) { return std::string(r.data, r.size); }
  static A Pass(Stored& s) {
    if constexpr (std::is_reference_v<A>) return s;
    else return std::move(s);
  }
  static void Describe(luaL_Buffer* b) { luaL_addstring(b, "string"); }
};

template <class A>
struct Arg<A, Kind::kClassPtr>
    : SimpleArg<A, std::remove_cv_t<std::remove_pointer_t<Bare<A>>>*> {
  using T = std::remove_cv_t<std::remove_pointer_t<Bare<A>>>;
  static bool Fetch(lua_State* L, int i, T*& out) {
    void* p;
    const bool ok = FetchClass(L, i, InfoOf<T>(), true, &p);
    out = static_cast<T*>(p);
    return ok;
  }
  static void Describe(luaL_Buffer* b) {
    AddClassName(b, InfoOf<T>());
    luaL_addstring(b, " or nil");
  }
};

template <class A>
struct Arg<A, Kind::kClass> {
  using T = Bare<A>;
  static_assert(!std::is_rvalue_reference_v<A>, "rvalue reference parameters are not supported");
  static constexpr int kSlots = 1;
  using Raw = T*;
  using Stored = T*;
  static bool Fetch(lua_State* L, int i, T*& out) {
    void* p;
    const bool ok = FetchClass(L, i, InfoOf<T>(), false, &p);
    out = static_cast<T*>(p);
    return ok;
  }
  static Stored Make(Raw& r) { return r; }
  static A Pass(Stored& s) { return *s; }
  static void Describe(luaL_Buffer* b) { AddClassName(b, InfoOf<T>()); }
};

// Lua stack index of each parameter; the last entry is one past the last.
// Indices after the first are moved `skip` places on.
template <class... A>
constexpr std::array<int, sizeof...(A) + 1> Positions(int skip = 0) {
  std::array<int, sizeof...(A) + 1> pos{};
  const int slots[] = {Arg<A>::kSlots..., 0};
  int p = 1;
  for (size_t i = 0; i < sizeof...(A); ++i) {
    pos[i] = p > 1 ? p + skip : p;
    p += slots[i];
  }
  pos[sizeof...(A)] = p;
  return pos;
}

// Appends the parameter types, skipping the first `from` Lua values; a full
// list is parenthesised, a property value (from > 0) is not.
template <class... A>
void DescribeArgs(lua_State*, luaL_Buffer* b, int from) {
  if (from == 0) luaL_addchar(b, '(');
  int index = 0;
  bool first = true;
  auto one = [&](auto describe, int slots) {
    if (slots == 0) return;
    if (index++ < from) return;
    if (!first) luaL_addstring(b, ", ");
    first = false;
    describe(b);
  };
  (one(&Arg<A>::Describe, Arg<A>::kSlots), ...);
  (void)one;
  if (from == 0) luaL_addchar(b, ')');
}

// ---- Callables --------------------------------------------------------------

// Fn<F>: the result and parameter list of a callable. A member function's
// object is its first parameter.
template <class F, class = void>
struct Fn;
template <class R, class... A>
struct Fn<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Fn<R (*)(A...) noexcept> : Fn<R (*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<C&, A...>;
};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<const C&, A...>;
};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) noexcept> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const noexcept> : Fn<R (C::*)(A...) const> {};

template <class F>
struct CallOperator;
template <class R, class L, class... A>
struct CallOperator<R (L::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class L, class... A>
struct CallOperator<R (L::*)(A...) const noexcept> : CallOperator<R (L::*)(A...) const> {};
template <class F>
struct Fn<F, std::enable_if_t<std::is_class_v<F>>> : CallOperator<decltype(&F::operator())> {};

// Reads a data member: the getter of a member property.
template <class T, class M>
struct MemberGet {
  M T::*member;
  M& operator()(T& self) const { return self.*member; }
};
template <class T, class M>
struct MemberSet {
  M T::*member;
  void operator()(T& self, const M& value) const { self.*member = value; }
};

// Makes a T: the callable behind Constructor<A...>().
template <class T, bool kHeap, class... A>
struct Construct {
  auto operator()(A... a) const {
    if constexpr (kHeap) return new T(std::forward<A>(a)...);
    else return T(std::forward<A>(a)...);
  }
};

// ---- Results ----------------------------------------------------------------

enum class RKind { kVoid, kPlain, kString, kTuple, kValue, kRef, kAdopt, kHeld };

template <class T>
struct IsTuple : std::false_type {};
template <class... E>
struct IsTuple<std::tuple<E...>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};
template <class P>
struct IsHeldBy : std::false_type {};
template <class H>
struct IsHeldBy<HeldBy<H>> : std::true_type {};

template <class R, class P>
constexpr RKind ResultKind() {
  using D = Bare<R>;
  if constexpr (std::is_void_v<R>) return RKind::kVoid;
  else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D> ||
                     std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
    return RKind::kPlain;
  else if constexpr (std::is_same_v<D, std::string>) return RKind::kString;
  else if constexpr (IsTuple<D>::value) return RKind::kTuple;
  else if constexpr (IsUniquePtr<D>::value) return RKind::kAdopt;
  else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>) {
    if constexpr (std::is_same_v<P, Adopt>) return RKind::kAdopt;
    else if constexpr (IsHeldBy<P>::value) return RKind::kHeld;
    else return RKind::kRef;
  } else if constexpr (std::is_class_v<D>) {
    if constexpr (std::is_reference_v<R>) return RKind::kRef;
    else return RKind::kValue;
  } else {
    static_assert(kAlwaysFalse<R>, "unsupported result type");
  }
}

template <class V>
void PushPlain(lua_State* L, const V& v) {
  if constexpr (std::is_same_v<V, bool>) lua_pushboolean(L, v);
  else if constexpr (std::is_enum_v<V>) lua_pushnumber(L, static_cast<lua_Number>(v));
  else if constexpr (std::is_arithmetic_v<V>) lua_pushnumber(L, static_cast<lua_Number>(v));
  else if (v) lua_pushstring(L, v);
  else lua_pushnil(L);
}

// The class a pointer or reference result refers to.
template <class R>
using Pointee = std::remove_cv_t<std::remove_pointer_t<Bare<R>>>;

// Result<R, P>: Prepare pushes what must exist before the call (the userdata of
// an object result, so that no allocation can fail while a C++ result is
// alive); Store runs the call inside the guarded frame; Push completes the
// results from a frame holding only trivially destructible values.
template <class R, class P, RKind K = ResultKind<R, P>()>
struct Result;

template <class R, class P>
struct Result<R, P, RKind::kVoid> {
  struct Slot {};
  static Object* Prepare(lua_State*) { return nullptr; }
  template <class C>
  static void Store(Object*, Slot&, C&& call) { call(); }
  static int Push(lua_State*, Object*, Slot&) { return 0; }
};

template <class R, class P>
struct Result<R, P, RKind::kPlain> {
  using Slot = Bare<R>;
  static Object* Prepare(lua_State*) { return nullptr; }
  template <class C>
  static void Store(Object*, Slot& s, C&& call) { s = call(); }
  static int Push(lua_State* L, Object*, Slot& s) {
    PushPlain(L, s);
    return 1;
  }
};

template <class R, class P>
struct Result<R, P, RKind::kString> {
  struct Slot {};
  static Object* Prepare(lua_State*) { return nullptr; }
  template <class C>
  static void Store(Object*, Slot&, C&& call) { Scratch() = call(); }
  static int Push(lua_State* L, Object*, Slot&) {
    const std::string& s = Scratch();
    lua_pushlstring(L, s.data(), s.size());
    return 1;
  }
};

template <class R, class P>
struct Result<R, P, RKind::kTuple> {
  using Slot = Bare<R>;
  static_assert(std::is_trivially_destructible_v<Slot>,
                "several results are numbers, booleans or C strings");
  static Object* Prepare(lua_State*) { return nullptr; }
  template <class C>
  static void Store(Object*, Slot& s, C&& call) { s = call(); }
  static int Push(lua_State* L, Object*, Slot& s) {
    std::apply([L](const auto&... v) { (PushPlain(L, v), ...); }, s);
    return static_cast<int>(std::tuple_size_v<Slot>);
  }
};

template <class R, class P>
struct Result<R, P, RKind::kValue> {
  using T = Bare<R>;
  struct Slot {};
  static Object* Prepare(lua_State* L) { return NewObject(L, InfoOf<T>(), sizeof(T)); }
  template <class C>
  static void Store(Object* o, Slot&, C&& call) {
    o->ptr = new (StorageOf<T>(o)) T(call());
    o->release = &DestroyValue<T>;
  }
  static int Push(lua_State*, Object*, Slot&) { return 1; }
};

template <class R, class P>
struct Result<R, P, RKind::kRef> {
  using T = Pointee<R>;
  using Slot = T*;
  static Object* Prepare(lua_State* L) { return NewObject(L, InfoOf<T>(), 0); }
  template <class C>
  static void Store(Object*, Slot& s, C&& call) {
    if constexpr (std::is_pointer_v<Bare<R>>) s = const_cast<T*>(call());
    else s = const_cast<T*>(&call());
  }
  static int Push(lua_State* L, Object* o, Slot& s) {
    if (!s) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return 1;
    }
    o->ptr = s;
    if constexpr (std::is_same_v<P, KeepOwner>) KeepAlive(L, lua_gettop(L), 1);
    return 1;
  }
};

template <class R, class = void>
struct Owned {
  using type = Pointee<R>;
};
template <class R>
struct Owned<R, std::enable_if_t<IsUniquePtr<Bare<R>>::value>> {
  using type = typename Bare<R>::element_type;
};

template <class R, class P>
struct Result<R, P, RKind::kAdopt> {
  using T = typename Owned<R>::type;
  using Slot = T*;
  static Object* Prepare(lua_State* L) { return NewObject(L, InfoOf<T>(), 0); }
  template <class C>
  static void Store(Object*, Slot& s, C&& call) {
    if constexpr (IsUniquePtr<Bare<R>>::value) s = call().release();
    else s = call();
  }
  static int Push(lua_State* L, Object* o, Slot& s) {
    if (!s) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return 1;
    }
    o->ptr = s;
    o->release = &DeleteObject<T>;
    return 1;
  }
};

template <class H>
struct HolderOf;
template <class H>
struct HolderOf<HeldBy<H>> {
  using type = H;
};

template <class R, class P>
struct Result<R, P, RKind::kHeld> {
  using T = Pointee<R>;
  using H = typename HolderOf<P>::type;
  using Slot = T*;
  static Object* Prepare(lua_State* L) { return NewObject(L, InfoOf<T>(), sizeof(H)); }
  template <class C>
  static void Store(Object*, Slot& s, C&& call) { s = call(); }
  static int Push(lua_State* L, Object* o, Slot& s) {
    if (!s) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return 1;
    }
    H* h = new (StorageOf<H>(o)) H(s);
    o->ptr = HolderPointer<T>(*h);
    o->release = &DestroyHolder<H>;
    return 1;
  }
};

// ---- Invocation -------------------------------------------------------------

// Makes the arguments from their raw values, calls, stores the result; every
// C++ object of the call lives and dies in this frame. Exceptions stop here.
template <class Res, class F, class... A, size_t... I>
bool CallGuarded(const F& f, std::tuple<typename Arg<A>::Raw...>& raw, Object* o,
                 typename Res::Slot& slot, std::index_sequence<I...>) {
  try {
    std::tuple<typename Arg<A>::Stored...> args(Arg<A>::Make(std::get<I>(raw))...);
    Res::Store(o, slot, [&]() -> decltype(auto) {
      return std::invoke(f, Arg<A>::Pass(std::get<I>(args))...);
    });
    return true;
  } catch (const std::exception& e) {
    SetError(e.what());
  } catch (...) {
    SetError("unknown C++ exception");
  }
  return false;
}

// Fetches every argument, prepares the result, calls. Only trivially
// destructible values live here, so Prepare may raise. Lua values after the
// first are read kSkip places further on (a setter's value follows the key).
template <class F, class P, int kSkip, class R, class... A, size_t... I>
int Call(lua_State* L, const Overload& o, std::index_sequence<I...> seq) {
  using Res = Result<R, P>;
  constexpr auto pos = Positions<A...>(kSkip);
  (void)pos;
  // Fetching pushes nothing: a function given the state sees the stack as
  // the script left it.
  std::tuple<typename Arg<A>::Raw...> raw;
  if (!(Arg<A>::Fetch(L, pos[I], std::get<I>(raw)) && ...)) return kNoMatch;
  const F& f = *reinterpret_cast<const F*>(o.fn);
  Object* obj = Res::Prepare(L);
  typename Res::Slot slot{};
  if (!CallGuarded<Res, F, A...>(f, raw, obj, slot, seq)) return kFailed;
  return Res::Push(L, obj, slot);
}

template <class F, class P, int kSkip, class R, class... A>
int CallWith(lua_State* L, const Overload& o, std::tuple<A...>*) {
  return Call<F, P, kSkip, R, A...>(L, o, std::index_sequence_for<A...>{});
}

template <class... A>
void Describe(lua_State* L, luaL_Buffer* b, int from, std::tuple<A...>*) {
  DescribeArgs<A...>(L, b, from);
}

template <class... A>
constexpr int CountArgs(std::tuple<A...>*) {
  return Positions<A...>()[sizeof...(A)] - 1;
}

// kSkip: see Call (1 for a setter, called as __newindex(object, key, value)).
template <class F, class P = Borrow, int kSkip = 0>
Overload MakeOverload(const char* name, F f) {
  static_assert(std::is_trivially_copyable_v<F> && sizeof(F) <= sizeof(Overload::fn) &&
                    alignof(F) <= 8,
                "bind a function pointer, a member pointer or a small capture-free lambda");
  using Sig = Fn<F>;
  using Args = typename Sig::Args;
  using R = typename Sig::Result;
  Overload o{};
  o.name = name;
  o.nargs = CountArgs(static_cast<Args*>(nullptr));
  o.call = [](lua_State* L, const Overload& self) {
    return CallWith<F, P, kSkip, R>(L, self, static_cast<Args*>(nullptr));
  };
  o.describe = [](lua_State* L, luaL_Buffer* b, int from) {
    Describe(L, b, from, static_cast<Args*>(nullptr));
  };
  o.entry = [](lua_State* L) -> int {
    const Overload& self = *static_cast<const Overload*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_gettop(L) != self.nargs) return RaiseCallError(L, self, kWrongCount);
    const int r = CallWith<F, P, kSkip, R>(L, self, static_cast<Args*>(nullptr));
    return r >= 0 ? r : RaiseCallError(L, self, r);
  };
  new (o.fn) F(f);
  return o;
}

template <class F, class = void>
struct Decays : std::false_type {};
template <class F>
struct Decays<F, std::void_t<decltype(+std::declval<F>())>> : std::is_class<F> {};

// A capture-free lambda decays to a function pointer; everything else is kept.
template <class F>
auto Normalize(F f) {
  if constexpr (Decays<F>::value) return +f;
  else return f;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Registration

template <class T, class H = void>
class ClassBuilder;

// A place to register into: the globals, or a global table made on demand.
class Module {
 public:
  explicit Module(lua_State* L) : L_(L) {}
  Module(lua_State* L, const char* table);

  // Registers `f` (function pointer or capture-free lambda) as `name`; a
  // second registration under the same name adds an overload.
  template <class F, class P = Borrow>
  Module& Function(const char* name, F f, P = P{}) {
    auto g = detail::Normalize(f);
    detail::Overload o = detail::MakeOverload<decltype(g), P>(QualifiedName(name), g);
    PushTable();
    detail::AddOverload(L_, lua_gettop(L_), name, o, &detail::Dispatch);
    lua_pop(L_, 1);
    return *this;
  }

  // Registers a plain lua_CFunction under `name`, replacing what was there.
  Module& Raw(const char* name, lua_CFunction f);

  // Sets a number field.
  Module& Constant(const char* name, lua_Number value);

  // Registers class T (with registered base Base, or none) under `name`; the
  // name becomes the class table, callable when a constructor is registered.
  template <class T, class Base = void>
  ClassBuilder<T> Class(const char* name);

  lua_State* state() const { return L_; }

 private:
  void PushTable();
  const char* QualifiedName(const char* name) const;

  lua_State* L_;
  std::string table_;  // empty for the globals
};

template <class T, class H>
class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, const ClassInfo* info) : L_(L), info_(info) {}

  // From now on constructors make T with new and hold it in holder H.
  template <class H2>
  ClassBuilder<T, H2> Held() {
    return ClassBuilder<T, H2>(L_, info_);
  }

  // Adds a constructor taking A... (overloads by repeating).
  template <class... A>
  ClassBuilder& Constructor() {
    if constexpr (std::is_void_v<H>) {
      detail::AddConstructor(L_, info_, detail::MakeOverload<detail::Construct<T, false, A...>>(
                                            info_->name, {}));
    } else {
      detail::AddConstructor(
          L_, info_,
          detail::MakeOverload<detail::Construct<T, true, A...>, HeldBy<H>>(info_->name, {}));
    }
    return *this;
  }

  // Adds a method: a member function, or a function whose first parameter is
  // the object (T&, const T& or T*). Repeating a name adds an overload.
  template <class F, class P = Borrow>
  ClassBuilder& Method(const char* name, F f, P = P{}) {
    auto g = detail::Normalize(f);
    detail::AddMethod(L_, info_, name,
                      detail::MakeOverload<decltype(g), P>(Name(":", name), g));
    return *this;
  }

  // A read-write data member. A member of a bound class type reads as a
  // reference into the object that keeps the object alive.
  template <class M, class C>
  ClassBuilder& Property(const char* name, M C::*from) {
    static_assert(std::is_base_of_v<C, T>, "a member of T or of a base of T");
    M T::*member = from;
    using P = std::conditional_t<std::is_class_v<M>, KeepOwner, Borrow>;
    const char* full = Name(".", name);
    detail::Overload get =
        detail::MakeOverload<detail::MemberGet<T, M>, P>(full, detail::MemberGet<T, M>{member});
    if constexpr (std::is_const_v<M>) {
      detail::AddProperty(L_, info_, name, &get, nullptr);
    } else {
      detail::Overload set = detail::MakeOverload<detail::MemberSet<T, M>, Borrow, 1>(
          full, detail::MemberSet<T, M>{member});
      detail::AddProperty(L_, info_, name, &get, &set);
    }
    return *this;
  }

  // A property read by `get` (taking the object) and written by `set` (taking
  // the object and the value).
  template <class G, class S>
  ClassBuilder& Property(const char* name, G get, S set) {
    auto g = detail::Normalize(get);
    auto s = detail::Normalize(set);
    const char* full = Name(".", name);
    detail::Overload go = detail::MakeOverload<decltype(g)>(full, g);
    detail::Overload so = detail::MakeOverload<decltype(s), Borrow, 1>(full, s);
    detail::AddProperty(L_, info_, name, &go, &so);
    return *this;
  }

  // A read-only property: a data member or a getter taking the object.
  template <class G, class P = Borrow>
  ClassBuilder& ReadOnly(const char* name, G get, P = P{}) {
    const char* full = Name(".", name);
    if constexpr (std::is_member_object_pointer_v<G>) {
      return ReadOnlyMember(full, name, get);
    } else {
      auto g = detail::Normalize(get);
      detail::Overload go = detail::MakeOverload<decltype(g), P>(full, g);
      detail::AddProperty(L_, info_, name, &go, nullptr);
      return *this;
    }
  }

  // A property served by plain lua_CFunctions: `get` is called with the
  // object at 1 and pushes one value; `set` (none: read-only) with the
  // object, the key and the value at 1 to 3. Both check the object themselves
  // (bind::To) and may raise Lua errors; they may find other values above
  // their arguments and take none of them.
  ClassBuilder& RawProperty(const char* name, lua_CFunction get, lua_CFunction set = nullptr) {
    const char* full = Name(".", name);
    detail::Overload go = detail::MakeRawAccessor(full, get, 1);
    if (set) {
      detail::Overload so = detail::MakeRawAccessor(full, set, 3);
      detail::AddProperty(L_, info_, name, &go, &so);
    } else {
      detail::AddProperty(L_, info_, name, &go, nullptr);
    }
    return *this;
  }

  // A method served by a plain lua_CFunction taking `nargs` values, the
  // object first; it checks them itself (bind::To) and may raise Lua errors,
  // so it keeps no C++ object with a destructor alive across them.
  ClassBuilder& RawMethod(const char* name, lua_CFunction f, int nargs) {
    detail::AddMethod(L_, info_, name, detail::MakeRawAccessor(Name(":", name), f, nargs));
    return *this;
  }

  // A number on the class table: Name.constant.
  ClassBuilder& Constant(const char* name, lua_Number value) {
    detail::PushClassTable(L_, info_);
    lua_pushnumber(L_, value);
    lua_setfield(L_, -2, name);
    lua_pop(L_, 1);
    return *this;
  }

  // A function on the class table: Name.name(...), no object involved.
  template <class F, class P = Borrow>
  ClassBuilder& Static(const char* name, F f, P = P{}) {
    auto g = detail::Normalize(f);
    detail::Overload o = detail::MakeOverload<decltype(g), P>(Name(".", name), g);
    detail::PushClassTable(L_, info_);
    detail::AddOverload(L_, lua_gettop(L_), name, o, &detail::Dispatch);
    lua_pop(L_, 1);
    return *this;
  }

  // The string conversion: `f` takes the object, returns a string.
  template <class F>
  ClassBuilder& ToString(F f) {
    auto g = detail::Normalize(f);
    detail::SetToString(L_, info_, detail::MakeOverload<decltype(g)>(Name(":", "__tostring"), g));
    return *this;
  }

  // For classes of long-lived objects that scripts call methods on every
  // frame (physics bodies, say). A class with properties looks every key up
  // through a C function, which costs more than the method call it finds.
  // With this, each object's first few lookups decide: an object that mostly
  // calls methods gets a metatable of its own whose __index is a table
  // caching its methods (a later call finds them without calling C; a
  // property costs one table miss more); any other object goes on as
  // without a cache. Costs two small tables and a closure per caching
  // object. getmetatable(object) still gives the class table.
  ClassBuilder& CacheMethods() {
    detail::CacheMethods(L_, const_cast<ClassInfo*>(info_));
    return *this;
  }

 private:
  const char* Name(const char* sep, const char* name) const {
    return detail::Intern(std::string(info_->name) + sep + name);
  }

  template <class M, class C>
  ClassBuilder& ReadOnlyMember(const char* full, const char* name, M C::*from) {
    static_assert(std::is_base_of_v<C, T>, "a member of T or of a base of T");
    M T::*member = from;
    using P = std::conditional_t<std::is_class_v<M>, KeepOwner, Borrow>;
    detail::Overload get =
        detail::MakeOverload<detail::MemberGet<T, M>, P>(full, detail::MemberGet<T, M>{member});
    detail::AddProperty(L_, info_, name, &get, nullptr);
    return *this;
  }

  lua_State* L_;
  const ClassInfo* info_;
};

template <class T, class Base>
ClassBuilder<T> Module::Class(const char* name) {
  static_assert(std::is_class_v<T>, "only classes are registered as classes");
  ClassInfo* info = &ClassOf<T>::info;
  const ClassInfo* base = nullptr;
  void* (*to_base)(void*) = nullptr;
  if constexpr (!std::is_void_v<Base>) {
    static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
    base = InfoOf<Base>();
    to_base = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
  }
  PushTable();
  detail::RegisterClass(L_, lua_gettop(L_), name, info, base, to_base);
  lua_pop(L_, 1);
  return ClassBuilder<T>(L_, info);
}

// ---------------------------------------------------------------------------

template <class T>
T* To(lua_State* L, int idx) {
  void* p;
  return detail::FetchClass(L, idx, InfoOf<T>(), false, &p) ? static_cast<T*>(p) : nullptr;
}

template <class T>
void PushBorrowed(lua_State* L, T* p) {
  if (!p) return lua_pushnil(L);
  detail::NewObject(L, InfoOf<T>(), 0)->ptr = const_cast<std::remove_cv_t<T>*>(p);
}

template <class T>
void PushAdopted(lua_State* L, T* p) {
  if (!p) return lua_pushnil(L);
  Object* o = detail::NewObject(L, InfoOf<T>(), 0);
  o->ptr = p;
  o->release = &detail::DeleteObject<T>;
}

template <class T>
Object* PushReference(lua_State* L, T* p, size_t extra, void (*on_collect)(Object*) noexcept) {
  if (!p) {
    lua_pushnil(L);
    return nullptr;
  }
  Object* o = detail::NewObject(L, InfoOf<T>(), extra);
  o->ptr = const_cast<std::remove_cv_t<T>*>(p);
  o->release = on_collect;
  return o;
}

// Replaces library.name (a standard library function, e.g. debug.setfenv)
// with guard, a C closure holding the original as upvalue 1; done once,
// however often it is called. The guard checks its arguments and ends with
// `return CallGuardedOriginal(L);`, which calls the original with all of
// them and returns its results. Does nothing when the library or the
// function is missing.
void GuardLibraryFunction(lua_State* L, const char* library, const char* name, lua_CFunction guard);
int CallGuardedOriginal(lua_State* L);

template <class X>
X* Extra(Object* o) {
  return detail::StorageOf<X>(o);
}

template <class H, class T>
void PushHeld(lua_State* L, T* p) {
  if (!p) return lua_pushnil(L);
  Object* o = detail::NewObject(L, InfoOf<T>(), sizeof(H));
  H* h = new (detail::StorageOf<H>(o)) H(p);
  o->ptr = detail::HolderPointer<T>(*h);
  o->release = &detail::DestroyHolder<H>;
}

}  // namespace bind

#endif  // TREVIK_BIND_H
