// Font outlines, glyph atlases, fonts and text renderers: rasterising rules
// against FreeType itself, atlas packing, reference counts, measuring, and
// printing checked by pixels read back.
#include "Orbo/Font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Orbo/Image.h"
#include "tests/support/CheckDeath.h"
#include "tests/support/GlContext.h"
#include "tests/support/GlDrawState.h"
#include "tests/support/SharedTestData.h"

namespace {

// The path is built by joining string literals, so QUORVEX_SOURCE_DIR has to expand to a string
// literal. Every test that loads the main font reads this file.
const char* kFontPath = QUORVEX_SOURCE_DIR "/data/Vorid.ttf";
// The trailing slash lets a bare file name be appended directly, as in kTestData + name.
const std::string kTestData = SharedTestDataDir() + "/fonts/";

// A context with the window's draw state and live GL objects.
class LiveContext {
 public:
  // If the GL context failed to come up, no draw state is set and no GL objects are made. The
  // destructor checks the same Ok() result, so GlInitAll and GlShutDownAll are always paired.
  LiveContext(int w, int h) : ctx(w, h) {
    if (!ctx.Ok()) return;
    SetWindowDrawState();
    GlDataManager::GlInitAll();
    // The clear to opaque black gives every unlit pixel a red value of zero, which is what LitBox
    // and the pixel comparisons rely on.
    Clear();
  }
  ~LiveContext() {
    if (ctx.Ok()) GlDataManager::GlShutDownAll();
  }
  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Red channel of every pixel, rows from the top.
  std::vector<int> Red() {
    // ReadPixels gives four bytes per pixel with red first. For example, a 200 x 60 context yields
    // 48000 bytes and 12000 red values.
    std::vector<uint8_t> rows = ctx.ReadPixels();
    std::vector<int> red(rows.size() / 4);
    for (size_t i = 0; i < red.size(); i++) red[i] = rows[i * 4];
    return red;
  }
  TestGlContext ctx;
};

// The defaults describe an empty box: the first lit pixel's min and max replace them all. A
// drawing that lights nothing leaves the box equal to BoundingBox(), and the tests compare against
// that to assert that nothing was drawn.
struct BoundingBox {
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
  bool operator==(const BoundingBox& o) const {
    return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
  }
};

// Lets gtest print both boxes when an EXPECT_EQ on BoundingBox fails.
std::ostream& operator<<(std::ostream& os, const BoundingBox& b) {
  return os << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

// Each index is turned back into a position as x = i % w and y = i / w. For example, with width
// 200, index 1210 becomes (10, 6).
BoundingBox LitBox(LiveContext& live) {
  std::vector<int> red = live.Red();
  BoundingBox box;
  int w = live.ctx.width();
  for (size_t i = 0; i < red.size(); i++) {
    if (!red[i]) continue;
    int x = int(i) % w, y = int(i) / w;
    box.x1 = std::min(box.x1, x);
    box.y1 = std::min(box.y1, y);
    box.x2 = std::max(box.x2, x);
    box.y2 = std::max(box.y2, y);
  }
  return box;
}

class FontTest : public ::testing::Test {
 protected:
  // The ASSERT inside SetUp ends the test before its body runs if the font cannot be loaded.
  void SetUp() override {
    font_.reset(Font::Load(InputStream(kFontPath)));
    ASSERT_NE(font_, nullptr);
  }
  // The outline gives direct access to the ref-counted glyph bitmaps that the font's renderers
  // also share.
  const FontOutline* outline() { return font_->GetOutline(); }
  std::unique_ptr<Font> font_;
};

// ------------------------------------------------------------ loading

TEST(FontOutlineTest, LoadRefusesWhatIsNotAScalableFont) {
  EXPECT_EQ(FontOutline::Load(InputStream("/nonexistent/font.ttf")), nullptr);
  const char junk[] = "definitely not a font file";
  // sizeof(junk) includes the terminating NUL byte. The next call passes the same bytes with
  // length zero, so an empty stream is also refused.
  EXPECT_EQ(FontOutline::Load(InputStream::FromMemory(junk, sizeof(junk), false)), nullptr);
  EXPECT_EQ(FontOutline::Load(InputStream::FromMemory(junk, 0, false)), nullptr);
  // A TrueType file cut short.
  FILE* f = fopen(kFontPath, "rb");
  ASSERT_NE(f, nullptr);
  // Only the first 2000 bytes of the real font are kept. The read must fill all of them, so the
  // font file has to be at least that long.
  std::vector<char> head(2000);
  ASSERT_EQ(fread(head.data(), 1, head.size(), f), head.size());
  fclose(f);
  EXPECT_EQ(FontOutline::Load(InputStream::FromMemory(head.data(), int(head.size()), false)),
            nullptr);

  // The whole file loads, which shows the refusals above come from the input and not from the
  // loader.
  std::unique_ptr<FontOutline> outline(FontOutline::Load(InputStream(kFontPath)));
  EXPECT_NE(outline, nullptr);
}

// Bitmap-only fonts (an sfnt without outlines, a PCF) are refused too.
TEST(FontOutlineSharedData, LoadRefusesBitmapOnlyFonts) {
  for (const char* name : {"terminus-normal.otb", "6x13-ISO8859-1.pcf"}) {
    SKIP_WITHOUT_SHARED_TESTDATA(std::string("fonts/") + name);
    // kTestData + name is the same path as the "fonts/" + name that was checked for just above,
    // since kTestData ends in "/fonts/".
    EXPECT_EQ(FontOutline::Load(InputStream(kTestData + name)), nullptr) << name << " is not scalable";
  }
}

// ------------------------------------------------------ rasterising

// The em is 1.25 * size pixels: FreeType asked directly for that pixel size
// gives the same glyph boxes.
TEST_F(FontTest, SizeRuleMatchesFreeTypeAtOneAndAQuarterEmPerSize) {
  FT_Face face;
  // The file is opened and closed at once, only so that a missing font fails clearly before
  // FreeType is asked to open it.
  FILE* f = fopen(kFontPath, "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ASSERT_EQ(FT_New_Face(FreeTypeLibrary::Get(), kFontPath, 0, &face), 0);
  for (int size : {8, 16, 20}) {
    // The integer rule size * 5 / 4 turns 8, 16 and 20 into pixel sizes of 10, 20 and 25.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, size * 5 / 4), 0);
    // Each AddRef is matched by a FreeRef at the end of the same pass, so no bitmap outlives the
    // loop.
    FontBitmap* bitmap = outline()->AddRef(size, 0);
    for (char c : std::string("Hgl0")) {
      ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
      FT_GlyphSlot slot = face->glyph;
      // X1 is FreeType's bitmap_left and Y1 is minus bitmap_top, so y grows downward from the
      // baseline. X2 and Y2 are inclusive, hence the +1 in the widths. The advance is in 26.6
      // fixed point, so dividing by 64 gives pixels.
      EXPECT_EQ(bitmap->GetX1(c), slot->bitmap_left) << size << c;
      EXPECT_EQ(bitmap->GetY1(c), -slot->bitmap_top) << size << c;
      EXPECT_EQ(bitmap->GetX2(c) - bitmap->GetX1(c) + 1, int(slot->bitmap.width)) << size << c;
      EXPECT_EQ(bitmap->GetY2(c) - bitmap->GetY1(c) + 1, int(slot->bitmap.rows)) << size << c;
      EXPECT_EQ(bitmap->GetDx(c), slot->advance.x / 64) << size << c;
    }
    outline()->FreeRef(size, 0);
  }
  FT_Done_Face(face);
}

TEST_F(FontTest, MetricsFollowTheGlyphs) {
  FontBitmap* bitmap = outline()->AddRef(20, 0);
  int ascent = 0, descent = 0;
  // Ascent is the largest -Y1 and descent the largest Y2, taken over every code below 128 that has
  // a glyph.
  for (int c = 0; c < 128; c++) {
    if (!bitmap->HasGlyph(char(c))) continue;
    ascent = std::max(ascent, -bitmap->GetY1(char(c)));
    descent = std::max(descent, bitmap->GetY2(char(c)));
  }
  EXPECT_EQ(bitmap->GetAscent(), ascent);
  EXPECT_EQ(bitmap->GetDescent(), descent);
  EXPECT_GT(ascent, 15);
  EXPECT_GT(descent, 3);
  // For example, a descent of 12 gives an underline offset of 4 and a height of 6 - 4 = 2. The max
  // keeps the height at least 1 when descent / 2 equals descent / 3.
  EXPECT_EQ(bitmap->GetUnderlineOffset(), descent / 3);
  EXPECT_EQ(bitmap->GetUnderlineHeight(), std::max(descent / 2 - descent / 3, 1));
  // The space is a blank glyph: present, no atlas room, a real advance.
  EXPECT_TRUE(bitmap->HasGlyph(' '));
  // Unlike a missing glyph, whose atlas x is -1, the space gets a real atlas position even though
  // its ink width is zero, meaning X2 = X1 - 1.
  EXPECT_GE(bitmap->GetAtlasX(' '), 0);
  EXPECT_EQ(bitmap->GetX2(' ') - bitmap->GetX1(' ') + 1, 0);
  EXPECT_GT(bitmap->GetDx(' '), 0);
  // Atlas dimensions are powers of two, at least 64 wide.
  EXPECT_GE(bitmap->GetAtlasWidth(), 64);
  // n & (n - 1) is zero only for powers of two (and zero). For example, 64 & 63 = 0, but 96 & 95 =
  // 64.
  EXPECT_EQ(bitmap->GetAtlasWidth() & (bitmap->GetAtlasWidth() - 1), 0);
  EXPECT_EQ(bitmap->GetAtlasHeight() & (bitmap->GetAtlasHeight() - 1), 0);
  outline()->FreeRef(20, 0);
}

TEST_F(FontTest, BoldWidensEveryGlyphAndItsAdvance) {
  FontBitmap* regular = outline()->AddRef(20, 0);
  FontBitmap* bold = outline()->AddRef(20, kFontBold);
  ASSERT_NE(regular, bold);
  // The expected extra width is (Y2 - Y1) / 30 + 1 for the tallest glyph. For example, a glyph
  // spanning rows -15 to 4 gives 19 / 30 + 1 = 1, and a glyph with Y2 - Y1 = 30 gives 2.
  int w = 0;
  for (int c = 0; c < 128; c++)
    if (regular->HasGlyph(char(c)))
      w = std::max(w, (regular->GetY2(char(c)) - regular->GetY1(char(c))) / 30 + 1);
  ASSERT_GE(w, 1);
  for (int c = 0; c < 128; c++) {
    char ch = char(c);
    // Bold must not add or drop any glyph. Only the right edge and the advance move by w; the left
    // edge, top and bottom stay the same.
    ASSERT_EQ(regular->HasGlyph(ch), bold->HasGlyph(ch));
    if (!regular->HasGlyph(ch)) continue;
    EXPECT_EQ(bold->GetX1(ch), regular->GetX1(ch)) << c;
    EXPECT_EQ(bold->GetX2(ch), regular->GetX2(ch) + w) << c;
    EXPECT_EQ(bold->GetY1(ch), regular->GetY1(ch)) << c;
    EXPECT_EQ(bold->GetY2(ch), regular->GetY2(ch)) << c;
    EXPECT_EQ(bold->GetDx(ch), regular->GetDx(ch) + w) << c;
  }
  outline()->FreeRef(20, 0);
  outline()->FreeRef(20, kFontBold);
}

TEST_F(FontTest, ItalicLeansGlyphsToTheRight) {
  FontBitmap* regular = outline()->AddRef(20, 0);
  FontBitmap* italic = outline()->AddRef(20, kFontItalic);
  // A tall upright stem becomes wider by about 0.3 of its height.
  int h = regular->GetY2('l') - regular->GetY1('l') + 1;
  int regular_w = regular->GetX2('l') - regular->GetX1('l') + 1;
  int italic_w = italic->GetX2('l') - italic->GetX1('l') + 1;
  // The stem's growth is compared with h * 3 / 10, allowing one pixel less or two more. For
  // example, with h = 20 the italic width must lie between regular_w + 5 and regular_w + 8.
  EXPECT_GE(italic_w, regular_w + h * 3 / 10 - 1);
  EXPECT_LE(italic_w, regular_w + h * 3 / 10 + 2);
  // The slant adds ink width but leaves the advance unchanged.
  EXPECT_EQ(italic->GetDx('l'), regular->GetDx('l'));
  outline()->FreeRef(20, 0);
  outline()->FreeRef(20, kFontItalic);
}

TEST_F(FontTest, BitmapsAreSharedPerSizeAndStyleIgnoringUnderline) {
  // The bitmap is looked up by size and style, and the underline flag plays no part in the key.
  // All three calls return one bitmap with a count of 3, and only a different size makes a second
  // bitmap.
  FontBitmap* a = outline()->AddRef(20, kFontUnderline);
  FontBitmap* b = outline()->AddRef(20, kFontUnderline);
  FontBitmap* c = outline()->AddRef(20, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a->GetRefCount(), 3);
  EXPECT_EQ(outline()->GetBitmapCount(), 1);
  FontBitmap* other = outline()->AddRef(21, 0);
  EXPECT_NE(other, a);
  EXPECT_EQ(outline()->GetBitmapCount(), 2);
  outline()->FreeRef(21, 0);
  // Freeing with kFontUnderline finds the same bitmap as freeing with flag 0. After two of its
  // three releases the count is 1, and the last release removes it from the outline.
  outline()->FreeRef(20, kFontUnderline);
  outline()->FreeRef(20, 0);
  EXPECT_EQ(a->GetRefCount(), 1);
  outline()->FreeRef(20, kFontUnderline);
  EXPECT_EQ(outline()->GetBitmapCount(), 0);
}

TEST_F(FontTest, SizesWithoutAnAtlasGiveNoGlyphs) {
  // A size of zero, a negative size, or one just above kMaxFontPixelSize still returns a bitmap,
  // which is used without a null check. It has no glyphs and zero ascent, and must still be freed.
  for (int size : {0, -5, kMaxFontPixelSize + 1}) {
    FontBitmap* bitmap = outline()->AddRef(size, 0);
    for (int c = 0; c < 128; c++) EXPECT_FALSE(bitmap->HasGlyph(char(c)));
    EXPECT_EQ(bitmap->GetAscent(), 0);
    outline()->FreeRef(size, 0);
  }
}

TEST_F(FontTest, CodesFrom128HaveNoGlyphAndMeasureNothing) {
  TextRenderer* r = font_->AddRef(20, 0);
  const FontBitmap* bitmap = r->GetBitmap();
  for (int c = 128; c < 256; c++) {
    // Codes 128 to 255 come in through char(c). Every query on them reports no glyph: an atlas x
    // of -1 and metrics all zero. The bitwise OR is zero only if each of the metrics is zero.
    char ch = char(c);
    EXPECT_FALSE(bitmap->HasGlyph(ch));
    EXPECT_EQ(bitmap->GetAtlasX(ch), -1);
    EXPECT_EQ(bitmap->GetX1(ch) | bitmap->GetX2(ch) | bitmap->GetY1(ch) | bitmap->GetY2(ch) |
                  bitmap->GetDx(ch),
              0);
    EXPECT_EQ(r->GetCharWidth(ch, true, true), 0);
    // The texture coordinates start at 1, so a sum of zero shows that GetTexCoords overwrote them.
    float t[4] = {1, 1, 1, 1};
    bitmap->GetTexCoords(ch, &t[0], &t[1], &t[2], &t[3]);
    EXPECT_EQ(t[0] + t[1] + t[2] + t[3], 0);
  }
  // The literal is split after \xff because B is a hex digit, and "\xffB" would otherwise be read
  // as one escape. Bytes without glyphs add nothing to the width.
  EXPECT_EQ(r->GetTextWidth("A\xe9\xff" "B", true, true), r->GetTextWidth("AB", true, true));
  EXPECT_EQ(r->GetTextWidth("\x80\xfe", true, true), 0);
  TextRenderer::FreeRef(r);
}

// ---------------------------------------------------------- packing

struct PackCase {
  // The glyph count, each glyph's width and height in pixels, and the atlas size the packing is
  // expected to choose.
  int count, gw, gh;
  int atlas_w, atlas_h;
};

TEST(FontBitmapTest, PacksInCodeOrderAndSizesTheAtlas) {
  // As traced for a 37-glyph case: at 64 wide, six 10-pixel glyphs fit per row, so 37 glyphs need
  // 7 rows (70 pixels), which is taller than 64. The width therefore doubles to 128. The used
  // height is rounded up to a power of two, so 110 rows for 128 glyphs become 128.
  const PackCase cases[] = {
      {0, 0, 0, 64, 4},         // nothing: never below the image's 4 rows
      {6, 10, 10, 64, 16},      // one row, height shrunk to 16
      {36, 10, 10, 64, 64},     // six full rows
      {37, 10, 10, 128, 64},    // does not fit 64 x 64; 12 per row, 40 rows used
      {1, 100, 5, 128, 8},      // one wide glyph
      {128, 10, 10, 128, 128},  // 11 rows of 12
      {3, 0, 0, 64, 4},         // blank glyphs take no room
  };
  for (const PackCase& pc : cases) {
    std::vector<std::vector<unsigned char>> blocks(128);
    const unsigned char* glyphs[128] = {};
    int x1[128] = {}, y1[128] = {}, x2[128] = {}, y2[128] = {}, dx[128] = {};
    for (int c = 0; c < pc.count; c++) {
      // Filling each block with c + 1 makes every atlas pixel name the glyph it came from. The
      // extra byte means data() points at real storage even for a 0 x 0 glyph.
      blocks[c].assign(size_t(pc.gw) * pc.gh + 1, (unsigned char)(c + 1));
      glyphs[c] = blocks[c].data();
      // x1 = 1 to x2 = gw gives gw columns, and y1 = -gh to y2 = -1 gives gh rows sitting on the
      // baseline.
      x1[c] = 1;
      x2[c] = pc.gw;
      y1[c] = -pc.gh;
      y2[c] = -1;
      dx[c] = pc.gw + 2;
    }
    // Six 128-entry arrays are indexed by character code. Codes left at null and zero are the ones
    // expected to get an atlas x of -1 below.
    FontBitmap bitmap(glyphs, x1, y1, x2, y2, dx);
    EXPECT_EQ(bitmap.GetAtlasWidth(), pc.atlas_w) << pc.count << " x " << pc.gw;
    EXPECT_EQ(bitmap.GetAtlasHeight(), pc.atlas_h) << pc.count << " x " << pc.gw;
    // Edge to edge, rows left to right, and every glyph's pixels copied.
    const Image* image = bitmap.GetImage();
    // This mirrors the packing: x moves right by gw per glyph and wraps to a new row, gh lower,
    // when the next glyph would pass the atlas width. Zero-width glyphs never wrap, so all of them
    // sit at (0, 0).
    int x = 0, y = 0;
    for (int c = 0; c < pc.count; c++) {
      if (x + pc.gw > pc.atlas_w) {
        x = 0;
        y += pc.gh;
      }
      ASSERT_EQ(bitmap.GetAtlasX(char(c)), x) << c;
      ASSERT_EQ(bitmap.GetAtlasY(char(c)), y) << c;
      if (pc.gw > 0 && pc.gh > 0) {
        // The first and last pixel of each glyph's cell must hold that glyph's own value, which
        // shows the whole block was copied without overlap.
        EXPECT_EQ(*image->GetPixel(x, y), c + 1);
        EXPECT_EQ(*image->GetPixel(x + pc.gw - 1, y + pc.gh - 1), c + 1);
      }
      x += pc.gw;
    }
    for (int c = pc.count; c < 128; c++) EXPECT_EQ(bitmap.GetAtlasX(char(c)), -1);
  }
}

TEST(FontBitmapTest, TexCoordsSpanTheGlyphInTheAtlas) {
  // Two 16 x 8 glyphs, 'A' (65) and 'B' (66), share one block of value 200. Their advances stay
  // zero because only the packing is checked here.
  std::vector<unsigned char> block(16 * 8, 200);
  const unsigned char* glyphs[128] = {};
  int x1[128] = {}, y1[128] = {}, x2[128] = {}, y2[128] = {}, dx[128] = {};
  for (int c : {65, 66}) {
    glyphs[c] = block.data();
    x1[c] = 0;
    x2[c] = 15;
    y1[c] = -8;
    y2[c] = -1;
  }
  FontBitmap bitmap(glyphs, x1, y1, x2, y2, dx);
  // 'A' fills columns 0 to 15 and 'B' fills columns 16 to 31. The atlas is the minimum 64 wide and
  // exactly 8 rows high.
  ASSERT_EQ(bitmap.GetAtlasWidth(), 64);
  ASSERT_EQ(bitmap.GetAtlasHeight(), 8);
  float tx1, ty1, tx2, ty2;
  bitmap.GetTexCoords('B', &tx1, &ty1, &tx2, &ty2);
  // The coordinates divide the atlas columns by its width. For example, 'B' runs from 16/64 to
  // 32/64, so tx2 is one past its last column.
  EXPECT_FLOAT_EQ(tx1, 16.0f / 64);
  EXPECT_FLOAT_EQ(ty1, 0);
  EXPECT_FLOAT_EQ(tx2, 32.0f / 64);
  EXPECT_FLOAT_EQ(ty2, 1);
}

// ------------------------------------------------------- renderers

TEST_F(FontTest, RenderersAreSharedPerSizeAndFlags) {
  // Renderers are keyed by size and all flags, including underline. The two identical requests
  // share one renderer with a count of 2, while the underlined one is a separate renderer.
  TextRenderer* a = font_->AddRef(19, 0);
  TextRenderer* b = font_->AddRef(19, 0);
  TextRenderer* u = font_->AddRef(19, kFontUnderline);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_NE(a, u);
  EXPECT_EQ(a->GetBitmap(), u->GetBitmap()) << "underline shares the glyph bitmap";
  // The bitmap's count is 2 because each renderer holds one reference, however many references the
  // renderer itself has.
  EXPECT_EQ(a->GetBitmap()->GetRefCount(), 2);
  EXPECT_EQ(a->GetSize(), 19);
  EXPECT_EQ(u->GetFlags(), kFontUnderline);
  // TextRenderer::FreeRef takes the renderer itself. Releasing one of a's two references leaves
  // both renderers in place.
  TextRenderer::FreeRef(a);
  EXPECT_EQ(font_->GetRendererCount(), 2);
  TextRenderer::FreeRef(b);
  TextRenderer::FreeRef(u);
  EXPECT_EQ(font_->GetRendererCount(), 0);
  // Releasing the last renderer of a size also releases its bitmap, so the outline ends with none.
  EXPECT_EQ(outline()->GetBitmapCount(), 0);
}

TEST_F(FontTest, CharAndTextWidthsTrimTheLineEnds) {
  // Italic is used because some of its glyphs have ink past their advance, which makes the trimmed
  // widths differ from the plain advances.
  TextRenderer* r = font_->AddRef(20, kFontItalic);
  const FontBitmap* b = r->GetBitmap();
  bool found_overhang = false;
  // The loop covers printable ASCII from '!' to '~', leaving out the blank space.
  for (char c = 33; c < 127; c++) {
    int dx = b->GetDx(c), x1 = b->GetX1(c), x2 = b->GetX2(c);
    // With the second argument true, the width starts at the ink's left edge (dx - x1). With the
    // third argument true, it ends at whichever is further, the advance or the ink's right edge:
    // max(dx, x2 + 1).
    EXPECT_EQ(r->GetCharWidth(c, false, false), dx) << c;
    EXPECT_EQ(r->GetCharWidth(c, false, true), std::max(dx, x2 + 1)) << c;
    EXPECT_EQ(r->GetCharWidth(c, true, false), dx - x1) << c;
    EXPECT_EQ(r->GetTextWidth(std::string(1, c), true, true), std::max(dx, x2 + 1) - x1) << c;
    if (x2 + 1 > dx) {
      found_overhang = true;
      EXPECT_EQ(r->GetTextWidth(std::string(1, c), true, true), x2 + 1 - x1) << c;
    }
  }
  EXPECT_TRUE(found_overhang) << "italic glyphs stick out beyond their advance";
  EXPECT_EQ(r->GetTextWidth("", true, true), 0);
  // A text's width trims the front of its first character and the end of its last character; the
  // middle characters count their plain advances.
  EXPECT_EQ(r->GetTextWidth("fox", true, true),
            r->GetCharWidth('f', true, false) + r->GetCharWidth('o', false, false) +
                r->GetCharWidth('x', false, true));
  // With both trims off, the width is simply the sum of the advances.
  EXPECT_EQ(r->GetTextWidth("fox", false, false),
            b->GetDx('f') + b->GetDx('o') + b->GetDx('x'));
  TextRenderer::FreeRef(r);
}

// ---------------------------------------------------------- printing

// Every pixel of a glyph printed white on black equals its atlas alpha.
void ExpectGlyphAt(LiveContext& live, const std::vector<int>& red, const FontBitmap* b, char c,
                   int pen_x, int baseline_y) {
  // Each atlas pixel (atlas x + i, atlas y + j) lands on the screen at (pen_x + X1 + i, baseline_y
  // + Y1 + j). A tolerance of 1 allows for rounding.
  const Image* atlas = b->GetImage();
  int w = live.ctx.width();
  for (int j = 0; j <= b->GetY2(c) - b->GetY1(c); j++)
    for (int i = 0; i <= b->GetX2(c) - b->GetX1(c); i++) {
      int alpha = *atlas->GetPixel(b->GetAtlasX(c) + i, b->GetAtlasY(c) + j);
      int x = pen_x + b->GetX1(c) + i, y = baseline_y + b->GetY1(c) + j;
      // ASSERT stops at the first wrong pixel, so one misplaced glyph reports a single failure.
      ASSERT_NEAR(red[size_t(y) * w + x], alpha, 1) << c << " at " << i << "," << j;
    }
}

TEST_F(FontTest, PrintPutsEachGlyphWhereItsMetricsSay) {
  LiveContext live(200, 60);
  SKIP_WITHOUT_GL(live.ctx);
  TextRenderer* r = font_->AddRef(20, 0);
  const FontBitmap* b = r->GetBitmap();
  r->Print(10, 5, "Hg", kWhite);
  std::vector<int> red = live.Red();
  // Print puts the first glyph's left ink edge at x = 10, so the pen origin is 10 - X1('H'). The y
  // argument is the top of the line, so the baseline is y plus the ascent.
  int pen = 10 - b->GetX1('H'), baseline = 5 + r->GetAscent();
  ExpectGlyphAt(live, red, b, 'H', pen, baseline);
  // 'g' starts one advance of 'H' further along.
  ExpectGlyphAt(live, red, b, 'g', pen + b->GetDx('H'), baseline);
  BoundingBox expected;
  expected.x1 = 10;
  expected.y1 = baseline + b->GetY1('H');
  // The box is expected to run from H's top to g's descender, and from x = 10 to the last column
  // of g's ink.
  expected.x2 = pen + b->GetDx('H') + b->GetX2('g');
  expected.y2 = baseline + b->GetY2('g');
  EXPECT_EQ(LitBox(live), expected);
  // The measured width runs to the end of the last advance or glyph.
  EXPECT_EQ(r->GetTextWidth("Hg", true, true),
            b->GetDx('H') + std::max(b->GetDx('g'), b->GetX2('g') + 1) - b->GetX1('H'));
  TextRenderer::FreeRef(r);
}

TEST_F(FontTest, PrintSkipsBytesWithoutGlyphs) {
  LiveContext live(200, 40);
  SKIP_WITHOUT_GL(live.ctx);
  // Another renderer's lists right after this one's, where bytes 128 to 255
  // would land if they were called.
  TextRenderer* r = font_->AddRef(20, 0);
  TextRenderer* other = font_->AddRef(12, 0);
  // Each renderer prints once before the clear, so both have drawn before the output that is
  // compared.
  other->Print(0, 0, "x", kWhite);
  r->Print(0, 0, "x", kWhite);
  live.Clear();
  r->Print(4, 4, "AB", kWhite);
  std::vector<int> plain = live.Red();
  live.Clear();
  // As above, the literal is split so that B is not taken into the \xff escape. Skipped bytes
  // neither draw nor move the pen, so the pixels match plain "AB".
  r->Print(4, 4, "A\xc1\xff" "B\x80", kWhite);
  EXPECT_EQ(live.Red(), plain);
  live.Clear();
  r->Print(4, 4, "\xc1\xc2", kWhite);
  // Text made only of skipped bytes lights nothing.
  EXPECT_EQ(LitBox(live), BoundingBox());
  TextRenderer::FreeRef(r);
  TextRenderer::FreeRef(other);
}

TEST_F(FontTest, PrintOfEmptyTextChangesNothingAndFogIsRestored) {
  LiveContext live(100, 40);
  SKIP_WITHOUT_GL(live.ctx);
  TextRenderer* r = font_->AddRef(16, 0);
  // The current color is set to a distinctive value before printing, so any change Print makes to
  // it would show up in the read-back.
  glColor4f(0.25f, 0.5f, 0.75f, 1);
  r->Print(0, 0, "", kWhite);
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_FLOAT_EQ(color[0], 0.25f);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_EQ(LitBox(live), BoundingBox());

  r->Print(0, 0, "abc", kWhite);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // Every fog parameter is set to a non-default value. The checks after Print show that fog stays
  // enabled and that its color, range and mode are exactly as they were before.
  const GLfloat fog_color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, fog_color);
  glFogf(GL_FOG_START, 2);
  glFogf(GL_FOG_END, 7);
  glFogi(GL_FOG_MODE, GL_EXP2);
  r->Print(0, 0, "abc", kWhite);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat after[4], start, end;
  GLint mode;
  glGetFloatv(GL_FOG_COLOR, after);
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  glGetIntegerv(GL_FOG_MODE, &mode);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(after[i], fog_color[i]);
  EXPECT_FLOAT_EQ(start, 2);
  EXPECT_FLOAT_EQ(end, 7);
  EXPECT_EQ(mode, GL_EXP2);
  glDisable(GL_FOG);
  TextRenderer::FreeRef(r);
}

TEST_F(FontTest, UnderlineRunsUnderTheWholeText) {
  LiveContext live(200, 50);
  SKIP_WITHOUT_GL(live.ctx);
  TextRenderer* r = font_->AddRef(20, kFontUnderline);
  const FontBitmap* b = r->GetBitmap();
  r->Print(10, 5, "o o", kWhite);
  // The width is the trimmed text width from GetTextWidth. The underline's rows run from the
  // baseline plus the offset, for UnderlineHeight rows.
  int baseline = 5 + r->GetAscent(), width = r->GetTextWidth("o o", true, true);
  int pen = 10 - b->GetX1('o');
  int top = baseline + b->GetUnderlineOffset();
  int bottom = top + b->GetUnderlineHeight() - 1;
  // Under the space nothing but the underline is drawn.
  int space_x = pen + b->GetDx('o') + b->GetDx(' ') / 2;
  for (int y = 0; y < 50; y++)
    EXPECT_EQ(live.ctx.Pixel(space_x, y) != Rgba(0, 0, 0), y >= top && y <= bottom) << y;
  // The underline is checked to start at the pen origin rather than the ink edge, to end at pen +
  // width - 1, and to leave the next column dark.
  EXPECT_EQ(live.ctx.Pixel(pen, top), Rgba(255, 255, 255));
  EXPECT_EQ(live.ctx.Pixel(pen + width - 1, bottom), Rgba(255, 255, 255));
  EXPECT_EQ(live.ctx.Pixel(pen + width, top), Rgba(0, 0, 0));
  TextRenderer::FreeRef(r);
}

TEST_F(FontTest, PrintedTextSurvivesContextRecreation) {
  // The renderer is made once, outside the loop. Each round builds and then destroys its own
  // context, and the second round must give exactly the same pixels as the first.
  TextRenderer* r = font_->AddRef(18, 0);
  std::vector<int> first;
  for (int round = 0; round < 2; round++) {
    LiveContext live(120, 30);
    SKIP_WITHOUT_GL(live.ctx);
    r->Print(3, 3, "Quorvex", kWhite);
    if (round == 0)
      first = live.Red();
    else
      EXPECT_EQ(live.Red(), first);
    // The printed word must reach beyond column 50, so a blank read-back cannot pass by matching
    // an equally blank first round.
    EXPECT_GT(LitBox(live).x2, 50);
  }
  TextRenderer::FreeRef(r);
}

// --------------------------------------------------------- variants

// A bitmap with one glyph 'A' spanning rows y1 to y2 and columns 0 to 3.
std::unique_ptr<FontBitmap> OneGlyph(int y1, int y2, std::vector<unsigned char>* pixels) {
  // The glyph is all 255, four columns wide, with an advance of 5. For example, rows -20 to 4 give
  // 25 rows, 100 bytes, an ascent of 20 and a descent of 4.
  pixels->assign(size_t(4) * (y2 - y1 + 1), 255);
  const unsigned char* glyphs[128] = {};
  int x1[128] = {}, ys1[128] = {}, x2[128] = {}, ys2[128] = {}, dx[128] = {};
  glyphs['A'] = pixels->data();
  x2['A'] = 3;
  ys1['A'] = y1;
  ys2['A'] = y2;
  dx['A'] = 5;
  return std::unique_ptr<FontBitmap>(new FontBitmap(glyphs, x1, ys1, x2, ys2, dx));
}

// A null outline works here because these queries use only the bitmap passed in. As the cases
// show, a factor of 0 still offsets the shadow by one pixel, and negative factors move it left or
// up.
TEST(ShadowFontTest, ShadowOffsetGrowsTheMetrics) {
  std::vector<unsigned char> pixels;
  std::unique_ptr<FontBitmap> bitmap = OneGlyph(-20, 4, &pixels);
  ASSERT_EQ(bitmap->GetAscent(), 20);
  struct Case {
    float fx, fy;
    int sdx, sdy;
  } cases[] = {{0.1f, 0.1f, 3, 3}, {0, 0, 1, 1}, {-0.1f, -0.05f, -3, -2}, {0.115f, -0.2f, 3, -5}};
  for (const Case& c : cases) {
    ShadowFont font(nullptr, c.fx, c.fy, 0.5f);
    EXPECT_EQ(font.GetShadowDx(bitmap.get()), c.sdx);
    EXPECT_EQ(font.GetShadowDy(bitmap.get()), c.sdy);
    // The box widens on the side the shadow falls: the left edge for a negative offset, the right
    // edge for a positive one. Ascent grows when the shadow goes up and descent when it goes down.
    // The advance stays at 5.
    EXPECT_EQ(font.GetX1(bitmap.get(), 'A'), std::min(c.sdx, 0));
    EXPECT_EQ(font.GetX2(bitmap.get(), 'A'), 3 + std::max(c.sdx, 0));
    EXPECT_EQ(font.GetAscent(bitmap.get()), 20 + std::max(-c.sdy, 0));
    EXPECT_EQ(font.GetDescent(bitmap.get()), 4 + std::max(c.sdy, 0));
    EXPECT_EQ(font.GetDx(bitmap.get(), 'A'), 5);
    EXPECT_EQ(font.GetX2(bitmap.get(), '\xe0'), 0);
  }
}

TEST_F(FontTest, ShadowIsDrawnOffsetAtItsBrightness) {
  LiveContext live(100, 60);
  SKIP_WITHOUT_GL(live.ctx);
  // ShadowFont takes a non-const outline, while the fixture hands out a const one.
  ShadowFont shadow(const_cast<FontOutline*>(outline()), 0.1f, 0.1f, 0.5f);
  TextRenderer* r = shadow.AddRef(20, 0);
  const FontBitmap* b = r->GetBitmap();
  int sd = shadow.GetShadowDx(b);
  ASSERT_GE(sd, 2);
  r->Print(10, 5, "l", kWhite);
  // The glyph's box and the shadow's box together are what the metrics say.
  int pen = 10 - shadow.GetX1(b, 'l'), baseline = 5 + r->GetAscent();
  BoundingBox expected;
  expected.x1 = 10;
  expected.y1 = baseline + b->GetY1('l');
  expected.x2 = pen + shadow.GetX2(b, 'l');
  // Both factors are 0.1, so the vertical offset is taken to equal sd. The box runs from the
  // glyph's top to the shadow's bottom.
  expected.y2 = baseline + b->GetY2('l') + sd;
  EXPECT_EQ(LitBox(live), expected);
  // Below the glyph only the shadow shows, at half brightness.
  int x = pen + b->GetX2('l') + sd - 1, y = baseline + b->GetY2('l') + sd;
  uint32_t p = live.ctx.Pixel(x, y);
  EXPECT_NEAR(int(p >> 24), 128, 3) << std::hex << p;
  TextRenderer::FreeRef(r);
}

TEST(GradientFontTest, ColorPointsWalkFromTopToBottom) {
  std::vector<unsigned char> pixels;
  std::unique_ptr<FontBitmap> bitmap = OneGlyph(-16, 4, &pixels);
  ASSERT_EQ(bitmap->GetAscent(), 16);
  ASSERT_EQ(bitmap->GetDescent(), 4);
  struct Case {
    std::vector<float> mid_pos, mid_brightness;
    int ya, yb;
    std::vector<GradientFont::ColorPoint> expected;
  } cases[] = {
      {{}, {}, -15, 3, {{-15, 0.95f}, {3, 0.05f}}},
      {{}, {}, -16, 4, {{-16, 1}, {4, 0}}},
      {{0}, {0.5f}, -15, 3, {{-15, 1 - 0.5f / 16}, {0, 0.5f}, {3, 0.125f}}},
      {{-0.5f, 0.5f}, {0.8f, 0.2f}, -15, 3, {{-15, 0.975f}, {-8, 0.8f}, {2, 0.2f}, {3, 0.1f}}},
      {{-0.5f, 0.5f}, {0.8f, 0.2f}, 1, 1, {{1, 0.2f + 0.6f / 10}, {1, 0.2f + 0.6f / 10}}},
  };
  for (const Case& c : cases) {
    GradientFont font(nullptr, 1, 0, c.mid_pos, c.mid_brightness);
    std::vector<GradientFont::ColorPoint> points = font.GetColorPoints(bitmap.get(), c.ya, c.yb);
    ASSERT_EQ(points.size(), c.expected.size()) << c.mid_pos.size() << " " << c.ya;
    for (size_t k = 0; k < points.size(); k++) {
      EXPECT_EQ(points[k].y, c.expected[k].y) << k;
      EXPECT_NEAR(points[k].brightness, c.expected[k].brightness, 1e-5) << k;
    }
  }
}

TEST_F(FontTest, GradientDarkensTowardsTheBottom) {
  LiveContext live(100, 60);
  SKIP_WITHOUT_GL(live.ctx);
  GradientFont gradient(const_cast<FontOutline*>(outline()), 1, 0.2f,
                        std::vector<float>{-0.5f, 0.5f}, std::vector<float>{0.9f, 0.3f});
  TextRenderer* r = gradient.AddRef(24, 0);
  const FontBitmap* b = r->GetBitmap();
  r->Print(10, 5, "I", kWhite);
  int pen = 10 - b->GetX1('I'), baseline = 5 + r->GetAscent();
  // Samples are taken down the middle of the 'I' ink: one row below its top, at half its height,
  // and one row above the baseline.
  int x = pen + (b->GetX1('I') + b->GetX2('I')) / 2;
  int top = live.ctx.Pixel(x, baseline + b->GetY1('I') + 1) >> 24;
  int middle = live.ctx.Pixel(x, baseline + b->GetY1('I') / 2) >> 24;
  int bottom = live.ctx.Pixel(x, baseline - 1) >> 24;
  EXPECT_GT(top, middle);
  EXPECT_GT(middle, bottom);
  // The bottom must stay visibly lit, so a glyph that is simply dark throughout cannot pass.
  EXPECT_GT(bottom, 40);
  TextRenderer::FreeRef(r);
}

// ------------------------------------------------------- lifecycle

TEST(FreeTypeLibraryTest, OutlinesOutliveAShutDownSafely) {
  std::unique_ptr<Font> font(Font::Load(InputStream(kFontPath)));
  ASSERT_NE(font, nullptr);
  // The font was loaded but no size was requested yet, so size 20 is first built after the
  // shutdown.
  FreeTypeLibrary::ShutDown();
  // The face went with the library: new sizes have no glyphs, nothing crashes.
  TextRenderer* r = font->AddRef(20, 0);
  EXPECT_FALSE(r->GetBitmap()->HasGlyph('A'));
  TextRenderer::FreeRef(r);
  font.reset();
  // Get() returns a library again after the shutdown, and a font loaded from then on renders
  // glyphs normally.
  EXPECT_NE(FreeTypeLibrary::Get(), nullptr);
  std::unique_ptr<Font> again(Font::Load(InputStream(kFontPath)));
  ASSERT_NE(again, nullptr);
  TextRenderer* r2 = again->AddRef(20, 0);
  EXPECT_TRUE(r2->GetBitmap()->HasGlyph('A'));
  TextRenderer::FreeRef(r2);
}

TEST(FontDeathTest, ReferenceMisuseStopsTheProgram) {
  // Each block runs in a child process, which must exit with code 255. The text is matched as a
  // regex: "Font.cpp:", a blank line, then the failed condition, with parentheses and dots
  // escaped.
  EXPECT_EXIT(
      {
        FatalToStderr();
        FontOutline* outline = FontOutline::Load(InputStream(kFontPath));
        outline->FreeRef(20, 0);
      },
      ::testing::ExitedWithCode(255), "Font.cpp:\n\nbm_map->count\\(key\\) > 0\\.");
  // Deleting an outline while one of its bitmaps is still referenced fails the empty-map check.
  EXPECT_EXIT(
      {
        FatalToStderr();
        FontOutline* outline = FontOutline::Load(InputStream(kFontPath));
        outline->AddRef(20, 0);
        delete outline;
      },
      ::testing::ExitedWithCode(255), "Font.cpp:\n\nbm_map->size\\(\\) == 0\\.");
  // The renderer was added with flags 0, so freeing it with kFontBold finds no entry.
  EXPECT_EXIT(
      {
        FatalToStderr();
        Font* font = Font::Load(InputStream(kFontPath));
        font->AddRef(20, 0);
        font->FreeRef(20, kFontBold);
      },
      ::testing::ExitedWithCode(255), "Font.cpp:\n\nrend_map->count\\(key\\) > 0\\.");
  EXPECT_EXIT(
      {
        FatalToStderr();
        Font* font = Font::Load(InputStream(kFontPath));
        font->AddRef(20, 0);
        delete font;
      },
      ::testing::ExitedWithCode(255), "Font.cpp:\n\nrend_map->size\\(\\) == 0\\.");
}

TEST(FontDeathTest, GradientMidPointsMustIncrease) {
  // Mid positions must lie strictly between -1 and 1 and must strictly increase; 0.5 followed by
  // -0.5 breaks the order. The comma expression makes construction a single statement for
  // EXPECT_EXIT.
  EXPECT_EXIT(
      (FatalToStderr(), GradientFont(nullptr, 1, 0, std::vector<float>{0.5f, -0.5f},
                                     std::vector<float>{0.2f, 0.8f})),
      ::testing::ExitedWithCode(255),
      "Font.cpp:\n\nmid_pos\\[i\\] > -1 && mid_pos\\[i\\] < 1 && \\(i == 0 \\|\\| mid_pos\\[i\\] > "
      "mid_pos\\[i-1\\]\\)\\.");
  // The single-point constructor is held to the same bound, so a position of exactly 1.0 is
  // refused because the bound is exclusive.
  EXPECT_EXIT((FatalToStderr(), GradientFont(nullptr, 1, 0, 1.0f, 0.5f)),
              ::testing::ExitedWithCode(255), "mid_pos\\[i\\] > -1");
  // One position with no brightness fails the check that the two vectors have equal sizes.
  EXPECT_EXIT((FatalToStderr(), GradientFont(nullptr, 1, 0, std::vector<float>{0.5f},
                                             std::vector<float>{})),
              ::testing::ExitedWithCode(255), "Font.cpp:\n\nmid_pos.size\\(\\) == mid_brightness.size\\(\\)\\.");
}

}  // namespace
