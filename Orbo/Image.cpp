// Image storage, format detection, the colour-key load, resampling, the
// smoothing of transparent pixels, and the PNG (libpng) and JPEG (libjpeg)
// decoders. BMP, TGA and GIF live in ImageBmp.cpp, ImageTga.cpp and
// ImageGif.cpp.
//
// The assertions here report pinned sites (Orbo/AssertSites.h) so that crash
// reports name the same place whatever edits happen around them.
//
// Every decoder that gives up says why through ImageRefused; Image::Load
// logs that reason once, with the file's name, for every caller.
//
// libpng and libjpeg report errors by longjmp. The functions that call
// setjmp (DecodePng, DecodeJpeg) hold only plain pointers and C structs, so
// a jump never skips a C++ destructor; everything they allocate is released
// on both paths.
#include "Orbo/Image.h"

#include "Orbo/AssertSites.h"

#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "Orbo/ImageReader.h"

namespace {

using namespace assert_site;

bool IsValidBpp(int bpp) { return bpp > 0 && bpp <= 32 && bpp % 8 == 0; }

// Why the decoder that ran last gave up; empty when it named no reason.
std::string gImageRefusal;

}  // namespace

Image* ImageRefused(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  gImageRefusal = text;
  return nullptr;
}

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

Image* Image::RefuseSize(int64_t width, int64_t height) {
  return ImageRefused("%lld x %lld pixels is beyond the limits (%d on a side, %d x %d of storage)",
                      static_cast<long long>(width), static_cast<long long>(height),
                      kMaxImageDimension, 1 << 12, 1 << 12);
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
  // A file that is not there is not a damaged one: callers try several
  // names, so only files that exist and do not decode are logged.
  if (!stream.IsValid()) return nullptr;
  gImageRefusal.clear();
  Image* image = Decode(stream);
  if (image == nullptr) {
    LOG("Cannot load image %.300s: %s\n", stream.GetName().c_str(),
        gImageRefusal.empty() ? "the decoder gave up" : gImageRefusal.c_str());
  }
  return image;
}

Image* Image::Decode(InputStream stream) {
  if (IsBmp(stream)) return LoadBmp(stream);
  if (IsGif(stream)) return LoadGif(stream);
  if (IsJpg(stream)) return LoadJpg(stream);
  if (IsTga(stream)) return LoadTga(stream);
  if (IsPng(stream)) return LoadPng(stream);
  unsigned char byte;
  if (stream.LookAheadReadData(0, 1, 1, &byte) != 1) return ImageRefused("the file is empty");
  return ImageRefused("not a PNG, JPEG, BMP, TGA or GIF file");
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
    png_error(png, "unexpected EOF (the file is cut short)");
  }
}

void PngError(png_structp png, png_const_charp message) {
  ImageRefused("PNG decoder: %s", message);
  png_longjmp(png, 1);
}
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
    return Image::RefuseSize(width, height);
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
    return ImageRefused("PNG decoder: unexpected row layout");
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

// The memory source, and whether the decoder asked for data past its end.
struct JpegSource {
  jpeg_source_mgr pub;
  bool ran_out;
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Past the end of the data the decoder gets an end-of-image marker, as often
// as it asks.
boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegSource*>(cinfo->src)->ran_out = true;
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
  const JpegSource* source;
  // The first warning given after the data ran out, "" when none.
  char warning_past_end[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  ImageRefused("JPEG decoder: %s", message);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (level -1) and trace messages print nothing. Entropy-coded data
// that ends early (or decodes to nonsense) once the data has run out means
// the picture was cut short inside a scan: the decoder met the end marker it
// was given where it needed more data. Junk after a whole picture only
// makes the decoder skip bytes: that file is kept.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  JpegErrorManager* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  error->pub.num_warnings++;
  int code = cinfo->err->msg_code;
  if (error->source->ran_out && (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE) &&
      error->warning_past_end[0] == '\0')
    cinfo->err->format_message(cinfo, error->warning_past_end);
}
void JpegOutputMessage(j_common_ptr) {}

// Four inks to RGB over one row, in place (the RGB row is shorter). Adobe's
// CMYK files (those with an Adobe marker, Photoshop's among them) store every
// ink inverted, 255 meaning none.
void CmykRowToRgb(unsigned char* row, int width, bool inverted) {
  const unsigned char* in = row;
  unsigned char* out = row;
  for (int x = 0; x < width; x++, in += 4, out += 3) {
    int c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Now each value is the light the ink lets through.
    out[0] = static_cast<unsigned char>((c * k + 127) / 255);
    out[1] = static_cast<unsigned char>((m * k + 127) / 255);
    out[2] = static_cast<unsigned char>((y * k + 127) / 255);
  }
}

}  // namespace

