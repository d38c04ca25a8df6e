// World:DrawDebug in a hidden window: colours by body state, where the world
// lands for a scale, offset and flip, what each flag adds, the script's
// OpenGL state left as it was (shader, textures, culling, matrices, a full
// matrix stack), and refusals that draw nothing.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <lua.hpp>
#include <string>

#include "Orbo/OpenGl.h"
#include "tests/support/GlContext.h"
#include "tests/support/GlDrawState.h"
#include "trevik/box2d.h"
#include "trevik/lgl.h"

namespace {

constexpr int kSize = 128;

// World (x, y) lands on the centre of pixel (10x, 127 - 10y), counted from
// the top: scale 10, y flipped, offsets on pixel centres.
const char kView[] = "10, 0.5, 127.5, true";

class Box2dDrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new TestGlContext(kSize, kSize); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    trevik_box2d_init(L);
    luaopen_lgl(L);
    lua_pop(L, 1);
    if (!ctx.Ok()) return;
    GlDataManager::GlInitAll();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SetWindowDrawState();
    ctx.PixelProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    lua_close(L);
    if (!ctx.Ok()) return;
    glPopAttrib();
    while (glGetError() != GL_NO_ERROR) {
    }
    GlDataManager::GlShutDownAll();
  }

  std::string Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
    lua_pop(L, 1);
    return message;
  }

  // Whether the pixel's colour is (r, g, b) within 3 per channel.
  ::testing::AssertionResult ColourAt(int x, int y, int r, int g, int b) {
    const uint32_t p = ctx.Pixel(x, y);
    const int got[3] = {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
    const int want[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 3)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", "
               << got[2] << "), expected (" << r << ", " << g << ", " << b << ")";
    return ::testing::AssertionSuccess();
  }

  bool AllBlack() {
    for (uint8_t v : ReadRgb())
      if (v != 0) return false;
    return true;
  }
  std::vector<uint8_t> ReadRgb() {
    std::vector<uint8_t> rgba = ctx.ReadPixels(), rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    return rgb;
  }

  static TestGlContext* shared_;
  TestGlContext& ctx = *shared_;
  lua_State* L = nullptr;
};
TestGlContext* Box2dDrawTest::shared_ = nullptr;

// Four 3 m boxes, one per body state, centred at (2, 2), (6, 2), (2, 6) and
// (6, 6); no gravity, so nothing moves.
const char kFourStates[] = R"(
  w = b2.World(b2.Vec2(0, 0), true)
  local shape = b2.PolygonShape() shape:SetAsBox(1.5, 1.5)
  local function body(kind, x, y)
    local d = b2.BodyDef() d.type = kind d.position = b2.Vec2(x, y)
    local b = w:CreateBody(d) b:CreateFixture(shape, 1)
    return b
  end
  body(b2.BodyDef.staticBody, 2, 2)
  body(b2.BodyDef.kinematicBody, 6, 2)
  body(b2.BodyDef.dynamicBody, 2, 6)
  body(b2.BodyDef.dynamicBody, 6, 6).awake = false
)";

TEST_F(Box2dDrawTest, ShapesColouredByBodyStateWhereTheViewPutsThem) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(kFourStates), "");
  ASSERT_EQ(Run(std::string("w:DrawDebug(") + kView + ")"), "");
  // Box2D's colours: static (0.5, 0.9, 0.5), kinematic (0.5, 0.5, 0.9), awake
  // (0.9, 0.7, 0.7), asleep (0.6, 0.6, 0.6); outlines in full, insides at
  // half the colour and half transparent over black.
  struct Case {
    const char* state;
    double x, y;  // world centre
    int r, g, b;  // outline colour
  } cases[] = {{"static", 2, 2, 128, 230, 128},
               {"kinematic", 6, 2, 128, 128, 230},
               {"awake", 2, 6, 230, 179, 179},
               {"asleep", 6, 6, 153, 153, 153}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const int px = int(10 * c.x), py = int(127 - 10 * c.y);
    EXPECT_TRUE(ColourAt(px, py, c.r / 4, c.g / 4, c.b / 4));
    EXPECT_TRUE(ColourAt(px + 7, py - 9, c.r / 4, c.g / 4, c.b / 4));
    EXPECT_TRUE(ColourAt(px - 15, py, c.r, c.g, c.b));  // left edge, 1.5 m out
    EXPECT_TRUE(ColourAt(px + 15, py + 5, c.r, c.g, c.b));
    EXPECT_TRUE(ColourAt(px, py - 15, c.r, c.g, c.b));  // top edge (y flipped)
    EXPECT_TRUE(ColourAt(px - 17, py, 0, 0, 0));        // outside
  }
  EXPECT_TRUE(ColourAt(40, 127 - 40, 0, 0, 0));  // between the boxes
  EXPECT_TRUE(ColourAt(120, 10, 0, 0, 0));
}

