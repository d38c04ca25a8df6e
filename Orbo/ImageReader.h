// Buffered byte reader for the image decoders' byte-at-a-time formats
// (run-length BMP and TGA, GIF). Internal to the decoders.
#ifndef ORBO_IMAGEREADER_H
#define ORBO_IMAGEREADER_H

#include <cstring>

#include "Orbo/InputStream.h"

class Image;

// Records why a decoder gives up on its data (printf-style, one short
// phrase such as "cut short in the pixel data") and returns null, so that a
// decoder can end with `return ImageRefused(...)`. Image::Load logs the
// reason with the stream's name.
Image* ImageRefused(const char* format, ...) __attribute__((format(printf, 1, 2)));

class ImageByteReader {
 public:
  explicit ImageByteReader(InputStream* stream) : stream_(stream), next_(0), end_(0) {}

  // Reads one byte; false at the end of the data.
  bool Byte(unsigned char* out) {
    if (next_ == end_ && !Fill()) return false;
    *out = buffer_[next_++];
    return true;
  }

  // Reads count bytes; false when fewer are left.
  bool Bytes(void* out, int count) {
    unsigned char* dest = static_cast<unsigned char*>(out);
    while (count > 0) {
      if (next_ == end_ && !Fill()) return false;
      int n = end_ - next_ < count ? end_ - next_ : count;
      memcpy(dest, buffer_ + next_, static_cast<size_t>(n));
      dest += n;
      next_ += n;
      count -= n;
    }
    return true;
  }

  // Skips count bytes; false when fewer are left.
  bool Skip(int count) {
    while (count > 0) {
      if (next_ == end_ && !Fill()) return false;
      int n = end_ - next_ < count ? end_ - next_ : count;
      next_ += n;
      count -= n;
    }
    return true;
  }

  // Stream position of the next byte this reader will give.
  int Position() const { return stream_->GetPosition() - (end_ - next_); }

 private:
  bool Fill() {
    next_ = 0;
    end_ = stream_->ReadData(1, kBufferSize, buffer_);
    return end_ > 0;
  }

  static const int kBufferSize = 4096;
  InputStream* stream_;
  unsigned char buffer_[kBufferSize];
  int next_;
  int end_;
};

#endif  // ORBO_IMAGEREADER_H
