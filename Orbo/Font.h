// TrueType fonts: outlines rasterised into glyph atlases, fonts with shadow
// and gradient variants, and sized text renderers that print a string as one
// batch of glyph quads drawn with one draw per texture.
//
// Only character codes 0 to 127 have glyphs. Any other byte (128 to 255, or a
// negative char) has zero metrics, draws nothing and advances by nothing.
// Glyph bitmaps and text renderers are shared through hand-kept reference
// counts: every AddRef needs one matching FreeRef.
#ifndef ORBO_FONT_H
#define ORBO_FONT_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Orbo/Color.h"
#include "Orbo/InputStream.h"
#include "Orbo/OpenGl.h"

class Image;

// Style flags of fonts, renderers and text styles.
const unsigned kFontBold = 1;
const unsigned kFontItalic = 2;
const unsigned kFontUnderline = 4;

// Number of character codes with glyphs (0 to 127).
const int kFontNumChars = 128;

// Text widths and positions are clamped to this many pixels either way: far
// beyond any screen, exact in a float, and safe to add up in an int.
const int kMaxTextExtent = 1 << 24;

// Sizes outside 1 to kMaxFontPixelSize rasterise no glyphs (a bitmap of that
// size would not fit in any texture).
const int kMaxFontPixelSize = 400;

// The process-wide FreeType library handle.
class FreeTypeLibrary {
 public:
  // Initialises FreeType on first use; null when that fails.
  static FT_Library Get();
  // Releases FreeType (and with it every face still open) when it is set.
  static void ShutDown();
  // Counts ShutDown calls, so faces can tell whether they are still alive.
  static int GetGeneration() { return generation_; }

 private:
  static FT_Library library_;
  static int generation_;
};

// The 128 glyphs of one size and style packed into one 8-bit alpha atlas
// texture, with every glyph's metrics. y grows downwards from the baseline.
class FontBitmap {
 public:
  // Packs the glyphs: glyphs[c] holds (x2 - x1 + 1) x (y2 - y1 + 1) bytes,
  // rows top to bottom, or is null for a code without a glyph. The blocks
  // stay owned by the caller. The reference count starts at 1.
  FontBitmap(const unsigned char* const glyphs[kFontNumChars], const int x1[kFontNumChars],
             const int y1[kFontNumChars], const int x2[kFontNumChars],
             const int y2[kFontNumChars], const int dx[kFontNumChars]);
  ~FontBitmap();
  FontBitmap(const FontBitmap&) = delete;
  FontBitmap& operator=(const FontBitmap&) = delete;

  // Atlas coordinates of the glyph; all 0 for a code without a glyph.
  void GetTexCoords(char c, float* tx1, float* ty1, float* tx2, float* ty2) const;
  // Whether the code has a glyph (an atlas position).
  bool HasGlyph(char c) const;

  const Texture* GetTexture() const { return texture_; }
  const Image* GetImage() const { return image_; }
  int GetAtlasWidth() const { return atlas_width_; }
  int GetAtlasHeight() const { return atlas_height_; }
  // -1 for a code without a glyph.
  int GetAtlasX(char c) const;
  int GetAtlasY(char c) const;
  // Glyph box relative to the pen on the baseline, inclusive; 0 without a glyph.
  int GetX1(char c) const;
  int GetY1(char c) const;
  int GetX2(char c) const;
  int GetY2(char c) const;
  // Horizontal advance in whole pixels.
  int GetDx(char c) const;
  int GetAscent() const { return ascent_; }
  int GetDescent() const { return descent_; }
  int GetUnderlineOffset() const { return underline_offset_; }
  int GetUnderlineHeight() const { return underline_height_; }
  int GetRefCount() const { return ref_count_; }

 private:
  friend class FontOutline;
  int ref_count_;
  Texture* texture_;
  Image* image_;
  int atlas_width_, atlas_height_;
  int atlas_x_[kFontNumChars], atlas_y_[kFontNumChars];
  int x1_[kFontNumChars], y1_[kFontNumChars];
  int x2_[kFontNumChars], y2_[kFontNumChars];
  int dx_[kFontNumChars];
  int descent_, ascent_;
  int underline_offset_, underline_height_;
};

