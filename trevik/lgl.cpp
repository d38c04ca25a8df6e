// The `gl` script module. Every member runs the same frame: pick the variant
// by argument count, check and convert each argument by its kind (one letter
// of the member's line in lgl_members.inc), call OpenGL, push the results.
// The argument code exists once per kind; the only per-signature code is the
// tiny call thunk `Invoke<Fn>`, one instance per distinct OpenGL signature.
//
// Safety beyond plain argument checks: OpenGL never reads or writes memory
// the binding does not own. Pixel data is checked against what the unpack
// state makes OpenGL read; client arrays live in slots the binding owns and
// every draw is checked against them; pointer arguments are never taken as
// offsets into a bound buffer object; query outputs land in a large zeroed
// scratch buffer; entry points the implementation lacks raise a Lua error
// instead of ending the process in the extension loader.
#include "trevik/lgl.h"

#include <epoxy/gl.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <utility>

#include "trevik/debug.h"

namespace {

// ---------------------------------------------------------------------------
// Constants

struct Constant {
  const char* name;
  GLenum value;
  bool secondary;
};

constexpr Constant kConstants[] = {
#define LGL_CONSTANT(name, value, secondary) {#name, value, secondary != 0},
#include "trevik/lgl_constants.inc"
#undef LGL_CONSTANT
};
constexpr int kNumConstants = int(sizeof(kConstants) / sizeof(kConstants[0]));
constexpr GLenum kUnknown = GLenum(lgl::kUnknownEnum);

constexpr bool AsciiLess(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return (unsigned char)*a < (unsigned char)*b;
}
constexpr bool NamesAscending() {
  for (int i = 1; i < kNumConstants; ++i)
    if (!AsciiLess(kConstants[i - 1].name, kConstants[i].name)) return false;
  return true;
}
// The name a result gives back for a value must be unique, and never the
// all-ones marker of an unknown name.
constexpr bool ResultNamesUnique() {
  for (int i = 0; i < kNumConstants; ++i) {
    if (kConstants[i].secondary) continue;
    if (kConstants[i].value == kUnknown) return false;
    for (int j = i + 1; j < kNumConstants; ++j)
      if (!kConstants[j].secondary && kConstants[j].value == kConstants[i].value) return false;
  }
  return true;
}
static_assert(kNumConstants == 498, "the gl module names 498 constants");
static_assert(NamesAscending(), "constant names must be unique and in ASCII order");
static_assert(ResultNamesUnique(), "two result names share a value");

// The maps, built once per process by EnumInit. The forward map is the
// sorted constant table itself (looked up by binary search on the text, no
// allocation); the reverse map holds the non-secondary names.
std::unordered_map<GLenum, const char*>* enum_map_reverse = nullptr;
std::map<GLenum, std::string>* errors = nullptr;  // "LGL_ENUM_ERROR_%d", kept

void EnumInit() {
  if (enum_map_reverse) return;
  enum_map_reverse = new std::unordered_map<GLenum, const char*>();
  errors = new std::map<GLenum, std::string>();
  std::map<std::string_view, GLenum> enum_map;
  bool broken = false;
  for (const Constant& c : kConstants) {
    CHECK(enum_map.count(c.name) == 0, "%s\n", c.name);
    enum_map[c.name] = c.value;
    if (c.secondary) continue;
    GLenum enu = c.value;
    CHECK(enu != (GLenum)-1, "%s\n", c.name);
    if (enum_map_reverse->count(enu)) {
      LOG("gl constants %s and %s share the value %u\n", (*enum_map_reverse)[enu], c.name, enu);
      broken = true;
    }
    (*enum_map_reverse)[enu] = c.name;
  }
  CHECK(!broken);
}

const Constant* Find(std::string_view text) {
  const Constant* end = kConstants + kNumConstants;
  const Constant* it = std::lower_bound(
      kConstants, end, text,
      [](const Constant& c, std::string_view t) { return std::string_view(c.name) < t; });
  return it != end && std::string_view(it->name) == text ? it : nullptr;
}

GLenum Lookup(std::string_view text) {
  const Constant* c = Find(text);
  return c ? c->value : kUnknown;
}

// Scripts pass the same few names over and over, and Lua keeps one copy of
// each text: remember recent lookups by the text's address. A hit is
// confirmed on the characters, so a text that reuses a freed address never
// gets a stale value.
GLenum CachedLookup(const char* text, size_t len) {
  struct Entry {
    const char* text = nullptr;
    const char* name = nullptr;
    size_t len = 0;
    GLenum value = 0;
  };
  static Entry cache[64];
  Entry& e = cache[(reinterpret_cast<uintptr_t>(text) >> 4) & 63];
  if (e.text == text && e.len == len && std::memcmp(e.name, text, len) == 0) return e.value;
  const Constant* c = Find(std::string_view(text, len));
  if (!c) return kUnknown;
  e = Entry{text, c->name, len, c->value};
  return c->value;
}

// A bit set: names separated by single spaces, ORed. An empty token (a
// leading space or two spaces in a row) is unknown; a trailing space ends
// the list; the empty text is 0.
GLenum LookupBits(std::string_view text) {
  GLenum bits = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t space = text.find(' ', pos);
    size_t end = space == std::string_view::npos ? text.size() : space;
    GLenum v = end == pos ? kUnknown : Lookup(text.substr(pos, end - pos));
    if (v == kUnknown) return kUnknown;
    bits |= v;
    pos = end + 1;
  }
  return bits;
}

const char* ReverseLookup(GLenum value) {
  EnumInit();
  auto it = enum_map_reverse->find(value);
  if (it != enum_map_reverse->end()) return it->second;
  auto& text = (*errors)[value];
  if (text.empty()) text = "LGL_ENUM_ERROR_" + std::to_string(value);
  return text.c_str();
}

// ---------------------------------------------------------------------------
// Member descriptions

// What happens around the OpenGL call and what comes back (see
// lgl_members.inc). The low byte is the step, the flags above it say which
// optional OpenGL feature the entry point needs.
enum How : int {
  CALL, NUMBER, BOOL, NAME, TEXT, OUT_NUMBER, OUT_NAME, OUT_TABLE, UNPACK, PACK_TABLE,
  BEGIN, END, CLIENT_STATE, ARRAY_ELEMENT, DRAW_ARRAYS, DRAW_RANGE_ELEMENTS,
  // Steps below call OpenGL themselves, with arguments the kinds do not map
  // one to one.
  kFirstSpecial,
  GEN = kFirstSpecial, DRAW_ELEMENTS, COLOR_POINTER, VERTEX_POINTER, TEXCOORD_POINTER,
  BUFFER_DATA, BUFFER_SUB_DATA, SHADER_SOURCE_SET, SHADER_LOG, PROGRAM_LOG, SHADER_SOURCE,
  ATTACHED_SHADERS, ACTIVE_UNIFORM, ACTIVE_ATTRIB, NEW_LIST, END_LIST, CALL_LIST, DELETE_LISTS,
  kStepMask = 0xff,
  IMAGING = 0x100,
  FBO = 0x200,
};

// One converted argument, in every form an OpenGL parameter may take.
struct Arg {
  double d;
  int32_t i;
  uint32_t u;
  void* p;
};

void SetInt(Arg& a, int32_t v) { a.d = v, a.i = v, a.u = uint32_t(v), a.p = nullptr; }
void SetUnsigned(Arg& a, uint32_t v) { a.d = v, a.u = v, a.i = int32_t(v), a.p = nullptr; }
void SetPointer(Arg& a, void* p) { a.d = 0, a.i = 0, a.u = 0, a.p = p; }

