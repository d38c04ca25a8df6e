// What games do with sounds, heard through OpenAL Soft's wave file output:
// volume steps sharing one decode, long sounds streamed with a seamless
// loop, and the handle's controls (pause and resume, volume, pitch, seek and
// tell, pan, stop everything), on sounds decoded whole and streamed alike,
// and streams that go on after the device is reopened.
#include <malloc.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orbo/InputStream.h"
#include "Orbo/Sound.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/WaveOutputTest.h"

namespace {

const int kRate = WaveOutputTest::kWaveRate;

// Waits (thinking) until the source plays or a second has gone; a streamed
// sound starts once the worker has decoded its first chunk.
void WaitUntilHeard(SoundManager& manager, const SoundSource& source) {
  double end = SteadySeconds() + 1;
  while (SteadySeconds() < end) {
    manager.Think();
    if (source.Tell() > 0) return;
    SleepSeconds(0.002);
  }
}

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The largest magnitude of one channel over frames [from, to).
float ChannelPeak(const Recording& r, int channel, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < to && i < r.Frames(); ++i)
    peak = std::max(peak, std::fabs(r.samples[i * r.channels + channel]));
  return peak;
}

using SoundControlTest = WaveOutputTest;

TEST_F(SoundControlTest, VolumeStepsShareOneDecodeAndPlayAtTheirLevels) {
  std::unique_ptr<SoundSample> full(MakeSound("step.wav", 0.2, 0.4, 440, false));
  ASSERT_TRUE(full);
  int loads = manager_->GetLoadCount();
  std::unique_ptr<SoundSample> quarter(full->WithVolume(0.25f));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(manager_->GetLoadCount(), loads);
  EXPECT_EQ(quarter->GetFrameCount(), full->GetFrameCount());
  EXPECT_EQ(quarter->GetVolume(), 0.25f);
  full->Play(false, false);
  Pump(*manager_, 0.3);
  // The shared audio outlives the sample it was loaded as.
  full.reset();
  SoundSource source = quarter->Play(false, false);
  EXPECT_FALSE(source.IsStopped());
  Pump(*manager_, 0.3);
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].Seconds(kRate), 0.2, 0.002);
  EXPECT_NEAR(spans[1].Seconds(kRate), 0.2, 0.002);
  EXPECT_NEAR(spans[1].peak / spans[0].peak, 0.25, 0.01);
}

// A 60-second file streams: loading it reads the header only, and playing
// it holds about what a 1-second sound does.
TEST_F(SoundControlTest, LongSoundsStreamInLittleMemory) {
  ASSERT_TRUE(
      WriteTestSound(Path("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, 1, 0.3));
  ASSERT_TRUE(
      WriteTestSound(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, 60, 0.3));
  auto heap_while_playing = [&](const std::string& name, bool* streamed) {
    size_t before = HeapInUse();
    std::unique_ptr<SoundSample> sample(SoundSample::Load(InputStream(Path(name)), false, 1));
    EXPECT_TRUE(sample);
    if (!sample) return size_t(0);
    *streamed = sample->IsStreamed();
    SoundSource source = sample->Play(true, false);
    Pump(*manager_, 0.4);
    EXPECT_TRUE(source.IsPlaying());
    size_t during = HeapInUse();
    source.Stop();
    return during > before ? during - before : 0;
  };
  bool short_streamed = true, long_streamed = false;
  size_t short_heap = heap_while_playing("short.wav", &short_streamed);
  size_t long_heap = heap_while_playing("long.wav", &long_streamed);
  EXPECT_FALSE(short_streamed);
  EXPECT_TRUE(long_streamed);
  EXPECT_LT(long_heap, short_heap + (2 << 20));
  std::unique_ptr<SoundSample> again(SoundSample::Load(InputStream(Path("long.wav")), false, 1));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetFrameCount(), 60 * kRate);
}

// An 11-second sine of a whole number of periods, looped across its end:
// the recording is one unbroken sine, without a gap or a step at the seam.
TEST_F(SoundControlTest, AStreamedLoopHasNoSeam) {
  std::unique_ptr<SoundSample> sine(MakeSound("seam.wav", 11, 0.3, 441, false));
  ASSERT_TRUE(sine);
  ASSERT_TRUE(sine->IsStreamed());
  SoundSource loop = sine->Play(true, true);
  loop.Seek(10.8);
  EXPECT_NEAR(loop.Tell(), 10.8, 1.0 / kRate);
  loop.Play();
  Pump(*manager_, 0.6);
  double tell = loop.Tell();
  EXPECT_GT(tell, 0.1);
  EXPECT_LT(tell, 0.6);
  loop.Stop();
  Pump(*manager_, 0.1);
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 10);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_GT(spans[0].Seconds(kRate), 0.45);
  // Sample to sample, a sine of peak p at 441 Hz moves at most p * 2 pi
  // 441 / 44100; a dropped or repeated stretch would jump further.
  double most = 0;
  for (size_t i = spans[0].start + 8; i + 8 < spans[0].end; ++i)
    most = std::max(most, double(std::fabs(heard.Level(i + 1) - heard.Level(i))));
  double smooth = spans[0].peak * 2 * M_PI * 441 / kRate;
  EXPECT_LT(most, smooth * 1.2);
}

// The handle's controls on a sound decoded whole and on a streamed one.
class SoundKindTest : public SoundControlTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool streamed() const { return GetParam(); }
};

