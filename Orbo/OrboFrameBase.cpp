// The frame base, the generic parents, focus frames and the root tableau.
//
// Sizes are cached per frame and recomputed only when the recommendation
// changes or something below called DirtySize; DirtySize climbs until it meets
// an ancestor that is already dirty, so repeated invalidations are cheap.
#include "Orbo/OrboFrameBase.h"

#include <algorithm>

#include "Orbo/Base.h"
#include "Orbo/OrboWindow.h"

// ---------------------------------------------------------------- Pings ----

void OrboFrame::AbsolutePing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  *x1 = x1_;
  *y1 = y1_;
  *x2 = x2_;
  *y2 = y2_;
}

// Scales fractions of the frame's current size, truncating. The far corner uses size minus one, so
// 1.0 maps to the last pixel: width 200 gives x1 100 for 0.5 and x2 199 for 1.0.
void OrboFrame::RelativePing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  const OrboFrame* frame = GetFrame();
  *x1 = static_cast<int>(frame->GetWidth() * x1_);
  *y1 = static_cast<int>(frame->GetHeight() * y1_);
  *x2 = static_cast<int>((frame->GetWidth() - 1) * x2_);
  *y2 = static_cast<int>((frame->GetHeight() - 1) * y2_);
}

// ------------------------------------------------------------ OrboFrame ----

OrboFrame::OrboFrame()
    : width_(0),
      height_(0),
      parent_(nullptr),
      window_(nullptr),
      old_rec_width_(-1),
      old_rec_height_(-1),
      x_(0),
      y_(0),
      clip_x1_(-1000000000),
      clip_y1_(-1000000000),
      clip_x2_(1000000000),
      clip_y2_(1000000000),
      focus_frame_(nullptr),
      is_shown_(true),
      is_size_dirty_(true) {
  // parent_ is still null here, so only this frame is marked and the first UpdateSize is sure to
  // compute.
  DirtySize();
}

OrboFrame::~OrboFrame() {
  // A frame must be detached before deletion; SetChild, RemoveChild and ClearChildren all call
  // SetParent(nullptr) before delete.
  ASSERT(GetParent() == 0);
  // Drops any pings still registered for this frame so none outlive it.
  OrboWindow::UnregisterAllPings(this);
}

std::string OrboFrame::GetType() const { return "OrboFrame"; }

// False means not handled; MultiParentFrame combines its children's answers from this value.
bool OrboFrame::OnKeyEvent(const KeyEvent&, bool) { return false; }

void OrboFrame::Think(int) {}

void OrboFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  x_ = x;
  y_ = y;
  clip_x1_ = clip_x1;
  clip_y1_ = clip_y1;
  clip_x2_ = clip_x2;
  clip_y2_ = clip_y2;
}

bool OrboFrame::IsFocusMagnet(const KeyEvent&) const { return false; }

bool OrboFrame::IsPointVisible(int x, int y) const {
  // Widened so frames near the int limits (the default clip) cannot overflow.
  int64 left = std::max(x_, clip_x1_);
  int64 top = std::max(y_, clip_y1_);
  int64 right = std::min(int64(x_) + width_ - 1, int64(clip_x2_));
  int64 bottom = std::min(int64(y_) + height_ - 1, int64(clip_y2_));
  // Bounds are inclusive: a frame at x_ 10 with width_ 5 and the default clip answers true for x
  // 10 through 14 and false for 15.
  return left <= x && x <= right && top <= y && y <= bottom;
}

// Inside a focus frame, visibility is judged by the focus frame's rectangle, not by this frame's
// own.
bool OrboFrame::IsPointVisibleInFocusFrame(int x, int y) const {
  if (focus_frame_ != nullptr) return focus_frame_->IsPointVisible(x, y);
  return IsPointVisible(x, y);
}

// The base frame just takes the recommendation; UpdateSize has already raised it to at least 1.
void OrboFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
}

