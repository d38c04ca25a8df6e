// The frame tree: the abstract GUI element and the generic parents.
//
// A frame is a rectangle in window pixels (origin top-left, y down) that sizes
// itself from a size recommended by its parent, is placed with a clip
// rectangle, renders with OpenGL, thinks once per frame, receives key events
// and may ask its ancestors to make part of it visible (a ping). Frames form a
// tree owned by the window: a parent owns and deletes its children.
//
// Size protocol: the window calls UpdateSize(window size) on the root, then
// SetPosition(0, 0, clip = the window), then resolves pings, then renders.
// Sizes flow down as recommendations and back up as actual sizes; positions
// flow down only. A computed size is cached until the recommendation changes
// or DirtySize is called inside the subtree.
//
// Also here: FocusFrame, the frame that takes keyboard focus (its rings and
// layers are run by the window, OrboWindow.h), and TableauFrame, the
// free-placement container that is the window's root. The other layout
// containers are in OrboFrameLayout.h.
#ifndef ORBO_ORBOFRAMEBASE_H
#define ORBO_ORBOFRAMEBASE_H

#include <string>
#include <vector>

#include "Orbo/List.h"

class FocusFrame;
class OrboWindow;
struct KeyEvent;

class OrboFrame {
 public:
  // A request that an area of a frame be made visible (scrolled into view).
  // Ownership passes to the window's ping queue through AddPing.
  class Ping {
   public:
    Ping(OrboFrame* frame, bool is_centered) : frame_(frame), is_centered_(is_centered) {}
    virtual ~Ping() {}
    // The area, in pixels relative to the frame, inclusive; computed when the
    // ping is resolved (after layout).
    virtual void GetCoords(int* x1, int* y1, int* x2, int* y2) = 0;
    OrboFrame* GetFrame() const { return frame_; }
    // Centre the area rather than scroll minimally.
    bool IsCentered() const { return is_centered_; }

   private:
    OrboFrame* frame_;
    bool is_centered_;
  };

  // An area in frame-relative pixels.
  class AbsolutePing : public Ping {
   public:
    AbsolutePing(OrboFrame* frame, int x1, int y1, int x2, int y2, bool is_centered)
        : Ping(frame, is_centered), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

   private:
    int x1_, y1_, x2_, y2_;
  };

  // An area in fractions of the frame's size at resolution time.
  class RelativePing : public Ping {
   public:
    RelativePing(OrboFrame* frame, float x1, float y1, float x2, float y2, bool is_centered)
        : Ping(frame, is_centered), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

   private:
    float x1_, y1_, x2_, y2_;
  };

  // Starts detached: no parent, no window, dirty size, shown.
  OrboFrame();
  // A frame must be detached before it is deleted (asserts "GetParent() == 0");
  // queued pings for it are dropped.
  virtual ~OrboFrame();
  OrboFrame(const OrboFrame&) = delete;
  OrboFrame& operator=(const OrboFrame&) = delete;

