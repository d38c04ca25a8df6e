// Image storage, format detection, the colour-key load, resampling, the
// smoothing of transparent pixels, and the PNG (libpng) and JPEG (libjpeg)
// decoders. BMP, TGA and GIF live in ImageBmp.cpp, ImageTga.cpp and
// ImageGif.cpp.
//
// The assertions here report pinned sites (Orbo/AssertSites.h) so that crash
// reports name the same place whatever edits happen around them.
//
// libpng and libjpeg report errors by longjmp. The functions that call
// setjmp (DecodePng, DecodeJpeg) hold only plain pointers and C structs, so
// a jump never skips a C++ destructor; everything they allocate is released
// on both paths.
#include "Orbo/Image.h"

#include "Orbo/AssertSites.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace {

using namespace assert_site;

bool IsValidBpp(int bpp) { return bpp > 0 && bpp <= 32 && bpp % 8 == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Storage

Image::Image(int width, int height, int bpp) : data_(nullptr) {
  ASSERT_SITE(IsValidBpp(bpp), kImageZeroedConstructor, "bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0");
  Allocate(width, height, bpp);
}

Image::Image(unsigned char* pixels, int width, int height, int bpp) : data_(nullptr) {
  ASSERT_SITE(IsValidBpp(bpp), kImagePixelConstructor, "bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0");
  Allocate(width, height, bpp, false);
  size_t row_bytes = static_cast<size_t>(width_) * (bpp_ / 8);
  for (int y = 0; y < height_; y++) memcpy(GetPixel(0, y), pixels + y * row_bytes, row_bytes);
  PadEdges();
}

Image::~Image() { delete[] data_; }

void Image::Allocate(int width, int height, int bpp, bool zero_picture) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  internal_width_ = static_cast<int>(NextPow2(static_cast<unsigned>(width_)));
  internal_height_ = static_cast<int>(NextPow2(static_cast<unsigned>(height_)));
  bpp_ = bpp;
  size_t pixel_bytes = static_cast<size_t>(bpp_ / 8);
  size_t bytes = static_cast<size_t>(internal_width_) * static_cast<size_t>(internal_height_) * pixel_bytes;
  if (zero_picture) {
    data_ = new unsigned char[bytes]();
    return;
  }
  // Zeroing 4 MB that a decoder overwrites at once costs as much as a fast
  // decode: only the padding is cleared here.
  data_ = new unsigned char[bytes];
  size_t tail = (internal_width_ - width_) * pixel_bytes;
  if (tail > 0) {
    for (int y = 0; y < height_; y++) memset(GetPixel(width_, y), 0, tail);
  }
  memset(GetPixel(0, height_), 0, static_cast<size_t>(internal_height_ - height_) * internal_width_ * pixel_bytes);
}

Image* Image::NewUnfilled(int width, int height, int bpp) {
  Image* image = new Image();
  image->Allocate(width, height, bpp, false);
  return image;
}

void Image::PadEdges() {
  if (width_ == 0 || height_ == 0) return;
  int pixel_bytes = bpp_ / 8;
  if (internal_width_ > width_) {
    for (int y = 0; y < height_; y++) memcpy(GetPixel(width_, y), GetPixel(width_ - 1, y), pixel_bytes);
  }
  if (internal_height_ > height_) {
    memcpy(GetPixel(0, height_), GetPixel(0, height_ - 1), static_cast<size_t>(internal_width_) * pixel_bytes);
  }
}

unsigned Image::NextPow2(unsigned n) {
  unsigned result = 4;
  while (result < n && result < 0x80000000u) result <<= 1;
  return result;
}

bool Image::IsAcceptableSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) return false;
  uint64_t storage = static_cast<uint64_t>(NextPow2(static_cast<unsigned>(width))) *
                     NextPow2(static_cast<unsigned>(height));
  return storage <= static_cast<uint64_t>(kMaxImageStoragePixels);
}

// ---------------------------------------------------------------------------
// Loading

Image* Image::Load(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  if (IsBmp(stream)) return LoadBmp(stream);
  if (IsGif(stream)) return LoadGif(stream);
  if (IsJpg(stream)) return LoadJpg(stream);
  if (IsTga(stream)) return LoadTga(stream);
  if (IsPng(stream)) return LoadPng(stream);
  return nullptr;
}

Image* Image::Load(InputStream stream, const Color& transparent_color, int tolerance) {
  Image* image = Load(stream);
  if (image == nullptr) return nullptr;
  ASSERT_SITE(image->GetBpp() == 24, kImageColorKey, "result->GetBpp() == 24");
  Image* result = AdjustedImage(image, image->GetWidth(), image->GetHeight(), 32);
  delete image;

  int key_r = static_cast<int>(transparent_color.r * 255);
  int key_g = static_cast<int>(transparent_color.g * 255);
  int key_b = static_cast<int>(transparent_color.b * 255);
  for (int y = 0; y < result->height_; y++) {
    unsigned char* p = result->GetPixel(0, y);
    for (int x = 0; x < result->width_; x++, p += 4) {
      int distance = abs(p[0] - key_r) + abs(p[1] - key_g) + abs(p[2] - key_b);
      p[3] = distance <= tolerance ? 0 : 255;
    }
  }
  // The padding copies of the edge pixels follow the new alpha.
  result->PadEdges();
  result->SmoothTransparentColors();
  return result;
}

