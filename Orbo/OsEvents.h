// The platform-neutral half of the operating-system layer's input: the raw
// event queue and the joystick slot table.
//
// Backends translate their native events into calls here (the SDL backend
// from SDL events, the scripted backend from a test), so the rules that the
// input manager relies on live in one place: press amounts, wheel notches as
// a press and release with one timestamp, 8-bit axis scaling, hat
// directions, the stable sort and the final event of every batch.
#ifndef ORBO_OSEVENTS_H
#define ORBO_OSEVENTS_H

#include <vector>

#include "Orbo/Os.h"

class OsEventQueue {
 public:
  // State copied into every following event: cursor (screen coordinates) and locks.
  void SetCursor(int x, int y) { cursor_x_ = x, cursor_y_ = y; }
  void SetLocks(bool num_lock, bool caps_lock) { num_lock_ = num_lock, caps_lock_ = caps_lock; }
  int cursor_x() const { return cursor_x_; }
  int cursor_y() const { return cursor_y_; }
  // The time the last pump finished; stamps the final event.
  void SetPumpTime(int ms) { pump_time_ = ms; }
  int pump_time() const { return pump_time_; }

  // A key or button: amount 1 pressed, 0 released.
  void AddKey(const OrboKey& key, bool is_down, int time);
  // Mouse motion in pixels (kNoKey event).
  void AddMotion(int dx, int dy, int time);
  // One vertical wheel movement: d >= 0 presses and releases "Mouse wheel
  // up" with amount d, d < 0 "Mouse wheel down" with amount -d; 0 is ignored.
  void AddWheel(float d, int time);
  // Joystick axis 0..5 with an 8-bit value (centre 127/128; 129 and up the
  // positive key with (v - 127) / 128, 126 and below the negative key with
  // (128 - v) / 128, each after releasing the other side); other axes ignored.
  void AddJoystickAxis8(int joystick, int axis, int value, int time);
  // Joystick axis 0..5 with a 16-bit signed value, scaled onto the 8-bit rule.
  void AddJoystickAxis16(int joystick, int axis, int value, int time);
  // The first hat: direction 0 up, clockwise to 7 up-left; anything else is centred.
  void AddJoystickHat(int joystick, int direction, int time);
  // Button usage n = 1..32 (key index 27 + n); others ignored.
  void AddJoystickButton(int joystick, int usage, bool is_down, int time);

  // An event as it is, with its own time, cursor and locks.
  void AddRaw(const Os::KeyEvent& event) { events_.push_back(event); }

  // The queued events in time order followed by the final event; empties the queue.
  std::vector<Os::KeyEvent> Take();
  // Drops queued events without returning them.
  void Clear() { events_.clear(); }
  size_t size() const { return events_.size(); }

 private:
  void Add(const OrboKey& key, float amount, int dx, int dy, int time);

  std::vector<Os::KeyEvent> events_;
  int cursor_x_ = 0, cursor_y_ = 0;
  bool num_lock_ = false, caps_lock_ = false;
  int pump_time_ = 0;
};

// Joystick numbers: a new device takes the first empty slot or a new one at
// the end; a removed device empties its slot, so other numbers stay.
class OsJoystickSlots {
 public:
  // The slot of a newly attached device (by the backend's device id).
  int Attach(int device_id);
  // Empties the device's slot; returns it, or -1 when the device has none.
  int Detach(int device_id);
  // The device's slot, or -1.
  int Find(int device_id) const;
  // The slot table's length without trailing empty slots: every occupied
  // slot number is below it.
  int GetCount() const;
  int GetNumOccupied() const;
  void Clear() { slots_.clear(); }

 private:
  std::vector<int> slots_;  // device id per slot, -1 for empty
};

#endif  // ORBO_OSEVENTS_H
