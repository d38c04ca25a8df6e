// Fonts: FreeType outlines rasterised into glyph atlases, the plain, shadow
// and gradient fonts, and text renderers that draw a string as one batch.
//
// Rasterising happens once per (size, style). A string becomes a batch of
// quads (TextBatch) that text frames keep while their text and style stay
// the same, so drawing unchanged text is one pass over a ready vertex array:
// one glBegin/glEnd with the atlas bound, plus one without texture for an
// underline. The batch is replayed in immediate mode rather than through
// client vertex arrays on purpose: scripts own the client array state (the
// gl module's pointers, enabled arrays on any texture unit, generic
// attributes, bound buffers), and immediate mode reads none of it.
#include "Orbo/Font.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Orbo/Image.h"

namespace {

// A byte as a character code, and whether that code can have a glyph.
inline int Code(char c) { return (unsigned char)c; }
inline bool IsGlyphCode(char c) { return Code(c) < kFontNumChars; }

// Glyph bitmaps larger than this (from a hostile or broken font) are dropped.
const int kMaxGlyphPixels = 2048;

}  // namespace

// -------------------------------------------------------- FreeTypeLibrary

FT_Library FreeTypeLibrary::library_ = nullptr;
int FreeTypeLibrary::generation_ = 0;

FT_Library FreeTypeLibrary::Get() {
  if (!library_ && FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  return library_;
}

void FreeTypeLibrary::ShutDown() {
  if (!library_) return;
  FT_Done_FreeType(library_);
  library_ = nullptr;
  generation_++;
}

// ------------------------------------------------------------- FontBitmap

FontBitmap::FontBitmap(const unsigned char* const glyphs[kFontNumChars],
                       const int x1[kFontNumChars], const int y1[kFontNumChars],
                       const int x2[kFontNumChars], const int y2[kFontNumChars],
                       const int dx[kFontNumChars])
    : ref_count_(1), texture_(nullptr), image_(nullptr) {
  ascent_ = descent_ = 0;
  for (int c = 0; c < kFontNumChars; c++) {
    atlas_x_[c] = atlas_y_[c] = -1;
    if (glyphs[c]) {
      x1_[c] = x1[c];
      y1_[c] = y1[c];
      x2_[c] = x2[c];
      y2_[c] = y2[c];
      dx_[c] = dx[c];
      ascent_ = std::max(ascent_, -y1[c]);
      descent_ = std::max(descent_, y2[c]);
    } else {
      x1_[c] = y1_[c] = x2_[c] = y2_[c] = dx_[c] = 0;
    }
  }
  underline_offset_ = descent_ / 3;
  underline_height_ = std::max(descent_ / 2 - underline_offset_, 1);

  // Shelf packing in code order. Pass 0 finds the atlas size (doubling and
  // starting over whenever a glyph does not fit); pass 1 places and copies
  // with the same rule and so must never need to grow.
  atlas_width_ = atlas_height_ = 64;
  for (int pass = 0; pass < 2; pass++) {
    int x = 0, y = 0, row_height = 0;
    bool grown = false;
    for (int c = 0; c < kFontNumChars && !grown; c++) {
      if (!glyphs[c]) continue;
      int gw = std::max(x2_[c] - x1_[c] + 1, 0), gh = std::max(y2_[c] - y1_[c] + 1, 0);
      if (x + gw > atlas_width_) {
        y += row_height;
        x = 0;
        row_height = 0;
      }
      if (y + gh > atlas_height_ || x + gw > atlas_width_) {
        ASSERT(pass == 0);
        atlas_width_ *= 2;
        atlas_height_ *= 2;
        grown = true;
        continue;
      }
      if (pass == 1) {
        atlas_x_[c] = x;
        atlas_y_[c] = y;
        unsigned char* out = image_->GetData();
        int stride = image_->GetInternalWidth();
        for (int r = 0; r < gh; r++)
          memcpy(out + (size_t)(y + r) * stride + x, glyphs[c] + (size_t)r * gw, gw);
      }
      row_height = std::max(row_height, gh);
      x += gw;
    }
    if (grown) {
      pass = -1;
      continue;
    }
    if (pass == 0) {
      // The image pads to at least 4 rows; stopping there keeps the texture
      // coordinates in step with the uploaded size.
      int used_height = y + row_height;
      while (atlas_height_ / 2 >= used_height && atlas_height_ > 4) atlas_height_ /= 2;
      image_ = new Image(atlas_width_, atlas_height_, 8);
    }
  }
  texture_ = new Texture(image_, GL_LINEAR, GL_LINEAR);
}

FontBitmap::~FontBitmap() {
  delete texture_;
  delete image_;
}

bool FontBitmap::HasGlyph(char c) const { return IsGlyphCode(c) && atlas_x_[Code(c)] >= 0; }

void FontBitmap::GetTexCoords(char c, float* tx1, float* ty1, float* tx2, float* ty2) const {
  if (!HasGlyph(c)) {
    *tx1 = *ty1 = *tx2 = *ty2 = 0;
    return;
  }
  int i = Code(c);
  *tx1 = (float)atlas_x_[i] / atlas_width_;
  *ty1 = (float)atlas_y_[i] / atlas_height_;
  *tx2 = (float)(atlas_x_[i] + x2_[i] - x1_[i] + 1) / atlas_width_;
  *ty2 = (float)(atlas_y_[i] + y2_[i] - y1_[i] + 1) / atlas_height_;
}

int FontBitmap::GetAtlasX(char c) const { return IsGlyphCode(c) ? atlas_x_[Code(c)] : -1; }
int FontBitmap::GetAtlasY(char c) const { return IsGlyphCode(c) ? atlas_y_[Code(c)] : -1; }
int FontBitmap::GetX1(char c) const { return IsGlyphCode(c) ? x1_[Code(c)] : 0; }
int FontBitmap::GetY1(char c) const { return IsGlyphCode(c) ? y1_[Code(c)] : 0; }
int FontBitmap::GetX2(char c) const { return IsGlyphCode(c) ? x2_[Code(c)] : 0; }
int FontBitmap::GetY2(char c) const { return IsGlyphCode(c) ? y2_[Code(c)] : 0; }
int FontBitmap::GetDx(char c) const { return IsGlyphCode(c) ? dx_[Code(c)] : 0; }

// ------------------------------------------------------------ FontOutline

FontOutline* FontOutline::Load(InputStream input) {
  if (!input.IsValid()) return nullptr;
  FT_Library library = FreeTypeLibrary::Get();
  if (!library) {
    LOG("FreeType could not be initialised\n");
    return nullptr;
  }
  void* data = nullptr;
  int length = input.ReadAllData(&data);
  if (!data || length <= 0) {
    free(data);
    LOG("Font data could not be read\n");
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, (const FT_Byte*)data, length, 0, &face) != 0) {
    free(data);
    LOG("Font data is not a font FreeType can open\n");
    return nullptr;
  }
  if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
    FT_Done_Face(face);
    free(data);
    LOG("Font is not scalable\n");
    return nullptr;
  }
  return new FontOutline((unsigned char*)data, face);
}

