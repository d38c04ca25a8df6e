// The scripted source behind the operating-system layer (see OsScripted.h).
#include "Orbo/OsScripted.h"

#include <cstdio>
#include <functional>

namespace {

// Every scripted setting and queue in one record; Enable and Disable reset it by assigning a fresh
// one, so each default written here is also the value after a reset.
struct ScriptedState {
  bool enabled = false;
  bool real_windows = false;
  int64 time_us = 0;
  std::vector<int> sleeps;
  OsEventQueue queue;
  OsJoystickSlots joysticks;
  bool joysticks_changed = false;
  bool quit_requested = false;
  bool has_pump_override = false;
  int pump_override = 0;
  int refresh_rate = 60;
  std::vector<std::pair<int, int>> modes;
  int window_x = 0, window_y = 0, window_width = 0, window_height = 0;
  int usable_width = 0, usable_height = 0;
  int display_width = 1920, display_height = 1080;
  bool full_screen = false;
  // focus_lost is a one-shot report: SetFocus raises it on a loss and TakeFocusLost clears it.
  bool in_focus = true, focus_lost = false, minimized = false;
  bool cursor_shown = true;
  // Counts every SetCursorShown call, even one that leaves the cursor as it was.
  int show_cursor_calls = 0;
  std::pair<int, int> warp{0, 0};
  bool vsync = false;
  bool swap_interval_refused = false;
  int swap_ms = 0;
  bool resizable = false;
  std::vector<std::string> message_boxes;
  // Events stamped after the clock: delivered by the pump that reaches them.
  std::vector<std::pair<int, std::function<void()>>> future;
};

ScriptedState& State() {
  static ScriptedState state;
  return state;
}

// Milliseconds from the microsecond clock, truncated: 2999 us reads as 2 ms.
int Now() { return int(State().time_us / 1000); }
// Only the kNow sentinel is replaced by the clock; an explicit time passes through unchanged, even
// one already in the past.
int Stamp(int time) { return time == OsScripted::kNow ? Now() : time; }

// Adds the event now, or when the pump reaches its time.
void AddAt(int time, const std::function<void()>& add) {
  // Times at or before the clock add at once; later ones wait in future with their closure, which
  // a later Queue call runs once the clock has reached them.
  if (time == OsScripted::kNow || time <= Now()) {
    add();
  } else {
    State().future.push_back({time, add});
  }
}

}  // namespace

void OsScripted::Enable(bool real_windows) {
  // Assigning first drops everything, pending future events and queued input included, before the
  // flags are set.
  State() = ScriptedState();
  State().enabled = true;
  State().real_windows = real_windows;
}

// Disable resets the same way, which also turns enabled back to false.
void OsScripted::Disable() { State() = ScriptedState(); }
bool OsScripted::IsEnabled() { return State().enabled; }
bool OsScripted::UsesRealWindows() { return State().real_windows; }

void OsScripted::SetTimeMicro(int64 us) { State().time_us = us; }
void OsScripted::AdvanceTime(int ms) { State().time_us += int64(ms) * 1000; }
int64 OsScripted::GetTimeMicro() { return State().time_us; }
void OsScripted::Sleep(int ms) {
  // Every argument is recorded, zero and negative ones included, but only a positive one moves the
  // clock.
  State().sleeps.push_back(ms);
  if (ms > 0) AdvanceTime(ms);
}
const std::vector<int>& OsScripted::GetSleeps() { return State().sleeps; }
void OsScripted::ClearSleeps() { State().sleeps.clear(); }

OsEventQueue& OsScripted::Queue() {
  // Os::Think stamps the pump time through here.
  ScriptedState& s = State();
  for (size_t i = 0; i < s.future.size();) {
    if (s.future[i].first <= Now()) {
      // The closure is copied before erase destroys its element; i is not advanced after an erase
      // because the next entry has moved into its place.
      std::function<void()> add = s.future[i].second;
      s.future.erase(s.future.begin() + i);
      add();
    } else {
      i++;
    }
  }
  // Stamps the pump time after the due events are added; the override wins over the clock while it
  // is set.
  s.queue.SetPumpTime(s.has_pump_override ? s.pump_override : Now());
  return s.queue;
}

