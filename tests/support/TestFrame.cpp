/*
 * Implements the test frame: each override counts or logs its call in fields the test reads back,
 * while its size and drawing follow the fixed size and the fill set beforehand.
 */
#include "tests/support/TestFrame.h"

#include <epoxy/gl.h>

#include "Orbo/Base.h"
#include "Orbo/Input.h"

TestFrame::TestFrame(int width, int height, const std::string& name)
    : fixed_width_(width), fixed_height_(height), name_(name) {}

void TestFrame::SetFixedSize(int width, int height) {
  fixed_width_ = width;
  fixed_height_ = height;
  DirtySize();
}

TestFrame::~TestFrame() {
  // Lets a test learn that the frame was destroyed without touching the frame afterwards.
  if (deleted_ != nullptr) *deleted_ = true;
}

void TestFrame::Render() const {
  // Counted and logged even when there is no fill to draw.
  render_count_++;
  if (render_log_ != nullptr) render_log_->push_back(name_);
  if (!has_fill_) return;
  glColor4f(fill_.r, fill_.g, fill_.b, fill_.a);
  float x1 = float(GetX()), y1 = float(GetY());
  float x2 = x1 + GetWidth(), y2 = y1 + GetHeight();
  // Clockwise on screen: the window's front faces.
  glBegin(GL_QUADS);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
}

bool TestFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  key_events_++;
  if (log_ != nullptr && event.type != KeyEvent::Nothing)
    log_->push_back(name_ + (gained_focus ? "+" : ""));
  return handles_keys_;
}

bool TestFrame::IsFocusMagnet(const KeyEvent&) const { return is_magnet_; }

void TestFrame::RecomputeSize(int rec_width, int rec_height) {
  recompute_count_++;
  last_rec_width_ = rec_width;
  last_rec_height_ = rec_height;
  // A negative fixed dimension takes the recommended one: fixed (-1, 40) with a recommendation of
  // (100, 20) gives 100 x 40.
  width_ = fixed_width_ >= 0 ? fixed_width_ : rec_width;
  height_ = fixed_height_ >= 0 ? fixed_height_ : rec_height;
}

void PingRecorder::OnChildPing(OrboFrame* child, int x1, int y1, int x2, int y2,
                               bool is_centered) {
  // Example: "TestFrame (0, 0) - (10, 20) centred".
  pings.push_back(Format("%s (%d, %d) - (%d, %d)%s", child->GetType().c_str(), x1, y1, x2, y2,
                         is_centered ? " centred" : ""));
}
