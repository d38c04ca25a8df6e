// The scripts' UI layer and the key events and key names they see.
//
// The UI layer is a frame in `world` whose drawing is the scripts' "render"
// entry point; KeyList turns key events into calls of "UI_Key" with plain
// key and event names; adapt reads the same names the other way for the
// scripts' key polling.
#ifndef TREVIK_CORE_LAYER_H
#define TREVIK_CORE_LAYER_H

#include <string>

#include "Orbo/Input.h"
#include "Orbo/OrboFrameBase.h"
#include "Orbo/OrboKey.h"

// A frame placed in `world` that removes itself from `world` (without being
// deleted by it) when destroyed.
template <class Base>
class Destroyable : public Base {
 public:
  ~Destroyable() override;
  ListId world_id_;  // this frame's id as a child of `world`; null when none
};

// The scripts' render layer: Render calls "render" and draws the test
// pattern when it returns true.
class Layer : public Destroyable<OrboFrame> {
 public:
  ~Layer() override {}
  void Render() const override;
};

// The one UI layer; null while no Lua state runs.
extern Layer*& uilayer;  // in the engine state (trevik/core_state.h)

// Creates uilayer in `world` at relative position and justification
// (0.5, 0.5), depth 0.
void create_uilayer();
// Deletes uilayer, if there is one.
void delete_uilayer();

// Draws the 40 red and white squares of the test pattern around the middle
// of the requested screen, in the current projection.
void draw_test_pattern();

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

#endif  // TREVIK_CORE_LAYER_H
