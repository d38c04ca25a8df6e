// What development mode's watch on data/ costs each frame: the one
// non-blocking read when nothing changed, beside a frame's budget of 16 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "trevik/devmode.h"

namespace {

// A game directory with a data/ tree of a few directories, as the working
// directory, watched for the benchmark's run.
class WatchedTree {
 public:
  WatchedTree() {
    char pattern[] = "/tmp/quorvex_watch_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    for (const char* sub : {"data", "data/levels", "data/sounds", "data/images"})
      std::filesystem::create_directories(dir_ + "/" + sub);
    char old[4096];
    if (getcwd(old, sizeof old)) old_ = old;
    if (chdir(dir_.c_str()) != 0) return;
    start_watching_data();
  }
  ~WatchedTree() {
    stop_watching_data();
    if (!old_.empty() && chdir(old_.c_str()) != 0) perror("chdir");
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
  }

 private:
  std::string dir_, old_;
};

void BM_WatchNothingChanged(benchmark::State& state) {
  WatchedTree tree;
  for (auto _ : state) benchmark::DoNotOptimize(data_changed());
}
BENCHMARK(BM_WatchNothingChanged);

}  // namespace

BENCHMARK_MAIN();
