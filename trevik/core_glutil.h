// OpenGL object handles for scripts. Each handle owns one OpenGL name made
// when the handle is made; its destructor only queues the name on the
// deferred-destruction queue (trevik/core_deferred.h), which deletes it at
// the main loop's next drain, where no drawing is under way. Needs the
// window's OpenGL context.
#ifndef TREVIK_CORE_GLUTIL_H
#define TREVIK_CORE_GLUTIL_H

#include <cstdint>
#include <string>

#include "trevik/core_deferred.h"

struct lua_State;

// A script's handle on one OpenGL name of kind K.
template <GlNameKind K>
class GlHandle {
 public:
  // Makes the name (require_gl first). Every kind but shaders.
  GlHandle();
  // Shaders: kind is "VERTEX_SHADER" or "FRAGMENT_SHADER"; anything else
  // fails the engine check "0".
  explicit GlHandle(const std::string& kind);
  ~GlHandle() { deferred_destruction().QueueGlName(K, id_); }
  GlHandle(const GlHandle&) = delete;
  GlHandle& operator=(const GlHandle&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_ = 0;
};

// glGenTextures; logs "trevik texid %d\n" with the new name.
using GlTexture = GlHandle<GlNameKind::kTexture>;
// glGenRenderbuffers.
using GlRenderbuffer = GlHandle<GlNameKind::kRenderbuffer>;
// glGenFramebuffers.
using GlFramebuffer = GlHandle<GlNameKind::kFramebuffer>;
// glCreateProgram.
using GlProgram = GlHandle<GlNameKind::kProgram>;
// glCreateShader of the requested kind.
using GlShader = GlHandle<GlNameKind::kShader>;
// glGenLists with a range of one.
using GlListID = GlHandle<GlNameKind::kList>;

template <>
GlHandle<GlNameKind::kTexture>::GlHandle();
template <>
GlHandle<GlNameKind::kRenderbuffer>::GlHandle();
template <>
GlHandle<GlNameKind::kFramebuffer>::GlHandle();
template <>
GlHandle<GlNameKind::kProgram>::GlHandle();
template <>
GlHandle<GlNameKind::kShader>::GlHandle(const std::string& kind);
template <>
GlHandle<GlNameKind::kList>::GlHandle();

// Engine functions that call OpenGL for a script call this first. It throws
// std::runtime_error (which the binding raises as a Lua error naming the
// function) when OpenGL cannot take the work now: no context is current (the
// window is closed), the script's gl.Begin is open, or the script is
// compiling a display list (gl.NewList).
void require_gl();

// Registers the six handle classes into the Lua globals under their names:
// "GlTexture", "GlRenderbuffer", "GlFramebuffer", "GlProgram", "GlShader"
// (made with its kind), "GlListID", each with the method "get".
void trevik_glutil_init(lua_State* L);

// Deletes every queued OpenGL name: display lists, shaders, programs, frame
// buffers, render buffers, textures, each in queue order; empties the lists.
// No OpenGL call when nothing is queued.
void trevik_glutil_tick();

#endif  // TREVIK_CORE_GLUTIL_H
