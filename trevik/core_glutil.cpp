// OpenGL object handles for scripts and their deferred deletion.
//
// A script may drop a handle while it is drawing (collection runs inside any
// script call), so the destructors never touch OpenGL; the main loop deletes
// the queued names at its own fixed point.
#include "trevik/core_glutil.h"

#include <epoxy/gl.h>

#include <stdexcept>

#include "Orbo/OpenGl.h"
#include "trevik/debug.h"
#include "trevik/lgl.h"

std::vector<uint32_t> to_delete_textures;
std::vector<uint32_t> to_delete_renderbuffers;
std::vector<uint32_t> to_delete_framebuffers;
std::vector<uint32_t> to_delete_programs;
std::vector<uint32_t> to_delete_shaders;
std::vector<uint32_t> to_delete_lists;

void require_gl() {
  if (!GlDataManager::IsContextLive())
    throw std::runtime_error("needs an OpenGL context: the window is closed");
  if (lgl::PrimitiveOpen())
    throw std::runtime_error("cannot run between gl.Begin and gl.End");
  // The query answers nothing inside a primitive (one a display list left
  // open, say).
  GLint list = -1;
  glGetIntegerv(GL_LIST_INDEX, &list);
  if (list < 0) throw std::runtime_error("cannot run between gl.Begin and gl.End");
  if (list != 0 || lgl::ListOpen())
    throw std::runtime_error("cannot run between gl.NewList and gl.EndList");
}

GlTexture::GlTexture() : id_(0) {
  require_gl();
  GLuint id = 0;
  glGenTextures(1, &id);
  id_ = id;
  LOG("trevik texid %d\n", static_cast<int>(id_));
}
GlTexture::~GlTexture() { to_delete_textures.push_back(id_); }

GlRenderbuffer::GlRenderbuffer() : id_(0) {
  require_gl();
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  id_ = id;
}
GlRenderbuffer::~GlRenderbuffer() { to_delete_renderbuffers.push_back(id_); }

GlFramebuffer::GlFramebuffer() : id_(0) {
  require_gl();
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  id_ = id;
}
GlFramebuffer::~GlFramebuffer() { to_delete_framebuffers.push_back(id_); }

GlProgram::GlProgram() : id_((require_gl(), glCreateProgram())) {}
GlProgram::~GlProgram() { to_delete_programs.push_back(id_); }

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
GLuint create_shader(GLenum kind) {
  require_gl();
  return glCreateShader(kind);
}
}  // namespace

GlShader::GlShader(const std::string& kind) : id_(create_shader(shader_kind(kind))) {}
GlShader::~GlShader() { to_delete_shaders.push_back(id_); }

GlListID::GlListID() : id_((require_gl(), glGenLists(1))) {}
GlListID::~GlListID() { to_delete_lists.push_back(id_); }

void trevik_glutil_tick() {
  for (uint32_t id : to_delete_lists) glDeleteLists(id, 1);
  for (uint32_t id : to_delete_shaders) glDeleteShader(id);
  for (uint32_t id : to_delete_programs) glDeleteProgram(id);
  for (uint32_t id : to_delete_framebuffers) {
    GLuint name = id;
    glDeleteFramebuffers(1, &name);
  }
  for (uint32_t id : to_delete_renderbuffers) {
    GLuint name = id;
    glDeleteRenderbuffers(1, &name);
  }
  for (uint32_t id : to_delete_textures) {
    GLuint name = id;
    glDeleteTextures(1, &name);
  }
  to_delete_lists.clear();
  to_delete_shaders.clear();
  to_delete_programs.clear();
  to_delete_framebuffers.clear();
  to_delete_renderbuffers.clear();
  to_delete_textures.clear();
}
