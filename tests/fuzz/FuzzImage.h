// Shared body of the image decoder fuzz targets: the input becomes a memory
// stream handed to one decoder. Fatal read errors (the TGA decoder's cut
// headers) are turned into an exception so that the run goes on.
#ifndef QUORVEX_TESTS_FUZZ_FUZZIMAGE_H
#define QUORVEX_TESTS_FUZZ_FUZZIMAGE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Orbo/Image.h"

struct FuzzFatalError {};

inline void FuzzDecode(Image* (*decoder)(InputStream), const uint8_t* data, size_t size) {
  static bool installed = [] {
    SetFatalErrorHandler([](const std::string&) { throw FuzzFatalError(); }, false);
    return true;
  }();
  (void)installed;
  void* copy = malloc(size > 0 ? size : 1);
  if (size > 0) memcpy(copy, data, size);
  InputStream stream = InputStream::FromMemory(copy, static_cast<int>(size), true);
  try {
    Image* image = decoder(stream);
    if (image != nullptr) {
      // Touch the whole storage so that a short allocation shows.
      volatile unsigned sum = 0;
      size_t bytes = static_cast<size_t>(image->GetInternalWidth()) * image->GetInternalHeight() * image->GetBpp() / 8;
      for (size_t i = 0; i < bytes; i += 64) sum = sum + image->GetData()[i];
      delete image;
    }
  } catch (const FuzzFatalError&) {
  }
}

#endif  // QUORVEX_TESTS_FUZZ_FUZZIMAGE_H
