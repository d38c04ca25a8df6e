// Session files: what recording costs per frame (writing a frame's lines
// and flushing them, as the recorder does every frame) and how fast a
// session reads. bench/replay.sh measures the same in the real engine.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "trevik/session_file.h"

namespace {

// A frame as most are: no input, or a few key and motion events.
SessionFrame TypicalFrame(int events) {
  SessionFrame frame;
  frame.number = 1;
  frame.dt = 16;
  frame.has_pump = true;
  frame.pump_time = 1000, frame.pump_x = 300, frame.pump_y = 200;
  frame.has_loop = true;
  frame.loop_ms = 17;
  for (int i = 0; i < events; i++)
    frame.events.push_back(
        {i % 2 ? kNoKey : OrboKey(97, -1), 1.0f, 3, -2, 1000, 300, 200, false, false});
  return frame;
}

// The recorder's work for one frame: format, write, flush.
void BM_RecordFrame(benchmark::State& state) {
  FILE* file = tmpfile();
  if (!file) {
    state.SkipWithError("no temporary file");
    return;
  }
  SessionFrame frame = TypicalFrame(int(state.range(0)));
  for (auto _ : state) {
    std::string text;
    AppendSessionFrameText(frame, &text);
    fwrite(text.data(), 1, text.size(), file);
    fflush(file);
    frame.number++;
    if (frame.number % 100000 == 0) rewind(file);
  }
  fclose(file);
}
BENCHMARK(BM_RecordFrame)->Arg(0)->Arg(4)->Arg(16);

// Reading a minute of frames with a few events each.
void BM_ParseMinute(benchmark::State& state) {
  SessionHeader header;
  header.engine = "1.0";
  header.game = "bench";
  header.width = 1024, header.height = 768;
  std::string text = SessionHeaderText(header);
  for (int n = 1; n <= 3600; n++) {
    SessionFrame frame = TypicalFrame(n % 10 == 0 ? 4 : 0);
    frame.number = n;
    AppendSessionFrameText(frame, &text);
  }
  for (auto _ : state) {
    Session session;
    std::string error;
    if (!ParseSession(text.data(), text.size(), &session, &error))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(session.frames.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseMinute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
