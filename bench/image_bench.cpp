// Image decoding speed: our PNG path against libpng called directly, and our
// BMP, TGA and GIF decoders against stb_image, on the same in-memory files
// (1024 x 1024 pictures made at start-up: a smooth pattern with some noise).
#include <benchmark/benchmark.h>
#include <png.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Orbo/Image.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const int kSize = 1024;

// RGBA test picture.
Bytes Picture() {
  // Row-major RGBA: pixel (x, y) starts at byte (y * kSize + x) * 4, so the buffer holds 4 MiB.
  Bytes rgba(kSize * kSize * 4);
  uint32_t seed = 1;
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      // One linear congruential step per pixel; its top two bits (0..3) are added to red only, so
      // red carries a little noise and the other channels stay smooth.
      seed = seed * 1664525u + 1013904223u;
      unsigned char* p = &rgba[(y * kSize + x) * 4];
      p[0] = static_cast<unsigned char>(x / 4 + (seed >> 30));
      p[1] = static_cast<unsigned char>(y / 4);
      p[2] = static_cast<unsigned char>((x + y) / 8);
      // Alpha falls from 255 at x = 0 to 128 at x = 1023 (1023 / 8 = 127).
      p[3] = static_cast<unsigned char>(255 - (x / 8));
    }
  }
  return rgba;
}

// Little-endian, as the BMP, TGA and GIF headers below need.
void Put16(Bytes* b, int v) {
  b->push_back(v & 0xFF);
  b->push_back((v >> 8) & 0xFF);
}
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back((v >> (8 * i)) & 0xFF);
}

