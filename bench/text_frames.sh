#!/bin/sh
# Cost of text frames in the real engine: a game with 200 TextFrames of 40
# characters in a 13-pixel font, laid out and drawn every frame, against the
# same game without frames.
#
#   bench/text_frames.sh [build dir] [frames]      (default: build, 1000)
#
# Runs build/quorvex once per mode under Xvfb with Mesa's software renderer:
#   empty     no text frames (the baseline for memory)
#   quad      no text, one blended quad a frame: what drawing anything costs
#   same      the 200 frames keep their text
#   changing  every frame's text changes every frame
# and prints, after the first 50 frames: CPU microseconds per glyph drawn,
# counting all threads of the process (Mesa rasterises on its own threads)
# and the main thread's share of it; resident memory after 50 frames, at the
# end, and its peak, with the end split into anonymous memory and pages of
# mapped files (mostly the code of the driver's shader compiler). The game
# reads its own /proc entries, so the figures cover exactly the frames in
# between. What the renderer alone asks for glyph-sized quads is in
# build/font_bench (BM_GlyphBoxes against BM_DrawKeptPage/process_time).
set -eu

build=$(cd "${1:-build}" && pwd)
frames=${2:-1000}
root=$(cd "$(dirname "$0")/.." && pwd)
game=$(mktemp -d /tmp/quorvex_textbench_XXXXXX)
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/data" "$game/trevik"
ln -s "$root/data/Vorid.ttf" "$game/data/Vorid.ttf"
[ -e "$root/data/reporter" ] && ln -s "$root/data/reporter" "$game/data/reporter"

run() {
  mode=$1
  cat > "$game/data/wrap.lua" <<EOF
local MODE, FRAMES, WARMUP, LINES, LENGTH = "$mode", $frames, 50, ${QUORVEX_BENCH_LINES:-200}, 40
local frames, texts, count = {}, {}, 0
local start_cpu, start_main, start_rss

local function read(path)
  local f = assert(io.open(path))
  local s = f:read("*a")
  f:close()
  return s
end
-- utime + stime in clock ticks, from a /proc stat file.
local function ticks(path)
  local fields = {}
  for word in read(path):match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = word end
  return tonumber(fields[12]) + tonumber(fields[13])
end
local function status_kb(key)
  return tonumber(read("/proc/self/status"):match(key .. ":%s+(%d+)"))
end
local pid = read("/proc/self/stat"):match("^(%d+)")
local ticks_per_second = 100

local alphabet = ""
for c = 33, 126 do alphabet = alphabet .. string.char(c) end
alphabet = alphabet .. alphabet
local function line(i, shift)
  local from = (i * 7 + shift) % 94 + 1
  return alphabet:sub(from, from + LENGTH - 1)
end

function generic_wrap(f, ...) return f(...) end
function wrap_init()
  if MODE == "empty" or MODE == "quad" then return end
  for i = 1, LINES do
    frames[i] = TextFrame_Make(line(i, 0))
    frames[i]:SetTextSize(13.5 / GetScreenY())
  end
end
function UI_Loop(dt) end
function gcstep() end
function fuckshit() end
function render()
  count = count + 1
  if MODE == "quad" then
    gl.Color(1, 1, 1, 0.5)
    gl.Begin("QUADS")
    gl.Vertex(10, 10) gl.Vertex(100, 10) gl.Vertex(100, 100) gl.Vertex(10, 100)
    gl.End()
  end
  for i = 1, #frames do
    local f = frames[i]
    if MODE == "changing" then f:SetText(line(i, count)) end
    f:UpdateSize(1024, 768)
    f:SetPosition((i % 3) * 340, math.floor(i / 3) * 11, 0, 0, 1023, 767)
    f:Render()
  end
  if count == WARMUP then
    start_cpu = ticks("/proc/self/stat")
    start_main = ticks("/proc/self/task/" .. pid .. "/stat")
    start_rss = status_kb("VmRSS")
  elseif count == FRAMES then
    local cpu = (ticks("/proc/self/stat") - start_cpu) / ticks_per_second
    local main = (ticks("/proc/self/task/" .. pid .. "/stat") - start_main) / ticks_per_second
    local glyphs = (FRAMES - WARMUP) * #frames * LENGTH
    print(string.format("RESULT %s frames=%d cpu_s=%.2f main_share=%.0f%% us_per_glyph=%s " ..
                        "rss_start_mb=%.1f rss_end_mb=%.1f rss_peak_mb=%.1f " ..
                        "(anonymous %.1f, files %.1f)",
                        MODE, FRAMES, cpu, cpu > 0 and 100 * main / cpu or 0,
                        glyphs > 0 and string.format("%.2f", cpu * 1e6 / glyphs) or "-",
                        start_rss / 1024, status_kb("VmRSS") / 1024, status_kb("VmHWM") / 1024,
                        status_kb("RssAnon") / 1024, status_kb("RssFile") / 1024))
    TriggerExit()
  end
end
EOF
  (cd "$game" && LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    ${QUORVEX_BENCH_WRAP:-} "$build/quorvex" 2>&1) | grep -o 'RESULT.*' || echo "RESULT $mode: the game did not finish"
}

for mode in ${QUORVEX_BENCH_MODES:-empty quad same changing}; do run $mode; done