FontOutline::FontOutline(unsigned char* data, FT_Face face)
    : face_(face), data_(data), library_generation_(FreeTypeLibrary::GetGeneration()) {}

FontOutline::~FontOutline() {
  const BitmapMap* bm_map = &bitmaps_;
  ASSERT(bm_map->size() == 0);
  // FT_Done_FreeType already released the face if the library was shut down.
  if (face_ && library_generation_ == FreeTypeLibrary::GetGeneration()) FT_Done_Face(face_);
  free(data_);
}

FontBitmap* FontOutline::AddRef(int size, unsigned flags) const {
  Key key = MakeKey(size, flags);
  BitmapMap::iterator it = bitmaps_.find(key);
  if (it != bitmaps_.end()) {
    it->second->ref_count_++;
    return it->second;
  }
  FontBitmap* bitmap = Rasterise(key.first, key.second);
  bitmaps_[key] = bitmap;
  return bitmap;
}

void FontOutline::FreeRef(int size, unsigned flags) const {
  Key key = MakeKey(size, flags);
  const BitmapMap* bm_map = &bitmaps_;
  ASSERT(bm_map->count(key) > 0);
  BitmapMap::iterator it = bitmaps_.find(key);
  if (--it->second->ref_count_ == 0) {
    delete it->second;
    bitmaps_.erase(it);
  }
}

// Copies a rendered FreeType bitmap into a tight block of w x h bytes.
static unsigned char* CopyGlyphPixels(const FT_Bitmap& bitmap) {
  int w = (int)bitmap.width, h = (int)bitmap.rows;
  unsigned char* block = (unsigned char*)calloc((size_t)w * h + 1, 1);
  if (!block) return nullptr;
  for (int r = 0; r < h; r++) {
    const unsigned char* src = bitmap.buffer + (size_t)r * bitmap.pitch;
    unsigned char* dst = block + (size_t)r * w;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      memcpy(dst, src, w);
    } else {
      for (int j = 0; j < w; j++) dst[j] = (src[j >> 3] & (0x80 >> (j & 7))) ? 255 : 0;
    }
  }
  return block;
}

