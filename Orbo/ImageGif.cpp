// GIF decoder: the first image of the file, LZW-coded, optionally
// interlaced, with one transparent palette index.
//
// The transparent index starts as the background colour index; a graphic
// control extension with its transparency flag replaces it. The picture is
// the first image descriptor's rectangle, not the logical screen.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Orbo/Image.h"
#include "Orbo/ImageReader.h"

namespace {

// Twelve-bit codes give at most 4096 dictionary entries, so the prefix and suffix tables and the
// range checks on new codes are sized by this.
const int kMaxCodes = 4096;

// Skips data sub-blocks up to and including the zero-size terminator.
bool SkipSubBlocks(ImageByteReader* reader) {
  // Each sub-block is a size byte followed by that many bytes. A zero size ends the sequence, and
  // running out of data before that returns false.
  for (;;) {
    unsigned char size;
    if (!reader->Byte(&size)) return false;
    if (size == 0) return true;
    if (!reader->Skip(size)) return false;
  }
}

// Takes LZW codes, least significant bit first, out of data sub-blocks.
class CodeReader {
 public:
  // Starts with no sub-block open and no bits held, so the first Read begins by taking a block
  // size byte from the reader.
  explicit CodeReader(ImageByteReader* reader) : reader_(reader), block_left_(0), bits_(0), bit_count_(0) {}

  // False when the data runs out.
  bool Read(int size, int* code) {
    // Whole bytes are added above the bits already held, crossing sub-block boundaries as needed.
    // Since fewer than size bits are held before each byte, bits_ holds at most size + 7 bits.
    while (bit_count_ < size) {
      if (block_left_ == 0) {
        unsigned char block_size;
        // A zero-size block met in the middle of the codes ends the data, so it counts as running
        // out.
        if (!reader_->Byte(&block_size) || block_size == 0) return false;
        block_left_ = block_size;
      }
      unsigned char byte;
      if (!reader_->Byte(&byte)) return false;
      block_left_--;
      bits_ |= static_cast<uint32_t>(byte) << bit_count_;
      bit_count_ += 8;
    }
    *code = static_cast<int>(bits_ & ((1u << size) - 1));
    bits_ >>= size;
    bit_count_ -= size;
    return true;
  }

 private:
  ImageByteReader* reader_;
  int block_left_;
  uint32_t bits_;
  int bit_count_;
};

// Decodes width x height indices into RGBA rows of image. False on bad data.
bool DecodeImage(ImageByteReader* reader, int min_code_size, const uint32_t* colors, bool interlaced, Image* image) {
  int width = image->GetWidth();
  int height = image->GetHeight();

  // The picture row that each decoded row fills.
  std::vector<int> rows;
  // rows maps each decoded row, in file order, to its picture row, so the output loop below needs
  // no interlace logic.
  rows.reserve(static_cast<size_t>(height));
  if (interlaced) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    // Example for height 10: pass 0 gives rows 0 and 8, pass 1 gives 4, pass 2 gives 2 and 6, pass
    // 3 gives 1, 3, 5, 7 and 9. That is ten rows in all, each appearing once.
    for (int pass = 0; pass < 4; pass++) {
      for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    }
  } else {
    for (int y = 0; y < height; y++) rows.push_back(y);
  }

  // The two control codes sit directly above the literal indices; new dictionary entries start at
  // end + 1.
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  std::vector<uint16_t> prefix(kMaxCodes);
  std::vector<unsigned char> suffix(kMaxCodes);
  std::vector<unsigned char> stack(kMaxCodes + 1);
  int code_size = min_code_size + 1;
  int next_code = end + 1;
  int old_code = -1;
  // first holds the first index of the string output last. It becomes the suffix of the next new
  // entry and handles the code that is not yet defined.
  int first = 0;

  int row = 0;
  int x = 0;
  unsigned char* out = image->GetPixel(0, rows[0]);
  CodeReader codes(reader);
  for (;;) {
    int code;
    if (!codes.Read(code_size, &code)) return false;
    // A clear code resets the code width and the dictionary, and the next code must be a literal.
    if (code == clear) {
      code_size = min_code_size + 1;
      next_code = end + 1;
      old_code = -1;
      continue;
    }
    // An end code is accepted only by never being reached: decoding returns true as soon as the
    // last pixel is written.
    if (code == end) return false;  // the picture is not complete yet

    int depth = 0;
    // Right after a clear, or at the start, only a literal index is valid, and it adds no entry.
    if (old_code < 0) {
      if (code >= clear || code > 255) return false;
      first = code;
      stack[depth++] = static_cast<unsigned char>(code);
    } else {
      int in_code = code;
      // A code may equal next_code only while the table has room; that string is the previous
      // string plus its own first index.
      if (code > next_code || (code == next_code && next_code >= kMaxCodes)) return false;
      if (code == next_code) {
        stack[depth++] = static_cast<unsigned char>(first);
        code = old_code;
      }
      // The prefix chain is walked down to a literal, pushing suffixes. The stack therefore holds
      // the string reversed, and the output loop pops it back into order.
      while (code >= clear) {
        stack[depth++] = suffix[code];
        code = prefix[code];
      }
      if (code > 255) return false;
      first = code;
      stack[depth++] = static_cast<unsigned char>(first);
      // Once all 4096 entries exist, no more are added and the width stays at 12 bits until a
      // clear code.
      if (next_code < kMaxCodes) {
        prefix[next_code] = static_cast<uint16_t>(old_code);
        suffix[next_code] = static_cast<unsigned char>(first);
        next_code++;
        // Example with min_code_size 2: clear is 4, end is 5, and entries start at 6 with 3-bit
        // codes. Adding entry 7 makes next_code 8, so codes become 4 bits wide.
        if (next_code >= (1 << code_size) && code_size < 12) code_size++;
      }
      code = in_code;
    }
    // The code as received, not the literal reached by the walk, is the prefix of the next entry.
    old_code = code;

    // Pixels are written the moment they are decoded. Completing the last row returns at once,
    // leaving any remaining codes and the end code unread.
    while (depth > 0) {
      memcpy(out + 4 * x, &colors[stack[--depth]], 4);
      if (++x == width) {
        x = 0;
        if (++row == height) return true;
        out = image->GetPixel(0, rows[row]);
      }
    }
  }
}

}  // namespace

