// Truevision TGA decoder: uncompressed (type 2) and run-length (type 10)
// true-colour pictures. Rows are taken in file order from the top; the
// descriptor's origin bits are not used. 24- and 32-bit pixels are stored
// blue, green, red (alpha) in the file and turned into RGB(A).
#include <cstdint>
#include <cstring>

#include "Orbo/Image.h"
#include "Orbo/ImageReader.h"

namespace {

void SwapRedBlue(unsigned char* pixels, int count, int pixel_bytes) {
  if (pixel_bytes == 4) {
    // Two pixels per 64-bit word: bytes 0 and 2 of each swap places.
    const uint64_t kKeep = 0xFF00FF00FF00FF00ull;
    const uint64_t kLow = 0x000000FF000000FFull;
    int i = 0;
    for (; i + 2 <= count; i += 2, pixels += 8) {
      uint64_t v;
      memcpy(&v, pixels, 8);
      v = (v & kKeep) | ((v >> 16) & kLow) | ((v & kLow) << 16);
      memcpy(pixels, &v, 8);
    }
    if (i < count) {
      unsigned char t = pixels[0];
      pixels[0] = pixels[2];
      pixels[2] = t;
    }
    return;
  }
  for (int i = 0; i < count; i++, pixels += pixel_bytes) {
    unsigned char t = pixels[0];
    pixels[0] = pixels[2];
    pixels[2] = t;
  }
}

}  // namespace

Image* Image::LoadTga(InputStream stream) {
  if (!stream.IsValid()) return nullptr;
  // The 18-byte header: ID length, colour-map type, image type, colour-map
  // fields and origin (9 bytes), width, height (little-endian),
  // depth, descriptor; then the ID field.
  unsigned char header[18];
  if (stream.ReadData(1, 18, header) != 18) return ImageRefused("TGA header cut short");
  int id_length = header[0];
  int image_type = header[2];
  int width = header[12] | (header[13] << 8);
  int height = header[14] | (header[15] << 8);
  int depth = header[16];
  unsigned char id_field[255];
  if (stream.ReadData(1, id_length, id_field) != id_length)
    return ImageRefused("TGA header cut short");

  // Depths other than whole bytes of 1 to 4 have no pixel format here.
  if (image_type != 2 && image_type != 10)
    return ImageRefused("TGA image type %d is not supported", image_type);
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return ImageRefused("TGA depth %d is not supported", depth);
  if (!IsAcceptableSize(width, height)) return RefuseSize(width, height);
  int pixel_bytes = depth / 8;
  bool swap = pixel_bytes >= 3;
  int row_bytes = width * pixel_bytes;

  if (image_type == 2) {
    // Refuse before allocating when the data cannot be there.
    int length = stream.GetLength();
    if (length >= 0 && static_cast<int64_t>(length) - stream.GetPosition() < static_cast<int64_t>(row_bytes) * height)
      return ImageRefused("TGA pixel data cut short");
    Image* image = NewUnfilled(width, height, depth);
    for (int y = 0; y < height; y++) {
      unsigned char* row = image->GetPixel(0, y);
      if (stream.ReadData(1, row_bytes, row) != row_bytes) {
        delete image;
        return ImageRefused("TGA pixel data cut short");
      }
      if (swap) SwapRedBlue(row, width, pixel_bytes);
    }
    image->PadEdges();
    return image;
  }

  // Even fully compressed, the picture needs one packet header and one pixel
  // per 128 pixels: a file shorter than that is refused before allocating.
  int length = stream.GetLength();
  int64_t packets = (static_cast<int64_t>(width) * height + 127) / 128;
  if (length >= 0 && static_cast<int64_t>(length) - stream.GetPosition() < packets * (1 + pixel_bytes))
    return ImageRefused("TGA run-length data cut short");
  Image* image = NewUnfilled(width, height, depth);
  ImageByteReader reader(&stream);
  int64_t total = static_cast<int64_t>(width) * height;
  int64_t done = 0;
  int x = 0;
  int y = 0;
  unsigned char pixel[4];
  while (done < total) {
    unsigned char packet;
    if (!reader.Byte(&packet)) {
      delete image;
      return ImageRefused("TGA run-length data cut short");
    }
    int count = (packet & 0x7F) + 1;
    if (count > total - done) count = static_cast<int>(total - done);
    bool repeat = (packet & 0x80) != 0;
    if (repeat && !reader.Bytes(pixel, pixel_bytes)) {
      delete image;
      return ImageRefused("TGA run-length data cut short");
    }
    for (int i = 0; i < count; i++) {
      unsigned char* out = image->GetPixel(x, y);
      if (repeat) {
        for (int b = 0; b < pixel_bytes; b++) out[b] = pixel[b];
      } else if (!reader.Bytes(out, pixel_bytes)) {
        delete image;
        return ImageRefused("TGA run-length data cut short");
      }
      if (swap) SwapRedBlue(out, 1, pixel_bytes);
      if (++x == width) {
        x = 0;
        y++;
      }
    }
    done += count;
  }
  image->PadEdges();
  return image;
}
