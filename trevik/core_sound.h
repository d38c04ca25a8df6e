// Sound effects for scripts: sounds found by name under "data/", one loaded
// sample per name and volume step, a new source for every request, and the
// one-shot sources kept until they have finished.
#ifndef TREVIK_CORE_SOUND_H
#define TREVIK_CORE_SOUND_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Orbo/Sound.h"

// The sample cache, keyed by name and quantised volume. An entry may hold
// null (a load that failed without a device; tried again next time).
extern std::map<std::pair<std::string, float>, SoundSample*> sounds;
// The one-shot sources started by PlaySound_Core and not yet swept.
extern std::vector<SoundSource> ss;

// Starts name at volume: the volume is quantised up to sixteenths, finished
// one-shots are swept from ss, the sample is taken from the cache or loaded.
// Without a device a sound that cannot be loaded gives an empty source; with
// one the program ends through the engine check. A volume that is not a
// finite number throws std::invalid_argument (a Lua error for the scripts).
SoundSource SoundCore(const std::string& sname, float volume, bool loop);

// The script function "PlaySound_Core": a one-shot sound, kept in ss.
void PlaySound_Core(const std::string& name, float volume);

// The script function "ControlSound_Core": a sound whose handle the script
// keeps (Lua class "SourceSource_Make", method Stop); looping when loop is set.
SoundSource ControlSound_Core(const std::string& name, float volume, bool loop);

// Loads "data/" + name + ".caf", ".ogg", ".wav" or ".flac", the first that
// decodes, at volume. None: logs "Cannot find sound effect %s\n", then null
// without a device, the engine check "0" with one.
SoundSample* SSLoad(const std::string& name, float volume);

// At shutdown: stops the one-shots and deletes every cached sample.
void clean_up_sounds();

#endif  // TREVIK_CORE_SOUND_H
