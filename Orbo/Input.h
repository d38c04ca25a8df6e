// Input: key state, derived keys and key events, once per frame.
//
// Input turns the operating-system layer's raw events into a state record
// per key (keyboard and mouse, each joystick, any-joystick keys and named
// derived keys), simulates key repeat, double presses, delayed releases and
// mouse-motion keys on a 10 ms step grid of the event clock, evaluates
// derived keys from their bindings, and delivers every change as a KeyEvent:
// first to the window (the focused frames), then to every KeyListener.
// There is one Input per window; input() reaches the system window's.
#ifndef ORBO_INPUT_H
#define ORBO_INPUT_H

#include <string>
#include <vector>

#include "Orbo/List.h"
#include "Orbo/OrboKey.h"

class OrboWindow;
class Input;

const int kNumFixedDerivedKeys = 3;   // Shift, Control, Alt: cannot be rebound
const int kNumBasicDerivedKeys = 21;  // made by Input::InitDerivedKeys

// The keys that changed, how, and a time step.
struct KeyEvent {
  enum Type { Nothing = 0, Release = 1, Press = 2, RepeatPress = 3, DoublePress = 4 };

  KeyEvent() : type(Nothing), dt(0) {}
  KeyEvent(const std::vector<OrboKey>& keys_, Type type_, int dt_)
      : keys(keys_), type(type_), dt(dt_) {}

  bool HasKey(const OrboKey& key) const;
  // Press, RepeatPress or DoublePress.
  bool IsPress() const { return type == Press || type == RepeatPress || type == DoublePress; }

  std::vector<OrboKey> keys;  // the key that changed, then derived keys that changed with it
  Type type;
  int dt;  // ms; 10 for the step notification, else 0
};

// Receives every key event while listening (after the window has seen it).
class KeyListener {
 public:
  KeyListener() {}
  virtual ~KeyListener();
  virtual void OnKeyEvent(const KeyEvent& event) = 0;
  // Appends this listener to input()'s list (once).
  void BeginKeyListening();
  void StopKeyListening();
  bool IsKeyListening() const { return !listener_id_.IsNull(); }

 private:
  friend class Input;
  ListId listener_id_;  // null when not listening
  Input* input_ = nullptr;
};

class Input {
 public:
  // The per-frame state of one key.
  struct KeyState {
    float press_amount = 0;        // 0 when up
    float frame_press_amount = 0;  // time-weighted average over the frame so far
    bool is_down = false;
    bool is_down_this_frame = false;
    int frame_time = 0;          // ms stepped this frame
    int double_press_timer = 0;  // ms left in which a press is a double press
    bool is_pressed_this_frame = false;
    bool is_newly_pressed_this_frame = false;  // Press or DoublePress this frame
    bool is_released_this_frame = false;

    // Changes is_down; returns Release, Press, DoublePress or Nothing.
    KeyEvent::Type SetIsDown(bool is_down, bool makes_events);
    void OnDt(int dt);
    // Start of a frame.
    void Think();
  };

  // A key the operating system reports (keyboard, mouse, joystick).
  struct KeyTracker : KeyState {
    float raw_press_amount = 0;     // the last amount reported
    int release_countdown = 0;      // ms before a delayed release takes effect
    int release_delay = 0;          // ms the key stays down after the report falls to 0
    bool repeats_on_every_report = false;  // each positive report while down repeats
    int repeat_countdown = 0;              // ms to the next timed repeat

    KeyEvent::Type SetPressAmount(float amount);
    KeyEvent::Type OnDt(int dt);
    // Press amount 0 and up at once.
    KeyEvent::Type Clear();
  };

  // Satisfied when every modifier's is_down equals its down flag and key is down.
  struct DerivedKeyBinding {
    OrboKey key;
    std::vector<OrboKey> modifiers;
    std::vector<bool> down;
  };

  explicit Input(OrboWindow* window);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // One frame. clear_all releases every key and ignores this frame's events.
  void Think(bool clear_all, int dt);

  // The state of any key; null for a joystick that is not connected. An
  // index out of range fails an assertion.
  const KeyState* GetKeyState(const OrboKey& key) const;
  bool IsKeyDown(const OrboKey& key) const;
  // The tracker of a keyboard, mouse or joystick key; null when there is none.
  KeyTracker* GetNonDerivedKeyTracker(const OrboKey& key);
  // Applies one reported amount (joystick axes pass through the dead zone).
  void SetNonDerivedKeyPressAmount(const OrboKey& key, float amount);
  // Dispatches one event: to the window, then to every listener.
  void OnKeyEvent(const KeyEvent& event);

