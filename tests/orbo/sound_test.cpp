// The sound layer heard through OpenAL Soft's wave file output: lengths and
// levels of what was played, looping, pausing, the source pool and its
// stealing rules, stale handles, streaming, refused files, no device and a
// device that disconnects.
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orbo/Base.h"
#include "Orbo/InputStream.h"
#include "Orbo/Sound.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/WaveOutputTest.h"

namespace {

const int kRate = WaveOutputTest::kWaveRate;

class SoundTest : public WaveOutputTest {
 protected:
  // A mono 16-bit WAV test sound, loaded.
  SoundSample* Make(const std::string& name, double seconds, double amplitude, float volume,
                    double frequency = 440, bool streamed = false) {
    return MakeSound(name, seconds, amplitude, frequency, streamed, volume);
  }
};

TEST_F(SoundTest, PlayedSamplesHaveTheirLengthAndScaledLevel) {
  std::unique_ptr<SoundSample> loud(Make("loud.wav", 0.2, 0.5, 1.0f));
  std::unique_ptr<SoundSample> half(Make("half.wav", 0.2, 0.5, 0.5f));
  ASSERT_TRUE(loud && half);
  EXPECT_EQ(loud->GetFrameCount(), 8820);
  EXPECT_EQ(loud->GetChannels(), 1);
  EXPECT_EQ(loud->GetSampleRate(), kRate);
  EXPECT_TRUE(CountLogged("SSLA 1, 1"));
  EXPECT_TRUE(CountLogged("SSLB 0, 0"));
  SoundSource a = loud->Play(false, false);
  EXPECT_FALSE(a.IsStopped());
  Pump(*manager_, 0.35);
  EXPECT_TRUE(a.IsStopped());
  half->Play(false, false);
  Pump(*manager_, 0.35);
  manager_->SetVolume(0.5f);
  half->Play(false, false);
  Pump(*manager_, 0.35);
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 3u);
  for (const Span& span : spans) EXPECT_NEAR(span.Seconds(kRate), 0.2, 0.002);
  EXPECT_GT(spans[0].peak, 0.2f);
  EXPECT_NEAR(spans[1].peak / spans[0].peak, 0.5, 0.02);
  EXPECT_NEAR(spans[2].peak / spans[0].peak, 0.25, 0.02);
}

TEST_F(SoundTest, LoopsRunUntilStoppedAndPausesLeaveGaps) {
  std::unique_ptr<SoundSample> beep(Make("beep.wav", 0.1, 0.3, 1.0f));
  std::unique_ptr<SoundSample> tone(Make("tone.wav", 0.3, 0.3, 1.0f));
  ASSERT_TRUE(beep && tone);
  // A loop of a 0.1 s sound runs for as long as it is let.
  SoundSource loop = beep->Play(true, false);
  double started = SteadySeconds();
  Pump(*manager_, 0.45);
  EXPECT_FALSE(loop.IsStopped());
  loop.Stop();
  double looped = SteadySeconds() - started;
  EXPECT_TRUE(loop.IsStopped());
  Pump(*manager_, 0.2);
  // Pause and resume: the gap is the paused time, the sound keeps its length.
  SoundSource once = tone->Play(false, false);
  Pump(*manager_, 0.1);
  once.Pause();
  double paused_at = SteadySeconds();
  EXPECT_TRUE(once.IsPaused());
  EXPECT_FALSE(once.IsStopped());
  Pump(*manager_, 0.25);
  once.Play();
  double gap = SteadySeconds() - paused_at;
  EXPECT_FALSE(once.IsPaused());
  Pump(*manager_, 0.4);
  EXPECT_TRUE(once.IsStopped());
  // StopAllSources silences every source at once.
  SoundSource loops[3] = {beep->Play(true, false), beep->Play(true, false), tone->Play(true, false)};
  Pump(*manager_, 0.15);
  manager_->StopAllSources();
  for (const SoundSource& source : loops) EXPECT_TRUE(source.IsStopped());
  EXPECT_EQ(manager_->CountBusySources(), 0);
  Pump(*manager_, 0.2);

  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_NEAR(spans[0].Seconds(kRate), looped, 0.05);
  EXPECT_NEAR(double(spans[2].start - spans[1].end) / kRate, gap, 0.05);
  EXPECT_NEAR(spans[1].Seconds(kRate) + spans[2].Seconds(kRate), 0.3, 0.01);
  EXPECT_NEAR(spans[3].Seconds(kRate), 0.15, 0.05);
}