FontBitmap* FontOutline::Rasterise(int size, unsigned flags) const {
  unsigned char* glyphs[kFontNumChars] = {};
  int x1[kFontNumChars] = {}, y1[kFontNumChars] = {}, x2[kFontNumChars] = {};
  int y2[kFontNumChars] = {}, dx[kFontNumChars] = {};

  // A face outlives FreeType only as a dangling pointer: draw nothing then.
  bool face_alive = face_ && library_generation_ == FreeTypeLibrary::GetGeneration();
  // Sizes below 1 pixel (text before the window exists) quietly draw nothing.
  if (size > kMaxFontPixelSize)
    LOG("Font size %d is above %d: no glyphs\n", size, kMaxFontPixelSize);
  else if (size >= 1 && face_alive && FT_Set_Char_Size(face_, 0, size * 80, 0, 0) == 0) {
    for (int c = 0; c < kFontNumChars; c++) {
      if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_DEFAULT) != 0) continue;
      FT_GlyphSlot slot = face_->glyph;
      if ((flags & kFontItalic) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Matrix shear = {0x10000, 19660, 0, 0x10000};  // leans right by about 0.3
        FT_Outline_Transform(&slot->outline, &shear);
      }
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
      const FT_Bitmap& bitmap = slot->bitmap;
      if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        continue;
      if (bitmap.pitch < 0 || (int)bitmap.width > kMaxGlyphPixels ||
          (int)bitmap.rows > kMaxGlyphPixels)
        continue;
      glyphs[c] = CopyGlyphPixels(bitmap);
      if (!glyphs[c]) continue;
      x1[c] = slot->bitmap_left;
      y1[c] = -slot->bitmap_top;
      x2[c] = x1[c] + (int)bitmap.width - 1;
      y2[c] = y1[c] + (int)bitmap.rows - 1;
      dx[c] = (int)(slot->advance.x / 64);
    }
  }

  if (flags & kFontBold) {
    // Horizontal dilation by w pixels, w growing with the tallest glyph.
    int w = 0;
    for (int c = 0; c < kFontNumChars; c++)
      if (glyphs[c]) w = std::max(w, (y2[c] - y1[c]) / 30 + 1);
    for (int c = 0; c < kFontNumChars; c++) {
      if (!glyphs[c]) continue;
      int n = x2[c] - x1[c] + 1, rows = y2[c] - y1[c] + 1, m = n + w;
      unsigned char* wide = (unsigned char*)calloc((size_t)m * rows + 1, 1);
      if (!wide) {
        free(glyphs[c]);
        glyphs[c] = nullptr;
        x1[c] = y1[c] = x2[c] = y2[c] = dx[c] = 0;
        continue;
      }
      for (int r = 0; r < rows; r++) {
        const unsigned char* src = glyphs[c] + (size_t)r * n;
        unsigned char* dst = wide + (size_t)r * m;
        for (int j = 0; j < m; j++) {
          int sum = 0;
          for (int k = std::max(j - w, 0); k <= std::min(j, n - 1); k++) sum += src[k];
          dst[j] = (unsigned char)std::min(sum, 255);
        }
      }
      free(glyphs[c]);
      glyphs[c] = wide;
      x2[c] += w;
      dx[c] += w;
    }
  }

  FontBitmap* result = new FontBitmap(glyphs, x1, y1, x2, y2, dx);
  for (int c = 0; c < kFontNumChars; c++) free(glyphs[c]);
  return result;
}

// ------------------------------------------------------------------- Font

Font* Font::Load(InputStream input) {
  FontOutline* outline = FontOutline::Load(input);
  return outline ? new Font(outline, true) : nullptr;
}

Font::Font(FontOutline* outline, bool owns_outline)
    : outline_(outline), owns_outline_(owns_outline) {}

Font::Font(FontOutline* outline) : outline_(outline), owns_outline_(false) {}

Font::~Font() {
  // Checked before the outline goes, so live renderers are reported as such
  // rather than as the outline's live bitmaps.
  const RendererMap* rend_map = &renderers_;
  ASSERT(rend_map->size() == 0);
  if (owns_outline_) delete outline_;
}

