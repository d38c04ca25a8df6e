// Sound: decoding a 10 s 44.1 kHz stereo Ogg Vorbis file through
// SoundSample::Load against libsndfile alone, PlaySound_Core of a cached
// sample, SoundManager::Think with 128 sources playing, the heap used while
// a 5-minute Ogg file plays streamed (against decoding it whole), and what a
// game with music meets: the first ControlSound_Core of a 5-minute Ogg, the
// worst frame's sound work while 16 long sounds stream, and the heap of one
// 5-minute music requested at all 16 volume steps.
// OpenAL Soft mixes into its null output, so no sound card is needed. The
// test files are made at start-up in /tmp/quorvex_sound_bench (kept there,
// the 5-minute one takes a while to encode).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Orbo/InputStream.h"
#include "Orbo/Sound.h"
#include "trevik/core_sound.h"

namespace {

const std::string kDir = "/tmp/quorvex_sound_bench";
const int kRate = 44100;

// Music-like test signal: a few drifting partials and a little noise,
// written in pieces so that long files need no large buffer.
bool WriteMusic(const std::string& path, double seconds, int format) {
  if (std::filesystem::exists(path)) return true;
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  std::string partial = path + ".part";
  SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(seconds * kRate);
  std::vector<float> chunk(2 * 4096);
  uint32_t seed = 1;
  for (sf_count_t at = 0; at < frames; at += 4096) {
    sf_count_t n = std::min<sf_count_t>(4096, frames - at);
    for (sf_count_t i = 0; i < n; ++i) {
      double t = double(at + i) / kRate;
      double f = 220 * (1 + 0.5 * std::sin(t * 0.3));
      seed = seed * 1664525u + 1013904223u;
      double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.02;
      double left = 0.3 * std::sin(2 * M_PI * f * t) + 0.1 * std::sin(2 * M_PI * 3.01 * f * t);
      double right = 0.3 * std::sin(2 * M_PI * 1.5 * f * t) + 0.1 * std::sin(2 * M_PI * 5 * t);
      chunk[2 * i] = float(left + noise);
      chunk[2 * i + 1] = float(right + noise);
    }
    sf_writef_float(file, chunk.data(), n);
  }
  sf_close(file);
  std::filesystem::rename(partial, path);
  return true;
}

std::string TenSeconds() { return kDir + "/ten.ogg"; }
std::string FiveMinutes() { return kDir + "/data/five_minutes.ogg"; }

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_LoadOgg10s(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<SoundSample> sample(SoundSample::Load(InputStream(TenSeconds()), false, 1));
    if (!sample) state.SkipWithError("no sample");
    benchmark::DoNotOptimize(sample.get());
  }
}
BENCHMARK(BM_LoadOgg10s)->Unit(benchmark::kMillisecond);

void BM_LibsndfileAlone10s(benchmark::State& state) {
  for (auto _ : state) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(TenSeconds().c_str(), SFM_READ, &info);
    if (file == nullptr) {
      state.SkipWithError("no file");
      break;
    }
    std::vector<short> pcm(static_cast<size_t>(info.frames) * info.channels);
    benchmark::DoNotOptimize(sf_readf_short(file, pcm.data(), info.frames));
    sf_close(file);
  }
}
BENCHMARK(BM_LibsndfileAlone10s)->Unit(benchmark::kMillisecond);

// PlaySound_Core of a sample already in the cache; after the first 128 calls
// every call takes the place of the oldest one-shot.
void BM_PlaySoundCoreCached(benchmark::State& state) {
  std::filesystem::path old_dir = std::filesystem::current_path();
  std::filesystem::current_path(kDir);
  PlaySound_Core("blip", 0.5f);
  for (auto _ : state) PlaySound_Core("blip", 0.5f);
  clean_up_sounds();
  std::filesystem::current_path(old_dir);
}
BENCHMARK(BM_PlaySoundCoreCached)->Unit(benchmark::kMicrosecond);

// Think with every pool source playing a loop; state.range(0) of them streamed.
void BM_Think128(benchmark::State& state) {
  std::unique_ptr<SoundSample> blip(SoundSample::Load(InputStream(kDir + "/data/blip.wav"), false, 1));
  std::unique_ptr<SoundSample> music(SoundSample::Load(InputStream(TenSeconds()), true, 1));
  std::vector<SoundSource> sources;
  int streamed = static_cast<int>(state.range(0));
  for (int i = 0; i < SoundManager::kNumSources; ++i)
    sources.push_back((i < streamed ? music : blip)->Play(true, false));
  if (sound_manager()->CountBusySources() != SoundManager::kNumSources)
    state.SkipWithError("the pool is not full");
  for (auto _ : state) sound_manager()->Think();
  sound_manager()->StopAllSources();
}
BENCHMARK(BM_Think128)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);

// Heap growth while the 5-minute file plays for 3 s (Think every 5 ms), with
// the streaming flag and decoded whole.
void BM_FiveMinuteFileMemory(benchmark::State& state) {
  bool streamed = state.range(0) != 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    size_t peak = 0;
    std::unique_ptr<SoundSample> sample(SoundSample::Load(InputStream(FiveMinutes()), streamed, 1));
    if (!sample) {
      state.SkipWithError("no sample");
      break;
    }
    SoundSource source = sample->Play(false, false);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      sound_manager()->Think();
      size_t now = HeapInUse();
      if (now > before) peak = std::max(peak, now - before);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    source.Stop();
    state.counters["peak_heap_MB"] = double(peak) / (1 << 20);
    state.counters["file_MB"] = double(std::filesystem::file_size(FiveMinutes())) / (1 << 20);
  }
}
BENCHMARK(BM_FiveMinuteFileMemory)->ArgName("streamed")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// Runs f with the working directory set to the bench's directory (the
// engine finds sounds under "data/").
template <class F>
void InBenchDir(F f) {
  std::filesystem::path old_dir = std::filesystem::current_path();
  std::filesystem::current_path(kDir);
  f();
  std::filesystem::current_path(old_dir);
}

