// Sound files for tests: test signals written with libsndfile, OpenAL Soft's
// file-writing output chosen through an ALSOFT_CONF file, and the written
// audio read back as spans of sound.
#ifndef TESTS_SUPPORT_SOUNDFILES_H
#define TESTS_SUPPORT_SOUNDFILES_H

#include <string>
#include <vector>

// Writes a test signal with libsndfile; format is a libsndfile major|minor
// format such as SF_FORMAT_WAV | SF_FORMAT_PCM_16. With frequency 0 the
// signal is a constant level (amplitude) instead of a sine. False on failure.
bool WriteTestSound(const std::string& path, int format, int rate, int channels, double seconds,
                    double amplitude, double frequency = 440);

// The whole file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// Makes OpenAL Soft in this process write everything it plays to wave_path
// (44.1 kHz stereo 32-bit float, no dither, no limiter). Must run before the
// first OpenAL call; each device opened afterwards rewrites the file, which
// is complete once the device is closed. Returns the configuration's path.
std::string UseWaveOutput(const std::string& wave_path);

// Once per test process, before the first OpenAL call: UseWaveOutput(wave
// path) and every log line kept for CountLogged. Returns true.
bool SetUpSoundTestProcess(const std::string& wave_path);

// A directory of this test process's own for sound files and recordings,
// made on first use and removed when the tests end. A directory that
// cannot be made ends the run.
const std::string& SoundScratchDir();
// Log lines so far that contain text.
size_t CountLogged(const std::string& text);

// Audio read back from a file: interleaved samples.
struct Recording {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;
  bool Read(const std::string& path);
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  // The largest magnitude over all channels of frame i.
  float Level(size_t frame) const;
};

// A stretch of sound: frames [start, end) and its peak level.
struct Span {
  size_t start;
  size_t end;
  float peak;
  double Seconds(int rate) const { return double(end - start) / rate; }
};

// The stretches where the level exceeds threshold; stretches closer than
// join_frames are one.
std::vector<Span> FindSpans(const Recording& recording, float threshold, size_t join_frames);

// Sleeps for the given seconds.
void SleepSeconds(double seconds);

#endif  // TESTS_SUPPORT_SOUNDFILES_H