// A scalable font file held in memory and opened with FreeType, with a cache
// of the bitmaps rasterised from it per (size, style).
class FontOutline {
 public:
  // Null when the stream is not valid, the data is not a font FreeType can
  // open as face 0, or the face is not scalable.
  static FontOutline* Load(InputStream input);

  // Takes ownership of the data (malloc'ed) and the face read from it.
  FontOutline(unsigned char* data, FT_Face face);
  // All bitmaps must have been released.
  ~FontOutline();
  FontOutline(const FontOutline&) = delete;
  FontOutline& operator=(const FontOutline&) = delete;

  // The bitmap of size pixels (the em is 1.25 * size pixels) and the style
  // flags (underline ignored), with its count raised; rasterised on first use.
  FontBitmap* AddRef(int size, unsigned flags) const;
  // Drops one reference; the bitmap is deleted when none is left.
  void FreeRef(int size, unsigned flags) const;
  // The number of cached bitmaps.
  int GetBitmapCount() const { return (int)bitmaps_.size(); }

 private:
  typedef std::pair<int, unsigned> Key;
  typedef std::map<Key, FontBitmap*> BitmapMap;
  static Key MakeKey(int size, unsigned flags) { return Key(size, flags & ~kFontUnderline); }
  FontBitmap* Rasterise(int size, unsigned flags) const;

  mutable BitmapMap bitmaps_;
  FT_Face face_;
  unsigned char* data_;
  int library_generation_;  // the FreeType instance that opened the face
};

class TextRenderer;

// One corner of a quad in a text batch: position relative to the pen at the
// start of the line on the baseline, depth (the fonts' brightness: fog turns
// depth z into the fraction 1 - z of the colour), atlas coordinates.
struct TextVertex {
  float x, y, z;
  float u, v;
};

// The quads of a string, ready to draw again and again: first the untextured
// quads (the underline and its shadow), then the textured glyph quads
// (shadows included) in drawing order. Colours are not stored: the text
// colour is given when drawing and the fonts' shading is the depth.
class TextBatch {
 public:
  void Clear();
  bool IsEmpty() const { return vertices_.empty(); }
  // Adds one quad; the corners in drawing order, clockwise on screen.
  void AddQuad(const TextVertex& a, const TextVertex& b, const TextVertex& c,
               const TextVertex& d);
  // The quads added so far are untextured; the ones added later textured.
  void EndUntextured() { untextured_ = vertices_.size(); }
  int GetQuadCount() const { return (int)(vertices_.size() / 4); }
  int GetUntexturedQuadCount() const { return (int)(untextured_ / 4); }
  const std::vector<TextVertex>& GetVertices() const { return vertices_; }
  // Where the pen starts relative to the left edge of the text: minus the
  // first glyph's x1, so that glyph's left pixel lands on the edge.
  int GetOriginX() const { return origin_x_; }
  // Whether any corner has a depth other than 0 (a shadow or a gradient), so
  // drawing needs fog as the brightness control.
  bool HasDepth() const { return has_depth_; }
  // Whether every textured quad puts one atlas texel on one unit square, as
  // glyph quads do; a gradient's bands stretch texels and clear this.
  bool HasWholeTexels() const { return whole_texels_; }
  void SetStretchedTexels() { whole_texels_ = false; }
  // The bytes of memory the batch holds.
  size_t GetCapacityBytes() const { return vertices_.capacity() * sizeof(TextVertex); }

 private:
  friend class TextRenderer;
  std::vector<TextVertex> vertices_;
  size_t untextured_ = 0;
  int origin_x_ = 0;
  bool has_depth_ = false;
  bool whole_texels_ = true;
};

// Turns an outline into text on screen, with one shared renderer per
// (size, style). Subclasses change how glyphs are drawn.
class Font {
 public:
  // Null when the outline cannot be loaded.
  static Font* Load(InputStream input);