// Doubles beyond the float range become infinities instead of undefined
// conversions.
float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return float(v);
}

template <typename P>
P Convert(const Arg& a) {
  if constexpr (std::is_pointer_v<P>) return static_cast<P>(a.p);
  else if constexpr (std::is_same_v<P, float>) return ToFloat(a.d);
  else if constexpr (std::is_floating_point_v<P>) return static_cast<P>(a.d);
  else if constexpr (std::is_unsigned_v<P>) return static_cast<P>(a.u);
  else return static_cast<P>(a.i);
}

template <typename R>
void Store(Arg& out, R r) {
  if constexpr (std::is_pointer_v<R>) SetPointer(out, const_cast<void*>(static_cast<const void*>(r)));
  else if constexpr (std::is_unsigned_v<R>) SetUnsigned(out, uint32_t(r));
  else SetInt(out, int32_t(r));
}

// What a kind letter hands to OpenGL: 'f'loating, 'i'ntegral, 'p'ointer,
// or two parameters (count, pointer).
constexpr const char* GlParamsOf(char kind) {
  switch (kind) {
    case 'n': return "f";
    case 'i': case 'k': case 'g': case 'w': case 'h': case 'z': case 'u': case 'c': case 'e': case 'f':
    case 'b': case 'x': case 'B': case 't': case 'a': return "i";
    case 's': case 'd': case 'o': case 'M': case 'P': case 'C': case 'S':
    case 'I': case 'R': case 'G': case 'D': case 'T': return "p";
    case 'N': case 'm': return "ip";
    case 'L': return "ipp";
    default: return nullptr;
  }
}
constexpr bool IsOutput(char kind) {
  return kind == 'I' || kind == 'R' || kind == 'G' || kind == 'D' || kind == 'T';
}
constexpr int LuaArgCount(const char* kinds) {
  int n = 0;
  for (; *kinds; ++kinds) n += IsOutput(*kinds) ? 0 : 1;
  return n;
}

// The compile-time signature check: the kinds' parameters must match the
// OpenGL function's one by one (a number never goes to an integer).
template <typename P>
constexpr bool ParamAccepts(char c) {
  if constexpr (std::is_pointer_v<P>) return c == 'p';
  else if constexpr (std::is_floating_point_v<P>) return c == 'f' || c == 'i';
  else return c == 'i';
}

using Invoker = void (*)(const void* fn_variable, const Arg* args, Arg* result);

template <typename Fn>
struct Invoke;
template <typename R, typename... P>
struct Invoke<R (*)(P...)> {
  using Fn = R (*)(P...);
  static void Call(const void* fn_variable, const Arg* a, Arg* result) {
    // Read the entry point at call time: the loader replaces it on first use.
    Fn fn = *static_cast<const Fn*>(fn_variable);
    CallWith(fn, a, result, std::index_sequence_for<P...>{});
  }
  template <size_t... I>
  static void CallWith(Fn fn, const Arg* a, Arg* result, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      (void)a, (void)result;
      fn(Convert<P>(a[I])...);
    } else {
      Store(*result, fn(Convert<P>(a[I])...));
    }
  }
  static constexpr bool Matches(const char* kinds) {
    char params[24] = {};
    int count = 0;
    for (; *kinds; ++kinds) {
      const char* g = GlParamsOf(*kinds);
      if (!g) return false;
      for (; *g; ++g) {
        if (count == 23) return false;
        params[count++] = *g;
      }
    }
    return count == int(sizeof...(P)) && Fits(params, std::index_sequence_for<P...>{});
  }
  template <size_t... I>
  static constexpr bool Fits(const char* params, std::index_sequence<I...>) {
    (void)params;
    return (ParamAccepts<P>(params[I]) && ... && true);
  }
};

struct Variant {
  const char* kinds;
  const void* fn;  // the loader's entry-point variable
  Invoker invoke;
  int lua_args;
  bool simple;        // only numbers, integers and constants: a fast path
  bool numbers_only;  // only numbers: the fastest path (Vertex, Color...)
};

constexpr bool NumbersOnly(const char* kinds) {
  for (; *kinds; ++kinds)
    if (*kinds != 'n') return false;
  return true;
}

constexpr bool Simple(const char* kinds) {
  for (; *kinds; ++kinds)
    if (*kinds != 'n' && *kinds != 'i' && *kinds != 'e') return false;
  return true;
}

struct Member {
  const char* name;
  int how;
  Variant variants[4];
};

#define V(kinds, fn)                                                                      \
  Variant {                                                                               \
    kinds, &epoxy_gl##fn, &Invoke<decltype(epoxy_gl##fn)>::Call, LuaArgCount(kinds), \
        Simple(kinds), NumbersOnly(kinds)                                                \
  }
#define LGL(name, how, ...) Member{#name, how, {__VA_ARGS__}},
constexpr Member kMembers[] = {
#include "trevik/lgl_members.inc"
};
#undef LGL
#undef V
constexpr int kNumMembers = int(sizeof(kMembers) / sizeof(kMembers[0]));
static_assert(kNumMembers == 236, "the gl module has 236 members");

