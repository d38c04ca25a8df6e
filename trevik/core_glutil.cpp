// OpenGL object handles for scripts and their registration.
//
// A script may drop a handle while it is drawing (collection runs inside any
// script call), so the destructors never touch OpenGL; they queue the name
// on the deferred-destruction queue, which the main loop drains at its own
// fixed point.
#include "trevik/core_glutil.h"

#include <epoxy/gl.h>

#include <stdexcept>

#include "Orbo/OpenGl.h"
#include "trevik/bind.h"
#include "trevik/debug.h"
#include "trevik/lgl.h"

void require_gl() {
  if (!GlDataManager::IsContextLive())
    throw std::runtime_error("needs an OpenGL context: the window is closed");
  if (lgl::PrimitiveOpen()) throw std::runtime_error("cannot run between gl.Begin and gl.End");
  // The query answers nothing inside a primitive (one a display list left
  // open, say).
  GLint list = -1;
  glGetIntegerv(GL_LIST_INDEX, &list);
  if (list < 0) throw std::runtime_error("cannot run between gl.Begin and gl.End");
  if (list != 0 || lgl::ListOpen())
    throw std::runtime_error("cannot run between gl.NewList and gl.EndList");
}

template <>
GlHandle<GlNameKind::kTexture>::GlHandle() {
  require_gl();
  GLuint id = 0;
  glGenTextures(1, &id);
  id_ = id;
  LOG("trevik texid %d\n", static_cast<int>(id_));
}

template <>
GlHandle<GlNameKind::kRenderbuffer>::GlHandle() {
  require_gl();
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  id_ = id;
}

template <>
GlHandle<GlNameKind::kFramebuffer>::GlHandle() {
  require_gl();
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  id_ = id;
}

template <>
GlHandle<GlNameKind::kProgram>::GlHandle() {
  require_gl();
  id_ = glCreateProgram();
}

namespace {
// An unknown kind is the script's mistake, but it ends the program; the log
// line says what the script asked for.
GLenum shader_kind(const std::string& kind) {
  if (kind == "VERTEX_SHADER") return GL_VERTEX_SHADER;
  if (kind == "FRAGMENT_SHADER") return GL_FRAGMENT_SHADER;
  LOG("Script error: GlShader(\"%.200s\"): the shader kind must be VERTEX_SHADER or "
      "FRAGMENT_SHADER\n",
      kind.c_str());
  CHECK(0);
}
}  // namespace

template <>
GlHandle<GlNameKind::kShader>::GlHandle(const std::string& kind) {
  GLenum gl_kind = shader_kind(kind);
  require_gl();
  id_ = glCreateShader(gl_kind);
}

template <>
GlHandle<GlNameKind::kList>::GlHandle() {
  require_gl();
  id_ = glGenLists(1);
}

void trevik_glutil_tick() { deferred_destruction().DrainGlNames(); }

namespace {
template <class Handle>
void register_handle(bind::Module& g, const char* name) {
  g.Class<Handle>(name).template Constructor<>().Method("get", &Handle::get);
}
}  // namespace

void trevik_glutil_init(lua_State* L) {
  bind::Module g(L);
  register_handle<GlTexture>(g, "GlTexture");
  register_handle<GlRenderbuffer>(g, "GlRenderbuffer");
  register_handle<GlFramebuffer>(g, "GlFramebuffer");
  register_handle<GlProgram>(g, "GlProgram");
  g.Class<GlShader>("GlShader").Constructor<std::string>().Method("get", &GlShader::get);
  register_handle<GlListID>(g, "GlListID");
}