TEST_F(Box2dDrawTest, ScaleOffsetAndFlip) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(R"(
    w = b2.World(b2.Vec2(0, 0), true)
    local d = b2.BodyDef() d.position = b2.Vec2(3, 2)
    local shape = b2.PolygonShape() shape:SetAsBox(1, 1)
    w:CreateBody(d):CreateFixture(shape)
  )"),
            "");
  const int kStatic[3] = {128 / 4, 230 / 4, 128 / 4};
  struct Case {
    const char* args;
    int x, y;  // a pixel inside the box
    int outside_x, outside_y;
  } cases[] = {
      {"", 3, 2, 5, 2},  // one pixel a metre: the box is only its outline
      {"5", 15, 10, 22, 10},
      {"10, 50, 20", 80, 40, 80, 55},
      {"10, 50, 100, true", 80, 80, 80, 95},
      {"-10, 100, 30", 70, 10, 70, 45},  // a negative scale mirrors both axes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(Run(std::string("w:DrawDebug(") + c.args + ")"), "");
    if (c.args[0] == '\0')
      EXPECT_TRUE(ColourAt(c.x, c.y, 128, 230, 128));
    else
      EXPECT_TRUE(ColourAt(c.x, c.y, kStatic[0], kStatic[1], kStatic[2]));
    EXPECT_TRUE(ColourAt(c.outside_x, c.outside_y, 0, 0, 0));
  }
}

TEST_F(Box2dDrawTest, FlagsChooseWhatIsDrawn) {
  SKIP_WITHOUT_GL(ctx);
  // A static ground (top at y = 2) with a 2 m dynamic box resting on it,
  // centred at x = 6, and a revolute joint from a static body at (1, 10) to a
  // circle at (9, 10), anchored at the circle's centre.
  ASSERT_EQ(Run(R"(
    w = b2.World(b2.Vec2(0, -10), true)
    local ground = w:CreateBody(b2.BodyDef())
    local gs = b2.PolygonShape() gs:SetAsBox(6, 1, b2.Vec2(6, 1), 0)
    ground:CreateFixture(gs)
    local d = b2.BodyDef() d.type = b2.BodyDef.dynamicBody d.position = b2.Vec2(6, 3)
    local box = w:CreateBody(d)
    local bs = b2.PolygonShape() bs:SetAsBox(1, 1)
    box:CreateFixture(bs, 1)
    for i = 1, 30 do w:Step(1 / 60, 8, 3) end
    local hd = b2.BodyDef() hd.position = b2.Vec2(1, 10)
    local hub = w:CreateBody(hd)
    local cd = b2.BodyDef() cd.type = b2.BodyDef.dynamicBody cd.position = b2.Vec2(9, 10)
    local wheel = w:CreateBody(cd)
    local cs = b2.CircleShape() cs.m_radius = 1
    wheel:CreateFixture(cs, 1)
    local jd = b2.RevoluteJointDef() jd:Initialize(hub, wheel, b2.Vec2(9, 10))
    w:CreateJoint(jd)
  )"),
            "");
  const int y_ground_top = 127 - 20, y_joint = 127 - 100;
  struct Probe {
    const char* what;
    int x, y;
    int r, g, b;
  };
  // Box2D's colours: joints (0.5, 0.8, 0.8); bounding boxes (0.9, 0.3, 0.9),
  // 0.1 m outside the shape; centre-of-mass axes x red, y green; contact
  // points (0.3, 0.3, 0.95).
  const Probe joint{"joint line", 40, y_joint, 128, 204, 204};
  const Probe aabb{"box's bounding box", 60, 127 - 41, 230, 77, 230};
  const Probe mass_x{"box's x axis", 63, 127 - 30, 255, 0, 0};
  const Probe mass_y{"box's y axis", 60, 127 - 33, 0, 255, 0};
  const Probe contact{"contact point", 50, y_ground_top, 77, 77, 242};
  const Probe shape{"box's fill", 56, 127 - 35, 57, 45, 45};
  struct Case {
    const char* flags;
    std::vector<Probe> drawn, absent;
  } cases[] = {
      {"b2.Draw.shapeBit", {shape}, {joint, aabb}},  // the rest lies on the box
      {"b2.Draw.jointBit", {joint}, {shape, aabb, mass_x, contact}},
      {"b2.Draw.aabbBit", {aabb}, {shape, joint, mass_x, contact}},
      {"b2.Draw.centerOfMassBit", {mass_x, mass_y}, {shape, joint, aabb, contact}},
      {"b2.Draw.contactPointBit", {contact}, {shape, joint, aabb, mass_x}},
      {"0", {}, {shape, joint, aabb, mass_x, contact}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(Run(std::string("w:DrawDebug(") + kView + ", " + c.flags + ")"), "");
    for (const Probe& p : c.drawn) {
      SCOPED_TRACE(p.what);
      EXPECT_TRUE(ColourAt(p.x, p.y, p.r, p.g, p.b));
    }
    for (const Probe& p : c.absent) {
      SCOPED_TRACE(p.what);
      EXPECT_TRUE(ColourAt(p.x, p.y, 0, 0, 0));
    }
  }
  // The default: shapes and joints.
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(Run(std::string("w:DrawDebug(") + kView + ")"), "");
  EXPECT_TRUE(ColourAt(shape.x, shape.y, shape.r, shape.g, shape.b));
  EXPECT_TRUE(ColourAt(joint.x, joint.y, joint.r, joint.g, joint.b));
  EXPECT_TRUE(ColourAt(aabb.x, aabb.y, 0, 0, 0));
}

GLuint ConstantColourProgram() {
  const char* vs = "void main() { gl_Position = ftransform(); }";
  const char* fs = "void main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }";
  GLuint program = glCreateProgram();
  for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  return program;
}

TEST_F(Box2dDrawTest, LeavesTheScriptsStateAsItFoundIt) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(kFourStates), "");
  // A script's state that would spoil the drawing: a shader painting yellow,
  // a texture unit enabled, a depth test passing nothing, a colour, a wide
  // line, a camera moving everything 3 pixels right, the projection matrix
  // current, and the modelview stack full.
  const GLuint program = ConstantColourProgram();
  glUseProgram(program);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glLineWidth(3);
  glMatrixMode(GL_MODELVIEW);
  GLint max_depth = 0, depth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &max_depth);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  for (; depth < max_depth; ++depth) glPushMatrix();
  glTranslatef(3, 0, 0);
  glMatrixMode(GL_PROJECTION);
  GLfloat modelview_before[16], colour_before[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview_before);
  glGetFloatv(GL_CURRENT_COLOR, colour_before);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  ASSERT_EQ(Run(std::string("w:DrawDebug(") + kView + ")"), "");

  // Drawn in Box2D's colours through the camera (3 pixels right), culling
  // off: the window culls clockwise faces, and a flipped view turns faces.
  EXPECT_TRUE(ColourAt(23, 107, 128 / 4, 230 / 4, 128 / 4));
  EXPECT_TRUE(ColourAt(23 - 15, 107, 128, 230, 128));
  EXPECT_TRUE(ColourAt(23 + 15, 107, 128, 230, 128));
  EXPECT_TRUE(ColourAt(23 + 16, 107, 0, 0, 0));  // a 1-pixel line

  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint value = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(GLuint(value), program);
  glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_PROJECTION);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
  EXPECT_EQ(value, max_depth);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_NEVER);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLfloat modelview_after[16], colour_after[4], width = 0;
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview_after);
  glGetFloatv(GL_CURRENT_COLOR, colour_after);
  glGetFloatv(GL_LINE_WIDTH, &width);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview_after[i], modelview_before[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(colour_after[i], colour_before[i]) << i;
  EXPECT_EQ(width, 3);

  glUseProgram(0);
  glDeleteProgram(program);
  glMatrixMode(GL_MODELVIEW);
  for (; depth > 1; --depth) glPopMatrix();
  glLoadIdentity();
}

