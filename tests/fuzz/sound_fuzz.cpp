// libFuzzer target: SoundSample::Load on arbitrary bytes, loaded as it
// chooses (whole, or streamed when the header claims a long sound) and
// streamed, each sample played: a streamed one is decoded by the worker
// thread for a few frames, sought to its middle and decoded again, with its
// position read and its looping switched off. OpenAL Soft mixes into its
// null output, so the run needs no sound card.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Orbo/InputStream.h"
#include "Orbo/Sound.h"

namespace {

InputStream Copy(const uint8_t* data, size_t size) {
  void* copy = malloc(size > 0 ? size : 1);
  if (size > 0) memcpy(copy, data, size);
  return InputStream::FromMemory(copy, static_cast<int>(size), true);
}

}  // namespace

// libsndfile 1.2.0 leaks libvorbis' stream header on some malformed Ogg
// files it refuses (the handle is never given to us, so nothing of ours can
// free it); such leaks are not this loader's and must not end the run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbis.so\nleak:libogg.so\nleak:libsndfile.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  static SoundManager manager;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool streamed : {false, true}) {
    SoundSample* sample = SoundSample::Load(Copy(data, size), streamed, 1.0f);
    if (sample == nullptr) continue;
    SoundSource source = sample->Play(true, false);
    sound_manager()->Think();
    if (sample->IsStreamed()) {
      for (int frame = 0; frame < 3; ++frame) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        sound_manager()->Think();
      }
      int64_t frames = sample->GetFrameCount();
      source.Seek(frames > 0 ? 0.5 * frames / sample->GetSampleRate() : 1.0);
      source.SetLooping(false);
      for (int frame = 0; frame < 2; ++frame) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        sound_manager()->Think();
        source.Tell();
      }
    }
    source.Stop();
    delete sample;
  }
  return 0;
}