// Per line: the kinds of every variant that the generic call handles must
// fit its OpenGL function, parameter by parameter.
#define V(kinds, fn) Invoke<decltype(epoxy_gl##fn)>::Matches(kinds)
template <typename... B>
constexpr bool AllOf(B... b) {
  return (b && ... && true);
}
#define LGL(name, how, ...)                                                   \
  static_assert(((how) & kStepMask) >= kFirstSpecial || AllOf(__VA_ARGS__), \
                "kinds of gl." #name " do not fit its OpenGL function");
#include "trevik/lgl_members.inc"
#undef LGL
#undef V

// The special steps call these entry points through the member's variable;
// members sharing a step share a signature.
static_assert(std::is_same_v<decltype(epoxy_glGenTextures), decltype(epoxy_glGenBuffers)> &&
              std::is_same_v<decltype(epoxy_glGenTextures), decltype(epoxy_glGenQueries)>);
static_assert(std::is_same_v<decltype(epoxy_glColorPointer), decltype(epoxy_glVertexPointer)> &&
              std::is_same_v<decltype(epoxy_glColorPointer), decltype(epoxy_glTexCoordPointer)>);
static_assert(std::is_same_v<decltype(epoxy_glGetShaderInfoLog), decltype(epoxy_glGetProgramInfoLog)> &&
              std::is_same_v<decltype(epoxy_glGetShaderInfoLog), decltype(epoxy_glGetShaderSource)>);
static_assert(std::is_same_v<decltype(epoxy_glGetActiveUniform), decltype(epoxy_glGetActiveAttrib)>);

template <typename Fn>
Fn EntryPoint(const Variant& v) {
  return *static_cast<const Fn*>(v.fn);
}

// ---------------------------------------------------------------------------
// Errors

[[noreturn]] void Raise(lua_State* L, const char* format, ...) {
  static const char kHelp[] = "(gotta write help)";
  char buffer[2048];
  std::memcpy(buffer, kHelp, sizeof kHelp - 1);
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + sizeof kHelp - 1, sizeof buffer - (sizeof kHelp - 1), format, args);
  va_end(args);
  lua_pushstring(L, buffer);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// ---------------------------------------------------------------------------
// Process-wide state

// The three client arrays OpenGL reads at draw time, owned here.
struct ClientArray {
  const char* name;
  GLenum cap, pointer, size_q, type_q, stride_q, binding_q;
  void* data = nullptr;
  size_t count = 0;  // elements
  GLint size = 0;    // elements per vertex
  GLenum type = 0;
  GLint unit = 0;    // client texture unit (texture coordinates only)
};

// Everything the module remembers between calls.
struct LglState {
  // Whether gl.Begin was called without its gl.End: queries fail in there, so
  // limits and the client-array bound come from values read before.
  bool in_begin = false;
  bool (*context_query)() = nullptr;
  GLint max_texture_coords = 0, max_clip_planes = 0;

  ClientArray color_array{"COLOR_ARRAY", GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER,
                          GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
                          GL_COLOR_ARRAY_BUFFER_BINDING};
  ClientArray vertex_array{"VERTEX_ARRAY", GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER,
                           GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE,
                           GL_VERTEX_ARRAY_BUFFER_BINDING};
  ClientArray texcoord_array{"TEXTURE_COORD_ARRAY", GL_TEXTURE_COORD_ARRAY,
                             GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
                             GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
                             GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING};

  // The bound taken at gl.Begin for gl.ArrayElement inside it; taken only
  // once scripts have touched client-array state through gl.
  bool arrays_touched = false;
  bool snapshot_valid = false;
  uint64_t snapshot_bound = 0;

  // Display lists a script compiles (see below).
  GLuint compiling = 0;  // the list being compiled, 0 for none
  GLenum compiling_mode = 0;
  std::vector<GLuint> compiling_calls;
  std::unordered_set<GLuint> compiling_called;
  std::unordered_map<GLuint, std::vector<GLuint>> list_calls;
};
LglState gl_state;

constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();

// Display lists a script compiles (LglState::compiling and after). When OpenGL ends a list whose vertices
// must be replayed one by one (a primitive split by a gl.CallList inside
// gl.Begin, an attribute first given after a vertex, gl.EndList inside
// gl.Begin), Mesa walks every list reachable through the calls in it, and
// crashes on a called name that is no list and recurses without end through
// lists that call each other. So while a list is being compiled, gl.CallList
// takes only names whose reachable lists all exist, nest no deeper than
// OpenGL runs them and do not lead back to the list being compiled (so no
// cycle ever forms, and running lists never recurses down to OpenGL's nesting
// limit), and gl.DeleteLists waits for gl.EndList.
// The calls of every list a script compiled are kept for that walk; names
// without an entry call nothing (empty, or never compiled by a script). An
// entry stays when its list is deleted (OpenGL may have refused that, inside
// gl.Begin) until the name is compiled again: a stale entry can only refuse
// more, never less.
constexpr size_t kMaxListNesting = 64;  // OpenGL's limit when it runs lists

// The list OpenGL is compiling, or -1 when it cannot say (inside a
// primitive it runs).
GLint CompilingNow() {
  GLint list = -1;
  glGetIntegerv(GL_LIST_INDEX, &list);
  return list;
}

void ListEnded() {
  if (gl_state.compiling_calls.empty()) gl_state.list_calls.erase(gl_state.compiling);
  else gl_state.list_calls[gl_state.compiling] = std::move(gl_state.compiling_calls);
  gl_state.compiling = 0;
  gl_state.compiling_calls.clear();
  gl_state.compiling_called.clear();
}

// Why the list being compiled may not call `list`, or nullptr. Walks the
// lists reachable from it depth first without recursion.
const char* UnsafeCall(GLuint list) {
  struct Step {
    GLuint name;
    size_t next;
  };
  if (list == gl_state.compiling) return "a list cannot call itself";
  if (!glIsList(list)) return "it is not a display list";
  std::vector<Step> path{{list, 0}};
  std::unordered_set<GLuint> on_path{gl_state.compiling, list}, done;
  while (!path.empty()) {
    Step& top = path.back();
    auto found = gl_state.list_calls.find(top.name);
    if (found == gl_state.list_calls.end() || top.next == found->second.size()) {
      on_path.erase(top.name);
      done.insert(top.name);
      path.pop_back();
      continue;
    }
    GLuint callee = found->second[top.next++];
    if (on_path.count(callee)) return "the lists it calls would call each other in a cycle";
    if (done.count(callee)) continue;
    if (!glIsList(callee)) return "a list it calls is no display list any more";
    if (path.size() >= kMaxListNesting) return "the lists it calls nest deeper than 64";
    path.push_back({callee, 0});
    on_path.insert(callee);
  }
  return nullptr;
}

GLint GetInt(GLenum pname, GLint fallback) {
  GLint v = fallback;
  glGetIntegerv(pname, &v);
  return v;
}

// Whether one slot's array is what OpenGL will read for an enabled array.
bool SlotMatches(const ClientArray& a) {
  GLvoid* p = nullptr;
  glGetPointerv(a.pointer, &p);
  return a.data && p == a.data && GetInt(a.binding_q, -1) == 0 && GetInt(a.size_q, -1) == a.size &&
         GLenum(GetInt(a.type_q, -1)) == a.type && GetInt(a.stride_q, -1) == 0 && a.size > 0;
}

// The number of vertices every enabled client array can feed (kNoBound when
// none is enabled). Sets *problem to what cannot be checked: an enabled
// array whose data did not come from gl, or a query OpenGL refused.
uint64_t ArrayBound(const char** problem) {
  *problem = nullptr;
  uint64_t bound = kNoBound;
  auto enabled = [&](GLenum cap) {
    GLint v = -1;
    glGetIntegerv(cap, &v);
    if (v == -1) *problem = "client arrays (OpenGL refused the query, inside gl.Begin?)";
    return v > 0;
  };
  for (ClientArray* a : {&gl_state.vertex_array, &gl_state.color_array}) {
    if (!enabled(a->cap)) continue;
    if (!SlotMatches(*a)) *problem = a->name;
    else bound = std::min<uint64_t>(bound, a->count / size_t(a->size));
  }
  static const std::pair<GLenum, const char*> kForeign[] = {
      {GL_NORMAL_ARRAY, "NORMAL_ARRAY"}, {GL_INDEX_ARRAY, "INDEX_ARRAY"},
      {GL_EDGE_FLAG_ARRAY, "EDGE_FLAG_ARRAY"}, {GL_FOG_COORD_ARRAY, "FOG_COORD_ARRAY"},
      {GL_SECONDARY_COLOR_ARRAY, "SECONDARY_COLOR_ARRAY"}};
  for (auto& f : kForeign)
    if (enabled(f.first)) *problem = f.second;
  GLint units = GetInt(GL_MAX_TEXTURE_COORDS, 0);
  GLint active = GetInt(GL_CLIENT_ACTIVE_TEXTURE, GL_TEXTURE0);
  for (GLint unit = 0; unit < units; ++unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    if (!enabled(GL_TEXTURE_COORD_ARRAY)) continue;
    if (gl_state.texcoord_array.unit != unit || !SlotMatches(gl_state.texcoord_array)) *problem = gl_state.texcoord_array.name;
    else bound = std::min<uint64_t>(bound, gl_state.texcoord_array.count / size_t(gl_state.texcoord_array.size));
  }
  if (units > 0) glClientActiveTexture(GLenum(active));
  GLint attribs = GetInt(GL_MAX_VERTEX_ATTRIBS, 0);
  for (GLint i = 0; i < attribs; ++i) {
    GLint on = 0;
    glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    if (on) *problem = "a vertex attribute array";
  }
  return bound;
}

uint64_t CheckedArrayBound(lua_State* L, const Member& m) {
  const char* problem = nullptr;
  uint64_t bound = ArrayBound(&problem);
  if (problem) Raise(L, "Client array %s in gl.%s has no data given through gl", problem, m.name);
  return bound;
}

void CheckIndex(lua_State* L, const Member& m, int64_t first, uint64_t last, uint64_t bound) {
  if (first < 0 || last >= bound)
    Raise(L, "Index out of bounds in gl.%s: vertices %lld to %llu used, the client arrays hold %llu",
          m.name, (long long)first, (unsigned long long)last, (unsigned long long)bound);
}

// Restores a buffer binding when it goes out of scope. Only built where no
// Lua error can follow before it is destroyed.
class BufferUnbound {
 public:
  BufferUnbound(GLenum target, GLenum binding) : target_(target) {
    glGetIntegerv(binding, &saved_);
    if (saved_) glBindBuffer(target_, 0);
  }
  ~BufferUnbound() {
    if (saved_) glBindBuffer(target_, GLuint(saved_));
  }

 private:
  GLenum target_;
  GLint saved_ = 0;
};

// ---------------------------------------------------------------------------
// Typed data

enum Elem { U8, S16, U16, S32, U32, F32, F64 };
constexpr int kElemWidth[] = {1, 2, 2, 4, 4, 4, 8};

// The element type of a GL data type, or -1 for BITMAP, -2 for others.
int ElemOfType(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: return U8;
    case GL_SHORT: return S16;
    case GL_UNSIGNED_SHORT: case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_1_5_5_5_REV: return U16;
    case GL_INT: return S32;
    case GL_UNSIGNED_INT: case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_2_10_10_10_REV: return U32;
    case GL_FLOAT: return F32;
    case GL_DOUBLE: return F64;
    case GL_BITMAP: return -1;
    default: return -2;
  }
}

