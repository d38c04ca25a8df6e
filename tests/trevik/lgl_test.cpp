// The gl script module, driven from Lua in a real GL context: every message
// kind, bit sets, names in results, the constant table against the system's
// GL headers, a scene and a shader drawn through gl and read back as pixels,
// and the guards that keep OpenGL inside memory the module owns.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/GlContext.h"
#include "trevik/lgl.h"
#include "tests/support/LuaScript.h"

// Counts C++ allocations, to show that calls naming constants allocate nothing.
std::atomic<long> cxx_allocations{0};

// Every unaligned form is replaced, so allocations and releases pair up.
void* CountedAllocation(size_t size) {
  // Each allocation through the replaced operators adds one; a request for 0 bytes asks malloc for
  // 1, so it never returns null just because the size is zero.
  ++cxx_allocations;
  return std::malloc(size ? size : 1);
}
// A null result becomes std::bad_alloc, as a throwing operator new must; the nothrow forms below
// return null instead.
void* operator new(size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
// Out of line, so the compiler does not see free() meet a pointer from new.
[[gnu::noinline]] void CountedRelease(void* p) { std::free(p); }
// Every delete form, sized or not, goes to the same release; the size is ignored, since malloc
// keeps track of it.
void operator delete(void* p) noexcept { CountedRelease(p); }
void operator delete[](void* p) noexcept { CountedRelease(p); }
void operator delete(void* p, size_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, size_t) noexcept { CountedRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedRelease(p); }

namespace {

// Every error the module raises starts with this text; the tests compare kHelp plus the expected
// message against the whole error string.
const std::string kHelp = "(gotta write help)";

// The members of gl in registration order.
const char kMemberList[] =
    "Accum ActiveTexture AlphaFunc ArrayElement AttachShader Begin BeginQuery "
    "BindAttribLocation BindBuffer BindFramebuffer BindRenderbuffer BindTexture BlendColor "
    "BlendEquation BlendEquationSeparate BlendFunc BlendFuncSeparate BufferData BufferSubData "
    "CallList CheckFramebufferStatus Clear ClearAccum ClearColor ClearDepth ClearIndex "
    "ClearStencil ClientActiveTexture ClipPlane Color Color3 Color4 ColorMask ColorMaterial "
    "ColorPointer ColorSubTable ColorTable ColorTableParameter CompileShader ConvolutionFilter "
    "ConvolutionFilter1D ConvolutionFilter2D CopyColorSubTable CopyColorTable "
    "CopyConvolutionFilter CopyConvolutionFilter1D CopyConvolutionFilter2D CopyPixels "
    "CopyTexImage CopyTexImage1D CopyTexImage2D CopyTexSubImage CopyTexSubImage1D "
    "CopyTexSubImage2D CopyTexSubImage3D CreateProgram CreateShader CullFace DeleteBuffers "
    "DeleteLists DeleteProgram DeleteQueries DeleteShader DeleteTextures DepthFunc DepthMask "
    "DepthRange DetachShader Disable DisableClientState DisableVertexAttribArray DrawArrays "
    "DrawBuffer DrawElements DrawPixels DrawRangeElements EdgeFlag Enable EnableClientState "
    "EnableVertexAttribArray End EndList EndQuery EvalCoord EvalCoord1 EvalCoord2 EvalMesh "
    "EvalMesh1 EvalMesh2 EvalPoint EvalPoint1 EvalPoint2 Finish Flush FogCoord "
    "FramebufferRenderbuffer FramebufferTexture1D FramebufferTexture2D FramebufferTexture3D "
    "FrontFace Frustum GenBuffers GenLists GenQueries GenTextures Get GetActiveAttrib "
    "GetActiveUniform GetAttachedShaders GetAttribLocation GetBufferParameter GetClipPlane "
    "GetColorTableParameter GetError GetPolygonStipple GetProgram GetProgramInfoLog GetQuery "
    "GetQueryObject GetShader GetShaderInfoLog GetShaderSource GetString GetTexLevelParameter "
    "GetUniformLocation Hint Histogram Index InitNames IsBuffer IsEnabled IsList IsProgram "
    "IsQuery IsShader IsTexture LineStipple LineWidth LinkProgram ListBase LoadIdentity "
    "LoadMatrix LoadName LoadTranspose LogicOp MapGrid MapGrid1 MapGrid2 MatrixMode Minmax "
    "MultMatrix MultTransposeMatrix MultiTexCoord MultiTexCoord1 MultiTexCoord2 MultiTexCoord3 "
    "MultiTexCoord4 NewList Normal Ortho PassThrough PixelMap PixelStore PixelTransfer "
    "PixelZoom PointSize PolygonMode PolygonOffset PolygonStipple PopAttrib PopClientAttrib "
    "PopMatrix PopName PushAttrib PushClientAttrib PushMatrix PushName RasterPos RasterPos2 "
    "RasterPos3 RasterPos4 ReadBuffer Rect RenderMode RenderbufferStorage ResetHistogram "
    "ResetMinmax Rotate SampleCoverage Scale Scissor SecondaryColor ShadeModel ShaderSource "
    "StencilFunc StencilFuncSeparate StencilMaskSeparate StencilOp StencilOpSeparate TexCoord "
    "TexCoord1 TexCoord2 TexCoord3 TexCoord4 TexCoordPointer TexImage1D TexImage2D TexImage3D "
    "TexParameter Translate Uniform1f Uniform1i Uniform2f Uniform2i Uniform3f Uniform3i "
    "Uniform4f Uniform4i UniformF UniformI UseProgram ValidateProgram Vertex Vertex2 Vertex3 "
    "Vertex4 VertexAttrib VertexAttrib1 VertexAttrib2 VertexAttrib3 VertexAttrib4 "
    "VertexPointer Viewport WindowPos WindowPos2 WindowPos3 "    ;

// Every constant but ALL_ATTRIB_BITS with its value from the system's GL headers.
#define LGL_HEADER_VALUES \
    C(ACCUM) C(ACCUM_BUFFER_BIT) C(ACTIVE_ATTRIBUTES) C(ACTIVE_ATTRIBUTE_MAX_LENGTH) \
    C(ACTIVE_UNIFORMS) C(ACTIVE_UNIFORM_MAX_LENGTH) C(ADD) C(ALPHA) C(ALPHA12) C(ALPHA16) \
    C(ALPHA4) C(ALPHA8) C(ALPHA_BIAS) C(ALPHA_SCALE) C(ALPHA_TEST) C(ALWAYS) C(AMBIENT) \
    C(AMBIENT_AND_DIFFUSE) C(AND) C(AND_INVERTED) C(AND_REVERSE) C(ARRAY_BUFFER) \
    C(ATTACHED_SHADERS) C(AUTO_NORMAL) C(BACK) C(BACK_LEFT) C(BACK_RIGHT) C(BGR) C(BGRA) \
    C(BITMAP) C(BLEND) C(BLUE) C(BLUE_BIAS) C(BLUE_SCALE) C(BOOL) C(BOOL_VEC2) C(BOOL_VEC3) \
    C(BOOL_VEC4) C(BUFFER_ACCESS) C(BUFFER_MAPPED) C(BUFFER_SIZE) C(BUFFER_USAGE) C(BYTE) \
    C(CCW) C(CLAMP) C(CLEAR) C(CLIENT_ALL_ATTRIB_BITS) C(CLIENT_PIXEL_STORE_BIT) \
    C(CLIENT_VERTEX_ARRAY_BIT) C(COLOR) C(COLOR_ARRAY) C(COLOR_ATTACHMENT0) C(COLOR_BUFFER_BIT) \
    C(COLOR_INDEX) C(COLOR_LOGIC_OP) C(COLOR_MATERIAL) C(COLOR_MATRIX) C(COLOR_SUM) \
    C(COLOR_TABLE) C(COLOR_TABLE_ALPHA_SIZE) C(COLOR_TABLE_BIAS) C(COLOR_TABLE_BLUE_SIZE) \
    C(COLOR_TABLE_FORMAT) C(COLOR_TABLE_GREEN_SIZE) C(COLOR_TABLE_INTENSITY_SIZE) \
    C(COLOR_TABLE_LUMINANCE_SIZE) C(COLOR_TABLE_RED_SIZE) C(COLOR_TABLE_SCALE) \
    C(COLOR_TABLE_WIDTH) C(COMPILE) C(COMPILE_AND_EXECUTE) C(COMPILE_STATUS) \
    C(COMPRESSED_ALPHA) C(COMPRESSED_INTENSITY) C(COMPRESSED_LUMINANCE) \
    C(COMPRESSED_LUMINANCE_ALPHA) C(COMPRESSED_RGB) C(COMPRESSED_RGBA) C(CONSTANT_ALPHA) \
    C(CONSTANT_COLOR) C(CONVOLUTION_1D) C(CONVOLUTION_2D) C(COPY) C(COPY_INVERTED) C(CULL_FACE) \
    C(CURRENT_BIT) C(CURRENT_QUERY) C(CW) C(DECR) C(DECR_WRAP) C(DELETE_STATUS) C(DEPTH) \
    C(DEPTH_ATTACHMENT) C(DEPTH_BIAS) C(DEPTH_BUFFER_BIT) C(DEPTH_COMPONENT) \
    C(DEPTH_COMPONENT16) C(DEPTH_COMPONENT24) C(DEPTH_COMPONENT32) C(DEPTH_SCALE) \
    C(DEPTH_STENCIL_ATTACHMENT) C(DEPTH_TEST) C(DEPTH_TEXTURE_MODE) C(DIFFUSE) C(DITHER) \
    C(DONT_CARE) C(DOUBLE) C(DRAW_FRAMEBUFFER) C(DST_ALPHA) C(DST_COLOR) C(DYNAMIC_COPY) \
    C(DYNAMIC_DRAW) C(DYNAMIC_READ) C(EDGE_FLAG_ARRAY) C(ELEMENT_ARRAY_BUFFER) C(EMISSION) \
    C(ENABLE_BIT) C(EQUAL) C(EQUIV) C(EVAL_BIT) C(EXTENSIONS) C(FALSE) C(FASTEST) C(FEEDBACK) \
    C(FILL) C(FLAT) C(FLOAT) C(FLOAT_MAT2) C(FLOAT_MAT2x3) C(FLOAT_MAT2x4) C(FLOAT_MAT3) \
    C(FLOAT_MAT3x2) C(FLOAT_MAT3x4) C(FLOAT_MAT4) C(FLOAT_MAT4x2) C(FLOAT_MAT4x3) C(FLOAT_VEC2) \
    C(FLOAT_VEC3) C(FLOAT_VEC4) C(FOG) C(FOG_BIT) C(FOG_COORD_ARRAY) C(FOG_HINT) \
    C(FRAGMENT_SHADER) C(FRAGMENT_SHADER_DERIVATIVE_HINT) C(FRAMEBUFFER) \
    C(FRAMEBUFFER_COMPLETE) C(FRAMEBUFFER_INCOMPLETE_ATTACHMENT) \
    C(FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT) C(FRAMEBUFFER_UNSUPPORTED) C(FRONT) \
    C(FRONT_AND_BACK) C(FRONT_LEFT) C(FRONT_RIGHT) C(FUNC_ADD) C(FUNC_REVERSE_SUBTRACT) \
    C(FUNC_SUBTRACT) C(GENERATE_MIPMAP) C(GENERATE_MIPMAP_HINT) C(GEQUAL) C(GREATER) C(GREEN) \
    C(GREEN_BIAS) C(GREEN_SCALE) C(HINT_BIT) C(HISTOGRAM) C(INCR) C(INCR_WRAP) C(INDEX_ARRAY) \
    C(INDEX_LOGIC_OP) C(INDEX_OFFSET) C(INDEX_SHIFT) C(INFO_LOG_LENGTH) C(INT) C(INTENSITY) \
    C(INTENSITY12) C(INTENSITY16) C(INTENSITY4) C(INTENSITY8) C(INT_VEC2) C(INT_VEC3) \
    C(INT_VEC4) C(INVALID_ENUM) C(INVALID_OPERATION) C(INVALID_VALUE) C(INVERT) C(KEEP) C(LEFT) \
    C(LEQUAL) C(LESS) C(LIGHTING) C(LIGHTING_BIT) C(LINE) C(LINEAR) C(LINEAR_MIPMAP_LINEAR) \
    C(LINEAR_MIPMAP_NEAREST) C(LINES) C(LINE_BIT) C(LINE_LOOP) C(LINE_SMOOTH) \
    C(LINE_SMOOTH_HINT) C(LINE_STIPPLE) C(LINE_STRIP) C(LINK_STATUS) C(LIST_BIT) C(LOAD) \
    C(LUMINANCE) C(LUMINANCE12) C(LUMINANCE12_ALPHA12) C(LUMINANCE12_ALPHA4) C(LUMINANCE16) \
    C(LUMINANCE16_ALPHA16) C(LUMINANCE4) C(LUMINANCE4_ALPHA4) C(LUMINANCE6_ALPHA2) \
    C(LUMINANCE8) C(LUMINANCE8_ALPHA8) C(LUMINANCE_ALPHA) C(MAP1_COLOR_4) C(MAP1_INDEX) \
    C(MAP1_NORMAL) C(MAP1_TEXTURE_COORD_1) C(MAP1_TEXTURE_COORD_2) C(MAP1_TEXTURE_COORD_3) \
    C(MAP1_TEXTURE_COORD_4) C(MAP1_VERTEX_3) C(MAP1_VERTEX_4) C(MAP2_COLOR_4) C(MAP2_INDEX) \
    C(MAP2_NORMAL) C(MAP2_TEXTURE_COORD_1) C(MAP2_TEXTURE_COORD_2) C(MAP2_TEXTURE_COORD_3) \
    C(MAP2_TEXTURE_COORD_4) C(MAP2_VERTEX_3) C(MAP2_VERTEX_4) C(MAP_COLOR) C(MAP_STENCIL) \
    C(MAX) C(MIN) C(MINMAX) C(MODELVIEW) C(MODELVIEW_MATRIX) C(MULT) C(MULTISAMPLE) \
    C(MULTISAMPLE_BIT) C(NAND) C(NEAREST) C(NEAREST_MIPMAP_LINEAR) C(NEAREST_MIPMAP_NEAREST) \
    C(NEVER) C(NICEST) C(NONE) C(NOOP) C(NOR) C(NORMALIZE) C(NORMAL_ARRAY) C(NOTEQUAL) \
    C(NO_ERROR) C(ONE) C(ONE_MINUS_CONSTANT_ALPHA) C(ONE_MINUS_CONSTANT_COLOR) \
    C(ONE_MINUS_DST_ALPHA) C(ONE_MINUS_DST_COLOR) C(ONE_MINUS_SRC_ALPHA) C(ONE_MINUS_SRC_COLOR) \
    C(OR) C(OR_INVERTED) C(OR_REVERSE) C(OUT_OF_MEMORY) C(PACK_ALIGNMENT) C(PACK_IMAGE_HEIGHT) \
    C(PACK_LSB_FIRST) C(PACK_ROW_LENGTH) C(PACK_SKIP_IMAGES) C(PACK_SKIP_PIXELS) \
    C(PACK_SKIP_ROWS) C(PACK_SWAP_BYTES) C(PERSPECTIVE_CORRECTION_HINT) C(PIXEL_MAP_A_TO_A) \
    C(PIXEL_MAP_B_TO_B) C(PIXEL_MAP_G_TO_G) C(PIXEL_MAP_I_TO_A) C(PIXEL_MAP_I_TO_B) \
    C(PIXEL_MAP_I_TO_G) C(PIXEL_MAP_I_TO_I) C(PIXEL_MAP_I_TO_R) C(PIXEL_MAP_R_TO_R) \
    C(PIXEL_MAP_S_TO_S) C(PIXEL_MODE_BIT) C(PIXEL_PACK_BUFFER) C(PIXEL_UNPACK_BUFFER) C(POINT) \
    C(POINTS) C(POINT_BIT) C(POINT_SMOOTH) C(POINT_SMOOTH_HINT) C(POINT_SPRITE) C(POLYGON) \
    C(POLYGON_BIT) C(POLYGON_OFFSET_FILL) C(POLYGON_OFFSET_LINE) C(POLYGON_OFFSET_POINT) \
    C(POLYGON_SMOOTH) C(POLYGON_SMOOTH_HINT) C(POLYGON_STIPPLE) C(POLYGON_STIPPLE_BIT) \
    C(POST_COLOR_MATRIX_ALPHA_BIAS) C(POST_COLOR_MATRIX_ALPHA_SCALE) \
    C(POST_COLOR_MATRIX_BLUE_BIAS) C(POST_COLOR_MATRIX_BLUE_SCALE) \
    C(POST_COLOR_MATRIX_COLOR_TABLE) C(POST_COLOR_MATRIX_GREEN_BIAS) \
    C(POST_COLOR_MATRIX_GREEN_SCALE) C(POST_COLOR_MATRIX_RED_BIAS) \
    C(POST_COLOR_MATRIX_RED_SCALE) C(POST_CONVOLUTION_ALPHA_BIAS) \
    C(POST_CONVOLUTION_ALPHA_SCALE) C(POST_CONVOLUTION_BLUE_BIAS) \
    C(POST_CONVOLUTION_BLUE_SCALE) C(POST_CONVOLUTION_COLOR_TABLE) \
    C(POST_CONVOLUTION_GREEN_BIAS) C(POST_CONVOLUTION_GREEN_SCALE) C(POST_CONVOLUTION_RED_BIAS) \
    C(POST_CONVOLUTION_RED_SCALE) C(PROJECTION) C(PROJECTION_MATRIX) C(PROXY_COLOR_TABLE) \
    C(PROXY_HISTOGRAM) C(PROXY_POST_COLOR_MATRIX_COLOR_TABLE) \
    C(PROXY_POST_CONVOLUTION_COLOR_TABLE) C(PROXY_TEXTURE_1D) C(PROXY_TEXTURE_2D) \
    C(PROXY_TEXTURE_3D) C(PROXY_TEXTURE_CUBE_MAP) C(QUADS) C(QUAD_STRIP) C(QUERY_COUNTER_BITS) \
    C(QUERY_RESULT) C(QUERY_RESULT_AVAILABLE) C(R3_G3_B2) C(READ_FRAMEBUFFER) C(RED) \
    C(RED_BIAS) C(RED_SCALE) C(RENDER) C(RENDERBUFFER) C(RENDERER) C(REPLACE) C(RESCALE_NORMAL) \
    C(RETURN) C(RGB) C(RGB10) C(RGB10_A2) C(RGB12) C(RGB16) C(RGB4) C(RGB5) C(RGB5_A1) C(RGB8) \
    C(RGBA) C(RGBA12) C(RGBA16) C(RGBA2) C(RGBA4) C(RGBA8) C(RIGHT) C(SAMPLER_1D) \
    C(SAMPLER_1D_SHADOW) C(SAMPLER_2D) C(SAMPLER_2D_SHADOW) C(SAMPLER_3D) C(SAMPLER_CUBE) \
    C(SAMPLES_PASSED) C(SAMPLE_ALPHA_TO_COVERAGE) C(SAMPLE_ALPHA_TO_ONE) C(SAMPLE_COVERAGE) \
    C(SCISSOR_BIT) C(SCISSOR_TEST) C(SECONDARY_COLOR_ARRAY) C(SELECT) C(SEPARABLE_2D) C(SET) \
    C(SHADER_SOURCE_LENGTH) C(SHADER_TYPE) C(SHADING_LANGUAGE_VERSION) C(SHORT) C(SLUMINANCE) \
    C(SLUMINANCE8) C(SLUMINANCE8_ALPHA8) C(SLUMINANCE_ALPHA) C(SMOOTH) C(SPECULAR) C(SRC_ALPHA) \
    C(SRC_ALPHA_SATURATE) C(SRC_COLOR) C(SRGB) C(SRGB8) C(SRGB8_ALPHA8) C(SRGB_ALPHA) \
    C(STACK_OVERFLOW) C(STACK_UNDERFLOW) C(STATIC_COPY) C(STATIC_DRAW) C(STATIC_READ) \
    C(STENCIL) C(STENCIL_ATTACHMENT) C(STENCIL_BUFFER_BIT) C(STENCIL_INDEX) C(STENCIL_TEST) \
    C(STREAM_COPY) C(STREAM_DRAW) C(STREAM_READ) C(TABLE_TOO_LARGE) C(TEXTURE) C(TEXTURE_1D) \
    C(TEXTURE_2D) C(TEXTURE_3D) C(TEXTURE_ALPHA_SIZE) C(TEXTURE_BASE_LEVEL) C(TEXTURE_BIT) \
    C(TEXTURE_BLUE_SIZE) C(TEXTURE_BORDER) C(TEXTURE_COMPARE_FUNC) C(TEXTURE_COMPARE_MODE) \
    C(TEXTURE_COMPRESSED) C(TEXTURE_COMPRESSED_IMAGE_SIZE) C(TEXTURE_COMPRESSION_HINT) \
    C(TEXTURE_COORD_ARRAY) C(TEXTURE_CUBE_MAP) C(TEXTURE_CUBE_MAP_NEGATIVE_X) \
    C(TEXTURE_CUBE_MAP_NEGATIVE_Y) C(TEXTURE_CUBE_MAP_NEGATIVE_Z) \
    C(TEXTURE_CUBE_MAP_POSITIVE_X) C(TEXTURE_CUBE_MAP_POSITIVE_Y) \
    C(TEXTURE_CUBE_MAP_POSITIVE_Z) C(TEXTURE_DEPTH) C(TEXTURE_DEPTH_SIZE) C(TEXTURE_GEN_Q) \
    C(TEXTURE_GEN_R) C(TEXTURE_GEN_S) C(TEXTURE_GEN_T) C(TEXTURE_GREEN_SIZE) C(TEXTURE_HEIGHT) \
    C(TEXTURE_INTENSITY_SIZE) C(TEXTURE_INTERNAL_FORMAT) C(TEXTURE_LUMINANCE_SIZE) \
    C(TEXTURE_MAG_FILTER) C(TEXTURE_MATRIX) C(TEXTURE_MAX_LEVEL) C(TEXTURE_MAX_LOD) \
    C(TEXTURE_MIN_FILTER) C(TEXTURE_MIN_LOD) C(TEXTURE_PRIORITY) C(TEXTURE_RED_SIZE) \
    C(TEXTURE_WIDTH) C(TEXTURE_WRAP_R) C(TEXTURE_WRAP_S) C(TEXTURE_WRAP_T) C(TRANSFORM_BIT) \
    C(TRIANGLES) C(TRIANGLE_FAN) C(TRIANGLE_STRIP) C(TRUE) C(UNPACK_ALIGNMENT) \
    C(UNPACK_IMAGE_HEIGHT) C(UNPACK_LSB_FIRST) C(UNPACK_ROW_LENGTH) C(UNPACK_SKIP_IMAGES) \
    C(UNPACK_SKIP_PIXELS) C(UNPACK_SKIP_ROWS) C(UNPACK_SWAP_BYTES) C(UNSIGNED_BYTE) \
    C(UNSIGNED_BYTE_2_3_3_REV) C(UNSIGNED_BYTE_3_3_2) C(UNSIGNED_INT) \
    C(UNSIGNED_INT_10_10_10_2) C(UNSIGNED_INT_2_10_10_10_REV) C(UNSIGNED_INT_8_8_8_8) \
    C(UNSIGNED_INT_8_8_8_8_REV) C(UNSIGNED_SHORT) C(UNSIGNED_SHORT_1_5_5_5_REV) \
    C(UNSIGNED_SHORT_4_4_4_4) C(UNSIGNED_SHORT_4_4_4_4_REV) C(UNSIGNED_SHORT_5_5_5_1) \
    C(UNSIGNED_SHORT_5_6_5) C(UNSIGNED_SHORT_5_6_5_REV) C(VALIDATE_STATUS) C(VENDOR) C(VERSION) \
    C(VERTEX_ARRAY) C(VERTEX_PROGRAM_POINT_SIZE) C(VERTEX_PROGRAM_TWO_SIDE) C(VERTEX_SHADER) \
    C(VIEWPORT_BIT) C(XOR) C(ZERO) \

// One GL context for the whole suite (making one is the slow part); each
// test starts from the same GL state and a fresh Lua state.
class LglTest : public ::testing::Test {
 protected:
  // One context for the suite; each fixture's ctx is a reference bound to shared_ when the fixture
  // is built, so it must be set before any test runs.
  static void SetUpTestSuite() { shared_ = new TestGlContext(64, 64); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  // Each test gets its own Lua state with gl registered; when the context failed, the GL steps are
  // skipped and the test itself skips through SKIP_WITHOUT_GL.
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    luaopen_lgl(L);
    lua_pop(L, 1);
    if (!ctx.Ok()) return;
    // All server and client attributes are pushed here, so the pops in TearDown undo whatever
    // state the test changed through gl.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    ctx.PixelProjection();
  }
  // The Lua state is closed first; the program and buffer bindings are reset directly before the
  // pops, and the error loop drains every queued GL error, so the next test's gl.GetError starts
  // at NO_ERROR.
  void TearDown() override {
    lua_close(L);
    if (!ctx.Ok()) return;
    glUseProgram(0);
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
                          GL_PIXEL_UNPACK_BUFFER})
      glBindBuffer(target, 0);
    glPopClientAttrib();
    glPopAttrib();
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  // "" when the chunk ran, else the error message.
  std::string Run(const std::string& code) { return LuaRun(L, code); }
  // tostring of the expression's value, or "error: <message>".
  std::string Eval(const std::string& expression) { return LuaEval(L, expression); }

  static TestGlContext* shared_;
  // Set from shared_ when the fixture is built, after SetUpTestSuite has run.
  TestGlContext& ctx = *shared_;
  lua_State* L = nullptr;
};
TestGlContext* LglTest::shared_ = nullptr;

// Each chunk must fail inside the module before it reaches OpenGL, and the whole error text must
// be exactly kHelp followed by the message; parameters are named param1 and so on unless the
// module uses its own name, such as type or index.
TEST_F(LglTest, EveryMessageKind) {
  SKIP_WITHOUT_GL(ctx);
  struct Case {
    const char* code;
    const char* message;  // after the help text
  };
  // 2^31 is 2147483648, one past the int range, so it is reported as a non-integer; ActiveTexture
  // and ClipPlane count units from 1, so 0 is out of bounds.
  const Case cases[] = {
      {"gl.Viewport(0, 0, 640)", "Incorrect number of parameters in gl.Viewport. Got 3"},
      {"gl.Color(1, 0)", "Incorrect number of parameters in gl.Color. Got 2"},
      {"gl.Viewport({}, 0, 640, 480)", "Parameter type mismatch in gl.Viewport for parameter param1"},
      {"gl.Viewport(0, 0, 640.5, 480)", "Non-integer in gl.Viewport for parameter param3: 640.5"},
      {"gl.Viewport(0.5, {}, 0, 0)", "Non-integer in gl.Viewport for parameter param1: 0.5"},
      {"gl.Viewport(0, 0, 2^31, 0)", "Non-integer in gl.Viewport for parameter param3: 2147483648"},
      {"gl.Begin('TRIANGLE')", "Unknown enum in gl.Begin for parameter param1: TRIANGLE"},
      {"gl.Begin('GL_TRIANGLES')", "Unknown enum in gl.Begin for parameter param1: GL_TRIANGLES"},
      {"gl.Begin('triangles')", "Unknown enum in gl.Begin for parameter param1: triangles"},
      {"gl.Begin(true)", "Parameter type mismatch in gl.Begin for parameter param1"},
      {"gl.Enable(3553)", "Unknown enum in gl.Enable for parameter param1: 3553"},
      {"gl.ActiveTexture(0)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ActiveTexture(-1)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ActiveTexture(1000)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ClipPlane(0, {1, 2, 3, 4})", "ID out of bounds in gl.ClipPlane for parameter param1"},
      {"gl.ColorPointer(3, 'BITMAP', {})", "GL_BITMAP not supported in gl.ColorPointer"},
      {"gl.ColorPointer(3, 'TRIANGLES', {})", "Unrecognized type in gl.ColorPointer"},
      {"gl.ColorPointer(3, {}, {})", "Parameter type mismatch in gl.ColorPointer for parameter type"},
      {"gl.ColorPointer(3, 'FLOATS', {})", "Unknown enum in gl.ColorPointer for parameter type: FLOATS"},
      {"gl.LoadMatrix({1,2,3,4,5,6,7,8,9,10,11,12,13,14,15})",
       "Table size error in gl.LoadMatrix for parameter param1: required 16, given 15"},
      {"gl.ClipPlane(1, {1, 2, 3})", "Table size error in gl.ClipPlane for parameter param2: required 4, given 3"},
      {"gl.PolygonStipple({})", "Table size error in gl.PolygonStipple for parameter param1: required 128, given 0"},
      {"gl.DepthMask(1)", "Parameter type mismatch in gl.DepthMask for parameter param1"},
      {"gl.PushClientAttrib('CLIENT_ALL_ATTRIB_BITS')",
       "Unknown enum in gl.PushClientAttrib for parameter param1: CLIENT_ALL_ATTRIB_BITS"},
      {"gl.ShaderSource(1, {'a', {}})", "Parameter type mismatch in gl.ShaderSource for parameter param2_1"},
      {"gl.ShaderSource(1, 'void main(){}')", "Parameter type mismatch in gl.ShaderSource for parameter param2_1"},
      {"gl.DeleteTextures(5)", "Parameter type mismatch in gl.DeleteTextures for parameter PARAMNAME"},
      {"gl.PixelMap('PIXEL_MAP_I_TO_I', 1)", "Parameter type mismatch in gl.PixelMap for parameter PARAMNAME"},
      {"gl.BufferData('ARRAY_BUFFER', {}, {}, 'STATIC_DRAW')",
       "Parameter type mismatch in gl.BufferData for parameter PARAMNAME"},
      {"gl.BufferData('ARRAY_BUFFER', 'FOO', {}, 'STATIC_DRAW')",
       "Unknown alignment in gl.BufferData for parameter 2: FOO"},
      {"gl.BufferSubData('ARRAY_BUFFER', 1, 'FOO', {})",
       "Unknown alignment in gl.BufferSubData for parameter 3: FOO"},
      {"gl.BufferData('ARRAY_BUFFER', 'RGBA', {}, 'STATIC_DRAW')", "Unrecognized type in gl.BufferData"},
      {"gl.BufferSubData('ARRAY_BUFFER', 1.5, 'FLOAT', {})",
       "Non-integer in gl.BufferSubData for parameter index: 1.5"},
      {"gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 2, 2, 0, 'RGBA', 'UNSIGNED_BYTE', {1, 2, 3})",
       "Table size error in gl.TexImage2D for parameter param9: required at least 16, given 3"},
      {"gl.TexImage2D('TEXTURE_2D', 0, true, 2, 2, 0, 'RGBA', 'UNSIGNED_BYTE', nil)",
       "Parameter type mismatch in gl.TexImage2D for parameter param3"},
      {"gl.DrawPixels(2, 2, 'RGB', 'FLOAT', 'pixels')",
       "Parameter type mismatch in gl.DrawPixels for parameter param5"},
      {"gl.GenTextures(-1)", "Count out of range in gl.GenTextures for parameter param1: -1"},
      {"gl.GenBuffers(1e9)", "Count out of range in gl.GenBuffers for parameter param1: 1000000000"},
      {"gl.BufferSubData('ARRAY_BUFFER', 0, 'FLOAT', {1})",
       "Index out of bounds in gl.BufferSubData for parameter index: 0 (the first element is 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Run(c.code), kHelp + c.message);
  }
  // The GL error queue is still empty, which shows that none of the cases reached OpenGL.
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");  // nothing reached OpenGL
}

// An error that would run past 2047 bytes in all, help text included, is cut to that length; 5000
// letters is far past it.
TEST_F(LglTest, LongMessagesAreCutTo2047Bytes) {
  SKIP_WITHOUT_GL(ctx);
  std::string error = Run("gl.Begin(string.rep('A', 5000))");
  EXPECT_EQ(error.size(), 2047u);
  // rfind with position 0 matches only at the start, so this checks the kept text begins with the
  // full prefix.
  EXPECT_EQ(error.rfind(kHelp + "Unknown enum in gl.Begin for parameter param1: AAAA", 0), 0u);
}

// A numeric string is taken as a number, constants go by name, and ActiveTexture counts from 1: 1
// selects GL_TEXTURE0 and 2 selects GL_TEXTURE1.
TEST_F(LglTest, NumbersAndNamesAsArguments) {
  SKIP_WITHOUT_GL(ctx);
  EXPECT_EQ(Run("gl.Viewport('0', 0, 64, 64)"), "");
  EXPECT_EQ(Run("gl.Begin('TRIANGLES') gl.End()"), "");
  EXPECT_EQ(Run("gl.ActiveTexture(1)"), "");
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0);
  EXPECT_EQ(Run("gl.ActiveTexture(2)"), "");
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE1);
  // Color takes three or four numbers, and DepthMask takes a Lua boolean (a number is a type
  // mismatch, as the message cases show).
  EXPECT_EQ(Run("gl.ActiveTexture(1) gl.DepthMask(false) gl.Color(1, 0, 0) gl.Color(1, 0, 0, 1)"), "");
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_FALSE);
  // Constant or integer: TexImage's internal format takes both.
  EXPECT_EQ(Run("gl.TexImage2D('TEXTURE_2D', 0, 4, 1, 1, 0, 'RGBA', 'UNSIGNED_BYTE', {1, 2, 3, 4})"), "");
  // nil as the pixel table is accepted and just sets the texture size.
  EXPECT_EQ(Run("gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 1, 1, 0, 'RGBA', 'UNSIGNED_BYTE', nil)"), "");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// A bit set is a list of names joined by single spaces, combined into one mask; both buffers are