// Turns a child's ping into an absolute ping on this frame with the same coordinates and
// centering.
void OrboFrame::OnChildPing(OrboFrame*, int x1, int y1, int x2, int y2, bool is_centered) {
  AddPing(new AbsolutePing(this, x1, y1, x2, y2, is_centered));
}

void OrboFrame::OnFocusChange() {}

void OrboFrame::OnWindowResize(int, int) { DirtySize(); }

// With recurse_up, the ancestors' lines come first, each without a prefix, then this frame's line
// with the last prefix character replaced by "+". For example, prefix "||" becomes "|+". Corners
// are printed inclusive.
std::string OrboFrame::GetContextStringHelper(bool, bool recurse_up,
                                              const std::string& prefix) const {
  std::string result;
  if (recurse_up && parent_ != nullptr) result = parent_->GetContextStringHelper(false, true, "");
  if (!prefix.empty()) result += prefix.substr(0, prefix.size() - 1) + "+";
  result += Format("%s: (%d, %d) - (%d, %d)\n", GetType().c_str(), x_, y_, x_ + width_ - 1,
                   y_ + height_ - 1);
  return result;
}

void OrboFrame::SetWindow(OrboWindow* window) { window_ = window; }

void OrboFrame::RegisterFocusFrames() {}

void OrboFrame::UnregisterFocusFrames() {}

void OrboFrame::SetFocusFrame(FocusFrame* frame) { focus_frame_ = frame; }

void OrboFrame::NotifyFocusChange() { OnFocusChange(); }

// True only for a FocusFrame itself: its focus_frame_ points to itself, while its descendants hold
// the same pointer but are different objects.
bool OrboFrame::IsFocusFrame() const {
  return focus_frame_ != nullptr && static_cast<const OrboFrame*>(focus_frame_) == this;
}

bool OrboFrame::IsInFocus() const {
  return focus_frame_ != nullptr && focus_frame_->GetIsInFocus();
}

// Primary only when the focus frame allows it and this frame covers exactly the focus frame's
// rectangle.
bool OrboFrame::IsPrimaryFocus() const {
  if (!IsInFocus() || !focus_frame_->CanBePrimaryFocus()) return false;
  return x_ == focus_frame_->GetX() && y_ == focus_frame_->GetY() &&
         width_ == focus_frame_->GetWidth() && height_ == focus_frame_->GetHeight();
}

void OrboFrame::DirtySize() {
  is_size_dirty_ = true;
  // The cached recommendation is reset as well, so no UpdateSize call can take its early return.
  old_rec_width_ = old_rec_height_ = -1;
  // Stops at the first ancestor that is already dirty and leaves the frames above it as they are.
  for (OrboFrame* p = parent_; p != nullptr && !p->is_size_dirty_; p = p->parent_) {
    p->is_size_dirty_ = true;
    p->old_rec_width_ = p->old_rec_height_ = -1;
  }
}

void OrboFrame::UpdateSize(int rec_width, int rec_height) {
  // Skips work only when clean and given the same recommendation as last time.
  if (!is_size_dirty_ && rec_width == old_rec_width_ && rec_height == old_rec_height_) return;
  RecomputeSize(std::max(rec_width, 1), std::max(rec_height, 1));
  old_rec_width_ = rec_width;
  // Stores the unclamped values. For example, a 0 x 300 request computes 1 x 300, and a repeated 0
  // x 300 request then returns early.
  old_rec_height_ = rec_height;
  is_size_dirty_ = false;
}

// Fits the aspect ratio inside the box, width first. For 400 x 300 at 2.0, the height is 200 and
// fits, giving 400 x 200. At 1.0 the height would be 400, so the result is 300 x 300. Both cases
// round to nearest.
void OrboFrame::SetToMaxSize(int max_width, int max_height, float aspect_ratio) {
  width_ = max_width;
  height_ = static_cast<int>(max_width / aspect_ratio + 0.5f);
  if (max_height < height_) {
    height_ = max_height;
    width_ = static_cast<int>(max_height * aspect_ratio + 0.5f);
  }
}

