// Raw input events and joystick slots shared by every backend.
#include "Orbo/OsEvents.h"

#include <algorithm>

// Copies the cursor and lock state set before this call into the event, so each event keeps the
// state of its own moment rather than the state at Take.
void OsEventQueue::Add(const OrboKey& key, float amount, int dx, int dy, int time) {
  Os::KeyEvent e;
  e.key = key;
  e.press_amount = amount;
  e.dx = dx;
  e.dy = dy;
  e.timestamp = time;
  e.cursor_x = cursor_x_;
  e.cursor_y = cursor_y_;
  e.num_lock = num_lock_;
  e.caps_lock = caps_lock_;
  events_.push_back(e);
}

void OsEventQueue::AddKey(const OrboKey& key, bool is_down, int time) {
  Add(key, is_down ? 1.0f : 0.0f, 0, 0, time);
}

void OsEventQueue::AddMotion(int dx, int dy, int time) { Add(kNoKey, 0, dx, dy, time); }

void OsEventQueue::AddWheel(float d, int time) {
  // d != d holds only for NaN, so zero and NaN add nothing.
  if (d == 0 || d != d) return;
  OrboKey key = d > 0 ? kKeyMouseWheelUp : kKeyMouseWheelDown;
  // A notch is a press and its release with one timestamp: d = -2.5 gives wheel-down with amount
  // 2.5, then wheel-down with 0.
  Add(key, d > 0 ? d : -d, 0, 0, time);
  Add(key, 0, 0, 0, time);
}

void OsEventQueue::AddJoystickAxis8(int joystick, int axis, int v, int time) {
  if (axis < 0 || axis > 5 || joystick < 0) return;
  v = std::max(0, std::min(255, v));
  // Axis n uses key indices 2n (positive side) and 2n + 1 (negative side), so axes 0..5 fill
  // indices 0..11, below the hat keys 12..15.
  OrboKey pos(2 * axis, joystick), neg(2 * axis + 1, joystick);
  // A side's press also releases the other side, so that an axis jumping
  // from one end to the other without a centred report leaves nothing stuck.
  if (v >= 129) {
    Add(neg, 0, 0, 0, time);
    // v = 255 gives (255 - 127) / 128 = 1.0; v = 129 gives 2 / 128.
    Add(pos, (v - 127) / 128.0f, 0, 0, time);
  } else if (v <= 126) {
    Add(pos, 0, 0, 0, time);
    // v = 0 gives 128 / 128 = 1.0; v = 126 gives 2 / 128.
    Add(neg, (128 - v) / 128.0f, 0, 0, time);
  } else {
    Add(neg, 0, 0, 0, time);
    Add(pos, 0, 0, 0, time);
  }
}

void OsEventQueue::AddJoystickAxis16(int joystick, int axis, int value, int time) {
  // -32768..32767 onto 0..255: the centre lands on 128, the ends on 0 and 255.
  value = std::max(-32768, std::min(32767, value));
  // Clamped first, so the shifted value stays in 0..255: 0 gives 32768 >> 8 = 128, -32768 gives 0,
  // 32767 gives 255.
  AddJoystickAxis8(joystick, axis, (value + 32768) >> 8, time);
}

void OsEventQueue::AddJoystickHat(int joystick, int d, int time) {
  if (joystick < 0) return;
  bool centred = d < 0 || d > 7;
  // A diagonal sets its two neighbouring keys (d = 1 gives up and right), and all four keys are
  // reported on each call, so a direction no longer held comes out as a release.
  bool up = !centred && (d == 7 || d == 0 || d == 1);
  bool right = !centred && d >= 1 && d <= 3;
  bool down = !centred && d >= 3 && d <= 5;
  bool left = !centred && d >= 5 && d <= 7;
  AddKey(OrboKey(12, joystick), up, time);
  AddKey(OrboKey(13, joystick), right, time);
  AddKey(OrboKey(14, joystick), down, time);
  AddKey(OrboKey(15, joystick), left, time);
}

void OsEventQueue::AddJoystickButton(int joystick, int usage, bool is_down, int time) {
  if (joystick < 0 || usage < 1 || usage > 32) return;
  AddKey(OrboKey(27 + usage, joystick), is_down, time);
}

std::vector<Os::KeyEvent> OsEventQueue::Take() {
  // Time order; at equal times devices in ascending order, and events of one
  // device in arrival order (the sort is stable).
  std::stable_sort(events_.begin(), events_.end(),
                   [](const Os::KeyEvent& a, const Os::KeyEvent& b) {
                     // Device breaks ties only at equal timestamps; stability keeps a wheel press
                     // before its release.
                     if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
                     return a.key.device < b.key.device;
                   });
  std::vector<Os::KeyEvent> result;
  result.swap(events_);
  Os::KeyEvent last;
  last.key = kNoKey;
  last.press_amount = 0;
  last.dx = last.dy = 0;
  last.timestamp = pump_time_;
  last.cursor_x = cursor_x_;
  last.cursor_y = cursor_y_;
  // The final event reports both locks off, whatever SetLocks last gave.
  last.num_lock = last.caps_lock = false;
  result.push_back(last);
  return result;
}

int OsJoystickSlots::Attach(int device_id) {
  if (device_id < 0) return -1;
  int existing = Find(device_id);
  // A device already attached keeps its slot; a negative id gets -1.
  if (existing >= 0) return existing;
  for (size_t i = 0; i < slots_.size(); i++) {
    // Reuses the first empty slot: slots {5, -1, 7} and Attach(9) give slot 1.
    if (slots_[i] < 0) {
      slots_[i] = device_id;
      return int(i);
    }
  }
  slots_.push_back(device_id);
  return int(slots_.size()) - 1;
}

int OsJoystickSlots::Detach(int device_id) {
  int slot = Find(device_id);
  // The slot is marked empty, not erased, so devices in later slots keep their numbers.
  if (slot >= 0) slots_[slot] = -1;
  return slot;
}

int OsJoystickSlots::Find(int device_id) const {
  if (device_id < 0) return -1;
  for (size_t i = 0; i < slots_.size(); i++)
    if (slots_[i] == device_id) return int(i);
  return -1;
}

int OsJoystickSlots::GetCount() const {
  int n = int(slots_.size());
  while (n > 0 && slots_[n - 1] < 0) n--;
  return n;
}

int OsJoystickSlots::GetNumOccupied() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](int id) { return id >= 0; }));
}