int Font::GetX1(const FontBitmap* bitmap, char c) const { return bitmap->GetX1(c); }
int Font::GetX2(const FontBitmap* bitmap, char c) const { return bitmap->GetX2(c); }
int Font::GetDx(const FontBitmap* bitmap, char c) const { return bitmap->GetDx(c); }
int Font::GetAscent(const FontBitmap* bitmap) const { return bitmap->GetAscent(); }
int Font::GetDescent(const FontBitmap* bitmap) const { return bitmap->GetDescent(); }

// One textured quad over the glyph box, offset by (ox, oy), at depth z.
static void AddGlyphQuad(const FontBitmap* bitmap, char c, int ox, int oy, float z,
                         TextBatch* batch) {
  float tx1, ty1, tx2, ty2;
  bitmap->GetTexCoords(c, &tx1, &ty1, &tx2, &ty2);
  float left = (float)(bitmap->GetX1(c) + ox), right = (float)(bitmap->GetX2(c) + 1 + ox);
  float top = (float)(bitmap->GetY1(c) + oy), bottom = (float)(bitmap->GetY2(c) + 1 + oy);
  batch->AddQuad({left, top, z, tx1, ty1}, {right, top, z, tx2, ty1},
                 {right, bottom, z, tx2, ty2}, {left, bottom, z, tx1, ty2});
}

// An untextured rectangle over x from left to right, y from top to bottom.
static void AddPlainQuad(float left, float top, float right, float bottom, float z,
                         TextBatch* batch) {
  batch->AddQuad({left, top, z, 0, 0}, {right, top, z, 0, 0}, {right, bottom, z, 0, 0},
                 {left, bottom, z, 0, 0});
}

void Font::RenderChar(const FontBitmap* bitmap, char c, int pen_x, TextBatch* batch) const {
  if (!bitmap->HasGlyph(c)) return;
  AddGlyphQuad(bitmap, c, pen_x, 0, 0, batch);
}

void Font::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width,
                           TextBatch* batch) const {
  if (width <= 0) return;
  // The pixels x to x + width - 1 and the underline's rows below the baseline.
  float top = (float)(y + bitmap->GetUnderlineOffset());
  AddPlainQuad((float)x, top, (float)x + width, top + bitmap->GetUnderlineHeight(), 0, batch);
}

TextRenderer* Font::AddRef(int size, unsigned flags) const {
  std::pair<int, unsigned> key(size, flags);
  RendererMap::iterator it = renderers_.find(key);
  if (it != renderers_.end()) {
    it->second->ref_count_++;
    return it->second;
  }
  TextRenderer* renderer = new TextRenderer(this, outline_->AddRef(size, flags), size, flags);
  renderers_[key] = renderer;
  return renderer;
}

void Font::FreeRef(int size, unsigned flags) const {
  std::pair<int, unsigned> key(size, flags);
  const RendererMap* rend_map = &renderers_;
  ASSERT(rend_map->count(key) > 0);
  RendererMap::iterator it = renderers_.find(key);
  if (--it->second->ref_count_ == 0) {
    delete it->second;
    outline_->FreeRef(size, flags);
    renderers_.erase(it);
  }
}

// ------------------------------------------------------------- ShadowFont

ShadowFont* ShadowFont::Load(InputStream input, float shadow_dx_factor, float shadow_dy_factor,
                             float shadow_brightness) {
  FontOutline* outline = FontOutline::Load(input);
  if (!outline) return nullptr;
  return new ShadowFont(outline, true, shadow_dx_factor, shadow_dy_factor, shadow_brightness);
}

ShadowFont::ShadowFont(FontOutline* outline, bool owns_outline, float shadow_dx_factor,
                       float shadow_dy_factor, float shadow_brightness)
    : Font(outline, owns_outline), shadow_dx_factor_(shadow_dx_factor),
      shadow_dy_factor_(shadow_dy_factor), shadow_brightness_(shadow_brightness) {}

ShadowFont::ShadowFont(FontOutline* outline, float shadow_dx_factor, float shadow_dy_factor,
                       float shadow_brightness)
    : ShadowFont(outline, false, shadow_dx_factor, shadow_dy_factor, shadow_brightness) {}

// Rounds away from zero by at least one pixel: 2.3 gives 3, 0 gives 1.
static int ShadowOffset(float v) { return (int)(v >= 0 ? v + 1 : v - 1); }

int ShadowFont::GetShadowDx(const FontBitmap* bitmap) const {
  return ShadowOffset(bitmap->GetAscent() * shadow_dx_factor_);
}

int ShadowFont::GetShadowDy(const FontBitmap* bitmap) const {
  return ShadowOffset(bitmap->GetAscent() * shadow_dy_factor_);
}

