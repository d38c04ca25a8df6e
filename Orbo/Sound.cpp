// Sound: placeholder until the sound library arrives (see Sound.h).
#include "Orbo/Sound.h"

#include "Orbo/System.h"

SoundManager* sound_manager() { return system() ? system()->GetSoundManager() : nullptr; }