  // The character a keyboard key types now; 0 for none.
  char GetAsciiValue(const OrboKey& key) const;
  // The first key pressed this frame that passes the filters, else kNoKey.
  OrboKey GetKeyPress(bool accept_clicks, bool accept_modifiers, bool accept_motion) const;
  // Runs frames (System::Think) until GetKeyPress finds a key; kNoKey if the
  // window closes meanwhile.
  OrboKey WaitForKeyPress(bool accept_clicks, bool accept_modifiers, bool accept_motion);

  void ShowMouseCursor(bool is_shown);
  bool IsMouseCursorShown() const { return is_cursor_shown_; }
  // Window coordinates.
  void SetMousePosition(int x, int y);
  int GetMouseX() const { return mouse_x_; }
  int GetMouseY() const { return mouse_y_; }
  float GetMouseSensitivity() const { return mouse_sensitivity_; }
  void SetMouseSensitivity(float sensitivity) { mouse_sensitivity_ = sensitivity; }
  bool IsNumLockOn() const { return num_lock_; }
  bool IsCapsLockOn() const { return caps_lock_; }
  int GetNumJoysticks() const { return num_joysticks_; }

  // Keys down at any moment of this frame, and keys of this frame's press events.
  const std::vector<OrboKey>& GetKeysDownThisFrame() const { return keys_down_this_frame_; }
  const std::vector<OrboKey>& GetKeysPressedThisFrame() const { return keys_pressed_this_frame_; }

  // Derived keys (process-wide).
  static void InitDerivedKeys();
  static OrboKey AllocateDerivedKey(const std::string& name);
  static void BindDerivedKey(const OrboKey& derived_key, const OrboKey& key,
                             const std::vector<OrboKey>& modifiers, const std::vector<bool>& down);
  static void BindDerivedKey(const OrboKey& derived_key, const OrboKey& key);
  static void BindDerivedKey(const OrboKey& derived_key, const OrboKey& key,
                             const OrboKey& modifier, bool down);
  static void BindDerivedKey(const OrboKey& derived_key, const OrboKey& key,
                             const OrboKey& modifier1, const OrboKey& modifier2, bool down1,
                             bool down2);
  static void UnbindDerivedKey(const OrboKey& derived_key);
  // Back to the basic derived keys, which keep their bindings.
  static void ClearDerivedKeys();
  // Rebinds the GUI keys (derived keys 3 to 20) for the chosen devices.
  static void ConfigureGuiKeys(bool keyboard, bool mouse, bool joystick);
  static int GetNumDerivedKeys() { return int(derived_key_names_.size()); }

  static std::vector<std::string> derived_key_names_;
  static std::vector<std::vector<DerivedKeyBinding>> derived_key_bindings_;

  // Listener list (used by KeyListener).
  ListId AddListener(KeyListener* listener);
  void RemoveListener(ListId id, KeyListener* listener);

 private:
  // Like GetKeyState without assertions: null for anything out of range.
  const KeyState* FindKeyState(const OrboKey& key) const;
  KeyState* FindKeyState(const OrboKey& key);
  void UpdateDerivedKeyState(const OrboKey& derived_key, std::vector<OrboKey>* released);
  bool IsDerivedKeyBindingActive(const OrboKey& derived_key, const OrboKey& key) const;
  bool AreModifiersMatched(const DerivedKeyBinding& binding) const;
  void UpdateDerivedKeyStatesAndProcessEvents(const OrboKey& key, KeyEvent::Type type);
  // Keeps the derived states as many as the derived keys.
  void SyncDerivedStates();
  // One 10 ms step of every key, the mouse-motion keys and the step notification.
  void Step();
  void UpdateOsCursorVisibility();

  OrboWindow* window_;
  int last_event_time_ = 0;
  bool has_event_time_ = false;
  int window_x_ = -1, window_y_ = -1;
  bool num_lock_ = false, caps_lock_ = false;
  float mouse_sensitivity_ = 1.0f;
  int mouse_x_ = 0, mouse_y_ = 0;
  int motion_dx_ = 0, motion_dy_ = 0;
  bool is_cursor_shown_ = true;
  bool is_os_cursor_shown_ = true;
  int num_joysticks_ = 0;
  int joystick_check_timer_ = 250;
  bool is_joystick_check_requested_ = true;
  List<KeyListener*> listeners_;
  std::vector<OrboKey> keys_down_this_frame_;
  std::vector<OrboKey> keys_pressed_this_frame_;
  KeyTracker keyboard_trackers_[kNumKeyboardKeys];
  std::vector<std::vector<KeyTracker>> joystick_trackers_;
  KeyState any_joystick_states_[kNumJoystickKeys];
  std::vector<KeyState> derived_states_;
};

// The input manager of the system's window (null before System::Init).
Input* input();

#endif  // ORBO_INPUT_H
