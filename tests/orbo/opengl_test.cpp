// Textures, display lists, the GL registry and the 2D primitives, checked by
// reading pixels back from a real context.
#include "Orbo/OpenGl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "Orbo/Image.h"
#include "tests/support/CheckDeath.h"
#include "tests/support/GlContext.h"
#include "tests/support/GlDrawState.h"

namespace {

const uint32_t kBlackPixel = Rgba(0, 0, 0);
const uint32_t kWhitePixel = Rgba(255, 255, 255);

// A context with the window's draw state whose GL objects are live; the
// registry is told before the context goes away, as the window does.
class LiveContext {
 public:
  // Without a context, setup stops here and the test then skips via SKIP_WITHOUT_GL. Otherwise
  // GlInitAll gives GL objects to anything already registered, such as a texture made earlier.
  LiveContext(int w, int h) : ctx(w, h) {
    if (!ctx.Ok()) return;
    SetWindowDrawState();
    GlDataManager::GlInitAll();
  }
  ~LiveContext() {
    // The destructor body runs before the ctx member is destroyed, so the registry drops its GL
    // objects while the context still exists.
    if (ctx.Ok()) GlDataManager::GlShutDownAll();
  }
  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The set of (x, y) whose pixel is not black.
  std::set<std::pair<int, int>> Lit() {
    std::vector<uint8_t> rows = ctx.ReadPixels();
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < ctx.height(); y++)
      for (int x = 0; x < ctx.width(); x++) {
        // The pixels are read as rows of width times 4 bytes. Alpha is ignored, so any non-zero
        // red, green or blue counts as lit.
        const uint8_t* p = &rows[(size_t(y) * ctx.width() + x) * 4];
        if (p[0] || p[1] || p[2]) lit.insert({x, y});
      }
    return lit;
  }
  TestGlContext ctx;
};

// Both corners are included, so Box(0, 0, 0, 0) is one pixel.
std::set<std::pair<int, int>> Box(int x1, int y1, int x2, int y2) {
  std::set<std::pair<int, int>> box;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) box.insert({x, y});
  return box;
}

