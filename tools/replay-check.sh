#!/usr/bin/env bash
# Replays a recorded session of a game without a window and compares what
# comes out with the expected pictures and final state: a game's CI step.
#
#   tools/replay-check.sh [options] GAME_DIR SESSION EXPECTED_DIR
#
# GAME_DIR holds the game (data/wrap.lua ...); SESSION is a file recorded with
# `quorvex --record=FILE`; EXPECTED_DIR holds the expected pictures, named by
# frame number (000060.png ...), and final-state.txt (what the game's
# "fuckshit" returned at exit).
#
# Options:
#   --update           replay and store the pictures and final state as the
#                      new expectations (EXPECTED_DIR is created if needed)
#   --shots=LIST       frames to picture with --update: 60,120,600 or every:100
#                      (default every:60); a check takes the frames of the
#                      expected pictures
#   --tolerance=P      a pixel passes when each colour channel is within P
#                      percent of the expected one (default 0: exact)
#   --max-pixels=N     a picture passes with up to N failing pixels (default 0)
#   --out=DIR          where the replay's pictures and the difference pictures
#                      go (default: a new directory under $TMPDIR or /tmp)
# The engine is $QUORVEX, else build/quorvex beside this script's directory,
# else quorvex beside it (installed as quorvex-replay-check), else on the PATH.
# Exit status: 0 as expected, 1 differs, 2 the check could not run.
set -uo pipefail

usage() {
  sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

update=0
shots=every:60
tolerance=0
max_pixels=0
out=""
args=()
for arg in "$@"; do
  case "$arg" in
    --update) update=1 ;;
    --shots=*) shots=${arg#--shots=} ;;
    --tolerance=*) tolerance=${arg#--tolerance=} ;;
    --max-pixels=*) max_pixels=${arg#--max-pixels=} ;;
    --out=*) out=${arg#--out=} ;;
    --help|-h) usage ;;
    --*) echo "replay-check: unknown option $arg" >&2; usage ;;
    *) args+=("$arg") ;;
  esac
done
[ ${#args[@]} -eq 3 ] || usage
game=${args[0]} session=${args[1]} expected=${args[2]}
[[ $tolerance =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "replay-check: --tolerance takes a percentage" >&2; exit 2; }
[[ $max_pixels =~ ^[0-9]+$ ]] || { echo "replay-check: --max-pixels takes a count" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
engine=${QUORVEX:-}
if [ -z "$engine" ]; then
  if [ -x "$here/../build/quorvex" ]; then engine=$here/../build/quorvex
  elif [ -x "$here/quorvex" ]; then engine=$here/quorvex  # installed beside it
  else engine=$(command -v quorvex || true); fi
fi
[ -n "$engine" ] && [ -x "$engine" ] || { echo "replay-check: no quorvex executable (set QUORVEX)" >&2; exit 2; }
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
[ -d "$game" ] || { echo "replay-check: no game directory $game" >&2; exit 2; }
[ -r "$session" ] || { echo "replay-check: cannot read the session $session" >&2; exit 2; }
session=$(cd "$(dirname "$session")" && pwd)/$(basename "$session")
command -v compare >/dev/null || { echo "replay-check: needs ImageMagick's compare" >&2; exit 2; }

if [ -z "$out" ]; then
  out=$(mktemp -d "${TMPDIR:-/tmp}/replay-check.XXXXXX") || exit 2
fi
mkdir -p "$out/actual" || exit 2
out=$(cd "$out" && pwd)

if [ $update -eq 0 ]; then
  [ -d "$expected" ] || { echo "replay-check: no expectations in $expected (record them with --update)" >&2; exit 2; }
  frames=$(cd "$expected" && ls | sed -n 's/^0*\([0-9][0-9]*\)\.png$/\1/p' | sort -n | paste -sd, -)
  [ -n "$frames" ] && shots=$frames
fi

# The replay: no window, no display needed.
(cd "$game" && "$engine" --headless --replay="$session" --shots="$shots" --shots-dir="$out/actual") \
  >"$out/replay.log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  echo "replay-check: the replay ended with status $status; its log is $out/replay.log" >&2
  tail -n 20 "$out/replay.log" >&2
  exit 1
fi

if [ $update -eq 1 ]; then
  mkdir -p "$expected" || exit 2
  rm -f "$expected"/[0-9]*.png
  cp "$out/actual"/*.png "$expected"/ 2>/dev/null
  cp "$out/actual/final-state.txt" "$expected/final-state.txt"
  echo "replay-check: stored $(ls "$out/actual" | grep -c '\.png$') pictures and the final state in $expected"
  exit 0
fi

failed=0
for picture in $(cd "$expected" && ls | grep -E '^[0-9]+\.png$' | sort -n); do
  frame=$((10#${picture%.png}))
  actual="$out/actual/$picture"
  if [ ! -f "$actual" ]; then
    echo "replay-check: frame $frame: the replay made no picture (it ended earlier); see $out/replay.log"
    failed=1
    break
  fi
  differing=$(compare -metric AE -fuzz "$tolerance%" "$expected/$picture" "$actual" \
    "$out/diff-$picture" 2>&1 >/dev/null)
  differing=${differing%% *}
  if ! [[ $differing =~ ^[0-9]+$ ]]; then
    echo "replay-check: frame $frame: the pictures cannot be compared: $differing"
    failed=1
    break
  fi
  if [ "$differing" -gt "$max_pixels" ]; then
    echo "replay-check: first differing frame: $frame ($differing pixels differ)"
    echo "replay-check: expected $expected/$picture, got $actual, difference $out/diff-$picture"
    failed=1
    break
  fi
  rm -f "$out/diff-$picture"
done

if [ -f "$expected/final-state.txt" ] && ! cmp -s "$expected/final-state.txt" "$out/actual/final-state.txt"; then
  echo "replay-check: the final state differs"
  echo "  expected: $(head -c 400 "$expected/final-state.txt")"
  echo "  got:      $(head -c 400 "$out/actual/final-state.txt" 2>/dev/null)"
  failed=1
fi

if [ $failed -eq 0 ]; then
  count=$(cd "$expected" && ls | grep -cE '^[0-9]+\.png$')
  echo "replay-check: as expected ($count picture$([ "$count" = 1 ] || echo s) and the final state)"
fi
exit $failed