// Order matters. Focus frames unregister while parent_ and window_ are still the old ones, so the
// old enclosing frame's count drops. parent_ is set before registering, because
// FocusFrame::RegisterFocusFrames finds its enclosing frame through GetParent.
void OrboFrame::SetParent(OrboFrame* parent) {
  bool was_in_focus = IsInFocus();
  if (window_ != nullptr) UnregisterFocusFrames();
  OrboWindow* new_window = nullptr;
  if (parent != nullptr) {
    SetFocusFrame(parent->focus_frame_);
    new_window = parent->window_;
  } else {
    SetFocusFrame(nullptr);
  }
  // SetWindow recurses through the subtree, so it runs only on a real change.
  if (new_window != window_) SetWindow(new_window);
  parent_ = parent;
  if (window_ != nullptr) RegisterFocusFrames();
  // Compares against the state saved before the move, so a frame that stays in focus, or stays
  // out, gets no notification.
  if (IsInFocus() != was_in_focus) NotifyFocusChange();
}

// Pings go to the window's static registry, not to a window instance.
void OrboFrame::AddPing(Ping* ping) { OrboWindow::RegisterPing(ping); }

// 0 while the frame is not attached to a window.
int OrboFrame::GetWindowWidth() const { return window_ != nullptr ? window_->GetWidth() : 0; }

int OrboFrame::GetWindowHeight() const { return window_ != nullptr ? window_->GetHeight() : 0; }

// ---------------------------------------------------- SingleParentFrame ----

SingleParentFrame::SingleParentFrame(OrboFrame* child) : child_(nullptr) { SetChild(child); }

// Deletes the child, since SetChild owns and deletes whatever it replaces.
SingleParentFrame::~SingleParentFrame() { SetChild(nullptr); }

void SingleParentFrame::SetChild(OrboFrame* child) {
  DirtySize();
  if (child_ != nullptr) {
    OrboFrame* old = child_;
    // child_ is nulled before the old child detaches, so nothing reached during its detach sees it
    // as still attached here.
    child_ = nullptr;
    old->SetParent(nullptr);
    delete old;
  }
  child_ = child;
  if (child_ != nullptr) child_->SetParent(this);
}

// Detaches and hands ownership of the child back to the caller; nothing is deleted.
OrboFrame* SingleParentFrame::RemoveChildNoDelete() {
  DirtySize();
  OrboFrame* old = child_;
  child_ = nullptr;
  if (old != nullptr) old->SetParent(nullptr);
  return old;
}

std::string SingleParentFrame::GetType() const { return "SingleParentFrame"; }

void SingleParentFrame::Render() const {
  if (child_ != nullptr && child_->IsShown()) child_->Render();
}

bool SingleParentFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // Key events stop at a child that is itself a focus frame; this parent never forwards into it.
  if (child_ == nullptr || child_->IsFocusFrame()) return false;
  return child_->OnKeyEvent(event, gained_focus);
}

void SingleParentFrame::Think(int dt) {
  if (child_ != nullptr) child_->Think(dt);
}

void SingleParentFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                    int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (child_ != nullptr) child_->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

bool SingleParentFrame::IsFocusMagnet(const KeyEvent& event) const {
  if (child_ == nullptr || child_->IsFocusFrame()) return false;
  return child_->IsFocusMagnet(event);
}

// With no child, the frame takes the recommendation as is; otherwise it takes exactly the child's
// size.
void SingleParentFrame::RecomputeSize(int rec_width, int rec_height) {
  if (child_ == nullptr) {
    width_ = rec_width;
    height_ = rec_height;
    return;
  }
  child_->UpdateSize(rec_width, rec_height);
  width_ = child_->GetWidth();
  height_ = child_->GetHeight();
}

void SingleParentFrame::OnWindowResize(int width, int height) {
  DirtySize();
  if (child_ != nullptr) child_->OnWindowResize(width, height);
}