Image* Image::AdjustedImage(const Image* source, int width, int height, int bpp) {
  ASSERT_SITE(IsValidBpp(bpp), kImagePixelConstructor, "bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0");
  Image* result = NewUnfilled(width, height, bpp);
  int source_bpp = source->bpp_;
  for (int y = 0; y < result->height_; y++) {
    int sy = static_cast<int>(static_cast<int64_t>(y) * source->height_ / result->height_);
    unsigned char* out = result->GetPixel(0, y);
    for (int x = 0; x < result->width_; x++) {
      int sx = static_cast<int>(static_cast<int64_t>(source->width_) * x / result->width_);
      const unsigned char* in = source->GetPixel(sx, sy);
      unsigned char r, g, b, a;
      switch (source_bpp) {
        case 8: r = g = b = 255; a = in[0]; break;
        case 16: r = g = b = in[0]; a = in[1]; break;
        case 24: r = in[0]; g = in[1]; b = in[2]; a = 255; break;
        default: r = in[0]; g = in[1]; b = in[2]; a = in[3]; break;
      }
      switch (bpp) {
        case 8: *out++ = a; break;
        case 16: *out++ = static_cast<unsigned char>((r + g + b) / 3); *out++ = a; break;
        case 24: *out++ = r; *out++ = g; *out++ = b; break;
        default: *out++ = r; *out++ = g; *out++ = b; *out++ = a; break;
      }
    }
  }
  result->PadEdges();
  if (source_bpp == 24 && (bpp == 16 || bpp == 32)) result->SmoothTransparentColors();
  return result;
}