  // The class name, for the context string.
  virtual std::string GetType() const;
  // Draws within the window's pixel projection; may assume no other GL state.
  virtual void Render() const = 0;
  // Returns true when the event was handled. gained_focus: the event just
  // moved the focus here.
  virtual bool OnKeyEvent(const KeyEvent& event, bool gained_focus);
  // dt: milliseconds since the previous frame.
  virtual void Think(int dt);
  // Places the frame; subclasses call this and then position their children.
  virtual void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2);
  // True when the event should pull the focus to this frame's focus frame.
  virtual bool IsFocusMagnet(const KeyEvent& event) const;
  // Whether (x, y) lies in the frame rectangle intersected with its clip.
  virtual bool IsPointVisible(int x, int y) const;
  // IsPointVisible of the enclosing focus frame (own when there is none).
  virtual bool IsPointVisibleInFocusFrame(int x, int y) const;
  // Sets width_ and height_ from the recommended size (always at least 1 x 1
  // here); may call UpdateSize on children first. Called by UpdateSize only.
  virtual void RecomputeSize(int rec_width, int rec_height);
  // A child asks for an area (in this frame's coordinates) to be shown. The
  // default passes it on to this frame's parent.
  virtual void OnChildPing(OrboFrame* child, int x1, int y1, int x2, int y2, bool is_centered);
  // IsInFocus() may have changed.
  virtual void OnFocusChange();
  virtual void OnWindowResize(int width, int height);
  // One line per frame: "<type>: (x1, y1) - (x2, y2)", ancestors first when
  // recurse_up, children indented under "+" when recurse_down.
  virtual std::string GetContextStringHelper(bool recurse_down, bool recurse_up,
                                             const std::string& prefix) const;

  // Plumbing used by SetParent and the focus machinery only. Parents forward
  // these to their children; FocusFrame stops or redirects them.
  virtual void SetWindow(OrboWindow* window);
  virtual void RegisterFocusFrames();
  virtual void UnregisterFocusFrames();
  virtual void SetFocusFrame(FocusFrame* frame);
  virtual void NotifyFocusChange();

  // Shown state; hidden frames are skipped by their parent's Render. No relayout.
  void Show() { is_shown_ = true; }
  void Hide() { is_shown_ = false; }
  bool IsShown() const { return is_shown_; }

  OrboFrame* GetParent() const { return parent_; }
  OrboWindow* GetWindow() const { return window_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetClipX1() const { return clip_x1_; }
  int GetClipY1() const { return clip_y1_; }
  int GetClipX2() const { return clip_x2_; }
  int GetClipY2() const { return clip_y2_; }
  FocusFrame* GetFocusFrame() const { return focus_frame_; }
  // True when this frame is a FocusFrame (its focus frame is itself).
  bool IsFocusFrame() const;

  // The enclosing focus frame is set and in focus.
  bool IsInFocus() const;
  // In focus, the focus frame can be primary and this frame covers exactly it.
  bool IsPrimaryFocus() const;

  // Marks this frame and its ancestors as needing a size computation. Stops
  // at the first ancestor that is already dirty.
  void DirtySize();
  bool IsSizeDirty() const { return is_size_dirty_; }
  // Recomputes the size when the recommendation changed or the size is dirty.
  // Non-positive recommendations reach RecomputeSize as 1.
  void UpdateSize(int rec_width, int rec_height);
  // Largest size of the given aspect ratio (width / height) within the maximum.
  void SetToMaxSize(int max_width, int max_height, float aspect_ratio);
  // Attaches to or (with null) detaches from a parent. Called by parents only.
  void SetParent(OrboFrame* parent);
  // Queues a ping; the window's queue owns it from now on.
  void AddPing(Ping* ping);

  // The window size, 0 x 0 for a frame without a window.
  int GetWindowWidth() const;
  int GetWindowHeight() const;

 protected:
  // Set by RecomputeSize overrides.
  int width_, height_;

 private:
  OrboFrame* parent_;
  OrboWindow* window_;
  int old_rec_width_, old_rec_height_;
  int x_, y_;
  int clip_x1_, clip_y1_, clip_x2_, clip_y2_;
  FocusFrame* focus_frame_;
  bool is_shown_;
  // Kept apart from the recommended size: a recommendation of (-1, -1) is a
  // legal request (a container smaller than its padding) and must not read as
  // "dirty", or a dirty frame asked with it would keep a stale size.
  bool is_size_dirty_;
};

// A frame with at most one child, which it owns. Sizes, positions, renders
// and forwards everything to the child; a child that is a focus frame gets
// its keys from the window, not from here.
class SingleParentFrame : public OrboFrame {
 public:
  explicit SingleParentFrame(OrboFrame* child);
  ~SingleParentFrame() override;

  OrboFrame* GetChild() const { return child_; }
  // Replaces the child, deleting the previous one.
  void SetChild(OrboFrame* child);
  // Detaches the child and returns it; the caller owns it.
  OrboFrame* RemoveChildNoDelete();

  std::string GetType() const override;
  void Render() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnWindowResize(int width, int height) override;
  std::string GetContextStringHelper(bool recurse_down, bool recurse_up,
                                     const std::string& prefix) const override;
  void SetWindow(OrboWindow* window) override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  void SetFocusFrame(FocusFrame* frame) override;
  void NotifyFocusChange() override;

 private:
  OrboFrame* child_;
};

// A single parent whose child its users may replace.
class EditableSingleParentFrame : public SingleParentFrame {
 public:
  explicit EditableSingleParentFrame(OrboFrame* child) : SingleParentFrame(child) {}
  std::string GetType() const override;
};

// A frame with any number of owned children, addressed by ListId. All
// children get the same recommended size and position; the frame takes the
// largest child width and height.
class MultiParentFrame : public OrboFrame {
 public:
  typedef List<OrboFrame*>::iterator iterator;
  typedef List<OrboFrame*>::const_iterator const_iterator;

  MultiParentFrame();
  ~MultiParentFrame() override;

  // Adopts frame and returns its id.
  ListId AddChild(OrboFrame* frame);
  // Detaches and deletes the child. Does not dirty this frame's size.
  void RemoveChild(ListId id);
  // Detaches the child and returns it (caller owns it). Does not dirty the size.
  OrboFrame* RemoveChildNoDelete(ListId id);
  // Deletes every child and starts an empty list.
  void ClearChildren();