// cleared by the one call.
TEST_F(LglTest, BitSets) {
  SKIP_WITHOUT_GL(ctx);
  EXPECT_EQ(Run("gl.ClearColor(0, 1, 0, 1) gl.ClearDepth(0.25)"
                "gl.Clear('COLOR_BUFFER_BIT DEPTH_BUFFER_BIT')"), "");
  EXPECT_EQ(ctx.Pixel(5, 5), Rgba(0, 255, 0));
  float depth = 0;
  // The depth buffer is read back directly to show DEPTH_BUFFER_BIT took effect along with the
  // color bit.
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25f, 1e-3);
  // The empty text is 0 and a trailing space ends the list.
  EXPECT_EQ(Run("gl.Clear('')"), "");
  // One trailing space is accepted; the red pixel shows the clear ran.
  EXPECT_EQ(Run("gl.ClearColor(1, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT ')"), "");
  EXPECT_EQ(ctx.Pixel(5, 5), Rgba(255, 0, 0));
  // A double space, a leading space or one unknown name rejects the whole text, and the message
  // quotes it unchanged.
  EXPECT_EQ(Run("gl.Clear('COLOR_BUFFER_BIT  DEPTH_BUFFER_BIT')"),
            kHelp + "Unknown enum in gl.Clear for parameter param1: COLOR_BUFFER_BIT  DEPTH_BUFFER_BIT");
  EXPECT_EQ(Run("gl.Clear(' COLOR_BUFFER_BIT')"),
            kHelp + "Unknown enum in gl.Clear for parameter param1:  COLOR_BUFFER_BIT");
  EXPECT_EQ(Run("gl.Clear('COLOR_BUFFER_BIT NOPE')"),
            kHelp + "Unknown enum in gl.Clear for parameter param1: COLOR_BUFFER_BIT NOPE");
  // PopAttrib restores BLEND to disabled because ENABLE_BIT was in the pushed set.
  EXPECT_EQ(Run("gl.PushAttrib('ENABLE_BIT COLOR_BUFFER_BIT') gl.Enable('BLEND') gl.PopAttrib()"), "");
  EXPECT_EQ(Eval("gl.IsEnabled('BLEND')"), "false");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