Bytes MakePng(const Bytes& rgba) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands each encoded chunk to this callback, which appends it to `out` through the io
  // pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row y starts y * 4096 bytes into the picture, so each row is passed without copying.
  for (int y = 0; y < kSize; y++) png_write_row(png, &rgba[y * kSize * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// 24-bit BMP: 14-byte file header plus 40-byte info header, so pixels start at offset 54.
Bytes MakeBmp(const Bytes& rgba) {
  Bytes b = {'B', 'M'};
  // File size: 54 + 1024 * 1024 * 3 = 3,145,782 bytes. Each row is 3,072 bytes, already a multiple
  // of 4, so no row padding is written.
  Put32(&b, 54 + kSize * kSize * 3);
  Put32(&b, 0);
  Put32(&b, 54);
  Put32(&b, 40);
  Put32(&b, kSize);
  Put32(&b, kSize);
  Put16(&b, 1);
  Put16(&b, 24);
  // The info header's last six 4-byte fields are all zero.
  for (int i = 0; i < 24; i++) b.push_back(0);
  // A positive height means bottom-up rows, so the last picture row is written first.
  for (int y = kSize - 1; y >= 0; y--) {
    for (int x = 0; x < kSize; x++) {
      const unsigned char* p = &rgba[(y * kSize + x) * 4];
      // Pixels are stored as blue, green, red.
      b.push_back(p[2]);
      b.push_back(p[1]);
      b.push_back(p[0]);
    }
  }
  return b;
}

Bytes MakeTga(const Bytes& rgba, bool rle) {
  // First 12 bytes of the 18-byte header; image type 10 is run-length truecolour, 2 is
  // uncompressed truecolour.
  Bytes b = {0, 0, static_cast<unsigned char>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&b, kSize);
  Put16(&b, kSize);
  b.push_back(32);
  b.push_back(0x28);  // top-left origin, 8 alpha bits: both decoders agree
  // A run counts up to 128 identical pixels. Five equal pixels give header 0x84 and one BGRA
  // pixel, and i advances by 5. A lone pixel gets a raw packet header 0 with one pixel.
  for (int i = 0; i < kSize * kSize;) {
    const unsigned char* p = &rgba[i * 4];
    int run = 1;
    while (rle && run < 128 && i + run < kSize * kSize && memcmp(p, p + run * 4, 4) == 0) run++;
    if (rle) b.push_back(static_cast<unsigned char>(run > 1 ? 0x80 | (run - 1) : 0));
    b.push_back(p[2]);
    b.push_back(p[1]);
    b.push_back(p[0]);
    b.push_back(p[3]);
    i += rle ? run : 1;
  }
  return b;
}

// GIF with a 256-grey palette and real LZW compression.
Bytes MakeGif(const Bytes& rgba) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(&b, kSize);
  Put16(&b, kSize);
  // Flags a global colour table of 256 entries, which the loop below fills with greys.
  b.push_back(0xF7);
  b.push_back(0);
  b.push_back(0);
  for (int i = 0; i < 256; i++) b.insert(b.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                                   static_cast<unsigned char>(i)});
  Bytes gce = {0x21, 0xF9, 4, 1, 0, 0, 255, 0};  // index 255 transparent
  b.insert(b.end(), gce.begin(), gce.end());
  // Image descriptor: the whole 1024x1024 picture at 0,0 with no local table; then LZW minimum
  // code size 8.
  b.push_back(0x2C);
  Put16(&b, 0);
  Put16(&b, 0);
  Put16(&b, kSize);
  Put16(&b, kSize);
  b.push_back(0);
  b.push_back(8);

  // Dictionary as a trie: child[prefix * 256 + k] is the code for string `prefix` followed by byte
  // k, or -1 if absent. That is 4096 * 256 entries, 2 MiB.
  std::vector<int16_t> child(4096 * 256, -1);
  Bytes data;
  uint32_t bits = 0;
  int count = 0;
  int code_size = 9;
  // Packs codes least-significant bit first at the current width and flushes whole bytes.
  auto emit = [&](int code) {
    bits |= static_cast<uint32_t>(code) << count;
    count += code_size;
    while (count >= 8) {
      data.push_back(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  // Code 256 clears, 257 ends, so new strings start at 258.
  const int clear = 256;
  int next = 258;
  emit(clear);
  int prefix = -1;
  for (int i = 0; i < kSize * kSize; i++) {
    // At most 255 / 2 + 255 / 4 = 127 + 63 = 190, so no pixel uses palette index 255.
    int k = rgba[i * 4 + 1] / 2 + rgba[i * 4] / 4;  // a grey level below 255
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    // If the string plus k is already known, it is extended instead of emitted.
    int c = child[prefix * 256 + k];
    if (c >= 0) {
      prefix = c;
      continue;
    }
    emit(prefix);
    if (next < 4096) {
      child[prefix * 256 + k] = static_cast<int16_t>(next);
      // Once code 512 is assigned, later codes are written 10 bits wide, and so on up to 12.
      if (next == (1 << code_size)) code_size++;
      next++;
    } else {
      // With all 4096 codes used, a clear code resets the dictionary and the width to 9.
      emit(clear);
      std::fill(child.begin(), child.end(), -1);
      next = 258;
      code_size = 9;
    }
    prefix = k;
  }
  // Flushes the pending string, then the end code.
  emit(prefix);
  emit(257);
  if (count > 0) data.push_back(bits & 0xFF);
  // Data goes out in sub-blocks of at most 255 bytes, each after its length: 600 bytes become 255,
  // 255 and 90.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    b.push_back(static_cast<unsigned char>(n));
    b.insert(b.end(), data.begin() + at, data.begin() + at + n);
  }
  // A zero-length block ends the image data; 0x3B ends the file.
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

struct Files {
  Bytes png, bmp, tga, tga_rle, gif;
  Files() {
    Bytes rgba = Picture();
    png = MakePng(rgba);
    bmp = MakeBmp(rgba);
    tga = MakeTga(rgba, false);
    tga_rle = MakeTga(rgba, true);
    gif = MakeGif(rgba);
  }
};

const Files& TheFiles() {
  // Built on first use, before any timing loop starts, so making the files is never timed.
  static Files files;
  return files;
}

InputStream Stream(const Bytes& b) { return InputStream::FromMemory(b.data(), static_cast<int>(b.size()), false); }

void Ours(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    // Each iteration decodes the whole file from memory and frees the result.
    Image* image = Image::Load(Stream(file));
    if (image == nullptr) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image);
    delete image;
  }
}

void Stb(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    int w, h, n;
    unsigned char* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
    if (pixels == nullptr) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

// Read cursor over the in-memory PNG for the callback below.
struct PngSource {
  const unsigned char* data;
  size_t left;
};

// libpng on its own: the same transformations, rows into one RGBA buffer.
void LibpngDirect(benchmark::State& state) {
  const Bytes& file = TheFiles().png;
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source = {file.data(), file.size()};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
      PngSource* s = static_cast<PngSource*>(png_get_io_ptr(p));
      // A read past the end goes to png_error instead of copying.
      if (n > s->left) png_error(p, "unexpected EOF");
      memcpy(out, s->data, n);
      s->data += n;
      s->left -= n;
    });
    png_read_info(png, info);
    // Asks libpng for four bytes per pixel, matching the w * 4 row stride below.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // 1024 * 1024 * 4 bytes; every row pointer points into this one buffer.
    unsigned char* pixels = static_cast<unsigned char*>(malloc(static_cast<size_t>(w) * h * 4));
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; y++) rows[y] = pixels + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
  }
}

void OursPng(benchmark::State& s) { Ours(s, TheFiles().png); }
void OursBmp(benchmark::State& s) { Ours(s, TheFiles().bmp); }
void StbBmp(benchmark::State& s) { Stb(s, TheFiles().bmp); }
void OursTga(benchmark::State& s) { Ours(s, TheFiles().tga); }
void StbTga(benchmark::State& s) { Stb(s, TheFiles().tga); }
void OursTgaRle(benchmark::State& s) { Ours(s, TheFiles().tga_rle); }
void StbTgaRle(benchmark::State& s) { Stb(s, TheFiles().tga_rle); }
void OursGif(benchmark::State& s) { Ours(s, TheFiles().gif); }
void StbGif(benchmark::State& s) { Stb(s, TheFiles().gif); }

// Each reference decoder is registered just before ours, so the two appear next to each other in
// the output.
BENCHMARK(LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(OursPng)->Unit(benchmark::kMillisecond);
BENCHMARK(StbBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(OursBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(StbTga)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTga)->Unit(benchmark::kMillisecond);
BENCHMARK(StbTgaRle)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTgaRle)->Unit(benchmark::kMillisecond);
BENCHMARK(StbGif)->Unit(benchmark::kMillisecond);
BENCHMARK(OursGif)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
