// Scrolling frames (see OrboScrollingFrame.h).
//
// The sliders are the scroll state: their tab positions are the content
// pixels at the view's left and top edges, their tab sizes the view and
// their total sizes the content. They exist only while needed, so a content
// that fits has no slider and a scroll position of 0 on that axis.
#include "Orbo/OrboScrollingFrame.h"

#include <algorithm>

#include "Orbo/FrameStyle.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboSlider.h"

// ---------------------------------------------- UnfocusableScrollingFrame

UnfocusableScrollingFrame::UnfocusableScrollingFrame(OrboFrame* content, const SliderView* view)
    : content_(content),
      clipped_(new ClippedFrame(content)),
      horz_slider_(nullptr),
      vert_slider_(nullptr),
      view_width_(0),
      view_height_(0),
      view_(view) {
  // The content's ClippedFrame is added first; RecomputeSize adds or removes the sliders later as
  // the content outgrows or fits the view.
  AddChild(clipped_);
}

// Without a slider on an axis, the content fits there, so that axis reads as position 0.
int UnfocusableScrollingFrame::GetHorzPosition() const {
  return horz_slider_ ? horz_slider_->GetTabPosition() : 0;
}

int UnfocusableScrollingFrame::GetVertPosition() const {
  return vert_slider_ ? vert_slider_->GetTabPosition() : 0;
}

// The slider starts with zero sizes and position; RecomputeSize sets its tab size, total size and
// position before it is placed. These keys come on top of the arrow keys its buttons already have.
SliderFrame* UnfocusableScrollingFrame::MakeSlider(bool is_horizontal) const {
  SliderFrame* slider = new SliderFrame(
      is_horizontal ? SliderFrame::kHorizontal : SliderFrame::kVertical, 0, 0, 0, view_);
  if (is_horizontal) {
    slider->AddDecrementKey(kGuiKeyScrollLeft);
    slider->AddIncrementKey(kGuiKeyScrollRight);
    slider->AddPageBackKey(kGuiKeyPageLeft);
    slider->AddPageForwardKey(kGuiKeyPageRight);
  } else {
    slider->AddDecrementKey(kGuiKeyScrollUp);
    slider->AddIncrementKey(kGuiKeyScrollDown);
    slider->AddPageBackKey(kGuiKeyPageUp);
    slider->AddPageForwardKey(kGuiKeyPageDown);
  }
  return slider;
}

// ScrollTo picks the new position from the current one, the view length, the content length and
// the inclusive area, and SetTabPosition then clamps it. An axis with no slider keeps position 0.
// PlaceChildren moves the content at once rather than at the next SetPosition.
void UnfocusableScrollingFrame::AbsoluteMakeVisible(int x1, int y1, int x2, int y2,
                                                    bool is_centered) {
  if (horz_slider_)
    horz_slider_->SetTabPosition(MaxSizeFrame::ScrollTo(
        GetHorzPosition(), view_width_, clipped_->GetWidth(), x1, x2, is_centered));
  if (vert_slider_)
    vert_slider_->SetTabPosition(MaxSizeFrame::ScrollTo(
        GetVertPosition(), view_height_, clipped_->GetHeight(), y1, y2, is_centered));
  PlaceChildren();
}

// Only queued, because fractions need the content size, which SetPosition reads after placing the
// children.
void UnfocusableScrollingFrame::RelativeMakeVisible(float x1, float y1, float x2, float y2,
                                                    bool is_centered) {
  requests_.push_back({x1, y1, x2, y2, is_centered});
}

// The clamp in SetTabPosition stops the position at 0 and at content length minus view length.
void UnfocusableScrollingFrame::MoveHorz(int delta) {
  if (horz_slider_) horz_slider_->SetTabPosition(horz_slider_->GetTabPosition() + delta);
}

void UnfocusableScrollingFrame::MoveVert(int delta) {
  if (vert_slider_) vert_slider_->SetTabPosition(vert_slider_->GetTabPosition() + delta);
}

std::string UnfocusableScrollingFrame::GetType() const { return "UnfocusableScrollingFrame"; }

