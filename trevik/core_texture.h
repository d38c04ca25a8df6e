// Script textures and screenshots.
//
// A script asks for a texture by name and owns the WrappedTex it gets: the
// decoded image (kept for GetPixel and the sizes) and its OpenGL texture.
// There is no cache: every request decodes the file again.
#ifndef TREVIK_CORE_TEXTURE_H
#define TREVIK_CORE_TEXTURE_H

#include <cstdint>
#include <string>

class Image;
class Texture;

// A script-owned texture (Lua class "WrappedTex_Internal"). Destruction
// frees the image at once and queues the GL texture for the main loop's
// deletion point (trevik_glutil_tick).
class WrappedTex {
 public:
  // Takes ownership of both; the texture refers to the image.
  WrappedTex(Texture* texture, Image* image, const std::string& name);
  ~WrappedTex();
  WrappedTex(const WrappedTex&) = delete;
  WrappedTex& operator=(const WrappedTex&) = delete;

  // The image's size in pixels.
  int GetWidth() const;
  int GetHeight() const;
  // The pixel buffer's size: the next powers of two at or above the image's.
  int GetInternalWidth() const;
  int GetInternalHeight() const;
  // Enables 2D texturing, binds the texture, shifts the texture matrix half
  // a texel towards the origin and sets the magnification filter to nearest.
  void SetTexture() const;
  // Draws the picture as one quad with its top left corner at (x, y), in
  // the current colour (which tints it), w x h pixels (the picture's own size
  // when not given). Binds the texture as SetTexture does, which it leaves
  // bound and texturing on. The texture coordinates make up for the binding's
  // half-texel shift: at a whole-pixel position and a whole-number scale
  // every pixel shows exactly one texel, unblended. Throws
  // std::invalid_argument for positions or sizes that are not finite.
  void Draw(double x, double y) const;
  void Draw(double x, double y, double w, double h) const;
  // The four bytes at the pixel's place in the image buffer as a
  // little-endian integer (red + 256 green + ... for RGBA); bytes past the
  // end of the buffer read as 0. Outside the image the engine check fails.
  uint32_t GetPixel(int x, int y) const;
  // "<texture \"" + name + "\">".
  std::string ToString() const;
  const std::string& GetName() const { return name_; }

 private:
  Texture* texture_;
  Image* image_;
  std::string name_;
};

// The script function "Texture": decodes "data/" + name + ".png", then
// ".jpg", then name + ".png" and ".jpg" from the working directory; null
// when none decodes. Linear filtering.
WrappedTex* LoadWrappedTex(const std::string& name);

// Switches 2D texturing off, resets the texture matrix to identity and makes
// the model-view matrix current.
void SetNoTexture();

// Writes the front buffer as an RGBA PNG (rows from the top) to path;
// false when the file cannot be opened or written completely (a full disk):
// that is logged and the partial file removed. A path holding a NUL byte is
// refused (false, and a log line) before anything is written.
bool ScreenshotTo(const std::string& path);

#endif  // TREVIK_CORE_TEXTURE_H