std::string SingleParentFrame::GetContextStringHelper(bool recurse_down, bool recurse_up,
                                                      const std::string& prefix) const {
  std::string result = OrboFrame::GetContextStringHelper(recurse_down, recurse_up, prefix);
  if (recurse_down && child_ != nullptr)
    result += child_->GetContextStringHelper(true, false, prefix + " ");
  return result;
}

void SingleParentFrame::SetWindow(OrboWindow* window) {
  OrboFrame::SetWindow(window);
  if (child_ != nullptr) child_->SetWindow(window);
}

void SingleParentFrame::RegisterFocusFrames() {
  if (child_ != nullptr) child_->RegisterFocusFrames();
}

void SingleParentFrame::UnregisterFocusFrames() {
  if (child_ != nullptr) child_->UnregisterFocusFrames();
}

// The walk down ends at any FocusFrame, whose own SetFocusFrame does nothing.
void SingleParentFrame::SetFocusFrame(FocusFrame* frame) {
  OrboFrame::SetFocusFrame(frame);
  if (child_ != nullptr) child_->SetFocusFrame(frame);
}

void SingleParentFrame::NotifyFocusChange() {
  OnFocusChange();
  if (child_ != nullptr) child_->NotifyFocusChange();
}

std::string EditableSingleParentFrame::GetType() const { return "EditableSingleParentFrame"; }

// ----------------------------------------------------- MultiParentFrame ----

MultiParentFrame::MultiParentFrame() {}

// Deletes every child; TableauFrame calls its own ClearChildren first, in its own destructor.
MultiParentFrame::~MultiParentFrame() { ClearChildren(); }

ListId MultiParentFrame::AddChild(OrboFrame* frame) {
  DirtySize();
  // The list id is both the child's handle and, in TableauFrame, the key into child_pos_.
  ListId id = children_.push_back(frame);
  frame->SetParent(this);
  return id;
}

void MultiParentFrame::RemoveChild(ListId id) {
  // Detaches the child and deletes it, then frees its id.
  OrboFrame* frame = children_[id];
  frame->SetParent(nullptr);
  delete frame;
  children_.erase(id);
}

OrboFrame* MultiParentFrame::RemoveChildNoDelete(ListId id) {
  OrboFrame* frame = children_[id];
  children_.erase(id);
  frame->SetParent(nullptr);
  return frame;
}

void MultiParentFrame::ClearChildren() {
  for (OrboFrame* child : children_) {
    child->SetParent(nullptr);
    delete child;
  }
  children_.clear();
}

std::string MultiParentFrame::GetType() const { return "MultiParentFrame"; }

// Skips children lying wholly outside this frame's clip rectangle. The sums are widened so
// positions near the int limits do not overflow.
void MultiParentFrame::Render() const {
  for (const OrboFrame* child : children_) {
    if (!child->IsShown()) continue;
    if (int64(child->GetX()) + child->GetWidth() > GetClipX1() &&
        int64(child->GetY()) + child->GetHeight() > GetClipY1() && child->GetX() <= GetClipX2() &&
        child->GetY() <= GetClipY2())
      child->Render();
  }
}

bool MultiParentFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  bool handled = false;
  for (OrboFrame* child : children_) {
    // Every eligible child gets the event, even after one has handled it; the result is true if
    // any child handled it.
    if (!child->IsFocusFrame() && child->OnKeyEvent(event, gained_focus)) handled = true;
  }
  return handled;
}

void MultiParentFrame::Think(int dt) {
  for (OrboFrame* child : children_) child->Think(dt);
}

void MultiParentFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                   int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (OrboFrame* child : children_) child->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

bool MultiParentFrame::IsFocusMagnet(const KeyEvent& event) const {
  for (const OrboFrame* child : children_) {
    if (!child->IsFocusFrame() && child->IsFocusMagnet(event)) return true;
  }
  return false;
}