Image* Image::LoadGif(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  ImageByteReader reader(&stream);
  unsigned char head[13];
  // head holds the 6-byte signature and the 7-byte logical screen descriptor. Only the first three
  // bytes are compared, so any version suffix is accepted.
  if (!reader.Bytes(head, 6) || memcmp(head, "GIF", 3) != 0) return ImageRefused("not a GIF file");
  if (!reader.Bytes(head + 6, 7)) return ImageRefused("GIF header cut short");
  int flags = head[10];
  // The background colour index is the default transparent index.
  int transparent = head[11];

  // Zeroed, so that indices beyond a smaller colour table come out black.
  unsigned char palette[256][3] = {};
  // A table has 2^(n+1) entries of 3 bytes. For example, n = 7 gives 256 entries, or 768 bytes,
  // which exactly fills palette.
  if (flags & 0x80) {
    if (!reader.Bytes(palette, 3 << ((flags & 7) + 1)))
      return ImageRefused("GIF colour table cut short");
  }

  for (;;) {
    unsigned char introducer;
    if (!reader.Byte(&introducer)) return ImageRefused("GIF cut short before its first image");
    // Extensions before the image are consumed. Only a graphic control extension changes anything,
    // and a later one overrides an earlier one.
    if (introducer == 0x21) {
      unsigned char label;
      if (!reader.Byte(&label)) return ImageRefused("GIF cut short before its first image");
      if (label == 0xF9) {
        unsigned char size;
        unsigned char block[256];
        if (!reader.Byte(&size) || !reader.Bytes(block, size))
          return ImageRefused("GIF cut short before its first image");
        // Bit 0 of the packed byte is the transparency flag, and byte 3 is the transparent index.
        // A block shorter than 4 bytes leaves the index unchanged.
        if (size >= 4 && (block[0] & 1)) transparent = block[3];
      }
      // For a graphic control extension this skips the sub-blocks after its fixed block; for any
      // other label it skips the whole body.
      if (!SkipSubBlocks(&reader)) return ImageRefused("GIF cut short before its first image");
      continue;
    }
    // Only an image descriptor may follow. A trailer before any image is refused along with
    // unknown blocks.
    if (introducer != 0x2C)
      return ImageRefused("GIF block 0x%02X is not a known block", introducer);

    unsigned char desc[9];
    if (!reader.Bytes(desc, 9)) return ImageRefused("GIF image descriptor cut short");
    // Width and height are little-endian. The image's left and top position in desc[0..3] is not
    // used.
    int width = desc[4] | (desc[5] << 8);
    int height = desc[6] | (desc[7] << 8);
    int image_flags = desc[8];
    // A local colour table overwrites the global entries it covers, and those beyond it keep their
    // global values.
    if (image_flags & 0x80) {
      if (!reader.Bytes(palette, 3 << ((image_flags & 7) + 1)))
        return ImageRefused("GIF colour table cut short");
    }
    bool interlaced = (image_flags & 0x40) != 0;
    unsigned char min_code_size;
    if (!reader.Byte(&min_code_size)) return ImageRefused("GIF image data cut short");
    if (min_code_size > 12) return ImageRefused("GIF code size %d is above 12", min_code_size);
    if (!IsAcceptableSize(width, height)) return RefuseSize(width, height);

    // RGBA of each index, in memory order, for one 4-byte store per pixel.
    uint32_t colors[256];
    // The colours are built after every control extension has been read, so the transparent index
    // is final. Only that index gets alpha 0.
    for (int i = 0; i < 256; i++) {
      unsigned char rgba[4] = {palette[i][0], palette[i][1], palette[i][2],
                               static_cast<unsigned char>(i == transparent ? 0 : 255)};
      memcpy(&colors[i], rgba, 4);
    }
    Image* image = NewUnfilled(width, height, 32);
    if (!DecodeImage(&reader, min_code_size, colors, interlaced, image)) {
      delete image;
      return ImageRefused("GIF image data damaged or cut short");
    }
    image->PadEdges();
    image->SmoothTransparentColors();
    return image;
  }
}