// Decodes a JPEG held in memory. Holds only plain pointers and C structs
// across setjmp.
static Image* DecodeJpeg(const unsigned char* data, int size) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  JpegSource source;
  Image* volatile image = nullptr;
  unsigned char* volatile cmyk_row = nullptr;

  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegErrorExit;
  error.pub.output_message = JpegOutputMessage;
  error.pub.emit_message = JpegEmitMessage;
  error.source = &source;
  error.warning_past_end[0] = '\0';
  if (setjmp(error.jump)) {
    delete image;
    free(cmyk_row);
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;

  source.pub.next_input_byte = data;
  source.pub.bytes_in_buffer = static_cast<size_t>(size);
  source.pub.init_source = JpegInitSource;
  source.pub.fill_input_buffer = JpegFillInputBuffer;
  source.pub.skip_input_data = JpegSkipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = JpegTermSource;
  source.ran_out = false;
  cinfo.src = &source.pub;

  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width > static_cast<JDIMENSION>(INT_MAX) || cinfo.image_height > static_cast<JDIMENSION>(INT_MAX) ||
      !Image::IsAcceptableSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height))) {
    jpeg_destroy_decompress(&cinfo);
    return Image::RefuseSize(cinfo.image_width, cinfo.image_height);
  }
  // CMYK and YCCK pictures come out as four inks and become RGB below.
  bool cmyk = cinfo.out_color_space == JCS_CMYK;
  bool inverted = cmyk && cinfo.saw_Adobe_marker;
  jpeg_start_decompress(&cinfo);
  int components = cinfo.output_components;
  if (cmyk ? components != 4 : components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return ImageRefused(components == 1 ? "greyscale JPEGs are not supported"
                                        : "JPEG with %d colour components is not supported",
                        components);
  }
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height) {
    jpeg_destroy_decompress(&cinfo);
    return ImageRefused("JPEG decoder: unexpected output size");
  }
  int width = static_cast<int>(cinfo.output_width);
  image = Image::NewUnfilled(width, static_cast<int>(cinfo.output_height), 24);
  if (cmyk) {
    cmyk_row = static_cast<unsigned char*>(malloc(static_cast<size_t>(width) * 4));
    if (cmyk_row == nullptr) {
      delete image;
      jpeg_destroy_decompress(&cinfo);
      return ImageRefused("out of memory");
    }
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* out = image->GetPixel(0, static_cast<int>(cinfo.output_scanline));
    JSAMPROW row = cmyk ? cmyk_row : out;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      delete image;
      free(cmyk_row);
      jpeg_destroy_decompress(&cinfo);
      return ImageRefused("JPEG decoder: no more rows");
    }
    if (cmyk) {
      CmykRowToRgb(cmyk_row, width, inverted);
      memcpy(out, cmyk_row, static_cast<size_t>(width) * 3);
    }
  }
  free(cmyk_row);
  cmyk_row = nullptr;
  // A picture cut short inside a scan decodes with the rest grey: refused.
  // A file that lacks only its final end marker is whole.
  if (error.warning_past_end[0] != '\0') {
    delete image;
    jpeg_destroy_decompress(&cinfo);
    return ImageRefused("the file is cut short (JPEG decoder: %s)", error.warning_past_end);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

Image* Image::LoadJpg(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  void* data = nullptr;
  int size = stream.ReadAllData(&data);
  if (data == nullptr) return ImageRefused("out of memory reading the file");
  Image* image = DecodeJpeg(static_cast<const unsigned char*>(data), size);
  free(data);
  if (image != nullptr) image->PadEdges();
  return image;
}
