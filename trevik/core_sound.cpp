// Sound effects for scripts over the library's sound layer.
#include "trevik/core_sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Orbo/InputStream.h"
#include "trevik/core_lua.h"
#include "trevik/debug.h"

using std::make_pair;

std::map<std::pair<std::string, float>, SoundSample*> sounds;
std::vector<SoundSource> ss;

namespace {

bool audio_available() {
  SoundManager* manager = sound_manager();
  return manager != nullptr && manager->HasDevice();
}

}  // namespace

SoundSample* SSLoad(const std::string& name, float volume) {
  static const char* const kExtensions[] = {".caf", ".ogg", ".wav", ".flac"};
  for (const char* extension : kExtensions) {
    SoundSample* sample = SoundSample::Load(InputStream("data/" + name + extension), false, volume);
    if (sample != nullptr) return sample;
  }
  LOG("Cannot find sound effect %s\n", name.c_str());
  if (!audio_available()) return nullptr;
  CHECK(0);
  return nullptr;
}

SoundSource SoundCore(const std::string& sname, float volume, bool loop) {
  // A NaN key would break the cache's ordering.
  if (!std::isfinite(volume)) throw std::invalid_argument("the volume is not a finite number");
  float vol = std::ceil(16 * volume) * 0.0625f;
  ss.erase(std::remove_if(ss.begin(), ss.end(),
                          [](SoundSource& source) {
                            if (!source.IsStopped()) return false;
                            source.Stop();
                            return true;
                          }),
           ss.end());
  SoundSample*& entry = sounds[make_pair(sname, vol)];
  if (entry == nullptr) entry = SSLoad(sname, vol);
  if (entry == nullptr) {
    if (!audio_available()) return SoundSource();
    meltdown();
    CHECK(sounds[make_pair(sname, vol)]);
  }
  return entry->Play(loop, false);
}

void PlaySound_Core(const std::string& name, float volume) {
  ss.push_back(SoundCore(name, volume, false));
}

SoundSource ControlSound_Core(const std::string& name, float volume, bool loop) {
  return SoundCore(name, volume, loop);
}

void clean_up_sounds() {
  for (SoundSource& source : ss) source.Stop();
  ss.clear();
  for (auto& entry : sounds) delete entry.second;
  sounds.clear();
}
