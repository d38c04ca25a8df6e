// libFuzzer target: Image::LoadPng on arbitrary bytes.
#include "tests/fuzz/FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDecode(Image::LoadPng, data, size);
  return 0;
}