// Each child gets the full recommendation, and the size is the per-axis maximum: children 100x20
// and 50x40 give 100x40. With no children the size is 0x0.
void MultiParentFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = height_ = 0;
  for (OrboFrame* child : children_) {
    child->UpdateSize(rec_width, rec_height);
    width_ = std::max(width_, child->GetWidth());
    height_ = std::max(height_, child->GetHeight());
  }
}

void MultiParentFrame::OnWindowResize(int width, int height) {
  DirtySize();
  for (OrboFrame* child : children_) child->OnWindowResize(width, height);
}

std::string MultiParentFrame::GetContextStringHelper(bool recurse_down, bool recurse_up,
                                                     const std::string& prefix) const {
  std::string result = OrboFrame::GetContextStringHelper(recurse_down, recurse_up, prefix);
  if (!recurse_down) return result;
  for (ListId id = children_.GetFirst(); !id.IsNull(); id = children_.GetNext(id)) {
    bool is_last = children_.GetNext(id).IsNull();
    // Non-last children get a "|" continuation and the last child gets a space, which with the "+"
    // substitution draws the tree.
    result += children_[id]->GetContextStringHelper(true, false, prefix + (is_last ? " " : "|"));
  }
  return result;
}

void MultiParentFrame::SetWindow(OrboWindow* window) {
  OrboFrame::SetWindow(window);
  for (OrboFrame* child : children_) {
    // Children already on this window are skipped, which avoids walking their subtrees again.
    if (child->GetWindow() != window) child->SetWindow(window);
  }
}

void MultiParentFrame::RegisterFocusFrames() {
  for (OrboFrame* child : children_) child->RegisterFocusFrames();
}

void MultiParentFrame::UnregisterFocusFrames() {
  for (OrboFrame* child : children_) child->UnregisterFocusFrames();
}

void MultiParentFrame::SetFocusFrame(FocusFrame* frame) {
  OrboFrame::SetFocusFrame(frame);
  for (OrboFrame* child : children_) child->SetFocusFrame(frame);
}

void MultiParentFrame::NotifyFocusChange() {
  OnFocusChange();
  for (OrboFrame* child : children_) child->NotifyFocusChange();
}

// ----------------------------------------------------------- FocusFrame ----

FocusFrame::FocusFrame(OrboFrame* child)
    : SingleParentFrame(nullptr),
      next_(this),
      prev_(this),
      is_in_focus_(false),
      layer_(0),
      num_sub_focus_frames_(0) {
  // Set before the child is adopted so the child points here at once.
  OrboFrame::SetFocusFrame(this);
  // The child is adopted after focus_frame_ points here, so the child's subtree copies this frame
  // as its focus frame.
  SetChild(child);
}

FocusFrame::~FocusFrame() { SetChild(nullptr); }

void FocusFrame::DemandFocus(bool ping) {
  OrboWindow* window_ = GetWindow();
  // Only valid once the frame is attached to a window.
  ASSERT(window_ != 0);
  window_->DemandFocus(this, ping);
}

// True when other is this frame or an ancestor focus frame reached without leaving this layer, and
// other has at least one registered sub-focus frame.
bool FocusFrame::IsSubFocusFrame(const FocusFrame* other) const {
  if (other == nullptr || other->layer_ != layer_ || other->num_sub_focus_frames_ == 0)
    return false;
  for (const FocusFrame* f = this; f != nullptr && f->layer_ == layer_;
       f = f->GetEnclosingFocusFrame()) {
    if (f == other) return true;
  }
  return false;
}

void FocusFrame::SetIsInFocus(bool is_in_focus) {
  // Repeated calls with the same value do nothing, so listeners hear only real changes.
  if (is_in_focus_ == is_in_focus) return;
  is_in_focus_ = is_in_focus;
  OnFocusChange();
  // Child notification spreads through the subtree and stops at nested focus frames, whose
  // NotifyFocusChange is empty.
  if (GetChild() != nullptr) GetChild()->NotifyFocusChange();
}

