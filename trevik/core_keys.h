// The key events and key names the scripts see: KeyList turns key events
// into calls of "UI_Key" with plain key and event names; adapt reads the
// same names the other way for the scripts' key polling.
#ifndef TREVIK_CORE_KEYS_H
#define TREVIK_CORE_KEYS_H

#include <string>

#include "Orbo/Input.h"
#include "Orbo/OrboKey.h"

// Forwards every key event to the scripts' "UI_Key" as (key name,
// character, event word) when the key has a name or a character.
class KeyList : public KeyListener {
 public:
  void OnKeyEvent(const KeyEvent& event) override;
};

// The script name of a key for key events; empty when it has none.
std::string key_event_name(const OrboKey& key);
// The event word of a key event type; empty for a type outside the five.
std::string key_event_word(int type);

// A script key name as a key: the names of the key table, otherwise the
// first character's code (a signed byte) on the keyboard device. An empty
// name fails the engine check "id.size() > 0".
OrboKey adapt(const std::string& id);

// The script functions "WasKeyPressed_Frame" and "IsKeyDownFrame": the
// key's newly-pressed and down-this-frame flags; false without a state.
bool WasKeyPressedAdapter(const std::string& id);
bool IsKeyDownFrameAdapter(const std::string& id);

#endif  // TREVIK_CORE_KEYS_H
