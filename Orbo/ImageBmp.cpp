// Windows and OS/2 bitmap decoder: 1, 4, 8, 15, 16, 24 and 32 bits per
// pixel, run-length 8 and 4 bit data, bit-field masks, bottom-up rows.
//
// Bit-field channels are the field shifted down, not rescaled: a 5-bit
// channel stays within 0 to 31. The palette always has 256 entries (unused
// ones black), so no index from the file can reach outside it.
#include <cstdint>
#include <vector>

#include "Orbo/Image.h"
#include "Orbo/ImageReader.h"

namespace {

uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Moves the stream to an absolute position; false when it cannot get there.
bool SeekTo(InputStream* stream, int64_t target) {
  int64_t delta = target - stream->GetPosition();
  if (target < 0 || delta < INT32_MIN || delta > INT32_MAX) return false;
  return stream->SkipAhead(static_cast<int>(delta));
}

struct Channel {
  uint32_t mask;
  int shift;  // the mask's lowest set bit: dividing by it is this shift
};

// Fields of up to 8 bits are shifted down whole; wider ones keep their top
// 8 bits, so that they cannot wrap around.
Channel MakeChannel(uint32_t mask) {
  Channel c = {mask, 0};
  if (mask != 0) {
    while (((mask >> c.shift) & 1) == 0) c.shift++;
    int width = 0;
    while (width + c.shift < 32 && ((mask >> (c.shift + width)) & 1) != 0) width++;
    if (width > 8) c.shift += width - 8;
  }
  return c;
}

unsigned char Extract(uint32_t value, const Channel& c) {
  return static_cast<unsigned char>(((value & c.mask) >> c.shift) & 0xFF);
}

// Writes count pixels of run-length data at (x, y), dropping those outside.
struct RlePainter {
  Image* image;
  const unsigned char (*palette)[3];
  int x;
  int y;

  void Put(int index) {
    if (x >= 0 && x < image->GetWidth() && y >= 0 && y < image->GetHeight()) {
      unsigned char* out = image->GetPixel(x, y);
      out[0] = palette[index][0];
      out[1] = palette[index][1];
      out[2] = palette[index][2];
    }
    x++;
  }
};

// Decodes run-length data (four_bit: RLE4, else RLE8). False on bad data.
bool DecodeRle(InputStream* stream, bool four_bit, RlePainter* painter) {
  ImageByteReader reader(stream);
  int width = painter->image->GetWidth();
  unsigned char count, value;
  for (;;) {
    if (!reader.Byte(&count) || !reader.Byte(&value)) return false;
    if (count > 0) {
      for (int i = 0; i < count; i++) painter->Put(four_bit ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      painter->x = 0;
      painter->y--;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      unsigned char dx, dy;
      if (!reader.Byte(&dx) || !reader.Byte(&dy)) return false;
      painter->x += dx;
      painter->y -= dy;
      if (painter->x >= width || painter->y < 0) return false;
    } else {
      int n = value;
      int bytes = four_bit ? (n + 1) / 2 : n;
      unsigned char data[256];
      if (!reader.Bytes(data, bytes)) return false;
      for (int i = 0; i < n; i++) painter->Put(four_bit ? ((i & 1) ? data[i / 2] & 0x0F : data[i / 2] >> 4) : data[i]);
      if ((bytes & 1) != 0 && !reader.Skip(1)) return false;
    }
  }
}

}  // namespace

Image* Image::LoadBmp(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  int64_t start = stream.GetPosition();
  unsigned char head[18];
  if (stream.ReadData(1, 2, head) != 2 || head[0] != 'B' || head[1] != 'M')
    return ImageRefused("not a BMP file");
  if (!stream.SkipAhead(8) || stream.ReadData(1, 8, head) != 8)
    return ImageRefused("BMP header cut short");
  uint32_t data_offset = Le32(head);
  uint32_t header_size = Le32(head + 4);

  uint32_t width;
  int32_t height;
  int bit_count;
  uint32_t compression = 0;
  if (header_size == 12) {
    if (stream.ReadData(1, 8, head) != 8) return ImageRefused("BMP header cut short");
    width = Le16(head);
    height = static_cast<int16_t>(Le16(head + 2));
    bit_count = static_cast<int>(Le16(head + 6));
  } else {
    if (stream.ReadData(1, 16, head) != 16) return ImageRefused("BMP header cut short");
    width = Le32(head);
    height = static_cast<int32_t>(Le32(head + 4));
    bit_count = static_cast<int>(Le16(head + 10));
    compression = Le32(head + 12);
    if (!stream.SkipAhead(20)) return ImageRefused("BMP header cut short");
  }

  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 15 && bit_count != 16 &&
      bit_count != 24 && bit_count != 32)
    return ImageRefused("BMP with %d bits per pixel is not supported", bit_count);
  // Top-down bitmaps (negative height) are refused.
  if (height < 0) return ImageRefused("top-down BMP (negative height) is not supported");
  if (width > 65536 || height > 65536 || !IsAcceptableSize(static_cast<int>(width), height))
    return RefuseSize(width, height);