  OrboFrame* GetChild(ListId id) const { return children_[id]; }
  int GetNumChildren() const { return children_.size(); }
  const List<OrboFrame*>& GetChildren() const { return children_; }
  iterator begin() { return children_.begin(); }
  iterator end() { return children_.end(); }
  const_iterator begin() const { return children_.begin(); }
  const_iterator end() const { return children_.end(); }

  std::string GetType() const override;
  // Renders the shown children that meet this frame's clip rectangle.
  void Render() const override;
  // Offers the event to every child that is not a focus frame.
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnWindowResize(int width, int height) override;
  std::string GetContextStringHelper(bool recurse_down, bool recurse_up,
                                     const std::string& prefix) const override;
  void SetWindow(OrboWindow* window) override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  void SetFocusFrame(FocusFrame* frame) override;
  void NotifyFocusChange() override;

 private:
  List<OrboFrame*> children_;
};

// A frame that takes keyboard focus. Each focus frame attached to a window
// sits in the focus ring of its layer; the window keeps one primary focus per
// layer (OrboWindow::GetFocusFrame for the active one). A focus frame is its
// own focus frame, and every frame below it (down to the next focus frame)
// points to it. Key events reach it from the window, never from its parent.
class FocusFrame : public SingleParentFrame {
 public:
  explicit FocusFrame(OrboFrame* child);
  // Detaches the child while this is still a FocusFrame: the child asks its
  // focus frame (this one) whether it was in focus.
  ~FocusFrame() override;

  // Makes this frame its layer's primary focus; it must be attached to a
  // window (asserts "window_ != 0") and able to be primary. With ping, a
  // RelativePing for the whole frame scrolls it into view.
  void DemandFocus(bool ping);
  // True when other is in this frame's layer, has focus frames inside it,
  // and is this frame or encloses it.
  bool IsSubFocusFrame(const FocusFrame* other) const;
  // Only a focus frame without focus frames inside it can be primary.
  bool CanBePrimaryFocus() const { return num_sub_focus_frames_ == 0; }
  // The window is in focus and this frame is, or encloses within its layer,
  // the active layer's primary focus.
  bool GetIsInFocus() const { return is_in_focus_; }
  // Used by the window: stores the flag and, when it changed, tells this frame
  // (OnFocusChange) and everything below it (NotifyFocusChange).
  void SetIsInFocus(bool is_in_focus);
  // The focus frame that encloses this one (null at the top).
  FocusFrame* GetEnclosingFocusFrame() const;
  // Neighbours in the focus ring (tab order) and the layer index.
  FocusFrame* GetNextInRing() const { return next_; }
  FocusFrame* GetPrevInRing() const { return prev_; }
  int GetLayer() const { return layer_; }
  int GetNumSubFocusFrames() const { return num_sub_focus_frames_; }

  std::string GetType() const override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  // A focus frame stays its own focus frame.
  void SetFocusFrame(FocusFrame* frame) override;
  // Focus changes inside are announced by SetIsInFocus instead.
  void NotifyFocusChange() override;

 private:
  friend class OrboWindow;
  FocusFrame* next_;
  FocusFrame* prev_;
  bool is_in_focus_;
  int layer_;
  int num_sub_focus_frames_;
};

// Free placement with depth: each child is anchored at a point given as
// fractions of the tableau (rel_x, rel_y), with its own justification about
// that point, and children with a greater depth are drawn later (on top).
// The window's root frame.
class TableauFrame : public MultiParentFrame {
 public:
  // The placement of one child; same ListId as the child.
  struct ChildPos {
    float horz_justify, vert_justify;
    float rel_x, rel_y;
    int depth;
    int order_index;  // position in the render order after the last sort
  };

  TableauFrame();
  ~TableauFrame() override;

  ListId AddChild(OrboFrame* frame, float rel_x, float rel_y, float horz_justify,
                  float vert_justify, int depth);
  void MoveChild(ListId id, float rel_x, float rel_y);
  // Among equal depths, the moved child is drawn last.
  void MoveChild(ListId id, int depth);
  void SetChildJustify(ListId id, float horz_justify, float vert_justify);
  void RemoveChild(ListId id);
  OrboFrame* RemoveChildNoDelete(ListId id);
  void ClearChildren();
  const ChildPos& GetChildPos(ListId id) const { return child_pos_[id]; }

  std::string GetType() const override;
  // Renders the shown children in depth order (no clip culling).
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  void VacateOrderSlot(ListId id);

  List<ChildPos> child_pos_;
  // Render order, rebuilt lazily by Render (hence mutable); 0 = vacated slot.
  mutable std::vector<ListId> order_;
  mutable bool order_dirty_;
};

#endif  // ORBO_ORBOFRAMEBASE_H