TEST_F(SoundTest, PauseAllKeepsOwnPausesAndHoldsNewSounds) {
  // A constant level, so that two sources sum exactly.
  std::unique_ptr<SoundSample> tone(Make("level.wav", 1.0, 0.1, 1.0f, 0));
  ASSERT_TRUE(tone);
  SoundSource playing = tone->Play(true, false);
  SoundSource own = tone->Play(true, false);
  SoundSource waiting = tone->Play(false, true);
  own.Pause();
  EXPECT_TRUE(waiting.IsPaused());
  Pump(*manager_, 0.2);
  // Everything goes quiet, and a sound started now waits too.
  manager_->PauseAllSources();
  double paused_at = SteadySeconds();
  EXPECT_FALSE(playing.IsPaused());
  SoundSource held = tone->Play(false, false);
  EXPECT_FALSE(held.IsStopped());
  Pump(*manager_, 0.25);
  manager_->PlayAllSources();
  double gap = SteadySeconds() - paused_at;
  EXPECT_FALSE(playing.IsPaused());
  EXPECT_TRUE(own.IsPaused());
  EXPECT_TRUE(waiting.IsPaused());
  EXPECT_FALSE(held.IsPaused());
  Pump(*manager_, 0.2);
  EXPECT_FALSE(held.IsStopped());
  waiting.Play();
  EXPECT_FALSE(waiting.IsPaused());
  manager_->StopAllSources();
  // A default source is stopped, not paused, and ignores every call.
  SoundSource none;
  none.Play();
  none.Pause();
  none.Stop();
  EXPECT_TRUE(none.IsStopped());
  EXPECT_FALSE(none.IsPaused());

  // Heard: the loop, silence while everything was paused, then the loop
  // and the held sound together (twice as loud).
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(double(spans[1].start - spans[0].end) / kRate, gap, 0.05);
  EXPECT_NEAR(spans[1].peak / spans[0].peak, 2, 0.1);
}

// 200 requests at once: the pool holds 128, the loops stay, the one-shots
// that started first give way, and their stale handles control nothing.
TEST_F(SoundTest, TwoHundredRequestsKeepTheNewestOneShots) {
  ASSERT_EQ(manager_->GetPoolSize(), SoundManager::kNumSources);
  // A constant level, so that sources sum exactly.
  std::unique_ptr<SoundSample> level(Make("level.wav", 0.6, 1.0 / 512, 1.0f, 0));
  ASSERT_TRUE(level);
  level->Play(false, false);
  Pump(*manager_, 0.8);
  std::vector<SoundSource> loops, shots;
  for (int i = 0; i < 10; ++i) loops.push_back(level->Play(true, false));
  for (int i = 0; i < 200; ++i) shots.push_back(level->Play(false, false));
  EXPECT_EQ(manager_->CountBusySources(), SoundManager::kNumSources);
  for (const SoundSource& source : loops) EXPECT_FALSE(source.IsStopped());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(shots[i].IsStopped(), i < 82) << i;
  // Stale handles: no effect on the sounds that took their sources.
  for (int i = 0; i < 82; ++i) {
    shots[i].Pause();
    shots[i].Stop();
  }
  EXPECT_EQ(manager_->CountBusySources(), SoundManager::kNumSources);
  for (int i = 82; i < 200; ++i) EXPECT_FALSE(shots[i].IsPaused());
  Pump(*manager_, 0.3);
  for (SoundSource& source : loops) source.Stop();
  Pump(*manager_, 0.5);
  // When every source loops, a request gets an empty source.
  for (int i = 0; i < SoundManager::kNumSources; ++i) level->Play(true, false);
  size_t before = CountLogged("sources are looping");
  SoundSource dropped = level->Play(false, false);
  EXPECT_TRUE(dropped.IsStopped());
  EXPECT_EQ(CountLogged("sources are looping"), before + 1);
  manager_->StopAllSources();

  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.0005f, 100);
  ASSERT_GE(spans.size(), 2u);
  float single = spans[0].peak;
  EXPECT_NEAR(spans[1].peak / single, 128, 1.5);
}

