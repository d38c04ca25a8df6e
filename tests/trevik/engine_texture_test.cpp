// Script textures: lookup order of the candidate files, sizes, pixels read
// within the buffer, the text form, and screenshots that cannot be written.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "Orbo/Image.h"
#include "Orbo/OpenGl.h"
#include "tests/support/GameRunner.h"
#include "tests/support/GlContext.h"
#include "trevik/core_texture.h"

namespace {

// Runs each test in a fresh working directory with a data/ directory; GL
// uploads happen at once in tests that make a context.
class TextureTest : public ::testing::Test {
 protected:
  // GL bookkeeping starts before the scratch directory is entered; TearDown undoes both in reverse
  // order.
  void SetUp() override {
    GlDataManager::GlInitAll();
    ASSERT_TRUE(dir_.Enter("quorvex_tex_"));
  }
  void TearDown() override {
    GlDataManager::GlShutDownAll();
    dir_.Leave();
  }
  // Scratch working directory that each test enters and leaves, so relative paths such as
  // data/car.png stay inside it.
  ScratchWorkingDir dir_;
};

TEST_F(TextureTest, DataPngComesFirstThenTheWorkingDirectory) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  WriteSolidPng("data/car.png", 4, 4, 10, 20, 30, 255);
  WriteSolidPng("car.png", 4, 4, 99, 99, 99, 255);
  WrappedTex* car = LoadWrappedTex("car");
  ASSERT_NE(car, nullptr);
  // GetPixel packs the bytes as r + 256 g + 65536 b + 16777216 a: 10 + 5120 + 1966080 + 4278190080
  // = 4280161290, which fits in 32 bits. These values come from the data/ copy, not from the
  // working-directory copy.
  EXPECT_EQ(car->GetPixel(0, 0), 10u + 256u * 20 + 65536u * 30 + 16777216u * 255);
  std::filesystem::remove("data/car.png");
  // With data/car.png gone, the lookup falls back to car.png in the working directory.
  WrappedTex* second = LoadWrappedTex("car");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPixel(3, 3) & 0xff, 99u);
  // No candidate file exists, so nothing is loaded.
  EXPECT_EQ(LoadWrappedTex("missing"), nullptr);
  delete car;
  delete second;
}

TEST_F(TextureTest, SizesAndTextForm) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  WriteSolidPng("data/car.png", 100, 60, 1, 2, 3, 4);
  WrappedTex* a = LoadWrappedTex("car");
  // Loading the same name twice gives two separate objects, and each is deleted.
  WrappedTex* b = LoadWrappedTex("car");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetWidth(), 100);
  EXPECT_EQ(a->GetHeight(), 60);
  // The storage size is rounded up to a power of two: 100 becomes 128 and 60 becomes 64. The
  // reported width and height stay at the picture's size.
  EXPECT_EQ(a->GetInternalWidth(), 128);
  EXPECT_EQ(a->GetInternalHeight(), 64);
  EXPECT_EQ(a->ToString(), "<texture \"car\">");
  // (99, 59) is the last pixel of the picture, not of the padded storage.
  EXPECT_EQ(a->GetPixel(99, 59), 1u + 256u * 2 + 65536u * 3 + 16777216u * 4);
  delete a;
  delete b;
}

TEST_F(TextureTest, PixelsOfNarrowImagesStopAtTheBufferEnd) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  GlDataManager::GlInitAll();
  // 4 x 4 at 24 bits: the last pixel's four bytes would run one past the buffer.
  Image* image = new Image(4, 4, 24);
  for (int i = 0; i < 16 * 3; i += 3) {
    image->GetData()[i] = 10;
    image->GetData()[i + 1] = 20;
    image->GetData()[i + 2] = 30;
  }
  WrappedTex* tex = new WrappedTex(new Texture(image, GL_LINEAR, GL_LINEAR), image, "rgb");
  // Pixel (0, 0) reads four bytes, and the fourth belongs to the next pixel's red, so alpha reads
  // as 10.
  EXPECT_EQ(tex->GetPixel(0, 0), 10u + 256u * 20 + 65536u * 30 + 16777216u * 10);
  // The last pixel reads only its three bytes, so the alpha byte is 0.
  EXPECT_EQ(tex->GetPixel(3, 3), 10u + 256u * 20 + 65536u * 30);
  delete tex;
}

TEST_F(TextureTest, BindingShiftsHalfATexel) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  WriteSolidPng("data/car.png", 100, 60, 1, 2, 3, 4);
  WrappedTex* tex = LoadWrappedTex("car");
  ASSERT_NE(tex, nullptr);
  // Binding loads a texture matrix that shifts by half a texel of the storage size: -0.5/128
  // across and -0.5/64 down. It leaves the matrix mode at modelview and the magnification filter
  // at nearest.
  tex->SetTexture();
  GLfloat matrix[16];
  glGetFloatv(GL_TEXTURE_MATRIX, matrix);
  EXPECT_FLOAT_EQ(matrix[12], -0.5f / 128);
  EXPECT_FLOAT_EQ(matrix[13], -0.5f / 64);
  GLint mode = 0, filter = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(filter, GL_NEAREST);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // Unbinding disables texturing and resets the texture matrix's translation to zero.
  SetNoTexture();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glGetFloatv(GL_TEXTURE_MATRIX, matrix);
  EXPECT_FLOAT_EQ(matrix[12], 0);
  delete tex;
}

