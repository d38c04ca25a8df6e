// The performance bar: the scope stack, the finished chunks and their
// drawing. Times are the system clock's microseconds as floats.
#include "trevik/perfbar.h"

#include <deque>
#include <utility>

#include <epoxy/gl.h>

#include "Orbo/System.h"
#include "trevik/debug.h"
#include "trevik/os.h"

namespace {

const char kBrokenStack[] = "Horribly broken perfstack! Something is very wrong. Oh dearie, dearie me.\n";

// Microseconds to screen fractions: the full height is about 19,444 us.
const float kMicroToHeight = 5.1428575e-5f;

std::deque<std::pair<const PerfStack*, PerfChunk>> pstack;
std::vector<PerfChunk> chunks;
float frame_start = 0;

float now_micro() { return system() ? static_cast<float>(system()->GetTimeMicro()) : 0.0f; }

}  // namespace

PerfStack::PerfStack(float red, float green, float blue) {
  PerfChunk chunk;
  chunk.start = now_micro();
  chunk.end = chunk.start;
  chunk.red = red;
  chunk.green = green;
  chunk.blue = blue;
  chunk.depth = static_cast<int>(pstack.size());
  pstack.emplace_back(this, chunk);
}

PerfStack::~PerfStack() {
  if (pstack.empty() || pstack.back().first != this) {
    LOG(kBrokenStack);
    return;
  }
  PerfChunk chunk = pstack.back().second;
  pstack.pop_back();
  chunk.end = now_micro();
  chunks.push_back(chunk);
}

const std::vector<PerfChunk>& perf_chunks() { return chunks; }
int perf_open_scopes() { return static_cast<int>(pstack.size()); }

void startPerformanceBar() {
  if (!pstack.empty()) {
    LOG(kBrokenStack);
    pstack.clear();
  }
  chunks.clear();
  frame_start = now_micro();
}

void drawPerformanceBar() {
  if (!pstack.empty())
    LOG("Script error: Perfbar_Set(true) while a scope made by Perfbar_Init is still open "
        "(Destroy it before the frame is drawn)\n");
  CHECK(pstack.empty());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 1, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Whatever the game's drawing left switched on (the window's own face
  // culling drops these quads' winding) must not hide the bar. The game's
  // state comes back afterwards.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
  for (GLenum cap : {GL_TEXTURE_2D, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                     GL_ALPHA_TEST, GL_LIGHTING, GL_FOG, GL_COLOR_LOGIC_OP})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(0);
  glBegin(GL_QUADS);
  int largest = 0;
  for (const PerfChunk& chunk : chunks) {
    float x1 = 0.99f - 0.01f * chunk.depth;
    float y0 = kMicroToHeight * (chunk.start - frame_start);
    float y1 = kMicroToHeight * (chunk.end - frame_start);
    glColor3f(chunk.red, chunk.green, chunk.blue);
    glVertex2f(x1, y0);
    glVertex2f(x1 - 0.009f, y0);
    glVertex2f(x1 - 0.009f, y1);
    glVertex2f(x1, y1);
    if (chunk.depth + 1 > largest) largest = chunk.depth + 1;
  }
  // One sixtieth of a second after the frame start.
  float left = 0.99f - 0.01f * largest;
  glColor3f(1, 1, 1);
  glVertex2f(1, 0.85714287f);
  glVertex2f(1, 0.86614287f);
  glVertex2f(left, 0.86614287f);
  glVertex2f(left, 0.85714287f);
  // Memory: 200 MB fill the height.
  float m = static_cast<float>(memory_usage()) / 200000000.0f;
  glVertex2f(0.99775f, 0);
  glVertex2f(0.99325f, 0);
  glVertex2f(0.99325f, m);
  glVertex2f(0.99775f, m);
  glEnd();
  glUseProgram(program);
  glPopAttrib();
}

void Perfbar::Render() const {
  if (perfbar_enabled) drawPerformanceBar();
  startPerformanceBar();
}