void OsScripted::Key(const OrboKey& key, bool is_down, int time) {
  // t is stamped now and captured, so a key delivered later by the pump still carries the time it
  // was scheduled for.
  int t = Stamp(time);
  AddAt(t, [=] { State().queue.AddKey(key, is_down, t); });
}
void OsScripted::Motion(int dx, int dy, int time) {
  ScriptedState& s = State();
  // Motion is added at once, even when stamped later; the cursor moves by the delta first, so the
  // event carries the new position.
  s.queue.SetCursor(s.queue.cursor_x() + dx, s.queue.cursor_y() + dy);
  s.queue.AddMotion(dx, dy, Stamp(time));
}
void OsScripted::Wheel(float d, int time) { State().queue.AddWheel(d, Stamp(time)); }
void OsScripted::Cursor(int x, int y) { State().queue.SetCursor(x, y); }
void OsScripted::Locks(bool num_lock, bool caps_lock) { State().queue.SetLocks(num_lock, caps_lock); }

int OsScripted::PlugJoystick(int device_id) {
  // The changed flag is raised even when the id is negative or already plugged.
  State().joysticks_changed = true;
  return State().joysticks.Attach(device_id);
}
void OsScripted::UnplugJoystick(int device_id) {
  // Raised even for a device that was never plugged.
  State().joysticks_changed = true;
  State().joysticks.Detach(device_id);
}
void OsScripted::JoystickAxis(int joystick, int axis, int value8, int time) {
  State().queue.AddJoystickAxis8(joystick, axis, value8, Stamp(time));
}
void OsScripted::JoystickHat(int joystick, int direction, int time) {
  State().queue.AddJoystickHat(joystick, direction, Stamp(time));
}
void OsScripted::JoystickButton(int joystick, int usage, bool is_down, int time) {
  State().queue.AddJoystickButton(joystick, usage, is_down, Stamp(time));
}
void OsScripted::Deliver(const Os::KeyEvent& event) { State().queue.AddRaw(event); }
int OsScripted::GetLastPumpTime() { return State().queue.pump_time(); }
void OsScripted::SetPumpTimeOverride(int ms) {
  State().has_pump_override = true;
  State().pump_override = ms;
}
void OsScripted::ClearPumpTimeOverride() { State().has_pump_override = false; }