int ShadowFont::GetX1(const FontBitmap* bitmap, char c) const {
  if (!IsGlyphCode(c)) return 0;
  return bitmap->GetX1(c) + std::min(GetShadowDx(bitmap), 0);
}

int ShadowFont::GetX2(const FontBitmap* bitmap, char c) const {
  if (!IsGlyphCode(c)) return 0;
  return bitmap->GetX2(c) + std::max(GetShadowDx(bitmap), 0);
}

int ShadowFont::GetAscent(const FontBitmap* bitmap) const {
  return bitmap->GetAscent() + std::max(-GetShadowDy(bitmap), 0);
}

int ShadowFont::GetDescent(const FontBitmap* bitmap) const {
  return bitmap->GetDescent() + std::max(GetShadowDy(bitmap), 0);
}

void ShadowFont::RenderChar(const FontBitmap* bitmap, char c, int pen_x,
                            TextBatch* batch) const {
  if (!bitmap->HasGlyph(c)) return;
  AddGlyphQuad(bitmap, c, pen_x + GetShadowDx(bitmap), GetShadowDy(bitmap),
               1 - shadow_brightness_, batch);
  AddGlyphQuad(bitmap, c, pen_x, 0, 0, batch);
}

void ShadowFont::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width,
                                 TextBatch* batch) const {
  if (width <= 0) return;
  // The same rows as the plain underline: offset to offset + height - 1.
  float left = (float)x, right = (float)(x + width);
  float top = (float)(y + bitmap->GetUnderlineOffset());
  float bottom = top + bitmap->GetUnderlineHeight();
  float sdx = (float)GetShadowDx(bitmap), sdy = (float)GetShadowDy(bitmap);
  AddPlainQuad(left + sdx, top + sdy, right + sdx, bottom + sdy, 1 - shadow_brightness_, batch);
  AddPlainQuad(left, top, right, bottom, 0, batch);
}

// ----------------------------------------------------------- GradientFont

GradientFont* GradientFont::Load(InputStream input, float top_brightness,
                                 float bottom_brightness, const std::vector<float>& mid_pos,
                                 const std::vector<float>& mid_brightness) {
  FontOutline* outline = FontOutline::Load(input);
  if (!outline) return nullptr;
  return new GradientFont(outline, true, top_brightness, bottom_brightness, mid_pos,
                          mid_brightness);
}

GradientFont::GradientFont(FontOutline* outline, float top_brightness, float bottom_brightness)
    : GradientFont(outline, false, top_brightness, bottom_brightness) {}

GradientFont::GradientFont(FontOutline* outline, bool owns_outline, float top_brightness,
                           float bottom_brightness)
    : Font(outline, owns_outline) {
  Init(top_brightness, bottom_brightness, std::vector<float>(), std::vector<float>());
}

GradientFont::GradientFont(FontOutline* outline, float top_brightness, float bottom_brightness,
                           float mid_pos, float mid_brightness)
    : GradientFont(outline, false, top_brightness, bottom_brightness, mid_pos, mid_brightness) {}

GradientFont::GradientFont(FontOutline* outline, bool owns_outline, float top_brightness,
                           float bottom_brightness, float mid_pos, float mid_brightness)
    : Font(outline, owns_outline) {
  Init(top_brightness, bottom_brightness, std::vector<float>(1, mid_pos),
       std::vector<float>(1, mid_brightness));
}

GradientFont::GradientFont(FontOutline* outline, float top_brightness, float bottom_brightness,
                           const std::vector<float>& mid_pos,
                           const std::vector<float>& mid_brightness)
    : GradientFont(outline, false, top_brightness, bottom_brightness, mid_pos, mid_brightness) {}

GradientFont::GradientFont(FontOutline* outline, bool owns_outline, float top_brightness,
                           float bottom_brightness, const std::vector<float>& mid_pos,
                           const std::vector<float>& mid_brightness)
    : Font(outline, owns_outline) {
  Init(top_brightness, bottom_brightness, mid_pos, mid_brightness);
}

void GradientFont::Init(float top_brightness, float bottom_brightness,
                        const std::vector<float>& mid_pos,
                        const std::vector<float>& mid_brightness) {
  ASSERT(mid_pos.size() == mid_brightness.size());
  // The colour walk runs from the top (-1) down to the bottom (1), so the
  // mid points must come in increasing order.
  for (size_t i = 0; i < mid_pos.size(); i++)
    ASSERT(mid_pos[i] > -1 && mid_pos[i] < 1 && (i == 0 || mid_pos[i] > mid_pos[i-1]));
  positions_.push_back(-1);
  brightnesses_.push_back(top_brightness);
  positions_.insert(positions_.end(), mid_pos.begin(), mid_pos.end());
  brightnesses_.insert(brightnesses_.end(), mid_brightness.begin(), mid_brightness.end());
  positions_.push_back(1);
  brightnesses_.push_back(bottom_brightness);
}