// The clip is the view, inclusive, from the frame's corner. The content is shifted by minus the
// scroll positions, so content pixel h lands at x. The horizontal slider sits under the view and
// the vertical one to its right.
void UnfocusableScrollingFrame::PlaceChildren() {
  int x = GetX(), y = GetY();
  int cx1 = GetClipX1(), cy1 = GetClipY1(), cx2 = GetClipX2(), cy2 = GetClipY2();
  clipped_->SetCustomClip(x, y, x + std::max(view_width_ - 1, 0),
                          y + std::max(view_height_ - 1, 0));
  clipped_->SetPosition(x - GetHorzPosition(), y - GetVertPosition(), cx1, cy1, cx2, cy2);
  if (horz_slider_) horz_slider_->SetPosition(x, y + view_height_, cx1, cy1, cx2, cy2);
  if (vert_slider_) vert_slider_->SetPosition(x + view_width_, y, cx1, cy1, cx2, cy2);
}

void UnfocusableScrollingFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                            int clip_y2) {
  // requests_ is emptied before any placing, so a request queued during this call waits for the
  // next SetPosition instead of joining the batch being applied.
  std::vector<Request> requests;
  requests.swap(requests_);
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  PlaceChildren();
  // Fractions become pixels rounded to nearest: with cw 201, a fraction of 0.5 gives 100.5 + 0.5,
  // truncated to 101.
  int cw = clipped_->GetWidth(), ch = clipped_->GetHeight();
  for (const Request& r : requests) {
    AbsoluteMakeVisible((int)(cw * r.x1 + 0.5f), (int)(ch * r.y1 + 0.5f), (int)(cw * r.x2 + 0.5f),
                        (int)(ch * r.y2 + 0.5f), r.is_centered);
  }
}

// The old view, content and positions are kept so that each slider can be rescaled at the end. A
// slider that did not exist yet reads as position 0.
void UnfocusableScrollingFrame::RecomputeSize(int rec_width, int rec_height) {
  int old_view_width = view_width_, old_view_height = view_height_;
  int old_content_width = clipped_->GetWidth(), old_content_height = clipped_->GetHeight();
  int old_horz = GetHorzPosition(), old_vert = GetVertPosition();

  view_width_ = rec_width;
  view_height_ = rec_height;
  bool use_horz = false, use_vert = false;
  // Each slider's thickness comes out of the view, which can make the content overflow the other
  // axis. Each pass sets one use flag or breaks, so the body runs at most three times. With
  // 100x100 recommended and content 150x90, pass one adds a 16-high horizontal slider and leaves a
  // view of 100x84. Pass two finds 90 > 84, adds the vertical slider and leaves 84x84. Pass three
  // breaks.
  for (;;) {
    clipped_->UpdateSize(view_width_, view_height_);
    if (view_width_ < clipped_->GetWidth() && !use_horz) {
      if (!horz_slider_) {
        horz_slider_ = MakeSlider(true);
        horz_slider_id_ = AddChild(horz_slider_);
      }
      use_horz = true;
      // The thickness comes from the recommended size, not from the reduced view.
      horz_slider_->UpdateSize(rec_width, rec_height);
      view_height_ -= horz_slider_->GetHeight();
      continue;
    }
    if (view_height_ < clipped_->GetHeight() && !use_vert) {
      if (!vert_slider_) {
        vert_slider_ = MakeSlider(false);
        vert_slider_id_ = AddChild(vert_slider_);
      }
      use_vert = true;
      vert_slider_->UpdateSize(rec_width, rec_height);
      view_width_ -= vert_slider_->GetWidth();
      continue;
    }
    break;
  }
  int content_width = clipped_->GetWidth(), content_height = clipped_->GetHeight();
  // On an axis without a slider the loop ended with the content no longer than the view, so the
  // view shrinks to the content and the frame is no larger than needed.
  if (!use_horz) view_width_ = content_width;
  if (!use_horz && !use_vert) view_height_ = content_height;
  if (use_horz && !use_vert) view_height_ = content_height;
  if (use_horz && use_vert) {
    // The two sliders leave the corner between them empty.
    horz_slider_->UpdateSize(view_width_, rec_height);
    vert_slider_->UpdateSize(rec_width, view_height_);
  }
  // A slider that is still needed is reused with its old position; one that is no longer needed is
  // removed and its id cleared.
  if (!use_horz && horz_slider_) {
    RemoveChild(horz_slider_id_);
    horz_slider_ = nullptr;
    horz_slider_id_ = ListId();
  }
  if (!use_vert && vert_slider_) {
    RemoveChild(vert_slider_id_);
    vert_slider_ = nullptr;
    vert_slider_id_ = ListId();
  }
  // The frame is the view plus the thickness of each remaining slider.
  width_ = view_width_ + (vert_slider_ ? vert_slider_->GetWidth() : 0);
  height_ = view_height_ + (horz_slider_ ? horz_slider_->GetHeight() : 0);

  // Sizes are set before the position so that the clamp uses the new range. Rescale keeps the old
  // fraction of the old range.
  if (horz_slider_) {
    horz_slider_->SetTabSize(view_width_);
    horz_slider_->SetTotalSize(content_width);
    horz_slider_->SetTabPosition(MaxSizeFrame::Rescale(old_horz, old_view_width, old_content_width,
                                                       view_width_, content_width));
  }
  if (vert_slider_) {
    vert_slider_->SetTabSize(view_height_);
    vert_slider_->SetTotalSize(content_height);
    vert_slider_->SetTabPosition(MaxSizeFrame::Rescale(
        old_vert, old_view_height, old_content_height, view_height_, content_height));
  }
}

