// The window: operating-system window and GL context, frame step, focus
// rings and layers, key routing and the ping queue.
//
// Focus model: every focus frame attached to the window sits in the ring of
// the layer that was active when it was attached. focus_stack_ holds each
// layer's primary focus (a frame without focus frames inside it); the last
// entry is the active layer. A focus frame is "in focus" exactly when the
// window has input focus and the frame is the active entry or encloses it
// within its layer; UpdateFocus moves those flags from one chain to another.
#include "Orbo/OrboWindow.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Orbo/Base.h"
#include "Orbo/Input.h"
#include "Orbo/OpenGl.h"
#include "Orbo/Os.h"
#include "Orbo/System.h"

// A single queue shared by every window. ResolvePings handles only the pings whose frame belongs
// to the window resolving them, so pings of other windows stay queued.
List<OrboFrame::Ping*> OrboWindow::ping_list_;

// focus_stack_ starts with one empty layer, and PopFocus asserts that at least one layer remains,
// so focus_stack_.back() can always be read. x_ and y_ stay at -1 until the first windowed Think
// reads the real position; they are passed to Os::CreateWindow as they are.
OrboWindow::OrboWindow()
    : os_data_(nullptr),
      is_created_(false),
      width_(0),
      height_(0),
      is_full_screen_(false),
      title_("Orbo Window"),
      icon_(nullptr),
      is_vsync_requested_(false),
      is_vsync_applied_(false),
      is_in_focus_(false),
      is_minimized_(false),
      is_recreated_(false),
      x_(-1),
      y_(-1),
      is_resolving_pings_(false),
      focus_stack_(1, nullptr),
      frame_(new TableauFrame()),
      input_(nullptr) {
  frame_->SetWindow(this);
  input_ = new Input(this);
}

// Destroy runs first so the GL objects and the window are released while the frame tree and input
// object still exist.
OrboWindow::~OrboWindow() {
  Destroy();
  delete frame_;
  frame_ = nullptr;
  delete input_;
  input_ = nullptr;
}

// Returns null while system() returns null, so callers must check before use.
OrboWindow* window() {
  System* s = system();
  return s != nullptr ? s->GetWindow() : nullptr;
}

// ------------------------------------------------------------ Lifecycle ----

void OrboWindow::ChooseValidSize(const OrboWindowSettings& s, int width, int height,
                                 int* out_width, int* out_height) {
  // A non-positive height has no aspect ratio; the minimum ratio stands in.
  float ratio = height > 0 ? float(width) / float(height) : 0.0f;
  // The ratio is first raised to min_aspect_ratio and then capped at 1 / min_inverse_aspect_ratio.
  // For example, 2000x100 gives a ratio of 20, which is capped at 1/0.225 ≈ 4.444.
  float aspect = std::max(s.min_aspect_ratio, ratio);
  if (s.min_inverse_aspect_ratio > 1 / aspect) aspect = 1 / s.min_inverse_aspect_ratio;
  float w = float(std::max(width, s.min_width));
  float h = float(std::max(height, s.min_height));
  float root = std::sqrt(aspect);
  float floor_len = std::max(s.min_height * root, s.min_width / root);
  // The area is kept and reshaped to the clamped ratio. Continuing 2000x100: h is raised to 128,
  // len = sqrt(2000*128) ≈ 506, root ≈ 2.108, so the result is 1067x240. floor_len keeps both
  // sides at or above the minimums.
  float len = std::max(std::sqrt(w * h), floor_len);
  *out_width = int(root * len + 0.5f);
  *out_height = int(double(len) / root + 0.5);
}

void OrboWindow::FitInside(int max_width, int max_height, int* width, int* height) {
  // A non-positive bound means no display area is known, so the size is left alone.
  if (max_width <= 0 || max_height <= 0 || (*width <= max_width && *height <= max_height)) return;
  // One scale factor for both sides keeps the ratio. For example, 1600x1200 inside 1280x720 gives
  // scale = min(0.8, 0.6) = 0.6, so 960x720. The clamps guard against rounding past the bound or
  // down to zero.
  double scale = std::min(double(max_width) / *width, double(max_height) / *height);
  *width = std::max(1, std::min(max_width, int(*width * scale + 0.5)));
  *height = std::max(1, std::min(max_height, int(*height * scale + 0.5)));
}

