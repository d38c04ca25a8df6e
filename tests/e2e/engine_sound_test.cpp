// Sound effects for scripts: the sample cache and its volume steps, the
// order of file kinds, the sweep of finished one-shots, shutdown, running
// without a device, and whole games run by the executable that play, stop
// and miss sounds, heard through OpenAL Soft's wave output.
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Orbo/Sound.h"
#include "tests/support/GameRunner.h"
#include "tests/support/SoundFiles.h"
#include "trevik/core_sound.h"

namespace {

const int kRate = 44100;
const int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

const std::string& process_dir() { return SoundScratchDir(); }

// Each test runs in a fresh working directory with data/ and its own
// manager; the cache is emptied afterwards.
class SoundEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetUpSoundTestProcess(process_dir() + "/out.wav"));
    ASSERT_TRUE(dir_.Enter("quorvex_sfx_"));
  }
  void TearDown() override {
    clean_up_sounds();
    manager_.reset();
    dir_.Leave();
  }
  void Open(const std::string& device = "") { manager_.reset(new SoundManager(device)); }
  // data/<name>: a mono sine of the given length.
  void Write(const std::string& name, double seconds, int format = kWav) {
    ASSERT_TRUE(WriteTestSound("data/" + name, format, kRate, 1, seconds, 0.3));
  }

  std::unique_ptr<SoundManager> manager_;
  ScratchWorkingDir dir_;
};