std::vector<GradientFont::ColorPoint> GradientFont::GetColorPoints(const FontBitmap* bitmap,
                                                                   int ya, int yb) const {
  size_t n = positions_.size();
  std::vector<int> ys(n);
  for (size_t k = 0; k < n; k++)
    ys[k] = positions_[k] < 0 ? (int)(positions_[k] * bitmap->GetAscent())
                              : (int)(positions_[k] * bitmap->GetDescent());
  // Brightness at row y between control points k - 1 and k.
  auto interpolate = [&](size_t k, int y) {
    if (k == 0 || ys[k] == ys[k - 1]) return brightnesses_[k];
    float t = (float)(y - ys[k - 1]) / (float)(ys[k] - ys[k - 1]);
    return brightnesses_[k - 1] + t * (brightnesses_[k] - brightnesses_[k - 1]);
  };
  std::vector<ColorPoint> points;
  for (size_t k = 0; k < n; k++) {
    if (ys[k] > ya && points.empty()) points.push_back({ya, interpolate(k, ya)});
    if (ys[k] >= ya && ys[k] <= yb) points.push_back({ys[k], brightnesses_[k]});
    if (ys[k] > yb) {
      points.push_back({yb, interpolate(k, yb)});
      break;
    }
  }
  return points;
}

// The bands of a gradient between consecutive colour points: band k runs from
// point k's row to point k + 1's (rows after the first point start one lower,
// so the last row is covered), with the depth of each point at its edge.
// Each band is one quad, corners bottom-left, top-left, top-right,
// bottom-right: the order in which a quad strip's quads are drawn.
static void AddGradientBands(const std::vector<GradientFont::ColorPoint>& points, float left,
                             float right, int y, bool textured, int y1, int y2, float ty1,
                             float ty2, float tx1, float tx2, TextBatch* batch) {
  auto corner = [&](size_t k, float x, float u) {
    float vy = (float)(y + points[k].y + (k > 0 ? 1 : 0));
    float v = 0;
    if (textured)
      v = y2 == y1 ? ty1 : ty1 + (ty2 - ty1) * (float)(points[k].y - y1) / (float)(y2 - y1);
    return TextVertex{x, vy, 1 - points[k].brightness, u, v};
  };
  if (textured) batch->SetStretchedTexels();
  for (size_t k = 0; k + 1 < points.size(); k++)
    batch->AddQuad(corner(k + 1, left, tx1), corner(k, left, tx1), corner(k, right, tx2),
                   corner(k + 1, right, tx2));
}

void GradientFont::RenderChar(const FontBitmap* bitmap, char c, int pen_x,
                              TextBatch* batch) const {
  if (!bitmap->HasGlyph(c)) return;
  int x1 = bitmap->GetX1(c), x2 = bitmap->GetX2(c), y1 = bitmap->GetY1(c), y2 = bitmap->GetY2(c);
  if (x2 < x1 || y2 < y1) return;
  std::vector<ColorPoint> points = GetColorPoints(bitmap, y1, y2);
  if (points.size() < 2) return;
  float tx1, ty1, tx2, ty2;
  bitmap->GetTexCoords(c, &tx1, &ty1, &tx2, &ty2);
  AddGradientBands(points, (float)(pen_x + x1), (float)(pen_x + x2 + 1), 0, true, y1, y2, ty1,
                   ty2, tx1, tx2, batch);
}

void GradientFont::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width,
                                   TextBatch* batch) const {
  if (width <= 0) return;
  int top = bitmap->GetUnderlineOffset();
  std::vector<ColorPoint> points =
      GetColorPoints(bitmap, top, top + bitmap->GetUnderlineHeight() - 1);
  if (points.size() < 2) return;
  AddGradientBands(points, (float)x, (float)(x + width), y, false, 0, 0, 0, 0, 0, 0, batch);
}

// -------------------------------------------------------------- TextBatch

void TextBatch::Clear() {
  vertices_.clear();
  untextured_ = 0;
  origin_x_ = 0;
  has_depth_ = false;
  whole_texels_ = true;
}