void OrboWindow::SetUpGlState(int width, int height) {
  glEnable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClearDepth(1);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat black[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glHint(GL_FOG_HINT, GL_FASTEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glFrontFace(GL_CW);
  glViewport(0, 0, width, height);
}

bool OrboWindow::Create(int width, int height, bool is_full_screen,
                        const OrboWindowSettings& settings) {
  int w, h;
  // The comparison below uses the validated and fitted size, so a request that resolves to the
  // current size does not re-create the window.
  ChooseValidSize(settings, width, height, &w, &h);
  // A window keeping its aspect ratio must not grow past the screen.
  int usable_width = 0, usable_height = 0;
  if (!is_full_screen && Os::GetUsableDisplayArea(&usable_width, &usable_height))
    FitInside(usable_width, usable_height, &w, &h);
  if (is_created_ && w == width_ && h == height_ && is_full_screen == is_full_screen_ &&
      settings == settings_)
    return true;

  // Makes the next Think clear all input state, because key state from the old window is stale.
  is_recreated_ = true;
  bool had_window = is_created_;
  Destroy();
  os_data_ = Os::CreateWindow(title_, x_, y_, w, h, is_full_screen, short(settings.stencil_bits),
                              icon_, settings.is_resizable);
  bool is_new = os_data_ != nullptr;
  // On failure with an earlier window, that window is re-created with the stored size, mode and
  // settings, so the stored fields stay accurate. Create then returns false even though a window
  // exists again.
  if (!is_new) {
    if (!had_window) return false;
    os_data_ = Os::CreateWindow(title_, x_, y_, width_, height_, is_full_screen_,
                                short(settings_.stencil_bits), icon_, settings_.is_resizable);
    ASSERT(os_data_ != 0);
  }
  if (is_new) SetUpGlState(w, h);
  else SetUpGlState(width_, height_);
  // GL objects were released by Destroy and must be rebuilt in the new context.
  GlDataManager::GlInitAll();
  is_created_ = true;

  // Stored state changes only when the requested window was made; the fallback path keeps the old
  // values.
  if (is_new) {
    is_desktop_full_screen_ = false;
    viewport_x_ = viewport_y_ = 0;
    client_width_ = client_height_ = 0;
    is_in_focus_ = true;
    is_minimized_ = false;
    is_full_screen_ = is_full_screen;
    settings_ = settings;
    width_ = w;
    height_ = h;
  }
  return is_new;
}

void OrboWindow::Destroy() {
  if (!is_created_) return;
  GlDataManager::GlShutDownAll();
  Os::DestroyWindow(os_data_);
  os_data_ = nullptr;
  is_created_ = false;
}

void OrboWindow::SetTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  if (is_created_) Os::SetTitle(os_data_, title_);
}

void OrboWindow::SetIcon(const Image* icon) {
  if (icon == icon_) return;
  icon_ = icon;
  if (is_created_) Os::SetIcon(os_data_, icon_);
}

void OrboWindow::SetVSync(bool is_enabled) {
  if (is_enabled == is_vsync_requested_) return;
  // Clearing the applied flag makes the next Think call Os::EnableVSync. Until then IsVSyncActive
  // reports false.
  is_vsync_requested_ = is_enabled;
  is_vsync_applied_ = false;
  is_vsync_active_ = false;
}

// ----------------------------------------------------------- Frame step ----

void OrboWindow::ApplyClientSize(int width, int height) {
  // A minimised window may report no area; keep the last real size.
  if (width <= 0 || height <= 0) return;
  // In desktop full screen, client_width_ and client_height_ hold the display size. The drawing is
  // letterboxed inside it rather than resizing the window.
  if (is_desktop_full_screen_) {
    // The display's size is given; the drawing takes the valid size inside it.
    if (width == client_width_ && height == client_height_) return;
    client_width_ = width;
    client_height_ = height;
    // The display's ratio, brought into the settings' range.
    double ratio = double(width) / height;
    if (settings_.min_aspect_ratio > 0) ratio = std::max(ratio, double(settings_.min_aspect_ratio));
    if (settings_.min_inverse_aspect_ratio > 0)
      ratio = std::min(ratio, 1.0 / settings_.min_inverse_aspect_ratio);
    // Uses the full height when the ratio fits the width, otherwise the full width. For example, a
    // 5120x1080 display has ratio 4.74, capped at 4.444, so the drawing is 4800x1080 with
    // viewport_x_ = 160.
    if (ratio * height <= width) {
      height_ = height;
      width_ = std::min(width, int(height * ratio + 0.5));
    } else {
      width_ = width;
      height_ = std::min(height, int(width / ratio + 0.5));
    }
    viewport_x_ = (width - width_) / 2;
    viewport_y_ = (height - height_) / 2;
    if (is_created_) glViewport(viewport_x_, viewport_y_, width_, height_);
    frame_->OnWindowResize(width_, height_);
    return;
  }
  if (width == width_ && height == height_) return;
  client_width_ = width;
  client_height_ = height;
  // The windowed path makes the reported size valid. If the result differs from what the system
  // reported, the window is resized to match, and the next report then equals width_ and height_,
  // so it is skipped.
  ChooseValidSize(width, height, &width_, &height_);
  int usable_width = 0, usable_height = 0;
  if (Os::GetUsableDisplayArea(&usable_width, &usable_height))
    FitInside(usable_width, usable_height, &width_, &height_);
  viewport_x_ = viewport_y_ = 0;
  if (is_created_) {
    if (width_ != width || height_ != height) Os::SetWindowSize(os_data_, width_, height_);
    glViewport(0, 0, width_, height_);
  }
  frame_->OnWindowResize(width_, height_);
}

bool OrboWindow::SetFullScreenDesktop(bool is_full_screen) {
  // Refused while in exclusive full screen (is_full_screen_) or without a window.
  if (!is_created_ || is_full_screen_) return false;
  if (is_full_screen == is_desktop_full_screen_) return true;
  if (is_full_screen) {
    // The windowed size is saved before switching so it can be restored when full screen ends.
    windowed_width_ = width_;
    windowed_height_ = height_;
  }
  if (!Os::SetWindowFullScreen(os_data_, is_full_screen)) return false;
  is_desktop_full_screen_ = is_full_screen;
  // Zeroing the last report forces the next ApplyClientSize to recompute rather than skip the new
  // size as unchanged.
  client_width_ = client_height_ = 0;
  if (!is_full_screen) {
    Os::SetWindowSize(os_data_, windowed_width_, windowed_height_);
    ApplyClientSize(windowed_width_, windowed_height_);
  }
  return true;
}

void OrboWindow::ApplyWindowFocus(bool is_in_focus, bool focus_changed) {
  (void)focus_changed;
  is_in_focus_ = is_in_focus;
  // Re-evaluated on every report, not only on a reported loss: the backend
  // reports losses but not gains, and the flags must follow both.
  if (GetFocusFrame() != nullptr) UpdateFocus();
}

int OrboWindow::Think(int dt) {
  if (!is_created_) return 0;
  // A changed vsync request is applied here, inside the loop, after the window exists.
  if (!is_vsync_applied_) {
    bool accepted = Os::EnableVSync(is_vsync_requested_);
    is_vsync_active_ = is_vsync_requested_ && accepted;
    is_vsync_applied_ = true;
  }
  Os::WindowThink(os_data_);

  int width, height;
  Os::GetWindowSize(os_data_, &width, &height);
  // The size is applied before the frames think, so they see the current width_ and height_.
  ApplyClientSize(width, height);

  bool is_in_focus, focus_changed;
  Os::GetWindowFocusState(os_data_, &is_in_focus, &focus_changed);
  ApplyWindowFocus(is_in_focus, focus_changed);

  is_minimized_ = Os::IsWindowMinimized(os_data_);
  if (!is_full_screen_) Os::GetWindowPosition(os_data_, &x_, &y_);

  frame_->Think(dt);
  // Key events made here reach OnKeyEvent after the frames have thought.
  bool clear_all = is_recreated_ || !is_in_focus_ || focus_changed;
  is_recreated_ = false;
  input_->Think(clear_all, dt);

  // Layout and pings come after thinking and input, so this frame's changes are drawn in this
  // frame.
  frame_->UpdateSize(width_, height_);
  frame_->SetPosition(0, 0, 0, 0, width_ - 1, height_ - 1);
  ResolvePings();

  // A frame's or listener's work may have closed the window.
  if (!is_created_ || is_minimized_) return 0;
  // The returned value measures only the swap. With vsync active it includes the wait for the
  // display.
  RenderFrameTree();
  int start = Os::GetTime();
  Os::SwapBuffers(os_data_);
  return Os::GetTime() - start;
}

void OrboWindow::RenderFrameTree() {
  // The stencil buffer is cleared only when one was requested. Depth is never cleared here;
  // SetUpGlState turns depth writes off.
  glClear(GL_COLOR_BUFFER_BIT | (settings_.stencil_bits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Maps pixel (0,0) to clip (-1,1) and (width_, height_) to (1,-1), so y grows downward. For
  // example, with width_ = 800, x = 400 maps to -1 + 2*400/800 = 0.
  glTranslatef(-1, 1, -1);
  glScalef(2.0f / width_, -2.0f / height_, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  frame_->Render();
}

std::string OrboWindow::GetFrameContextString() const {
  return frame_->GetContextStringHelper(true, true, "");
}

// --------------------------------------------------------------- Frames ----

ListId OrboWindow::AddFrame(OrboFrame* frame, float rel_x, float rel_y, float horz_justify,
                            float vert_justify, int depth) {
  return frame_->AddChild(frame, rel_x, rel_y, horz_justify, vert_justify, depth);
}

void OrboWindow::RemoveFrame(ListId id) { frame_->RemoveChild(id); }

OrboFrame* OrboWindow::RemoveFrameNoDelete(ListId id) { return frame_->RemoveChildNoDelete(id); }

void OrboWindow::ClearFrames() { frame_->ClearChildren(); }

void OrboWindow::SetFrameJustify(ListId id, float horz_justify, float vert_justify) {
  frame_->SetChildJustify(id, horz_justify, vert_justify);
}

void OrboWindow::MoveFrame(ListId id, int depth) { frame_->MoveChild(id, depth); }

void OrboWindow::MoveFrame(ListId id, float rel_x, float rel_y) {
  frame_->MoveChild(id, rel_x, rel_y);
}

void OrboWindow::MoveFrame(ListId id, float rel_x, float rel_y, int depth) {
  // Depth is applied first, then the position.
  frame_->MoveChild(id, depth);
  frame_->MoveChild(id, rel_x, rel_y);
}

// ---------------------------------------------------------------- Focus ----

void OrboWindow::LinkBefore(FocusFrame* base, FocusFrame* frame) {
  // Splices frame in just before base in the circular ring. base must already be linked; the ring
  // is never empty for a linked frame.
  frame->prev_ = base->prev_;
  frame->next_ = base;
  base->prev_->next_ = frame;
  base->prev_ = frame;
}

void OrboWindow::Unlink(FocusFrame* frame) {
  frame->prev_->next_ = frame->next_;
  frame->next_->prev_ = frame->prev_;
  // A removed frame is left as a ring of one, so unlinking it again changes nothing.
  frame->next_ = frame->prev_ = frame;
}

int OrboWindow::RegisterFocusFrame(FocusFrame* frame) {
  // A frame always joins the active (last) layer, whatever layer its enclosing frames joined.
  int layer = GetNumFocusLayers() - 1;
  frame->layer_ = layer;
  FocusFrame* top = focus_stack_.back();
  if (top != nullptr) {
    // Placed just before the primary, so walking forward from the primary it comes last in tab
    // order.
    LinkBefore(top, frame);
  } else {
    // The first frame of an empty layer becomes its primary focus. Its chain gains focus only if
    // the window has focus.
    focus_stack_.back() = frame;
    frame->next_ = frame->prev_ = frame;
    if (is_in_focus_) UpdateFocus(nullptr, frame, false);
  }
  return layer;
}

void OrboWindow::UnregisterFocusFrame(FocusFrame* frame) {
  int layer = frame->layer_;
  // Only the primary needs a replacement; the previous primary-capable frame of the ring takes
  // over. If there is none, the layer becomes empty (null).
  if (layer >= 0 && layer < GetNumFocusLayers() && focus_stack_[layer] == frame) {
    FocusFrame* entry = GetPrevPossibleFocusFrame(frame);
    if (entry == frame) entry = nullptr;
    focus_stack_[layer] = entry;
    // Only the active layer's chain is in focus; an inactive layer's entry
    // must not become in focus while another layer is active.
    if (layer == GetNumFocusLayers() - 1) UpdateFocus(frame, entry, false);
  }
  Unlink(frame);
}

FocusFrame* OrboWindow::GetNextPossibleFocusFrame(FocusFrame* frame) const {
  // Stops after one full turn, so a ring without a primary-capable frame
  // cannot loop forever.
  for (FocusFrame* f = frame->next_; f != frame; f = f->next_) {
    // Walks forward from frame. For a ring A→B→C where only C can be primary,
    // GetNextPossibleFocusFrame(A) returns C.
    if (f->CanBePrimaryFocus()) return f;
  }
  return frame;
}

FocusFrame* OrboWindow::GetPrevPossibleFocusFrame(FocusFrame* frame) const {
  for (FocusFrame* f = frame->prev_; f != frame; f = f->prev_) {
    if (f->CanBePrimaryFocus()) return f;
  }
  return frame;
}

void OrboWindow::SetFocusSuccessor(FocusFrame* base, FocusFrame* successor) {
  ASSERT(base != successor && base->layer_ == successor->layer_);
  // Unlinking first means base->next_ is read after successor has left the ring, so the call also
  // works when successor was already next.
  Unlink(successor);
  LinkBefore(base->next_, successor);
}

void OrboWindow::SetFocusPredecessor(FocusFrame* base, FocusFrame* predecessor) {
  ASSERT(base != predecessor && base->layer_ == predecessor->layer_);
  // Unlinking first lets predecessor be re-inserted just before base even if it was already
  // adjacent.
  Unlink(predecessor);
  LinkBefore(base, predecessor);
}

void OrboWindow::DemandFocus(FocusFrame* frame, bool ping) {
  ASSERT(frame->CanBePrimaryFocus());
  int layer = frame->layer_;
  FocusFrame* old = focus_stack_[layer];
  focus_stack_[layer] = frame;
  // On an inactive layer only the entry changes; its flags are set when PopFocus makes that layer
  // active again.
  if (layer == GetNumFocusLayers() - 1) UpdateFocus(old, frame, ping);
}

void OrboWindow::PushFocus() {
  // A null new focus gives an empty chain, so every frame of the old chain loses focus.
  UpdateFocus(focus_stack_.back(), nullptr, false);
  focus_stack_.push_back(nullptr);
}

void OrboWindow::PopFocus() {
  // The active layer's entry must be null, meaning every frame registered in it has been
  // unregistered or none can be primary.
  ASSERT(focus_stack_.size() > 1 && focus_stack_[focus_stack_.size() - 1] == 0);
  focus_stack_.pop_back();
  UpdateFocus(nullptr, focus_stack_.back(), false);
}

namespace {

// frame and its enclosing focus frames within frame's layer, innermost first.
std::vector<FocusFrame*> FocusChain(FocusFrame* frame) {
  std::vector<FocusFrame*> chain;
  // Stops at the first enclosing frame of another layer, so a layer's flags never touch frames of
  // other layers. A null frame yields an empty chain.
  for (FocusFrame* f = frame; f != nullptr && f->GetLayer() == frame->GetLayer();
       f = f->GetEnclosingFocusFrame())
    chain.push_back(f);
  return chain;
}

}  // namespace

void OrboWindow::UpdateFocus(FocusFrame* old_focus, FocusFrame* new_focus, bool ping) {
  if (is_in_focus_) {
    std::vector<FocusFrame*> n = FocusChain(new_focus);
    std::vector<FocusFrame*> o = FocusChain(old_focus);
    // Drops the shared outer part of both chains. For example, old [A,P,R] and new [B,P,R] reduce
    // to [A] and [B]: A loses focus, B gains it, and P and R keep their flags untouched.
    while (!n.empty() && !o.empty() && n.back() == o.back()) {
      n.pop_back();
      o.pop_back();
    }
    for (FocusFrame* f : o) f->SetIsInFocus(false);
    for (FocusFrame* f : n) f->SetIsInFocus(true);
  }
  // The ping covers the whole new focus frame (0,0 to 1,1 relative), so its ancestors can react,
  // for instance by scrolling it into view.
  if (ping && new_focus != nullptr && new_focus != old_focus)
    new_focus->AddPing(new OrboFrame::RelativePing(new_focus, 0, 0, 1, 1, false));
}

void OrboWindow::UpdateFocus() {
  FocusFrame* entry = GetFocusFrame();
  // The active chain's flags all follow the window flag, so checking the innermost frame is enough
  // to skip redundant updates.
  if (entry == nullptr || entry->GetIsInFocus() == is_in_focus_) return;
  for (FocusFrame* f : FocusChain(entry)) f->SetIsInFocus(is_in_focus_);
}

bool OrboWindow::SendKeyEventToFrame(FocusFrame* frame, const KeyEvent& event,
                                     bool gained_focus) {
  // The walk stops at the first frame not in focus. When the window lacks focus, no frame receives
  // the event.
  for (FocusFrame* f = frame; f != nullptr && f->GetIsInFocus(); f = f->GetEnclosingFocusFrame()) {
    if (f->OnKeyEvent(event, gained_focus)) return true;
  }
  return false;
}

void OrboWindow::OnKeyEvent(const KeyEvent& event) {
  FocusFrame* focus = GetFocusFrame();
  if (focus == nullptr) return;
  if (SendKeyEventToFrame(focus, event, false)) return;
  bool is_press = event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress;

  // A click focuses the innermost focus frame under the mouse.
  if (is_press && (event.HasKey(kGuiKeyPrimaryClick) || event.HasKey(kGuiKeySecondaryClick))) {
    int mouse_x = input_->GetMouseX(), mouse_y = input_->GetMouseY();
    std::vector<FocusFrame*> candidates;
    FocusFrame* f = focus;
    // Collects every frame of the active ring that shows the mouse point, starting at the current
    // focus. ChooseFocus keeps only the innermost of them.
    do {
      if (f->IsPointVisible(mouse_x, mouse_y)) candidates.push_back(f);
      f = f->next_;
    } while (f != focus);
    FocusFrame* chosen = ChooseFocus(focus, candidates);
    if (chosen != focus) DemandFocus(chosen, true);
    // The click is delivered even when the focus did not move. gained_focus tells the frame
    // whether it just took focus.
    SendKeyEventToFrame(chosen, event, chosen != focus);
    return;
  }

  // A magnet pulls the focus to itself.
  if (is_press) {
    std::vector<FocusFrame*> candidates;
    FocusFrame* f = focus;
    do {
      // Each frame of the ring decides from the event whether it pulls the focus. Only a move to a
      // different frame consumes the event here.
      if (f->IsFocusMagnet(event)) candidates.push_back(f);
      f = f->next_;
    } while (f != focus);
    FocusFrame* chosen = ChooseFocus(focus, candidates);
    if (chosen != focus) {
      DemandFocus(chosen, true);
      SendKeyEventToFrame(chosen, event, true);
      return;
    }
  }

  if (!event.IsPress()) return;
  bool next = event.HasKey(kGuiKeySelectNext), prev = event.HasKey(kGuiKeySelectPrev);
  // Both or neither of select-next and select-prev held means no direction, so nothing moves.
  if (next == prev) return;
  FocusFrame* target = next ? GetNextPossibleFocusFrame(focus) : GetPrevPossibleFocusFrame(focus);
  if (target != focus) {
    DemandFocus(target, true);
    SendKeyEventToFrame(target, event, true);
  }
}

FocusFrame* OrboWindow::ChooseFocus(FocusFrame* current,
                                    const std::vector<FocusFrame*>& candidates) const {
  // Frames that enclose a candidate: only the innermost candidates count.
  std::set<const FocusFrame*> enclosing;
  for (FocusFrame* c : candidates) {
    // Each enclosing chain is walked only until it reaches a frame already recorded, so shared
    // ancestors are visited once.
    for (FocusFrame* f = c->GetEnclosingFocusFrame(); f != nullptr && !enclosing.count(f);
         f = f->GetEnclosingFocusFrame())
      enclosing.insert(f);
  }
  FocusFrame* winner = nullptr;
  for (FocusFrame* c : candidates) {
    if (enclosing.count(c)) continue;
    // If the current focus satisfies IsSubFocusFrame for an innermost candidate, the focus stays
    // where it is. Otherwise the last innermost candidate in ring order wins.
    if (current != nullptr && current->IsSubFocusFrame(c)) return current;
    winner = c;
  }
  if (winner == nullptr) return current;
  if (winner->CanBePrimaryFocus()) return winner;
  // A container won: take the next primary-capable frame inside it.
  FocusFrame* f = winner;
  // Walks the ring from winner through primary-capable frames until one satisfies
  // IsSubFocusFrame(winner). After a full turn with none, the current focus is kept.
  do {
    f = GetNextPossibleFocusFrame(f);
    if (f->IsSubFocusFrame(winner)) return f;
  } while (f != winner);
  return current;
}

// ---------------------------------------------------------------- Pings ----

void OrboWindow::RegisterPing(OrboFrame::Ping* ping) {
  OrboWindow* window = ping->GetFrame()->GetWindow();
  // During resolution a new ping is propagated at once instead of queued, so pings raised by
  // OnChildPing are handled in the same frame.
  if (window != nullptr && window->is_resolving_pings_) {
    PropogatePing(ping);
    return;
  }
  ping_list_.push_back(ping);
}

void OrboWindow::UnregisterAllPings(OrboFrame* frame) {
  ListId id = ping_list_.GetFirst();
  while (!id.IsNull()) {
    // The next id is read before erasing, so removal does not break the walk.
    ListId next = ping_list_.GetNext(id);
    OrboFrame::Ping* ping = ping_list_[id];
    if (ping->GetFrame() == frame) {
      ping_list_.erase(id);
      delete ping;
    }
    id = next;
  }
}

void OrboWindow::PropogatePing(OrboFrame::Ping* ping) {
  OrboFrame* frame = ping->GetFrame();
  OrboFrame* parent = frame->GetParent();
  if (parent != nullptr) {
    int x1, y1, x2, y2;
    ping->GetCoords(&x1, &y1, &x2, &y2);
    // Shifts the ping's coordinates by the frame's offset from its parent. For example, a frame at
    // (50,20) inside a parent at (10,10) turns a ping (0,0)-(5,5) into (40,10)-(45,15).
    int dx = frame->GetX() - parent->GetX();
    int dy = frame->GetY() - parent->GetY();
    parent->OnChildPing(frame, x1 + dx, y1 + dy, x2 + dx, y2 + dy, ping->IsCentered());
  }
  delete ping;
}

void OrboWindow::ResolvePings() {
  is_resolving_pings_ = true;
  ListId id = ping_list_.GetFirst();
  // Pings of this window are propagated and those of detached frames are deleted; pings whose
  // frame is in another window stay queued.
  while (!id.IsNull()) {
    ListId next = ping_list_.GetNext(id);
    OrboFrame::Ping* ping = ping_list_[id];
    OrboWindow* window = ping->GetFrame()->GetWindow();
    if (window == this) {
      ping_list_.erase(id);
      PropogatePing(ping);
    } else if (window == nullptr) {
      ping_list_.erase(id);
      delete ping;
    }
    id = next;
  }
  // Cleared after the walk so later pings are queued again until the next Think.
  is_resolving_pings_ = false;
}
