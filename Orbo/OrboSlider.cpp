// Sliders (see OrboSlider.h).
//
// Positions map to track pixels with truncating integer arithmetic; products
// are taken in 64 bits so that large logical ranges cannot overflow. A tab
// as large as the range, or a range of no length, fills the track and every
// pixel maps to position 0, so no conversion divides by zero.
#include "Orbo/OrboSlider.h"

#include <algorithm>
#include <cstdint>

#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboWindow.h"

namespace {

// Press, repeat and double press count as presses; a release or any other type does not.
bool IsPressType(KeyEvent::Type type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

// a / b rounded towards minus infinity (b > 0).
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// ------------------------------------------------------- DummySliderFrame

DummySliderFrame::DummySliderFrame(Direction direction, int tab_size, int total_size,
                                   int tab_position, ButtonFactory factory,
                                   const SliderView* view)
    : direction_(direction),
      decrement_button_(nullptr),
      increment_button_(nullptr),
      tab_size_(tab_size),
      total_size_(total_size),
      tab_position_(tab_position),
      tab_x1_(0),
      tab_y1_(0),
      tab_x2_(-1),
      tab_y2_(-1),
      tab_length_(0),
      track_length_(0),
      view_(view) {
  // The buttons are added decrement first, so that button is the first child.
  bool vertical = direction == kVertical;
  decrement_button_ = factory(vertical ? ArrowFrame::kUp : ArrowFrame::kLeft,
                              view->GetArrowView(), view->GetButtonView());
  increment_button_ = factory(vertical ? ArrowFrame::kDown : ArrowFrame::kRight,
                              view->GetArrowView(), view->GetButtonView());
  AddChild(decrement_button_);
  AddChild(increment_button_);
}

// The upper bound is applied last: with total 50 and tab 80, min(max(p, 0), -30) gives -30. Every
// change also recomputes the tab's rectangle.
void DummySliderFrame::SetTabPosition(int tab_position) {
  tab_position_ = std::min(std::max(tab_position, 0), total_size_ - tab_size_);
  RecomputeTabScreenPosition();
}

// Re-clamping through SetTabPosition also refreshes the tab's length and rectangle.
void DummySliderFrame::SetTabSize(int tab_size) {
  tab_size_ = tab_size;
  SetTabPosition(tab_position_);
}

void DummySliderFrame::SetTotalSize(int total_size) {
  total_size_ = total_size;
  SetTabPosition(tab_position_);
}

void DummySliderFrame::GetTabCoordinates(int* x1, int* y1, int* x2, int* y2) const {
  *x1 = tab_x1_;
  *y1 = tab_y1_;
  *x2 = tab_x2_;
  *y2 = tab_y2_;
}

int DummySliderFrame::ButtonLength(const OrboFrame* button) const {
  return IsHorizontal() ? button->GetWidth() : button->GetHeight();
}

// The result is negative over the decrement button, and the track length or more over the
// increment button.
int DummySliderFrame::PixelToPixelLocation(int x, int y) const {
  return (IsHorizontal() ? x : y) - ButtonLength(decrement_button_);
}

// Maps [0, total - tab] linearly onto [0, track - tab length], truncating. With total 1000, tab
// 100, track 200 and tab length 20, position 450 gives 450 * 180 / 900 = 90.
int DummySliderFrame::LogicalPositionToFirstPixelLocation(int position) const {
  if (tab_size_ >= total_size_) return 0;
  return (int)((int64_t)position * (track_length_ - tab_length_) / (total_size_ - tab_size_));
}

int DummySliderFrame::PixelLocationToLogicalPosition(int location) const {
  if (tab_length_ >= track_length_) return 0;
  // tab_length_ < track_length_ implies tab_size_ < total_size_ (a tab as
  // large as the range fills the track), so both spans are positive.
  int64_t a = location, range = total_size_ - tab_size_, pixels = track_length_ - tab_length_;
  // The answer is the smallest r from start on whose successor's first
  // pixel lies beyond a. Counting r up one by one from start would take
  // range / pixels steps on a long range, so r is solved for directly and
  // then checked against the same condition.
  int64_t start = a * range / pixels - 1;
  // With range 900 and 180 pixels at a = 90, start is 449 and the estimate ceil(91 * 900 / 180) -
  // 1 is 454. first_pixel(455) = 91 stops the first loop and first_pixel(454) = 90 stops the
  // second. 454 is returned, the last of positions 450..454, which all start at pixel 90.
  int64_t r = a >= 0 ? ((a + 1) * range + pixels - 1) / pixels - 1 : FloorDiv(a * range, pixels);
  r = std::max(r, start);
  auto first_pixel = [&](int64_t p) { return p * pixels / range; };
  while (a >= first_pixel(r + 1)) r++;
  while (r > start && a < first_pixel(r)) r--;
  // The 64-bit result can leave int range for pixels far outside the track, so it is clamped.
  return (int)std::min<int64_t>(std::max<int64_t>(r, INT32_MIN), INT32_MAX);
}

void DummySliderFrame::RecomputeTabScreenPosition() {
  // Thickness is the size across the axis. The view gets width and height in screen order for the
  // slider's orientation.
  int thickness = IsHorizontal() ? GetHeight() : GetWidth();
  int min_tab = IsHorizontal()
                    ? view_->GetMinTabLengthOnResize(track_length_, thickness, true)
                    : view_->GetMinTabLengthOnResize(thickness, track_length_, false);
  // An empty or negative range has nothing to scroll, whatever the tab size
  // (a negative one comes from a view thinner than its sliders).
  if (tab_size_ >= total_size_ || total_size_ <= 0) {
    tab_length_ = track_length_;
  } else {
    // The tab is scaled over track - 1 pixels and truncated: tab 100 of 1000 on a 201-pixel track
    // is 100 * 200 / 1000 = 20, then raised to the view's minimum.
    tab_length_ = (int)((int64_t)tab_size_ * (track_length_ - 1) / total_size_);
    tab_length_ = std::max(tab_length_, min_tab);
  }
  // Adding the decrement button's length makes the rectangle relative to the frame's corner; end
  // is inclusive.
  int start = LogicalPositionToFirstPixelLocation(tab_position_) + ButtonLength(decrement_button_);
  int end = start + tab_length_ - 1;
  if (IsHorizontal()) {
    tab_x1_ = start, tab_x2_ = end;
    tab_y1_ = 0, tab_y2_ = thickness - 1;
  } else {
    tab_y1_ = start, tab_y2_ = end;
    tab_x1_ = 0, tab_x2_ = thickness - 1;
  }
}

std::string DummySliderFrame::GetType() const { return "DummySliderFrame"; }

void DummySliderFrame::Render() const {
  int x = GetX(), y = GetY();
  // The tab coordinates are frame-relative, so the frame's corner is added.
  view_->Render(x, y, x + GetWidth() - 1, y + GetHeight() - 1, IsHorizontal(), IsPrimaryFocus(),
                x + tab_x1_, y + tab_y1_, x + tab_x2_, y + tab_y2_, decrement_button_,
                increment_button_);
}

void DummySliderFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                   int clip_y2) {
  decrement_button_->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The increment button is aligned to the frame's far corner, using the sizes from RecomputeSize.
  increment_button_->SetPosition(x + GetWidth() - increment_button_->GetWidth(),
                                 y + GetHeight() - increment_button_->GetHeight(), clip_x1,
                                 clip_y1, clip_x2, clip_y2);
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

void DummySliderFrame::RecomputeSize(int rec_width, int rec_height) {
  int thickness = view_->GetWidthOnResize(rec_width, rec_height, IsHorizontal());
  if (IsHorizontal()) {
    // Each button is offered half the length and the full thickness.
    decrement_button_->UpdateSize(rec_width / 2, thickness);
    increment_button_->UpdateSize(rec_width / 2, thickness);
    width_ = rec_width;
    height_ = thickness;
  } else {
    decrement_button_->UpdateSize(thickness, rec_height / 2);
    increment_button_->UpdateSize(thickness, rec_height / 2);
    width_ = thickness;
    height_ = rec_height;
  }
  int length = IsHorizontal() ? width_ : height_;
  // The track is what the buttons' actual lengths leave: a 200-pixel slider with 16-pixel buttons
  // has a 168-pixel track.
  track_length_ = length - ButtonLength(decrement_button_) - ButtonLength(increment_button_);
  // Always, not only when the track length changed: the tab also spans the
  // thickness and starts after the decrement button, which may have changed.
  RecomputeTabScreenPosition();
}

// ------------------------------------------------------ SliderButtonFrame

SliderButtonFrame::SliderButtonFrame(OrboFrame* content, const ButtonView* view,
                                     bool is_decrement)
    : ButtonFrame(content, view), is_decrement_(is_decrement) {}

OrboFrame* SliderButtonFrame::Factory(ArrowFrame::Direction direction,
                                      const ArrowView* arrow_view,
                                      const ButtonView* button_view) {
  bool is_decrement = direction == ArrowFrame::kUp || direction == ArrowFrame::kLeft;
  SliderButtonFrame* button =
      new SliderButtonFrame(new ArrowFrame(direction, arrow_view), button_view, is_decrement);
  // kKeys is indexed by the direction's value, so its order (up, right, down, left) has to match
  // ArrowFrame::Direction.
  static const OrboKey kKeys[4] = {kGuiKeyUp, kGuiKeyRight, kGuiKeyDown, kGuiKeyLeft};
  button->AddHotKey(kKeys[direction]);
  return button;
}

std::string SliderButtonFrame::GetType() const { return "SliderButtonFrame"; }

bool SliderButtonFrame::IsEnabled() const {
  // Outside a DummySliderFrame the button is enabled. Inside one, decrement needs a position above
  // 0 and increment needs the tab's end short of the total.
  const DummySliderFrame* slider = dynamic_cast<const DummySliderFrame*>(GetParent());
  if (!slider) return true;
  if (is_decrement_) return slider->GetTabPosition() > 0;
  return slider->GetTabPosition() + slider->GetTabSize() < slider->GetTotalSize();
}

bool SliderButtonFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  bool enabled = IsEnabled();
  // Ping on press is set before the base handler runs, so a press at the end of the range does not
  // ping. A disabled button also reports the event as not handled.
  SetPingOnPress(enabled);
  bool handled = ButtonFrame::OnKeyEvent(event, gained_focus);
  return enabled && handled;
}

// ------------------------------------------------------------ SliderFrame

SliderFrame::SliderFrame(Direction direction, int tab_size, int total_size, int tab_position,
                         const SliderView* view)
    : SingleParentFrame(new DummySliderFrame(static_cast<DummySliderFrame::Direction>(direction),
                                             tab_size, total_size, tab_position,
                                             SliderButtonFrame::Factory, view)),
      mouse_mode_(kMouseNone),
      grab_offset_(0),
      drag_start_(0) {}

// The child is the DummySliderFrame made in the constructor, and its buttons come from
// SliderButtonFrame::Factory; these casts rely on both.
DummySliderFrame* SliderFrame::GetDummySliderFrame() const {
  return static_cast<DummySliderFrame*>(GetChild());
}

ButtonFrame* SliderFrame::GetDecrementButton() const {
  return static_cast<ButtonFrame*>(GetDummySliderFrame()->GetDecrementButton());
}

ButtonFrame* SliderFrame::GetIncrementButton() const {
  return static_cast<ButtonFrame*>(GetDummySliderFrame()->GetIncrementButton());
}

ListId SliderFrame::AddDecrementKey(const OrboKey& key) {
  return GetDecrementButton()->AddHotKey(key);
}

ListId SliderFrame::AddIncrementKey(const OrboKey& key) {
  return GetIncrementButton()->AddHotKey(key);
}

// Page keys go to this frame's trackers rather than to a button, because paging is done in
// OnKeyEvent.
ListId SliderFrame::AddPageBackKey(const OrboKey& key) { return page_back_keys_.AddHotKey(key); }

ListId SliderFrame::AddPageForwardKey(const OrboKey& key) {
  return page_forward_keys_.AddHotKey(key);
}

std::string SliderFrame::GetType() const { return "SliderFrame"; }

bool SliderFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  DummySliderFrame* slider = GetDummySliderFrame();
  // Computed in 64 bits so that the largest tab size cannot overflow; tab 100 pages 101 * 9 / 10 =
  // 90.
  int page = (int)(((int64_t)slider->GetTabSize() + 1) * 9 / 10);
  bool handled = false;

