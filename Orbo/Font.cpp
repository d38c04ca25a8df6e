// Fonts: FreeType outlines rasterised into glyph atlases, the plain, shadow
// and gradient fonts, and text renderers with one display list per character.
//
// Per-character work happens once per (size, style): rasterising into the
// atlas and compiling the display lists. Measuring walks the metric arrays and
// printing is one texture bind and one glCallLists.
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
static void GlyphQuad(const FontBitmap* bitmap, char c, int ox, int oy, float z) {
  float tx1, ty1, tx2, ty2;
  bitmap->GetTexCoords(c, &tx1, &ty1, &tx2, &ty2);
  float left = (float)(bitmap->GetX1(c) + ox), right = (float)(bitmap->GetX2(c) + 1 + ox);
  float top = (float)(bitmap->GetY1(c) + oy), bottom = (float)(bitmap->GetY2(c) + 1 + oy);
  glTexCoord2f(tx1, ty1);
  glVertex3f(left, top, z);
  glTexCoord2f(tx2, ty1);
  glVertex3f(right, top, z);
  glTexCoord2f(tx2, ty2);
  glVertex3f(right, bottom, z);
  glTexCoord2f(tx1, ty2);
  glVertex3f(left, bottom, z);
}

void Font::RenderChar(const FontBitmap* bitmap, const Texture*, char c) const {
  if (!bitmap->HasGlyph(c)) return;
  glBegin(GL_QUADS);
  GlyphQuad(bitmap, c, 0, 0, 0);
  glEnd();
}

void Font::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width) const {
  if (width <= 0) return;
  int top = y + bitmap->GetUnderlineOffset();
  GlUtils2d::FillRectangle(x, top, x + width - 1, top + bitmap->GetUnderlineHeight() - 1);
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

void ShadowFont::RenderChar(const FontBitmap* bitmap, const Texture*, char c) const {
  if (!bitmap->HasGlyph(c)) return;
  glBegin(GL_QUADS);
  GlyphQuad(bitmap, c, GetShadowDx(bitmap), GetShadowDy(bitmap), 1 - shadow_brightness_);
  GlyphQuad(bitmap, c, 0, 0, 0);
  glEnd();
}

void ShadowFont::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width) const {
  if (width <= 0) return;
  // The same rows as the plain underline: offset to offset + height - 1.
  float left = (float)x, right = (float)(x + width);
  float top = (float)(y + bitmap->GetUnderlineOffset());
  float bottom = top + bitmap->GetUnderlineHeight();
  float sdx = (float)GetShadowDx(bitmap), sdy = (float)GetShadowDy(bitmap);
  float z = 1 - shadow_brightness_;
  glBegin(GL_QUADS);
  glVertex3f(left + sdx, top + sdy, z);
  glVertex3f(right + sdx, top + sdy, z);
  glVertex3f(right + sdx, bottom + sdy, z);
  glVertex3f(left + sdx, bottom + sdy, z);
  glVertex3f(left, top, 0);
  glVertex3f(right, top, 0);
  glVertex3f(right, bottom, 0);
  glVertex3f(left, bottom, 0);
  glEnd();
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

void GradientFont::RenderChar(const FontBitmap* bitmap, const Texture*, char c) const {
  if (!bitmap->HasGlyph(c)) return;
  int x1 = bitmap->GetX1(c), x2 = bitmap->GetX2(c), y1 = bitmap->GetY1(c), y2 = bitmap->GetY2(c);
  if (x2 < x1 || y2 < y1) return;
  std::vector<ColorPoint> points = GetColorPoints(bitmap, y1, y2);
  if (points.size() < 2) return;
  float tx1, ty1, tx2, ty2;
  bitmap->GetTexCoords(c, &tx1, &ty1, &tx2, &ty2);
  glBegin(GL_QUAD_STRIP);
  for (size_t k = 0; k < points.size(); k++) {
    float vy = (float)(points[k].y + (k > 0 ? 1 : 0));
    float v = y2 == y1 ? ty1 : ty1 + (ty2 - ty1) * (float)(points[k].y - y1) / (float)(y2 - y1);
    float z = 1 - points[k].brightness;
    glTexCoord2f(tx1, v);
    glVertex3f((float)x1, vy, z);
    glTexCoord2f(tx2, v);
    glVertex3f((float)(x2 + 1), vy, z);
  }
  glEnd();
}

void GradientFont::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width) const {
  if (width <= 0) return;
  int top = bitmap->GetUnderlineOffset();
  std::vector<ColorPoint> points =
      GetColorPoints(bitmap, top, top + bitmap->GetUnderlineHeight() - 1);
  if (points.size() < 2) return;
  glBegin(GL_QUAD_STRIP);
  for (size_t k = 0; k < points.size(); k++) {
    float vy = (float)(y + points[k].y + (k > 0 ? 1 : 0));
    float z = 1 - points[k].brightness;
    glVertex3f((float)x, vy, z);
    glVertex3f((float)(x + width), vy, z);
  }
  glEnd();
}

