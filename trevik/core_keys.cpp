// The script key listener and the key-name table.
#include "trevik/core_keys.h"

#include <lua.hpp>

#include "trevik/core_lua.h"
#include "trevik/debug.h"

namespace {

const int kKeyboard = kDeviceKeyboard;

// Keys with their own script names. `event` names the key in key events,
// `lookup` lets adapt read the name back (some names read by their first
// character instead).
struct NamedKey {
  const char* name;
  int index;
  bool event;
  bool lookup;
};
// clang-format off
const NamedKey kNamedKeys[] = {
    {"mouse_left", 306, true, true},      {"mouse_right", 307, true, true},
    {"mouse_middle", 308, true, true},    {"mouse_wheel_up", 304, true, true},
    {"mouse_wheel_down", 305, true, true}, {"arrow_left", 167, true, true},
    {"arrow_right", 166, true, true},     {"arrow_up", 168, true, true},
    {"arrow_down", 169, true, true},      {"enter", 13, true, true},
    {"escape", 27, true, true},           {"printscreen", 153, true, true},
    {"f2", 130, true, false},             {"delete", 190, true, false},
    {"shift", 155, false, true},          {"shift_left", 155, false, true},
    {"shift_right", 156, false, true},    {"ctrl", 157, false, true},
};
// clang-format on

}  // namespace

std::string key_event_name(const OrboKey& key) {
  if (key.device != kKeyboard) return "";
  for (const NamedKey& named : kNamedKeys)
    if (named.event && named.index == key.index) return named.name;
  if (key.IsKeyboardKey() && ((key.index >= 'a' && key.index <= 'z') ||
                              (key.index >= '0' && key.index <= '9') || key.index == '`'))
    return std::string(1, static_cast<char>(key.index));
  return "";
}

std::string key_event_word(int type) {
  switch (type) {
    case KeyEvent::Nothing: return "nothing";
    case KeyEvent::Release: return "release";
    case KeyEvent::Press: return "press";
    case KeyEvent::RepeatPress: return "press_repeat";
    case KeyEvent::DoublePress: return "press_double";
  }
  return "";
}

void KeyList::OnKeyEvent(const KeyEvent& event) {
  OrboKey key = event.keys.empty() ? kNoKey : event.keys[0];
  std::string name = key_event_name(key);
  char ascii = input()->GetAsciiValue(key);
  std::string character = ascii ? std::string(1, ascii) : std::string();
  if (name.empty() && character.empty()) return;
  std::string word = key_event_word(event.type);
  call_entry_point("UI_Key", ScriptFailure::kInGame, {name, character, word});
}

OrboKey adapt(const std::string& id) {
  if (id.empty())
    LOG("Script error: a key name given to WasKeyPressed_Frame or IsKeyDownFrame is empty\n");
  CHECK(id.size() > 0);
  for (const NamedKey& named : kNamedKeys)
    if (named.lookup && id == named.name) return OrboKey(named.index, kKeyboard);
  return OrboKey(static_cast<signed char>(id[0]), kKeyboard);
}

namespace {
// The key's state, or null when it has none. Names whose first character is
// outside ASCII read as negative indices, which no key has.
const Input::KeyState* state_of(const std::string& id) {
  OrboKey key = adapt(id);
  if (key.index < 0 || input() == nullptr) return nullptr;
  return input()->GetKeyState(key);
}
}  // namespace

bool WasKeyPressedAdapter(const std::string& id) {
  const Input::KeyState* state = state_of(id);
  return state && state->is_newly_pressed_this_frame;
}

bool IsKeyDownFrameAdapter(const std::string& id) {
  const Input::KeyState* state = state_of(id);
  return state && state->is_down_this_frame;
}