// Only pings from the content scroll this frame; every ping is then passed on as an AbsolutePing
// from this frame.
void UnfocusableScrollingFrame::OnChildPing(OrboFrame* child, int x1, int y1, int x2, int y2,
                                            bool is_centered) {
  if (child == clipped_) {
    int old_x = clipped_->GetX(), old_y = clipped_->GetY();
    // The area arrives in this frame's coordinates; the content starts
    // at minus the scroll position.
    int h = GetHorzPosition(), v = GetVertPosition();
    AbsoluteMakeVisible(x1 + h, y1 + v, x2 + h, y2 + v, is_centered);
    // dx and dy are how far the content moved, so the forwarded area is where it now shows. If the
    // content moved 200 pixels left, an area at 300..320 goes on as 100..120.
    int dx = clipped_->GetX() - old_x, dy = clipped_->GetY() - old_y;
    x1 += dx, x2 += dx;
    y1 += dy, y2 += dy;
  }
  AddPing(new AbsolutePing(this, x1, y1, x2, y2, is_centered));
}

// --------------------------------------------------------- ScrollingFrame

ScrollingFrame::ScrollingFrame(OrboFrame* content, const SliderView* view)
    : FocusFrame(new UnfocusableScrollingFrame(content, view)) {}

namespace {

// Step is ceil(tab size / 10), so a 95-pixel view steps 10. Page equals the slider's own (tab size
// + 1) * 9 / 10, so 95 pages 864 / 10 = 86. Both are 0 without a slider.
int Step(const SliderFrame* slider) { return slider ? (slider->GetTabSize() + 9) / 10 : 0; }
int Page(const SliderFrame* slider) { return slider ? (9 * slider->GetTabSize() + 9) / 10 : 0; }

}  // namespace

// Up and left pass a negative amount; the slider clamps at 0.
void ScrollingFrame::ScrollUp() {
  GetScrollingFrame()->MoveVert(-Step(GetScrollingFrame()->GetVertSlider()));
}

void ScrollingFrame::ScrollDown() {
  GetScrollingFrame()->MoveVert(Step(GetScrollingFrame()->GetVertSlider()));
}

void ScrollingFrame::ScrollLeft() {
  GetScrollingFrame()->MoveHorz(-Step(GetScrollingFrame()->GetHorzSlider()));
}

void ScrollingFrame::ScrollRight() {
  GetScrollingFrame()->MoveHorz(Step(GetScrollingFrame()->GetHorzSlider()));
}

void ScrollingFrame::PageUp() {
  GetScrollingFrame()->MoveVert(-Page(GetScrollingFrame()->GetVertSlider()));
}

void ScrollingFrame::PageDown() {
  GetScrollingFrame()->MoveVert(Page(GetScrollingFrame()->GetVertSlider()));
}

void ScrollingFrame::PageLeft() {
  GetScrollingFrame()->MoveHorz(-Page(GetScrollingFrame()->GetHorzSlider()));
}

void ScrollingFrame::PageRight() {
  GetScrollingFrame()->MoveHorz(Page(GetScrollingFrame()->GetHorzSlider()));
}

// Both forward to the wrapped frame, so the relative form is still queued until that frame's next
// SetPosition.
void ScrollingFrame::AbsoluteMakeVisible(int x1, int y1, int x2, int y2, bool is_centered) {
  GetScrollingFrame()->AbsoluteMakeVisible(x1, y1, x2, y2, is_centered);
}

void ScrollingFrame::RelativeMakeVisible(float x1, float y1, float x2, float y2,
                                         bool is_centered) {
  GetScrollingFrame()->RelativeMakeVisible(x1, y1, x2, y2, is_centered);
}

std::string ScrollingFrame::GetType() const { return "ScrollingFrame"; }