bool IsPackedType(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_INT:
    case GL_UNSIGNED_INT: case GL_FLOAT: case GL_DOUBLE: return false;
    default: return true;
  }
}

int FormatComponents(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_RED:
    case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: case GL_BGR: return 3;
    default: return 4;  // RGBA, BGRA; anything else is refused by OpenGL, count it high
  }
}

template <typename T>
T Saturate(double v) {
  if constexpr (std::is_same_v<T, float>) {
    return ToFloat(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return T(v);
  } else {
    if (!(v > double(std::numeric_limits<T>::min()))) return std::numeric_limits<T>::min();
    if (!(v < double(std::numeric_limits<T>::max()))) return std::numeric_limits<T>::max();
    return T(v);
  }
}

// snagTable: elements 1 to count of the table at idx, each read with Lua's
// number conversion (a non-number reads 0), into out.
template <typename T>
void SnagTable(lua_State* L, int idx, size_t count, void* out) {
  T* data = static_cast<T*>(out);
  for (size_t k = 0; k < count; ++k) {
    lua_rawgeti(L, idx, int(k + 1));
    data[k] = Saturate<T>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

void SnagAs(lua_State* L, int idx, size_t count, int elem, void* out) {
  switch (elem) {
    case U8: SnagTable<uint8_t>(L, idx, count, out); break;
    case S16: SnagTable<int16_t>(L, idx, count, out); break;
    case U16: SnagTable<uint16_t>(L, idx, count, out); break;
    case S32: SnagTable<int32_t>(L, idx, count, out); break;
    case U32: SnagTable<uint32_t>(L, idx, count, out); break;
    case F32: SnagTable<float>(L, idx, count, out); break;
    default: SnagTable<double>(L, idx, count, out); break;
  }
}

// Scratch memory owned by the Lua state (a userdata left on the stack), so
// a Lua error raised later in the frame leaks nothing.
void* Scratch(lua_State* L, size_t bytes) {
  void* p = lua_newuserdata(L, bytes ? bytes : 1);
  std::memset(p, 0, bytes ? bytes : 1);
  return p;
}

uint64_t MulSat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kNoBound : r;
}
uint64_t AddSat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kNoBound : r;
}

struct PixelStore {
  uint64_t alignment = 4, row_length = 0, skip_pixels = 0, skip_rows = 0, image_height = 0,
           skip_images = 0;
};

PixelStore UnpackState() {
  auto get = [](GLenum pname, GLint fallback) {
    return uint64_t(std::max<GLint>(0, GetInt(pname, fallback)));
  };
  PixelStore s;
  s.alignment = std::max<uint64_t>(1, get(GL_UNPACK_ALIGNMENT, 4));
  s.row_length = get(GL_UNPACK_ROW_LENGTH, 0);
  s.skip_pixels = get(GL_UNPACK_SKIP_PIXELS, 0);
  s.skip_rows = get(GL_UNPACK_SKIP_ROWS, 0);
  s.image_height = get(GL_UNPACK_IMAGE_HEIGHT, 0);
  s.skip_images = get(GL_UNPACK_SKIP_IMAGES, 0);
  return s;
}

// The bytes OpenGL reads for a width x height x depth image of the given
// group size (bits when bitmap) under the unpack state.
uint64_t UnpackBytes(const PixelStore& s, int64_t width, int64_t height, int64_t depth,
                     uint64_t group, bool bitmap, bool three_d) {
  if (width <= 0 || height <= 0 || depth <= 0) return 0;
  uint64_t w = uint64_t(width), h = uint64_t(height), d = uint64_t(depth);
  uint64_t l = s.row_length ? s.row_length : w;
  uint64_t row = bitmap ? AddSat(l, 7) / 8 : MulSat(group, l);
  uint64_t stride = AddSat(row, s.alignment - 1) / s.alignment * s.alignment;
  uint64_t rows_per_image = three_d && s.image_height ? s.image_height : h;
  uint64_t total = 0;
  if (three_d)
    total = MulSat(AddSat(s.skip_images, d - 1), MulSat(stride, rows_per_image));
  total = AddSat(total, MulSat(AddSat(s.skip_rows, h - 1), stride));
  uint64_t last_row = bitmap ? AddSat(AddSat(s.skip_pixels, w), 7) / 8
                             : MulSat(AddSat(s.skip_pixels, w), group);
  return AddSat(total, last_row);
}

// ---------------------------------------------------------------------------
// The frame

constexpr int kMaxGlArgs = 12;
constexpr int32_t kMaxObjectCount = 1 << 16;
constexpr size_t kOutBytes = 1024;  // output scratch: far more than any query writes

struct Call {
  const Member* m;
  const Variant* v;
  Arg args[kMaxGlArgs];
  int count = 0;
  // Pixel geometry of the data that follows ('w', 'h', 'z', 'f', 't').
  bool has_width = false;
  int64_t width = 1, height = 1, depth = 1;
  GLenum format = 0, type = 0;
  int elem = F32;
  // The data table of 'd' / 'o'.
  void* data = nullptr;
  size_t data_count = 0;
  // 'L': the concatenated shader source.
  const char* source = nullptr;
  GLint source_length = 0;
  // Outputs.
  char out_kind = 0;
  void* out = nullptr;
};

// A parameter as messages name it: "param" and its position, or a fixed
// name. The text is made only when a message needs it.
struct Param {
  int idx;
  const char* fixed;
};
struct ParamText {
  char text[32];
};
ParamText Text(Param p) {
  ParamText t;
  if (p.fixed) std::snprintf(t.text, sizeof t.text, "%s", p.fixed);
  else std::snprintf(t.text, sizeof t.text, "param%d", p.idx);
  return t;
}

[[noreturn]] void Mismatch(lua_State* L, const Member& m, Param param) {
  Raise(L, "Parameter type mismatch in gl.%s for parameter %s", m.name, Text(param).text);
}

// lua_tonumber gives 0 for what is not a number, so only a 0 needs the
// (slower) number test.
double ReadNumber(lua_State* L, const Member& m, int idx, Param param) {
  double d = lua_tonumber(L, idx);
  if (d == 0 && !lua_isnumber(L, idx)) Mismatch(L, m, param);
  return d;
}

int32_t ReadInteger(lua_State* L, const Member& m, int idx, Param param) {
  double d = ReadNumber(L, m, idx, param);
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || double(int32_t(d)) != d)
    Raise(L, "Non-integer in gl.%s for parameter %s: %s", m.name, Text(param).text, lua_tostring(L, idx));
  return int32_t(d);
}