TEST_F(Box2dDrawTest, RefusalsDrawNothing) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(kFourStates), "");
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"0/0", "scale must be a number from -1e+09 to 1e+09, got"},
      {"1, 1/0, 0", "offset_x must be a number from -1e+09 to 1e+09, got inf"},
      {"1, 0, -2e9", "offset_y must be a number from -1e+09 to 1e+09, got -2e+09"},
      {"1, 0, 0, false, 64", "flags must combine the bits of b2.Draw, got 64"},
      {"1, 0, 0, false, 1.5", "flags must combine the bits of b2.Draw, got 1.5"},
      {"1, 0, 0, false, -1", "flags must combine the bits of b2.Draw, got -1"},
      {"'big'", "World:DrawDebug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_NE(Run(std::string("w:DrawDebug(") + c.args + ")").find(c.message), std::string::npos)
        << Run(std::string("w:DrawDebug(") + c.args + ")");
  }
  EXPECT_TRUE(AllBlack());

  // Inside a primitive, with the attribute stack full, and with no window:
  // refused before any drawing.
  EXPECT_NE(
      Run("gl.Begin('POINTS') w:DrawDebug(10)").find("cannot run between gl.Begin and gl.End"),
      std::string::npos);
  EXPECT_EQ(Run("gl.End()"), "");
  EXPECT_NE(Run("gl.NewList(1, 'COMPILE') w:DrawDebug(10)")
                .find("cannot run between gl.NewList and gl.EndList"),
            std::string::npos);
  EXPECT_EQ(Run("gl.EndList() gl.DeleteLists(1, 1)"), "");
  GLint depth = 0, max_depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &max_depth);
  for (GLint i = depth; i < max_depth; ++i) glPushAttrib(GL_CURRENT_BIT);
  EXPECT_NE(Run("w:DrawDebug(10)").find("the OpenGL attribute stack is full"), std::string::npos);
  for (GLint i = depth; i < max_depth; ++i) glPopAttrib();
  GlDataManager::GlShutDownAll();
  EXPECT_NE(Run("w:DrawDebug(10)").find("needs an OpenGL context"), std::string::npos);
  GlDataManager::GlInitAll();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(AllBlack());

  // b2.Draw holds the flag bits.
  EXPECT_EQ(Run("assert(b2.Draw.shapeBit == 1 and b2.Draw.jointBit == 2 and b2.Draw.aabbBit == 4 "
                "and b2.Draw.pairBit == 8 and b2.Draw.centerOfMassBit == 16 and "
                "b2.Draw.contactPointBit == 32)"),
            "");
}

}  // namespace