TEST_P(SoundKindTest, PauseThenResumeContinuesWhereItPaused) {
  std::unique_ptr<SoundSample> tone(MakeSound("pause.wav", 0.6, 0.3, 440, streamed()));
  ASSERT_TRUE(tone);
  SoundSource source = tone->Play(false, false);
  WaitUntilHeard(*manager_, source);
  Pump(*manager_, 0.2);
  source.Pause();
  double paused_at = SteadySeconds();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_TRUE(source.IsPaused());
  double where = source.Tell();
  EXPECT_GT(where, 0.1);
  Pump(*manager_, 0.3);
  EXPECT_EQ(source.Tell(), where);
  source.Play();
  double gap = SteadySeconds() - paused_at;
  EXPECT_TRUE(source.IsPlaying());
  Pump(*manager_, 0.7);
  EXPECT_TRUE(source.IsStopped());
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].Seconds(kRate), where, 0.03);
  EXPECT_NEAR(spans[0].Seconds(kRate) + spans[1].Seconds(kRate), 0.6, 0.01);
  EXPECT_NEAR(double(spans[1].start - spans[0].end) / kRate, gap, 0.05);
}

TEST_P(SoundKindTest, SetVolumeChangesTheLevelFromThatPoint) {
  std::unique_ptr<SoundSample> level(MakeSound("level.wav", 2, 0.2, 0, streamed()));
  ASSERT_TRUE(level);
  SoundSource source = level->Play(true, false);
  WaitUntilHeard(*manager_, source);
  Pump(*manager_, 0.3);
  source.SetVolume(0.25f);
  Pump(*manager_, 0.3);
  source.SetVolume(7);  // clamped to 1
  Pump(*manager_, 0.3);
  source.Stop();
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 1u);
  const size_t tenth = kRate / 10;
  float first = ChannelPeak(heard, 0, spans[0].start + tenth / 2, spans[0].start + 2 * tenth);
  float middle = ChannelPeak(heard, 0, spans[0].start + 4 * tenth, spans[0].start + 5 * tenth);
  float last = ChannelPeak(heard, 0, spans[0].end - 2 * tenth, spans[0].end - tenth / 2);
  EXPECT_NEAR(middle / first, 0.25, 0.01);
  EXPECT_NEAR(last / first, 1, 0.01);
}

TEST_P(SoundKindTest, PitchTwoHalvesTheLength) {
  std::unique_ptr<SoundSample> tone(MakeSound("pitch.wav", 0.5, 0.3, 440, streamed()));
  ASSERT_TRUE(tone);
  SoundSource source = tone->Play(false, true);
  source.SetPitch(2);
  source.Play();
  Pump(*manager_, 0.6);
  EXPECT_TRUE(source.IsStopped());
  SoundSource slow = tone->Play(false, true);
  slow.SetPitch(0.1f);  // clamped to 0.5
  slow.Play();
  Pump(*manager_, 1.2);
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].Seconds(kRate), 0.25, 0.005);
  EXPECT_NEAR(spans[1].Seconds(kRate), 1.0, 0.01);
}

TEST_P(SoundKindTest, SeekAndTellAgree) {
  std::unique_ptr<SoundSample> tone(MakeSound("seek.wav", 2, 0.3, 440, streamed()));
  ASSERT_TRUE(tone);
  SoundSource source = tone->Play(false, true);
  EXPECT_EQ(source.Tell(), 0);
  source.Seek(0.5);
  EXPECT_NEAR(source.Tell(), 0.5, 1.0 / kRate);
  source.Seek(-3);
  EXPECT_EQ(source.Tell(), 0);
  source.Seek(0.5);
  source.Play();
  WaitUntilHeard(*manager_, source);
  Pump(*manager_, 0.3);
  double tell = source.Tell();
  EXPECT_GT(tell, 0.75);
  EXPECT_LT(tell, 1.0);
  Pump(*manager_, 1.5);
  EXPECT_TRUE(source.IsStopped());
  // Beyond the end is the end: a loop stands there, a one-shot ends.
  SoundSource loop = tone->Play(true, true);
  loop.Seek(1e12);
  EXPECT_NEAR(loop.Tell(), 2.0, 2.0 / kRate);
  loop.Stop();
  SoundSource once = tone->Play(false, false);
  WaitUntilHeard(*manager_, once);
  once.Seek(100);
  Pump(*manager_, 0.2);
  EXPECT_TRUE(once.IsStopped());
  // A stale handle controls nothing and tells 0.
  once.Seek(1);
  once.SetVolume(1);
  once.SetPitch(1);
  once.SetLooping(true);
  once.SetPan(1);
  once.Pause();
  once.Play();
  EXPECT_EQ(once.Tell(), 0);
  EXPECT_FALSE(once.IsPlaying());
  EXPECT_EQ(manager_->CountBusySources(), 0);
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_GE(spans.size(), 1u);
  EXPECT_NEAR(spans[0].Seconds(kRate), 1.5, 0.01);
}

