// The program's one top-level window, its frame tree and keyboard focus.
//
// OrboWindow owns the operating-system window and its OpenGL context (through
// Os), the root of the frame tree (a TableauFrame), the Input object and the
// focus state. Once per frame System::Think calls Think, which applies
// resizes and window focus, lets frames and input think, lays the tree out,
// resolves pings and renders with a pixel projection (origin top-left, one
// unit per pixel). Input hands every key event to OnKeyEvent, which routes it
// through the focus model: focus frames sit in rings, one ring per layer, and
// each layer has one primary focus; the last layer is the active one.
#ifndef ORBO_ORBOWINDOW_H
#define ORBO_ORBOWINDOW_H

#include <string>
#include <vector>

#include "Orbo/List.h"
#include "Orbo/OrboFrameBase.h"

class Image;
class Input;
struct OsWindowData;

// Settings of a window, given to Create.
struct OrboWindowSettings {
  OrboWindowSettings()
      : stencil_bits(0),
        is_resizable(true),
        min_width(128),
        min_height(128),
        min_aspect_ratio(0.4f),
        min_inverse_aspect_ratio(0.225f) {}
  bool operator==(const OrboWindowSettings& o) const {
    return stencil_bits == o.stencil_bits && is_resizable == o.is_resizable &&
           min_width == o.min_width && min_height == o.min_height &&
           min_aspect_ratio == o.min_aspect_ratio &&
           min_inverse_aspect_ratio == o.min_inverse_aspect_ratio;
  }
  bool operator!=(const OrboWindowSettings& o) const { return !(*this == o); }

  int stencil_bits;
  bool is_resizable;
  int min_width, min_height;
  float min_aspect_ratio;          // width / height
  float min_inverse_aspect_ratio;  // height / width
};

class OrboWindow {
 public:
  typedef TableauFrame::iterator frame_iterator;

  // Creates the root frame and the input object; no operating-system window.
  OrboWindow();
  // Destroys the window, then deletes the frame tree and the input object.
  ~OrboWindow();
  OrboWindow(const OrboWindow&) = delete;
  OrboWindow& operator=(const OrboWindow&) = delete;

  // Opens (or re-opens with new size, mode or settings) the window and its GL
  // context; the size first goes through ChooseValidSize. Re-creating
  // releases and re-creates every GL object. Returns false when the window
  // could not be made (a previous window is then restored).
  bool Create(int width, int height, bool is_full_screen, const OrboWindowSettings& settings);
  // Releases the GL objects and closes the window.
  void Destroy();
  bool IsCreated() const { return is_created_; }

