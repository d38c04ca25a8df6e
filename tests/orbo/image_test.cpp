// Image storage, detection, the decoders on small hand-made files, the
// colour-key load, resampling and the smoothing of transparent pixels.
#include "Orbo/Image.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/CheckDeath.h"
#include "tests/support/LogCapture.h"

namespace {

// Hand-built files are byte vectors; Put16 and Put32 append to them little-endian, as the BMP, TGA
// and GIF headers store their numbers.
typedef std::vector<unsigned char> Bytes;

// Each load reads its own heap copy, so the vector may be a temporary that dies before the stream
// is read. The block is one byte larger than the data, so an empty vector still asks malloc for a
// non-zero size. The length is narrowed to int.
InputStream Stream(const Bytes& bytes) {
  void* copy = malloc(bytes.size() + 1);
  // An empty vector may have a null data(), so nothing is copied then.
  if (!bytes.empty()) memcpy(copy, bytes.data(), bytes.size());
  return InputStream::FromMemory(copy, static_cast<int>(bytes.size()), true);
}

// Low byte first, and only the low 16 bits of v: 0x1234 appends 0x34, 0x12.
void Put16(Bytes* b, int v) {
  b->push_back(v & 0xFF);
  b->push_back((v >> 8) & 0xFF);
}
// Also used for signed header fields: a height of -1 converts to 0xFFFFFFFF and appends four 0xFF
// bytes, which is how the negative-height BMP case is built.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back((v >> (8 * i)) & 0xFF);
}

// Text for one stored pixel, in the form the expectations below compare against. 8-bit pictures
// show only alpha, as "a77"; 16-bit ones show luminance and alpha, as "l60 a255"; 24-bit ones show
// "r,g,b"; any other depth shows four numbers.
std::string Rgba(const Image* image, int x, int y) {
  const unsigned char* p = image->GetPixel(x, y);
  char text[40];
  switch (image->GetBpp()) {
    case 8: snprintf(text, sizeof(text), "a%d", p[0]); break;
    case 16: snprintf(text, sizeof(text), "l%d a%d", p[0], p[1]); break;
    case 24: snprintf(text, sizeof(text), "%d,%d,%d", p[0], p[1], p[2]); break;
    default: snprintf(text, sizeof(text), "%d,%d,%d,%d", p[0], p[1], p[2], p[3]); break;
  }
  return text;
}

::testing::Environment* const kLogCapture =
    ::testing::AddGlobalTestEnvironment(new LogCaptureEnvironment(false));

// Loads the bytes and returns the log lines the load wrote.
std::vector<std::string> LinesLoggedBy(const InputStream& stream, Image** image) {
  // Cleared first, so the returned copy holds only what this one load wrote.
  Logged().clear();
  *image = Image::Load(stream);
  return Logged();
}

// A Windows bitmap: 40-byte header, optional masks and palette, then rows.
Bytes Bmp(int width, int height, int bits, uint32_t compression, const Bytes& extra, const Bytes& pixels,
          int header_size = 40) {
  // File header: the magic, a file size left at 0, reserved 0, then the pixel offset, which puts
  // the pixels straight after the header and the extra bytes.
  Bytes b = {'B', 'M'};
  Put32(&b, 0);
  Put32(&b, 0);
  Put32(&b, 14 + header_size + static_cast<uint32_t>(extra.size()));
  Put32(&b, header_size);
  // A 12-byte header is the OS/2 form, whose width, height, planes and bit count are 16-bit; any
  // other size is written in the Windows form and padded with zeros.
  if (header_size == 12) {
    Put16(&b, width);
    Put16(&b, height);
    Put16(&b, 1);
    Put16(&b, bits);
  } else {
    Put32(&b, width);
    Put32(&b, height);
    Put16(&b, 1);
    Put16(&b, bits);
    Put32(&b, compression);
    // The fields written so far (size, width, height, planes, bits, compression) take 20 bytes of
    // the header, so a 40-byte header gets 20 zero bytes: image size, resolutions and colour
    // counts are all 0.
    for (int i = 0; i < header_size - 20; i++) b.push_back(0);
  }
  // Extra holds whatever sits between the header and the pixels: palette entries, bit-field masks,
  // or filler that the decoder must skip.
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(ImageTest, NextPow2) {
  // Results never go below 4, and a power of two maps to itself.
  struct { unsigned n, expected; } cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {640, 1024}, {1024, 1024}, {1025, 2048}};
  for (const auto& c : cases) EXPECT_EQ(Image::NextPow2(c.n), c.expected) << c.n;
}

// A 3 x 2 picture is stored as 4 x 4. The padding column copies the last real column, the first
// padding row copies the last real row, and the rest is zero.
TEST(ImageTest, PaddingRepeatsTheEdgePixelsOnce) {
  unsigned char pixels[3 * 2 * 3];
  for (int i = 0; i < 18; i++) pixels[i] = static_cast<unsigned char>(i + 1);
  Image image(pixels, 3, 2, 24);
  ASSERT_EQ(image.GetInternalWidth(), 4);
  ASSERT_EQ(image.GetInternalHeight(), 4);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) EXPECT_EQ(memcmp(image.GetPixel(x, y), pixels + (y * 3 + x) * 3, 3), 0);
    EXPECT_EQ(memcmp(image.GetPixel(3, y), image.GetPixel(2, y), 3), 0);
  }
  // 4 * 3 bytes cover the whole internal row of four pixels, padding column included.
  EXPECT_EQ(memcmp(image.GetPixel(0, 2), image.GetPixel(0, 1), 4 * 3), 0);
  for (int x = 0; x < 4; x++) EXPECT_EQ(Rgba(&image, x, 3), "0,0,0");

  Image wide(pixels, 5, 1, 24);  // 8 x 4: one padding column repeats, the rest stays zero
  EXPECT_EQ(memcmp(wide.GetPixel(5, 0), wide.GetPixel(4, 0), 3), 0);
  EXPECT_EQ(Rgba(&wide, 6, 0), "0,0,0");
  // The copied row includes the repeated column, so (5,1) matches (4,0).
  EXPECT_EQ(Rgba(&wide, 5, 1), Rgba(&wide, 4, 0));
  EXPECT_EQ(Rgba(&wide, 6, 1), "0,0,0");
}

