// Sliders: a track with an arrow button at each end and a tab.
//
// A slider shows a range (the total size), a visible window into it (the tab
// size) and where that window starts (the tab position), all in logical
// units chosen by the caller; scrolling frames use pixels of content.
// DummySliderFrame lays out and draws the track, the buttons and the tab and
// converts between logical positions and track pixels; SliderFrame around it
// adds behaviour: the arrow buttons step, page keys page, a press on the
// track pages towards the mouse, and the tab can be dragged.
// SliderButtonFrame is the arrow button, which stops reporting its keys as
// handled (and stops pinging) at its end of the range.
//
// A track pixel is a position along the slider's axis counted from the end
// of the decrement button. Values are clamped, never rejected.
#ifndef ORBO_ORBOSLIDER_H
#define ORBO_ORBOSLIDER_H

#include <string>

#include "Orbo/OrboFrameBase.h"
#include "Orbo/OrboFrameWidgets.h"

class ArrowView;
class ButtonView;
class SliderView;

// The track, the two buttons (its children, decrement first) and the tab.
class DummySliderFrame : public MultiParentFrame {
 public:
  enum Direction { kHorizontal = 0, kVertical = 1 };
  // Makes one arrow button; the slider adopts it.
  typedef OrboFrame* (*ButtonFactory)(ArrowFrame::Direction direction,
                                      const ArrowView* arrow_view,
                                      const ButtonView* button_view);

  // The decrement button points up (vertical) or left, the increment button
  // down or right; both get the view's arrow and button views. The position
  // is stored as given; the tab is placed by the first size computation.
  DummySliderFrame(Direction direction, int tab_size, int total_size, int tab_position,
                   ButtonFactory factory, const SliderView* view);

  // Clamps to [0, total size - tab size] (the upper bound last, so a tab
  // larger than the range gives a negative position) and moves the tab.
  void SetTabPosition(int tab_position);
  // Store the size, then clamp the position again.
  void SetTabSize(int tab_size);
  void SetTotalSize(int total_size);
  int GetTabPosition() const { return tab_position_; }
  int GetTabSize() const { return tab_size_; }
  int GetTotalSize() const { return total_size_; }
  Direction GetDirection() const { return direction_; }
  bool IsHorizontal() const { return direction_ == kHorizontal; }
  OrboFrame* GetDecrementButton() const { return decrement_button_; }
  OrboFrame* GetIncrementButton() const { return increment_button_; }

  // The tab's inclusive rectangle, relative to the frame's corner.
  void GetTabCoordinates(int* x1, int* y1, int* x2, int* y2) const;
  int GetTabLength() const { return tab_length_; }
  // Pixels between the two buttons.
  int GetTrackLength() const { return track_length_; }

  // The track pixel of a frame-relative point.
  int PixelToPixelLocation(int x, int y) const;
  // The track pixel where the tab starts when at the logical position.
  int LogicalPositionToFirstPixelLocation(int position) const;
  // The last logical position whose tab starts at or before the track pixel.
  int PixelLocationToLogicalPosition(int location) const;
  // Recomputes the tab's length and rectangle from the sizes and position.
  void RecomputeTabScreenPosition();

  std::string GetType() const override;
  void Render() const override;
  // The decrement button at the start, the increment button at the end.
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  // The view's thickness across, the recommended length along.
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  // The button's length along the axis.
  int ButtonLength(const OrboFrame* button) const;

  Direction direction_;
  OrboFrame* decrement_button_;
  OrboFrame* increment_button_;
  int tab_size_;
  int total_size_;
  int tab_position_;
  int tab_x1_, tab_y1_, tab_x2_, tab_y2_;
  int tab_length_;
  int track_length_;
  const SliderView* view_;
};

// An arrow button of a slider: a ButtonFrame around an ArrowFrame with the
// arrow key of its direction as hot key. At its end of the range it still
// goes down and up, but reports nothing as handled and does not ping.
class SliderButtonFrame : public ButtonFrame {
 public:
  SliderButtonFrame(OrboFrame* content, const ButtonView* view, bool is_decrement);
  // The slider's button factory: kGuiKeyUp, kGuiKeyRight, kGuiKeyDown or
  // kGuiKeyLeft as hot key by direction; up and left are decrement buttons.
  static OrboFrame* Factory(ArrowFrame::Direction direction, const ArrowView* arrow_view,
                            const ButtonView* button_view);
  bool IsDecrement() const { return is_decrement_; }

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;

 private:
  // Whether moving this button's way is possible (true outside a slider).
  bool IsEnabled() const;

  bool is_decrement_;
};

// A slider that responds to keys and the mouse. Each press or repeat of an
// arrow button steps by ceil(tab size / 10); the page keys and presses on
// the track page by (tab size + 1) * 9 / 10; the tab follows a dragging
// mouse. It takes the focus through its enclosing focus frame.
class SliderFrame : public SingleParentFrame {
 public:
  enum Direction { kHorizontal = 0, kVertical = 1 };
  enum MouseMode { kMouseNone = 0, kMousePaging = 1, kMouseDragging = 2 };

  SliderFrame(Direction direction, int tab_size, int total_size, int tab_position,
              const SliderView* view);

  DummySliderFrame* GetDummySliderFrame() const;
  void SetTabPosition(int tab_position) { GetDummySliderFrame()->SetTabPosition(tab_position); }
  void SetTabSize(int tab_size) { GetDummySliderFrame()->SetTabSize(tab_size); }
  void SetTotalSize(int total_size) { GetDummySliderFrame()->SetTotalSize(total_size); }
  int GetTabPosition() const { return GetDummySliderFrame()->GetTabPosition(); }
  int GetTabSize() const { return GetDummySliderFrame()->GetTabSize(); }
  int GetTotalSize() const { return GetDummySliderFrame()->GetTotalSize(); }
  ButtonFrame* GetDecrementButton() const;
  ButtonFrame* GetIncrementButton() const;

  // Extra hot keys of the arrow buttons.
  ListId AddDecrementKey(const OrboKey& key);
  ListId AddIncrementKey(const OrboKey& key);
  // Keys that page back and forward.
  ListId AddPageBackKey(const OrboKey& key);
  ListId AddPageForwardKey(const OrboKey& key);
  int GetMouseMode() const { return mouse_mode_; }

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  // Steps for the arrow buttons pressed since the last Think, then starts a
  // new frame of press flags.
  void Think(int dt) override;
  // Losing the focus ends a drag or paging press.
  void OnFocusChange() override;

 private:
  int mouse_mode_;
  int grab_offset_;
  int drag_start_;
  HotKeyTracker page_back_keys_;
  HotKeyTracker page_forward_keys_;
};

#endif  // ORBO_ORBOSLIDER_H