// ----------------------------------------------------------- TextRenderer

TextRendererDisplayLists::TextRendererDisplayLists(const Font* font, const FontBitmap* bitmap)
    : DisplayLists(kFontNumChars), font_(font), bitmap_(bitmap),
      texture_(bitmap->GetTexture()) {}

void TextRendererDisplayLists::Render(int i) {
  font_->RenderChar(bitmap_, texture_, (char)i);
  glTranslatef((float)font_->GetDx(bitmap_, (char)i), 0, 0);
}

TextRenderer::TextRenderer(const Font* font, FontBitmap* bitmap, int size, unsigned flags)
    : ref_count_(1), lists_(new TextRendererDisplayLists(font, bitmap)), font_(font),
      bitmap_(bitmap), size_(size), flags_(flags) {}

TextRenderer::~TextRenderer() { delete lists_; }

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
  int width = 0;
  size_t n = text.size();
  for (size_t i = 0; i < n; i++)
    width += GetCharWidth(text[i], i == 0 && is_first_in_line, i + 1 == n && is_last_in_line);
  return width;
}

void TextRenderer::Print(int x, int y, const std::string& text, const Color& color) const {
  if (text.empty()) return;

  // Fog is the brightness control of shadows and gradients: linear from
  // depth 0 to 1 towards opaque black.
  GLboolean had_fog = glIsEnabled(GL_FOG);
  GLfloat fog_color[4] = {0, 0, 0, 0}, fog_start = 0, fog_end = 1;
  GLint fog_mode = GL_EXP;
  if (had_fog) {
    glGetFloatv(GL_FOG_COLOR, fog_color);
    glGetFloatv(GL_FOG_START, &fog_start);
    glGetFloatv(GL_FOG_END, &fog_end);
    glGetIntegerv(GL_FOG_MODE, &fog_mode);
  }
  static const GLfloat kFogBlack[4] = {0, 0, 0, 1};
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, kFogBlack);
  glFogf(GL_FOG_START, 0);
  glFogf(GL_FOG_END, 1);
  glFogi(GL_FOG_MODE, GL_LINEAR);

  int pen_x = x - font_->GetX1(bitmap_, text[0]);
  int baseline_y = y + GetAscent();
  glColor4fv(color.GetData());
  if (flags_ & kFontUnderline) {
    glDisable(GL_TEXTURE_2D);
    font_->RenderUnderline(bitmap_, pen_x, baseline_y, GetTextWidth(text, true, true));
  }

  // Bytes from 128 up have no list: leave them out rather than call lists
  // that belong to someone else.
  const std::string* glyph_text = &text;
  std::string filtered;
  if (std::any_of(text.begin(), text.end(), [](char c) { return !IsGlyphCode(c); })) {
    std::copy_if(text.begin(), text.end(), std::back_inserter(filtered), IsGlyphCode);
    glyph_text = &filtered;
  }

  GLint matrix_mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
  glMatrixMode(GL_MODELVIEW);
  BindTexture(bitmap_->GetTexture());
  glEnable(GL_TEXTURE_2D);
  glPushMatrix();
  glTranslatef((float)pen_x, (float)baseline_y, 0);
  if (!glyph_text->empty())
    lists_->Call((int)glyph_text->size(), GL_UNSIGNED_BYTE, glyph_text->data());
  glPopMatrix();
  glMatrixMode(matrix_mode);
  glDisable(GL_TEXTURE_2D);

  if (had_fog) {
    glFogfv(GL_FOG_COLOR, fog_color);
    glFogf(GL_FOG_START, fog_start);
    glFogf(GL_FOG_END, fog_end);
    glFogi(GL_FOG_MODE, fog_mode);
  } else {
    glDisable(GL_FOG);
  }
}
