// Scrolling frames: a clipped viewport over content, with sliders added when
// the content is larger than the view.
//
// The view is the recommended size; the content is shown through it, and a
// horizontal and/or vertical slider appears (taking its thickness from the
// view) while the content is wider or taller. A content smaller than the
// recommendation shrinks the frame to the content; nothing scrolls then.
// Scroll positions follow the rescale and scroll-to rules of MaxSizeFrame
// (OrboFrameLayout.h): a resize keeps each slider at the same fraction of
// its range, and pings from inside the content scroll just enough to show
// their area before travelling on to the enclosing frames.
// UnfocusableScrollingFrame does the work; ScrollingFrame wraps it in a
// FocusFrame so that the sliders' keys reach it.
#ifndef ORBO_ORBOSCROLLINGFRAME_H
#define ORBO_ORBOSCROLLINGFRAME_H

#include <string>
#include <vector>

#include "Orbo/OrboFrameBase.h"

class ClippedFrame;
class SliderFrame;
class SliderView;

class UnfocusableScrollingFrame : public MultiParentFrame {
 public:
  // The content is wrapped in a ClippedFrame, the first child.
  UnfocusableScrollingFrame(OrboFrame* content, const SliderView* view);

  OrboFrame* GetContent() const { return content_; }
  ClippedFrame* GetClippedContent() const { return clipped_; }
  // Null while not shown.
  SliderFrame* GetHorzSlider() const { return horz_slider_; }
  SliderFrame* GetVertSlider() const { return vert_slider_; }
  // The visible part of the content, in pixels.
  int GetViewWidth() const { return view_width_; }
  int GetViewHeight() const { return view_height_; }
  // The scroll position: the content pixel at the view's left (top) edge.
  int GetHorzPosition() const;
  int GetVertPosition() const;

  // Scrolls so the content area (content pixels, inclusive) is visible, or
  // centred, and places the content again.
  void AbsoluteMakeVisible(int x1, int y1, int x2, int y2, bool is_centered);
  // The same in fractions of the content size, applied at the next SetPosition.
  void RelativeMakeVisible(float x1, float y1, float x2, float y2, bool is_centered);
  // Moves a slider by delta through its clamp; nothing without the slider.
  void MoveHorz(int delta);
  void MoveVert(int delta);

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnChildPing(OrboFrame* child, int x1, int y1, int x2, int y2, bool is_centered) override;

 private:
  struct Request {
    float x1, y1, x2, y2;
    bool is_centered;
  };
  // A new slider with its extra step and page keys.
  SliderFrame* MakeSlider(bool is_horizontal) const;
  // Positions the content and the sliders from the current scroll positions.
  void PlaceChildren();

  std::vector<Request> requests_;
  OrboFrame* content_;
  ClippedFrame* clipped_;
  SliderFrame* horz_slider_;
  SliderFrame* vert_slider_;
  ListId horz_slider_id_, vert_slider_id_;
  int view_width_, view_height_;
  const SliderView* view_;
};

// A scrolling frame that takes keyboard focus, so the sliders' keys (the
// arrows, the wheel, page up and down) reach it.
class ScrollingFrame : public FocusFrame {
 public:
  ScrollingFrame(OrboFrame* content, const SliderView* view);
  UnfocusableScrollingFrame* GetScrollingFrame() const {
    return static_cast<UnfocusableScrollingFrame*>(GetChild());
  }

  // By ceil(tab size / 10) of the slider concerned.
  void ScrollUp();
  void ScrollDown();
  void ScrollLeft();
  void ScrollRight();
  // By (9 * tab size + 9) / 10 of the slider concerned.
  void PageUp();
  void PageDown();
  void PageLeft();
  void PageRight();
  void AbsoluteMakeVisible(int x1, int y1, int x2, int y2, bool is_centered);
  void RelativeMakeVisible(float x1, float y1, float x2, float y2, bool is_centered);

  std::string GetType() const override;
};

#endif  // ORBO_ORBOSCROLLINGFRAME_H