TEST_F(LglTest, ResultsComeBackAsNames) {
  SKIP_WITHOUT_GL(ctx);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
  // TRIANGLES is a known name, so the module passes it on; OpenGL refuses it and queues
  // INVALID_ENUM, which the next GetError takes, leaving NO_ERROR after it.
  EXPECT_EQ(Run("gl.Enable('TRIANGLES')"), "");  // a valid name OpenGL refuses
  EXPECT_EQ(Eval("gl.GetError()"), "INVALID_ENUM");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
  EXPECT_EQ(Eval("gl.CheckFramebufferStatus('FRAMEBUFFER')"), "FRAMEBUFFER_COMPLETE");
  // Values with no result name come back as a kept text.
  const char* first = lgl::ConstantName(12345);
  EXPECT_STREQ(first, "LGL_ENUM_ERROR_12345");
  EXPECT_EQ(lgl::ConstantName(12345), first);
  // Where names share a value, only a name that is not secondary is given back: 0 is NO_ERROR and
  // 1 is TRUE, while 256 and 4 have only secondary names and get the error text.
  EXPECT_STREQ(lgl::ConstantName(0), "NO_ERROR");
  EXPECT_STREQ(lgl::ConstantName(1), "TRUE");
  EXPECT_STREQ(lgl::ConstantName(GL_DEPTH_BUFFER_BIT), "LGL_ENUM_ERROR_256");
  EXPECT_STREQ(lgl::ConstantName(GL_TRIANGLES), "LGL_ENUM_ERROR_4");
  EXPECT_STREQ(lgl::ConstantName(GL_QUADS), "QUADS");
}

