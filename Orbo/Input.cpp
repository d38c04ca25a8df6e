// Input: key state, derived keys and key events (see Input.h).
//
// Timing runs on the operating-system layer's event clock, not on frame
// times: between two consecutive events every multiple of 10 ms gets exactly
// one step, and the final event of each batch (stamped at the pump time)
// brings the steps up to the present. Key names are composed here too,
// because derived key names are registered with the input manager.
#include "Orbo/Input.h"

#include <algorithm>

#include "Orbo/Os.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"

// Derived key names and bindings are static, so every Input shares them, while each Input keeps
// its own derived_states_, resized to match in SyncDerivedStates.
std::vector<std::string> Input::derived_key_names_;
std::vector<std::vector<Input::DerivedKeyBinding>> Input::derived_key_bindings_;

namespace {

// These three types count as presses in UpdateDerivedKeyStatesAndProcessEvents; a Release or
// Nothing type returns before any press handling.
bool IsPressType(KeyEvent::Type type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

// The smallest multiple of 10 that is not below t.
int64 RoundUpTo10(int64 t) { return t >= 0 ? (t + 9) / 10 * 10 : -((-t) / 10 * 10); }

}  // namespace

// ---- Key names ----

std::string OrboKey::GetName() const {
  // Derived keys are named from the shared table, and an index never allocated gets an empty name.
  if (device == kDeviceKeyboard) return GetKeyboardKeyName(index);
  if (device == kDeviceDerived) {
    if (index >= 0 && index < int(Input::derived_key_names_.size()))
      return Input::derived_key_names_[index];
    return "";
  }
  std::string prefix =
      device == kDeviceAnyJoystick ? std::string("Joystick ") : Format("Joystick #%d ", device + 1);
  // The first two axes are named as a stick.
  if (index == 2) return prefix + "up";
  // Indices 0 to 3 are named as stick directions before the generic axis, hat and button names are
  // tried, so they never get an axis name.
  if (index == 0) return prefix + "right";
  if (index == 3) return prefix + "down";
  if (index == 1) return prefix + "left";
  if (IsJoystickAxisPos()) return prefix + Format("axis #%d +", GetJoystickAxisNumber() + 1);
  if (IsJoystickAxisNeg()) return prefix + Format("axis #%d -", GetJoystickAxisNumber() + 1);
  if (IsJoystickHat()) {
    static const char* const kDirections[4] = {"up", "right", "down", "left"};
    return prefix + Format("hat #%d %s", GetJoystickHatNumber() + 1, kDirections[index % 4]);
  }
  if (IsJoystickButton()) return prefix + Format("button #%d", GetJoystickButtonNumber() + 1);
  ASSERT(false);
  return "";
}

// ---- KeyEvent and KeyListener ----

bool KeyEvent::HasKey(const OrboKey& key) const {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Leaving the list on destruction keeps Input from calling a deleted listener.
KeyListener::~KeyListener() { StopKeyListening(); }

void KeyListener::BeginKeyListening() {
  // Listening twice does nothing, and without an Input no id is stored, so IsKeyListening stays as
  // it was.
  if (IsKeyListening()) return;
  Input* in = input();
  if (!in) return;
  input_ = in;
  listener_id_ = in->AddListener(this);
}

void KeyListener::StopKeyListening() {
  if (!IsKeyListening()) return;
  // input_ is null when the Input was destroyed first: ~Input clears it, so nothing touches the
  // deleted object.
  if (input_) input_->RemoveListener(listener_id_, this);
  listener_id_ = ListId();
  input_ = nullptr;
}

ListId Input::AddListener(KeyListener* listener) { return listeners_.push_back(listener); }

void Input::RemoveListener(ListId id, KeyListener* listener) {
  // Besides a valid id, the entry must still hold this listener, so a stale id naming another
  // entry removes nothing.
  if (listeners_.IsValid(id) && listeners_[id] == listener) listeners_.erase(id);
}

// ---- KeyState and KeyTracker ----

KeyEvent::Type Input::KeyState::SetIsDown(bool down, bool makes_events) {
  // Setting the current state again returns Nothing and leaves every flag untouched.
  if (is_down == down) return KeyEvent::Nothing;
  is_down = down;
  if (down) is_down_this_frame = true;
  if (!down) {
    is_released_this_frame = true;
    return KeyEvent::Release;
  }
  // makes_events is false for derived keys. Their presses change no double-press timer here, and
  // press flags are set in UpdateDerivedKeyStatesAndProcessEvents.
  if (!makes_events) return KeyEvent::Nothing;
  // A reported key's press also counts as newly pressed, so that "was this
  // key pressed this frame" queries see real presses.
  is_pressed_this_frame = true;
  is_newly_pressed_this_frame = true;
  // The 200 ms window is counted down by OnDt. A second press within it gives DoublePress and
  // resets the timer, so a third press is a plain Press again.
  if (double_press_timer > 0) {
    double_press_timer = 0;
    return KeyEvent::DoublePress;
  }
  double_press_timer = 200;
  return KeyEvent::Press;
}

void Input::KeyState::OnDt(int dt) {
  // frame_press_amount is the time-weighted average of press_amount over the frame so far.
  // Example: 20 ms averaging 0.5, then 10 ms at 1, gives (20 × 0.5 + 10 × 1) / 30 ≈ 0.67.
  if (dt + frame_time != 0)
    frame_press_amount = (frame_time * frame_press_amount + dt * press_amount) / (dt + frame_time);
  frame_time += dt;
  if (double_press_timer > 0) double_press_timer -= dt;
}

void Input::KeyState::Think() {
  // is_down_this_frame starts as is_down, so a key held across the frame boundary counts as down
  // this frame.
  frame_press_amount = press_amount;
  frame_time = 0;
  is_down_this_frame = is_down;
  is_pressed_this_frame = false;
  is_newly_pressed_this_frame = false;
  is_released_this_frame = false;
}

KeyEvent::Type Input::KeyTracker::SetPressAmount(float amount) {
  raw_press_amount = amount;
  // Each positive report restarts the release countdown. A key already down gives RepeatPress only
  // when it repeats on every report; otherwise timed repeats come from OnDt.
  if (amount > 0) {
    press_amount = amount;
    release_countdown = release_delay;
    if (is_down) return repeats_on_every_report ? KeyEvent::RepeatPress : KeyEvent::Nothing;
    repeat_countdown = 500;
    return SetIsDown(true, true);
  }
  // Zero, negative or not a number.
  if (!is_down) return KeyEvent::Nothing;
  // Without a release delay a zero report releases at once; with one, OnDt releases it when the
  // countdown runs out.
  if (release_delay == 0) {
    press_amount = 0;
    return SetIsDown(false, true);
  }
  // A delayed release: a motion key stays down with amount 0 until the countdown ends.
  if (!repeats_on_every_report) press_amount = 0;
  return KeyEvent::Nothing;
}

KeyEvent::Type Input::KeyTracker::OnDt(int dt) {
  // A zero step changes nothing, so it returns early without touching timers.
  if (dt == 0) return KeyEvent::Nothing;
  KeyState::OnDt(dt);
  if (!is_down) return KeyEvent::Nothing;
  // The countdown runs only while the latest report is zero, so a new positive report in time
  // keeps the key down.
  if (raw_press_amount == 0) {
    release_countdown -= dt;
    if (release_countdown <= 0) {
      press_amount = 0;
      return SetIsDown(false, true);
    }
  }
  if (repeats_on_every_report) return KeyEvent::Nothing;
  repeat_countdown -= dt;
  // Timed repeats start after 500 ms and come every 60 ms after that. Example: held for 620 ms,
  // repeats fire at 500, 560 and 620 ms.
  if (repeat_countdown > 0) return KeyEvent::Nothing;
  is_pressed_this_frame = true;
  repeat_countdown += 60;
  return KeyEvent::RepeatPress;
}

KeyEvent::Type Input::KeyTracker::Clear() {
  // The Release returned here is what Think passes on as an event when clearing keys that are
  // down.
  press_amount = 0;
  return SetIsDown(false, true);
}

// ---- Input ----

Input::Input(OrboWindow* window) : window_(window) {
  // Only keyboard trackers 300 to 305 get a release delay, and 304 and 305 also repeat on every
  // report.
  for (int i = 300; i <= 303; i++) keyboard_trackers_[i].release_delay = 100;
  for (int i = 304; i <= 305; i++) {
    keyboard_trackers_[i].release_delay = 150;
    keyboard_trackers_[i].repeats_on_every_report = true;
  }
}

Input::~Input() {
  // Listeners outliving the Input are detached, so their own StopKeyListening finds no Input to
  // call.
  for (KeyListener* listener : listeners_) {
    listener->listener_id_ = ListId();
    listener->input_ = nullptr;
  }
}

const Input::KeyState* Input::FindKeyState(const OrboKey& key) const {
  // Unlike GetKeyState, this returns null for any out-of-range key, so it suits keys from outside,
  // such as binding targets.
  if (key.index < 0) return nullptr;
  switch (key.device) {
    case kDeviceKeyboard:
      return key.index < kNumKeyboardKeys ? &keyboard_trackers_[key.index] : nullptr;
    case kDeviceAnyJoystick:
      return key.index < kNumJoystickKeys ? &any_joystick_states_[key.index] : nullptr;
    case kDeviceDerived:
      return key.index < int(derived_states_.size()) ? &derived_states_[key.index] : nullptr;
    default:
      if (key.device < 0 || key.device >= int(joystick_trackers_.size()) ||
          key.index >= kNumJoystickKeys)
        return nullptr;
      return &joystick_trackers_[key.device][key.index];
  }
}

Input::KeyState* Input::FindKeyState(const OrboKey& key) {
  // The non-const version reuses the const lookup; every state it can reach is owned by this
  // non-const Input.
  return const_cast<KeyState*>(static_cast<const Input*>(this)->FindKeyState(key));
}

const Input::KeyState* Input::GetKeyState(const OrboKey& key) const {
  switch (key.device) {
    case kDeviceKeyboard:
      ASSERT(key.index >= 0 && key.index < kNumKeyboardKeys);
      break;
    case kDeviceAnyJoystick:
      ASSERT(key.index >= 0 && key.index < kNumJoystickKeys);
      break;
    case kDeviceDerived:
      ASSERT(key.index >= 0 && key.index < GetNumDerivedKeys());
      // A key allocated since the last Think has no state yet; it is up.
      if (key.index >= int(derived_states_.size())) {
        // One shared state that is never modified stands for every such key.
        static const KeyState kUp;
        return &kUp;
      }
      break;
    default:
      ASSERT(key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys);
      break;
  }
  return FindKeyState(key);
}

bool Input::IsKeyDown(const OrboKey& key) const {
  const KeyState* state = FindKeyState(key);
  return state != nullptr && state->is_down;
}

Input::KeyTracker* Input::GetNonDerivedKeyTracker(const OrboKey& key) {
  if (key.index < 0) return nullptr;
  if (key.device == kDeviceKeyboard)
    return key.index < kNumKeyboardKeys ? &keyboard_trackers_[key.index] : nullptr;
  if (key.device < 0 || key.device >= int(joystick_trackers_.size()) ||
      key.index >= kNumJoystickKeys)
    return nullptr;
  return &joystick_trackers_[key.device][key.index];
}

void Input::SetNonDerivedKeyPressAmount(const OrboKey& key, float amount) {
  KeyTracker* tracker = GetNonDerivedKeyTracker(key);
  if (!tracker) return;
  // The joystick axis dead zone maps 0.2 to 0 and 1 to 1. For example, 0.6 becomes 0.5, and
  // anything below 0.2 becomes negative and is clamped to 0.
  if (key.IsJoystickAxis()) amount = (amount - 0.2f) / 0.8f;  // the dead zone
  if (amount < 0) amount = 0;
  float before = tracker->press_amount;
  KeyEvent::Type type = tracker->SetPressAmount(amount);
  // Derived keys sum press amounts, so a changed amount must be passed on even when no event
  // results.
  if (type == KeyEvent::Nothing && before == amount) return;
  UpdateDerivedKeyStatesAndProcessEvents(key, type);
}

void Input::SyncDerivedStates() {
  if (derived_states_.size() != derived_key_names_.size())
    derived_states_.resize(derived_key_names_.size());
}

bool Input::AreModifiersMatched(const DerivedKeyBinding& binding) const {
  // Each modifier must be down exactly when its flag says so. If the two lists differ in length,
  // the extra entries are ignored.
  for (size_t m = 0; m < binding.modifiers.size() && m < binding.down.size(); m++)
    if (IsKeyDown(binding.modifiers[m]) != binding.down[m]) return false;
  return true;
}

void Input::UpdateDerivedKeyState(const OrboKey& derived_key, std::vector<OrboKey>* released) {
  KeyState* state = FindKeyState(derived_key);
  if (!state) return;
  float sum = 0;
  bool down = false;
  // An any-joystick key sums the same index over every joystick and is down when the sum is
  // positive.
  if (derived_key.device == kDeviceAnyJoystick) {
    for (const std::vector<KeyTracker>& joystick : joystick_trackers_)
      sum += joystick[derived_key.index].press_amount;
    down = sum > 0;
  } else {
    if (derived_key.index >= int(derived_key_bindings_.size())) return;
    // Only bindings that are down with matching modifiers count, and their amounts add up.
    // BindDerivedKey allows derived modifiers only with lower indices, so ascending updates see
    // them already current.
    for (const DerivedKeyBinding& binding : derived_key_bindings_[derived_key.index]) {
      if (!AreModifiersMatched(binding)) continue;
      const KeyState* key_state = FindKeyState(binding.key);
      if (!key_state || !key_state->is_down) continue;
      sum += key_state->press_amount;
      down = true;
    }
  }
  state->press_amount = sum;
  if (down != state->is_down) {
    // States change here without making events. Releases are collected by the caller for one
    // event, and presses are reported by the caller's press path.
    state->SetIsDown(down, false);
    if (!down) released->push_back(derived_key);
  }
}

bool Input::IsDerivedKeyBindingActive(const OrboKey& derived_key, const OrboKey& key) const {
  if (!IsKeyDown(derived_key)) return false;
  // An any-joystick key is active for the matching index on any joystick device.
  if (derived_key.device == kDeviceAnyJoystick)
    return key.index == derived_key.index && key.IsJoystickKey();
  if (derived_key.index < 0 || derived_key.index >= int(derived_key_bindings_.size())) return false;
  for (const DerivedKeyBinding& binding : derived_key_bindings_[derived_key.index])
    if (binding.key == key && AreModifiersMatched(binding)) return true;
  return false;
}

void Input::UpdateDerivedKeyStatesAndProcessEvents(const OrboKey& key, KeyEvent::Type type) {
  // Derived states are synced before the update, because an earlier listener call may have changed
  // the shared key tables.
  SyncDerivedStates();  // a listener may have allocated or cleared derived keys
  std::vector<OrboKey> released;
  // The release event lists the raw key first, followed by every derived key that went up with it.
  if (type == KeyEvent::Release) released.push_back(key);
  if (key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys)
    UpdateDerivedKeyState(OrboKey(key.index, kDeviceAnyJoystick), &released);
  for (int i = 0; i < int(derived_states_.size()); i++)
    UpdateDerivedKeyState(OrboKey(i, kDeviceDerived), &released);
  if (!released.empty()) OnKeyEvent(KeyEvent(released, KeyEvent::Release, 0));

  if (type == KeyEvent::Nothing || type == KeyEvent::Release) return;
  if (!IsPressType(type)) ASSERT(false);
  SyncDerivedStates();
  std::vector<OrboKey> keys(1, key);
  // A derived key joins when it is active for any key already listed, so chains follow. Example: a
  // joystick button adds its any-joystick key, and then a derived key bound to that any-joystick
  // key.
  auto add_if_active = [&](const OrboKey& derived) {
    for (size_t k = 0; k < keys.size(); k++) {
      if (!IsDerivedKeyBindingActive(derived, keys[k])) continue;
      keys.push_back(derived);
      KeyState* state = FindKeyState(derived);
      state->is_pressed_this_frame = true;
      // Repeats mark the keys pressed but not newly pressed.
      if (type != KeyEvent::RepeatPress) state->is_newly_pressed_this_frame = true;
      return;
    }
  };
  for (int i = 0; i < kNumJoystickKeys; i++) add_if_active(OrboKey(i, kDeviceAnyJoystick));
  for (int i = 0; i < int(derived_states_.size()); i++) add_if_active(OrboKey(i, kDeviceDerived));
  OnKeyEvent(KeyEvent(keys, type, 0));
}

void Input::OnKeyEvent(const KeyEvent& event) {
  // Presses are recorded before delivery, in event order, for GetKeyPress.
  if (event.IsPress())
    keys_pressed_this_frame_.insert(keys_pressed_this_frame_.end(), event.keys.begin(),
                                    event.keys.end());
  // The window hears each event before any listener.
  if (window_) window_->OnKeyEvent(event);
  // A listener may stop listening (or delete another) during the call: take
  // a snapshot and skip entries that left the list meanwhile.
  std::vector<std::pair<ListId, KeyListener*>> snapshot;
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    snapshot.push_back({it.GetId(), *it});
  for (const auto& entry : snapshot)
    if (listeners_.IsValid(entry.first) && listeners_[entry.first] == entry.second)
      entry.second->OnKeyEvent(event);
}

void Input::Step() {
  // Derived and any-joystick states only advance their timers here; their changes come from the
  // updates triggered by the trackers below.
  for (KeyState& state : derived_states_) state.OnDt(10);
  for (KeyState& state : any_joystick_states_) state.OnDt(10);
  for (int i = 0; i < kNumKeyboardKeys; i++) {
    KeyEvent::Type type = keyboard_trackers_[i].OnDt(10);
    if (type != KeyEvent::Nothing)
      UpdateDerivedKeyStatesAndProcessEvents(OrboKey(i, kDeviceKeyboard), type);
  }
  // Listeners may re-enter and rebuild the joystick trackers: re-read sizes.
  for (int j = 0; j < int(joystick_trackers_.size()); j++) {
    for (int i = 0; i < kNumJoystickKeys && j < int(joystick_trackers_.size()); i++) {
      KeyEvent::Type type = joystick_trackers_[j][i].OnDt(10);
      if (type != KeyEvent::Nothing) UpdateDerivedKeyStatesAndProcessEvents(OrboKey(i, j), type);
    }
  }
  // Motion gathered since the last step becomes press amounts, and the opposite direction clamps
  // to 0. Example: sensitivity 1 and dx 5 give s = 0.3, so right is 1.5 and left is 0.
  float s = 3 * mouse_sensitivity_ / 10;
  SetNonDerivedKeyPressAmount(kKeyMouseUp, -motion_dy_ * s);
  SetNonDerivedKeyPressAmount(kKeyMouseRight, motion_dx_ * s);
  SetNonDerivedKeyPressAmount(kKeyMouseDown, motion_dy_ * s);
  SetNonDerivedKeyPressAmount(kKeyMouseLeft, -motion_dx_ * s);
  // With the motion reset, a step without new motion reports 0, which starts the motion keys'
  // release delay.
  motion_dx_ = motion_dy_ = 0;
  // The step notification carries its length so that listeners can advance timers.
  OnKeyEvent(KeyEvent(std::vector<OrboKey>(), KeyEvent::Nothing, 10));
}

void Input::Think(bool clear_all, int dt) {
  // 1. Derived keys may have changed with their bindings.
  SyncDerivedStates();
  for (int i = 0; i < int(derived_states_.size()); i++) {
    std::vector<OrboKey> released;
    UpdateDerivedKeyState(OrboKey(i, kDeviceDerived), &released);
    if (!released.empty()) OnKeyEvent(KeyEvent(released, KeyEvent::Release, 0));
  }

  // 2. The cursor.
  UpdateOsCursorVisibility();

  // 3. Joysticks: read the count on the first frame and, at most every 250
  // ms, after a device arrived or left. Events of joysticks beyond the count
  // are dropped until then.
  if (Os::HaveJoysticksChanged()) is_joystick_check_requested_ = true;
  // The timer climbs to 250 ms and then waits there. The check happens on the first frame that has
  // a request, and only then does the timer restart.
  if (joystick_check_timer_ < 250) {
    joystick_check_timer_ += dt;
  } else if (is_joystick_check_requested_) {
    Os::RefreshJoysticks(nullptr);
    int n = std::max(0, Os::GetNumJoysticks(nullptr));
    if (n != num_joysticks_) {
      num_joysticks_ = n;
      // New trackers start with every key up, so the frame is cleared as if asked.
      joystick_trackers_.assign(n, std::vector<KeyTracker>(kNumJoystickKeys));
      clear_all = true;
    }
    joystick_check_timer_ = 0;
    is_joystick_check_requested_ = false;
  }

  // 4. The batch.
  std::vector<Os::KeyEvent> events = Os::GetInputEvents(nullptr);
  Os::GetWindowPosition(nullptr, &window_x_, &window_y_);
  // In desktop full screen the drawing sits centred between bars: the mouse
  // counts from the drawing's top left corner, as it does in a window.
  if (window_ && window_->IsDesktopFullScreen()) {
    window_x_ += window_->GetViewportX();
    window_y_ += window_->GetClientHeight() - window_->GetViewportY() - window_->GetHeight();
  }
  int n = int(events.size());
  // Every batch ends with an event stamped at pump time, so there is always a last event.
  ASSERT(n > 0);

  // 5. Clear all.
  if (clear_all) {
    // Clearing keeps the lock state and the cursor position from the newest event and discards the
    // rest.
    const Os::KeyEvent& last = events[n - 1];
    num_lock_ = last.num_lock;
    caps_lock_ = last.caps_lock;
    mouse_x_ = last.cursor_x - window_x_;
    mouse_y_ = last.cursor_y - window_y_;
    // The discarded events leave no time to step through: without this, the
    // first frame after a long spell out of focus would run a 10 ms step for
    // every 10 ms of it.
    last_event_time_ = last.timestamp;
    has_event_time_ = true;
    for (int i = 0; i < kNumKeyboardKeys; i++)
      if (keyboard_trackers_[i].Clear() == KeyEvent::Release)
        UpdateDerivedKeyStatesAndProcessEvents(OrboKey(i, kDeviceKeyboard), KeyEvent::Release);
    for (int j = 0; j < int(joystick_trackers_.size()); j++)
      for (int i = 0; i < kNumJoystickKeys && j < int(joystick_trackers_.size()); i++)
        if (joystick_trackers_[j][i].Clear() == KeyEvent::Release)
          UpdateDerivedKeyStatesAndProcessEvents(OrboKey(i, j), KeyEvent::Release);
  }

  // 6, 7. A new frame.
  keys_down_this_frame_.clear();
  keys_pressed_this_frame_.clear();
  SyncDerivedStates();
  // Flags are reset after the clearing releases, so those releases leave no trace in this frame's
  // flags.
  for (KeyState& state : derived_states_) state.Think();
  for (KeyState& state : any_joystick_states_) state.Think();
  for (KeyTracker& tracker : keyboard_trackers_) tracker.Think();
  for (std::vector<KeyTracker>& joystick : joystick_trackers_)
    for (KeyTracker& tracker : joystick) tracker.Think();

  // 8. The events, with the 10 ms steps between them.
  if (!clear_all) {
    for (int i = 0; i < n; i++) {
      const Os::KeyEvent& event = events[i];
      // e is the previous event's time, or the end of the last batch. On the very first event no
      // steps are run.
      int64 e = i > 0 ? events[i - 1].timestamp : last_event_time_;
      if (!has_event_time_) {
        last_event_time_ = event.timestamp;
        e = event.timestamp;
        has_event_time_ = true;
      }
      // last_event_time_ only moves forward, so an event stamped earlier cannot lower it.
      if (event.timestamp >= last_event_time_) last_event_time_ = event.timestamp;
      // Steps land on every multiple of 10 in [e, timestamp). Example: last batch ended at 1003,
      // events at 1017 and 1042: one step at 1010, then steps at 1020, 1030 and 1040. The next
      // batch starts at 1050.
      for (int64 t = RoundUpTo10(e); t < event.timestamp; t += 10) Step();

      num_lock_ = event.num_lock;
      caps_lock_ = event.caps_lock;
      mouse_x_ = event.cursor_x - window_x_;
      mouse_y_ = event.cursor_y - window_y_;
      if (event.key == kNoKey) {
        // Pure motion only accumulates; Step turns it into the mouse motion keys' amounts.
        motion_dx_ += event.dx;
        motion_dy_ += event.dy;
        continue;
      }
      ASSERT(!event.key.IsDerivedKey());
      // A joystick not yet counted has no trackers: its events are dropped.
      if (event.key.device >= num_joysticks_) continue;
      SetNonDerivedKeyPressAmount(event.key, event.press_amount);
    }
  }

  // 9. Keys down this frame.
  for (int i = 0; i < int(derived_states_.size()); i++)
    if (derived_states_[i].is_down_this_frame) keys_down_this_frame_.push_back(OrboKey(i, kDeviceDerived));
  for (int i = 0; i < kNumJoystickKeys; i++)
    if (any_joystick_states_[i].is_down_this_frame)
      keys_down_this_frame_.push_back(OrboKey(i, kDeviceAnyJoystick));
  for (int i = 0; i < kNumKeyboardKeys; i++)
    if (keyboard_trackers_[i].is_down_this_frame)
      keys_down_this_frame_.push_back(OrboKey(i, kDeviceKeyboard));
  for (int j = 0; j < int(joystick_trackers_.size()); j++)
    for (int i = 0; i < kNumJoystickKeys; i++)
      if (joystick_trackers_[j][i].is_down_this_frame) keys_down_this_frame_.push_back(OrboKey(i, j));
}

void Input::UpdateOsCursorVisibility() {
  bool shown = true;
  // The window's focus is what the operating system reported this frame;
  // asking the operating system again would consume its focus-lost report.
  if (!is_cursor_shown_ && window_ && window_->IsInFocus() && mouse_x_ >= 0 &&
      mouse_x_ < window_->GetWidth() && mouse_y_ >= 0 && mouse_y_ < window_->GetHeight())
    shown = false;
  // The operating system is called only when visibility changes.
  if (shown != is_os_cursor_shown_) {
    Os::ShowMouseCursor(shown);
    is_os_cursor_shown_ = shown;
  }
}

void Input::ShowMouseCursor(bool is_shown) {
  is_cursor_shown_ = is_shown;
  UpdateOsCursorVisibility();
}

// Coordinates are window-relative like mouse_x_ and mouse_y_, so the window offset from the last
// Think is added back.
void Input::SetMousePosition(int x, int y) { Os::SetMousePosition(x + window_x_, y + window_y_); }

// ---- Characters and key presses ----

char Input::GetAsciiValue(const OrboKey& key) const {
  if (!key.IsKeyboardKey()) return 0;
  // With Alt or Control held, no key makes a character.
  if (IsKeyDown(kKeyEitherAlt) || IsKeyDown(kKeyEitherControl)) return 0;
  int i = key.index;
  // Keypad digits make characters only while num lock is on.
  if (i >= 177 && i <= 186) return num_lock_ ? char('0' + (i - 177)) : 0;
  bool shifted = IsKeyDown(kKeyEitherShift);
  if (i >= 'a' && i <= 'z') {
    // Caps lock inverts shift for letters only.
    if (caps_lock_) shifted = !shifted;
    return char(shifted ? i - 'a' + 'A' : i);
  }
  if (i >= 170 && i <= 175) {
    static const char kPad[6] = {47, 42, 45, 43, 13, 46};
    return kPad[i - 170];
  }
  if (i >= '0' && i <= '9') {
    static const char kShiftedDigits[] = ")!@#$%^&*(";
    return shifted ? kShiftedDigits[i - '0'] : char(i);
  }
  switch (i) {
    case 8: case 9: case 13: case 27: case 32: return char(i);
    case 39: return shifted ? '"' : '\'';
    case 44: return shifted ? '<' : ',';
    case 45: return shifted ? '_' : '-';
    case 46: return shifted ? '>' : '.';
    case 47: return shifted ? '?' : '/';
    case 59: return shifted ? ':' : ';';
    case 61: return shifted ? '+' : '=';
    case 91: return shifted ? '{' : '[';
    case 92: return shifted ? '|' : '\\';
    case 93: return shifted ? '}' : ']';
    case 96: return '`';
    default: return 0;
  }
}

OrboKey Input::GetKeyPress(bool accept_clicks, bool accept_modifiers, bool accept_motion) const {
  // The first key pressed this frame that passes the filters wins. Derived keys are never
  // returned, and clicks are mouse keys that are not motion keys.
  for (const OrboKey& key : keys_pressed_this_frame_) {
    if (key.IsDerivedKey()) continue;
    if (!accept_clicks && key.IsMouseKey() && !key.IsMotionKey()) continue;
    if (!accept_modifiers && key.IsModifierKey()) continue;
    if (!accept_motion && key.IsMotionKey()) continue;
    return key;
  }
  return kNoKey;
}

OrboKey Input::WaitForKeyPress(bool accept_clicks, bool accept_modifiers, bool accept_motion) {
  system()->Think();
  for (;;) {
    // Closing the window ends the wait: no frame would ever bring a key.
    if (!window_ || !window_->IsCreated()) return kNoKey;
    system()->Think();
    OrboKey key = GetKeyPress(accept_clicks, accept_modifiers, accept_motion);
    if (key != kNoKey) return key;
  }
}

// ---- Derived keys ----

void Input::InitDerivedKeys() {
  // The tables are shared by all Input objects and are rebuilt from nothing, so allocation order
  // fixes the indices that the constants must match.
  derived_key_names_.clear();
  derived_key_bindings_.clear();
  static const char* const kNames[kNumBasicDerivedKeys] = {
      "Shift",           "Control",          "Alt",           "Gui page up",
      "Gui page right",  "Gui page down",    "Gui page left", "Gui scroll up",
      "Gui scroll right", "Gui scroll down", "Gui scroll left", "Gui up",
      "Gui right",       "Gui down",         "Gui left",      "Gui confirm",
      "Gui cancel",      "Gui primary click", "Gui secondary click", "Gui select next",
      "Gui select prev"};
  static const OrboKey kConstants[kNumBasicDerivedKeys] = {
      kKeyEitherShift,   kKeyEitherControl,   kKeyEitherAlt,       kGuiKeyPageUp,
      kGuiKeyPageRight,  kGuiKeyPageDown,     kGuiKeyPageLeft,     kGuiKeyScrollUp,
      kGuiKeyScrollRight, kGuiKeyScrollDown,  kGuiKeyScrollLeft,   kGuiKeyUp,
      kGuiKeyRight,      kGuiKeyDown,         kGuiKeyLeft,         kGuiKeyConfirm,
      kGuiKeyCancel,     kGuiKeyPrimaryClick, kGuiKeySecondaryClick, kGuiKeySelectNext,
      kGuiKeySelectPrev};
  for (int i = 0; i < kNumBasicDerivedKeys; i++) {
    OrboKey key = AllocateDerivedKey(kNames[i]);
    ASSERT(key == kConstants[i]);
  }
  ASSERT(kGuiKeySelectPrev.index == kNumBasicDerivedKeys - 1);
  // The fixed keys cannot go through BindDerivedKey, which protects them.
  derived_key_bindings_[0] = {{kKeyLeftShift, {}, {}}, {kKeyRightShift, {}, {}}};
  derived_key_bindings_[1] = {{kKeyLeftControl, {}, {}}, {kKeyRightControl, {}, {}}};
  derived_key_bindings_[2] = {{kKeyLeftAlt, {}, {}}, {kKeyRightAlt, {}, {}}};
  // By default only the keyboard and mouse GUI bindings are made.
  ConfigureGuiKeys(true, true, false);
}

OrboKey Input::AllocateDerivedKey(const std::string& name) {
  derived_key_names_.push_back(name);
  derived_key_bindings_.push_back(std::vector<DerivedKeyBinding>());
  // The index is the key's position in the table. Its state appears at the next SyncDerivedStates,
  // and GetKeyState reports it as up until then.
  return OrboKey(int(derived_key_names_.size()) - 1, kDeviceDerived);
}

void Input::BindDerivedKey(const OrboKey& derived_key, const OrboKey& key,
                           const std::vector<OrboKey>& modifiers, const std::vector<bool>& down) {
  ASSERT(derived_key.device == kDeviceDerived);
  int index = derived_key.index;
  // Fixed derived keys are refused, and so are indices that were never allocated.
  ASSERT(index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys());
  ASSERT(modifiers.size() == down.size());
  for (size_t i = 0; i < modifiers.size(); i++)
    ASSERT(modifiers[i].device != kDeviceDerived || modifiers[i].index < index);
  // Bindings are appended and never merged, so binding the same key twice adds its press amount
  // twice.
  derived_key_bindings_[index].push_back(DerivedKeyBinding{key, modifiers, down});
}

void Input::BindDerivedKey(const OrboKey& derived_key, const OrboKey& key) {
  BindDerivedKey(derived_key, key, std::vector<OrboKey>(), std::vector<bool>());
}

void Input::BindDerivedKey(const OrboKey& derived_key, const OrboKey& key,
                           const OrboKey& modifier, bool down) {
  BindDerivedKey(derived_key, key, std::vector<OrboKey>{modifier}, std::vector<bool>{down});
}

void Input::BindDerivedKey(const OrboKey& derived_key, const OrboKey& key,
                           const OrboKey& modifier1, const OrboKey& modifier2, bool down1,
                           bool down2) {
  BindDerivedKey(derived_key, key, std::vector<OrboKey>{modifier1, modifier2},
                 std::vector<bool>{down1, down2});
}

void Input::UnbindDerivedKey(const OrboKey& derived_key) {
  ASSERT(derived_key.device == kDeviceDerived);
  int index = derived_key.index;
  ASSERT(index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys());
  derived_key_bindings_[index].clear();
}

void Input::ClearDerivedKeys() {
  // User-allocated keys are dropped, while the basic keys keep their names and bindings.
  derived_key_names_.resize(kNumBasicDerivedKeys);
  derived_key_bindings_.resize(kNumBasicDerivedKeys);
}

void Input::ConfigureGuiKeys(bool keyboard, bool mouse, bool joystick) {
  // Only the GUI keys' bindings are rebuilt; the fixed Shift, Control and Alt bindings stay.
  for (int i = kNumFixedDerivedKeys; i < kNumBasicDerivedKeys; i++)
    if (i < int(derived_key_bindings_.size())) derived_key_bindings_[i].clear();
  if (keyboard) {
    BindDerivedKey(kGuiKeyPageUp, kKeyPageUp);
    BindDerivedKey(kGuiKeyPageUp, kKeyPad9);
    BindDerivedKey(kGuiKeyPageDown, kKeyPageDown);
    BindDerivedKey(kGuiKeyPageDown, kKeyPad3);
    BindDerivedKey(kGuiKeyUp, kKeyUp);
    BindDerivedKey(kGuiKeyUp, kKeyPad8);
    BindDerivedKey(kGuiKeyRight, kKeyRight);
    BindDerivedKey(kGuiKeyRight, kKeyPad6);
    BindDerivedKey(kGuiKeyDown, kKeyDown);
    BindDerivedKey(kGuiKeyDown, kKeyPad2);
    BindDerivedKey(kGuiKeyLeft, kKeyLeft);
    BindDerivedKey(kGuiKeyLeft, kKeyPad4);
    BindDerivedKey(kGuiKeyConfirm, kKeyEnter);
    BindDerivedKey(kGuiKeyConfirm, kKeyPadEnter);
    BindDerivedKey(kGuiKeyCancel, kKeyEscape);
    // Tab alone selects next and Shift+Tab selects previous. With Alt down, neither binding
    // matches.
    BindDerivedKey(kGuiKeySelectNext, kKeyTab, kKeyEitherShift, kKeyEitherAlt, false, false);
    BindDerivedKey(kGuiKeySelectPrev, kKeyTab, kKeyEitherShift, kKeyEitherAlt, true, false);
  }
  if (mouse) {
    BindDerivedKey(kGuiKeyScrollUp, kKeyMouseWheelUp);
    BindDerivedKey(kGuiKeyScrollDown, kKeyMouseWheelDown);
    BindDerivedKey(kGuiKeyPrimaryClick, kKeyMouseLeftButton);
    BindDerivedKey(kGuiKeySecondaryClick, kKeyMouseRightButton);
  }
  if (joystick) {
    const int any = kDeviceAnyJoystick;
    // Indices 0 to 3 are the directions that GetName calls the stick, matched on any joystick.
    BindDerivedKey(kGuiKeyUp, OrboKey(2, any));
    BindDerivedKey(kGuiKeyRight, OrboKey(0, any));
    BindDerivedKey(kGuiKeyDown, OrboKey(3, any));
    BindDerivedKey(kGuiKeyLeft, OrboKey(1, any));
    BindDerivedKey(kGuiKeyConfirm, OrboKey(28, any));
    for (int index : {3, 0, 4, 6}) BindDerivedKey(kGuiKeySelectNext, OrboKey(index, any));
    for (int index : {2, 1, 5, 7}) BindDerivedKey(kGuiKeySelectPrev, OrboKey(index, any));
  }
}

Input* input() {
  System* s = system();
  // Returns null while there is no system or no window, so callers such as BeginKeyListening must
  // check.
  return s && s->GetWindow() ? s->GetWindow()->GetInput() : nullptr;
}