FocusFrame* FocusFrame::GetEnclosingFocusFrame() const {
  // The parent's focus frame; a parent that is itself a FocusFrame points to itself.
  return GetParent() != nullptr ? GetParent()->GetFocusFrame() : nullptr;
}

std::string FocusFrame::GetType() const { return "FocusFrame"; }

void FocusFrame::RegisterFocusFrames() {
  OrboWindow* window = GetWindow();
  // The layer comes from the window and is compared with the enclosing frame's layer just below.
  layer_ = window->RegisterFocusFrame(this);
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  if (enclosing != nullptr && enclosing->layer_ == layer_) {
    enclosing->num_sub_focus_frames_++;
    // The enclosing frame was primary and no longer can be.
    if (enclosing == window->GetFocusFrame()) window->DemandFocus(this, false);
  }
  // This frame registers before its subtree, so nested focus frames find this one already in its
  // layer.
  SingleParentFrame::RegisterFocusFrames();
}

void FocusFrame::UnregisterFocusFrames() {
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  // Mirrors RegisterFocusFrames: the enclosing count is reduced only for the same layer it was
  // raised in.
  if (enclosing != nullptr && enclosing->layer_ == layer_) enclosing->num_sub_focus_frames_--;
  GetWindow()->UnregisterFocusFrame(this);
  SingleParentFrame::UnregisterFocusFrames();
}

// Keeps focus_frame_ pointing at this frame, so a parent's focus frame never overwrites it.
void FocusFrame::SetFocusFrame(FocusFrame*) {}

// An ancestor's focus change does not pass through; this frame's own change arrives through
// SetIsInFocus.
void FocusFrame::NotifyFocusChange() {}

// --------------------------------------------------------- TableauFrame ----

TableauFrame::TableauFrame() : order_dirty_(false) {}

// A virtual call in the base destructor would reach only the base version, so this frame clears
// itself here, keeping child_pos_ and order_ in step.
TableauFrame::~TableauFrame() { ClearChildren(); }

ListId TableauFrame::AddChild(OrboFrame* frame, float rel_x, float rel_y, float horz_justify,
                              float vert_justify, int depth) {
  ListId result = MultiParentFrame::AddChild(frame);
  ChildPos pos = {horz_justify, vert_justify, rel_x, rel_y, depth, 0};
  // child_pos_ and the child list must hand out matching ids, which holds while both are changed
  // together.
  ASSERT(ListId(child_pos_.push_back(pos)) == result);
  order_.push_back(result);
  order_dirty_ = true;
  return result;
}

// Only the size is invalidated: the free fraction depends on rel_x and rel_y, and DirtySize climbs
// to the tableau so the next layout repositions the child.
void TableauFrame::MoveChild(ListId id, float rel_x, float rel_y) {
  child_pos_[id].rel_x = rel_x;
  child_pos_[id].rel_y = rel_y;
  GetChild(id)->DirtySize();
}

// The new entry is appended at the end and put in depth order by the next Render.
void TableauFrame::MoveChild(ListId id, int depth) {
  VacateOrderSlot(id);
  child_pos_[id].depth = depth;
  order_.push_back(id);
  order_dirty_ = true;
}

void TableauFrame::SetChildJustify(ListId id, float horz_justify, float vert_justify) {
  child_pos_[id].horz_justify = horz_justify;
  child_pos_[id].vert_justify = vert_justify;
  GetChild(id)->DirtySize();
}

// Nulls the slot instead of erasing it, so the other order indexes stay valid; Render sorts nulls
// to the end and trims them.
void TableauFrame::VacateOrderSlot(ListId id) {
  // order_index is exact after a sort; after later appends, search.
  int index = child_pos_[id].order_index;
  if (!order_dirty_ && index >= 0 && index < static_cast<int>(order_.size()) &&
      order_[index] == id) {
    order_[index] = ListId();
    return;
  }
  for (ListId& slot : order_) {
    if (slot == id) {
      slot = ListId();
      return;
    }
  }
}

