// Sound effects for scripts: sounds found by name under "data/", one sample
// per name and volume step (the steps of a name share one decoded copy), a
// new source for every request, the one-shot sources kept until they have
// finished, and what scripts do with handles and with all sounds at once.
#ifndef TREVIK_CORE_SOUND_H
#define TREVIK_CORE_SOUND_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Orbo/Sound.h"

// The sample cache, keyed by name and quantised volume. An entry may hold
// null (a load that failed without a device; tried again next time). Part
// of the engine's state (trevik/core_state.h).
extern std::map<std::pair<std::string, float>, SoundSample*>& sounds;
// The one-shot sources started by PlaySound_Core and not yet swept (the
// engine state's one_shots).
extern std::vector<SoundSource>& ss;

// Starts name at volume: the volume is clamped to 0..1 and quantised up to
// sixteenths, finished one-shots are swept from ss, the sample is taken from
// the cache or loaded. A sound that is refused (or without a device) gives
// an empty source; a missing one ends the program in SSLoad. A volume that
// is not a finite number throws std::invalid_argument (a Lua error for the
// scripts).
SoundSource SoundCore(const std::string& sname, float volume, bool loop);

// The script function "PlaySound_Core": a one-shot sound, kept in ss.
void PlaySound_Core(const std::string& name, float volume);

// The script function "ControlSound_Core": a sound whose handle the script
// keeps (Lua class "SourceSource_Make"); looping when loop is set.
SoundSource ControlSound_Core(const std::string& name, float volume, bool loop);

// The handle's methods that take numbers: not finite throws
// std::invalid_argument; out of range is clamped (volume 0..1, pitch 0.5..2,
// pan -1..1, time from 0 to the end).
void Sound_SetVolume(SoundSource& source, double volume);
void Sound_SetPitch(SoundSource& source, double pitch);
void Sound_Seek(SoundSource& source, double seconds);
void Sound_SetPan(SoundSource& source, double pan);

// The script functions of the same names: every sound at once, and the
// master volume (0..1; not finite throws std::invalid_argument).
void StopAllSounds();
void PauseAllSounds();
void ResumeAllSounds();
void SetMasterVolume(double volume);
double GetMasterVolume();

// The sample of name at volume. Another volume step of name already loaded
// gives a sample sharing its audio. Otherwise loads "data/" + name + ".caf",
// ".ogg", ".wav" or ".flac", the first that decodes. Files that exist but
// are refused (each logged with its name and reason), or no device: null.
// No file of the four kinds: logs "Cannot find sound effect %s\n" and ends
// the program through the engine check "0", with or without a device.
SoundSample* SSLoad(const std::string& name, float volume);

// At shutdown: stops the one-shots and deletes every cached sample.
void clean_up_sounds();

#endif  // TREVIK_CORE_SOUND_H
