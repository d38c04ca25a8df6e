// Layout containers. Conversions truncate toward zero unless rounding is
// written out; window sizes are those of the window the frame is attached to
// (0 x 0 while detached).
#include "Orbo/OrboFrameLayout.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <climits>

#include "Orbo/Base.h"

namespace {

// Returned by MaxLimit for kSizeLimitNone. It is far above any real child size, so std::min with
// it keeps the child's own size.
const int kNoLimitPixels = 1000000000;

// Float to int, truncating, with the result held inside the int range.
int ToInt(double value) {
  // NaN fails both comparisons and maps to 0. Values at or below -2e9 clamp to -2e9, and values
  // above 2e9 clamp to 2e9; both are inside the int range. Otherwise the cast truncates toward
  // zero: 3.9 gives 3 and -3.9 gives -3.
  if (!(value > -2e9)) return value != value ? 0 : -2000000000;
  if (value > 2e9) return 2000000000;
  return static_cast<int>(value);
}

// A maximum in pixels: no limit, the recommendation, or a window fraction.
int MaxLimit(float limit, int rec, int window_size) {
  // kSizeLimitNone and kSizeLimitRec are sentinels compared exactly. Any other value is a fraction
  // of the window size: 0.5 of an 800-pixel window gives 400, and a detached frame gets 0.
  if (limit == kSizeLimitNone) return kNoLimitPixels;
  if (limit == kSizeLimitRec) return rec;
  return ToInt(limit * window_size);
}

// A minimum in pixels; no limit is a minimum of 0.
int MinLimit(float limit, int rec, int window_size) {
  // Same rule as MaxLimit, except that no limit means 0, so std::max with it keeps the child's
  // size.
  if (limit == kSizeLimitNone) return 0;
  if (limit == kSizeLimitRec) return rec;
  return ToInt(limit * window_size);
}

}  // namespace

// ---------------------------------------------------------- PaddedFrame ----

PaddedFrame::PaddedFrame(OrboFrame* child, int padding)
    : SingleParentFrame(child), left_(padding), top_(padding), right_(padding), bottom_(padding) {}