  void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return title_; }
  // The icon is not owned.
  void SetIcon(const Image* icon);
  // Applied by the next Think.
  void SetVSync(bool is_enabled);
  bool IsVSyncRequested() const { return is_vsync_requested_; }
  // Vertical sync is requested and the driver took the swap interval, so
  // presenting waits for the display. False until the next Think applies a
  // changed request.
  bool IsVSyncActive() const { return is_vsync_active_; }

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  bool IsFullScreen() const { return is_full_screen_; }
  // Desktop full screen on or off without re-creating the window (the GL
  // context and everything in it stay). In full screen the drawing keeps the
  // aspect rule: it is the largest valid size inside the display, centred,
  // with black bars beside it. False when the system refused.
  bool SetFullScreenDesktop(bool is_full_screen);
  // Where the drawing sits in the window's client area (non-zero only for
  // the bars of desktop full screen).
  int GetViewportX() const { return viewport_x_; }
  int GetViewportY() const { return viewport_y_; }
  // Whether desktop full screen is on (SetFullScreenDesktop).
  bool IsDesktopFullScreen() const { return is_desktop_full_screen_; }
  // The height of the window's client area the system reported last (the
  // display's in desktop full screen); the drawing's height before any report.
  int GetClientHeight() const { return client_height_ > 0 ? client_height_ : height_; }
  // Scales (width, height) down, keeping their ratio, until they fit inside
  // (max_width, max_height); unchanged when they fit.
  static void FitInside(int max_width, int max_height, int* width, int* height);
  // The operating-system window has input focus.
  bool IsInFocus() const { return is_in_focus_; }
  bool IsMinimized() const { return is_minimized_; }
  const OrboWindowSettings& GetSettings() const { return settings_; }
  Input* GetInput() const { return input_; }

  // One frame: resize and focus, frames think, input, layout, pings, render,
  // swap. Returns the milliseconds the swap took (0 without a window or when
  // minimised).
  int Think(int dt);

  // The size nearest to (width, height), of about the same area, within the
  // settings' minimum size and aspect-ratio range.
  void ChooseValidSize(int width, int height, int* out_width, int* out_height) const {
    ChooseValidSize(settings_, width, height, out_width, out_height);
  }
  static void ChooseValidSize(const OrboWindowSettings& settings, int width, int height,
                              int* out_width, int* out_height);
  // The OpenGL state every frame's drawing relies on (blending, clockwise
  // front faces with culling, repeat wrapping) and the viewport; set when
  // the context is made.
  static void SetUpGlState(int width, int height);
  // A dump of the frame tree, one line per frame.
  std::string GetFrameContextString() const;

  // The steps of Think that take the operating system's report; public so a
  // caller without a real window (a test, a headless tool) can drive them.
  // A client size that differs from the current one is made valid, stored,
  // given to the GL viewport and the root's OnWindowResize (and, if the valid
  // size differs from the reported one, to the operating-system window).
  void ApplyClientSize(int width, int height);
  // Stores the window focus; a focus change re-evaluates which frames are in focus.
  void ApplyWindowFocus(bool is_in_focus, bool focus_changed);

  // Top-level frames, placed on the root tableau (see TableauFrame).
  ListId AddFrame(OrboFrame* frame, float rel_x, float rel_y, float horz_justify,
                  float vert_justify, int depth);
  void RemoveFrame(ListId id);
  OrboFrame* RemoveFrameNoDelete(ListId id);
  void ClearFrames();
  OrboFrame* GetFrame(ListId id) const { return frame_->GetChild(id); }
  frame_iterator frame_begin() { return frame_->begin(); }
  frame_iterator frame_end() { return frame_->end(); }
  float GetFrameRelX(ListId id) const { return frame_->GetChildPos(id).rel_x; }
  float GetFrameRelY(ListId id) const { return frame_->GetChildPos(id).rel_y; }
  int GetFrameDepth(ListId id) const { return frame_->GetChildPos(id).depth; }
  float GetFrameHorzJustify(ListId id) const { return frame_->GetChildPos(id).horz_justify; }
  float GetFrameVertJustify(ListId id) const { return frame_->GetChildPos(id).vert_justify; }
  void SetFrameJustify(ListId id, float horz_justify, float vert_justify);
  void MoveFrame(ListId id, int depth);
  void MoveFrame(ListId id, float rel_x, float rel_y);
  void MoveFrame(ListId id, float rel_x, float rel_y, int depth);
  // The root of the frame tree.
  TableauFrame* GetRootFrame() const { return frame_; }

  // The active layer's primary focus (may be null).
  FocusFrame* GetFocusFrame() const { return focus_stack_.back(); }
  // Starts a new, empty focus layer; nothing of the old layer stays in focus.
  void PushFocus();
  // Ends the active layer, which must have no focus frame registered.
  void PopFocus();
  int GetNumFocusLayers() const { return static_cast<int>(focus_stack_.size()); }
  // Makes frame (which must be able to be primary) its layer's primary focus.
  void DemandFocus(FocusFrame* frame, bool ping);
  // The next (previous) frame of frame's ring that can be primary; may be frame.
  FocusFrame* GetNextPossibleFocusFrame(FocusFrame* frame) const;
  FocusFrame* GetPrevPossibleFocusFrame(FocusFrame* frame) const;
  // Moves successor to just after base (predecessor to just before) in tab order.
  void SetFocusSuccessor(FocusFrame* base, FocusFrame* successor);
  void SetFocusPredecessor(FocusFrame* base, FocusFrame* predecessor);
  // Called by FocusFrame only: joins the active layer's ring; returns the layer.
  int RegisterFocusFrame(FocusFrame* frame);
  void UnregisterFocusFrame(FocusFrame* frame);
  // Routes one key event (called by Input): the primary focus and its
  // enclosing focus frames first, then click focus, magnets, select next/prev.
  void OnKeyEvent(const KeyEvent& event);
  // Of the innermost candidates, the one the focus should move to.
  FocusFrame* ChooseFocus(FocusFrame* current, const std::vector<FocusFrame*>& candidates) const;

  // The ping queue, shared by all windows. RegisterPing takes ownership; a
  // ping registered while its window resolves pings is propagated at once.
  static void RegisterPing(OrboFrame::Ping* ping);
  static void UnregisterAllPings(OrboFrame* frame);
  // Passes the ping's area to its frame's parent and deletes the ping.
  static void PropogatePing(OrboFrame::Ping* ping);
  static int GetNumQueuedPings() { return ping_list_.size(); }

 private:
  void ResolvePings();
  void RenderFrameTree();
  // Moves the in-focus flags from old_focus's chain to new_focus's.
  void UpdateFocus(FocusFrame* old_focus, FocusFrame* new_focus, bool ping);
  // The window focus changed: sets the active chain to the window's focus.
  void UpdateFocus();
  bool SendKeyEventToFrame(FocusFrame* frame, const KeyEvent& event, bool gained_focus);
  void Unlink(FocusFrame* frame);
  void LinkBefore(FocusFrame* base, FocusFrame* frame);

  OsWindowData* os_data_;
  bool is_created_;
  int width_, height_;
  bool is_full_screen_;
  bool is_desktop_full_screen_ = false;
  int viewport_x_ = 0, viewport_y_ = 0;
  int client_width_ = 0, client_height_ = 0;      // the size the system reported last
  int windowed_width_ = 0, windowed_height_ = 0;  // restored when full screen ends
  OrboWindowSettings settings_;
  std::string title_;
  const Image* icon_;
  bool is_vsync_requested_, is_vsync_applied_;
  bool is_vsync_active_ = false;
  bool is_in_focus_;
  bool is_minimized_;
  bool is_recreated_;
  int x_, y_;
  bool is_resolving_pings_;
  std::vector<FocusFrame*> focus_stack_;
  TableauFrame* frame_;
  Input* input_;

  static List<OrboFrame::Ping*> ping_list_;
};

// The system's window (null before System::Init).
OrboWindow* window();

#endif  // ORBO_ORBOWINDOW_H