TEST_F(SoundEffectsTest, VolumesShareSamplesBySixteenths) {
  Open();
  if (!manager_->HasDevice()) GTEST_SKIP() << "no wave output";
  Write("hit.wav", 0.05);
  struct Case {
    float volume;
    float key;
    bool loads;  // a new entry, loaded from the file
  } cases[] = {
      {0.5f, 0.5f, true}, {0.47f, 0.5f, false}, {0.51f, 0.5625f, true},
      {0.0f, 0.0f, true}, {1.0f, 1.0f, true},   {0.9999f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    size_t loads = CountLogged("SSLA 1, 1");
    size_t entries = sounds.size();
    SoundSource source = SoundCore("hit", c.volume, false);
    EXPECT_FALSE(source.IsStopped());
    auto entry = sounds.find(std::make_pair(std::string("hit"), c.key));
    ASSERT_NE(entry, sounds.end());
    ASSERT_NE(entry->second, nullptr);
    EXPECT_EQ(entry->second->GetVolume(), c.key);
    EXPECT_EQ(sounds.size(), entries + (c.loads ? 1 : 0));
    EXPECT_EQ(CountLogged("SSLA 1, 1"), loads + (c.loads ? 1 : 0));
  }
  EXPECT_THROW(SoundCore("hit", std::nanf(""), false), std::invalid_argument);
  EXPECT_THROW(SoundCore("hit", HUGE_VALF, false), std::invalid_argument);
}

TEST_F(SoundEffectsTest, FileKindsAreTriedCafOggWavFlac) {
  Open();
  if (!manager_->HasDevice()) GTEST_SKIP() << "no wave output";
  // Each kind gets its own length, so the loaded sample tells which won.
  auto frames = [] {
    std::unique_ptr<SoundSample> sample(SSLoad("hit", 1));
    return sample ? sample->GetFrameCount() : -1;
  };
  Write("hit.flac", 0.04, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  EXPECT_EQ(frames(), 1764);
  Write("hit.wav", 0.03);
  EXPECT_EQ(frames(), 1323);
  Write("hit.ogg", 0.02, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(frames(), 882);
  Write("hit.caf", 0.01, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
  EXPECT_EQ(frames(), 441);
  // A .caf that does not decode gives way to the next kind.
  std::filesystem::resize_file("data/hit.caf", 10);
  EXPECT_EQ(frames(), 882);
}

TEST_F(SoundEffectsTest, FinishedOneShotsAreSweptByTheNextRequest) {
  Open();
  if (!manager_->HasDevice()) GTEST_SKIP() << "no wave output";
  Write("blip.wav", 0.03);
  Write("hum.wav", 0.05);
  PlaySound_Core("blip", 1);
  ASSERT_EQ(ss.size(), 1u);
  SleepSeconds(0.2);
  EXPECT_TRUE(ss[0].IsStopped());
  EXPECT_EQ(ss.size(), 1u);
  SoundSource hum = ControlSound_Core("hum", 1, true);
  EXPECT_EQ(ss.size(), 0u);
  PlaySound_Core("blip", 1);
  EXPECT_EQ(ss.size(), 1u);
  // A dropped looping handle keeps playing; Stop through a copy ends it.
  ControlSound_Core("hum", 1, true);
  SleepSeconds(0.2);
  EXPECT_FALSE(hum.IsStopped());
  EXPECT_EQ(manager_->CountBusySources(), 2);
  SoundSource copy = hum;
  copy.Stop();
  EXPECT_TRUE(hum.IsStopped());
  EXPECT_EQ(manager_->CountBusySources(), 1);
  clean_up_sounds();
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(ss.empty());
  EXPECT_EQ(manager_->CountBusySources(), 0);
}

TEST_F(SoundEffectsTest, WithoutADeviceRequestsAreSilentAndRetried) {
  Open("no such device");
  ASSERT_FALSE(manager_->HasDevice());
  Write("blip.wav", 0.03);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    size_t tries = CountLogged("SSLA 1, 0") + CountLogged("SSLA 0, 0");
    size_t missing = CountLogged("Cannot find sound effect blip");
    SoundSource source = ControlSound_Core("blip", 1, true);
    EXPECT_TRUE(source.IsStopped());
    source.Stop();
    PlaySound_Core("blip", 1);
    // Four kinds tried on each of the two calls, each time.
    EXPECT_EQ(CountLogged("SSLA 1, 0") + CountLogged("SSLA 0, 0"), tries + 8);
    EXPECT_EQ(CountLogged("Cannot find sound effect blip"), missing + 2);
    ASSERT_EQ(sounds.count(std::make_pair(std::string("blip"), 1.0f)), 1u);
    EXPECT_EQ(sounds[std::make_pair(std::string("blip"), 1.0f)], nullptr);
  }
}

// Whole games run by the executable.
class SoundGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(SetUpSoundTestProcess(process_dir() + "/out.wav"));
    old_conf_ = getenv("ALSOFT_CONF");
    conf_ = UseWaveOutput(game_.Path("out.wav"));
    ASSERT_TRUE(WriteTestSound(game_.Path("data/beep.wav"), kWav, kRate, 1, 0.15, 0.3));
    ASSERT_TRUE(WriteTestSound(game_.Path("data/hum.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate,
                               1, 0.2, 0.3, 220));
  }
  void TearDown() override {
    if (!old_conf_.empty()) setenv("ALSOFT_CONF", old_conf_.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
  }
  GameRunner game_;
  std::string conf_;
  std::string old_conf_;
};

// Plays beep at once, starts the hum loop at 0.5 s, stops it at 1 s, quits
// at 1.3 s; reports what a NaN volume and the missing constructor do.
const char kSoundGame[] = R"(
local t, hum = 0, nil
local steps = { beep = false, hum = false, stop = false }
function UI_Loop(dt)
  t = t + dt
  if not steps.beep then
    steps.beep = true
    PlaySound_Core("beep", 0.5)
    print("nan volume", pcall(PlaySound_Core, "beep", 0/0))
    print("constructor", pcall(SourceSource_Make))
  elseif t >= 500 and not steps.hum then
    steps.hum = true
    hum = ControlSound_Core("hum", 1, true)
  elseif t >= 1000 and not steps.stop then
    steps.stop = true
    hum:Stop()
    hum:Stop()
  elseif t >= 1300 then
    TriggerExit()
  end
end
)";

TEST_F(SoundGameTest, ScriptsPlayAndStopSounds) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + kSoundGame);
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_FALSE(result.Contains("Error at")) << result.log;
  EXPECT_EQ(result.Messages("SSLB 0, 0").size(), 2u) << result.log;
  EXPECT_TRUE(result.Contains("nan volume\tfalse")) << result.log;
  EXPECT_TRUE(result.Contains("finite number")) << result.log;
  EXPECT_TRUE(result.Contains("constructor\tfalse")) << result.log;
  Recording heard;
  ASSERT_TRUE(heard.Read(game_.Path("out.wav")));
  std::vector<Span> spans = FindSpans(heard, 0.002f, 100);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].Seconds(kRate), 0.15, 0.003);
  EXPECT_NEAR(spans[1].Seconds(kRate), 0.5, 0.1);
  EXPECT_NEAR(spans[0].peak / spans[1].peak, 0.5, 0.05);
}