TEST(ImageDeathTest, BadDepthsFail) {
  // A depth must be a multiple of 8 from 8 to 32. 12 fails in the size constructor, 40 fails in
  // the constructor that takes pixels, and smoothing accepts only 16- and 32-bit pictures.
  EXPECT_EXIT((FatalToStderr(), Image(4, 4, 12)), ::testing::ExitedWithCode(255),
              "Assertion failed on line #23 of file Orbo/Image.cpp:\n\nbpp_ > 0 && bpp_ <= 32 && bpp%8 == 0\\.");
  unsigned char pixels[64] = {0};
  EXPECT_EXIT((FatalToStderr(), Image(pixels, 2, 2, 40)), ::testing::ExitedWithCode(255),
              "Assertion failed on line #33 of file Orbo/Image.cpp:\n\nbpp_ > 0 && bpp_ <= 32 && bpp%8 == 0\\.");
  EXPECT_EXIT(
      {
        FatalToStderr();
        Image image(4, 4, 24);
        image.SmoothTransparentColors();
      },
      ::testing::ExitedWithCode(255), "Assertion failed on line #159 of file Orbo/Image.cpp:\n\nbpp_ == 16 \\|\\| bpp_ == 32\\.");
}

TEST(ImageTest, DetectionLooksAheadOnly) {
  // One stream is probed twice and its position is checked afterwards: the Is* tests peek without
  // consuming. Only "GIF89a" passes here. For TGA, a zero colour-map byte with image type 10
  // passes, while a colour-map byte of 1 with type 2 does not.
  InputStream s = Stream({'G', 'I', 'F', '8', '9', 'a', 0});
  EXPECT_FALSE(Image::IsBmp(s));
  EXPECT_TRUE(Image::IsGif(s));
  EXPECT_FALSE(Image::IsGif(Stream({'G', 'I', 'F', '8', '8', 'a'})));
  EXPECT_TRUE(Image::IsJpg(Stream({0xFF, 0xD8, 0xFF})));
  EXPECT_TRUE(Image::IsTga(Stream({0, 0, 10})));
  EXPECT_FALSE(Image::IsTga(Stream({0, 1, 2})));
  EXPECT_TRUE(Image::IsPng(Stream({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})));
  EXPECT_EQ(s.GetPosition(), 0);
  // The first matching test decides: a broken bitmap is not tried as anything else.
  EXPECT_EQ(Image::Load(Stream({'B', 'M', 0, 2, 2})), nullptr);
  // Bytes that no detector accepts, and a path that cannot be opened, also give null.
  EXPECT_EQ(Image::Load(Stream({1, 2, 3})), nullptr);
  EXPECT_EQ(Image::Load(InputStream("/nonexistent/quorvex.png")), nullptr);
}

