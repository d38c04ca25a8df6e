#!/bin/sh
# What sessions cost in the real engine, without a window (--headless):
#
#   bench/replay.sh [build dir] [seconds]      (default: build, 60)
#
# 1. Replay speed: records a session of the default game as long as asked
#    (paced at 60 frames a second, as a player sees it), replays it, and
#    prints the replay's wall-clock and CPU time against the recorded time.
#    A replay never waits for the display, so it runs as fast as the
#    machine draws (Mesa's software renderer here).
# 2. Recording cost: an empty game for 1200 frames (20 s), three times
#    each with and without --record, alternating; prints the CPU time
#    per frame (all threads) of each and the difference. The recorder's own
#    work per frame, without the noise of whole runs, is in
#    build/session_bench (BM_RecordFrame).
set -eu

build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
frames=$((seconds * 60))
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/quorvex_replaybench_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/default/data" "$work/empty/data"
cp "$root/data/wrap.lua" "$root/data/chime.wav" "$work/default/data/"
cat > "$work/empty/data/wrap.lua" <<'LUA'
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function UI_Loop(ms) end
function gcstep() end
function render() end
function fuckshit() end
LUA

# Runs the engine in a game directory; prints "<wall s> <cpu s>".
timed() {
  dir=$1; shift
  (cd "$dir" && /usr/bin/time -f "%e %U %S" -o "$work/time" "$build/quorvex" --headless "$@" >"$work/log" 2>&1)
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

echo "replay: recording $seconds s of the default game ($frames frames)..."
timed "$work/default" --record="$work/session.txt" --frames=$frames >/dev/null
recorded_ms=$(awk '/^frame /{ sub("dt=", "", $3); sum += $3 } END { print sum }' "$work/session.txt")
set -- $(timed "$work/default" --replay="$work/session.txt")
echo "replay: recorded $(awk "BEGIN { printf \"%.2f\", $recorded_ms / 1000 }") s; replayed in $1 s wall," \
  "$2 s CPU: $(awk "BEGIN { printf \"%.3f\", $1 * 1000 / $recorded_ms }") of the recorded time"

frames=1200
total_plain=0 total_record=0
for i in 1 2 3; do
  set -- $(timed "$work/empty" --frames=$frames)
  plain=$2
  set -- $(timed "$work/empty" --frames=$frames --record="$work/empty.txt")
  record=$2
  echo "record: run $i: $(awk "BEGIN { printf \"%.1f\", $plain * 1e6 / $frames }") us CPU a frame without," \
    "$(awk "BEGIN { printf \"%.1f\", $record * 1e6 / $frames }") us with --record"
  total_plain=$(awk "BEGIN { print $total_plain + $plain }")
  total_record=$(awk "BEGIN { print $total_record + $record }")
done
echo "record: over three runs each: $(awk "BEGIN { printf \"%.1f\", $total_plain * 1e6 / (3 * $frames) }") us" \
  "without, $(awk "BEGIN { printf \"%.1f\", $total_record * 1e6 / (3 * $frames) }") us with:" \
  "$(awk "BEGIN { printf \"%+.2f\", ($total_record - $total_plain) * 100 / $total_plain }")%"