  Font(FontOutline* outline, bool owns_outline);
  explicit Font(FontOutline* outline);
  // All renderers must have been released. Deletes the outline when owned.
  virtual ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Glyph metrics as this font draws them (0 for codes without a glyph).
  virtual int GetX1(const FontBitmap* bitmap, char c) const;
  virtual int GetX2(const FontBitmap* bitmap, char c) const;
  virtual int GetDx(const FontBitmap* bitmap, char c) const;
  virtual int GetAscent(const FontBitmap* bitmap) const;
  virtual int GetDescent(const FontBitmap* bitmap) const;
  // Adds the quads of one glyph with the pen at (pen_x, 0) on the baseline;
  // nothing for a code without a glyph.
  virtual void RenderChar(const FontBitmap* bitmap, char c, int pen_x, TextBatch* batch) const;
  // Adds the untextured quads of the underline of width pixels from x; y is
  // the baseline.
  virtual void RenderUnderline(const FontBitmap* bitmap, int x, int y, int width,
                               TextBatch* batch) const;

  // The renderer for (size, flags) with its count raised; made on first use.
  TextRenderer* AddRef(int size, unsigned flags) const;
  // Drops one reference; the renderer is deleted when none is left.
  void FreeRef(int size, unsigned flags) const;
  int GetRendererCount() const { return (int)renderers_.size(); }
  const FontOutline* GetOutline() const { return outline_; }

 private:
  typedef std::map<std::pair<int, unsigned>, TextRenderer*> RendererMap;
  mutable RendererMap renderers_;
  FontOutline* outline_;
  bool owns_outline_;
};

// Draws a darker copy of every glyph behind it, offset by factors of the
// ascent. Metrics grow to cover the shadow.
class ShadowFont : public Font {
 public:
  static ShadowFont* Load(InputStream input, float shadow_dx_factor, float shadow_dy_factor,
                          float shadow_brightness);
  ShadowFont(FontOutline* outline, bool owns_outline, float shadow_dx_factor,
             float shadow_dy_factor, float shadow_brightness);
  ShadowFont(FontOutline* outline, float shadow_dx_factor, float shadow_dy_factor,
             float shadow_brightness);

  int GetX1(const FontBitmap* bitmap, char c) const override;
  int GetX2(const FontBitmap* bitmap, char c) const override;
  int GetAscent(const FontBitmap* bitmap) const override;
  int GetDescent(const FontBitmap* bitmap) const override;
  void RenderChar(const FontBitmap* bitmap, char c, int pen_x, TextBatch* batch) const override;
  void RenderUnderline(const FontBitmap* bitmap, int x, int y, int width,
                       TextBatch* batch) const override;

  // The shadow offset in pixels for the bitmap: at least 1 in magnitude.
  int GetShadowDx(const FontBitmap* bitmap) const;
  int GetShadowDy(const FontBitmap* bitmap) const;

 private:
  float shadow_dx_factor_, shadow_dy_factor_, shadow_brightness_;
};

// Shades glyphs with a vertical brightness gradient through control points.
// A position runs from -1 (the ascent above the baseline) through 0 (the
// baseline) to 1 (the descent below it); mid positions lie strictly inside
// and strictly increase.
class GradientFont : public Font {
 public:
  // One colour point on a span of rows: its row and brightness.
  struct ColorPoint {
    int y;
    float brightness;
  };

  static GradientFont* Load(InputStream input, float top_brightness, float bottom_brightness,
                            const std::vector<float>& mid_pos,
                            const std::vector<float>& mid_brightness);
  GradientFont(FontOutline* outline, float top_brightness, float bottom_brightness);
  GradientFont(FontOutline* outline, bool owns_outline, float top_brightness,
               float bottom_brightness);
  GradientFont(FontOutline* outline, float top_brightness, float bottom_brightness,
               float mid_pos, float mid_brightness);
  GradientFont(FontOutline* outline, bool owns_outline, float top_brightness,
               float bottom_brightness, float mid_pos, float mid_brightness);
  GradientFont(FontOutline* outline, float top_brightness, float bottom_brightness,
               const std::vector<float>& mid_pos, const std::vector<float>& mid_brightness);
  GradientFont(FontOutline* outline, bool owns_outline, float top_brightness,
               float bottom_brightness, const std::vector<float>& mid_pos,
               const std::vector<float>& mid_brightness);