TEST(ImageBmpTest, RowsAreBottomUpAndPadded) {
  // 3 x 2, 24 bits: 9 bytes per row plus 3 padding; the file's first row is
  // the bottom one.
  Bytes rows = {0, 0, 255, 0, 0, 255, 0, 0, 255, 7, 7, 7, 255, 0, 0, 255, 0, 0, 255, 0, 0, 7, 7, 7};
  // Two things are checked at once: rows are flipped, and BGR bytes become RGB. The file's first
  // row, 0,0,255, is blue-green-red for red and lands at y=1 as "255,0,0". The second row,
  // 255,0,0, is blue and lands at y=0.
  Image* image = Image::Load(Stream(Bmp(3, 2, 24, 0, {}, rows)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 24);
  EXPECT_EQ(Rgba(image, 0, 0), "0,0,255");
  EXPECT_EQ(Rgba(image, 2, 0), "0,0,255");
  EXPECT_EQ(Rgba(image, 0, 1), "255,0,0");
  EXPECT_EQ(Rgba(image, 2, 1), "255,0,0");
  delete image;
}

TEST(ImageBmpTest, BitFieldsAreShiftedNotRescaled) {
  // Default 5-5-5 layout with the top bit unused: 0x7FFF gives 31 in each channel, and 0x001F
  // gives only blue. A rescaling decoder would give 255.
  Image* image = Image::Load(Stream(Bmp(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "31,31,31");
  EXPECT_EQ(Rgba(image, 1, 0), "0,0,31");
  delete image;

  // Uncompressed pixels keep the standard layout when something lies between
  // the header and the pixels.
  image = Image::Load(Stream(Bmp(1, 1, 16, 0, {0xF8, 0xFF, 0x07, 0}, {0xFF, 0x7F, 0, 0})));
  // The four extra bytes look like a mask, but compression is 0. They are skipped through the
  // pixel offset, and 0x7FFF still reads as 5-5-5.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "31,31,31");
  delete image;
  // The same holds for 24 bits: the 9s are skipped, and the bytes 1,2,3 come out swapped as
  // "3,2,1".
  image = Image::Load(Stream(Bmp(1, 1, 24, 0, {9, 9, 9, 9}, {1, 2, 3, 0})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "3,2,1");
  delete image;

  // Explicit 5-6-5 masks, and 10-11-10 masks of which the top 8 bits are kept.
  Bytes masks;
  // Compression 3 means the three 32-bit masks after the header define the fields. 0xFFFF fills 5,
  // 6 and 5 set bits, giving 31, 63, 31.
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(&masks, m);
  image = Image::Load(Stream(Bmp(1, 1, 16, 3, masks, {0xFF, 0xFF, 0, 0})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "31,63,31");
  delete image;
  masks.clear();
  // 10-11-10 fields at bits 21, 10 and 0. Red 1023 keeps its top 8 bits, giving 255. Green 1024 of
  // 11 bits becomes 1024 >> 3 = 128. Blue 4 of 10 bits becomes 4 >> 2 = 1.
  for (uint32_t m : {0x7FE00000u, 0x001FFC00u, 0x000003FFu}) Put32(&masks, m);
  Bytes pixel;
  Put32(&pixel, (1023u << 21) | (1024u << 10) | 4u);
  image = Image::Load(Stream(Bmp(1, 1, 32, 3, masks, pixel)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 32);
  EXPECT_EQ(Rgba(image, 0, 0), "255,128,1,255");  // no alpha field: opaque
  delete image;
}

TEST(ImageBmpTest, ThirtyTwoBitsKeepAlpha) {
  // With compression 0, the fourth byte of each 32-bit pixel is kept as alpha rather than forced
  // opaque.
  Image* image = Image::Load(Stream(Bmp(1, 1, 32, 0, {}, {1, 2, 3, 4})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "3,2,1,4");
  delete image;
}

TEST(ImageBmpTest, PalettesAndOs2Headers) {
  // 1 bit, 10 pixels: two palette entries, 2 bytes of bits plus 2 padding.
  Bytes palette = {0, 0, 0, 0, 255, 128, 0, 0};
  // 0xA0 and 0x40 hold pixel bits most significant first: 1,0,1,0,0,0,0,0 then 0,1. So pixels 0, 2
  // and 9 take entry 1, which is stored as blue 255, green 128, red 0.
  Image* image = Image::Load(Stream(Bmp(10, 1, 1, 0, palette, {0xA0, 0x40, 0, 0})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "0,128,255");
  EXPECT_EQ(Rgba(image, 1, 0), "0,0,0");
  EXPECT_EQ(Rgba(image, 2, 0), "0,128,255");
  EXPECT_EQ(Rgba(image, 9, 0), "0,128,255");
  delete image;

  // OS/2: 3-byte palette entries, 4 bits per pixel; indices past the palette are black.
  Bytes os2_palette = {10, 20, 30, 40, 50, 60};
  // Header size 12 selects the OS/2 layout. Nibble 1 gives the second entry, 40,50,60, reversed.
  // Nibble 15 lies past the two entries the file holds.
  image = Image::Load(Stream(Bmp(3, 1, 4, 0, os2_palette, {0x10, 0xF0, 0, 0}, 12)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "60,50,40");
  EXPECT_EQ(Rgba(image, 1, 0), "30,20,10");
  EXPECT_EQ(Rgba(image, 2, 0), "0,0,0");
  delete image;
}

TEST(ImageBmpTest, RunLengthData) {
  Bytes palette;
  // Each entry packs blue in its low byte, so index i shows as 0,0,16*i: index 1 is 16, 3 is 48
  // and 5 is 80.
  for (int i = 0; i < 16; i++) Put32(&palette, static_cast<uint32_t>(i * 16));  // blue = 16 * index
  // RLE8 4 x 3: bottom row "2 x index 1, absolute 3,4 (+pad)"; end of line;
  // delta (1, 1) to the top row; 1 x index 5; end of bitmap.
  Bytes rle8 = {2, 1, 0, 3, 3, 4, 5, 0, 0, 0, 0, 2, 1, 1, 1, 5, 0, 1};
  // The pairs are: a run of 2 of index 1; an absolute packet 0,3 with indices 3,4,5 and a pad byte
  // to an even length, of which 3 and 4 complete the row; 0,0 to end the line; 0,2,1,1 to move one
  // right and one up; a run of 1 of index 5 at (1,0); and 0,1 to end. Row 1 is never written and
  // stays black.
  Image* image = Image::Load(Stream(Bmp(4, 3, 8, 1, palette, rle8)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 2), "0,0,16");
  EXPECT_EQ(Rgba(image, 1, 2), "0,0,16");
  EXPECT_EQ(Rgba(image, 2, 2), "0,0,48");
  EXPECT_EQ(Rgba(image, 3, 2), "0,0,64");
  EXPECT_EQ(Rgba(image, 0, 1), "0,0,0");
  EXPECT_EQ(Rgba(image, 1, 0), "0,0,80");
  delete image;

  // RLE4: a run alternates the nibbles; pixels past the row are dropped.
  Bytes rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 1};
  // The run of 5 of 0x12 gives 1,2,1,2 and drops the fifth pixel. The absolute packet of three
  // nibbles in two bytes comes after the row is full, and (3,1) keeps its 2.
  image = Image::Load(Stream(Bmp(4, 2, 4, 2, palette, rle4)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 1), "0,0,16");
  EXPECT_EQ(Rgba(image, 1, 1), "0,0,32");
  EXPECT_EQ(Rgba(image, 3, 1), "0,0,32");
  delete image;

  // A delta leaving the picture, and data without an end, give null.
  EXPECT_EQ(Image::Load(Stream(Bmp(4, 2, 8, 1, palette, {0, 2, 9, 0}))), nullptr);
  EXPECT_EQ(Image::Load(Stream(Bmp(4, 2, 8, 1, palette, {2, 1, 0, 0}))), nullptr);
}

TEST(ImageBmpTest, RefusedFiles) {
  Bytes row = {1, 2, 3, 0};
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"negative height", Bmp(1, -1, 24, 0, {}, row)},
      {"zero width", Bmp(0, 1, 24, 0, {}, row)},
      {"bit count 2", Bmp(1, 1, 2, 0, {}, row)},
      {"width over 65536", Bmp(65537, 1, 24, 0, {}, row)},
      {"huge but within the header limits", Bmp(65536, 65536, 24, 0, {}, row)},
      {"short row", Bmp(2, 1, 24, 0, {}, row)},
      {"missing rows", Bmp(1, 1000, 24, 0, {}, row)},
      {"cut header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}},
      {"missing palette", Bmp(1, 1, 8, 0, {}, {})},
      {"missing masks", Bmp(1, 1, 16, 3, {1, 2}, {})},
  };
  // The refusals in order: a negative (top-down) height, a zero width, an unsupported depth, a
  // width over 65536, a size the header allows but the pixel limits do not, a 4-byte row where 2
  // pixels need 8, 1000 rows with one present, a header cut at 16 bytes, an 8-bit picture with no
  // palette, and bit fields with only 2 of the 12 mask bytes.
  for (const Case& c : cases) EXPECT_EQ(Image::Load(Stream(c.file)), nullptr) << c.name;
}

// GIF with the given palette (2^(size_bits) entries) and LZW codes.
struct GifBuilder {
  // The whole file so far. Control and Image append to it, and Image also writes the trailer, so
  // it must be called last.
  Bytes bytes;
  GifBuilder(int width, int height, int background, int palette_bits, const Bytes& palette) {
    bytes = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(&bytes, width);
    Put16(&bytes, height);
    // The global table flag plus a size field of palette_bits - 1, meaning 2^palette_bits entries.
    // The palette passed must hold three bytes for each entry.
    bytes.push_back(0x80 | (palette_bits - 1));
    bytes.push_back(static_cast<unsigned char>(background));
    bytes.push_back(0);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
  }
  void Control(int transparent) {
    // Extension 0x21 0xF9 with a block of 4 bytes. Flags 1 sets the transparency flag, followed by
    // delay 0, the transparent index and the terminator.
    Bytes gce = {0x21, 0xF9, 4, 1, 0, 0, static_cast<unsigned char>(transparent), 0};
    bytes.insert(bytes.end(), gce.begin(), gce.end());
  }
  // Codes of min_size + 1 bits: literals with a clear code before the table
  // would grow, so the code size never changes.
  void Image(int width, int height, bool interlaced, int min_size, const std::vector<int>& indices) {
    bytes.push_back(0x2C);
    Put16(&bytes, 0);
    Put16(&bytes, 0);
    Put16(&bytes, width);
    Put16(&bytes, height);
    // The descriptor is at 0,0 with no local table; 0x40 is the interlace flag.
    bytes.push_back(interlaced ? 0x40 : 0);
    bytes.push_back(static_cast<unsigned char>(min_size));
    // Clear is 2^min_size and end is clear + 1. With min_size 2, the codes are 3 bits, clear is 4,
    // end is 5, and a clear follows every 2 literals.
    int clear = 1 << min_size;
    std::vector<int> codes = {clear};
    int since_clear = 0;
    for (int index : indices) {
      // After a clear, the first literal adds no table entry and each later one adds one. So clear
      // - 2 literals leave the next free code at 2 * clear - 1, one below the size that would need
      // a wider code.
      if (since_clear == clear - 2) {
        codes.push_back(clear);
        since_clear = 0;
      }
      codes.push_back(index);
      since_clear++;
    }
    codes.push_back(clear + 1);
    Bytes data;
    uint32_t bits = 0;
    int count = 0;
    // Codes are packed least significant bit first, and a byte is emitted whenever 8 bits are
    // gathered. The last partial byte is zero-filled.
    for (int code : codes) {
      bits |= static_cast<uint32_t>(code) << count;
      count += min_size + 1;
      while (count >= 8) {
        data.push_back(bits & 0xFF);
        bits >>= 8;
        count -= 8;
      }
    }
    if (count > 0) data.push_back(bits & 0xFF);
    // Data goes in sub-blocks of at most 255 bytes, each behind its length byte. A zero-length
    // block ends the data, and 0x3B ends the file.
    for (size_t at = 0; at < data.size(); at += 255) {
      size_t n = std::min<size_t>(255, data.size() - at);
      bytes.push_back(static_cast<unsigned char>(n));
      bytes.insert(bytes.end(), data.begin() + at, data.begin() + at + n);
    }
    bytes.push_back(0);
    bytes.push_back(0x3B);
  }
};

// Entry i is grey 10 * i. The cast keeps only the low byte, so entries past 25 wrap: entry 26
// gives 4.
Bytes GrayPalette(int entries) {
  Bytes p;
  for (int i = 0; i < entries; i++) {
    p.push_back(static_cast<unsigned char>(i * 10));
    p.push_back(static_cast<unsigned char>(i * 10));
    p.push_back(static_cast<unsigned char>(i * 10));
  }
  return p;
}

TEST(ImageGifTest, BackgroundIndexIsTransparentWithoutControlBlock) {
  // Background index 1 with no control block: pixel 0 (index 1) is transparent, and pixel 1 (index
  // 2) is opaque grey 20.
  GifBuilder gif(2, 1, 1, 2, GrayPalette(4));
  gif.Image(2, 1, false, 2, {1, 2});
  Image* image = Image::Load(Stream(gif.bytes));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 32);
  EXPECT_EQ(image->GetPixel(0, 0)[3], 0);
  EXPECT_EQ(Rgba(image, 1, 0), "20,20,20,255");
  delete image;

  // The control block makes index 2 transparent. Index 1, the background, then shows as opaque
  // grey 10.
  GifBuilder controlled(2, 1, 1, 2, GrayPalette(4));
  controlled.Control(2);
  controlled.Image(2, 1, false, 2, {1, 2});
  image = Image::Load(Stream(controlled.bytes));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "10,10,10,255");
  EXPECT_EQ(image->GetPixel(1, 0)[3], 0);
  delete image;
}

TEST(ImageGifTest, InterlacedRowsComeInFourPasses) {
  std::vector<int> indices;
  for (int i = 0; i < 10; i++) indices.push_back(i + 1);
  // Rows arrive in the file in passes: every 8th row from 0, every 8th from 4, every 4th from 2,
  // then every 2nd from 1. The i-th row sent holds index i + 1, which is grey (i + 1) * 10, and
  // order lists where each one lands.
  GifBuilder gif(1, 10, 0, 4, GrayPalette(16));
  gif.Image(1, 10, true, 4, indices);
  Image* image = Image::Load(Stream(gif.bytes));
  ASSERT_NE(image, nullptr);
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int i = 0; i < 10; i++) EXPECT_EQ(image->GetPixel(0, order[i])[0], (i + 1) * 10) << "row " << order[i];
  delete image;
}

TEST(ImageGifTest, LongCodeStreamsGrowTheTable) {
  // A 64 x 64 picture of one colour: LZW codes grow past 9 bits.
  std::vector<int> indices(64 * 64, 3);
  // 4096 literals of index 3 with min_size 8 give 9-bit codes. The builder sends a clear every 254
  // literals.
  GifBuilder gif(64, 64, 0, 8, GrayPalette(256));
  gif.Image(64, 64, false, 8, indices);
  Image* image = Image::Load(Stream(gif.bytes));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 63, 63), "30,30,30,255");
  delete image;
}

TEST(ImageGifTest, RefusedFiles) {
  GifBuilder short_data(2, 2, 0, 2, GrayPalette(4));
  short_data.Image(2, 2, false, 2, {1, 2, 3});  // end code before the last pixel
  GifBuilder big_code(2, 1, 0, 2, GrayPalette(4));
  // A minimum code size of 13 makes the clear code 8192, which needs 14-bit codes.
  big_code.Image(2, 1, false, 13, {});
  GifBuilder huge(2, 1, 0, 2, GrayPalette(4));
  // A 65535 x 65535 image on a 2 x 1 screen is beyond the size limits; it carries one index of
  // data.
  huge.Image(65535, 65535, false, 2, {1});
  GifBuilder cut(2, 1, 0, 2, GrayPalette(4));
  cut.Image(2, 1, false, 2, {1, 2});
  // This drops the two data bytes, the block terminator and the trailer, leaving a sub-block that
  // promises 2 bytes.
  cut.bytes.resize(cut.bytes.size() - 4);
  // A 1 x 1 screen with no global table, followed by 0x99, which is neither an extension, an image
  // descriptor nor the trailer.
  Bytes bad_block = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99};
  for (const Bytes& b : {short_data.bytes, big_code.bytes, huge.bytes, cut.bytes, bad_block}) {
    EXPECT_EQ(Image::Load(Stream(b)), nullptr);
  }
}

Bytes TgaHeader(int type, int width, int height, int depth, int id_length = 0) {
  // Byte 0 is the ID length, byte 1 the colour-map type (0, none), and byte 2 the image type.
  // These tests use type 2 for raw true colour and type 10 for run-length.
  Bytes b = {static_cast<unsigned char>(id_length), 0, static_cast<unsigned char>(type)};
  // The colour-map specification and the x/y origin, all zero.
  for (int i = 0; i < 9; i++) b.push_back(0);
  Put16(&b, width);
  Put16(&b, height);
  b.push_back(static_cast<unsigned char>(depth));
  // Descriptor 0: no alpha bits are declared and the origin bit is clear.
  b.push_back(0);
  // The ID field follows the 18-byte header and is skipped before the pixels.
  for (int i = 0; i < id_length; i++) b.push_back('x');
  return b;
}

TEST(ImageTgaTest, UncompressedAndRunLength) {
  // Three ID bytes to skip, then BGR pixels that come out as RGB.
  Bytes raw = TgaHeader(2, 2, 1, 24, 3);
  for (int v : {1, 2, 3, 4, 5, 6}) raw.push_back(static_cast<unsigned char>(v));
  Image* image = Image::Load(Stream(raw));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 24);
  EXPECT_EQ(Rgba(image, 0, 0), "3,2,1");
  EXPECT_EQ(Rgba(image, 1, 0), "6,5,4");
  delete image;

  // 3 x 2 at 32 bits: a run of 4, then a raw packet of 3 cut after 2 pixels.
  Bytes rle = TgaHeader(10, 3, 2, 32);
  // 0x83 has the top bit set for a run and low bits 3 for 4 pixels of 10,20,30,40 BGRA; these fill
  // row 0 and carry into (0,1). 0x02 is a raw packet of 3 pixels of which only two fit, so the
  // trailing 99s are never read as pixels.
  Bytes packets = {0x83, 10, 20, 30, 40, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 99, 99};
  rle.insert(rle.end(), packets.begin(), packets.end());
  image = Image::Load(Stream(rle));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "30,20,10,40");
  EXPECT_EQ(Rgba(image, 0, 1), "30,20,10,40");
  EXPECT_EQ(Rgba(image, 1, 1), "3,2,1,4");
  EXPECT_EQ(Rgba(image, 2, 1), "7,6,5,8");
  delete image;

  // An 8-bit type-2 TGA becomes an alpha-only picture: the byte is alpha, not grey.
  Bytes gray = TgaHeader(2, 1, 1, 8);
  gray.push_back(77);
  image = Image::Load(Stream(gray));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "a77");
  delete image;
}