// Only C++ operator new is counted; Lua's own allocations go through its allocator and are not
// counted, so the test covers the module's own allocations while it looks up names and bit sets.
TEST_F(LglTest, CallsNamingConstantsDoNotAllocate) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(luaL_loadstring(L, R"(
    for i = 1, 200 do
      gl.Begin("POINTS") gl.Vertex(1, 2) gl.End()
      gl.Enable("BLEND") gl.BlendFunc("SRC_ALPHA", "ONE_MINUS_SRC_ALPHA")
      gl.Clear("COLOR_BUFFER_BIT DEPTH_BUFFER_BIT")
      gl.TexParameter("TEXTURE_2D", "TEXTURE_MIN_FILTER", "LINEAR")
      gl.Disable("BLEND")
    end
  )"), 0);
  // The first run lets the software renderer build its code for these
  // states (it allocates); the second shows the module allocates nothing.
  lua_pushvalue(L, -1);
  // lua_pcall consumes the function it runs; the copy pushed above is used by the first run, and
  // the original is left for the second.
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  long before = cxx_allocations;
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  // No operator new at all during 200 rounds of named constants and bit sets.
  EXPECT_EQ(cxx_allocations - before, 0);
}

// This test needs no context. Every entry must be found by its own name; a secondary name is never
// given back for its value, and every other name is.
TEST_F(LglTest, SecondaryNamesAreFoundButNeverGivenBack) {
  const char* kSecondary[] = {
      "ACCUM", "ACCUM_BUFFER_BIT", "CLIENT_ALL_ATTRIB_BITS", "CLIENT_PIXEL_STORE_BIT",
      "CLIENT_VERTEX_ARRAY_BIT", "CURRENT_BIT", "DEPTH_BUFFER_BIT", "FALSE", "FRONT_LEFT", "LINES",
      "LINE_BIT", "LINE_LOOP", "NEVER", "NONE", "ONE", "POINTS", "POINT_BIT", "POLYGON_BIT",
      "QUAD_STRIP", "STENCIL_BUFFER_BIT", "TEXTURE_WIDTH", "TRANSFORM_BIT", "TRIANGLES", "ZERO"};
  std::set<std::string> expected(std::begin(kSecondary), std::end(kSecondary));
  std::set<std::string> secondary;
  for (int k = 0; k < lgl::ConstantCount(); ++k) {
    const lgl::ConstantEntry& c = lgl::ConstantAt(k);
    EXPECT_EQ(lgl::LookupConstant(c.name, std::strlen(c.name)), c.value) << c.name;
    if (c.secondary) {
      secondary.insert(c.name);
      EXPECT_STRNE(lgl::ConstantName(c.value), c.name);
    } else {
      EXPECT_STREQ(lgl::ConstantName(c.value), c.name);
    }
  }
  // The secondary set must match this list exactly, with no names missing and none extra.
  EXPECT_EQ(secondary, expected);
  // The values shared only by secondary names have no result name.
  for (GLenum v : {GL_DEPTH_BUFFER_BIT, GL_ACCUM_BUFFER_BIT, GL_LINE_LOOP, GL_TRIANGLES,
                   GL_QUAD_STRIP, GL_STENCIL_BUFFER_BIT, GL_TRANSFORM_BIT})
    EXPECT_EQ(std::string(lgl::ConstantName(v)), "LGL_ENUM_ERROR_" + std::to_string(v));
  // A near miss is not matched as a prefix of TRIANGLES; it gives kUnknownEnum.
  EXPECT_EQ(lgl::LookupConstant("TRIANGLE", 8), lgl::kUnknownEnum);
}

