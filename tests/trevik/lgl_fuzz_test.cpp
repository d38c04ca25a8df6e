// Every member of the gl script module called from Lua with random wrong
// (and now and then right) arguments: wrong counts, wrong types, huge,
// negative and fractional numbers, short and odd tables. Each call must end
// in a valid call or a Lua error carrying the module's help text; the process
// must survive it, clean under the sanitizers. A second round drives client
// arrays and draws with random sizes and indices.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "tests/support/GlContext.h"
#include "trevik/lgl.h"

namespace {

const char kFuzzScript[] = R"lua(
local help = "(gotta write help)"
local big = {} for k = 1, 300 do big[k] = k % 7 end
local sixteen = {} for k = 1, 16 do sixteen[k] = k end
local stipple = {} for k = 1, 128 do stipple[k] = 255 - k end
local pool = {
  true, false, 0, 1, 2, 3, 4, 16, 64, -1, -7, 0.5, 2^31, -2^31 - 1, 2^53, 1e300, -1e300,
  0/0, 1/0, -1/0, "0", "12", "1.5", "", " ", "junk", "TEXTURE_2D", "TRIANGLES", "QUADS", "RGBA",
  "RGB", "FLOAT", "UNSIGNED_BYTE", "UNSIGNED_SHORT", "INT", "DOUBLE", "BITMAP", "ALPHA",
  "COLOR_BUFFER_BIT DEPTH_BUFFER_BIT", "COLOR_BUFFER_BIT  DEPTH_BUFFER_BIT", "VERTEX_ARRAY",
  "COLOR_ARRAY", "ARRAY_BUFFER", "ELEMENT_ARRAY_BUFFER", "PIXEL_UNPACK_BUFFER", "STATIC_DRAW",
  "UNPACK_ALIGNMENT", "UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS", "PACK_SKIP_ROWS", "FRAMEBUFFER",
  "MODELVIEW_MATRIX", "VERTEX_SHADER", "FRAGMENT_SHADER", "COMPILE_STATUS", "INFO_LOG_LENGTH",
  "TEXTURE_WIDTH", "CLIENT_ALL_ATTRIB_BITS", {}, {1, 2, 3}, {"void main() {}", 1}, {1, "x", {}},
  sixteen, stipple, big, {0, 1, 2, 1e9, -5}, print,
}
-- One draw in #pool + 1 is nil.
local function arg() return pool[math.random(#pool + 1)] end

local function reset()
  pcall(gl.End)
  pcall(gl.EndList)
  for _, a in ipairs{"VERTEX_ARRAY", "COLOR_ARRAY", "NORMAL_ARRAY", "INDEX_ARRAY",
                     "EDGE_FLAG_ARRAY", "FOG_COORD_ARRAY", "SECONDARY_COLOR_ARRAY"} do
    gl.DisableClientState(a)
  end
  for unit = 1, 8 do
    if pcall(gl.ClientActiveTexture, unit) then gl.DisableClientState("TEXTURE_COORD_ARRAY") end
  end
  gl.ClientActiveTexture(1)
  for i = 0, 15 do gl.DisableVertexAttribArray(i) end
  for _, t in ipairs{"ARRAY_BUFFER", "ELEMENT_ARRAY_BUFFER", "PIXEL_PACK_BUFFER", "PIXEL_UNPACK_BUFFER"} do
    gl.BindBuffer(t, 0)
  end
  gl.RenderMode("RENDER")
  gl.UseProgram(0)
  gl.BindFramebuffer("FRAMEBUFFER", 0)
  for _, p in ipairs{"UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS", "UNPACK_SKIP_PIXELS",
                     "UNPACK_SKIP_IMAGES", "UNPACK_IMAGE_HEIGHT", "PACK_ROW_LENGTH",
                     "PACK_SKIP_ROWS", "PACK_SKIP_PIXELS"} do
    gl.PixelStore(p, 0)
  end
  gl.PixelStore("UNPACK_ALIGNMENT", 4) gl.PixelStore("PACK_ALIGNMENT", 4)
  while gl.GetError() ~= "NO_ERROR" do end
end

local function expect(ok, e, what)
  if not ok and (type(e) ~= "string" or e:sub(1, #help) ~= help) then
    error(what .. ": not a gl error: " .. tostring(e), 0)
  end
  return ok
end

math.randomseed(20261215)
local names = {}
for name in pairs(gl) do names[#names + 1] = name end
table.sort(names)
local calls, passed = 0, 0
for _, name in ipairs(names) do
  local f = gl[name]
  -- The argument counts the member takes, found by asking it.
  local counts = {}
  for n = 0, 10 do
    local ok, e = pcall(f, unpack({}, 1, n))
    if ok or not e:find("Incorrect number of parameters", 1, true) then counts[#counts + 1] = n end
  end
  reset()
  for iteration = 1, ITERATIONS do
    local n = math.random(0, 10)
    if #counts > 0 and math.random() < 0.85 then n = counts[math.random(#counts)] end
    local args = {}
    for i = 1, n do args[i] = arg() end
    local ok, e = pcall(f, unpack(args, 1, n))
    calls = calls + 1
    if expect(ok, e, name) then passed = passed + 1 end
    if name == "Begin" or name == "NewList" or name == "PushClientAttrib" then reset() end
  end
  reset()
end

-- Client arrays and draws with random sizes, types and indices.
local types = {"FLOAT", "SHORT", "INT", "DOUBLE", "UNSIGNED_BYTE", "BYTE"}
local modes = {"POINTS", "TRIANGLES", "QUADS", "LINE_STRIP"}
local function numbers(count)
  local t = {} for k = 1, count do t[k] = math.random(-3, 70) end return t
end
for iteration = 1, DRAWS do
  local pointer = ({gl.VertexPointer, gl.ColorPointer, gl.TexCoordPointer})[math.random(3)]
  expect(pcall(pointer, math.random(0, 5), types[math.random(#types)], numbers(math.random(0, 24))), "pointer")
  if math.random() < 0.3 then gl.ClientActiveTexture(math.random(1, 3)) end
  local state = ({"VERTEX_ARRAY", "COLOR_ARRAY", "TEXTURE_COORD_ARRAY", "NORMAL_ARRAY"})[math.random(4)]
  if math.random() < 0.6 then gl.EnableClientState(state) else gl.DisableClientState(state) end
  if math.random() < 0.1 then gl.BindBuffer("ELEMENT_ARRAY_BUFFER", gl.GenBuffers(1)[1]) end
  local mode = modes[math.random(#modes)]
  local r = math.random(5)
  local ok, e
  if r == 1 then
    ok, e = pcall(gl.DrawArrays, mode, math.random(-2, 8), math.random(-2, 14))
  elseif r == 2 then
    ok, e = pcall(gl.DrawElements, mode, ({"UNSIGNED_BYTE", "UNSIGNED_SHORT", "UNSIGNED_INT", "FLOAT"})[math.random(4)],
                  numbers(math.random(0, 10)))
  elseif r == 3 then
    ok, e = pcall(gl.DrawRangeElements, mode, 0, 5, math.random(-1, 12), "UNSIGNED_INT", numbers(math.random(0, 10)))
  elseif r == 4 then
    ok, e = pcall(gl.ArrayElement, math.random(-2, 12))
  else
    gl.Begin(mode)
    for k = 1, 4 do
      ok, e = pcall(gl.ArrayElement, math.random(-2, 12))
      expect(ok, e, "ArrayElement inside Begin")
    end
    gl.End()
  end
  expect(ok, e, "draw")
  if math.random() < 0.05 then reset() end
end
reset()
return calls, passed
)lua";

// Runs the script against a 64 by 64 context; the script needs the globals ITERATIONS and DRAWS
// set first and returns two numbers: every call made, and those calls that returned without a Lua
// error.
TEST(LglFuzzTest, RandomArgumentsEndInLuaErrorsOrValidCalls) {
  TestGlContext ctx(64, 64);
  SKIP_WITHOUT_GL(ctx);
  // The libraries are opened before gl, and the script relies on math, table, pcall and unpack;
  // the pop drops the value luaopen_lgl leaves on the stack, and the script reaches the module as
  // the global gl.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaopen_lgl(L);
  lua_pop(L, 1);
#if defined(__SANITIZE_ADDRESS__)
// Builds with the address sanitizer take the smaller counts below, because every call is much
// slower there.
#define LGL_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LGL_FUZZ_SANITIZED 1
#endif
#endif
#ifdef LGL_FUZZ_SANITIZED
  const char* iterations = "ITERATIONS = 100 DRAWS = 800";
#else
  const char* iterations = "ITERATIONS = 400 DRAWS = 4000";
#endif
  // This runs before the script is loaded, so the script sees ITERATIONS and DRAWS as globals.
  ASSERT_EQ(luaL_dostring(L, iterations), 0);
  ASSERT_EQ(luaL_loadstring(L, kFuzzScript), 0) << lua_tostring(L, -1);
  // A failing expect raises its error with level 0, so it stops the whole script, and the message
  // left on the stack (for example "Begin: not a gl error: ...") names the member that failed.
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);
  // The script returns calls first, so calls is at -2 and passed at -1.
  double calls = lua_tonumber(L, -2), passed = lua_tonumber(L, -1);
  std::printf("%.0f calls, %.0f reached OpenGL\n", calls, passed);
  // The first round alone makes ITERATIONS calls for each of the 236 members; with ITERATIONS at
  // 100 that is 23600, well over the 11800 required.
  EXPECT_GT(calls, 236 * 50);
  EXPECT_GT(passed, 500) << "the fuzzer should reach OpenGL now and then";
  // OpenGL still draws.
  ASSERT_EQ(luaL_dostring(L, "gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')"), 0);
  // Once the fuzzing is done, a clear through gl must still reach the framebuffer, which shows the
  // context survived the calls.
  EXPECT_EQ(ctx.Pixel(3, 3), Rgba(0, 255, 0));
  lua_close(L);
}

}  // namespace
