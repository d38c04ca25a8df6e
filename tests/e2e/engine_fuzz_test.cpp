// A hostile game run by the real executable: every frame it calls engine
// functions, methods of engine objects and gl members with random arguments,
// from the main loop, from "render", from coroutines and from finalizers,
// leaves primitives and display lists open, calls and deletes lists, and
// changes the pixel-store state and pixel buffers between its moves. Every call must end in a result or a Lua error; the
// engine must keep running and end normally; the sanitizer build catches
// what would only corrupt memory. QUORVEX_SEED replays a failing run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"
#include "tests/support/RandomSeed.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an AddressSanitizer build with __SANITIZE_ADDRESS__; the sanitized build gets fewer
// frames below, since every call costs more there.
#define ENGINE_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang has no __SANITIZE_ADDRESS__ and reports the sanitizer through __has_feature instead; the
// outer check keeps compilers without __has_feature from failing on this line.
#define ENGINE_FUZZ_SANITIZED 1
#endif
#endif

// The script reads SEED, FRAMES and MOVES as globals on its first line, so they must be set before
// this text runs. It treats every global function or table outside its "standard" list as an
// engine entry, and calls the names that end the program on bad arguments only through "careful"
// wrappers. one_move picks on rnd(100): 1 to 30 a gl member, 31 to 50 an engine global, 51 to 70 a
// method of a held object, 71 to 78 pixel-store state, 79 to 82 a pixel buffer, 83 to 88 an open
// primitive or list, 89 to 90 a finalizer, 91 to 92 a coroutine, 93 to 96 dropping an object, and
// the rest a Texture. try counts every call and error; an error value that is not a string raises
// a new error outside its pcall, which fails the entry point and so the run.
const char kFuzzGame[] = R"lua(
local seed, frames, moves = SEED, FRAMES, MOVES
print("fuzz seed=" .. seed)
math.randomseed(seed)
local rnd = math.random