  // Colour masks. Uncompressed pixels, and 24-bit pixels whatever the
  // compression says, have the standard layout (whatever lies between the
  // header and the pixels); only bit-field files carry masks.
  uint32_t masks[4] = {0, 0, 0, 0};
  if (bit_count == 24 || compression == 0) {
    if (bit_count == 15 || bit_count == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else if (bit_count == 24 || bit_count == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
      if (bit_count == 32) masks[3] = 0xFF000000u;
    }
  } else if (bit_count == 15 || bit_count == 16 || bit_count == 32) {
    // The alpha mask is only in the file when the header holds it (56 bytes
    // and more) or the compression names it (alpha bit fields, 6); the three
    // colour masks follow a 40-byte header.
    int mask_count = (header_size >= 56 || compression == 6) ? 4 : 3;
    if (stream.ReadData(4, mask_count, head) != mask_count)
      return ImageRefused("BMP colour masks cut short");
    for (int i = 0; i < mask_count; i++) masks[i] = Le32(head + 4 * i);
  }
  Channel channels[4] = {MakeChannel(masks[0]), MakeChannel(masks[1]), MakeChannel(masks[2]),
                         MakeChannel(masks[3])};
  // A 32-bit picture without an alpha field is opaque.
  bool opaque = bit_count == 32 && masks[3] == 0;

  // The palette has 2^bits entries but never reaches into the pixel data:
  // a shorter palette leaves the remaining entries black.
  unsigned char palette[256][3] = {};
  if (bit_count <= 8) {
    int entries = 1 << bit_count;
    int entry_bytes = header_size == 12 ? 3 : 4;
    int64_t room = (static_cast<int64_t>(data_offset) - 14 - header_size) / entry_bytes;
    if (room > 0 && room < entries) entries = static_cast<int>(room);
    unsigned char raw[256 * 4];
    if (!SeekTo(&stream, start + 14 + header_size) || stream.ReadData(entry_bytes, entries, raw) != entries)
      return ImageRefused("BMP palette cut short");
    for (int i = 0; i < entries; i++) {
      palette[i][0] = raw[i * entry_bytes + 2];
      palette[i][1] = raw[i * entry_bytes + 1];
      palette[i][2] = raw[i * entry_bytes + 0];
    }
  }

  if (!SeekTo(&stream, start + data_offset))
    return ImageRefused("BMP pixel data offset is outside the file");
  int out_bpp = bit_count == 32 ? 32 : 24;
  int w = static_cast<int>(width);
  int h = height;

  if (compression == 1 || compression == 2) {
    Image* image = new Image(w, h, out_bpp);
    RlePainter painter = {image, palette, 0, h - 1};
    if (!DecodeRle(&stream, compression == 2, &painter)) {
      delete image;
      return ImageRefused("BMP run-length data damaged or cut short");
    }
    image->PadEdges();
    return image;
  }

  int pixel_bytes = bit_count == 15 ? 2 : bit_count / 8;
  int64_t row_bytes = bit_count > 8 ? static_cast<int64_t>(w) * pixel_bytes
                                    : (static_cast<int64_t>(w) * bit_count + 7) / 8;
  int64_t padded = (row_bytes + 3) & ~static_cast<int64_t>(3);
  // Refuse before allocating when the rows cannot all be there.
  int length = stream.GetLength();
  if (length >= 0 && length - stream.GetPosition() < padded * (h - 1) + row_bytes)
    return ImageRefused("BMP pixel data cut short");

  Image* image = NewUnfilled(w, h, out_bpp);
  std::vector<unsigned char> row(static_cast<size_t>(padded));
  bool standard32 = bit_count == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
                    masks[3] == 0xFF000000u;
  for (int file_row = 0; file_row < h; file_row++) {
    int n = stream.ReadData(1, static_cast<int>(padded), row.data());
    if (n < row_bytes) {
      delete image;
      return ImageRefused("BMP pixel data cut short");
    }
    unsigned char* out = image->GetPixel(0, h - 1 - file_row);
    const unsigned char* in = row.data();
    if (bit_count == 24) {
      for (int x = 0; x < w; x++, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    } else if (standard32) {
      for (int x = 0; x < w; x++, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      }
    } else if (bit_count > 8) {
      for (int x = 0; x < w; x++, in += pixel_bytes) {
        uint32_t v = pixel_bytes == 2 ? Le16(in) : Le32(in);
        *out++ = Extract(v, channels[0]);
        *out++ = Extract(v, channels[1]);
        *out++ = Extract(v, channels[2]);
        if (out_bpp == 32) *out++ = opaque ? 255 : Extract(v, channels[3]);
      }
    } else {
      int per_byte = 8 / bit_count;
      int index_mask = (1 << bit_count) - 1;
      for (int x = 0; x < w; x++, out += 3) {
        int shift = 8 - bit_count * (x % per_byte + 1);
        const unsigned char* entry = palette[(in[x / per_byte] >> shift) & index_mask];
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
      }
    }
  }
  image->PadEdges();
  return image;
}
