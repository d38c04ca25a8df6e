// OpenGL object handles for scripts. Each handle owns one OpenGL name made
// when the handle is made; its destructor only queues the name, and
// trevik_glutil_tick deletes the queued names once per main-loop pass, where
// no drawing is under way. Needs the window's OpenGL context.
#ifndef TREVIK_CORE_GLUTIL_H
#define TREVIK_CORE_GLUTIL_H

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

// Names waiting for deletion, in queue order.
extern std::vector<uint32_t> to_delete_textures;
extern std::vector<uint32_t> to_delete_renderbuffers;
extern std::vector<uint32_t> to_delete_framebuffers;
extern std::vector<uint32_t> to_delete_programs;
extern std::vector<uint32_t> to_delete_shaders;
extern std::vector<uint32_t> to_delete_lists;

// glGenTextures; logs "trevik texid %d\n" with the new name.
class GlTexture {
 public:
  GlTexture();
  ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_;
};

// glGenRenderbuffers.
class GlRenderbuffer {
 public:
  GlRenderbuffer();
  ~GlRenderbuffer();
  GlRenderbuffer(const GlRenderbuffer&) = delete;
  GlRenderbuffer& operator=(const GlRenderbuffer&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_;
};

// glGenFramebuffers.
class GlFramebuffer {
 public:
  GlFramebuffer();
  ~GlFramebuffer();
  GlFramebuffer(const GlFramebuffer&) = delete;
  GlFramebuffer& operator=(const GlFramebuffer&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_;
};

// glCreateProgram.
class GlProgram {
 public:
  GlProgram();
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_;
};

// glCreateShader; kind is "VERTEX_SHADER" or "FRAGMENT_SHADER", anything
// else fails the engine check "0".
class GlShader {
 public:
  explicit GlShader(const std::string& kind);
  ~GlShader();
  GlShader(const GlShader&) = delete;
  GlShader& operator=(const GlShader&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_;
};

// glGenLists with a range of one.
class GlListID {
 public:
  GlListID();
  ~GlListID();
  GlListID(const GlListID&) = delete;
  GlListID& operator=(const GlListID&) = delete;
  uint32_t get() const { return id_; }

 private:
  uint32_t id_;
};

// Engine functions that call OpenGL for a script call this first. It throws
// std::runtime_error (which the binding raises as a Lua error naming the
// function) when OpenGL cannot take the work now: no context is current (the
// window is closed), the script's gl.Begin is open, or the script is
// compiling a display list (gl.NewList).
void require_gl();

// Registers the six handle classes into the Lua globals under their names.
void trevik_glutil_init(lua_State* L);

// Deletes every queued name: display lists, shaders, programs, frame
// buffers, render buffers, textures, each in queue order; empties the lists.
// No OpenGL call when nothing is queued.
void trevik_glutil_tick();

#endif  // TREVIK_CORE_GLUTIL_H