// Only a change in the total padding on an axis changes the size. Moving the horizontal padding
// from (2, 8) to (5, 5) does not call DirtySize, and the new offsets reach the child at the next
// SetPosition.
void PaddedFrame::SetPadding(int left, int top, int right, int bottom) {
  if (left + right != left_ + right_ || top + bottom != top_ + bottom_) DirtySize();
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

std::string PaddedFrame::GetType() const { return "PaddedFrame"; }

// Without a child the frame fills the recommendation. Otherwise the child is offered the
// recommendation less the padding, and the frame wraps the child's actual size. A recommendation
// of 100 with 5 + 5 padding offers 90; a child that takes 80 makes the frame 90. A recommendation
// below the padding gives the child a non-positive offer, which UpdateSize raises to 1.
void PaddedFrame::RecomputeSize(int rec_width, int rec_height) {
  if (GetChild() == nullptr) {
    width_ = rec_width;
    height_ = rec_height;
    return;
  }
  GetChild()->UpdateSize(rec_width - left_ - right_, rec_height - top_ - bottom_);
  width_ = GetChild()->GetWidth() + left_ + right_;
  height_ = GetChild()->GetHeight() + top_ + bottom_;
}

// The child is shifted by the left and top padding but gets the parent's clip unchanged, so the
// padding does not clip the child.
void PaddedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (GetChild() != nullptr)
    GetChild()->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

// --------------------------------------------------- ScalingPaddedFrame ----

ScalingPaddedFrame::ScalingPaddedFrame(OrboFrame* child, float padding)
    : ScalingPaddedFrame(child, padding, padding, padding, padding) {}

// The pixel paddings start at 0 and are derived from the fractions in RecomputeSize, so a
// SetPosition before the first size computation applies no offset.
ScalingPaddedFrame::ScalingPaddedFrame(OrboFrame* child, float left, float top, float right,
                                       float bottom)
    : SingleParentFrame(child),
      left_(0),
      top_(0),
      right_(0),
      bottom_(0),
      left_fraction_(left),
      top_fraction_(top),
      right_fraction_(right),
      bottom_fraction_(bottom) {}

// Dirties the size unconditionally, unlike PaddedFrame, so the next UpdateSize recomputes the
// pixel paddings from the new fractions.
void ScalingPaddedFrame::SetPadding(float left, float top, float right, float bottom) {
  left_fraction_ = left;
  top_fraction_ = top;
  right_fraction_ = right;
  bottom_fraction_ = bottom;
  DirtySize();
}

std::string ScalingPaddedFrame::GetType() const { return "ScalingPaddedFrame"; }

void ScalingPaddedFrame::RecomputeSize(int rec_width, int rec_height) {
  if (GetChild() == nullptr) {
    width_ = rec_width;
    height_ = rec_height;
    return;
  }
  int unit = std::min(GetWindowWidth(), GetWindowHeight());
  left_ = ToInt(unit * left_fraction_);
  top_ = ToInt(unit * top_fraction_);
  right_ = ToInt(unit * right_fraction_);
  bottom_ = ToInt(unit * bottom_fraction_);
  GetChild()->UpdateSize(rec_width - left_ - right_, rec_height - top_ - bottom_);
  width_ = GetChild()->GetWidth() + left_ + right_;
  height_ = GetChild()->GetHeight() + top_ + bottom_;
}

void ScalingPaddedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                     int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // Uses the pixel paddings from the last RecomputeSize.
  if (GetChild() != nullptr)
    GetChild()->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

// --------------------------------------------------------- ClippedFrame ----

ClippedFrame::ClippedFrame(OrboFrame* child)
    : SingleParentFrame(child),
      is_standard_clipping_(true),
      custom_x1_(0),
      custom_y1_(0),
      custom_x2_(-1),
      custom_y2_(-1) {}

// Switches this frame to the custom rectangle, given in window pixels and inclusive; it takes
// effect at the next SetPosition. The constructor's default custom rectangle (0, 0) - (-1, -1) is
// empty.
void ClippedFrame::SetCustomClip(int x1, int y1, int x2, int y2) {
  is_standard_clipping_ = false;
  custom_x1_ = x1;
  custom_y1_ = y1;
  custom_x2_ = x2;
  custom_y2_ = y2;
}

std::string ClippedFrame::GetType() const { return "ClippedFrame"; }

// The clip passed down is the parent's clip intersected with this frame's rectangle, or with the
// custom one. At x = 10 with width 20 the rectangle ends at 29, and a parent clip ending at 25
// keeps 25. The sums are done in double so that a huge position or size clamps instead of
// overflowing. The child keeps this frame's position.
void ClippedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  int x1, y1, x2, y2;
  if (is_standard_clipping_) {
    x1 = x;
    y1 = y;
    x2 = ToInt(double(x) + GetWidth() - 1);
    y2 = ToInt(double(y) + GetHeight() - 1);
  } else {
    x1 = custom_x1_;
    y1 = custom_y1_;
    x2 = custom_x2_;
    y2 = custom_y2_;
  }
  clip_x1 = std::max(clip_x1, x1);
  clip_y1 = std::max(clip_y1, y1);
  clip_x2 = std::min(clip_x2, x2);
  clip_y2 = std::min(clip_y2, y2);
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (GetChild() != nullptr) GetChild()->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

// An empty clip draws nothing. Otherwise the scissor state is saved, replaced by this frame's clip
// and restored afterwards, so an enclosing ClippedFrame keeps its scissor for whatever it draws
// after this child. The inner clip needs no GL intersection with the outer one, because
// SetPosition has already intersected them.
void ClippedFrame::Render() const {
  if (GetClipX2() < GetClipX1() || GetClipY2() < GetClipY1()) return;
  GLboolean was_enabled = glIsEnabled(GL_SCISSOR_TEST);
  GLint old_box[4];
  glGetIntegerv(GL_SCISSOR_BOX, old_box);
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom. Widened: an unpositioned clip spans 2e9.
  int64 height = int64(GetClipY2()) - GetClipY1() + 1;
  int64 width = int64(GetClipX2()) - GetClipX1() + 1;
  // Converts the top-down clip into GL's bottom-up box. In a 600-pixel window, a clip from y 100
  // to 199 gives a box starting at 600 - 199 - 1 = 400 with height 100, which covers GL rows 400
  // to 499.
  glScissor(GetClipX1(), ToInt(double(GetWindowHeight()) - GetClipY2() - 1),
            ToInt(double(width)), ToInt(double(height)));
  if (GetChild() != nullptr && GetChild()->IsShown()) GetChild()->Render();
  // When scissoring was already on, the previous box is restored. Otherwise scissoring is switched
  // back off, and the old box value is not rewritten.
  if (was_enabled) {
    glScissor(old_box[0], old_box[1], old_box[2], old_box[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

// --------------------------------------------------------- MinSizeFrame ----

MinSizeFrame::MinSizeFrame(OrboFrame* child, float min_width, float min_height,
                           float horz_justify, float vert_justify)
    : SingleParentFrame(child),
      min_width_(min_width),
      min_height_(min_height),
      horz_justify_(horz_justify),
      vert_justify_(vert_justify),
      x_offset_(0),
      y_offset_(0) {}

std::string MinSizeFrame::GetType() const { return "MinSizeFrame"; }

// The child gets the full recommendation. The frame grows to the minimum when the child is
// smaller, and places the child in the slack by justification. With a minimum width of 0.5 in an
// 800-pixel window (400) and a 250-wide child, horz_justify 0.5 gives an offset of 75 and a width
// of 400. A child larger than the minimum gets offset 0. Without a child the frame is exactly the
// minimum.
void MinSizeFrame::RecomputeSize(int rec_width, int rec_height) {
  OrboFrame* child = GetChild();
  if (child != nullptr) child->UpdateSize(rec_width, rec_height);
  int cw = child != nullptr ? child->GetWidth() : 0;
  int ch = child != nullptr ? child->GetHeight() : 0;
  int min_w = MinLimit(min_width_, rec_width, GetWindowWidth());
  int min_h = MinLimit(min_height_, rec_height, GetWindowHeight());
  x_offset_ = ToInt(std::max(min_w - cw, 0) * horz_justify_);
  y_offset_ = ToInt(std::max(min_h - ch, 0) * vert_justify_);
  width_ = std::max(cw, min_w);
  height_ = std::max(ch, min_h);
}

// The offsets from RecomputeSize shift the child inside the frame; the clip is not narrowed.
void MinSizeFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                               int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (GetChild() != nullptr)
    GetChild()->SetPosition(x + x_offset_, y + y_offset_, clip_x1, clip_y1, clip_x2, clip_y2);
}

MinWidthFrame::MinWidthFrame(OrboFrame* child, float min_width, float horz_justify)
    : SingleParentFrame(child), min_width_(min_width), justify_(horz_justify), offset_(0) {}

std::string MinWidthFrame::GetType() const { return "MinWidthFrame"; }

// Works as MinSizeFrame, but on the width only. The height is the child's, or 0 without a child.
void MinWidthFrame::RecomputeSize(int rec_width, int rec_height) {
  OrboFrame* child = GetChild();
  if (child != nullptr) child->UpdateSize(rec_width, rec_height);
  int cw = child != nullptr ? child->GetWidth() : 0;
  int min_w = MinLimit(min_width_, rec_width, GetWindowWidth());
  offset_ = ToInt(std::max(min_w - cw, 0) * justify_);
  width_ = std::max(cw, min_w);
  height_ = child != nullptr ? child->GetHeight() : 0;
}

void MinWidthFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (GetChild() != nullptr)
    GetChild()->SetPosition(x + offset_, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

MinHeightFrame::MinHeightFrame(OrboFrame* child, float min_height, float vert_justify)
    : SingleParentFrame(child), min_height_(min_height), justify_(vert_justify), offset_(0) {}

std::string MinHeightFrame::GetType() const { return "MinHeightFrame"; }

// Works as MinSizeFrame, but on the height only. The width is the child's, or 0 without a child.
void MinHeightFrame::RecomputeSize(int rec_width, int rec_height) {
  OrboFrame* child = GetChild();
  if (child != nullptr) child->UpdateSize(rec_width, rec_height);
  int ch = child != nullptr ? child->GetHeight() : 0;
  int min_h = MinLimit(min_height_, rec_height, GetWindowHeight());
  offset_ = ToInt(std::max(min_h - ch, 0) * justify_);
  width_ = child != nullptr ? child->GetWidth() : 0;
  height_ = std::max(ch, min_h);
}

void MinHeightFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (GetChild() != nullptr)
    GetChild()->SetPosition(x, y + offset_, clip_x1, clip_y1, clip_x2, clip_y2);
}

// --------------------------------------------------------- MaxSizeFrame ----

MaxSizeFrame::MaxSizeFrame(OrboFrame* child, float max_width, float max_height)
    : SingleParentFrame(child != nullptr ? new ClippedFrame(child) : nullptr),
      max_width_(max_width),
      max_height_(max_height),
      x_offset_(0),
      y_offset_(0) {}

// The cast holds while the child is the ClippedFrame created by the constructor. It is null when
// the frame was built without a child.
ClippedFrame* MaxSizeFrame::GetWrapper() const { return static_cast<ClippedFrame*>(GetChild()); }

// Returns the new scroll position, meaning how far the content is shifted up or left, that shows
// the inclusive area a1..a2 of content of length total in a view of length view, starting from
// position pos. Content that fits scrolls to 0. The centred case gives (a1 + a2 - view) / 2: area
// 100..139 in a view of 50 gives 94, showing 94..143. This case is not clamped to the content.
int MaxSizeFrame::ScrollTo(int pos, int view, int total, int a1, int a2, bool is_centered) {
  if (total <= view) return 0;
  if (is_centered) return ToInt((double(a1) + a2 - view) / 2);
  // An area shorter than the view is handled in three ways. If its start is above the view, scroll
  // up to that start. If its end is already inside the view, keep pos. Otherwise scroll so its end
  // is the last visible pixel: pos 0, view 100 and area 150..179 give 80.
  if (a2 - a1 < view) {
    if (a1 < pos) return a1;
    if (a2 < pos + view) return pos;
    return a2 - view + 1;
  }
  // An area at least as long as the view is handled in two ways. If the view reaches beyond the
  // area's end, that end is aligned with the view's last pixel. Otherwise pos is kept, moved
  // forward to the area's start if it lies before it.
  if (a2 < pos + view) return a2 - view + 1;
  return std::max(a1, pos);
}

// Keeps the scroll at the same fraction of the scroll range when sizes change. fraction + rest
// equals (old_total - old_view) / old_total, so the result is (new_total - new_view) * pos /
// (old_total - old_view). For example, pos 150 in a range of 400 - 100 = 300 is halfway, so a new
// total of 600 with a view of 200 gives 200. An unchanged view keeps pos, and an old view that
// showed everything gives 0.
int MaxSizeFrame::Rescale(int pos, int old_view, int old_total, int new_view, int new_total) {
  if (old_view == new_view) return pos;
  if (old_view >= old_total) return 0;
  double fraction = double(pos) / old_total;
  double rest = (double(old_total) - pos - old_view) / old_total;
  return ToInt((double(new_total) - new_view) * fraction / (fraction + rest));
}

std::string MaxSizeFrame::GetType() const { return "MaxSizeFrame"; }

// Without a child the frame is 0 x 0. The old frame and wrapper sizes are read before the wrapper
// is resized, so that Rescale can carry the scroll over. The wrapper gets the whole
// recommendation, and the frame takes the wrapper's size cut to the limit. A max_height of 0.5 in
// a 600-pixel window caps a 900-tall child at 300, while kSizeLimitNone keeps the child's size.
// The offsets are the negated scroll positions, hence the negations around Rescale.
void MaxSizeFrame::RecomputeSize(int rec_width, int rec_height) {
  OrboFrame* child = GetChild();
  if (child == nullptr) {
    width_ = height_ = 0;
    return;
  }
  int old_width = width_, old_height = height_;
  int old_child_width = child->GetWidth(), old_child_height = child->GetHeight();
  child->UpdateSize(rec_width, rec_height);
  int limit_w = MaxLimit(max_width_, rec_width, GetWindowWidth());
  int limit_h = MaxLimit(max_height_, rec_height, GetWindowHeight());
  width_ = std::min(child->GetWidth(), limit_w);
  height_ = std::min(child->GetHeight(), limit_h);
  x_offset_ = -Rescale(-x_offset_, old_width, old_child_width, width_, child->GetWidth());
  y_offset_ = -Rescale(-y_offset_, old_height, old_child_height, height_, child->GetHeight());
}

// The queued relative requests are taken out first. AbsoluteMakeVisible calls SetPosition again,
// and the swap keeps that nested call from replaying them.
void MaxSizeFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                               int clip_y2) {
  std::vector<Request> requests;
  requests.swap(requests_);
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  ClippedFrame* wrapper = GetWrapper();
  if (wrapper == nullptr) return;
  bool limits_w = max_width_ != kSizeLimitNone;
  bool limits_h = max_height_ != kSizeLimitNone;
  int right = ToInt(double(x) + GetWidth() - 1);
  int bottom = ToInt(double(y) + GetHeight() - 1);
  // A limited axis clips the wrapper to this frame's extent, while an unlimited axis keeps the
  // parent's clip. With neither limit no custom clip is set, and the wrapper clips to its own
  // rectangle.
  if (limits_w && limits_h) {
    wrapper->SetCustomClip(x, y, right, bottom);
  } else if (limits_h) {
    wrapper->SetCustomClip(clip_x1, y, clip_x2, bottom);
  } else if (limits_w) {
    wrapper->SetCustomClip(x, clip_y1, right, clip_y2);
  }
  // The wrapper is placed shifted by the scroll offsets. Relative requests are then converted to
  // pixels of its size, rounding to nearest: 0.25 of a 400-wide child gives 100.
  wrapper->SetPosition(x + x_offset_, y + y_offset_, clip_x1, clip_y1, clip_x2, clip_y2);
  int cw = wrapper->GetWidth(), ch = wrapper->GetHeight();
  for (const Request& r : requests) {
    AbsoluteMakeVisible(ToInt(cw * r.x1 + 0.5), ToInt(ch * r.y1 + 0.5), ToInt(cw * r.x2 + 0.5),
                        ToInt(ch * r.y2 + 0.5), r.is_centered);
  }
}

// Scrolls so that the inclusive area, given in unscrolled child coordinates, is visible. It then
// re-places the wrapper at the stored position and clip, so it needs a prior SetPosition. On an
// unlimited axis the frame takes the child's size and ScrollTo returns 0 there, which is why the
// single-axis wrappers pass 0 for the other axis.
void MaxSizeFrame::AbsoluteMakeVisible(int x1, int y1, int x2, int y2, bool is_centered) {
  ClippedFrame* wrapper = GetWrapper();
  if (wrapper == nullptr) return;
  x_offset_ = -ScrollTo(-x_offset_, GetWidth(), wrapper->GetWidth(), x1, x2, is_centered);
  y_offset_ = -ScrollTo(-y_offset_, GetHeight(), wrapper->GetHeight(), y1, y2, is_centered);
  SetPosition(GetX(), GetY(), GetClipX1(), GetClipY1(), GetClipX2(), GetClipY2());
}

// The request is stored as fractions of the child size and applied at the next SetPosition, when
// that size is known.
void MaxSizeFrame::RelativeMakeVisible(float x1, float y1, float x2, float y2, bool is_centered) {
  requests_.push_back(Request{x1, y1, x2, y2, is_centered});
}

// The area arrives in this frame's coordinates, and subtracting the offset turns it into child
// content coordinates: with offset -50, area 70..90 becomes 120..140. After scrolling, the area
// has moved by the change in the wrapper's position. If the offset became -100, dy would be -50,
// and the ancestors would receive 20..40 as a ping on this frame, so outer scrolling containers
// can bring it into view.
void MaxSizeFrame::OnChildPing(OrboFrame*, int x1, int y1, int x2, int y2, bool is_centered) {
  ClippedFrame* wrapper = GetWrapper();
  if (wrapper == nullptr) return;
  int old_x = wrapper->GetX(), old_y = wrapper->GetY();
  AbsoluteMakeVisible(x1 - x_offset_, y1 - y_offset_, x2 - x_offset_, y2 - y_offset_,
                      is_centered);
  int dx = wrapper->GetX() - old_x, dy = wrapper->GetY() - old_y;
  AddPing(new AbsolutePing(this, x1 + dx, y1 + dy, x2 + dx, y2 + dy, is_centered));
}

// Builds a MaxSizeFrame limited on the width only, which in turn wraps the child in its
// ClippedFrame.
MaxWidthFrame::MaxWidthFrame(OrboFrame* child, float max_width)
    : SingleParentFrame(new MaxSizeFrame(child, max_width, kSizeLimitNone)) {}

// The height arguments are 0 because the height axis is unlimited, so ScrollTo keeps that axis at
// 0.
void MaxWidthFrame::AbsoluteMakeVisible(int x1, int x2, bool is_centered) {
  GetMaxSizeFrame()->AbsoluteMakeVisible(x1, 0, x2, 0, is_centered);
}

// Deferred until the MaxSizeFrame's next SetPosition.
void MaxWidthFrame::RelativeMakeVisible(float x1, float x2, bool is_centered) {
  GetMaxSizeFrame()->RelativeMakeVisible(x1, 0, x2, 0, is_centered);
}

std::string MaxWidthFrame::GetType() const { return "MaxWidthFrame"; }

MaxHeightFrame::MaxHeightFrame(OrboFrame* child, float max_height)
    : SingleParentFrame(new MaxSizeFrame(child, kSizeLimitNone, max_height)) {}

// The width arguments are 0 because the width axis is unlimited.
void MaxHeightFrame::AbsoluteMakeVisible(int y1, int y2, bool is_centered) {
  GetMaxSizeFrame()->AbsoluteMakeVisible(0, y1, 0, y2, is_centered);
}

void MaxHeightFrame::RelativeMakeVisible(float y1, float y2, bool is_centered) {
  GetMaxSizeFrame()->RelativeMakeVisible(0, y1, 0, y2, is_centered);
}

std::string MaxHeightFrame::GetType() const { return "MaxHeightFrame"; }

// A MinWidthFrame at the recommendation inside a MaxWidthFrame at the recommendation pins the
// width to the recommendation. A narrower child is left-aligned (justify 0) in the extra space,
// and a wider one is clipped and can be scrolled.
ExactWidthFrame::ExactWidthFrame(OrboFrame* child)
    : MaxWidthFrame(new MinWidthFrame(child, kSizeLimitRec, 0), kSizeLimitRec) {}

std::string ExactWidthFrame::GetType() const { return "ExactWidthFrame"; }

// The same construction on the height, with the child top-aligned.
ExactHeightFrame::ExactHeightFrame(OrboFrame* child)
    : MaxHeightFrame(new MinHeightFrame(child, kSizeLimitRec, 0), kSizeLimitRec) {}

std::string ExactHeightFrame::GetType() const { return "ExactHeightFrame"; }

// ------------------------------------------------- Window-relative size ----

RecSizeFrame::RecSizeFrame(OrboFrame* child, float width_fraction, float height_fraction)
    : SingleParentFrame(child), width_fraction_(width_fraction), height_fraction_(height_fraction) {}

std::string RecSizeFrame::GetType() const { return "RecSizeFrame"; }

// The parent's recommendation is ignored, and the child is offered fractions of the window
// instead: 0.25 of a 1280-pixel width gives 320.
void RecSizeFrame::RecomputeSize(int, int) {
  int rw = ToInt(GetWindowWidth() * width_fraction_);
  int rh = ToInt(GetWindowHeight() * height_fraction_);
  SingleParentFrame::RecomputeSize(rw, rh);
}

RecWidthFrame::RecWidthFrame(OrboFrame* child, float fraction, float aspect_ratio)
    : SingleParentFrame(child), fraction_(fraction), aspect_ratio_(aspect_ratio) {}

std::string RecWidthFrame::GetType() const { return "RecWidthFrame"; }

// The width comes from the window width. The height comes from the aspect ratio, or from the
// parent's recommended height when aspect_ratio is -1. Fraction 0.3 of 1000 gives 300, and ratio
// 1.5 then gives a height of 200.
void RecWidthFrame::RecomputeSize(int, int rec_height) {
  float w = GetWindowWidth() * fraction_;
  int rw = ToInt(w);
  int rh = aspect_ratio_ != -1 ? ToInt(w / aspect_ratio_) : rec_height;
  SingleParentFrame::RecomputeSize(rw, rh);
}

RecHeightFrame::RecHeightFrame(OrboFrame* child, float fraction, float aspect_ratio)
    : SingleParentFrame(child), fraction_(fraction), aspect_ratio_(aspect_ratio) {}

std::string RecHeightFrame::GetType() const { return "RecHeightFrame"; }

// The same with the axes swapped: 0.5 of a 600-pixel height gives 300, and ratio 1.5 gives a width
// of 450.
void RecHeightFrame::RecomputeSize(int rec_width, int) {
  float h = GetWindowHeight() * fraction_;
  int rh = ToInt(h);
  int rw = aspect_ratio_ != -1 ? ToInt(h * aspect_ratio_) : rec_width;
  SingleParentFrame::RecomputeSize(rw, rh);
}

// ----------------------------------------------------------- TableFrame ----

TableFrame::TableFrame(int num_cols, int num_rows, float default_horz_justify,
                       float default_vert_justify)
    : num_cols_(0),
      num_rows_(0),
      horz_padding_(0),
      vert_padding_(0),
      default_horz_justify_(default_horz_justify),
      default_vert_justify_(default_vert_justify) {
  // Starting from 0 x 0 makes Resize build every cell fresh.
  Resize(num_cols, num_rows);
}

// A fresh cell has a default CellSize on both axes, the table's default justification and no
// child.
TableFrame::Cell TableFrame::NewCell() const {
  return Cell{CellSize(), CellSize(), default_horz_justify_, default_vert_justify_, ListId()};
}

// Returns the checked index so it can be used inside an expression.
int TableFrame::CheckCol(int col) const {
  ASSERT(col >= 0 && col < num_cols_);
  return col;
}

int TableFrame::CheckRow(int row) const {
  ASSERT(row >= 0 && row < num_rows_);
  return row;
}

// Cells are stored row-major: in a 3-column table, column 2 of row 1 is index 5.
TableFrame::Cell& TableFrame::CellAt(int col, int row) {
  return cells_[CheckRow(row) * num_cols_ + CheckCol(col)];
}

const TableFrame::Cell& TableFrame::CellAt(int col, int row) const {
  return cells_[CheckRow(row) * num_cols_ + CheckCol(col)];
}

// Drops the cell's child through RemoveChild and clears the id; an empty cell is left as it is.
void TableFrame::DeleteCellChild(Cell* cell) {
  if (!cell->child.IsNull()) RemoveChild(cell->child);
  cell->child = ListId();
}

// Builds the new grid cell by cell. source maps each new cell to the old cell that fills it, or
// returns false for a fresh cell. Copied cells keep their child id, sizes and justification.
// source must name valid old coordinates, each at most once, or two cells would share a child.
template <class Source>
void TableFrame::Rebuild(int new_cols, int new_rows, Source source) {
  ASSERT(new_cols >= 0 && new_rows >= 0);
  std::vector<Cell> cells(size_t(new_cols) * new_rows, NewCell());
  std::vector<bool> kept(cells_.size(), false);
  for (int r = 0; r < new_rows; r++) {
    for (int c = 0; c < new_cols; c++) {
      int old_c, old_r;
      if (source(c, r, &old_c, &old_r)) {
        // num_cols_ still holds the old width here; it is updated only after the loop.
        int index = old_r * num_cols_ + old_c;
        cells[r * new_cols + c] = cells_[index];
        kept[index] = true;
      }
    }
  }
  // Children of old cells that were not carried over are dropped only after all the copies, so
  // moved children survive.
  for (size_t i = 0; i < cells_.size(); i++) {
    if (!kept[i]) DeleteCellChild(&cells_[i]);
  }
  cells_.swap(cells);
  num_cols_ = new_cols;
  num_rows_ = new_rows;
  // Line sizes and positions are reset, and the next RecomputeSize fills them in.
  col_info_.assign(num_cols_, Info{0, 0});
  row_info_.assign(num_rows_, Info{0, 0});
  DirtySize();
}

// Keeps the overlapping top-left block. Going from 3 x 2 to 2 x 3 keeps columns 0-1 of rows 0-1,
// drops the children of column 2 and adds an empty row 2.
void TableFrame::Resize(int num_cols, int num_rows) {
  int old_cols = num_cols_, old_rows = num_rows_;
  Rebuild(num_cols, num_rows, [&](int c, int r, int* oc, int* orow) {
    *oc = c;
    *orow = r;
    return c < old_cols && r < old_rows;
  });
}

// row may equal num_rows_, which appends a row. In a 3-row table, inserting at 1 fills new rows 0,
// 2 and 3 from old rows 0, 1 and 2, and row 1 is fresh.
void TableFrame::InsertRow(int row) {
  ASSERT(row >= 0 && row <= num_rows_);
  Rebuild(num_cols_, num_rows_ + 1, [&](int c, int r, int* oc, int* orow) {
    *oc = c;
    *orow = r < row ? r : r - 1;
    return r != row;
  });
}

// Every new row comes from an old one, skipping the deleted row. That row's cells are not kept, so
// they lose their children.
void TableFrame::DeleteRow(int row) {
  CheckRow(row);
  Rebuild(num_cols_, num_rows_ - 1, [&](int c, int r, int* oc, int* orow) {
    *oc = c;
    *orow = r < row ? r : r + 1;
    return true;
  });
}

// Works as InsertRow, on columns.
void TableFrame::InsertCol(int col) {
  ASSERT(col >= 0 && col <= num_cols_);
  Rebuild(num_cols_ + 1, num_rows_, [&](int c, int r, int* oc, int* orow) {
    *oc = c < col ? c : c - 1;
    *orow = r;
    return c != col;
  });
}

// Works as DeleteRow, on columns.
void TableFrame::DeleteCol(int col) {
  CheckCol(col);
  Rebuild(num_cols_ - 1, num_rows_, [&](int c, int r, int* oc, int* orow) {
    *oc = c < col ? c : c + 1;
    *orow = r;
    return true;
  });
}

// Any existing child is replaced and dropped first. With a null frame the cell is only cleared:
// its earlier size and justification stay, because the return comes before they are set.
void TableFrame::SetCell(int col, int row, OrboFrame* frame, const CellSize& width,
                         const CellSize& height, float horz_justify, float vert_justify) {
  Cell& cell = CellAt(col, row);
  DeleteCellChild(&cell);
  DirtySize();
  if (frame == nullptr) return;
  cell.child = AddChild(frame);
  cell.width = width;
  cell.height = height;
  cell.horz_justify = horz_justify;
  cell.vert_justify = vert_justify;
}

void TableFrame::SetCell(int col, int row, OrboFrame* frame, const CellSize& width,
                         const CellSize& height) {
  SetCell(col, row, frame, width, height, default_horz_justify_, default_vert_justify_);
}

// Hands the child to the caller, who then owns it, or returns null for an empty cell. The cell's
// size and justification settings stay.
OrboFrame* TableFrame::ClearCellNoDelete(int col, int row) {
  Cell& cell = CellAt(col, row);
  OrboFrame* frame = nullptr;
  if (!cell.child.IsNull()) frame = RemoveChildNoDelete(cell.child);
  cell.child = ListId();
  DirtySize();
  return frame;
}

// Returns null for an empty cell.
OrboFrame* TableFrame::GetCell(int col, int row) const {
  const Cell& cell = CellAt(col, row);
  return cell.child.IsNull() ? nullptr : GetChild(cell.child);
}

// Both paddings are fractions of the window height (see RecomputeSize). An unchanged pair does not
// dirty the size.
void TableFrame::SetPadding(float horz_padding, float vert_padding) {
  if (horz_padding == horz_padding_ && vert_padding == vert_padding_) return;
  horz_padding_ = horz_padding;
  vert_padding_ = vert_padding;
  DirtySize();
}

std::string TableFrame::GetType() const { return "TableFrame"; }

// The gaps come from the window height, rounded: 0.01 of 720 is 7.2, giving 7. avail_w and avail_h
// are the recommendation less all gaps. used_w and used_h start at the total gap and grow as lines
// widen; they end up as the frame size.
void TableFrame::RecomputeSize(int rec_width, int rec_height) {
  const int nc = num_cols_, nr = num_rows_;
  int window_height = GetWindowHeight();
  int hpad = ToInt(window_height * horz_padding_ + 0.5f);
  int vpad = ToInt(window_height * vert_padding_ + 0.5f);
  int avail_w = rec_width - std::max(nc - 1, 0) * hpad;
  int avail_h = rec_height - std::max(nr - 1, 0) * vpad;
  for (Info& info : col_info_) info.size = 0;
  for (Info& info : row_info_) info.size = 0;
  int used_w = std::max(nc - 1, 0) * hpad;
  int used_h = std::max(nr - 1, 0) * vpad;

  // Which columns (rows) take the extra pixel when equal shares do not divide
  // the space: those where the running integer part jumps.
  std::vector<bool> col_round_up(nc), row_round_up(nr);
  // For each column, want is the largest share requested by any of its cells times avail_w; Max
  // and Match count as 0. It is nudged by 1e-6 / nc so that the running sum reaches avail_w
  // despite float error. Three default columns over 100 want 33.33 each. Only at the third column
  // does the integer part jump by 34 (from 66.67 to 100.00), so that column rounds up and the
  // requests total 33 + 33 + 34 = 100.
  double running = 0;
  for (int c = 0; c < nc; c++) {
    double want = 0;
    for (int r = 0; r < nr; r++) {
      const CellSize& size = CellAt(c, r).width;
      double share = size.type == CellSize::Default ? 1.0 / nc
                     : size.type == CellSize::Fraction ? double(size.fraction)
                                                       : 0.0;
      want = std::max(want, share * avail_w + 1e-6 / nc);
    }
    col_round_up[c] = ToInt(running) + ToInt(want) != ToInt(running + want);
    running += want;
  }
  running = 0;
  // The same for rows, over avail_h.
  for (int r = 0; r < nr; r++) {
    double want = 0;
    for (int c = 0; c < nc; c++) {
      const CellSize& size = CellAt(c, r).height;
      double share = size.type == CellSize::Default ? 1.0 / nr
                     : size.type == CellSize::Fraction ? double(size.fraction)
                                                       : 0.0;
      want = std::max(want, share * avail_h + 1e-6 / nr);
    }
    row_round_up[r] = ToInt(running) + ToInt(want) != ToInt(running + want);
    running += want;
  }

  // The requested length of a cell along one axis.
  auto request = [](const CellSize& size, int avail, int count, bool round_up, int line_size,
                    int used) {
    // Rounding up adds just under 1 before truncation. Default asks for an equal share and
    // Fraction for its share of avail. Max and MaxLast ask for what is left plus the line's
    // current size. Match asks for the line's size as set by other cells.
    double extra = round_up ? 0.999999 : 0;
    switch (size.type) {
      case CellSize::Default:
        return ToInt(double(avail) / count + extra);
      case CellSize::Fraction:
        return ToInt(double(size.fraction) * avail + extra);
      case CellSize::Max:
      case CellSize::MaxLast:
        return avail + line_size - used;
      default:  // Match
        return line_size;
    }
  };

  // Four passes fix the order in which cells are sized. Cells without Max or Match go first, then
  // Max cells, which see the space the first pass used. Match cells follow once the lines are
  // sized, and MaxLast cells go again last with the final leftover; MaxLast cells without Max or
  // Match are also sized in pass 0. With no padding and an avail of 300 in one row, a 0.2 Fraction
  // child taking 60 and a Default one taking 80 leave a Max cell 300 + 0 - 140 = 160.
  for (int pass = 0; pass < 4; pass++) {
    for (int r = 0; r < nr; r++) {
      for (int c = 0; c < nc; c++) {
        const Cell& cell = CellAt(c, r);
        if (cell.child.IsNull()) continue;
        int wt = cell.width.type, ht = cell.height.type;
        bool has_max = wt == CellSize::Max || ht == CellSize::Max;
        bool has_match = wt == CellSize::Match || ht == CellSize::Match;
        bool has_max_last = wt == CellSize::MaxLast || ht == CellSize::MaxLast;
        bool takes_part = pass == 0   ? !has_max && !has_match
                          : pass == 1 ? has_max && !has_match
                          : pass == 2 ? has_match
                                      : has_max_last;
        if (!takes_part) continue;
        int w = request(cell.width, avail_w, nc, col_round_up[c], col_info_[c].size, used_w);
        int h = request(cell.height, avail_h, nr, row_round_up[r], row_info_[r].size, used_h);
        OrboFrame* child = GetChild(cell.child);
        child->UpdateSize(w, h);
        // Lines only grow, each taking its largest child, and used_w and used_h track the growth.
        // A cell sized in a later pass therefore sees what earlier cells took.
        if (child->GetHeight() > row_info_[r].size) {
          used_h += child->GetHeight() - row_info_[r].size;
          row_info_[r].size = child->GetHeight();
        }
        if (child->GetWidth() > col_info_[c].size) {
          used_w += child->GetWidth() - col_info_[c].size;
          col_info_[c].size = child->GetWidth();
        }
      }
    }
  }

  // Lines are laid out from 0, with a gap between neighbours.
  for (int c = 0; c < nc; c++)
    col_info_[c].position = c == 0 ? 0 : col_info_[c - 1].position + col_info_[c - 1].size + hpad;
  for (int r = 0; r < nr; r++)
    row_info_[r].position = r == 0 ? 0 : row_info_[r - 1].position + row_info_[r - 1].size + vpad;
  width_ = used_w;
  height_ = used_h;
}

// Each child sits at the start of its line plus its justification of the slack: a 60-wide child in
// a 100-wide column with horz_justify 0.5 moves 20 pixels right. All children get the table's
// clip.
void TableFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (int r = 0; r < num_rows_; r++) {
    for (int c = 0; c < num_cols_; c++) {
      const Cell& cell = CellAt(c, r);
      if (cell.child.IsNull()) continue;
      OrboFrame* child = GetChild(cell.child);
      int cx = x + col_info_[c].position +
               ToInt(cell.horz_justify * (col_info_[c].size - child->GetWidth()));
      int cy = y + row_info_[r].position +
               ToInt((row_info_[r].size - child->GetHeight()) * cell.vert_justify);
      child->SetPosition(cx, cy, clip_x1, clip_y1, clip_x2, clip_y2);
    }
  }
}

// ------------------------------------------------------ Row and column ----

RowFrame::RowFrame(int n, float horz_justify, float vert_justify)
    : SingleParentFrame(new TableFrame(n, 1, horz_justify, vert_justify)) {}

// The index is the column of the single-row table.
void RowFrame::SetCell(int index, OrboFrame* frame, const CellSize& width,
                       const CellSize& height) {
  GetTable()->SetCell(index, 0, frame, width, height);
}

void RowFrame::SetCell(int index, OrboFrame* frame, const CellSize& width, const CellSize& height,
                       float horz_justify, float vert_justify) {
  GetTable()->SetCell(index, 0, frame, width, height, horz_justify, vert_justify);
}

// Returns the removed child, which the caller then owns.
OrboFrame* RowFrame::ClearCellNoDelete(int index) { return GetTable()->ClearCellNoDelete(index, 0); }

std::string RowFrame::GetType() const { return "RowFrame"; }

ColFrame::ColFrame(int n, float horz_justify, float vert_justify)
    : SingleParentFrame(new TableFrame(1, n, horz_justify, vert_justify)) {}

// The index is the row of the single-column table.
void ColFrame::SetCell(int index, OrboFrame* frame, const CellSize& width,
                       const CellSize& height) {
  GetTable()->SetCell(0, index, frame, width, height);
}

void ColFrame::SetCell(int index, OrboFrame* frame, const CellSize& width, const CellSize& height,
                       float horz_justify, float vert_justify) {
  GetTable()->SetCell(0, index, frame, width, height, horz_justify, vert_justify);
}

// Returns the removed child, which the caller then owns.
OrboFrame* ColFrame::ClearCellNoDelete(int index) { return GetTable()->ClearCellNoDelete(0, index); }

std::string ColFrame::GetType() const { return "ColFrame"; }