// C turns each listed name into its text and the GL_ value from the system header, so any value in
// the module's table that differs from the header fails below.
#define C(name) {#name, GL_##name},
struct HeaderValue {
  const char* name;
  unsigned value;
};
// Built from the macro list above while C has this expansion.
const HeaderValue kHeaderValues[] = {LGL_HEADER_VALUES};
#undef C

TEST_F(LglTest, ConstantsHaveTheSystemHeaderValues) {
  // 498 constants are the 497 checked from the header plus ALL_ATTRIB_BITS.
  EXPECT_EQ(lgl::ConstantCount(), 498);
  EXPECT_EQ(sizeof(kHeaderValues) / sizeof(kHeaderValues[0]), 497u);
  for (const HeaderValue& h : kHeaderValues)
    EXPECT_EQ(lgl::LookupConstant(h.name, std::strlen(h.name)), h.value) << h.name;
  // ALL_ATTRIB_BITS keeps the OpenGL 2.1 bits: newer headers make it all
  // ones, the marker of an unknown name.
  EXPECT_EQ(lgl::LookupConstant("ALL_ATTRIB_BITS", 15), 0x000FFFFFu);
  // The header's value must contain every one of the 20 low bits the module uses.
  EXPECT_EQ(0x000FFFFFu & GL_ALL_ATTRIB_BITS, 0x000FFFFFu);
}

// Lists the member names from kMemberList in order and matches them, one by one, against the
// module's registration order; 236 in all.
TEST_F(LglTest, MembersAreThePartsListInOrder) {
  std::istringstream list(kMemberList);
  std::vector<std::string> expected;
  for (std::string name; list >> name;) expected.push_back(name);
  ASSERT_EQ(expected.size(), 236u);
  ASSERT_EQ(lgl::MemberCount(), 236);
  // Index k of the module must give the kth name of the list.
  for (int k = 0; k < 236; ++k) EXPECT_EQ(lgl::MemberName(k), expected[size_t(k)]);
  // In Lua: exactly these functions, no constants stored in gl.
  EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(gl) do "
                 "if type(v) ~= 'function' then return k end n = n + 1 end return n end)()"),
            "236");
  // A second open extends the same table.
  EXPECT_EQ(Run("gl.Mine = 1"), "");
  // Opening gl again keeps gl.Mine, so the module adds to the table already in place and does not
  // replace it.
  luaopen_lgl(L);
  lua_pop(L, 1);
  EXPECT_EQ(Eval("gl.Mine"), "1");
}

