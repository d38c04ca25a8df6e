// The fixture of the sound layer's tests: a SoundManager whose device is
// OpenAL Soft's wave file output, test sounds written and loaded in one
// call, and what the device wrote read back once it is closed.
#ifndef TESTS_SUPPORT_WAVEOUTPUTTEST_H
#define TESTS_SUPPORT_WAVEOUTPUTTEST_H

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Orbo/Sound.h"
#include "tests/support/SoundFiles.h"

// The steady clock, in seconds.
double SteadySeconds();

// Calls manager.Think every 5 ms for the given seconds.
void Pump(SoundManager& manager, double seconds);

class WaveOutputTest : public ::testing::Test {
 public:
  // The wave output's rate (see UseWaveOutput).
  static constexpr int kWaveRate = 44100;
  // Where the device writes.
  static std::string WavePath();

 protected:
  // Sets the process up for the wave output once, then opens a manager;
  // skips the test when its device does not open.
  void SetUp() override;
  void TearDown() override;

  // A file of the scratch directory.
  std::string Path(const std::string& name) const;

  // A mono 16-bit WAV test sound of kWaveRate (a constant level with
  // frequency 0), written as name and loaded at volume.
  SoundSample* MakeSound(const std::string& name, double seconds, double amplitude,
                         double frequency, bool streamed, float volume = 1.0f);

  // Makes the wave output's writes fail (a file size limit), which OpenAL
  // Soft reports as a disconnect, while thinking until the manager has
  // reopened the device or 5 seconds have gone; then lifts the limit.
  void FailWritesUntilReopened();

  // Closes the device and reads what it wrote.
  Recording Finish();

  std::unique_ptr<SoundManager> manager_;
};

#endif  // TESTS_SUPPORT_WAVEOUTPUTTEST_H