TEST_F(SoundTest, StreamedSoundsPlayWholeAndSurviveAStarvedQueue) {
  std::unique_ptr<SoundSample> music(Make("music.wav", 1.0, 0.3, 1.0f, 330, true));
  ASSERT_TRUE(music);
  EXPECT_TRUE(music->IsStreamed());
  EXPECT_EQ(music->GetFrameCount(), 44100);
  SoundSource source = music->Play(false, false);
  Pump(*manager_, 0.3);
  // No Think for longer than the queue lasts: it runs dry, then goes on.
  SleepSeconds(0.9);
  EXPECT_FALSE(source.IsStopped());
  Pump(*manager_, 1.1);
  EXPECT_TRUE(source.IsStopped());
  // Looping streams wrap round until stopped; two plays share the file.
  SoundSource a = music->Play(true, false);
  SoundSource b = music->Play(false, false);
  double looping_since = SteadySeconds();
  Pump(*manager_, 1.3);
  EXPECT_FALSE(a.IsStopped());
  EXPECT_TRUE(b.IsStopped());
  a.Stop();
  double looped = SteadySeconds() - looping_since;
  Pump(*manager_, 0.1);
  // A streamed loop much shorter than a buffer fills whole buffers: no gaps.
  std::unique_ptr<SoundSample> tick(Make("tick.wav", 0.002, 0.3, 1.0f, 440, true));
  ASSERT_TRUE(tick);
  SoundSource ticking = tick->Play(true, false);
  double started = SteadySeconds();
  Pump(*manager_, 0.6);
  ticking.Stop();
  double ticked = SteadySeconds() - started;
  Pump(*manager_, 0.1);

  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_GE(spans.size(), 3u);
  double total = 0;
  for (size_t i = 0; i + 2 < spans.size(); ++i) total += spans[i].Seconds(kRate);
  EXPECT_NEAR(total, 1.0, 0.01);
  EXPECT_NEAR(spans[spans.size() - 2].Seconds(kRate), looped, 0.05);
  EXPECT_NEAR(spans.back().Seconds(kRate), ticked, 0.05);
}

TEST_F(SoundTest, DeletedSamplesAndManagersLeaveNothingDangling) {
  std::unique_ptr<SoundSample> tone(Make("tone.wav", 1.0, 0.3, 1.0f));
  ASSERT_TRUE(tone);
  SoundSource source = tone->Play(true, false);
  tone.reset();
  EXPECT_TRUE(source.IsStopped());
  EXPECT_EQ(manager_->CountBusySources(), 0);
  SoundSample* survivor = Make("tone.wav", 1.0, 0.3, 1.0f);
  ASSERT_NE(survivor, nullptr);
  SoundSource still = survivor->Play(true, false);
  manager_.reset();
  EXPECT_TRUE(still.IsStopped());
  EXPECT_TRUE(survivor->Play(false, false).IsStopped());
  delete survivor;
  still.Stop();
}

// bytes with the given bytes written at offset.
std::string Patched(std::string bytes, size_t offset, std::vector<unsigned char> patch) {
  for (size_t i = 0; i < patch.size(); ++i) bytes[offset + i] = char(patch[i]);
  return bytes;
}