GLenum ReadConstant(lua_State* L, const Member& m, int idx, Param param, bool bits) {
  if (!lua_isstring(L, idx)) Mismatch(L, m, param);
  size_t len = 0;
  const char* text = lua_tolstring(L, idx, &len);
  GLenum v = bits ? LookupBits(std::string_view(text, len)) : CachedLookup(text, len);
  if (v == kUnknown) Raise(L, "Unknown enum in gl.%s for parameter %s: %s", m.name, Text(param).text, text);
  return v;
}

// A unit ID from 1: the limit is read from OpenGL outside gl.Begin/gl.End
// and remembered for inside, where queries fail.
GLenum ReadUnit(lua_State* L, const Member& m, int idx, Param param, char kind) {
  if (!lua_isnumber(L, idx)) Mismatch(L, m, param);
  double d = lua_tonumber(L, idx);
  uint32_t id = d > 0 ? Saturate<uint32_t>(d) : 0;
  GLint& limit = kind == 'u' ? gl_state.max_texture_coords : gl_state.max_clip_planes;
  if (!gl_state.in_begin) limit = GetInt(kind == 'u' ? GL_MAX_TEXTURE_COORDS : GL_MAX_CLIP_PLANES, limit);
  if (id < 1 || id > uint32_t(std::max(limit, 0)))
    Raise(L, "ID out of bounds in gl.%s for parameter %s", m.name, Text(param).text);
  return (kind == 'u' ? GL_TEXTURE0 : GL_CLIP_PLANE0) + (id - 1);
}

size_t TableLength(lua_State* L, const Member& m, int idx, Param param) {
  if (!lua_istable(L, idx)) Mismatch(L, m, param);
  return lua_objlen(L, idx);
}

void* FixedTable(lua_State* L, const Member& m, int idx, Param param, size_t required,
                 int elem) {
  size_t len = TableLength(L, m, idx, param);
  if (len != required)
    Raise(L, "Table size error in gl.%s for parameter %s: required %zu, given %zu", m.name,
          Text(param).text, required, len);
  void* data = Scratch(L, required * size_t(kElemWidth[elem]));
  SnagAs(L, idx, required, elem, data);
  return data;
}

// The data table of a typed-data member, checked against what OpenGL reads
// when pixel geometry came before it.
void ReadData(lua_State* L, Call& c, int idx, Param param, bool optional) {
  const Member& m = *c.m;
  if (optional && lua_isnil(L, idx)) return;
  size_t len = TableLength(L, m, idx, param);
  if (c.has_width) {
    uint64_t group = IsPackedType(c.type) ? uint64_t(kElemWidth[c.elem])
                                          : uint64_t(FormatComponents(c.format)) * kElemWidth[c.elem];
    bool three_d = std::strchr(c.v->kinds, 'z') != nullptr;
    uint64_t bytes = UnpackBytes(UnpackState(), c.width, c.height, c.depth, group, false, three_d);
    uint64_t required = AddSat(bytes, kElemWidth[c.elem] - 1) / kElemWidth[c.elem];
    if (len < required)
      Raise(L, "Table size error in gl.%s for parameter %s: required at least %llu, given %zu",
            m.name, Text(param).text, (unsigned long long)required, len);
  }
  c.data = Scratch(L, len * size_t(kElemWidth[c.elem]));
  c.data_count = len;
  SnagAs(L, idx, len, c.elem, c.data);
}

void ReadArgs(lua_State* L, Call& c) {
  const Member& m = *c.m;
  int idx = 0;
  for (const char* k = c.v->kinds; *k; ++k) {
    char kind = *k;
    if (!IsOutput(kind)) ++idx;
    const Param param{idx, nullptr};
    Arg& a = c.args[c.count++];
    switch (kind) {
      case 'n':
        a.d = ReadNumber(L, m, idx, param);
        break;
      case 'i': case 'w': case 'h': case 'z': {
        int32_t v = ReadInteger(L, m, idx, param);
        SetInt(a, v);
        if (kind == 'w') c.has_width = true, c.width = v;
        if (kind == 'h') c.height = v;
        if (kind == 'z') c.depth = v;
        break;
      }
      case 'k':
        SetInt(a, ReadInteger(L, m, idx, Param{idx, "index"}));
        break;
      case 'g': {
        // Object counts: a negative or absurd count would have OpenGL
        // allocate (or walk) billions of names.
        int32_t n = ReadInteger(L, m, idx, param);
        if (n < 0 || n > kMaxObjectCount)
          Raise(L, "Count out of range in gl.%s for parameter %s: %d", m.name, Text(param).text, n);
        SetInt(a, n);
        break;
      }
      case 'u': case 'c':
        SetUnsigned(a, ReadUnit(L, m, idx, param, kind));
        break;
      case 'e': case 'f': case 'b':
        SetUnsigned(a, ReadConstant(L, m, idx, param, kind == 'b'));
        if (kind == 'f') c.format = a.u;
        break;
      case 'x':
        if (lua_type(L, idx) == LUA_TNUMBER) SetInt(a, ReadInteger(L, m, idx, param));
        else if (lua_type(L, idx) == LUA_TSTRING) SetUnsigned(a, ReadConstant(L, m, idx, param, false));
        else Mismatch(L, m, param);
        break;
      case 'B':
        if (lua_type(L, idx) != LUA_TBOOLEAN) Mismatch(L, m, param);
        SetUnsigned(a, lua_toboolean(L, idx) ? GL_TRUE : GL_FALSE);
        break;
      case 's':
        if (!lua_isstring(L, idx)) Mismatch(L, m, param);
        SetPointer(a, const_cast<char*>(lua_tostring(L, idx)));
        break;
      case 't': {
        GLenum type = ReadConstant(L, m, idx, Param{idx, "type"}, false);
        int elem = ElemOfType(type);
        if (elem == -1) Raise(L, "GL_BITMAP not supported in gl.%s", m.name);
        if (elem < 0) Raise(L, "Unrecognized type in gl.%s", m.name);
        SetUnsigned(a, type);
        c.type = type, c.elem = elem;
        break;
      }
      case 'a': {
        if (!lua_isstring(L, idx)) Mismatch(L, m, Param{idx, "PARAMNAME"});
        size_t len = 0;
        const char* text = lua_tolstring(L, idx, &len);
        GLenum type = Lookup(std::string_view(text, len));
        if (type == kUnknown)
          Raise(L, "Unknown alignment in gl.%s for parameter %d: %s", m.name, idx, text);
        int elem = -1;
        switch (type) {
          case GL_BYTE: case GL_UNSIGNED_BYTE: elem = U8; break;
          case GL_SHORT: elem = S16; break;
          case GL_UNSIGNED_SHORT: elem = U16; break;
          case GL_INT: elem = S32; break;
          case GL_UNSIGNED_INT: elem = U32; break;
          case GL_FLOAT: elem = F32; break;
          case GL_DOUBLE: elem = F64; break;
        }
        if (elem < 0) Raise(L, "Unrecognized type in gl.%s", m.name);
        SetUnsigned(a, type);
        c.type = type, c.elem = elem;
        break;
      }
      case 'd': case 'o':
        ReadData(L, c, idx, param, kind == 'o');
        SetPointer(a, c.data);
        break;
      case 'M':
        SetPointer(a, FixedTable(L, m, idx, param, 16, F32));
        break;
      case 'P':
        SetPointer(a, FixedTable(L, m, idx, param, 4, F64));
        break;
      case 'C':
        SetPointer(a, FixedTable(L, m, idx, param, 4, F32));
        break;
      case 'S': {
        SetPointer(a, FixedTable(L, m, idx, param, 128, U8));
        uint64_t bytes = UnpackBytes(UnpackState(), 32, 32, 1, 1, true, false);
        if (bytes > 128)
          Raise(L, "Table size error in gl.%s for parameter %s: the unpack state reads %llu bytes",
                m.name, Text(param).text, (unsigned long long)bytes);
        break;
      }
      case 'N': case 'm': {
        size_t len = TableLength(L, m, idx, Param{idx, "PARAMNAME"});
        if (len > size_t(std::numeric_limits<GLsizei>::max()))
          Raise(L, "Table size error in gl.%s for parameter %s: %zu elements", m.name, "PARAMNAME", len);
        int elem = kind == 'N' ? U32 : F32;
        void* data = Scratch(L, len * size_t(kElemWidth[elem]));
        SnagAs(L, idx, len, elem, data);
        SetInt(a, GLsizei(len));
        SetPointer(c.args[c.count++], data);
        break;
      }
      case 'L': {
        if (!lua_istable(L, idx)) Mismatch(L, m, Param{idx, "param2_1"});
        size_t len = lua_objlen(L, idx);
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (size_t k2 = 1; k2 <= len; ++k2) {
          lua_rawgeti(L, idx, int(k2));
          if (!lua_isstring(L, -1)) Mismatch(L, m, Param{idx, "param2_1"});
          luaL_addvalue(&b);
        }
        luaL_pushresult(&b);
        size_t total = 0;
        c.source = lua_tolstring(L, -1, &total);
        if (total > size_t(std::numeric_limits<GLint>::max()))
          Raise(L, "Table size error in gl.%s for parameter param2: source too long", m.name);
        c.source_length = GLint(total);
        SetInt(a, 1);
        SetPointer(c.args[c.count++], &c.source);
        SetPointer(c.args[c.count++], &c.source_length);
        break;
      }
      default:  // outputs
        c.out_kind = kind;
        if (!c.out) c.out = Scratch(L, kOutBytes);
        SetPointer(a, c.out);
        break;
    }
  }
}

