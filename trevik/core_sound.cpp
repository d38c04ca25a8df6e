// Sound effects for scripts over the library's sound layer: the cache by
// name and volume step, the file lookup, and the script functions on
// handles and on every sound at once.
#include "trevik/core_sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Orbo/InputStream.h"
#include "trevik/core_lua.h"
#include "trevik/debug.h"

using std::make_pair;

SoundSample* SSLoad(const std::string& name, float volume) {
  // Every volume step of a name shares the audio of the first one loaded.
  auto it = sounds.lower_bound(make_pair(name, -HUGE_VALF));
  for (; it != sounds.end() && it->first.first == name; ++it) {
    if (it->second != nullptr) return it->second->WithVolume(volume);
  }
  static const char* const kExtensions[] = {".caf", ".ogg", ".wav", ".flac"};
  bool exists = false;
  for (const char* extension : kExtensions) {
    std::string path = "data/" + name + extension;
    InputStream stream(path);
    exists = exists || stream.IsValid();
    SoundSample* sample = SoundSample::Load(stream, false, volume, path);
    if (sample != nullptr) return sample;
  }
  // A file that is there but refused was logged with its name and reason (or
  // there is no device): the request plays nothing and the game goes on.
  if (exists) return nullptr;
  LOG("Cannot find sound effect %s\n", name.c_str());
  SCRIPT_CHECK(0);
  return nullptr;
}

namespace {

void RequireFinite(double value, const char* what) {
  if (!std::isfinite(value))
    throw std::invalid_argument(std::string(what) + " is not a finite number");
}

}  // namespace

SoundSource SoundCore(const std::string& sname, float volume, bool loop) {
  // A NaN key would break the cache's ordering.
  RequireFinite(volume, "the volume");
  // Clamped first, so that the cache has at most 17 steps per name.
  float vol = std::ceil(16 * std::min(1.0f, std::max(0.0f, volume))) * 0.0625f;
  ss.erase(std::remove_if(ss.begin(), ss.end(),
                          [](SoundSource& source) {
                            if (!source.IsStopped()) return false;
                            source.Stop();
                            return true;
                          }),
           ss.end());
  SoundSample*& entry = sounds[make_pair(sname, vol)];
  if (entry == nullptr) entry = SSLoad(sname, vol);
  if (entry == nullptr) return SoundSource();
  return entry->Play(loop, false);
}

void PlaySound_Core(const std::string& name, float volume) {
  ss.push_back(SoundCore(name, volume, false));
}

SoundSource ControlSound_Core(const std::string& name, float volume, bool loop) {
  return SoundCore(name, volume, loop);
}

void Sound_SetVolume(SoundSource& source, double volume) {
  RequireFinite(volume, "the volume");
  source.SetVolume(static_cast<float>(volume));
}

void Sound_SetPitch(SoundSource& source, double pitch) {
  RequireFinite(pitch, "the pitch");
  source.SetPitch(static_cast<float>(pitch));
}

void Sound_Seek(SoundSource& source, double seconds) {
  RequireFinite(seconds, "the time");
  source.Seek(seconds);
}

void Sound_SetPan(SoundSource& source, double pan) {
  RequireFinite(pan, "the pan");
  source.SetPan(static_cast<float>(pan));
}

void StopAllSounds() {
  if (sound_manager() != nullptr) sound_manager()->StopAllSources();
  ss.clear();
}

void PauseAllSounds() {
  if (sound_manager() != nullptr) sound_manager()->PauseAllSources();
}

void ResumeAllSounds() {
  if (sound_manager() != nullptr) sound_manager()->PlayAllSources();
}

void SetMasterVolume(double volume) {
  RequireFinite(volume, "the volume");
  if (sound_manager() != nullptr) sound_manager()->SetVolume(static_cast<float>(volume));
}

double GetMasterVolume() { return sound_manager() != nullptr ? sound_manager()->GetVolume() : 1.0; }

void clean_up_sounds() {
  for (SoundSource& source : ss) source.Stop();
  ss.clear();
  for (auto& entry : sounds) delete entry.second;
  sounds.clear();
}