// Draw puts texel (i, j) of the picture on exactly the pixels it covers:
// at 1:1 one pixel, at 2x a 2 x 2 block, at several whole-pixel positions,
// with nothing wrapped around from the far edge and nothing blended; the
// pixels around the picture stay clear. 5 x 3 texels in 8 x 4 storage.
TEST_F(TextureTest, DrawIsPixelExactAtWholeScales) {
  TestGlContext ctx(64, 48);
  SKIP_WITHOUT_GL(ctx);
  const int kW = 5, kH = 3;
  // Every texel gets its own colour, so a texel drawn in the wrong place, or blended, cannot
  // match.
  auto texel = [](int i, int j) { return Rgba(40 * i + 10, 60 * j + 30, 200 - 30 * i, 255); };
  std::vector<uint8_t> pixels;
  for (int j = 0; j < kH; ++j) {
    for (int i = 0; i < kW; ++i) {
      uint32_t c = texel(i, j);
      // Each texel is stored high byte first, matching how read-back bytes are packed again
      // through Rgba below.
      for (int shift : {24, 16, 8, 0}) pixels.push_back(static_cast<uint8_t>(c >> shift));
    }
  }
  Image* image = new Image(pixels.data(), kW, kH, 32);
  WrappedTex tex(new Texture(image, GL_LINEAR, GL_LINEAR), image, "texels");
  ctx.PixelProjection();
  struct Case {
    int x, y, scale;
    bool sized;  // the size given explicitly
  };
  // (58, 44) puts the picture's last texel on the context's last pixel (63, 47), since 58 + 5 = 63
  // and 44 + 3 = 47.
  const Case cases[] = {{0, 0, 1, false}, {3, 5, 1, false}, {17, 9, 1, true},  {58, 44, 1, false},
                        {0, 0, 2, true},  {7, 3, 2, true},  {31, 20, 2, true}, {40, 30, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " x" << c.scale);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    if (c.sized)
      tex.Draw(c.x, c.y, kW * c.scale, kH * c.scale);
    else
      tex.Draw(c.x, c.y);
    // Texturing is turned off so that the next case's clear and any later drawing stay untextured.
    SetNoTexture();
    std::vector<uint8_t> rgba = ctx.ReadPixels();
    int wrong = 0;
    for (int y = 0; y < ctx.height(); ++y) {
      for (int x = 0; x < ctx.width(); ++x) {
        // Example for case (3, 5, scale 1): pixel (7, 6) maps to texel i = 4, j = 1. Division
        // rounds toward zero, so at scale 2 pixel x = c.x - 1 would give i = 0; the separate x >=
        // c.x test rules that out.
        int i = (x - c.x) / c.scale, j = (y - c.y) / c.scale;
        bool inside = x >= c.x && y >= c.y && i < kW && j < kH;
        uint32_t expected = inside ? texel(i, j) : Rgba(0, 0, 0);
        size_t at = (static_cast<size_t>(y) * ctx.width() + x) * 4;
        uint32_t got = Rgba(rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]);
        // Only the first five wrong pixels are reported, but all of them are counted.
        if (got != expected && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not "
                        << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // No GL error was raised in any of the cases.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, PixelOutsideTheImageEndsThroughTheCheck) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  WriteSolidPng("data/car.png", 8, 4, 1, 2, 3, 4);
  WrappedTex* tex = LoadWrappedTex("car");
  ASSERT_NE(tex, nullptr);
  // Width 8 makes x = 8 one past the last column; the child dies with the bounds check's text.
  EXPECT_EXIT(tex->GetPixel(8, 0), ::testing::KilledBySignal(SIGKILL),
              "x >= 0 && x < tex->GetWidth\\(\\) && y >= 0 && y < tex->GetHeight\\(\\)");
  // Only the check's "Error at" prefix is matched for the negative row.
  EXPECT_EXIT(tex->GetPixel(0, -1), ::testing::KilledBySignal(SIGKILL), "Error at");
  delete tex;
}

TEST_F(TextureTest, ScreenshotIntoAMissingDirectoryFails) {
  TestGlContext ctx(16, 16);
  SKIP_WITHOUT_GL(ctx);
  // ScreenshotTo reports failure with false when the target directory does not exist.
  EXPECT_FALSE(ScreenshotTo("no/such/dir/shot.png"));
}

}  // namespace
