// A leaf frame for tests of the frame tree: a fixed or recommended size, a
// filled rectangle when drawn, and a record of what reached it.
#ifndef TESTS_SUPPORT_TESTFRAME_H
#define TESTS_SUPPORT_TESTFRAME_H

#include <string>
#include <vector>

#include "Orbo/Color.h"
#include "Orbo/OrboFrameBase.h"

struct KeyEvent;

class TestFrame : public OrboFrame {
 public:
  // A negative width or height takes the recommended one.
  explicit TestFrame(int width = -1, int height = -1, const std::string& name = "TestFrame");

  // Changes the fixed size and dirties it.
  void SetFixedSize(int width, int height);
  // Drawn as a filled rectangle over the frame (nothing when has_fill is false).
  void SetFill(const Color& color) { fill_ = color, has_fill_ = true; }
  void SetHandlesKeys(bool handles) { handles_keys_ = handles; }
  void SetMagnet(bool is_magnet) { is_magnet_ = is_magnet; }
  // Appends "<name>" or "<name>+" (gained focus) to log for every key event
  // but the step notifications (type Nothing).
  void SetLog(std::vector<std::string>* log) { log_ = log; }
  // Appends the name to render_log at every Render.
  void SetRenderLog(std::vector<std::string>* render_log) { render_log_ = render_log; }
  // Set to true by the destructor.
  void SetDeletedFlag(bool* deleted) { deleted_ = deleted; }
  ~TestFrame() override;

  int recompute_count() const { return recompute_count_; }
  int last_rec_width() const { return last_rec_width_; }
  int last_rec_height() const { return last_rec_height_; }
  int focus_changes() const { return focus_changes_; }
  int key_events() const { return key_events_; }
  int render_count() const { return render_count_; }

  std::string GetType() const override { return name_; }
  void Render() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  bool IsFocusMagnet(const KeyEvent& event) const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnFocusChange() override { focus_changes_++; }

 private:
  int fixed_width_, fixed_height_;
  std::string name_;
  Color fill_;
  bool has_fill_ = false;
  bool handles_keys_ = false;
  bool is_magnet_ = false;
  std::vector<std::string>* log_ = nullptr;
  std::vector<std::string>* render_log_ = nullptr;
  bool* deleted_ = nullptr;
  int recompute_count_ = 0;
  int last_rec_width_ = 0, last_rec_height_ = 0;
  int focus_changes_ = 0;
  int key_events_ = 0;
  mutable int render_count_ = 0;
};

// A multi parent that records the pings its children send up.
class PingRecorder : public MultiParentFrame {
 public:
  void OnChildPing(OrboFrame* child, int x1, int y1, int x2, int y2, bool is_centered) override;
  std::vector<std::string> pings;
};

#endif  // TESTS_SUPPORT_TESTFRAME_H