TEST(ImageTgaTest, RefusedFiles) {
  Bytes short_data = TgaHeader(2, 4, 4, 24);
  short_data.push_back(1);
  Bytes rle_pixel_cut = TgaHeader(10, 4, 4, 24);
  rle_pixel_cut.push_back(0x80);
  rle_pixel_cut.push_back(1);
  for (const Bytes& b : {short_data, TgaHeader(2, 4, 4, 15), TgaHeader(2, 0, 4, 24), TgaHeader(2, 65535, 65535, 32),
                         rle_pixel_cut}) {
    // The refusals in order: 16 pixels with 1 data byte, a 15-bit depth, a zero width, 65535 x
    // 65535 x 32 over the limits, and a run packet of 1 pixel with one of its three bytes.
    EXPECT_EQ(Image::Load(Stream(b)), nullptr);
  }
}

// Cut anywhere, in the header or between run-length packets, a TGA is
// refused like any other damaged file: the typed stream reads that stop the
// program on a short read are not used.
TEST(ImageTgaTest, CutFilesAreRefusedNotFatal) {
  Bytes header = TgaHeader(10, 2, 2, 8);
  Bytes cut_packets = header;
  // A run of 2 pixels of value 9, then nothing, for a 2 x 2 picture that needs 4.
  cut_packets.push_back(0x81);
  cut_packets.push_back(9);
  // An ID of 40 bytes with its last 10 missing, so even the ID field is short.
  Bytes cut_id = TgaHeader(2, 2, 2, 8, 40);
  cut_id.resize(cut_id.size() - 10);
  // Every prefix of 3 to 17 bytes of the 18-byte header.
  for (size_t n = 3; n < header.size(); n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Image::Load(Stream(Bytes(header.begin(), header.begin() + n))), nullptr);
  }
  EXPECT_EQ(Image::Load(Stream(cut_packets)), nullptr);
  EXPECT_EQ(Image::Load(Stream(cut_id)), nullptr);
}