bool Supported(int how) {
  static int imaging = -1, fbo = -1;
  if ((how & IMAGING) && imaging != 1) {
    imaging = epoxy_has_gl_extension("GL_ARB_imaging") ? 1 : 0;
    if (!imaging) return false;
  }
  if ((how & FBO) && fbo != 1) {
    fbo = epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object") ||
                  epoxy_has_gl_extension("GL_EXT_framebuffer_object")
              ? 1
              : 0;
    if (!fbo) return false;
  }
  return true;
}

void PushNumbers(lua_State* L, const void* data, int count, char kind) {
  lua_createtable(L, count, 0);
  for (int k = 0; k < count; ++k) {
    double v = kind == 'G' ? static_cast<const GLfloat*>(data)[k]
               : kind == 'D' ? static_cast<const GLdouble*>(data)[k]
                             : static_cast<const GLubyte*>(data)[k];
    lua_pushnumber(L, v);
    lua_rawseti(L, -2, k + 1);
  }
}

// The max index of the first count elements of an index array.
uint64_t MaxIndex(const void* data, size_t count, int elem) {
  uint64_t max = 0;
  for (size_t k = 0; k < count; ++k) {
    uint64_t v = elem == U8    ? static_cast<const uint8_t*>(data)[k]
                 : elem == U16 ? static_cast<const uint16_t*>(data)[k]
                 : elem == U32 ? static_cast<const uint32_t*>(data)[k]
                               : 0;  // other types are refused by OpenGL without reading
    max = std::max(max, v);
  }
  return max;
}

int SetClientArray(lua_State* L, Call& c, ClientArray& slot) {
  size_t bytes = c.data_count * size_t(kElemWidth[c.elem]);
  void* copy = std::malloc(bytes ? bytes : 1);
  if (!copy) Raise(L, "Out of memory in gl.%s", c.m->name);
  if (bytes) std::memcpy(copy, c.data, bytes);
  void* old = slot.data;
  slot.data = copy;
  slot.count = c.data_count;
  slot.size = c.args[0].i;
  slot.type = c.type;
  if (&slot == &gl_state.texcoord_array)
    slot.unit = GetInt(GL_CLIENT_ACTIVE_TEXTURE, GL_TEXTURE0) - GLint(GL_TEXTURE0);
  {
    BufferUnbound unbound(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING);
    EntryPoint<decltype(epoxy_glVertexPointer)>(*c.v)(slot.size, slot.type, 0, copy);
  }
  // If OpenGL refused the call it still points at the old array, which a
  // draw then finds not matching its slot.
  std::free(old);
  gl_state.arrays_touched = true, gl_state.snapshot_valid = false;
  return 0;
}