void TextBatch::AddQuad(const TextVertex& a, const TextVertex& b, const TextVertex& c,
                        const TextVertex& d) {
  vertices_.push_back(a);
  vertices_.push_back(b);
  vertices_.push_back(c);
  vertices_.push_back(d);
  if (a.z != 0 || b.z != 0 || c.z != 0 || d.z != 0) has_depth_ = true;
}

// ----------------------------------------------------------- TextRenderer

namespace {

// The batch Print builds its text in: one for the whole program (drawing is
// main-thread only), so its memory is kept once, not per renderer.
TextBatch& PrintBatch() {
  static TextBatch* batch = new TextBatch();
  return *batch;
}

// The GL state of one print: fog as the brightness control (linear from
// depth 0 to 1 towards opaque black), the colour, and the model-view matrix
// as the current one. The destructor restores what it changed. Text whose
// quads all lie at depth 0 draws with fog off instead: at depth 0 that fog
// leaves the colour exactly as it is, and the fragments are cheaper.
class PrintState {
 public:
  PrintState(const Color& color, bool needs_fog) {
    had_fog_ = glIsEnabled(GL_FOG);
    if (had_fog_) {
      glGetFloatv(GL_FOG_COLOR, fog_color_);
      glGetFloatv(GL_FOG_START, &fog_start_);
      glGetFloatv(GL_FOG_END, &fog_end_);
      glGetIntegerv(GL_FOG_MODE, &fog_mode_);
    }
    static const GLfloat kFogBlack[4] = {0, 0, 0, 1};
    if (needs_fog) {
      glEnable(GL_FOG);
      glFogfv(GL_FOG_COLOR, kFogBlack);
      glFogf(GL_FOG_START, 0);
      glFogf(GL_FOG_END, 1);
      glFogi(GL_FOG_MODE, GL_LINEAR);
    } else if (had_fog_) {
      glDisable(GL_FOG);
    }
    glColor4fv(color.GetData());
    glGetIntegerv(GL_MATRIX_MODE, &matrix_mode_);
    glMatrixMode(GL_MODELVIEW);
  }
  ~PrintState() {
    glMatrixMode(matrix_mode_);
    glDisable(GL_TEXTURE_2D);
    if (had_fog_) {
      glEnable(GL_FOG);
      glFogfv(GL_FOG_COLOR, fog_color_);
      glFogf(GL_FOG_START, fog_start_);
      glFogf(GL_FOG_END, fog_end_);
      glFogi(GL_FOG_MODE, fog_mode_);
    } else {
      glDisable(GL_FOG);
    }
  }
  PrintState(const PrintState&) = delete;
  PrintState& operator=(const PrintState&) = delete;

 private:
  GLboolean had_fog_;
  GLfloat fog_color_[4] = {0, 0, 0, 0}, fog_start_ = 0, fog_end_ = 1;
  GLint fog_mode_ = GL_EXP;
  GLint matrix_mode_ = GL_MODELVIEW;
};

// Draws the batch with the pen at (pen_x, baseline_y), in the current
// model-view matrix moved there: the underline without texture, then the
// glyphs with the atlas. Runs inside a PrintState.
void DrawBatch(const TextBatch& batch, const Texture* atlas, int64_t pen_x, int64_t baseline_y) {
  // Whole-pixel moves keep an exact transform exact (the pen is clamped to
  // where floats hold whole numbers), so the check can come first; batches
  // that stretch texels never sample nearest and skip it.
  bool nearest = batch.HasWholeTexels() && IsPixelExactTransform();
  glPushMatrix();
  glTranslatef((float)pen_x, (float)baseline_y, 0);
  const std::vector<TextVertex>& v = batch.GetVertices();
  size_t untextured = (size_t)batch.GetUntexturedQuadCount() * 4;
  if (untextured > 0) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < untextured; i++) glVertex3f(v[i].x, v[i].y, v[i].z);
    glEnd();
  }
  if (v.size() > untextured) {
    BindTexture(atlas);
    // Where atlas texels land one to one on pixels, every pixel centre is a
    // texel centre: nearest sampling then gives exactly the colours linear
    // sampling gives, and costs software renderers a good deal less.
    GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (size_t i = untextured; i < v.size(); i++) {
      glTexCoord2f(v[i].u, v[i].v);
      glVertex3f(v[i].x, v[i].y, v[i].z);
    }
    glEnd();
  }
  glPopMatrix();
  DrawQueue::AddQuads(batch.GetQuadCount());
}

int64_t ClampExtent(int64_t v) {
  return std::max<int64_t>(-kMaxTextExtent, std::min<int64_t>(v, kMaxTextExtent));
}

}  // namespace