  void RenderChar(const FontBitmap* bitmap, char c, int pen_x, TextBatch* batch) const override;
  void RenderUnderline(const FontBitmap* bitmap, int x, int y, int width,
                       TextBatch* batch) const override;

  // The colour points over rows ya to yb (inclusive, relative to the baseline).
  std::vector<ColorPoint> GetColorPoints(const FontBitmap* bitmap, int ya, int yb) const;

 private:
  void Init(float top_brightness, float bottom_brightness, const std::vector<float>& mid_pos,
            const std::vector<float>& mid_brightness);
  std::vector<float> positions_;
  std::vector<float> brightnesses_;
};

// Measures and prints text in one font, size and style.
class TextRenderer {
 public:
  // Made by Font::AddRef; holds one reference to the bitmap.
  TextRenderer(const Font* font, FontBitmap* bitmap, int size, unsigned flags);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Releases one reference through the renderer's font.
  static void FreeRef(TextRenderer* renderer);

  // The advance of c; when last in line, at least up to the glyph's right
  // edge; when first in line, without the space left of the glyph.
  int GetCharWidth(char c, bool is_first_in_line, bool is_last_in_line) const;
  // The sum of the character widths, the flags applying to the first and
  // last character; 0 for empty text; at most kMaxTextExtent.
  int GetTextWidth(const std::string& text, bool is_first_in_line, bool is_last_in_line) const;
  // Prints text with (x, y) the top-left corner of the line: builds its batch
  // and draws it. Text longer than kMaxBatchChars is built and drawn in
  // slices, so no batch grows without bound. The fog state is the same
  // afterwards.
  void Print(int x, int y, const std::string& text, const Color& color) const;

  // The longest text Print builds as one batch, and text frames keep.
  static const int kMaxBatchChars = 1024;
  // Replaces the batch's content with the quads of text: the underline when
  // the renderer has that flag, then every glyph with the pen advancing by
  // each advance. The batch's memory grows with the text.
  void BuildBatch(const std::string& text, TextBatch* batch) const;
  // For a line too long to keep whole: replaces the batch's content with
  // the glyphs of text[begin, end) and the part of the line's underline from
  // pen position underline_x1 to underline_x2 (when the renderer has that
  // flag), where pen is the pen position of text[begin] and pen 0 that of
  // text[0]. Draw then puts them exactly where the whole line's batch would.
  void BuildPartialBatch(const std::string& text, size_t begin, size_t end, int64_t pen,
                         int64_t underline_x1, int64_t underline_x2, TextBatch* batch) const;
  // The pen's advance over c (0 for a code without a glyph).
  int GetAdvance(char c) const;
  // Draws a batch this renderer built, with (x, y) the top-left corner of
  // the line, in the colour: one draw without texture for the underline,
  // one with the atlas for the glyphs. The fog state is the same afterwards.
  void Draw(const TextBatch& batch, int x, int y, const Color& color) const;

  const Font* GetFont() const { return font_; }
  const FontBitmap* GetBitmap() const { return bitmap_; }
  int GetSize() const { return size_; }
  unsigned GetFlags() const { return flags_; }
  int GetAscent() const { return font_->GetAscent(bitmap_); }
  int GetDescent() const { return font_->GetDescent(bitmap_); }
  int GetRefCount() const { return ref_count_; }

 private:
  friend class Font;
  // Adds the glyphs of text[begin, end) with the pen starting at 0; returns
  // the pen's final position.
  int AddGlyphs(const std::string& text, size_t begin, size_t end, TextBatch* batch) const;

  int ref_count_;
  const Font* font_;
  FontBitmap* bitmap_;
  int size_;
  unsigned flags_;
};

#endif  // ORBO_FONT_H