// The projection set in SetUp maps one unit to one pixel, as the expected pixels show, so a quad
// from 10 to 20 fills pixels 10 to 19 and pixel 20 keeps the blue clear color.
TEST_F(LglTest, SceneDrawnThroughGl) {
  SKIP_WITHOUT_GL(ctx);
  // The color array is still enabled for the short-typed DrawElements, so that quad is green too;
  // the 2 by 1 texture is yellow on the left and cyan on the right, and NEAREST filtering keeps
  // each half a solid color.
  ASSERT_EQ(Run(R"(
    gl.ClearColor(0, 0, 1, 1)
    gl.Clear("COLOR_BUFFER_BIT")
    gl.Color(1, 0, 0)
    gl.Begin("QUADS") gl.Vertex(10, 5) gl.Vertex(20, 5) gl.Vertex(20, 15) gl.Vertex(10, 15) gl.End()
    gl.Color3(1, 0, 1)
    gl.Rect(2, 40, 6, 44)
    gl.VertexPointer(2, "FLOAT", {30, 30, 40, 30, 40, 40, 30, 40})
    gl.ColorPointer(3, "UNSIGNED_BYTE", {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0})
    gl.EnableClientState("VERTEX_ARRAY") gl.EnableClientState("COLOR_ARRAY")
    gl.DrawArrays("QUADS", 0, 4)
    gl.VertexPointer(2, "SHORT", {22, 22, 28, 22, 28, 28, 22, 28})
    gl.DrawElements("QUADS", "UNSIGNED_BYTE", {0, 1, 2, 3})
    gl.DisableClientState("COLOR_ARRAY") gl.DisableClientState("VERTEX_ARRAY")
    local t = gl.GenTextures(1)[1]
    gl.BindTexture("TEXTURE_2D", t)
    gl.TexParameter("TEXTURE_2D", "TEXTURE_MIN_FILTER", "NEAREST")
    gl.TexParameter("TEXTURE_2D", "TEXTURE_MAG_FILTER", "NEAREST")
    gl.TexImage2D("TEXTURE_2D", 0, "RGBA", 2, 1, 0, "RGBA", "UNSIGNED_BYTE",
                  {255, 255, 0, 255, 0, 255, 255, 255})
    gl.Enable("TEXTURE_2D") gl.Color4(1, 1, 1, 1)
    gl.Begin("QUADS")
    gl.TexCoord(0, 0) gl.Vertex(44, 44) gl.TexCoord(1, 0) gl.Vertex(60, 44)
    gl.TexCoord(1, 1) gl.Vertex(60, 60) gl.TexCoord(0, 1) gl.Vertex(44, 60)
    gl.End()
    gl.Disable("TEXTURE_2D")
    gl.DeleteTextures({t})
    assert(gl.GetError() == "NO_ERROR")
  )"), "");
  struct Expect {
    int x, y;
    uint32_t rgba;
  };
  // The quad from 44 to 60 samples the left texel at x 45 and the right texel at x 58; x 61 is
  // outside it and stays blue.
  const Expect expect[] = {
      {10, 5, Rgba(255, 0, 0)},   {19, 14, Rgba(255, 0, 0)},   {20, 14, Rgba(0, 0, 255)},
      {9, 5, Rgba(0, 0, 255)},    {2, 40, Rgba(255, 0, 255)},  {5, 43, Rgba(255, 0, 255)},
      {6, 44, Rgba(0, 0, 255)},   {30, 30, Rgba(0, 255, 0)},   {39, 39, Rgba(0, 255, 0)},
      {40, 40, Rgba(0, 0, 255)},  {22, 22, Rgba(0, 255, 0)},   {27, 27, Rgba(0, 255, 0)},
      {28, 27, Rgba(0, 0, 255)},  {45, 50, Rgba(255, 255, 0)}, {58, 50, Rgba(0, 255, 255)},
      {61, 50, Rgba(0, 0, 255)},
  };
  for (const Expect& e : expect) EXPECT_EQ(ctx.Pixel(e.x, e.y), e.rgba) << e.x << "," << e.y;
}

// Compiles a good vertex shader, a good fragment shader with a tint uniform and one bad shader,
// links a program from the good two, then draws two halves with two different tints.
TEST_F(LglTest, ShaderCompiledAndLinkedThroughGl) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(R"(
    vs = gl.CreateShader("VERTEX_SHADER")
    gl.ShaderSource(vs, {"void main() {", " gl_Position = ftransform(); }"})
    gl.CompileShader(vs)
    fs = gl.CreateShader("FRAGMENT_SHADER")
    gl.ShaderSource(fs, {"uniform vec4 tint;\n", "void main() { gl_FragColor = tint; }"})
    gl.CompileShader(fs)
    bad = gl.CreateShader("FRAGMENT_SHADER")
    gl.ShaderSource(bad, {"void main() { nope }"})
    gl.CompileShader(bad)
    p = gl.CreateProgram()
    gl.AttachShader(p, vs) gl.AttachShader(p, fs)
    gl.LinkProgram(p)
    loc = gl.GetUniformLocation(p, "tint")
    for k = 0, gl.GetProgram(p, "ACTIVE_UNIFORMS") - 1 do
      local s, t, n = gl.GetActiveUniform(p, k)
      if n == "tint" then size, utype, name = s, t, n end
    end
    gl.UseProgram(p)
    gl.Uniform4f(loc, 0, 1, 1, 1)
    gl.Rect(0, 0, 32, 32)
    gl.UniformF(loc, 1, 1, 0, 1)
    gl.Rect(32, 0, 64, 32)
    gl.UseProgram(0)
  )"), "");
  // GetShader gives a status back as a constant name; the failed compile gives 0, and the result
  // name for 0 is NO_ERROR.
  EXPECT_EQ(Eval("gl.GetShader(vs, 'COMPILE_STATUS')"), "TRUE");
  EXPECT_EQ(Eval("gl.GetShader(vs, 'SHADER_TYPE')"), "VERTEX_SHADER");
  EXPECT_EQ(Eval("gl.GetShader(bad, 'COMPILE_STATUS')"), "NO_ERROR");
  EXPECT_EQ(Eval("gl.GetShaderSource(fs)"), "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }");
  std::string log = Eval("gl.GetShaderInfoLog(bad)");
  EXPECT_FALSE(log.empty());
  // The log string has the log's exact length, with no terminating zero byte copied in.
  EXPECT_NE(log.back(), '\0');  // exact length, no terminator
  // GetProgram gives LINK_STATUS back as a number, not a name.
  EXPECT_EQ(Eval("gl.GetProgram(p, 'LINK_STATUS')"), "1");
  EXPECT_EQ(Eval("type(gl.GetProgramInfoLog(p))"), "string");
  EXPECT_EQ(Eval("#gl.GetAttachedShaders(p)"), "2");
  // The uniform loop stored the size, type and name that GetActiveUniform gave for tint; the type
  // comes back as a name.
  EXPECT_EQ(Eval("size .. ' ' .. utype .. ' ' .. name"), "1 FLOAT_VEC4 tint");
  EXPECT_EQ(Eval("gl.IsProgram(p) and gl.IsShader(vs)"), "true");
  // Uniform4f set cyan for the left rectangle and UniformF set yellow for the right one.
  EXPECT_EQ(ctx.Pixel(5, 5), Rgba(0, 255, 255));
  EXPECT_EQ(ctx.Pixel(40, 5), Rgba(255, 255, 0));
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Covers ids from Gen and Delete, Get and GetClipPlane tables, and integer queries coming back as
// numbers.
TEST_F(LglTest, GenTexturesAndQueries) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run("t = gl.GenTextures(3)"), "");
  EXPECT_EQ(Eval("#t"), "3");
  EXPECT_EQ(Eval("t[1] ~= t[2] and t[2] ~= t[3] and t[1] > 0"), "true");
  // A count of 0 gives an empty table.
  EXPECT_EQ(Eval("next(gl.GenTextures(0))"), "nil");
  EXPECT_EQ(Run("gl.BindTexture('TEXTURE_2D', t[2])"), "");
  EXPECT_EQ(Eval("gl.IsTexture(t[2])"), "true");
  EXPECT_EQ(Run("gl.DeleteTextures(t)"), "");
  EXPECT_EQ(Eval("gl.IsTexture(t[2])"), "false");
  // Get: 16 numbers, the ones the query does not write are 0.
  EXPECT_EQ(Run("gl.MatrixMode('MODELVIEW') gl.LoadIdentity() gl.Translate(3, 4, 0) m = gl.Get('MODELVIEW_MATRIX')"), "");
  // Get fills 16 slots; after a translation by 3 and 4 the matrix reads back column by column, so
  // slots 13 and 14 hold the 3 and 4.
  EXPECT_EQ(Eval("#m .. ' ' .. m[1] .. ' ' .. m[13] .. ' ' .. m[14] .. ' ' .. m[16]"), "16 1 3 4 1");
  EXPECT_EQ(Run("gl.Enable('BLEND') v = gl.Get('BLEND')"), "");
  // BLEND writes only the first slot, so slot 2 and slot 16 are 0.
  EXPECT_EQ(Eval("#v .. ' ' .. v[1] .. ' ' .. v[2] .. ' ' .. v[16]"), "16 1 0 0");
  // The modelview is the identity when the plane is set, so it reads back as given; plane numbers
  // count from 1, as ClipPlane(0) was out of bounds.
  EXPECT_EQ(Run("gl.LoadIdentity() gl.ClipPlane(2, {1, 2, 3, 4}) c = gl.GetClipPlane(2)"), "");
  EXPECT_EQ(Eval("#c .. ' ' .. c[1] .. ' ' .. c[4]"), "4 1 4");
  EXPECT_EQ(Eval("gl.GetString('VENDOR') ~= nil"), "true");
  EXPECT_EQ(Run("gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])"
                "gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 2, 1, 0, 'RGBA', 'UNSIGNED_BYTE', nil)"), "");
  EXPECT_EQ(Eval("gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH')"), "2");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// BufferSubData's index counts whole elements of the named type, starting at 1: index 2 writes the
