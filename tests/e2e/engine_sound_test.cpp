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
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Orbo/Sound.h"
#include "tests/support/CrashLogs.h"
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
    bool added;  // a new cache entry
  } cases[] = {
      {0.5f, 0.5f, true},   {0.47f, 0.5f, false},   {0.51f, 0.5625f, true}, {0.0f, 0.0f, true},
      {1.0f, 1.0f, true},   {0.9999f, 1.0f, false}, {25.0f, 1.0f, false},   {1.0001f, 1.0f, false},
      {-3.0f, 0.0f, false}, {1e30f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    size_t entries = sounds.size();
    SoundSource source = SoundCore("hit", c.volume, false);
    EXPECT_FALSE(source.IsStopped());
    auto entry = sounds.find(std::make_pair(std::string("hit"), c.key));
    ASSERT_NE(entry, sounds.end());
    ASSERT_NE(entry->second, nullptr);
    EXPECT_EQ(entry->second->GetVolume(), c.key);
    EXPECT_EQ(sounds.size(), entries + (c.added ? 1 : 0));
  }
  // Every step shares the one decode of the file: one load, one log line.
  EXPECT_EQ(sounds.size(), 4u);
  EXPECT_EQ(manager_->GetLoadCount(), 1);
  EXPECT_EQ(CountLogged("SSLB 0, 0"), 1u);
  EXPECT_THROW(SoundCore("hit", std::nanf(""), false), std::invalid_argument);
  EXPECT_THROW(SoundCore("hit", HUGE_VALF, false), std::invalid_argument);
  // Volumes above 1 never grow the cache.
  for (int i = 1; i <= 400; ++i) SoundCore("hit", i / 16.0f, false);
  EXPECT_EQ(sounds.size(), 17u);
  EXPECT_EQ(manager_->GetLoadCount(), 1);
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
    SoundSource source = ControlSound_Core("blip", 1, true);
    EXPECT_TRUE(source.IsStopped());
    EXPECT_FALSE(source.IsPlaying());
    source.Stop();
    PlaySound_Core("blip", 1);
    // Four kinds tried on each of the two calls, each time; the file is
    // there, so nothing is missing.
    EXPECT_EQ(CountLogged("SSLA 1, 0") + CountLogged("SSLA 0, 0"), tries + 8);
    EXPECT_EQ(CountLogged("Cannot find sound effect"), 0u);
    ASSERT_EQ(sounds.count(std::make_pair(std::string("blip"), 1.0f)), 1u);
    EXPECT_EQ(sounds[std::make_pair(std::string("blip"), 1.0f)], nullptr);
  }
}