local big = {} for k = 1, 300 do big[k] = k % 7 end
local sixteen = {} for k = 1, 16 do sixteen[k] = k end
local pool = {
  true, false, 0, 1, 2, 3, 4, 16, 64, 255, 1024, -1, -7, 0.5, 2^31, -2^31 - 1, 2^53, 1e300,
  -1e300, 0/0, 1/0, -1/0, "0", "12", "1.5", " ", "junk", "pic", "TEXTURE_2D", "TRIANGLES",
  "QUADS", "POINTS", "RGBA", "RGB", "FLOAT", "UNSIGNED_BYTE", "INT", "ALPHA", "COLOR_BUFFER_BIT",
  "VERTEX_ARRAY", "ARRAY_BUFFER", "PIXEL_UNPACK_BUFFER", "PIXEL_PACK_BUFFER", "STATIC_DRAW",
  "UNPACK_ALIGNMENT", "UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS", "UNPACK_SKIP_PIXELS",
  "PACK_ROW_LENGTH", "PACK_SKIP_ROWS", "PACK_ALIGNMENT", "MODELVIEW", "PROJECTION",
  "VERTEX_SHADER", "FRAGMENT_SHADER", "\1J99\1x", "a\0b", {}, {1, 2, 3}, {"x", 1}, sixteen, big,
}
local function arg() return pool[rnd(#pool + 1)] end
local function args(n)
  local t = {} for i = 1, n do t[i] = arg() end return t, n
end

-- Engine functions and classes: every global the standard libraries and this
-- game did not make. Those that end the program on a bad argument by design
-- get arguments they accept; TriggerExit ends the run at the end only.
local standard = {}
for _, name in ipairs{"_G", "_VERSION", "assert", "collectgarbage", "coroutine", "debug",
    "dofile", "error", "gcinfo", "getfenv", "getmetatable", "io", "ipairs", "load", "loadfile",
    "loadstring", "math", "module", "newproxy", "next", "os", "package", "pairs", "pcall",
    "print", "rawequal", "rawget", "rawset", "require", "select", "setfenv", "setmetatable",
    "string", "table", "tonumber", "tostring", "type", "unpack", "xpcall", "gl", "generic_wrap",
    "wrap_init", "UI_Loop", "gcstep", "render", "fuckshit", "de_fuckshit", "UI_Key",
    "TriggerExit", "toaddress", "get_stack_entry", "GlShader", "WasKeyPressed_Frame",
    "IsKeyDownFrame", "Perfbar_Set", "ScreenshotTo", "WrappedTex_Internal"} do
  standard[name] = true
end
local engine = {}
for name, value in pairs(_G) do
  if not standard[name] and (type(value) == "function" or type(value) == "table") then
    engine[#engine + 1] = name
  end
end
table.sort(engine)
local function key_name()
  local k = arg()
  if k == "" then k = "a" end
  return k
end
local careful = {
  toaddress = function() return toaddress(arg()) end,
  get_stack_entry = function() return get_stack_entry(rnd(0, 2)) end,
  GlShader = function() return GlShader(rnd(2) == 1 and "VERTEX_SHADER" or "FRAGMENT_SHADER") end,
  WasKeyPressed_Frame = function() return WasKeyPressed_Frame(key_name()) end,
  IsKeyDownFrame = function() return IsKeyDownFrame(key_name()) end,
  Perfbar_Set = function() return Perfbar_Set(false) end,
  ScreenshotTo = function()
    return ScreenshotTo(({"shot.png", "/dev/full", "no/such/dir/shot.png"})[rnd(3)])
  end,
}
local careful_names = {}
for name in pairs(careful) do careful_names[#careful_names + 1] = name end
table.sort(careful_names)

local gl_names = {}
for name in pairs(gl) do gl_names[#gl_names + 1] = name end
table.sort(gl_names)

-- Objects the game holds; their methods are called with random arguments.
-- Methods are not listed by the class table scripts see, so they are looked
-- up by the names engine classes use.
local objects = {}
local method_names = {"GetX", "GetY", "GetClipX1", "GetClipY1", "GetClipX2", "GetClipY2",
  "GetWidth", "GetHeight", "SetPosition", "UpdateSize", "Render", "SetText", "GetText",
  "SetTextSize", "SetColor", "Destroy", "GetInternalWidth", "GetInternalHeight", "SetTexture",
  "GetPixel", "get", "Stop"}
local function methods_of(o)
  local found = {}
  for _, name in ipairs(method_names) do
    local ok, m = pcall(function() return o[name] end)
    if ok and type(m) == "function" then found[#found + 1] = name end
  end
  return found
end

local calls, errors = 0, 0
local function try(f, ...)
  calls = calls + 1
  local ok, e = pcall(f, ...)
  if not ok then
    errors = errors + 1
    if type(e) ~= "string" then error("not a Lua error message: " .. type(e), 0) end
  end
  return ok, e
end

local function call_engine()
  if rnd(4) == 1 then
    try(careful[careful_names[rnd(#careful_names)]])
    return
  end
  local name = engine[rnd(#engine)]
  local ok, result = try(_G[name], unpack(args(rnd(0, 4))))
  if ok and result ~= nil and (type(result) == "userdata" or type(result) == "table") then
    objects[#objects + 1] = result
  end
end

local function call_method()
  if #objects == 0 then return end
  local o = objects[rnd(#objects)]
  local names = methods_of(o)
  if #names == 0 then return end
  local name = names[rnd(#names)]
  if name == "GetPixel" then
    local okw, w = pcall(o.GetWidth, o)
    local okh, h = pcall(o.GetHeight, o)
    if okw and okh then try(o.GetPixel, o, rnd(0, w - 1), rnd(0, h - 1)) end
    return
  end
  try(o[name], o, unpack(args(rnd(0, 6))))
end

local function call_gl()
  local name = gl_names[rnd(#gl_names)]
  try(gl[name], unpack(args(rnd(0, 10))))
end

local pixel_store = {"UNPACK_ALIGNMENT", "UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS",
  "UNPACK_SKIP_PIXELS", "UNPACK_IMAGE_HEIGHT", "UNPACK_SKIP_IMAGES", "PACK_ALIGNMENT",
  "PACK_ROW_LENGTH", "PACK_SKIP_ROWS", "PACK_SKIP_PIXELS", "UNPACK_SWAP_BYTES",
  "PACK_SWAP_BYTES", "UNPACK_LSB_FIRST"}
local store_values = {0, 1, 2, 3, 4, 8, 1100, 4000, 100000}
local function change_pixel_store()
  local name = pixel_store[rnd(#pixel_store)]
  local value = store_values[rnd(#store_values)]
  if name:find("ALIGNMENT") then value = ({1, 2, 4, 8})[rnd(4)] end
  try(gl.PixelStore, name, value)
end

local function bind_pixel_buffer()
  local ok, names = try(gl.GenBuffers, 1)
  if not ok then return end
  local target = rnd(2) == 1 and "PIXEL_UNPACK_BUFFER" or "PIXEL_PACK_BUFFER"
  try(gl.BindBuffer, target, rnd(3) == 1 and 0 or names[1])
  try(gl.BufferData, target, "UNSIGNED_BYTE", {1, 2, 3, 4}, "STREAM_DRAW")
end

local modes = {"POINTS", "LINES", "TRIANGLES", "QUADS", "LINE_STRIP", "POLYGON"}
local function open_primitive()
  local r = rnd(10)
  if r == 1 then try(gl.RenderMode, rnd(2) == 1 and "SELECT" or "FEEDBACK")
  elseif r == 2 then
    try(gl.NewList, rnd(5), rnd(2) == 1 and "COMPILE" or "COMPILE_AND_EXECUTE")
  elseif r == 3 then
    if rnd(4) == 1 then try(gl.DeleteLists, rnd(5), rnd(3)) else try(gl.CallList, rnd(0, 6)) end
  else try(gl.Begin, modes[rnd(#modes)]) end
end

local function one_move()
  local r = rnd(100)
  if r <= 30 then call_gl()
  elseif r <= 50 then call_engine()
  elseif r <= 70 then call_method()
  elseif r <= 78 then change_pixel_store()
  elseif r <= 82 then bind_pixel_buffer()
  elseif r <= 88 then open_primitive()
  elseif r <= 90 then
    local p = newproxy(true)
    local f = rnd(2) == 1 and call_gl or call_engine
    getmetatable(p).__gc = function() pcall(f) end
  elseif r <= 92 then
    local co = coroutine.create(function()
      open_primitive() coroutine.yield() call_engine() call_method()
    end)
    coroutine.resume(co)
    if rnd(2) == 1 then coroutine.resume(co) end
  elseif r <= 96 then
    if #objects > 0 then table.remove(objects, rnd(#objects)) end
    if rnd(4) == 1 then collectgarbage("collect") end
  else
    try(function() objects[#objects + 1] = Texture("pic") end)
  end
end

local frame = 0
function render()
  for k = 1, math.floor(moves / 4) do one_move() end
end
function UI_Loop()
  frame = frame + 1
  for k = 1, moves do one_move() end
  while #objects > 200 do table.remove(objects, 1) end
  if frame == frames then
    objects = {}
    collectgarbage("collect")
    print("fuzz done calls=" .. calls .. " errors=" .. errors)
    TriggerExit()
  end
end
function fuckshit()
  for k = 1, moves do one_move() end
  return "fuzzed"
end
)lua";

// The only check on individual calls is inside the script; the test itself judges the run by how
// it ends and by the lines it logs.
TEST(EngineFuzzTest, RandomCallsFromEveryCornerOfAGame) {
  SKIP_WITHOUT_DISPLAY();
  // The script prints this seed as "fuzz seed=" at boot and the failure messages below repeat it,
  // so a failing run can be traced back to its seed.
  const unsigned seed = RandomRunSeed("engine fuzz");
#ifdef ENGINE_FUZZ_SANITIZED
  // With 250 moves, UI_Loop makes 80 × 250 = 20000 moves here and render adds floor(250 / 4) = 62
  // per frame, 4960 more; fuckshit makes its own 250 whenever the engine calls it.
  const int frames = 80, moves = 250;
#else
  // Unsanitized, 100 frames give 25000 UI_Loop moves and 6200 in render.
  const int frames = 100, moves = 250;
#endif
  GameRunner game;
  // Texture("pic") in the script and the "pic" string in its argument pool load this image;
  // GetPixel is only called with coordinates inside the width and height the object reports, 0 to
  // 19 by 0 to 11 for this picture.
  WriteSolidPng(game.Path("data/pic.png"), 20, 12, 127, 127, 127, 127);
  // kBaseGame comes first and the line of globals before kFuzzGame, because the fuzz script copies
  // them into locals as it starts.
  std::string script = std::string(kBaseGame) + "SEED, FRAMES, MOVES = " + std::to_string(seed) +
                       ", " + std::to_string(frames) + ", " + std::to_string(moves) + "\n" +
                       kFuzzGame;
  // The game directory holds data/wrap.lua and data/pic.png, the two files the script's calls by
  // name depend on.
  game.Write("data/wrap.lua", script);
  // Passes a 240 limit where the other tests here pass 60 or 20, since tens of thousands of calls
  // are made before the script ends the run.
  GameResult result = game.Run({}, 240);
  // A timeout here means a call hung or the loop never reached the final frame.
  EXPECT_FALSE(result.timed_out);
  // Only the log's last 6000 characters are shown, where the end of a failing run is; a shorter
  // log is shown whole because the start index falls back to 0.
  EXPECT_EQ(result.signal, 0) << result.log.substr(result.log.size() > 6000 ? result.log.size() - 6000 : 0);
  // A nonzero status covers a script failure as well, including the error try raises for a
  // non-string error value.
  EXPECT_EQ(result.exit_status, 0) << result.log.substr(result.log.size() > 6000 ? result.log.size() - 6000 : 0);
  // The script prints "fuzz done" only on the frame equal to FRAMES, after dropping its objects
  // and collecting, so this proves every frame ran without an error escaping.
  EXPECT_TRUE(result.Contains("fuzz done calls=")) << "seed " << seed;
  // The call and error counts are echoed to the test's output so each run shows how many calls
  // failed as Lua errors.
  for (const std::string& line : result.Messages("fuzz done")) std::printf("%s\n", line.c_str());
  // "] exiting" is a line of the engine's own log rather than the script's, so this checks that
  // shutdown ran to its end after TriggerExit.
  EXPECT_TRUE(result.Contains("] exiting")) << "seed " << seed;
}

}  // namespace