TextRenderer::TextRenderer(const Font* font, FontBitmap* bitmap, int size, unsigned flags)
    : ref_count_(1), font_(font), bitmap_(bitmap), size_(size), flags_(flags) {}

TextRenderer::~TextRenderer() {}

void TextRenderer::FreeRef(TextRenderer* renderer) {
  renderer->font_->FreeRef(renderer->size_, renderer->flags_);
}

int TextRenderer::GetCharWidth(char c, bool is_first_in_line, bool is_last_in_line) const {
  // A code without a glyph takes no room at all, wherever it stands.
  if (!bitmap_->HasGlyph(c)) return 0;
  int w = font_->GetDx(bitmap_, c);
  if (is_last_in_line) w = std::max(w, font_->GetX2(bitmap_, c) + 1);
  if (is_first_in_line) w -= font_->GetX1(bitmap_, c);
  return w;
}

int TextRenderer::GetTextWidth(const std::string& text, bool is_first_in_line,
                               bool is_last_in_line) const {
  int64_t width = 0;
  size_t n = text.size();
  for (size_t i = 0; i < n; i++)
    width += GetCharWidth(text[i], i == 0 && is_first_in_line, i + 1 == n && is_last_in_line);
  return (int)ClampExtent(width);
}

int TextRenderer::AddGlyphs(const std::string& text, size_t begin, size_t end,
                            TextBatch* batch) const {
  int pen = 0;
  for (size_t i = begin; i < end; i++) {
    font_->RenderChar(bitmap_, text[i], pen, batch);
    pen = (int)ClampExtent((int64_t)pen + font_->GetDx(bitmap_, text[i]));
  }
  return pen;
}

void TextRenderer::BuildBatch(const std::string& text, TextBatch* batch) const {
  batch->Clear();
  if (text.empty()) return;
  batch->origin_x_ = -font_->GetX1(bitmap_, text[0]);
  if (flags_ & kFontUnderline)
    font_->RenderUnderline(bitmap_, 0, 0, GetTextWidth(text, true, true), batch);
  batch->EndUntextured();
  AddGlyphs(text, 0, text.size(), batch);
}

void TextRenderer::BuildPartialBatch(const std::string& text, size_t begin, size_t end, int64_t pen,
                                     int64_t underline_x1, int64_t underline_x2,
                                     TextBatch* batch) const {
  batch->Clear();
  if (text.empty()) return;
  batch->origin_x_ = (int)ClampExtent(pen - font_->GetX1(bitmap_, text[0]));
  if ((flags_ & kFontUnderline) && underline_x2 > underline_x1)
    font_->RenderUnderline(bitmap_, (int)ClampExtent(underline_x1 - pen), 0,
                           (int)ClampExtent(underline_x2 - underline_x1), batch);
  batch->EndUntextured();
  AddGlyphs(text, begin, std::min(end, text.size()), batch);
}

int TextRenderer::GetAdvance(char c) const { return font_->GetDx(bitmap_, c); }

void TextRenderer::Draw(const TextBatch& batch, int x, int y, const Color& color) const {
  PrintState state(color, batch.HasDepth());
  DrawBatch(batch, bitmap_->GetTexture(), (int64_t)x + batch.GetOriginX(),
            (int64_t)y + GetAscent());
}

void TextRenderer::Print(int x, int y, const std::string& text, const Color& color) const {
  if (text.empty()) return;
  TextBatch& batch = PrintBatch();
  if (text.size() <= (size_t)kMaxBatchChars) {
    BuildBatch(text, &batch);
    Draw(batch, x, y, color);
    return;
  }
  // Long text: the underline first, then the glyphs slice by slice, each
  // slice drawn where the previous one left the pen.
  PrintState state(color, true);
  int64_t pen_x = (int64_t)x - font_->GetX1(bitmap_, text[0]);
  int64_t baseline_y = (int64_t)y + GetAscent();
  batch.Clear();
  if (flags_ & kFontUnderline) {
    font_->RenderUnderline(bitmap_, 0, 0, GetTextWidth(text, true, true), &batch);
    batch.EndUntextured();
    DrawBatch(batch, bitmap_->GetTexture(), pen_x, baseline_y);
  }
  for (size_t begin = 0; begin < text.size(); begin += kMaxBatchChars) {
    batch.Clear();
    int advance = AddGlyphs(text, begin, std::min(text.size(), begin + kMaxBatchChars), &batch);
    DrawBatch(batch, bitmap_->GetTexture(), pen_x, baseline_y);
    pen_x += advance;
  }
}