int ShaderText(lua_State* L, const Call& c, void (*length_query)(GLuint, GLenum, GLint*),
               GLenum pname) {
  GLuint object = c.args[0].u;
  GLint length = 0;
  length_query(object, pname, &length);
  length = std::clamp<GLint>(length, 0, 1 << 26);
  if (length == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  char* text = static_cast<char*>(Scratch(L, size_t(length) + 1));
  GLsizei written = 0;
  EntryPoint<decltype(epoxy_glGetShaderInfoLog)>(*c.v)(object, length, &written, text);
  lua_pushlstring(L, text, size_t(std::clamp<GLsizei>(written, 0, length - 1)));
  return 1;
}

int Special(lua_State* L, Call& c) {
  const Member& m = *c.m;
  switch (m.how & kStepMask) {
    case NEW_LIST: {
      EntryPoint<decltype(epoxy_glNewList)>(*c.v)(c.args[0].u, c.args[1].u);
      GLint now = CompilingNow();
      if (gl_state.compiling == 0 && now > 0) {
        gl_state.compiling = GLuint(now);
        gl_state.compiling_mode = c.args[1].u;
      }
      return 0;
    }
    case END_LIST:
      EntryPoint<decltype(epoxy_glEndList)>(*c.v)();
      // Inside a primitive OpenGL runs, the query answers nothing; the list
      // is ended all the same.
      if (gl_state.compiling != 0 && GLuint(CompilingNow()) != gl_state.compiling) ListEnded();
      return 0;
    case CALL_LIST: {
      GLuint list = c.args[0].u;
      if (gl_state.compiling != 0) {
        if (gl_state.in_begin && gl_state.compiling_mode == GL_COMPILE_AND_EXECUTE)
          Raise(L, "gl.CallList cannot run between gl.Begin and gl.End while gl.NewList compiles "
                   "with COMPILE_AND_EXECUTE");
        if (const char* why = UnsafeCall(list))
          Raise(L, "gl.CallList(%u) cannot be compiled into display list %u: %s", list, gl_state.compiling,
                why);
        if (gl_state.compiling_called.insert(list).second) gl_state.compiling_calls.push_back(list);
      }
      EntryPoint<decltype(epoxy_glCallList)>(*c.v)(list);
      // A list that ran may have left a primitive open (it was compiled
      // with gl.EndList inside gl.Begin): queries answer nothing inside one.
      if (!gl_state.in_begin && (gl_state.compiling == 0 || gl_state.compiling_mode == GL_COMPILE_AND_EXECUTE) &&
          CompilingNow() < 0) {
        gl_state.in_begin = true;
        gl_state.snapshot_valid = false;
      }
      return 0;
    }
    case DELETE_LISTS:
      if (gl_state.compiling != 0)
        Raise(L, "gl.DeleteLists cannot run between gl.NewList and gl.EndList");
      EntryPoint<decltype(epoxy_glDeleteLists)>(*c.v)(c.args[0].u, c.args[1].i);
      return 0;
    case GEN: {
      int32_t n = c.args[0].i;  // 'g': checked
      GLuint* names = static_cast<GLuint*>(Scratch(L, size_t(n) * sizeof(GLuint)));
      EntryPoint<decltype(epoxy_glGenTextures)>(*c.v)(n, names);
      lua_createtable(L, n, 0);
      for (int k = 0; k < n; ++k) {
        lua_pushnumber(L, names[k]);
        lua_rawseti(L, -2, k + 1);
      }
      return 1;
    }
    case DRAW_ELEMENTS: {
      if (c.data_count > size_t(std::numeric_limits<GLsizei>::max()))
        Raise(L, "Table size error in gl.%s for parameter param3: %zu indices", m.name, c.data_count);
      if (c.data_count > 0) {
        uint64_t bound = CheckedArrayBound(L, m);
        CheckIndex(L, m, 0, MaxIndex(c.data, c.data_count, c.elem), bound);
      }
      BufferUnbound unbound(GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING);
      EntryPoint<decltype(epoxy_glDrawElements)>(*c.v)(c.args[0].u, GLsizei(c.data_count), c.type, c.data);
      return 0;
    }
    case COLOR_POINTER: return SetClientArray(L, c, gl_state.color_array);
    case VERTEX_POINTER: return SetClientArray(L, c, gl_state.vertex_array);
    case TEXCOORD_POINTER: return SetClientArray(L, c, gl_state.texcoord_array);
    case BUFFER_DATA: {
      size_t bytes = c.data_count * size_t(kElemWidth[c.elem]);
      EntryPoint<decltype(epoxy_glBufferData)>(*c.v)(c.args[0].u, GLsizeiptr(bytes), c.data, c.args[3].u);
      return 0;
    }
    case BUFFER_SUB_DATA: {
      int32_t index = c.args[1].i;
      if (index < 1)
        Raise(L, "Index out of bounds in gl.%s for parameter index: %d (the first element is 1)",
              m.name, index);
      GLintptr offset = GLintptr(index - 1) * kElemWidth[c.elem];
      size_t bytes = c.data_count * size_t(kElemWidth[c.elem]);
      EntryPoint<decltype(epoxy_glBufferSubData)>(*c.v)(c.args[0].u, offset, GLsizeiptr(bytes), c.data);
      return 0;
    }
    case SHADER_SOURCE_SET:
      EntryPoint<decltype(epoxy_glShaderSource)>(*c.v)(c.args[0].u, 1, &c.source, &c.source_length);
      return 0;
    case SHADER_LOG: return ShaderText(L, c, glGetShaderiv, GL_INFO_LOG_LENGTH);
    case PROGRAM_LOG: return ShaderText(L, c, glGetProgramiv, GL_INFO_LOG_LENGTH);
    case SHADER_SOURCE: return ShaderText(L, c, glGetShaderiv, GL_SHADER_SOURCE_LENGTH);
    case ATTACHED_SHADERS: {
      GLuint program = c.args[0].u;
      GLint count = 0;
      glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
      count = std::clamp<GLint>(count, 0, 1 << 16);
      GLuint* shaders = static_cast<GLuint*>(Scratch(L, size_t(count) * sizeof(GLuint)));
      GLsizei written = 0;
      if (count) EntryPoint<decltype(epoxy_glGetAttachedShaders)>(*c.v)(program, count, &written, shaders);
      written = std::clamp<GLsizei>(written, 0, count);
      lua_createtable(L, written, 0);
      for (int k = 0; k < written; ++k) {
        lua_pushnumber(L, shaders[k]);
        lua_rawseti(L, -2, k + 1);
      }
      return 1;
    }
    case ACTIVE_UNIFORM: case ACTIVE_ATTRIB: {
      GLuint program = c.args[0].u;
      GLint max_length = 0;
      glGetProgramiv(program,
                     (m.how & kStepMask) == ACTIVE_UNIFORM ? GL_ACTIVE_UNIFORM_MAX_LENGTH
                                                          : GL_ACTIVE_ATTRIBUTE_MAX_LENGTH,
                     &max_length);
      max_length = std::clamp<GLint>(max_length, 1, 1 << 20);
      char* name = static_cast<char*>(Scratch(L, size_t(max_length) + 1));
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      EntryPoint<decltype(epoxy_glGetActiveUniform)>(*c.v)(program, c.args[1].u, max_length, &length,
                                                  &size, &type, name);
      lua_pushnumber(L, size);
      lua_pushstring(L, ReverseLookup(type));
      lua_pushlstring(L, name, size_t(std::clamp<GLsizei>(length, 0, max_length - 1)));
      return 3;
    }
  }
  return 0;
}

int FullFrame(lua_State* L, const Member& m, const Variant* variant);

// Before glBegin: the bound for gl.ArrayElement inside, read while queries
// still work. Before glEnd: that bound is over.
void BeginOrEnd(int step) {
  if (step == BEGIN) {
    if (gl_state.arrays_touched) {
      const char* problem = nullptr;
      gl_state.snapshot_bound = ArrayBound(&problem);
      gl_state.snapshot_valid = problem == nullptr;
    }
    gl_state.in_begin = true;
  } else {
    gl_state.in_begin = false;
    gl_state.snapshot_valid = false;
  }
}

int Frame(lua_State* L) {
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int given = lua_gettop(L);
  const Variant* variant = nullptr;
  for (const Variant& v : m.variants)
    if (v.kinds && v.lua_args == given) {
      variant = &v;
      break;
    }
  if (!variant) Raise(L, "Incorrect number of parameters in gl.%s. Got %d", m.name, given);
  if (gl_state.context_query && !gl_state.context_query())
    Raise(L, "gl.%s needs an OpenGL context: the window is closed", m.name);
  if (m.how == CALL && variant->numbers_only) {
    Arg args[kMaxGlArgs];
    for (int k = 0; k < given; ++k) args[k].d = ReadNumber(L, m, k + 1, Param{k + 1, nullptr});
    variant->invoke(variant->fn, args, nullptr);
    return 0;
  }
  if (variant->simple && (m.how == CALL || m.how == BEGIN || m.how == END)) {
    Arg args[kMaxGlArgs];
    for (int k = 0; k < given; ++k) {
      const Param param{k + 1, nullptr};
      switch (variant->kinds[k]) {
        case 'n': args[k].d = ReadNumber(L, m, k + 1, param); break;
        case 'i': SetInt(args[k], ReadInteger(L, m, k + 1, param)); break;
        default: SetUnsigned(args[k], ReadConstant(L, m, k + 1, param, false)); break;
      }
    }
    if (m.how != CALL) BeginOrEnd(m.how);
    variant->invoke(variant->fn, args, nullptr);
    return 0;
  }
  return FullFrame(L, m, variant);
}

// Every other member: the whole frame, kept out of line so the fast paths
// above stay small.
[[gnu::noinline]] int FullFrame(lua_State* L, const Member& m, const Variant* variant) {
  Call c;
  c.m = &m;
  c.v = variant;
  ReadArgs(L, c);
  if ((m.how & (IMAGING | FBO)) && !Supported(m.how))
    Raise(L, "gl.%s is not offered by this OpenGL (it needs %s)", m.name,
          (m.how & IMAGING) ? "GL_ARB_imaging" : "framebuffer objects");

  const int step = m.how & kStepMask;
  if (step >= kFirstSpecial) return Special(L, c);
  Arg result;
  switch (step) {
    case CLIENT_STATE:
      gl_state.arrays_touched = true;
      gl_state.snapshot_valid = false;
      break;
    case ARRAY_ELEMENT: {
      uint64_t bound;
      if (gl_state.in_begin) {
        if (!gl_state.snapshot_valid)
          Raise(L, "Client arrays in gl.ArrayElement inside gl.Begin must be set up through gl "
                   "before gl.Begin");
        bound = gl_state.snapshot_bound;
      } else {
        bound = CheckedArrayBound(L, m);
      }
      CheckIndex(L, m, c.args[0].i, uint64_t(std::max(c.args[0].i, 0)), bound);
      break;
    }
    case DRAW_ARRAYS: {
      int32_t first = c.args[1].i, count = c.args[2].i;
      if (count > 0) CheckIndex(L, m, first, uint64_t(int64_t(first) + count - 1), CheckedArrayBound(L, m));
      break;
    }
    case DRAW_RANGE_ELEMENTS: {
      int32_t count = c.args[3].i;
      if (count > 0 && size_t(count) > c.data_count)
        Raise(L, "Table size error in gl.%s for parameter param6: required at least %d, given %zu",
              m.name, count, c.data_count);
      if (count > 0) CheckIndex(L, m, 0, MaxIndex(c.data, size_t(count), c.elem), CheckedArrayBound(L, m));
      BufferUnbound unbound(GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING);
      c.v->invoke(c.v->fn, c.args, &result);
      return 0;
    }
    case UNPACK: {
      BufferUnbound unbound(GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING);
      c.v->invoke(c.v->fn, c.args, &result);
      return 0;
    }
    case PACK_TABLE: {
      // Written with the default pack state into memory owned here.
      // Saved and restored by hand: the script may have filled the client
      // attribute stack.
      static const std::pair<GLenum, GLint> kDefaults[] = {
          {GL_PACK_ALIGNMENT, 1}, {GL_PACK_ROW_LENGTH, 0}, {GL_PACK_SKIP_ROWS, 0},
          {GL_PACK_SKIP_PIXELS, 0}, {GL_PACK_SWAP_BYTES, 0}, {GL_PACK_LSB_FIRST, 0}};
      {
        BufferUnbound unbound(GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING);
        GLint saved[6];
        for (int k = 0; k < 6; ++k) {
          saved[k] = GetInt(kDefaults[k].first, kDefaults[k].second);
          glPixelStorei(kDefaults[k].first, kDefaults[k].second);
        }
        c.v->invoke(c.v->fn, c.args, &result);
        for (int k = 0; k < 6; ++k) glPixelStorei(kDefaults[k].first, saved[k]);
      }
      // Outside the scope above: making the table may raise a Lua error.
      PushNumbers(L, c.out, 128, 'T');
      return 1;
    }
  }
  c.v->invoke(c.v->fn, c.args, &result);
  switch (step) {
    case NUMBER:
      lua_pushnumber(L, result.d);
      return 1;
    case BOOL:
      lua_pushboolean(L, result.u != 0);
      return 1;
    case NAME:
      lua_pushstring(L, ReverseLookup(result.u));
      return 1;
    case TEXT:
      lua_pushstring(L, static_cast<const char*>(result.p));
      return 1;
    case OUT_NUMBER:
      if (c.out_kind == 'R') lua_pushnumber(L, *static_cast<const GLfloat*>(c.out));
      else lua_pushnumber(L, *static_cast<const GLint*>(c.out));
      return 1;
    case OUT_NAME:
      lua_pushstring(L, ReverseLookup(GLenum(*static_cast<const GLint*>(c.out))));
      return 1;
    case OUT_TABLE:
      PushNumbers(L, c.out, c.out_kind == 'G' ? 16 : 4, c.out_kind);
      return 1;
  }
  return 0;
}

}  // namespace

