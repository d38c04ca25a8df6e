// GL handles for scripts: names live until the tick after their handle died.
#include <csignal>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "Orbo/OpenGl.h"
#include "tests/support/GlContext.h"
#include "trevik/core_glutil.h"

namespace {

// Marks the test's context as the engine's live one for the handles.
struct LiveContext {
  // Declared after the TestGlContext in each test, this is destroyed first, so the shutdown runs
  // while that context still exists.
  LiveContext() { GlDataManager::GlInitAll(); }
  ~LiveContext() { GlDataManager::GlShutDownAll(); }
};

TEST(GlHandlesTest, NamesSurviveTheirHandleUntilTheTick) {
  TestGlContext ctx(64, 64);
  SKIP_WITHOUT_GL(ctx);
  LiveContext live;
  // Ticking first deletes anything earlier code left queued, so the queue sizes checked below
  // count only this test's handles.
  trevik_glutil_tick();
  GLuint texture, program, shader, list, framebuffer, renderbuffer;
  {
    GlTexture t;
    GlProgram p;
    GlShader s("FRAGMENT_SHADER");
    GlListID l;
    GlFramebuffer f;
    GlRenderbuffer r;
    texture = t.get();
    program = p.get();
    shader = s.get();
    list = l.get();
    framebuffer = f.get();
    renderbuffer = r.get();
    // A generated texture, framebuffer or renderbuffer name becomes an object only when first
    // bound, and a list only through glNewList. Without these calls the glIs checks would be false
    // even before any deletion.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glNewList(list, GL_COMPILE);
    glEndList();
  }
  // The handles are gone, but their names still exist, because destruction only queued them.
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_TRUE(glIsProgram(program));
  EXPECT_TRUE(glIsShader(shader));
  EXPECT_TRUE(glIsList(list));
  EXPECT_TRUE(glIsFramebuffer(framebuffer));
  EXPECT_TRUE(glIsRenderbuffer(renderbuffer));
  EXPECT_EQ(to_delete_textures.size(), 1u);
  // The tick deletes every queued name, so all six queries turn false and the queues are empty.
  trevik_glutil_tick();
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(glIsShader(shader));
  EXPECT_FALSE(glIsList(list));
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
  EXPECT_FALSE(glIsRenderbuffer(renderbuffer));
  EXPECT_TRUE(to_delete_textures.empty() && to_delete_lists.empty() && to_delete_shaders.empty());
}

TEST(GlHandlesTest, VertexShaderKind) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  LiveContext live;
  GlShader shader("VERTEX_SHADER");
  GLint kind = 0;
  glGetShaderiv(shader.get(), GL_SHADER_TYPE, &kind);
  EXPECT_EQ(kind, GL_VERTEX_SHADER);
}

// Without a live context (the window is closed) making a handle throws,
// which the binding raises as a Lua error, instead of calling OpenGL.
TEST(GlHandlesTest, NoHandleWithoutALiveContext) {
  // This needs no live context in this process; each LiveContext shuts its context down when it is
  // destroyed.
  ASSERT_FALSE(GlDataManager::IsContextLive());
  EXPECT_THROW(GlTexture(), std::runtime_error);
  EXPECT_THROW(GlProgram(), std::runtime_error);
  EXPECT_THROW(GlShader("VERTEX_SHADER"), std::runtime_error);
  EXPECT_THROW(GlListID(), std::runtime_error);
  EXPECT_THROW(GlFramebuffer(), std::runtime_error);
  EXPECT_THROW(GlRenderbuffer(), std::runtime_error);
}

TEST(GlHandlesDeathTest, UnknownShaderKindEndsThroughTheCheck) {
  // An unknown kind string does not throw: it reaches the engine check and ends the process by
  // SIGKILL.
  EXPECT_EXIT(GlShader("GEOMETRY_SHADER"), ::testing::KilledBySignal(SIGKILL),
              "Error at trevik/core_glutil.cpp:[0-9]+ - 0");
}

}  // namespace