// An in-memory PNG written with libpng.
Bytes Png(int width, int height, int color_type, int bit_depth, const Bytes& pixels, const Bytes& palette = {},
          const Bytes& trns = {}) {
  Bytes out;
  // libpng writes into out through the callback. The lambda has no captures, so it converts to the
  // plain function pointer libpng takes; the flush function is null.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) {
    // The palette bytes are read as red, green, blue triples, giving size / 3 entries.
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), static_cast<int>(palette.size() / 3));
  }
  // tRNS gives one alpha per palette entry, in order.
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // The pixel bytes are split evenly by height, so callers must pass whole packed rows: 0xD0 is
  // one row of two 2-bit pixels.
  size_t row = pixels.size() / height;
  for (int y = 0; y < height; y++) png_write_row(png, pixels.data() + y * row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(ImagePngTest, EveryTypeBecomesRgba) {
  Image* image = Image::Load(Stream(Png(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 32);
  EXPECT_EQ(Rgba(image, 1, 0), "5,6,7,8");
  delete image;

  // 16-bit grey keeps the high byte: 0xAB is 171.
  image = Image::Load(Stream(Png(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgba(image, 0, 0), "171,171,171,255");
  delete image;

  // 2-bit grey expands to 8 bits: 3 -> 255, 1 -> 85.
  image = Image::Load(Stream(Png(2, 1, PNG_COLOR_TYPE_GRAY, 2, {0xD0})));
  ASSERT_NE(image, nullptr);
  // 0xD0 holds 11 then 01: 3 * 85 = 255 and 1 * 85 = 85.
  EXPECT_EQ(Rgba(image, 0, 0), "255,255,255,255");
  EXPECT_EQ(Rgba(image, 1, 0), "85,85,85,255");
  delete image;

  // Palette transparency is not applied.
  image = Image::Load(Stream(Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {9, 8, 7, 6, 5, 4}, {0, 128})));
  ASSERT_NE(image, nullptr);
  // Entry 0 has tRNS alpha 0 and still shows as opaque 9,8,7.
  EXPECT_EQ(Rgba(image, 0, 0), "9,8,7,255");
  EXPECT_EQ(Rgba(image, 1, 0), "6,5,4,255");
  delete image;
}

TEST(ImagePngTest, BrokenFilesGiveNull) {
  Bytes good = Png(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 200));
  // The broken files are half a file; a flipped byte past the end of IHDR at offset 33; and the
  // IHDR width set big-endian to 65536 without updating its checksum, so that last file is refused
  // whichever check comes first.
  Bytes cut(good.begin(), good.begin() + good.size() / 2);
  Bytes bad_crc = good;
  bad_crc[40] ^= 0xFF;
  Bytes huge = good;
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;  // width 65536 ...
  for (const Bytes& b : {cut, bad_crc, huge}) EXPECT_EQ(Image::Load(Stream(b)), nullptr);
}

// An ancillary chunk whose declared length is far beyond the file: libpng
// would size its buffer from that length (1.7 GB here) before finding the
// file short. The decoder refuses such blocks; the fuzz run's allocation
// limit watches for any that get through.
TEST(ImagePngTest, LyingChunkLengthGivesNull) {
  Bytes good = Png(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 200));
  // 8 signature bytes, then IHDR's length, type and checksum (12 bytes) around its 13 data bytes.
  const size_t after_ihdr = 8 + 12 + 13;
  Bytes lying(good.begin(), good.begin() + after_ihdr);
  // A big-endian length of 0x68000016 and type tEXt, but only three data bytes and no checksum;
  // the rest of the good file follows.
  const Bytes chunk = {0x68, 0x00, 0x00, 0x16, 't', 'E', 'X', 't', 'a', 0, 'b'};
  lying.insert(lying.end(), chunk.begin(), chunk.end());
  lying.insert(lying.end(), good.begin() + after_ihdr, good.end());
  EXPECT_EQ(Image::Load(Stream(lying)), nullptr);
}

// An in-memory JPEG of one flat colour: RGB, grey, or four inks given as
// stored (see the CMYK test for the conventions).
enum class Inks { kNone, kCmyk, kAdobeCmyk, kAdobeYcck };
Bytes Jpeg(int width, int height, int components, Inks inks = Inks::kNone,
           const Bytes& color = {200, 100, 50}) {
  // Compresses with libjpeg into a buffer that jpeg_mem_dest allocates.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  // Four components are fed as CMYK, three as RGB and one as grey.
  cinfo.in_color_space = components == 4 ? JCS_CMYK : components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  // By default libjpeg stores four-ink input as CMYK with an Adobe marker. kAdobeYcck changes the
  // stored space to YCCK, and kCmyk turns the marker off to get plain CMYK.
  if (inks == Inks::kAdobeYcck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  if (inks == Inks::kCmyk) cinfo.write_Adobe_marker = FALSE;
  jpeg_set_quality(&cinfo, components == 4 ? 100 : 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(width * components);
  // Every row is the same: component k takes color[k], wrapping when color is shorter, so a grey
  // picture uses 200.
  for (int x = 0; x < width * components; x++) row[x] = color[(x % components) % color.size()];
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer jpeg_mem_dest allocated is copied out and released with free.
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

TEST(ImageJpegTest, DecodesFromMemory) {
  // A 20 x 10 RGB picture of 200,100,50; lossy coding is allowed 3 either way.
  Bytes jpeg = Jpeg(20, 10, 3);
  Image* image = Image::Load(Stream(jpeg));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 24);
  EXPECT_EQ(image->GetWidth(), 20);
  const unsigned char* p = image->GetPixel(19, 9);
  EXPECT_NEAR(p[0], 200, 3);
  EXPECT_NEAR(p[1], 100, 3);
  EXPECT_NEAR(p[2], 50, 3);
  delete image;

  // A file that lacks only its end-of-image marker is whole; one cut inside
  // the picture's data is refused (the source supplies end-of-image markers
  // so that the decoder ends).
  Bytes no_end(jpeg.begin(), jpeg.end() - 2);
  // The two bytes dropped are the end-of-image marker.
  image = Image::Load(Stream(no_end));
  ASSERT_NE(image, nullptr);
  EXPECT_NEAR(image->GetPixel(19, 9)[0], 200, 3);
  delete image;
  // Two thirds of the file ends inside the scan data.
  Bytes cut(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3);
  EXPECT_EQ(Image::Load(Stream(cut)), nullptr);
  // Grey JPEGs have one component and are refused; garbage after the marker too.
  EXPECT_EQ(Image::Load(Stream(Jpeg(4, 4, 1))), nullptr);
  // An APP0 marker whose length field is 2, followed by bytes that are not a marker.
  EXPECT_EQ(Image::Load(Stream({0xFF, 0xD8, 0xFF, 0xE0, 0, 2, 1, 2, 3})), nullptr);
}

TEST(ImageTest, ColorKeyLoad) {
  // 2 x 1 24-bit bitmap: (240, 10, 10) is at distance 35 from red, (250, 5, 5) at 15.
  Bytes rows = {10, 10, 240, 5, 5, 250, 0, 0};
  // The bytes are BGR, so the pixels are 240,10,10 and 250,5,5, with 2 padding bytes taking the
  // 6-byte row to 8. The stated distances are sums of per-channel differences from 255,0,0:
  // 15+10+10 and 5+5+5. Only the second is under 30, so only it turns transparent, and the result
  // gains an alpha channel.
  Image* image = Image::Load(Stream(Bmp(2, 1, 24, 0, {}, rows)), Color(1, 0, 0), 30);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBpp(), 32);
  EXPECT_EQ(Rgba(image, 0, 0), "240,10,10,255");
  EXPECT_EQ(image->GetPixel(1, 0)[3], 0);
  delete image;
  // The key load also gives null for bytes that no detector accepts.
  EXPECT_EQ(Image::Load(Stream({1, 2}), kRed, 30), nullptr);
}

TEST(ImageDeathTest, ColorKeyNeeds24Bits) {
  // PNGs decode to 32 bits, so a key load of a PNG stops the program instead of returning null.
  Bytes png = Png(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
  EXPECT_EXIT((FatalToStderr(), Image::Load(Stream(png), kRed, 30)), ::testing::ExitedWithCode(255),
              "Assertion failed on line #81 of file Orbo/Image.cpp:\n\nresult->GetBpp\\(\\) == 24\\.");
}

TEST(ImageTest, AdjustedImageResamplesAndConverts) {
  // 2 x 2 RGBA: opaque red, green at alpha 128, blue at alpha 0, and opaque 30,60,90.
  unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 30, 60, 90, 255};
  Image source(pixels, 2, 2, 32);
  // Doubling each way gives every source pixel a 2 x 2 block: (1,1) is still red and (2,1) is
  // green.
  Image* big = Image::AdjustedImage(&source, 4, 4, 32);
  EXPECT_EQ(Rgba(big, 0, 0), "255,0,0,255");
  EXPECT_EQ(Rgba(big, 1, 1), "255,0,0,255");
  EXPECT_EQ(Rgba(big, 2, 1), "0,255,0,128");
  EXPECT_EQ(Rgba(big, 3, 3), "30,60,90,255");
  delete big;
  // At 16 bits, luminance is the mean of the three channels: (30+60+90)/3 = 60.
  Image* gray = Image::AdjustedImage(&source, 2, 2, 16);
  EXPECT_EQ(Rgba(gray, 1, 1), "l60 a255");
  delete gray;
  // One 8-bit pixel from four: alpha 255 is a single sample, not the mean of the four alphas,
  // which would be 159.
  Image* alpha = Image::AdjustedImage(&source, 1, 1, 8);
  EXPECT_EQ(Rgba(alpha, 0, 0), "a255");
  delete alpha;
  // gray is reassigned here and deleted below. Going back to 32 bits, the luminance fills all
  // three channels: blue 255 gave 85, and its alpha 0 is kept.
  Image* back = Image::AdjustedImage(gray = Image::AdjustedImage(&source, 2, 2, 16), 2, 2, 32);
  EXPECT_EQ(Rgba(back, 0, 1), "85,85,85,0");
  delete back;
  delete gray;
  unsigned char mask[1] = {77};
  // An alpha-only picture shown as RGB is white, and its alpha is dropped.
  Image alpha_only(mask, 1, 1, 8);
  Image* rgb = Image::AdjustedImage(&alpha_only, 1, 1, 24);
  EXPECT_EQ(Rgba(rgb, 0, 0), "255,255,255");
  delete rgb;
}

TEST(ImageTest, SmoothingGivesTransparentPixelsTheirNeighboursColour) {
  // A 4 x 4 picture: column 0 opaque red, column 1 transparent, column 2
  // opaque blue, column 3 opaque black.
  Image image(4, 4, 32);
  // Column 1 is never written, so it relies on the picture starting as all-zero, transparent
  // black.
  for (int y = 0; y < 4; y++) {
    memcpy(image.GetPixel(0, y), "\xff\x00\x00\xff", 4);
    memcpy(image.GetPixel(2, y), "\x00\x00\xff\xff", 4);
    memcpy(image.GetPixel(3, y), "\x00\x00\x00\xff", 4);
  }
  // Smoothing works in place and in scan order, so what is written for one pixel is read for later
  // ones.
  image.SmoothTransparentColors();
  // Three red and three blue of nine: 255 * 3 / 9 each, alpha stays 0.
  EXPECT_EQ(Rgba(&image, 1, 0), "85,0,85,0");
  // Pixels smoothed earlier in the pass feed later averages.
  EXPECT_EQ(Rgba(&image, 1, 1), "94,0,94,0");
  // The 94 is (3 * 255 + 85) / 9 = 850 / 9, where 85 comes from the already smoothed (1,0); blue
  // works the same way. Opaque pixels keep their colour.
  EXPECT_EQ(Rgba(&image, 0, 0), "255,0,0,255");
}

// Four-ink JPEGs become RGB. Plain CMYK stores how much of each ink (0
// none); Adobe's files (an Adobe marker, as Photoshop writes them, in CMYK or
// YCCK) store every ink inverted (255 none). Either way cyan 0, magenta 155,
// yellow 205, black 55 lets through 255, 100, 50 of each colour and 200 of
// all: 200, 78, 39.
TEST(ImageJpegTest, FourInksBecomeRgb) {
  struct Case {
    const char* name;
    Inks inks;
    Bytes stored;
  };
  // The Adobe cases store each value as 255 - x of the plain CMYK values. Each picture is 16 x 8,
  // checked at both ends of the last row with a tolerance of 4.
  const Case cases[] = {
      {"CMYK", Inks::kCmyk, {0, 155, 205, 55}},
      {"Adobe CMYK", Inks::kAdobeCmyk, {255, 100, 50, 200}},
      {"Adobe YCCK", Inks::kAdobeYcck, {255, 100, 50, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = Image::Load(Stream(Jpeg(16, 8, 4, c.inks, c.stored)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBpp(), 24);
    for (int x : {0, 15}) {
      const unsigned char* p = image->GetPixel(x, 7);
      EXPECT_NEAR(p[0], 200, 4);
      EXPECT_NEAR(p[1], 78, 4);
      EXPECT_NEAR(p[2], 39, 4);
    }
    delete image;
  }
}

// Every file that exists and does not decode gives one log line naming the
// file and the decoder's reason; a file that is not there gives none.
TEST(ImageLoadTest, RefusalsLogTheFileAndTheReason) {
  Bytes png = Png(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 200));
  Bytes bad_crc = png;
  // Offsets 29 to 32 hold the IHDR checksum, so the header's data stays valid and only the check
  // fails.
  bad_crc[30] ^= 0xFF;  // inside IHDR
  Bytes jpeg = Jpeg(64, 64, 3);
  // A run of 2 pixels in a 2 x 2 picture that needs 4, then the end.
  Bytes tga_rle = TgaHeader(10, 2, 2, 8);
  tga_rle.push_back(0x81);
  tga_rle.push_back(9);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"cut PNG", Bytes(png.begin(), png.begin() + png.size() / 2), "PNG decoder: unexpected EOF"},
      {"PNG with a bad checksum", bad_crc, "PNG decoder: IHDR: CRC error"},
      {"huge TGA", TgaHeader(2, 65535, 65535, 32), "65535 x 65535 pixels is beyond the limits"},
      {"cut JPEG", Bytes(jpeg.begin(), jpeg.end() - 8), "the file is cut short (JPEG decoder:"},
      {"JPEG without frames", {0xFF, 0xD8, 0xFF, 0xD9}, "JPEG decoder: "},
      {"grey JPEG", Jpeg(4, 4, 1), "greyscale JPEGs are not supported"},
      {"TGA cut in its header", {0, 0, 2, 0, 0}, "TGA header cut short"},
      {"TGA cut between packets", tga_rle, "TGA run-length data cut short"},
      {"BMP cut in its rows", Bmp(4, 4, 24, 0, {}, Bytes(20, 1)), "BMP pixel data cut short"},
      {"GIF without an image",
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
       "GIF cut short"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG, BMP, TGA or GIF file"},
      {"empty file", {}, "the file is empty"},
  };
  char dir[] = "/tmp/image_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is written under the same .png name. The decoder is chosen from the bytes, not
    // the extension, and the log line names the path.
    std::string path = std::string(dir) + "/picture.png";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // An empty case leaves the file empty, which has its own reason.
    if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    fclose(file);
    Image* image = nullptr;
    std::vector<std::string> lines = LinesLoggedBy(InputStream(path), &image);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot load image " + path + ": " + c.reason), std::string::npos)
        << lines[0];
    unlink(path.c_str());
  }
  Image* image = nullptr;
  // A missing file returns null with no log line.
  EXPECT_TRUE(LinesLoggedBy(InputStream(std::string(dir) + "/missing.png"), &image).empty());
  EXPECT_EQ(image, nullptr);
  // A good PNG logs nothing.
  EXPECT_EQ(LinesLoggedBy(Stream(png), &image).size(), 0u);
  ASSERT_NE(image, nullptr);
  delete image;
  // Memory streams are named as such.
  ASSERT_EQ(LinesLoggedBy(Stream({'?', '?'}), &image).size(), 1u);
  // A stream built from memory is named "memory" in the log line instead of a path.
  EXPECT_NE(Logged()[0].find("Cannot load image memory: "), std::string::npos);
  // Each case file has been unlinked, so the directory is empty and rmdir can remove it.
  rmdir(dir);
}

}  // namespace