TEST_F(SoundGameTest, WithoutADeviceTheGameRunsSilently) {
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
  game_.Write("data/wrap.lua", std::string(kBaseGame) + kSoundGame);
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_FALSE(result.Contains("Error at")) << result.log;
  EXPECT_EQ(result.Messages("Sound driver initialization failed, result ").size(), 1u)
      << result.log;
  EXPECT_FALSE(result.Messages("SSLA 1, 0").empty()) << result.log;
  EXPECT_FALSE(result.Messages("Cannot find sound effect beep").empty()) << result.log;
  EXPECT_FALSE(result.Messages("Cannot find sound effect hum").empty()) << result.log;
  EXPECT_FALSE(std::filesystem::exists(game_.Path("out.wav")));
}

// The default game with its own chime: the key C, pressed by the script
// itself, plays data/chime.wav.
TEST_F(SoundGameTest, TheDefaultGameChimesOnC) {
  std::string game = ReadTextFile(std::string(QUORVEX_SOURCE_DIR) + "/data/wrap.lua");
  ASSERT_FALSE(game.empty());
  std::filesystem::copy_file(std::string(QUORVEX_SOURCE_DIR) + "/data/chime.wav",
                             game_.Path("data/chime.wav"));
  game_.Write("data/wrap.lua", game + R"(
local pressed, waited = false, 0
function UI_Loop(dt)
  if not pressed then pressed = true UI_Key("c", "c", "press") end
  waited = waited + dt
  if waited > 700 then TriggerExit() end
end
)");
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_EQ(result.Messages("SSLB 0, 0").size(), 1u) << result.log;
  Recording heard;
  ASSERT_TRUE(heard.Read(game_.Path("out.wav")));
  std::vector<Span> spans = FindSpans(heard, 0.001f, 2000);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_NEAR(spans[0].Seconds(kRate), 0.35, 0.03);
}

TEST_F(SoundGameTest, AMissingSoundEndsTheGameThroughTheCheck) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) +
                                   "function UI_Loop() PlaySound_Core('nosuch', 1) end");
  GameResult result = game_.Run();
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  size_t missing = result.Find("Cannot find sound effect nosuch");
  size_t check = result.Find(" - 0\n");
  ASSERT_NE(missing, std::string::npos) << result.log;
  ASSERT_NE(check, std::string::npos) << result.log;
  EXPECT_LT(missing, check);
  EXPECT_TRUE(std::regex_search(result.log, std::regex("Error at trevik/core_sound\\.cpp:[0-9]+ - 0\n")))
      << result.log;
  std::smatch dump;
  ASSERT_TRUE(std::regex_search(result.log, dump, std::regex("Wrote debug dump to (\\S+)")))
      << result.log;
  EXPECT_NE(ReadTextFile(dump[1]).find("Cannot find sound effect nosuch"), std::string::npos);
  std::filesystem::remove(std::string(dump[1]));
}

}  // namespace
