#!/usr/bin/env bash
# Builds the image and sound decoder and session file reader fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for a fixed number
# of inputs, seeded from the shared test images when they are present (the
# sound target from tests/fuzz/sound_seeds, the session target from
# tests/fuzz/session_seeds). New
# inputs go to a temporary corpus; nothing is written into the seeds.
#   FUZZ_RUNS     inputs per target (default 20000): the only cap in a normal
#                 run, so two runs with the same seed test the same inputs
#   FUZZ_SEED     libFuzzer's seed (default 1, so a run can be repeated; 0 picks one at random)
#   FUZZ_SECONDS  time limit per target (default 900), far above a normal
#                 run: it only stops a target that hangs. Two targets run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-20000}
seed=${FUZZ_SEED:-1}
seconds=${FUZZ_SECONDS:-900}
targets=(bmp_fuzz gif_fuzz tga_fuzz png_fuzz jpeg_fuzz sound_fuzz session_fuzz)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_FUZZ=ON \
  -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
testdata=../shared/testdata

# Seeds for one target: the shared files with the given extensions.
seed() {
  local target=$1; shift
  mkdir -p "$work/$target/seeds" "$work/$target/corpus"
  [ -d "$testdata" ] || return 0
  local ext
  for ext in "$@"; do
    find "$testdata" -type f -iname "*.$ext" -size -200k -print0 |
      xargs -0 -r cp -t "$work/$target/seeds" --backup=numbered 2>/dev/null || true
  done
}
seed bmp_fuzz bmp
seed gif_fuzz gif
seed tga_fuzz tga
seed png_fuzz png
seed jpeg_fuzz jpg jpeg
seed sound_fuzz wav ogg flac caf aiff
seed session_fuzz
# Sound seeds of our own making (no shared sound files exist).
cp tests/fuzz/sound_seeds/* "$work/sound_fuzz/seeds/"
cp tests/fuzz/session_seeds/* "$work/session_fuzz/seeds/"
[ -d "$testdata" ] || echo "fuzz: no seeds ($testdata is absent); starting from empty corpora"

run() {
  local target=$1
  if build-fuzz/"$target" -runs="$runs" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -artifact_prefix=build-fuzz/ \
      -print_final_stats=1 "$work/$target/corpus" "$work/$target/seeds" >"$work/$target.log" 2>&1; then
    local done_runs
    done_runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    if [ "${done_runs:-0}" -lt "$runs" ]; then
      echo "fuzz: $target FAILED: stopped by the $seconds s limit after ${done_runs:-0} of $runs inputs"
      return 1
    fi
    echo "fuzz: $target ok ($done_runs runs)"
  else
    echo "fuzz: $target FAILED"
    tail -n 60 "$work/$target.log"
    return 1
  fi
}

status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for t in "${targets[@]:i:2}"; do
    run "$t" & pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
done
exit $status