// CPU time of the calling thread, in microseconds.
double ThreadCpuMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// The first ControlSound_Core of a 5-minute Ogg file (nothing cached), and
// the next frame's Think; game_thread_cpu_us is the worst of the game
// thread's CPU time for both (the benchmark's own CPU time also counts the
// worker and OpenAL's mixer).
void BM_FirstControlSoundOfFiveMinutes(benchmark::State& state) {
  InBenchDir([&] {
    double worst_cpu = 0;
    for (auto _ : state) {
      double cpu_start = ThreadCpuMicroseconds();
      SoundSource music = ControlSound_Core("five_minutes", 1, true);
      sound_manager()->Think();
      worst_cpu = std::max(worst_cpu, ThreadCpuMicroseconds() - cpu_start);
      state.PauseTiming();
      if (music.IsStopped()) state.SkipWithError("the music did not start");
      clean_up_sounds();
      state.ResumeTiming();
    }
    state.counters["game_thread_cpu_us"] = worst_cpu;
  });
}
BENCHMARK(BM_FirstControlSoundOfFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(5);

// 16 long sounds playing through the engine (each a 5-minute Ogg started at
// its own volume step, all in the first frame); frames of 16.7 ms for 5 s,
// timing the frame's sound work (the 16 ControlSound_Core calls in the first
// frame, then Think), by the clock and by the game thread's CPU time (the
// clock also counts time the thread waited for a core on a loaded machine).
// The worst frame is the figure that matters. With state.range(0) set the
// file is loaded before the first frame (only its volume steps are new).
void BM_WorstFrameStreaming16(benchmark::State& state) {
  InBenchDir([&] {
    for (auto _ : state) {
      if (state.range(0) != 0) ControlSound_Core("five_minutes", 0, false).Stop();
      std::vector<SoundSource> playing;
      // Steady: from the 30th frame on, once every stream has started.
      double worst = 0, total = 0, worst_cpu = 0, worst_steady_cpu = 0, start_cpu = 0;
      int frames = 0, worst_cpu_at = 0;
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < end) {
        auto start = std::chrono::steady_clock::now();
        double cpu_start = ThreadCpuMicroseconds();
        if (frames == 0) {
          for (int i = 1; i <= 16; ++i)
            playing.push_back(ControlSound_Core("five_minutes", i / 16.0f, true));
        }
        sound_manager()->Think();
        double cpu = ThreadCpuMicroseconds() - cpu_start;
        if (frames == 0) start_cpu = cpu;
        if (frames >= 30) worst_steady_cpu = std::max(worst_steady_cpu, cpu);
        if (cpu > worst_cpu) {
          worst_cpu = cpu;
          worst_cpu_at = frames;
        }
        double took =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        worst = std::max(worst, took);
        total += took;
        frames++;
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
      }
      int silent = 0;
      for (const SoundSource& source : playing) silent += source.IsStopped();
      if (silent > 0) state.SkipWithError("a stream stopped");
      state.counters["worst_frame_us"] = worst;
      state.counters["worst_frame_cpu_us"] = worst_cpu;
      state.counters["worst_cpu_frame"] = worst_cpu_at;
      state.counters["worst_steady_frame_cpu_us"] = worst_steady_cpu;
      state.counters["start_frame_cpu_us"] = start_cpu;
      state.counters["mean_frame_us"] = total / frames;
      clean_up_sounds();
    }
  });
}
BENCHMARK(BM_WorstFrameStreaming16)
    ->ArgName("loaded")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Heap growth of a game that asks for one 5-minute music at all 16 volume
// steps (each playing), over 2 s of frames.
void BM_FiveMinuteMusicAtSixteenSteps(benchmark::State& state) {
  InBenchDir([&] {
    for (auto _ : state) {
      size_t before = HeapInUse();
      size_t peak = 0;
      for (int i = 1; i <= 16; ++i) {
        ControlSound_Core("five_minutes", i / 16.0f, true);
        size_t now = HeapInUse();
        if (now > before) peak = std::max(peak, now - before);
      }
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < end) {
        sound_manager()->Think();
        size_t now = HeapInUse();
        if (now > before) peak = std::max(peak, now - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
      state.counters["peak_heap_MB"] = double(peak) / (1 << 20);
      clean_up_sounds();
    }
  });
}
BENCHMARK(BM_FiveMinuteMusicAtSixteenSteps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::filesystem::create_directories(kDir + "/data");
  if (!WriteMusic(TenSeconds(), 10, SF_FORMAT_OGG | SF_FORMAT_VORBIS) ||
      !WriteMusic(kDir + "/data/blip.wav", 0.05, SF_FORMAT_WAV | SF_FORMAT_PCM_16) ||
      !WriteMusic(FiveMinutes(), 300, SF_FORMAT_OGG | SF_FORMAT_VORBIS)) {
    fprintf(stderr, "cannot write the test sounds in %s\n", kDir.c_str());
    return 1;
  }
  SoundManager manager;
  if (!manager.HasDevice()) {
    fprintf(stderr, "OpenAL Soft's null output did not open\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