  KeyEvent::Type type;
  bool page_handled = page_back_keys_.OnKeyEvent(event, &type);
  // A page key counts as handled only while the tab can still move that way. A press also pings
  // the whole slider (fractions 0..1).
  if (slider->GetTabPosition() != 0) {
    handled = handled || page_handled;
    if (IsPressType(type)) {
      slider->SetTabPosition(slider->GetTabPosition() - page);
      AddPing(new RelativePing(this, 0, 0, 1, 1, false));
    }
  }
  page_handled = page_forward_keys_.OnKeyEvent(event, &type);
  if (slider->GetTabPosition() != slider->GetTotalSize() - slider->GetTabSize()) {
    handled = handled || page_handled;
    if (IsPressType(type)) {
      slider->SetTabPosition(slider->GetTabPosition() + page);
      AddPing(new RelativePing(this, 0, 0, 1, 1, false));
    }
  }

  // Without a window or input the mouse reads as 0,0 and is_in_track is false. m is the mouse's
  // track pixel, valid from 0 to track length - 1.
  Input* in = GetWindow() ? GetWindow()->GetInput() : nullptr;
  int mouse_x = in ? in->GetMouseX() : 0, mouse_y = in ? in->GetMouseY() : 0;
  int m = slider->PixelToPixelLocation(mouse_x - GetX(), mouse_y - GetY());
  bool is_in_track = in && IsPointVisible(mouse_x, mouse_y) && m >= 0 &&
                     m <= slider->GetTrackLength() - 1;
  bool follow_drag = true;
  if (event.HasKey(kGuiKeyPrimaryClick)) {
    int x1, y1, x2, y2;
    slider->GetTabCoordinates(&x1, &y1, &x2, &y2);
    // t1 and t2 are the tab's first and last track pixels.
    int t1 = slider->PixelToPixelLocation(x1, y1), t2 = slider->PixelToPixelLocation(x2, y2);
    // Only a fresh press or double press inside the track picks the mode: off the tab it pages, on
    // the tab it starts a drag.
    if ((event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress) && is_in_track) {
      if (m < t1 || m > t2) {
        mouse_mode_ = kMousePaging;
      } else {
        mouse_mode_ = kMouseDragging;
        drag_start_ = m;
        // The offset is how far the grabbed point lies past the tab's start. With the tab at 90
        // and a press at 100 that maps back to pixel 100, the offset is 10. Later the position
        // under m - 10 keeps the tab 10 pixels behind the mouse.
        grab_offset_ = slider->LogicalPositionToFirstPixelLocation(
                           slider->PixelLocationToLogicalPosition(m)) -
                       t1;
      }
      handled = true;
    }
    // In paging mode each press or repeat inside the track moves one page towards the mouse. Once
    // the tab covers the mouse, neither test holds and paging stops.
    if (IsPressType(event.type) && mouse_mode_ == kMousePaging && is_in_track) {
      if (m < t1) slider->SetTabPosition(slider->GetTabPosition() - page);
      if (m > t2) slider->SetTabPosition(slider->GetTabPosition() + page);
      handled = true;
    } else if (event.type == KeyEvent::Release) {
      mouse_mode_ = kMouseNone;
      follow_drag = false;
    }
  }