// A w x h RGB image, each pixel from f(x, y).
template <class F>
Image* MakeRgbImage(int w, int h, F f) {
  std::vector<unsigned char> pixels(size_t(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = f(x, y);
      unsigned char* p = &pixels[(size_t(y) * w + x) * 3];
      // Storing into unsigned char keeps the low 8 bits of each shift. For example, 0x00ff00 gives
      // the bytes 0, 255, 0.
      p[0] = c >> 16;
      p[1] = c >> 8;
      p[2] = c;
    }
  return new Image(pixels.data(), w, h, 24);
}

TEST(GlUtils2dTest, FillRectangleCoversExactlyItsPixelsWhateverTheCornerOrder) {
  LiveContext live(32, 24);
  SKIP_WITHOUT_GL(live.ctx);
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {{5, 5, 2, 3}, {2, 3, 5, 5}, {0, 0, 0, 0}, {7, 9, 7, 20}, {0, 0, 31, 23}};
  for (const Case& c : cases) {
    live.Clear();
    glColor4f(1, 1, 1, 1);
    GlUtils2d::FillRectangle(c.x1, c.y1, c.x2, c.y2);
    // Comparing whole sets means no pixel may be missing and none may lie outside the box.
    EXPECT_EQ(live.Lit(), Box(std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2),
                              std::max(c.y1, c.y2)))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST(GlUtils2dTest, LinesLightBothEndPixels) {
  LiveContext live(32, 24);
  SKIP_WITHOUT_GL(live.ctx);
  live.Clear();
  glColor4f(1, 1, 1, 1);
  // A line of zero length still lights its one pixel.
  GlUtils2d::DrawLine(0, 0, 0, 0);
  EXPECT_EQ(live.Lit(), Box(0, 0, 0, 0));

  live.Clear();
  GlUtils2d::DrawLine(3, 4, 12, 4);
  EXPECT_EQ(live.Lit(), Box(3, 4, 12, 4));

  live.Clear();
  GlUtils2d::DrawLine(9, 20, 9, 2);
  EXPECT_EQ(live.Lit(), Box(9, 2, 9, 20));

  struct Case {
    int x1, y1, x2, y2;
  } slanted[] = {{2, 3, 17, 11}, {17, 11, 2, 3}, {30, 0, 0, 23}};
  // Slanted lines check only their end pixels, because the pixels in between depend on the GL's
  // rasteriser.
  for (const Case& c : slanted) {
    live.Clear();
    GlUtils2d::DrawLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(live.ctx.Pixel(c.x1, c.y1), kWhitePixel);
    EXPECT_EQ(live.ctx.Pixel(c.x2, c.y2), kWhitePixel);
  }
}

TEST(GlUtils2dTest, DrawRectangleOutlinesTheCornerPixels) {
  LiveContext live(32, 24);
  SKIP_WITHOUT_GL(live.ctx);
  live.Clear();
  glColor4f(1, 1, 1, 1);
  GlUtils2d::DrawRectangle(4, 5, 14, 12);
  std::set<std::pair<int, int>> outline = Box(4, 5, 14, 12);
  // The outline is the full box minus its interior, one pixel in from each side.
  for (const auto& p : Box(5, 6, 13, 11)) outline.erase(p);
  EXPECT_EQ(live.Lit(), outline);
}

TEST(TextureTest, RenderTextureMapsCornersAndRestoresRepeatWrap) {
  LiveContext live(32, 32);
  SKIP_WITHOUT_GL(live.ctx);
  // 2 x 2 quadrants: red, green / blue, white, in a 4 x 4 picture.
  Image* image = MakeRgbImage(4, 4, [](int x, int y) {
    if (y < 2) return x < 2 ? 0xff0000u : 0x00ff00u;
    return x < 2 ? 0x0000ffu : 0xffffffu;
  });
  Texture texture(image, GL_NEAREST, GL_NEAREST);
  ASSERT_NE(texture.GetGlId(), 0u);
  live.Clear();
  // Texture coordinates 0 to 1 map the 4 by 4 image onto the 8 by 8 pixels from 8 to 15, so each
  // texel covers 2 by 2 pixels. Each corner shows one quadrant, and the pixels just outside stay
  // black.
  GlUtils2d::RenderTexture(8, 8, 15, 15, 0, 0, 1, 1, true, &texture, kWhite);
  EXPECT_EQ(live.ctx.Pixel(8, 8), Rgba(255, 0, 0));
  EXPECT_EQ(live.ctx.Pixel(15, 8), Rgba(0, 255, 0));
  EXPECT_EQ(live.ctx.Pixel(8, 15), Rgba(0, 0, 255));
  EXPECT_EQ(live.ctx.Pixel(15, 15), kWhitePixel);
  EXPECT_EQ(live.ctx.Pixel(7, 8), kBlackPixel);
  EXPECT_EQ(live.ctx.Pixel(16, 15), kBlackPixel);
  EXPECT_EQ(live.Lit(), Box(8, 8, 15, 15));

  // After rendering, the texture's wrap modes are back to GL_REPEAT and 2D texturing is off again.
  BindTexture(&texture);
  GLint wrap_s = 0, wrap_t = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
  EXPECT_EQ(wrap_s, GL_REPEAT);
  EXPECT_EQ(wrap_t, GL_REPEAT);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // The colour tints the texture.
  live.Clear();
  // The colour multiplies the texels. At one pixel per texel, the white texel at (3, 3) turns red
  // and the blue texel at (0, 3) turns black.
  GlUtils2d::RenderTexture(0, 0, 3, 3, 0, 0, 1, 1, false, &texture, Color(1, 0, 0, 1));
  EXPECT_EQ(live.ctx.Pixel(3, 3), Rgba(255, 0, 0));
  EXPECT_EQ(live.ctx.Pixel(0, 3), kBlackPixel);
  delete image;
}

TEST(TextureTest, UploadsEachDepthInItsFormatWithAllMipmapLevels) {
  LiveContext live(8, 8);
  SKIP_WITHOUT_GL(live.ctx);
  struct Case {
    int bpp;
    GLint format;
  } cases[] = {{8, GL_ALPHA}, {16, GL_LUMINANCE_ALPHA}, {24, GL_RGB}, {32, GL_RGBA}};
  for (const Case& c : cases) {
    Image image(20, 6, c.bpp);  // stored as 32 x 8
    Texture texture(&image, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    BindTexture(&texture);
    GLint format = 0, w0 = 0, h0 = 0, w5 = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w0);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h0);
    // Each mipmap level halves the 32-pixel width, so level 5 is 32 >> 5 = 1 pixel wide.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &w5);
    EXPECT_EQ(format, c.format) << c.bpp;
    EXPECT_EQ(w0, 32);
    EXPECT_EQ(h0, 8);
    EXPECT_EQ(w5, 1) << "the last mipmap level exists";
    // The width reported is the image's 20 pixels, while the internal height is the padded 8.
    EXPECT_EQ(texture.GetWidth(), 20);
    EXPECT_EQ(texture.GetInternalHeight(), 8);
  }
}

TEST(TextureTest, RotatedTextureAtZeroIsASquareCentredOnTheRectangle) {
  LiveContext live(128, 128);
  SKIP_WITHOUT_GL(live.ctx);
  Image* image = MakeRgbImage(100, 50, [](int, int) { return 0xffffffu; });
  Texture texture(image, GL_NEAREST, GL_NEAREST);
  live.Clear();
  glPushMatrix();
  glTranslatef(0, 30, 0);  // the square reaches 25 pixels above the rectangle
  GlUtils2d::RenderRotatedTexture(0, 0, 99, 49, 0, false, &texture, kWhite);
  glPopMatrix();
  // A 100 x 100 square centred at (50, 25), shifted down by 30.
  EXPECT_EQ(live.Lit(), Box(0, 5, 99, 104));
  delete image;
}

TEST(TextureTest, RotatedTextureTurnsClockwiseAndFlips) {
  LiveContext live(64, 64);
  SKIP_WITHOUT_GL(live.ctx);
  // Left half red, right half blue.
  Image* image = MakeRgbImage(16, 16, [](int x, int) { return x < 8 ? 0xff0000u : 0x0000ffu; });
  Texture texture(image, GL_NEAREST, GL_NEAREST);
  struct Case {
    float angle;
    bool flipped;
    uint32_t top, bottom, left, right;
  } cases[] = {
      {0, false, 0, 0, Rgba(255, 0, 0), Rgba(0, 0, 255)},
      {0, true, 0, 0, Rgba(0, 0, 255), Rgba(255, 0, 0)},
      {90, false, Rgba(255, 0, 0), Rgba(0, 0, 255), 0, 0},
      {-90, false, Rgba(0, 0, 255), Rgba(255, 0, 0), 0, 0},
      {180, false, 0, 0, Rgba(0, 0, 255), Rgba(255, 0, 0)},
  };
  // The probes lie 4 pixels inside each edge of the square from 16 to 47. At 90 degrees the red
  // left half turns to the top, and at -90 it turns to the bottom. Cases with top set to 0 check
  // left and right instead.
  for (const Case& c : cases) {
    live.Clear();
    GlUtils2d::RenderRotatedTexture(16, 16, 47, 47, c.angle, c.flipped, &texture, kWhite);
    if (c.top) {
      EXPECT_EQ(live.ctx.Pixel(32, 20), c.top) << c.angle;
      EXPECT_EQ(live.ctx.Pixel(32, 43), c.bottom) << c.angle;
    } else {
      EXPECT_EQ(live.ctx.Pixel(20, 32), c.left) << c.angle << " " << c.flipped;
      EXPECT_EQ(live.ctx.Pixel(43, 32), c.right) << c.angle << " " << c.flipped;
    }
  }
  delete image;
}

// Counts its recordings, drawing a filled rectangle.
class CountingList : public DisplayList {
 public:
  // renders counts Render calls, which happen only when the list records, not when it replays.
  int renders = 0;

 protected:
  void Render() override {
    renders++;
    GlUtils2d::FillRectangle(1, 1, 2, 2);
  }
};

class CountingLists : public DisplayLists {
 public:
  CountingLists() : DisplayLists(4) {}
  std::vector<int> renders = std::vector<int>(4, 0);

 protected:
  // List i fills pixel column i of row 0 and moves right by nothing.
  void Render(int i) override {
    renders[i]++;
    GlUtils2d::FillRectangle(i, 0, i, 0);
  }
};

TEST(DisplayListTest, FirstCallRecordsAndDrawsLaterCallsReplay) {
  LiveContext live(8, 8);
  SKIP_WITHOUT_GL(live.ctx);
  CountingList list;
  EXPECT_FALSE(list.IsCompiled());
  live.Clear();
  glColor4f(1, 1, 1, 1);
  // The first Call records the list, and the rectangle is drawn during that same call.
  list.Call();
  EXPECT_EQ(list.renders, 1);
  EXPECT_EQ(live.Lit(), Box(1, 1, 2, 2)) << "the recording call also draws";
  live.Clear();
  // The replay draws the same pixels without calling Render again.
  list.Call();
  EXPECT_EQ(list.renders, 1);
  EXPECT_EQ(live.Lit(), Box(1, 1, 2, 2));
  // Clear drops the recording, so the next Call records anew and renders reaches 2.
  list.Clear();
  EXPECT_FALSE(list.IsCompiled());
  list.Call();
  EXPECT_EQ(list.renders, 2);
}

TEST(DisplayListTest, ListsCompileAllAtOnceAndCallTheGivenIndices) {
  LiveContext live(8, 8);
  SKIP_WITHOUT_GL(live.ctx);
  CountingLists lists;
  live.Clear();
  glColor4f(1, 1, 1, 1);
  const unsigned char ids[] = {3, 1};
  // Calling only lists 3 and 1 still compiles all four lists once, but only columns 1 and 3 of row
  // 0 get drawn. The second call replays without rendering anything again.
  lists.Call(2, GL_UNSIGNED_BYTE, ids);
  EXPECT_EQ(lists.renders, std::vector<int>(4, 1));
  std::set<std::pair<int, int>> expected = {{1, 0}, {3, 0}};
  EXPECT_EQ(live.Lit(), expected);
  lists.Call(2, GL_UNSIGNED_BYTE, ids);
  EXPECT_EQ(lists.renders, std::vector<int>(4, 1));
}

// A texture made before any context uploads when the context comes, and
// again after the context is dropped and re-created; display lists recompile.
TEST(GlDataManagerTest, TexturesAndListsSurviveContextRecreation) {
  Image* image = MakeRgbImage(4, 4, [](int, int) { return 0x00ff00u; });
  // Made before any context exists, the texture has no GL id yet.
  Texture texture(image, GL_NEAREST, GL_NEAREST);
  CountingList list;
  EXPECT_EQ(texture.GetGlId(), 0u);
  for (int round = 0; round < 2; round++) {
    // Each round builds a new context, and its GlInitAll uploads the texture.
    LiveContext live(16, 16);
    SKIP_WITHOUT_GL(live.ctx);
    EXPECT_NE(texture.GetGlId(), 0u) << round;
    live.Clear();
    GlUtils2d::RenderTexture(0, 0, 3, 3, 0, 0, 1, 1, true, &texture, kWhite);
    EXPECT_EQ(live.ctx.Pixel(2, 2), Rgba(0, 255, 0)) << round;
    list.Call();
    EXPECT_EQ(list.renders, round + 1);
    // The explicit shutdown clears the texture's id and the list's recording, and the registry
    // reports no live context.
    GlDataManager::GlShutDownAll();
    EXPECT_EQ(texture.GetGlId(), 0u);
    EXPECT_FALSE(list.IsCompiled());
    EXPECT_FALSE(GlDataManager::IsContextLive());
    GlDataManager::GlInitAll();  // the context's destructor path drops it again
  }
  delete image;
}

// Column-major matrices for the transform table.
struct Matrix {
  // Each matrix starts as the identity, so helpers only need to set the entries they change.
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
Matrix Ortho(double w, double h) {  // glOrtho(0, w, h, 0, -1, 1): the window's pixels
  Matrix r;
  // The matrix maps x from 0 to w onto -1 to 1, so with w = 640, x = 640 gives 2 / 640 * 640 - 1 =
  // 1. y is flipped by -2 / h and +1, so y = 0 is the top of the window.
  r.m[0] = GLfloat(2 / w);
  r.m[5] = GLfloat(-2 / h);
  r.m[10] = -1;
  r.m[12] = -1;
  r.m[13] = 1;
  return r;
}
Matrix Moved(GLfloat x, GLfloat y) {
  Matrix r;
  r.m[12] = x;
  r.m[13] = y;
  return r;
}
Matrix Scaled(GLfloat sx, GLfloat sy) {
  Matrix r;
  r.m[0] = sx;
  r.m[5] = sy;
  return r;
}

TEST(PixelExactTransformTest, OnlyUnitScalesAndWholePixelMovesAreExact) {
  Matrix turned = Scaled(0, 0);  // a quarter turn: exact in principle, treated as not
  turned.m[1] = 1;
  turned.m[4] = -1;
  Matrix perspective = Ortho(640, 480);
  perspective.m[3] = 0.001f;
  Matrix depth_shifts_x = Ortho(640, 480);
  depth_shifts_x.m[8] = 0.01f;
  // In this table, exact cases keep the projection's size equal to the viewport's. They also let
  // the modelview only move by whole pixels or scale both axes by 1 or -1, and keep the texture
  // matrix the identity. A move of 0.5 or of 0.25 is not exact, and neither is an 800 by 600
  // viewport under a 640 by 480 projection.
  struct Case {
    const char* name;
    Matrix projection, modelview, texture;
    GLint viewport[4];
    bool exact;
  } cases[] = {
      {"window pixels", Ortho(640, 480), Matrix(), Matrix(), {0, 0, 640, 480}, true},
      {"a viewport that is no power of two", Ortho(1000, 700), Moved(13, 11), Matrix(),
       {0, 0, 1000, 700}, true},
      {"an odd viewport", Ortho(641, 479), Matrix(), Matrix(), {0, 0, 641, 479}, true},
      {"whole pixels moved", Ortho(640, 480), Moved(-300, 7), Matrix(), {0, 0, 640, 480}, true},
      {"a half turn", Ortho(640, 480), Scaled(-1, -1), Matrix(), {0, 0, 640, 480}, true},
      {"an offset viewport", Ortho(640, 480), Matrix(), Matrix(), {5, 9, 640, 480}, true},
      {"half a pixel", Ortho(640, 480), Moved(0.5f, 0), Matrix(), {0, 0, 640, 480}, false},
      {"a quarter pixel down", Ortho(640, 480), Moved(0, 0.25f), Matrix(), {0, 0, 640, 480},
       false},
      {"scaled", Ortho(640, 480), Scaled(1.5f, 1.5f), Matrix(), {0, 0, 640, 480}, false},
      {"the viewport and projection apart", Ortho(640, 480), Matrix(), Matrix(),
       {0, 0, 800, 600}, false},
      {"a quarter turn", Ortho(640, 480), turned, Matrix(), {0, 0, 640, 480}, false},
      {"perspective", perspective, Matrix(), Matrix(), {0, 0, 640, 480}, false},
      {"depth moving x", depth_shifts_x, Matrix(), Matrix(), {0, 0, 640, 480}, false},
      {"a moved texture matrix", Ortho(640, 480), Matrix(), Moved(0.001f, 0), {0, 0, 640, 480},
       false},
      {"a scaled texture matrix", Ortho(640, 480), Matrix(), Scaled(2, 2), {0, 0, 640, 480},
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPixelExactTransform(c.projection.m, c.modelview.m, c.texture.m, c.viewport),
              c.exact)
        << c.name;
}

// On Mesa's software renderer the queue places fences as quads are reported
// and drops its fence with the context; a re-created context starts afresh.
TEST(DrawQueueTest, LimitsOnSoftwareRenderersAndEndsWithTheContext) {
  for (int round = 0; round < 2; round++) {
    LiveContext live(16, 16);
    SKIP_WITHOUT_GL(live.ctx);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    // The check runs only on the llvmpipe and softpipe renderers; any other renderer skips the
    // test.
    if (!strstr(renderer, "llvmpipe") && !strstr(renderer, "softpipe"))
      GTEST_SKIP() << "not a software renderer: " << renderer;
    EXPECT_TRUE(DrawQueue::IsLimiting());
    for (int k = 0; k < 7; k++) {
      live.Clear();
      GlUtils2d::FillRectangle(k, k, k + 3, k + 3);
      // Each draw reports just over half a fence's worth of quads, so fences are placed as the
      // seven draws go by. The last rectangle, from 6 to 9, must still show at (7, 7), with no GL
      // error.
      DrawQueue::AddQuads(DrawQueue::kQuadsPerFence / 2 + 1);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << round;
    EXPECT_EQ(live.ctx.Pixel(7, 7), kWhitePixel) << round;
    // Once the context is shut down, the queue stops limiting, and adding quads without a context
    // has no effect.
    GlDataManager::GlShutDownAll();
    EXPECT_FALSE(DrawQueue::IsLimiting());
    DrawQueue::AddQuads(DrawQueue::kQuadsPerFence * 2);  // no context: nothing happens
    // Initialising again gives the LiveContext destructor live objects to shut down at the end of
    // the round.
    GlDataManager::GlInitAll();
  }
}

TEST(TextureTest, LoadDecodesAStreamAndOwnsTheImage) {
  LiveContext live(8, 8);
  SKIP_WITHOUT_GL(live.ctx);
  // A 2 x 1 24-bit BMP: blue-green-red pixels, rows padded to 4 bytes.
  const unsigned char bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                               40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                               8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 255, 255, 0, 0, 0, 0};
  // Decoding succeeds here, giving a texture 2 pixels wide that is already uploaded. The junk
  // bytes and the missing file both make Load return nullptr.
  Texture* texture = Texture::Load(InputStream::FromMemory(bmp, sizeof(bmp), false), GL_NEAREST,
                                   GL_NEAREST);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 2);
  EXPECT_NE(texture->GetGlId(), 0u);
  delete texture;
  const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Texture::Load(InputStream::FromMemory(junk, sizeof(junk), false), GL_NEAREST,
                          GL_NEAREST),
            nullptr);
  EXPECT_EQ(Texture::Load(InputStream("/nonexistent/file.png"), GL_NEAREST, GL_NEAREST), nullptr);
}

TEST(TextureDeathTest, MisuseStopsTheProgram) {
  // The constructor refuses a null image.
  EXPECT_EXIT((FatalToStderr(), new Texture(nullptr, GL_LINEAR, GL_LINEAR)),
              ::testing::ExitedWithCode(255), "OpenGl.cpp:\n\nimage != 0\\.");
  // After GlShutDown the texture has no GL id, and drawing it fails a check in the header.
  EXPECT_EXIT(
      {
        FatalToStderr();
        LiveContext live(8, 8);
        Image image(4, 4, 32);
        Texture texture(&image, GL_LINEAR, GL_LINEAR);
        texture.GlShutDown();
        GlUtils2d::RenderTexture(0, 0, 1, 1, 0, 0, 1, 1, false, &texture, kWhite);
      },
      ::testing::ExitedWithCode(255), "OpenGl.h:\n\ntexture->gl_id_\\.");
  // The constructor already uploaded the texture inside the live context, so a second GlInit finds
  // gl_id_ non-zero and fails.
  EXPECT_EXIT(
      {
        FatalToStderr();
        LiveContext live(8, 8);
        Image image(4, 4, 32);
        Texture texture(&image, GL_LINEAR, GL_LINEAR);
        texture.GlInit();
      },
      ::testing::ExitedWithCode(255), "OpenGl.cpp:\n\ngl_id_ == 0\\.");
}

}  // namespace