void TableauFrame::RemoveChild(ListId id) {
  // Must run before child_pos_.erase, because it reads the child's order_index.
  VacateOrderSlot(id);
  order_dirty_ = true;
  child_pos_.erase(id);
  MultiParentFrame::RemoveChild(id);
}

OrboFrame* TableauFrame::RemoveChildNoDelete(ListId id) {
  VacateOrderSlot(id);
  order_dirty_ = true;
  child_pos_.erase(id);
  return MultiParentFrame::RemoveChildNoDelete(id);
}

// Removes the first child each time, so the order slots and positions are cleared along with it.
void TableauFrame::ClearChildren() {
  while (GetNumChildren() > 0) RemoveChild(GetChildren().GetFirst());
}

std::string TableauFrame::GetType() const { return "TableauFrame"; }

// Sorts lazily on draw; order_ and the indexes are the cached state that this const method
// rebuilds.
void TableauFrame::Render() const {
  if (order_dirty_) {
    std::stable_sort(order_.begin(), order_.end(), [this](ListId a, ListId b) {
      // Null slots sort after every real id, and two nulls count as equal.
      if (a.IsNull() || b.IsNull()) return !a.IsNull() && b.IsNull();
      return child_pos_[a].depth < child_pos_[b].depth;
    });
    // The real ids then fill the front. For example, [A, null, B] with two children sorts to [A,
    // B, null] and is trimmed to [A, B].
    order_.resize(GetNumChildren());
    for (int i = 0; i < static_cast<int>(order_.size()); i++) {
      // child_pos_ is logically part of the order cache.
      const_cast<List<ChildPos>&>(child_pos_)[order_[i]].order_index = i;
    }
    order_dirty_ = false;
  }
  // Drawn in ascending depth; the stable sort keeps children of equal depth in the order they were
  // added or last re-depthed.
  for (ListId id : order_) {
    const OrboFrame* child = GetChild(id);
    if (child->IsShown()) child->Render();
  }
}

namespace {

// The fraction of the tableau a child may take along one axis at its anchor.
float FreeFraction(float rel, float justify) {
  // Justify 0 anchors the left or top edge, leaving 1 - rel. Justify 1 leaves rel. Otherwise the
  // tighter side wins: rel 0.25 with justify 0.5 gives min(1.5, 0.5) = 0.5.
  if (justify == 0) return 1 - rel;
  if (justify == 1) return rel;
  return std::min((1 - rel) / (1 - justify), rel / justify);
}

}  // namespace

void TableauFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
  for (ListId id = GetChildren().GetFirst(); !id.IsNull(); id = GetChildren().GetNext(id)) {
    const ChildPos& pos = child_pos_[id];
    float fw = FreeFraction(pos.rel_x, pos.horz_justify);
    float fh = FreeFraction(pos.rel_y, pos.vert_justify);
    // Truncated to int: a tableau width of 800 with rel 0.25 and justify 0.5 gives 400.
    GetChild(id)->UpdateSize(static_cast<int>(fw * rec_width), static_cast<int>(fh * rec_height));
  }
}

void TableauFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (ListId id = GetChildren().GetFirst(); !id.IsNull(); id = GetChildren().GetNext(id)) {
    const ChildPos& pos = child_pos_[id];
    OrboFrame* child = GetChild(id);
    // The child's justify point is placed at rel of the tableau: width 800, rel 0.5, justify 0.5
    // and a child 300 wide give x + 250.
    int cx = x + static_cast<int>(GetWidth() * pos.rel_x - child->GetWidth() * pos.horz_justify);
    int cy = y + static_cast<int>(GetHeight() * pos.rel_y - child->GetHeight() * pos.vert_justify);
    // Every child shares the tableau's clip rectangle.
    child->SetPosition(cx, cy, clip_x1, clip_y1, clip_x2, clip_y2);
  }
}