namespace {

bool report_errors = false;

const char* GlErrorName(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
  }
  return "an unknown error";
}

// Reads every flag OpenGL has set; the first one's name, or nullptr.
const char* TakeGlError() {
  const char* first = nullptr;
  for (int k = 0; k < 16; ++k) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    if (!first) first = GlErrorName(error);
  }
  return first;
}

// The member frame of development mode: the member, then OpenGL's error flag
// as a Lua error naming the member and the error. Inside gl.Begin the flag
// cannot be read (reading it is itself an error there); what happens in
// there shows at gl.End. The two mistakes a debug context reports at
// gl.Begin itself are seen before the call: a nested gl.Begin and a mode
// that is no primitive.
int ReportingFrame(lua_State* L) {
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
  const bool live = !gl_state.context_query || gl_state.context_query();
  if (live && m.how == BEGIN && lua_gettop(L) == 1) {
    if (gl_state.in_begin) return luaL_error(L, "gl.%s: %s", m.name, "GL_INVALID_OPERATION");
    unsigned mode = lgl::kUnknownEnum;
    if (lua_type(L, 1) == LUA_TSTRING) {
      size_t length = 0;
      const char* name = lua_tolstring(L, 1, &length);
      mode = lgl::LookupConstant(name, length);
    } else if (lua_type(L, 1) == LUA_TNUMBER) {
      mode = static_cast<unsigned>(lua_tonumber(L, 1));
    }
    if (mode != lgl::kUnknownEnum && mode > GL_POLYGON)
      return luaL_error(L, "gl.%s: %s", m.name, "GL_INVALID_ENUM");
  }
  const int results = Frame(L);
  if (!live || gl_state.in_begin) return results;
  if (const char* error = TakeGlError()) return luaL_error(L, "gl.%s: %s", m.name, error);
  return results;
}

}  // namespace

int luaopen_lgl(lua_State* L) {
  EnumInit();
  lua_getglobal(L, "gl");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "gl");
  }
  for (const Member& m : kMembers) {
    lua_pushlightuserdata(L, const_cast<Member*>(&m));
    lua_pushcclosure(L, report_errors ? ReportingFrame : Frame, 1);
    lua_setfield(L, -2, m.name);
  }
  return 1;
}

namespace lgl {

int ConstantCount() { return kNumConstants; }

const ConstantEntry& ConstantAt(int index) {
  static ConstantEntry entries[kNumConstants];
  static bool filled = false;
  if (!filled) {
    for (int k = 0; k < kNumConstants; ++k)
      entries[k] = {kConstants[k].name, kConstants[k].value, kConstants[k].secondary};
    filled = true;
  }
  return entries[index];
}

int MemberCount() { return kNumMembers; }
const char* MemberName(int index) { return kMembers[index].name; }

unsigned LookupConstant(const char* name, size_t length) {
  return Lookup(std::string_view(name, length));
}

const char* ConstantName(unsigned value) { return ReverseLookup(value); }

bool PrimitiveOpen() { return gl_state.in_begin; }

bool ListOpen() { return gl_state.compiling != 0; }

bool CloseList() {
  if (gl_state.compiling == 0) return false;
  if (!gl_state.context_query || gl_state.context_query()) glEndList();
  ListEnded();
  return true;
}

bool ClosePrimitive() {
  if (!gl_state.in_begin) return false;
  if (!gl_state.context_query || gl_state.context_query()) glEnd();
  BeginOrEnd(END);
  return true;
}

void SetContextQuery(bool (*query)()) { gl_state.context_query = query; }

void ResetForReload() {
  ClosePrimitive();
  CloseList();
  gl_state.snapshot_valid = false;
}

void SetReportErrors(bool report) { report_errors = report; }

void ClearErrors() {
  if (gl_state.in_begin || (gl_state.context_query && !gl_state.context_query())) return;
  TakeGlError();
}

}  // namespace lgl
