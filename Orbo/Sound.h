// Sound: placeholder until the sound library arrives.
//
// The system object owns one SoundManager and calls Think once per frame.
// Loading and playing sounds (OpenAL and libsndfile) come in a later change;
// until then the manager does nothing.
#ifndef ORBO_SOUND_H
#define ORBO_SOUND_H

class SoundManager {
 public:
  SoundManager() {}
  ~SoundManager() {}
  // Per-frame work; nothing to do yet.
  void Think() {}
};

// The system's sound manager (null before System::Init).
SoundManager* sound_manager();

#endif  // ORBO_SOUND_H
