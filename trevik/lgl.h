// The `gl` script module: OpenGL 2.1 (and framebuffer objects) for Lua.
//
// Scripts call gl.Viewport(0, 0, 640, 480), gl.Begin("QUADS"),
// gl.Clear("COLOR_BUFFER_BIT DEPTH_BUFFER_BIT"): constants are names without
// the GL_ prefix, enumerated results come back as names, texture units and
// clip planes count from 1. Every argument is checked before OpenGL sees it;
// a bad one raises a Lua error starting with "(gotta write help)". The
// members are described one per line in trevik/lgl_members.inc and the
// constants in trevik/lgl_constants.inc.
#ifndef TREVIK_LGL_H
#define TREVIK_LGL_H

#include <cstddef>

struct lua_State;

// On its first call in the process builds the constant maps; then registers
// the 236 members into the global table `gl` (created if absent, extended
// otherwise), leaves that table on the stack and returns 1. Needs no current
// GL context; the members need one when they are called.
int luaopen_lgl(lua_State* L);

namespace lgl {

// The value that marks an unknown constant name (all ones).
constexpr unsigned kUnknownEnum = 0xFFFFFFFFu;

struct ConstantEntry {
  const char* name;  // without the GL_ prefix
  unsigned value;
  bool secondary;    // found by name, never given back for its value
};

// The 498 constants in ASCII order of their names.
int ConstantCount();
const ConstantEntry& ConstantAt(int index);

// The 236 member names in registration order.
int MemberCount();
const char* MemberName(int index);

// Value of a constant name (the whole text, no bit sets), or kUnknownEnum.
unsigned LookupConstant(const char* name, size_t length);
// Name for a value: the non-secondary name, else "LGL_ENUM_ERROR_<value>"
// (made once and kept until exit, so the pointer stays valid).
const char* ConstantName(unsigned value);

// Whether a script's gl.Begin is open (no gl.End yet). OpenGL refuses most
// calls in there, and queries answer nothing.
bool PrimitiveOpen();
// Ends a primitive a script left open (glEnd); false when none was open.
bool ClosePrimitive();
// Whether a script's gl.NewList is compiling a display list (no gl.EndList
// yet). Engine drawing would land in it.
bool ListOpen();
// Ends a display list a script left open (glEndList); false when none was.
bool CloseList();
// The members ask query() before anything else and raise a Lua error when it
// says no OpenGL context is current (a closed window). Null, the default,
// means a context is always there.
void SetContextQuery(bool (*query)());
// Forgets what belonged to a closed Lua state: ends a primitive or display
// list it left open (ClosePrimitive, CloseList) and the client-array bound
// taken at its gl.Begin. What OpenGL keeps across a reload stays: the client
// arrays OpenGL points into, the compiled lists and their calls, the limits.
void ResetForReload();

// Development mode: when set before luaopen_lgl, every member reads
// OpenGL's error flag after its call and raises a Lua error "gl.<member>:
// <error name>" when one is set (outside gl.Begin; see ReportingFrame).
void SetReportErrors(bool report);
// Reads and drops the error flags (outside gl.Begin, with a context), so the
// next member reports only its own error.
void ClearErrors();

}  // namespace lgl

#endif  // TREVIK_LGL_H