void Image::SmoothTransparentColors() {
  ASSERT_SITE(bpp_ == 16 || bpp_ == 32, kImageSmooth, "bpp_ == 16 || bpp_ == 32");
  int pixel_bytes = bpp_ / 8;
  int alpha = pixel_bytes - 1;
  int channels = pixel_bytes - 1;
  int w = internal_width_;
  int h = internal_height_;
  for (int y = 0; y < h; y++) {
    int rows[3] = {(y + h - 1) % h, y, (y + 1) % h};
    for (int x = 0; x < w; x++) {
      unsigned char* p = GetPixel(x, y);
      if (p[alpha] != 0) continue;
      int cols[3] = {(x + w - 1) % w, x, (x + 1) % w};
      for (int c = 0; c < channels; c++) {
        int sum = 0;
        for (int j = 0; j < 3; j++) {
          for (int i = 0; i < 3; i++) sum += GetPixel(cols[i], rows[j])[c];
        }
        p[c] = static_cast<unsigned char>(sum / 9);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Format tests

bool Image::IsBmp(InputStream stream) {
  unsigned char b[2];
  return stream.LookAheadReadData(0, 1, 2, b) == 2 && b[0] == 'B' && b[1] == 'M';
}

bool Image::IsGif(InputStream stream) {
  char b[6];
  return stream.LookAheadReadData(0, 1, 6, b) == 6 &&
         (memcmp(b, "GIF87a", 6) == 0 || memcmp(b, "GIF89a", 6) == 0);
}

bool Image::IsJpg(InputStream stream) {
  unsigned char b[3];
  return stream.LookAheadReadData(0, 1, 3, b) == 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool Image::IsTga(InputStream stream) {
  unsigned char b[3];
  return stream.LookAheadReadData(0, 1, 3, b) == 3 && b[1] == 0 && (b[2] == 2 || b[2] == 10);
}

bool Image::IsPng(InputStream stream) {
  unsigned char b[8];
  return stream.LookAheadReadData(0, 1, 8, b) == 8 && png_sig_cmp(b, 0, 8) == 0;
}

// ---------------------------------------------------------------------------
// PNG

namespace {

void PngReadFromStream(png_structp png, png_bytep data, png_size_t length) {
  InputStream* stream = static_cast<InputStream*>(png_get_io_ptr(png));
  if (length > static_cast<png_size_t>(INT_MAX) ||
      stream->ReadData(1, static_cast<int>(length), data) != static_cast<int>(length)) {
    png_error(png, "unexpected EOF");
  }
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// libpng sizes a chunk's buffer from the chunk's declared length before
// reading it, and only warns when that length is over its limit. A lying
// length would allocate gigabytes before the read fails, so libpng gets an
// allocator that refuses any block over kPngMallocMax (libpng then skips an
// ancillary chunk, or fails the file); its largest honest block, a row of the
// widest accepted picture at 16 bits per channel, stays below it.
// Compressed ancillary chunks inflate to at most kPngChunkMallocMax.
const png_alloc_size_t kPngMallocMax = png_alloc_size_t(256) << 20;
const png_alloc_size_t kPngChunkMallocMax = png_alloc_size_t(8) << 20;

png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
  return size > kPngMallocMax ? nullptr : malloc(size);
}
void PngFree(png_structp, png_voidp block) { free(block); }

}  // namespace

// Sets up libpng for 8-bit RGBA and decodes into a new image. Holds only
// plain pointers across setjmp.
static Image* DecodePng(InputStream* stream) {
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning,
                                             nullptr, PngMalloc, PngFree);
  ASSERT_SITE(png != nullptr, kPngStruct, "png_ptr");
  png_infop info = png_create_info_struct(png);
  ASSERT_SITE(info != nullptr, kPngInfo, "info_ptr");

  Image* volatile image = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    delete image;
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }

  png_set_read_fn(png, stream, PngReadFromStream);
  png_set_chunk_malloc_max(png, kPngChunkMallocMax);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int color_type = png_get_color_type(png, info);
  int bit_depth = png_get_bit_depth(png, info);
  if (width > INT_MAX || height > INT_MAX ||
      !Image::IsAcceptableSize(static_cast<int>(width), static_cast<int>(height))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }

  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if (bit_depth < 8) png_set_packing(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  bool has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0;
  if (!has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  int out_depth = png_get_bit_depth(png, info);
  int out_type = png_get_color_type(png, info);
  ASSERT_SITE(out_depth == 8, kPngBitDepth, "info_ptr->bit_depth == 8");
  ASSERT_SITE(out_type == PNG_COLOR_TYPE_RGBA || out_type == PNG_COLOR_TYPE_RGB, kPngColorType,
               "info_ptr->color_type == PNG_COLOR_TYPE_RGBA || info_ptr->color_type == PNG_COLOR_TYPE_RGB");
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }

  image = Image::NewUnfilled(static_cast<int>(width), static_cast<int>(height), 32);
  rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
  if (rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; y++) rows[y] = image->GetPixel(0, static_cast<int>(y));
  png_read_image(png, rows);
  free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  Image* result = image;

  // libpng turns palette transparency (tRNS) into alpha on expansion; the
  // picture's own alpha channel is the only transparency taken.
  if (!has_alpha) {
    for (int y = 0; y < result->GetHeight(); y++) {
      unsigned char* p = result->GetPixel(0, y);
      for (int x = 0; x < result->GetWidth(); x++) p[x * 4 + 3] = 255;
    }
  }
  return result;
}

Image* Image::LoadPng(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  Image* image = DecodePng(&stream);
  if (image != nullptr) image->PadEdges();
  return image;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

const JOCTET kJpegEndOfImage[2] = {0xFF, 0xD9};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Past the end of the data the decoder gets an end-of-image marker, as often
// as it asks.
boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kJpegEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  while (count > static_cast<long>(cinfo->src->bytes_in_buffer)) {
    count -= static_cast<long>(cinfo->src->bytes_in_buffer);
    JpegFillInputBuffer(cinfo);
    // Inside the endless end-of-image refill only the parity matters.
    if (count > 2) count %= 2;
  }
  cinfo->src->next_input_byte += count;
  cinfo->src->bytes_in_buffer -= static_cast<size_t>(count);
}

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1); }
void JpegOutputMessage(j_common_ptr) {}

}  // namespace

// Decodes a JPEG held in memory. Holds only plain pointers and C structs
// across setjmp.
static Image* DecodeJpeg(const unsigned char* data, int size) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  jpeg_source_mgr source;
  Image* volatile image = nullptr;

  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegErrorExit;
  error.pub.output_message = JpegOutputMessage;
  if (setjmp(error.jump)) {
    delete image;
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;

  source.next_input_byte = data;
  source.bytes_in_buffer = static_cast<size_t>(size);
  source.init_source = JpegInitSource;
  source.fill_input_buffer = JpegFillInputBuffer;
  source.skip_input_data = JpegSkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = JpegTermSource;
  cinfo.src = &source;

  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width > static_cast<JDIMENSION>(INT_MAX) || cinfo.image_height > static_cast<JDIMENSION>(INT_MAX) ||
      !Image::IsAcceptableSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height))) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_start_decompress(&cinfo);
  int components = cinfo.output_components;
  if ((components != 3 && components != 4) || cinfo.output_width != cinfo.image_width ||
      cinfo.output_height != cinfo.image_height) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  image = Image::NewUnfilled(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                             components * 8);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image->GetPixel(0, static_cast<int>(cinfo.output_scanline));
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      delete image;
      jpeg_destroy_decompress(&cinfo);
      return nullptr;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

Image* Image::LoadJpg(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  void* data = nullptr;
  int size = stream.ReadAllData(&data);
  if (data == nullptr) return nullptr;
  Image* image = DecodeJpeg(static_cast<const unsigned char*>(data), size);
  free(data);
  if (image != nullptr) image->PadEdges();
  return image;
}
