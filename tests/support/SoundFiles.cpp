// Test signals, the wave output of OpenAL Soft and reading it back.
#include "tests/support/SoundFiles.h"

#include "Orbo/Base.h"

#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

bool WriteTestSound(const std::string& path, int format, int rate, int channels, double seconds,
                    double amplitude, double frequency) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // Rounded to nearest: 0.1 s at 44100 Hz gives 4410 frames.
  sf_count_t frames = static_cast<sf_count_t>(seconds * rate + 0.5);
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (sf_count_t i = 0; i < frames; ++i) {
    double value = frequency > 0 ? amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)
                                 : amplitude;
    // The same value goes into every channel of the interleaved frame.
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = float(value);
  }
  // The file is closed even when the write fell short; either failure returns false.
  bool ok = sf_writef_float(file, data.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {
class RemoveSoundScratchDir : public ::testing::Environment {
  // Registered during static initialisation, so this runs once, after all the tests of the run.
  void TearDown() override { std::filesystem::remove_all(SoundScratchDir()); }
};
::testing::Environment* const kRemoveSoundScratchDir =
    ::testing::AddGlobalTestEnvironment(new RemoveSoundScratchDir);
}  // namespace

const std::string& SoundScratchDir() {
  // A function-local static, made on the first call only; mkdtemp replaces the X characters in
  // place with a name no other directory has.
  static const std::string dir = [] {
    char pattern[] = "/tmp/quorvex_sound_XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      // The run ends here rather than going on without a directory.
      std::abort();
    }
    return std::string(pattern);
  }();
  return dir;
}

std::string UseWaveOutput(const std::string& wave_path) {
  std::string conf = wave_path + ".conf";
  std::ofstream out(conf);
  out << "[general]\n"
         "drivers = wave\n"
         "channels = stereo\n"
         "sample-type = float32\n"
         "frequency = 44100\n"
         "period_size = 256\n"
         "periods = 4\n"
         "hrtf = false\n"
         "dither = false\n"
         "output-limiter = false\n"
         "[wave]\n"
         "file = "
      << wave_path << "\n";
  out.close();
  // ALSOFT_DRIVERS is removed so that a value set earlier, such as TestHome's "none", does not
  // stand in for this file's drivers line.
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  unsetenv("ALSOFT_DRIVERS");
  return conf;
}

namespace {
std::vector<std::string>& logged() {
  // Kept apart from LogCapture's lines and filled only once SetUpSoundTestProcess has run.
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

bool SetUpSoundTestProcess(const std::string& wave_path) {
  // The static's initialiser runs once per process, so later calls, even with another path, return
  // true without redirecting anything.
  static const bool done = [&] {
    UseWaveOutput(wave_path);
    LogToFunction([](const std::string& line) { logged().push_back(line); }, false);
    return true;
  }();
  return done;
}

size_t CountLogged(const std::string& text) {
  size_t n = 0;
  // A line counts once however often it contains text; an empty text matches every line.
  for (const std::string& line : logged()) n += line.find(text) != std::string::npos;
  return n;
}

bool Recording::Read(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  rate = info.samplerate;
  channels = info.channels;
  // Sized for the frame count the header reports, then cut down to the frames actually read.
  samples.assign(static_cast<size_t>(info.frames) * info.channels, 0.0f);
  sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
  samples.resize(static_cast<size_t>(got) * info.channels);
  sf_close(file);
  return true;
}

float Recording::Level(size_t frame) const {
  float level = 0;
  for (int c = 0; c < channels; ++c)
    level = std::max(level, std::fabs(samples[frame * channels + c]));
  return level;
}

std::vector<Span> FindSpans(const Recording& recording, float threshold, size_t join_frames) {
  std::vector<Span> spans;
  for (size_t i = 0; i < recording.Frames(); ++i) {
    float level = recording.Level(i);
    // Only levels strictly above threshold count; a level equal to it is treated as quiet.
    if (level <= threshold) continue;
    // i - end is the number of quiet frames since the span's last loud one: with join_frames 2 and
    // loud frames 0 and 3, the span [0, 1) meets 3 - 1 = 2 and grows to [0, 4).
    if (!spans.empty() && i - spans.back().end <= join_frames) {
      spans.back().end = i + 1;
      spans.back().peak = std::max(spans.back().peak, level);
    } else {
      // A new span starts at i, with that frame's level as its peak.
      spans.push_back({i, i + 1, level});
    }
  }
  return spans;
}

void SleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
