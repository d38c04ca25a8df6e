// The performance bar: timed, coloured scopes and their drawing along the
// right edge of the screen.
//
// Code opens a scope by making a PerfStack and closes it by destroying it.
// Every drawn frame shows one bar per scope that ended since the previous
// drawing, placed by its start and end time and shifted left by its nesting
// depth, with a white line at one sixtieth of a second. Timing always runs;
// drawing is on only while perfbar_enabled is set.
#ifndef TREVIK_PERFBAR_H
#define TREVIK_PERFBAR_H

#include <vector>

#include "Orbo/OrboFrameBase.h"

// Opens a timed scope of the given colour; the destructor closes it. Scopes
// must close in reverse order of opening.
class PerfStack {
 public:
  PerfStack(float red, float green, float blue);
  ~PerfStack();
  PerfStack(const PerfStack&) = delete;
  PerfStack& operator=(const PerfStack&) = delete;
};

// One finished scope: times in microseconds of the system clock.
struct PerfChunk {
  float start, end;
  float red, green, blue;
  int depth;  // scopes open when this one started
};

// Whether the bar is drawn; set by the script function "Perfbar_Set".
extern bool& perfbar_enabled;  // in the engine state (trevik/core_state.h)

// Starts a new frame of timing: repairs a non-empty scope stack (logging),
// empties the chunk list and takes the frame start time.
void startPerformanceBar();
// Draws the chunks, the frame-time line and the memory bar. The scope stack
// must be empty (engine check "pstack.empty()").
void drawPerformanceBar();

// The scopes finished since the last startPerformanceBar, in order of ending.
const std::vector<PerfChunk>& perf_chunks();
// Number of scopes currently open.
int perf_open_scopes();

// The frame that draws the bar; it lives in `world` above everything else.
class Perfbar : public OrboFrame {
 public:
  std::string GetType() const override { return "Perfbar"; }
  // Draws the bar when enabled, then always starts the next frame's timing.
  void Render() const override;
};

// A script-owned scope (Lua class "Perfbar_Init"): opens a scope when made;
// Destroy closes it once. Dropped without Destroy, the scope stays open.
class PerfBarManager {
 public:
  PerfBarManager(float red, float green, float blue) : stack_(new PerfStack(red, green, blue)) {}
  ~PerfBarManager() {}
  PerfBarManager(const PerfBarManager&) = delete;
  PerfBarManager& operator=(const PerfBarManager&) = delete;
  void Destroy() {
    delete stack_;
    stack_ = nullptr;
  }

 private:
  PerfStack* stack_;
};

#endif  // TREVIK_PERFBAR_H