// Files that must give null and a log line, never a crash or a large
// allocation: empty, garbage, cut headers, channel counts and rates that
// cannot play, and lengths too long to decode whole.
TEST_F(SoundTest, BadFilesAreRefused) {
  ASSERT_TRUE(WriteTestSound(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, 0.1, 0.3));
  ASSERT_TRUE(WriteTestSound(Path("good.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, 2, 0.5, 0.3));
  ASSERT_TRUE(WriteTestSound(Path("good.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 1, 0.1, 0.3));
  ASSERT_TRUE(WriteTestSound(Path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 3, 0.1, 0.3));
  ASSERT_TRUE(WriteTestSound(Path("nine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 9, 0.1, 0.3));
  ASSERT_TRUE(WriteTestSound(Path("slow.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 500, 1, 0.5, 0.3));
  std::string wav = ReadBytes(Path("good.wav"));
  std::string ogg = ReadBytes(Path("good.ogg"));
  std::string flac = ReadBytes(Path("good.flac"));
  ASSERT_GT(ogg.size(), 200u);
  // FLAC's stream header claims ten hours of audio (total samples: the low
  // 36 bits at bytes 21..25 of the file).
  std::string long_flac = flac;
  uint64_t claimed = uint64_t(10) * 3600 * kRate;
  long_flac[21] = char((long_flac[21] & 0xf0) | ((claimed >> 32) & 0x0f));
  for (int i = 0; i < 4; ++i) long_flac[22 + i] = char((claimed >> (24 - 8 * i)) & 0xff);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // part of the log line
  } cases[] = {
      {"empty", "", "Sound refused"},
      {"garbage", std::string(4000, 'x'), "Sound refused"},
      {"wav header cut", wav.substr(0, 30), "Sound refused"},
      {"ogg cut", ogg.substr(0, 120), "Sound refused"},
      {"ogg halved", ogg.substr(0, ogg.size() / 2), "Sound refused"},
      {"three channels", ReadBytes(Path("three.wav")), "3 channels cannot be played"},
      {"nine channels", ReadBytes(Path("nine.wav")), "9 channels cannot be played"},
      {"500 Hz", ReadBytes(Path("slow.wav")), "rate of 500 Hz"},
      {"65535 channels", Patched(wav, 22, {0xff, 0xff}), "Sound refused"},
      {"2 GHz", Patched(wav, 24, {0x00, 0x94, 0x35, 0x77}), "rate of 2000000000 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = CountLogged(c.why);
    void* copy = malloc(c.bytes.size() + 1);
    memcpy(copy, c.bytes.data(), c.bytes.size());
    SoundSample* sample =
        SoundSample::Load(InputStream::FromMemory(copy, int(c.bytes.size()), true), false, 1);
    EXPECT_EQ(sample, nullptr);
    delete sample;
    EXPECT_GT(CountLogged(c.why), before);
  }
  // A name given to the loader is in the line.
  size_t named = CountLogged("Sound refused: data/bad.ogg: ");
  EXPECT_EQ(SoundSample::Load(InputStream::FromMemory(strdup("garbage"), 7, true), false, 1,
                              "data/bad.ogg"),
            nullptr);
  EXPECT_EQ(CountLogged("Sound refused: data/bad.ogg: "), named + 1);
  // A header claiming ten hours is not decoded: it streams, and ends where
  // the data does.
  {
    void* copy = malloc(long_flac.size());
    memcpy(copy, long_flac.data(), long_flac.size());
    std::unique_ptr<SoundSample> sample(
        SoundSample::Load(InputStream::FromMemory(copy, int(long_flac.size()), true), false, 1));
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->IsStreamed());
    SoundSource source = sample->Play(false, false);
    Pump(*manager_, 0.5);
    EXPECT_TRUE(source.IsStopped());
  }
  // A header that does not know its length (a FLAC written through a pipe)
  // is decoded to the end.
  {
    std::string unknown = flac;
    unknown[21] = char(unknown[21] & 0xf0);
    for (int i = 22; i < 26; ++i) unknown[i] = 0;
    void* copy = malloc(unknown.size());
    memcpy(copy, unknown.data(), unknown.size());
    std::unique_ptr<SoundSample> sample(
        SoundSample::Load(InputStream::FromMemory(copy, int(unknown.size()), true), false, 1));
    ASSERT_NE(sample, nullptr);
    EXPECT_FALSE(sample->IsStreamed());
    EXPECT_EQ(sample->GetFrameCount(), 4410);
  }
  // The same bytes, unharmed, load; so does a missing file not.
  for (const char* name : {"good.wav", "good.ogg", "good.flac"}) {
    std::unique_ptr<SoundSample> sample(SoundSample::Load(InputStream(Path(name)), false, 1));
    EXPECT_NE(sample, nullptr) << name;
  }
  size_t invalid = CountLogged("SSLA 0, 1");
  EXPECT_EQ(SoundSample::Load(InputStream(Path("missing.wav")), false, 1), nullptr);
  EXPECT_EQ(CountLogged("SSLA 0, 1"), invalid + 1);
}

// A device that cannot be opened: the log line, null samples, and calls
// that do nothing.
TEST(SoundNoDeviceTest, EverythingIsSilentAndHarmless) {
  ASSERT_TRUE(SetUpSoundTestProcess(WaveOutputTest::WavePath()));
  size_t failed = CountLogged("Sound driver initialization failed, result ");
  SoundManager manager("no such device");
  EXPECT_FALSE(manager.HasDevice());
  EXPECT_EQ(CountLogged("Sound driver initialization failed, result "), failed + 1);
  ASSERT_TRUE(WriteTestSound(SoundScratchDir() + "/quiet.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                             kRate, 1, 0.1, 0.3));
  size_t lines = CountLogged("SSLA 1, 0");
  EXPECT_EQ(SoundSample::Load(InputStream(SoundScratchDir() + "/quiet.wav"), false, 1), nullptr);
  EXPECT_EQ(CountLogged("SSLA 1, 0"), lines + 1);
  manager.Think();
  manager.SetVolume(0.5f);
  manager.PauseAllSources();
  manager.PlayAllSources();
  manager.StopAllSources();
  EXPECT_EQ(manager.CountBusySources(), 0);
  EXPECT_EQ(manager.GetVolume(), 0.5f);
}

// The wave output fails its writes (a file size limit), which OpenAL Soft
// reports as a disconnect: the next Think reopens the device, old handles go
// stale, loaded samples play again once the output works.
TEST_F(SoundTest, ADisconnectedDeviceIsReopened) {
  std::unique_ptr<SoundSample> tone(Make("tone.wav", 0.2, 0.3, 1.0f));
  ASSERT_TRUE(tone);
  SoundSource before = tone->Play(true, false);
  FailWritesUntilReopened();
  ASSERT_GE(manager_->GetReopenCount(), 1);
  EXPECT_TRUE(CountLogged("Sound device disconnected"));
  EXPECT_TRUE(CountLogged("Sound device reopened"));
  EXPECT_TRUE(before.IsStopped());
  // The device may have failed again before the limit went; let it settle.
  Pump(*manager_, 1.2);
  ASSERT_TRUE(manager_->HasDevice());
  int reopens = manager_->GetReopenCount();
  SoundSource after = tone->Play(false, false);
  before.Stop();
  EXPECT_FALSE(after.IsStopped());
  Pump(*manager_, 0.4);
  EXPECT_TRUE(after.IsStopped());
  EXPECT_EQ(manager_->GetReopenCount(), reopens);
  Recording heard = Finish();
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_FALSE(spans.empty());
  EXPECT_NEAR(spans.back().Seconds(kRate), 0.2, 0.002);
}

}  // namespace
