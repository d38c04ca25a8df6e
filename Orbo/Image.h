// Decoded pictures in power-of-two storage, and the decoders that make them.
//
// Pixels are one byte per channel: 8 bits per pixel is alpha only (colour
// white), 16 is luminance + alpha, 24 is RGB, 32 is RGBA. Storage is
// NextPow2(width) x NextPow2(height) pixels, rows top to bottom; the column
// right of the picture and the row below it repeat the edge pixels so that a
// texture sampled at the edge does not pull in black.
//
// BMP, TGA and GIF are decoded here; PNG goes through libpng and JPEG through
// libjpeg. Every decoder returns null for a file it cannot read. Pictures
// larger than kMaxImageStoragePixels (after padding) are refused.
#ifndef ORBO_IMAGE_H
#define ORBO_IMAGE_H

#include <cstdint>

#include "Orbo/Color.h"
#include "Orbo/InputStream.h"

class Image {
 public:
  // Largest storage (internal width x internal height) a decoder accepts:
  // 4096 x 4096, at most 64 MiB of RGBA.
  static const int kMaxImageStoragePixels = 1 << 24;
  // Largest width or height a decoder accepts.
  static const int kMaxImageDimension = 1 << 16;

  // A zeroed image. bpp must be 8, 16, 24 or 32 (asserted).
  Image(int width, int height, int bpp);
  // Copies width x height tightly packed pixels (rows top to bottom) into
  // padded storage. bpp must be 8, 16, 24 or 32 (asserted).
  Image(unsigned char* pixels, int width, int height, int bpp);
  ~Image();

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetInternalWidth() const { return internal_width_; }
  int GetInternalHeight() const { return internal_height_; }
  int GetBpp() const { return bpp_; }
  // Storage: internal width x internal height pixels, bpp / 8 bytes each.
  unsigned char* GetData() { return data_; }
  const unsigned char* GetData() const { return data_; }
  // Start of pixel (x, y) in storage; y = 0 is the top row.
  unsigned char* GetPixel(int x, int y) {
    return data_ + (static_cast<size_t>(y) * internal_width_ + x) * (bpp_ / 8);
  }
  const unsigned char* GetPixel(int x, int y) const {
    return data_ + (static_cast<size_t>(y) * internal_width_ + x) * (bpp_ / 8);
  }

  // The smallest power of two >= n, but at least 4.
  static unsigned NextPow2(unsigned n);

  // Detects the format (BMP, GIF, JPEG, TGA, PNG, tested in that order
  // without consuming) and decodes with the first that matches. Null when
  // the stream is not valid, nothing matches or decoding fails; the last two
  // log one line, "Cannot load image <name>: <reason>".
  static Image* Load(InputStream stream);
  // Colour-key load: the image must decode to 24 bits (asserted); it becomes
  // 32 bits with alpha 0 where |r - key r| + |g - key g| + |b - key b| <=
  // tolerance, and transparent pixels are then smoothed.
  static Image* Load(InputStream stream, const Color& transparent_color, int tolerance);

  // Nearest-neighbour resampling of source to width x height at bpp bits,
  // converting the pixel format. Smooths transparent pixels when a 24-bit
  // source becomes 16 or 32 bits.
  static Image* AdjustedImage(const Image* source, int width, int height, int bpp);

  // Gives every fully transparent storage pixel the average colour of the
  // 3 x 3 block around it (wrapping at the storage edges), in raster order.
  // Only for 16 and 32 bits per pixel (asserted).
  void SmoothTransparentColors();

  // Format tests: read ahead only, never move the stream.
  static bool IsBmp(InputStream stream);
  static bool IsGif(InputStream stream);
  static bool IsJpg(InputStream stream);
  static bool IsTga(InputStream stream);
  static bool IsPng(InputStream stream);

  // Decoders: a new image, or null when the data cannot be decoded (damaged,
  // cut short, unsupported or too large); they never stop the program. The
  // reason is logged by Load.
  static Image* LoadBmp(InputStream stream);
  static Image* LoadGif(InputStream stream);
  static Image* LoadJpg(InputStream stream);
  static Image* LoadPng(InputStream stream);
  static Image* LoadTga(InputStream stream);

  // True when a width x height picture is within the decoders' limits.
  static bool IsAcceptableSize(int width, int height);
  // For decoders: records that a width x height picture is beyond the
  // limits and returns null.
  static Image* RefuseSize(int64_t width, int64_t height);

  // For decoders: a new image whose padding is zeroed and whose picture
  // pixels are left for the caller to fill, every one of them.
  static Image* NewUnfilled(int width, int height, int bpp);

 private:
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Storage for width x height at bpp; no assertion (callers check). With
  // zero_picture false only the padding is zeroed: for decoders that write
  // every picture pixel or discard the image.
  void Allocate(int width, int height, int bpp, bool zero_picture = true);
  // Load without the log line: the format's decoder, or null.
  static Image* Decode(InputStream stream);
  Image() : data_(nullptr), width_(0), height_(0), internal_width_(0), internal_height_(0), bpp_(0) {}
  // Repeats the last column into the first padding column and the last row
  // into the first padding row. The rest of the padding must be zero.
  void PadEdges();

  unsigned char* data_;
  int width_;
  int height_;
  int internal_width_;
  int internal_height_;
  int bpp_;
};

#endif  // ORBO_IMAGE_H