// A file of one of the four kinds that does not decode: logged with its
// name and reason, nothing plays, and the next kind still gets its turn.
TEST_F(SoundEffectsTest, RefusedFilesPlayNothingAndNameThemselves) {
  Open();
  if (!manager_->HasDevice()) GTEST_SKIP() << "no wave output";
  std::ofstream("data/broken.ogg") << std::string(3000, 'x');
  std::ofstream("data/empty.wav");
  struct Case {
    const char* name;
    const char* logged;
  } cases[] = {
      {"broken", "Sound refused: data/broken.ogg: "},
      {"empty", "Sound refused: data/empty.wav: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = CountLogged(c.logged);
    SoundSource source = ControlSound_Core(c.name, 1, true);
    EXPECT_TRUE(source.IsStopped());
    PlaySound_Core(c.name, 0.5f);
    EXPECT_EQ(CountLogged(c.logged), before + 2);
    EXPECT_EQ(manager_->CountBusySources(), 0);
  }
  EXPECT_EQ(CountLogged("Cannot find sound effect"), 0u);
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
  ASSERT_EQ(result.Messages("Sound driver initialization failed, result ").size(), 1u)
      << result.log;
  EXPECT_TRUE(result.Contains("sound is off")) << result.log;
  EXPECT_FALSE(result.Messages("SSLA 1, 0").empty()) << result.log;
  EXPECT_FALSE(result.Contains("Cannot find sound effect")) << result.log;
  EXPECT_FALSE(std::filesystem::exists(game_.Path("out.wav")));
}

// The handle's methods and the functions on every sound, from a script: a
// long music file streams, its two volume steps share one load, arguments
// that are not finite numbers are Lua errors, and a stale handle is quiet.
const char kControlGame[] = R"(
local t, music, steps = 0, nil, {}
local function once(name) if steps[name] then return false end steps[name] = true return true end
function UI_Loop(dt)
  t = t + dt
  if once("start") then
    music = ControlSound_Core("music", 0.5, true)
    PlaySound_Core("music", 1)
    print("playing", music:IsPlaying())
    for _, name in ipairs({ "SetVolume", "SetPitch", "Seek", "SetPan" }) do
      print(name .. " nan", pcall(music[name], music, 0/0))
      print(name .. " inf", pcall(music[name], music, math.huge))
    end
    print("master nan", pcall(SetMasterVolume, 0/0))
    SetMasterVolume(3)
    print("master", GetMasterVolume())
    SetMasterVolume(0.5)
    print("master", GetMasterVolume())
    SetMasterVolume(1)
    music:SetVolume(0.75) music:SetPitch(1) music:SetPan(0.2) music:SetLooping(true)
  elseif t >= 300 and once("pause") then
    music:Pause()
    print("paused", music:IsPlaying())
    music:Seek(5)
    print("tell", music:Tell())
    music:Resume()
    PauseAllSounds()
    print("all paused", music:IsPlaying())
    ResumeAllSounds()
    print("all resumed", music:IsPlaying())
  elseif t >= 600 and once("stop") then
    StopAllSounds()
    print("stopped", music:IsPlaying(), music:Tell())
    music:Stop() music:Pause() music:Resume() music:Seek(1) music:SetVolume(1)
    music:SetPitch(1) music:SetPan(0) music:SetLooping(false)
    print("stale ok")
  elseif t >= 800 then
    TriggerExit()
  end
end
)";

TEST_F(SoundGameTest, ScriptsControlHandlesAndEverySound) {
  ASSERT_TRUE(WriteTestSound(game_.Path("data/music.wav"), kWav, kRate, 1, 11, 0.3, 330));
  game_.Write("data/wrap.lua", std::string(kBaseGame) + kControlGame);
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_FALSE(result.Contains("Error at")) << result.log;
  EXPECT_EQ(result.Messages("SSLB 0, 0").size(), 1u) << result.log;
  for (const char* line :
       {"playing\ttrue", "master\t1", "master\t0.5", "paused\tfalse", "tell\t5",
        "all paused\tfalse", "all resumed\ttrue", "stopped\tfalse\t0", "stale ok"})
    EXPECT_TRUE(result.Contains(line)) << line << "\n" << result.log;
  for (const char* name : {"SetVolume", "SetPitch", "Seek", "SetPan"}) {
    for (const char* kind : {" nan\tfalse", " inf\tfalse"})
      EXPECT_TRUE(result.Contains(std::string(name) + kind)) << name << kind << "\n" << result.log;
  }
  EXPECT_TRUE(result.Contains("master nan\tfalse")) << result.log;
  EXPECT_TRUE(result.Contains("is not a finite number")) << result.log;
  Recording heard;
  ASSERT_TRUE(heard.Read(game_.Path("out.wav")));
  std::vector<Span> spans = FindSpans(heard, 0.002f, 2000);
  ASSERT_FALSE(spans.empty());
}

// A damaged sound file: its name and the reason in the log, nothing heard,
// and the game goes on to its end.
TEST_F(SoundGameTest, ADamagedFileIsRefusedAndTheGameGoesOn) {
  game_.Write("data/broken.ogg", std::string(5000, '\x4f'));
  game_.Write("data/wrap.lua", std::string(kBaseGame) + R"(
local frames = 0
function UI_Loop()
  frames = frames + 1
  local handle = ControlSound_Core("broken", 1, true)
  PlaySound_Core("broken", 1)
  if frames == 1 then print("damaged playing", handle:IsPlaying(), handle:Tell()) end
  if frames == 5 then TriggerExit() end
end
)");
  GameResult result = game_.Run();
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_FALSE(result.Contains("Error at")) << result.log;
  EXPECT_FALSE(result.Messages("Sound refused: data/broken.ogg: ").empty()) << result.log;
  EXPECT_FALSE(result.Contains("Cannot find sound effect")) << result.log;
  EXPECT_TRUE(result.Contains("damaged playing\tfalse\t0")) << result.log;
}