// Setting a one-shot looping makes it go round; clearing it lets it end
// (a streamed one after what was already decoded, about a second).
TEST_P(SoundKindTest, LoopingCanBeSwitched) {
  std::unique_ptr<SoundSample> tone(MakeSound("switch.wav", 0.3, 0.3, 440, streamed()));
  ASSERT_TRUE(tone);
  SoundSource source = tone->Play(false, false);
  source.SetLooping(true);
  Pump(*manager_, 0.8);
  EXPECT_TRUE(source.IsPlaying());
  source.SetLooping(false);
  Pump(*manager_, 2.0);
  EXPECT_TRUE(source.IsStopped());
}

INSTANTIATE_TEST_SUITE_P(WholeAndStreamed, SoundKindTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Streamed" : "Whole");
                         });

TEST_F(SoundControlTest, StopAllStopsOneShotsLoopsAndStreams) {
  std::unique_ptr<SoundSample> beep(MakeSound("beep.wav", 1, 0.2, 440, false));
  std::unique_ptr<SoundSample> music(MakeSound("music.wav", 12, 0.2, 330, false));
  ASSERT_TRUE(beep && music);
  ASSERT_TRUE(music->IsStreamed());
  SoundSource sources[] = {beep->Play(false, false), beep->Play(true, false),
                           music->Play(true, false), music->Play(false, true)};
  WaitUntilHeard(*manager_, sources[2]);
  Pump(*manager_, 0.2);
  double stopped_after = SteadySeconds();
  manager_->StopAllSources();
  for (const SoundSource& source : sources) {
    EXPECT_TRUE(source.IsStopped());
    EXPECT_FALSE(source.IsPlaying());
  }
  EXPECT_EQ(manager_->CountBusySources(), 0);
  Pump(*manager_, 0.3);
  (void)stopped_after;
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_LT(spans[0].Seconds(kRate), 0.6);
}

TEST_F(SoundControlTest, PanPlacesMonoSounds) {
  std::unique_ptr<SoundSample> tone(MakeSound("pan.wav", 0.2, 0.3, 440, false));
  ASSERT_TRUE(tone);
  for (float pan : {-1.0f, 1.0f, 0.0f}) {
    SoundSource source = tone->Play(false, true);
    source.SetPan(pan);
    source.Play();
    Pump(*manager_, 0.3);
  }
  Recording heard = Finish();
  ASSERT_EQ(heard.channels, 2);
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 3u);
  float left[3], right[3];
  for (int i = 0; i < 3; ++i) {
    left[i] = ChannelPeak(heard, 0, spans[i].start, spans[i].end);
    right[i] = ChannelPeak(heard, 1, spans[i].start, spans[i].end);
  }
  EXPECT_GT(left[0], 3 * right[0]);
  EXPECT_GT(right[1], 3 * left[1]);
  EXPECT_NEAR(left[2] / right[2], 1, 0.01);
}

// The wave output fails its writes (a file size limit), which OpenAL Soft
// reports as a disconnect: the reopened device goes on with the streamed
// music from about where it was, under the same handle.
TEST_F(SoundControlTest, StreamsGoOnAfterTheDeviceIsReopened) {
  std::unique_ptr<SoundSample> music(MakeSound("music.wav", 12, 0.3, 330, false));
  ASSERT_TRUE(music && music->IsStreamed());
  SoundSource source = music->Play(true, false);
  WaitUntilHeard(*manager_, source);
  Pump(*manager_, 0.3);
  FailWritesUntilReopened();
  ASSERT_GE(manager_->GetReopenCount(), 1);
  Pump(*manager_, 1.2);
  ASSERT_TRUE(manager_->HasDevice());
  EXPECT_FALSE(source.IsStopped());
  double resumed = source.Tell();
  EXPECT_GT(resumed, 0.3);
  Pump(*manager_, 0.3);
  EXPECT_GT(source.Tell(), resumed + 0.2);
  EXPECT_TRUE(source.IsPlaying());
  source.Stop();
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_FALSE(spans.empty());
}

}  // namespace