void OsScripted::SetRefreshRate(int hz) { State().refresh_rate = hz; }
void OsScripted::SetFullScreenModes(const std::vector<std::pair<int, int>>& modes) {
  State().modes = modes;
}
void OsScripted::SetWindowPosition(int x, int y) { State().window_x = x, State().window_y = y; }
void OsScripted::SetWindowSize(int w, int h) { State().window_width = w, State().window_height = h; }
void OsScripted::SetUsableArea(int w, int h) {
  State().usable_width = w, State().usable_height = h;
}
bool OsScripted::GetUsableArea(int* w, int* h) {
  *w = State().usable_width, *h = State().usable_height;
  // Writes both values either way and reports them known only when both are positive, so the
  // default (0, 0) gives false.
  return *w > 0 && *h > 0;
}
void OsScripted::SetDisplaySize(int w, int h) {
  State().display_width = w, State().display_height = h;
}
bool OsScripted::SetFullScreen(bool is_full_screen) {
  // Always accepts; entering gives the window the display size, leaving keeps the size it has.
  State().full_screen = is_full_screen;
  if (is_full_screen) SetWindowSize(State().display_width, State().display_height);
  return true;
}
bool OsScripted::IsFullScreen() { return State().full_screen; }
void OsScripted::SetFocus(bool is_in_focus) {
  ScriptedState& s = State();
  // Only a change from focused to unfocused raises the report; SetFocus(false) while already
  // unfocused leaves it as it is.
  if (s.in_focus && !is_in_focus) s.focus_lost = true;
  s.in_focus = is_in_focus;
}
void OsScripted::SetFocusState(bool is_in_focus, bool focus_lost) {
  State().in_focus = is_in_focus;
  State().focus_lost = focus_lost;
}
void OsScripted::SetMinimized(bool is_minimized) { State().minimized = is_minimized; }
void OsScripted::GetWindowSize(int* w, int* h) { *w = State().window_width, *h = State().window_height; }
void OsScripted::GetWindowPosition(int* x, int* y) { *x = State().window_x, *y = State().window_y; }
bool OsScripted::IsInFocus() { return State().in_focus; }
bool OsScripted::TakeFocusLost() {
  // Read and cleared in one step, so each loss is reported once.
  bool lost = State().focus_lost;
  State().focus_lost = false;
  return lost;
}
bool OsScripted::IsMinimized() { return State().minimized; }
bool OsScripted::IsCursorShown() { return State().cursor_shown; }
int OsScripted::GetShowCursorCalls() { return State().show_cursor_calls; }
void OsScripted::SetCursorShown(bool is_shown) {
  State().cursor_shown = is_shown;
  State().show_cursor_calls++;
}
std::pair<int, int> OsScripted::GetWarpedCursor() { return State().warp; }
void OsScripted::RecordWarp(int x, int y) { State().warp = {x, y}; }
void OsScripted::RecordVSync(bool is_enabled) { State().vsync = is_enabled; }
bool OsScripted::IsVSyncEnabled() { return State().vsync; }
void OsScripted::SetSwapIntervalRefused(bool is_refused) { State().swap_interval_refused = is_refused; }
bool OsScripted::IsSwapIntervalRefused() { return State().swap_interval_refused; }
void OsScripted::SetSwapTime(int ms) { State().swap_ms = ms; }
int OsScripted::GetSwapTime() { return State().swap_ms; }
void OsScripted::UserResize(int width, int height, int time) {
  // The resizable flag is read when the pump runs the resize, not when it is scheduled.
  AddAt(Stamp(time), [=] {
    if (State().resizable) SetWindowSize(width, height);
  });
}
void OsScripted::SetWindowResizable(bool is_resizable) { State().resizable = is_resizable; }
int OsScripted::GetRefreshRate() { return State().refresh_rate; }
const std::vector<std::pair<int, int>>& OsScripted::GetFullScreenModes() { return State().modes; }

void OsScripted::RecordMessageBox(const std::string& title, const std::string& message) {
  // Kept as one "title: message" string and echoed to stderr in the same form.
  State().message_boxes.push_back(title + ": " + message);
  fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
}
const std::vector<std::string>& OsScripted::GetMessageBoxes() { return State().message_boxes; }

bool OsScripted::TakeJoysticksChanged() {
  // Read and cleared together, so a change is reported to one caller only.
  bool changed = State().joysticks_changed;
  State().joysticks_changed = false;
  return changed;
}
int OsScripted::GetNumJoysticks() { return State().joysticks.GetCount(); }

void OsScripted::SetJoysticks(int count, bool changed) {
  ScriptedState& s = State();
  s.joysticks.Clear();
  // On the cleared table device id i takes slot i, so joysticks 0 .. count - 1 are numbered as
  // their ids.
  for (int i = 0; i < count; i++) s.joysticks.Attach(i);
  // false leaves an earlier raised flag as it was rather than clearing it.
  if (changed) s.joysticks_changed = true;
}

void OsScripted::RequestQuit() { State().quit_requested = true; }
bool OsScripted::TakeQuitRequest() {
  // Taken once: the Os::Think that reads it calls the quit handler, and later ones do not until
  // RequestQuit is called again.
  bool requested = State().quit_requested;
  State().quit_requested = false;
  return requested;
}