// second float (byte offset 4) and index 4 the last (byte offset 12).
TEST_F(LglTest, BufferSubDataCountsElementsFromOne) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(R"(
    b = gl.GenBuffers(1)[1]
    gl.BindBuffer("ARRAY_BUFFER", b)
    gl.BufferData("ARRAY_BUFFER", "FLOAT", {1, 2, 3, 4}, "STATIC_DRAW")
    gl.BufferSubData("ARRAY_BUFFER", 2, "FLOAT", {9})
    gl.BufferSubData("ARRAY_BUFFER", 4, "FLOAT", {7})
  )"), "");
  float data[4] = {};
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof data, data);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 9);
  EXPECT_EQ(data[2], 3);
  EXPECT_EQ(data[3], 7);
  // Four floats make 16 bytes.
  EXPECT_EQ(Eval("gl.GetBufferParameter('ARRAY_BUFFER', 'BUFFER_SIZE')"), "16");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
  // Past the end is OpenGL's own error, nothing written.
  EXPECT_EQ(Run("gl.BufferSubData('ARRAY_BUFFER', 5, 'FLOAT', {7})"), "");
  EXPECT_EQ(Eval("gl.GetError()"), "INVALID_VALUE");
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Six floats with size 2 hold three vertices; every draw is checked against the smallest count
// among the enabled client arrays before OpenGL reads them.
TEST_F(LglTest, DrawsNeverIndexPastTheClientArrays) {
  SKIP_WITHOUT_GL(ctx);
  ASSERT_EQ(Run(R"(
    gl.VertexPointer(2, "FLOAT", {0, 0, 1, 0, 1, 1})
    gl.EnableClientState("VERTEX_ARRAY")
    gl.DrawArrays("TRIANGLES", 0, 3)
    gl.DrawElements("TRIANGLES", "UNSIGNED_INT", {0, 1, 2})
    gl.DrawRangeElements("TRIANGLES", 0, 2, 3, "UNSIGNED_SHORT", {0, 1, 2})
    gl.ArrayElement(2)
    gl.Begin("POINTS") gl.ArrayElement(2) gl.End()
  )"), "");
  const std::string bounds = kHelp + "Index out of bounds in gl.";
  struct Case {
    const char* code;
    std::string message;
  };
  // 300 given as UNSIGNED_BYTE is reported as vertex 255; DrawRangeElements' count of 6 needs six
  // indices but the table has three; each case that starts with End closes the Begin the case
  // before it left open.
  const Case cases[] = {
      {"gl.DrawArrays('TRIANGLES', 1, 3)", bounds + "DrawArrays: vertices 1 to 3 used, the client arrays hold 3"},
      {"gl.DrawArrays('TRIANGLES', -1, 2)", bounds + "DrawArrays: vertices -1 to 0 used, the client arrays hold 3"},
      {"gl.DrawElements('TRIANGLES', 'UNSIGNED_INT', {0, 1, 3})",
       bounds + "DrawElements: vertices 0 to 3 used, the client arrays hold 3"},
      {"gl.DrawElements('TRIANGLES', 'UNSIGNED_BYTE', {0, 1, 300})",
       bounds + "DrawElements: vertices 0 to 255 used, the client arrays hold 3"},
      {"gl.DrawRangeElements('TRIANGLES', 0, 2, 6, 'UNSIGNED_SHORT', {0, 1, 2})",
       kHelp + "Table size error in gl.DrawRangeElements for parameter param6: required at least 6, given 3"},
      {"gl.ArrayElement(3)", bounds + "ArrayElement: vertices 3 to 3 used, the client arrays hold 3"},
      {"gl.Begin('POINTS') gl.ArrayElement(3)", bounds + "ArrayElement: vertices 3 to 3 used, the client arrays hold 3"},
      {"gl.End() gl.ColorPointer(4, 'FLOAT', {1, 1, 1, 1}) gl.EnableClientState('COLOR_ARRAY') gl.DrawArrays('TRIANGLES', 0, 3)",
       bounds + "DrawArrays: vertices 0 to 2 used, the client arrays hold 1"},
      {"gl.DisableClientState('COLOR_ARRAY') gl.EnableClientState('NORMAL_ARRAY') gl.DrawArrays('TRIANGLES', 0, 3)",
       kHelp + "Client array NORMAL_ARRAY in gl.DrawArrays has no data given through gl"},
      {"gl.DisableClientState('NORMAL_ARRAY') gl.EnableVertexAttribArray(1) gl.DrawArrays('TRIANGLES', 0, 3)",
       kHelp + "Client array a vertex attribute array in gl.DrawArrays has no data given through gl"},
      {"gl.DisableVertexAttribArray(1) gl.ClientActiveTexture(2) gl.EnableClientState('TEXTURE_COORD_ARRAY') "
       "gl.ClientActiveTexture(1) gl.DrawArrays('TRIANGLES', 0, 3)",
       kHelp + "Client array TEXTURE_COORD_ARRAY in gl.DrawArrays has no data given through gl"},
  };
  // The cases run in order in one state, and each one sets up the client state the next relies on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Run(c.code), c.message);
  }
  // The texture coordinate array on unit 2 was checked while unit 1 was the client active one;
  // once it is disabled, the draw goes through.
  ASSERT_EQ(Run("gl.ClientActiveTexture(2) gl.DisableClientState('TEXTURE_COORD_ARRAY') "
                "gl.ClientActiveTexture(1) gl.DrawArrays('TRIANGLES', 0, 3)"), "");
  // An array set from C++ (not through gl) is never trusted.
  float foreign[6] = {};
  // A pointer set from C++ is not one the module recorded, so the draw is refused.
  glVertexPointer(2, GL_FLOAT, 0, foreign);
  EXPECT_EQ(Run("gl.DrawArrays('TRIANGLES', 0, 3)"),
            kHelp + "Client array VERTEX_ARRAY in gl.DrawArrays has no data given through gl");
  // A bound array buffer does not turn the table into an offset.
  ASSERT_EQ(Run(R"(
    b = gl.GenBuffers(1)[1]
    gl.BindBuffer("ARRAY_BUFFER", b)
    gl.BufferData("ARRAY_BUFFER", "FLOAT", {0, 0}, "STATIC_DRAW")
    gl.VertexPointer(2, "FLOAT", {0, 0, 1, 0, 1, 1})
    gl.DrawArrays("TRIANGLES", 0, 3)
  )"), "");
  // The pop in TearDown runs later; the buffer and vertex array are cleared here so that GetError
  // reflects only the draw above.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Every pixel table must hold as many elements as the unpack state makes OpenGL read, counting
// alignment, row length, skipped rows and skipped images.
TEST_F(LglTest, PixelTablesMustHoldWhatOpenGlReads) {
  SKIP_WITHOUT_GL(ctx);
  const std::string size_error = kHelp + "Table size error in gl.";
  // 3x2 RGB bytes: rows of 9 bytes, aligned to 4 the first row takes 12.
  EXPECT_EQ(Run("gl.TexImage2D('TEXTURE_2D', 0, 'RGB', 3, 2, 0, 'RGB', 'UNSIGNED_BYTE', {})"),
            size_error + "TexImage2D for parameter param9: required at least 21, given 0");
  // With alignment 1 the rows are packed, so 3 times 3 times 2 gives 18 bytes, which is just
  // enough.
  EXPECT_EQ(Run("gl.PixelStore('UNPACK_ALIGNMENT', 1)"
                "gl.TexImage2D('TEXTURE_2D', 0, 'RGB', 3, 2, 0, 'RGB', 'UNSIGNED_BYTE', "
                "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18})"), "");
  // A row length of 100 makes each row 300 bytes apart: 300 for the first row plus 9 for the last
  // is 309.
  EXPECT_EQ(Run("gl.PixelStore('UNPACK_ROW_LENGTH', 100)"
                "gl.TexImage2D('TEXTURE_2D', 0, 'RGB', 3, 2, 0, 'RGB', 'UNSIGNED_BYTE', "
                "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18})"),
            size_error + "TexImage2D for parameter param9: required at least 309, given 18");
  // Two floats of RGBA make a row of 8 elements; one skipped row plus two read rows need 24.
  EXPECT_EQ(Run("gl.PixelStore('UNPACK_ROW_LENGTH', 0) gl.PixelStore('UNPACK_SKIP_ROWS', 1)"
                "gl.DrawPixels(2, 2, 'RGBA', 'FLOAT', {1,1,1,1, 1,1,1,1, 1,1,1,1, 1,1,1,1})"),
            size_error + "DrawPixels for parameter param5: required at least 24, given 16");
  // A table holding only spaces is still empty, so it reports given 0.
  EXPECT_EQ(Run("gl.PolygonStipple({" + std::string(255, ' ') + "})"),
            size_error + "PolygonStipple for parameter param1: required 128, given 0");
  std::string stipple = "{";
  for (int k = 0; k < 128; ++k) stipple += std::to_string(k) + ",";
  stipple += "}";
  // The stipple is 32 rows of 4 bytes, and UNPACK_SKIP_ROWS is still 1, so OpenGL would read 4
  // plus 128, which is 132 bytes.
  EXPECT_EQ(Run("gl.PolygonStipple(" + stipple + ")"),
            size_error + "PolygonStipple for parameter param1: the unpack state reads 132 bytes");
  EXPECT_EQ(Run("gl.PixelStore('UNPACK_SKIP_ROWS', 0) gl.PolygonStipple(" + stipple + ")"), "");
  // The stipple comes back whole whatever the pack state.
  EXPECT_EQ(Run("gl.PixelStore('PACK_SKIP_ROWS', 100) s = gl.GetPolygonStipple()"), "");
  // Even with PACK_SKIP_ROWS at 100, all 128 values come back, starting at 0 and ending at 127.
  EXPECT_EQ(Eval("#s .. ' ' .. s[1] .. ' ' .. s[128]"), "128 0 127");
  // 3D: image height and skipped images count.
  EXPECT_EQ(Run("gl.PixelStore('UNPACK_SKIP_IMAGES', 1)"
                "gl.TexImage3D('TEXTURE_3D', 0, 'RGBA', 1, 1, 1, 0, 'RGBA', 'UNSIGNED_BYTE', {1, 2, 3, 4})"),
            size_error + "TexImage3D for parameter param10: required at least 8, given 4");
  // A bound unpack buffer does not turn the table into an offset.
  GLuint pbo = 0;
  glGenBuffers(1, &pbo);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 4, nullptr, GL_STATIC_DRAW);
  // With a 4-byte unpack buffer bound, the 16-element table is still read as pixels (the texels
  // read back are 1 and 16), and the binding is still in place after the call.
  EXPECT_EQ(Run("gl.PixelStore('UNPACK_SKIP_IMAGES', 0)"
                "gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 2, 2, 0, 'RGBA', 'UNSIGNED_BYTE', "
                "{1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16})"), "");
  GLint bound = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), pbo);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glDeleteBuffers(1, &pbo);
  uint8_t texels[16] = {};
  // PACK_SKIP_ROWS is still 100 from the gl call above and would shift the readback, so it is
  // reset first.
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  EXPECT_EQ(texels[0], 1);
  EXPECT_EQ(texels[15], 16);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// While armed, fails every Lua allocation that grows a block to this many
