// The sound tests' fixture over OpenAL Soft's wave file output.
#include "tests/support/WaveOutputTest.h"

#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <chrono>

#include "Orbo/InputStream.h"

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pump(SoundManager& manager, double seconds) {
  double end = SteadySeconds() + seconds;
  // Thinks at least once for any positive duration; zero or a negative duration returns without
  // thinking.
  while (SteadySeconds() < end) {
    manager.Think();
    SleepSeconds(0.005);
  }
}

void WaveOutputTest::SetUp() {
  // On failure the assertion returns from SetUp before any manager is made.
  ASSERT_TRUE(SetUpSoundTestProcess(WavePath()));
  manager_.reset(new SoundManager);
  if (!manager_->HasDevice()) GTEST_SKIP() << "OpenAL Soft's wave output did not open";
}

void WaveOutputTest::TearDown() { manager_.reset(); }

std::string WaveOutputTest::WavePath() { return SoundScratchDir() + "/out.wav"; }

std::string WaveOutputTest::Path(const std::string& name) const {
  return SoundScratchDir() + "/" + name;
}

SoundSample* WaveOutputTest::MakeSound(const std::string& name, double seconds, double amplitude,
                                       double frequency, bool streamed, float volume) {
  EXPECT_TRUE(WriteTestSound(Path(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kWaveRate, 1, seconds,
                             amplitude, frequency));
  // Written as mono at kWaveRate, then loaded back from that same file.
  return SoundSample::Load(InputStream(Path(name)), streamed, volume);
}

void WaveOutputTest::FailWritesUntilReopened() {
  // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
  sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  // 32 << 10 = 32768 bytes; writes that would take a file past that size fail.
  limit.rlim_cur = 32 << 10;
  setrlimit(RLIMIT_FSIZE, &limit);
  double give_up = SteadySeconds() + 5;
  while (manager_->GetReopenCount() == 0 && SteadySeconds() < give_up) Pump(*manager_, 0.02);
  // The old limit and handler come back whether or not the device was reopened.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
}

Recording WaveOutputTest::Finish() {
  // Destroying the manager closes the device, which completes the wave file before it is read.
  manager_.reset();
  Recording recording;
  EXPECT_TRUE(recording.Read(WavePath()));
  EXPECT_EQ(recording.rate, kWaveRate);
  return recording;
}