  // The tab follows the mouse on every event until the release.
  if (follow_drag && mouse_mode_ == kMouseDragging && m != drag_start_)
    slider->SetTabPosition(slider->PixelLocationToLogicalPosition(m - grab_offset_));

  // The event also goes to the base frame, and handling by either side counts.
  return SingleParentFrame::OnKeyEvent(event, gained_focus) || handled;
}

void SliderFrame::Think(int dt) {
  DummySliderFrame* slider = GetDummySliderFrame();
  ButtonFrame* dec = GetDecrementButton();
  ButtonFrame* inc = GetIncrementButton();
  // ceil(tab size / 10) in 64 bits, so tab 95 steps 10. A button pressed while the other is held
  // down does nothing, so holding both cancels.
  int step = (int)(((int64_t)slider->GetTabSize() + 9) / 10);
  if (dec->WasPressed() && !inc->IsDown()) slider->SetTabPosition(slider->GetTabPosition() - step);
  if (inc->WasPressed() && !dec->IsDown()) slider->SetTabPosition(slider->GetTabPosition() + step);
  // The page trackers start a new frame of press flags after this frame's steps.
  page_back_keys_.GetKeyState().Think();
  page_forward_keys_.GetKeyState().Think();
  SingleParentFrame::Think(dt);
}

void SliderFrame::OnFocusChange() {
  // Otherwise a release missed while unfocused would leave a drag or paging mode set.
  if (!IsInFocus()) mouse_mode_ = kMouseNone;
}