// bytes or more: the 128-entry table gl.GetPolygonStipple returns.
size_t fail_lua_allocations_from = SIZE_MAX;
// A size of 0 frees, as a lua_Alloc must; shrinking never fails, and only growth to the threshold
// or beyond returns null.
void* FailingLuaAlloc(void*, void* p, size_t old_size, size_t new_size) {
  if (new_size == 0) {
    std::free(p);
    return nullptr;
  }
  if (new_size >= fail_lua_allocations_from && new_size > old_size) return nullptr;
  return std::realloc(p, new_size);
}

// Sets a pack buffer and PACK_SKIP_ROWS from C++, then makes building the stipple table fail;
// after the memory error both must be as they were, so the module gives back the pack state it
// changed even when the Lua error leaves the call early.
TEST_F(LglTest, PackStateComesBackWhenTheResultRaisesALuaError) {
  SKIP_WITHOUT_GL(ctx);
  lua_State* S = lua_newstate(FailingLuaAlloc, nullptr);
  luaL_openlibs(S);
  luaopen_lgl(S);
  lua_pop(S, 1);
  GLuint pbo = 0;
  glGenBuffers(1, &pbo);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
  glBufferData(GL_PIXEL_PACK_BUFFER, 256, nullptr, GL_STREAM_READ);
  glPixelStorei(GL_PACK_SKIP_ROWS, 3);
  ASSERT_EQ(luaL_loadstring(S, "return gl.GetPolygonStipple()"), 0);
  // The threshold is armed only around the call, so loading the chunk and the error handling after
  // it allocate normally.
  fail_lua_allocations_from = 2048;
  int status = lua_pcall(S, 0, 1, 0);
  fail_lua_allocations_from = SIZE_MAX;
  EXPECT_EQ(status, LUA_ERRMEM);
  GLint bound = 0, skip = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skip);
  EXPECT_EQ(GLuint(bound), pbo);
  EXPECT_EQ(skip, 3);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(1, &pbo);
  // The pack state set from C++ is undone by hand, since the test set it outside gl.
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  lua_close(S);
}

TEST_F(LglTest, MissingOpenGlFeaturesAreLuaErrors) {
  SKIP_WITHOUT_GL(ctx);
  // Only an OpenGL without the imaging subset can show these errors, so the test skips where the
  // extension is offered.
  if (epoxy_has_gl_extension("GL_ARB_imaging")) GTEST_SKIP() << "this OpenGL offers the imaging subset";
  EXPECT_EQ(Run("gl.Histogram('HISTOGRAM', 16, 'RGBA', false)"),
            kHelp + "gl.Histogram is not offered by this OpenGL (it needs GL_ARB_imaging)");
  EXPECT_EQ(Run("gl.ColorTable('COLOR_TABLE', 'RGBA', 1, 'RGBA', 'UNSIGNED_BYTE', {1, 2, 3, 4})"),
            kHelp + "gl.ColorTable is not offered by this OpenGL (it needs GL_ARB_imaging)");
}

// A reload leaves nothing of the closed state open in the module: a primitive
// and a display list the scripts left open are ended, and the next state
// starts drawing as a fresh one would.
TEST_F(LglTest, ResetForReloadEndsWhatTheClosedStateLeftOpen) {
  // The cases share one Lua state; each leaves something open, and ResetForReload must close it
  // before the next case starts its own.
  SKIP_WITHOUT_GL(ctx);
  struct Case {
    const char* name;
    const char* code;
  } cases[] = {
      {"primitive", "gl.Begin('QUADS') gl.Vertex(0, 0)"},
      {"display list", "list = gl.GenLists(1) gl.NewList(list, 'COMPILE') gl.Color(1, 0, 0)"},
      {"list and primitive", "list = gl.GenLists(1) gl.NewList(list, 'COMPILE') gl.Begin('LINES')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(c.code), "");
    // Each case opens a primitive, a list or both.
    EXPECT_TRUE(lgl::PrimitiveOpen() || lgl::ListOpen());
    lgl::ResetForReload();
    EXPECT_FALSE(lgl::PrimitiveOpen());
    EXPECT_FALSE(lgl::ListOpen());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLint list = -1;
    // GL_LIST_INDEX of 0 means no display list is being compiled.
    glGetIntegerv(GL_LIST_INDEX, &list);
    EXPECT_EQ(list, 0);
  }
}

}  // namespace
