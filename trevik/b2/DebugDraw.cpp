// World:DrawDebug: Box2D's debug drawing through OpenGL's fixed pipeline.
//
// A script may leave OpenGL in any state (a shader bound, textures, culling,
// a stencil test, a full matrix stack), so the drawing saves what it changes,
// sets a plain state of its own, and puts everything back: attributes through
// the attribute stack, the modelview matrix and the current program by value
// (so a script's full matrix stack costs nothing). Every check runs before
// the first OpenGL call, so a refusal leaves OpenGL untouched.
#include "trevik/b2/DebugDraw.h"

#include <epoxy/gl.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "trevik/b2/Checks.h"
#include "trevik/core_glutil.h"

namespace {

// Box2D's testbed draws circles with 16 segments, filled shapes at half the
// outline's brightness and half transparent, centre-of-mass axes 0.4 m long
// and contact points as 10-pixel dots in its "persisting contact" blue.
constexpr int kCircleSegments = 16;
constexpr float kAxisLength = 0.4f;
constexpr float kContactPointSize = 10.0f;
const b2Color kContactPointColour(0.3f, 0.3f, 0.95f);

class GlDraw : public b2Draw {
 public:
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override {
    Outline(vertices, count, color);
  }

  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override {
    glColor4f(0.5f * color.r, 0.5f * color.g, 0.5f * color.b, 0.5f);
    glBegin(GL_TRIANGLE_FAN);
    for (int32 i = 0; i < count; ++i) glVertex2f(vertices[i].x, vertices[i].y);
    glEnd();
    Outline(vertices, count, color);
  }

  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& color) override {
    b2Vec2 ring[kCircleSegments];
    Ring(centre, radius, ring);
    Outline(ring, kCircleSegments, color);
  }

  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis,
                       const b2Color& color) override {
    b2Vec2 ring[kCircleSegments];
    Ring(centre, radius, ring);
    glColor4f(0.5f * color.r, 0.5f * color.g, 0.5f * color.b, 0.5f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(centre.x, centre.y);
    for (int i = 0; i <= kCircleSegments; ++i) {
      const b2Vec2& v = ring[i % kCircleSegments];
      glVertex2f(v.x, v.y);
    }
    glEnd();
    Outline(ring, kCircleSegments, color);
    DrawSegment(centre, centre + radius * axis, color);
  }

  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override {
    glColor4f(color.r, color.g, color.b, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(p1.x, p1.y);
    glVertex2f(p2.x, p2.y);
    glEnd();
  }

  void DrawTransform(const b2Transform& xf) override {
    DrawSegment(xf.p, xf.p + kAxisLength * xf.q.GetXAxis(), b2Color(1.0f, 0.0f, 0.0f));
    DrawSegment(xf.p, xf.p + kAxisLength * xf.q.GetYAxis(), b2Color(0.0f, 1.0f, 0.0f));
  }

  void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override {
    glPointSize(size);
    glColor4f(color.r, color.g, color.b, 1.0f);
    glBegin(GL_POINTS);
    glVertex2f(p.x, p.y);
    glEnd();
  }

 private:
  static void Ring(const b2Vec2& centre, float radius, b2Vec2* ring) {
    for (int i = 0; i < kCircleSegments; ++i) {
      const float a = 2.0f * b2_pi * static_cast<float>(i) / kCircleSegments;
      ring[i] = centre + radius * b2Vec2(std::cos(a), std::sin(a));
    }
  }

  static void Outline(const b2Vec2* vertices, int32 count, const b2Color& color) {
    glColor4f(color.r, color.g, color.b, 1.0f);
    glBegin(GL_LINE_LOOP);
    for (int32 i = 0; i < count; ++i) glVertex2f(vertices[i].x, vertices[i].y);
    glEnd();
  }
};

void DrawContactPoints(b2World* world, b2Draw* draw) {
  for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
    if (!c->IsTouching() || !c->IsEnabled()) continue;
    b2WorldManifold manifold;
    c->GetWorldManifold(&manifold);
    const int32 count = c->GetManifold()->pointCount;
    for (int32 i = 0; i < count; ++i)
      draw->DrawPoint(manifold.points[i], kContactPointSize, kContactPointColour);
  }
}

// The state the drawing runs under, set on construction and undone on
// destruction.
class DebugDrawState {
 public:
  explicit DebugDrawState(const DebugDrawView& view) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_POINT_BIT |
                 GL_POLYGON_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
    if (program_ != 0) glUseProgram(0);

    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    for (GLint i = 0; i < units; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glDisable(GL_TEXTURE_1D);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_3D);
      glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(GL_TEXTURE0);
    if (epoxy_has_gl_extension("GL_ARB_vertex_program")) glDisable(GL_VERTEX_PROGRAM_ARB);
    if (epoxy_has_gl_extension("GL_ARB_fragment_program")) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    for (GLenum cap :
         {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_CULL_FACE,
          GL_COLOR_LOGIC_OP, GL_COLOR_SUM, GL_LINE_STIPPLE, GL_LINE_SMOOTH, GL_POLYGON_STIPPLE,
          GL_POLYGON_SMOOTH, GL_POINT_SMOOTH, GL_POINT_SPRITE})
      glDisable(cap);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);

    glMatrixMode(GL_MODELVIEW);
    glTranslated(view.offset_x, view.offset_y, 0);
    glScaled(view.scale, view.flip_y ? -view.scale : view.scale, 1);
  }

  ~DebugDrawState() {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelview_);
    glPopAttrib();
    if (program_ != 0) glUseProgram(static_cast<GLuint>(program_));
  }

  DebugDrawState(const DebugDrawState&) = delete;
  DebugDrawState& operator=(const DebugDrawState&) = delete;

 private:
  GLint program_ = 0;
  GLdouble modelview_[16] = {};
};

}  // namespace

void DrawWorldDebug(b2World* world, const DebugDrawView& view, uint32_t flags) {
  b2check::Number("scale", view.scale, -b2check::kRange, b2check::kRange);
  b2check::Number("offset_x", view.offset_x, -b2check::kRange, b2check::kRange);
  b2check::Number("offset_y", view.offset_y, -b2check::kRange, b2check::kRange);
  if (flags & ~static_cast<uint32_t>(kDrawAll))
    throw std::invalid_argument("flags must combine the bits of b2.Draw, got " +
                                std::to_string(flags));
  require_gl();
  GLint depth = 0, max_depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &max_depth);
  if (depth >= max_depth)
    throw std::runtime_error(
        "the OpenGL attribute stack is full (gl.PushAttrib without "
        "gl.PopAttrib)");

  GlDraw draw;
  draw.SetFlags(flags & ~static_cast<uint32_t>(kDrawContactPoints));
  DebugDrawState state(view);
  world->SetDebugDraw(&draw);
  world->DebugDraw();
  world->SetDebugDraw(nullptr);
  if (flags & kDrawContactPoints) DrawContactPoints(world, &draw);
}