// Without a sound card the audio libraries' own lines (here ALSA's, for a
// device that does not exist) stay off the terminal, before --help too;
// QUORVEX_SOUND_DEBUG lets them through.
TEST_F(SoundGameTest, WithoutASoundCardTheStartIsQuiet) {
  std::string conf = game_.Path("alsa.conf");
  game_.Write("alsa.conf", "[general]\ndrivers = alsa\n[alsa]\ndevice = quorvex_no_such_pcm\n");
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  game_.Write("data/wrap.lua", std::string(kBaseGame) + "function UI_Loop() TriggerExit() end");
  struct Case {
    std::vector<std::string> args;
    bool debug;
  } cases[] = {{{}, false}, {{"--help"}, false}, {{}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.debug ? "debug " : "") + (c.args.empty() ? "game" : c.args[0]));
    if (c.debug) setenv("QUORVEX_SOUND_DEBUG", "1", 1);
    GameResult result = game_.Run(c.args);
    unsetenv("QUORVEX_SOUND_DEBUG");
    ASSERT_EQ(result.exit_status, 0) << result.log;
    std::vector<std::string> off = result.Messages("Sound driver initialization failed, result ");
    if (c.args.empty()) {
      ASSERT_EQ(off.size(), 1u) << result.log;
      EXPECT_NE(off[0].find("sound is off"), std::string::npos) << off[0];
      EXPECT_NE(off[0].find("QUORVEX_SOUND_DEBUG"), std::string::npos) << off[0];
    } else {
      // Help opens no sound device at all.
      EXPECT_TRUE(off.empty()) << result.log;
    }
    bool library_lines = result.Contains("ALSA lib") || result.Contains("AL lib");
    if (c.debug) {
      if (!library_lines) GTEST_SKIP() << "this OpenAL Soft has no ALSA output to complain";
    } else {
      EXPECT_FALSE(library_lines) << result.log;
    }
  }
}

// In development mode the missing name is a Lua error the script can catch.
TEST_F(SoundGameTest, AMissingSoundIsALuaErrorInDevelopmentMode) {
  game_.Write("data/wrap.lua", std::string(kBaseGame) + R"(
function UI_Loop()
  print("missing", pcall(PlaySound_Core, "nosuch", 1))
  print("beep", pcall(PlaySound_Core, "beep", 1))
  TriggerExit()
end
)");
  GameResult result = game_.Run({"--dev"});
  ASSERT_EQ(result.exit_status, 0) << result.log;
  EXPECT_TRUE(result.Contains("Cannot find sound effect nosuch")) << result.log;
  EXPECT_TRUE(result.Contains("missing\tfalse")) << result.log;
  EXPECT_TRUE(result.Contains("beep\ttrue")) << result.log;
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
  -- Counted from the frame after the press: the first frame's time step
  -- holds the start-up, which the chime has not yet played through.
  if not pressed then pressed = true UI_Key("c", "c", "press") return end
  waited = waited + dt
  if waited > 1000 then TriggerExit() end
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

// With a device and without one alike, so that typos show everywhere.
TEST_F(SoundGameTest, AMissingSoundEndsTheGameThroughTheCheck) {
  for (bool device : {true, false}) {
    SCOPED_TRACE(device ? "device" : "no device");
    if (!device) setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    game_.Write("data/wrap.lua",
                std::string(kBaseGame) + "function UI_Loop() PlaySound_Core('nosuch', 1) end");
    GameResult result = game_.Run();
    EXPECT_EQ(result.signal, SIGKILL) << result.log;
    size_t missing = result.Find("Cannot find sound effect nosuch");
    size_t check = result.Find(" - 0\n");
    ASSERT_NE(missing, std::string::npos) << result.log;
    ASSERT_NE(check, std::string::npos) << result.log;
    EXPECT_LT(missing, check);
    EXPECT_TRUE(
        std::regex_search(result.log, std::regex("Error at trevik/core_sound\\.cpp:[0-9]+ - 0\n")))
        << result.log;
    const std::string dump = TakeDump(result);
    ASSERT_FALSE(dump.empty()) << result.log;
    EXPECT_NE(dump.find("Cannot find sound effect nosuch"), std::string::npos);
  }
}

}  // namespace
