// The engine core's state in one place: what the start-up, the main loop, the
// UI layer and the performance bar remember between calls. The names the
// scripts' contract and the rest of the engine use (phys_screenx, screen_width,
// world, exiting, uilayer, perfbar_enabled, L, last_preserved_token, sounds,
// ss, bwrapper_owned, fwrapper_owned, jwrapper_owned) are references into it.
//
// State kept elsewhere, with its owner: the script host's record of a failed
// call (trevik/core_lua.cpp), the deferred-destruction queue
// (trevik/core_deferred.h), the gl module's state (trevik/lgl.cpp), the flags
// (trevik/args.h) and the failure path's (trevik/debug.cpp).
#ifndef TREVIK_CORE_STATE_H
#define TREVIK_CORE_STATE_H

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Orbo/Sound.h"

class Layer;
class TableauFrame;
struct lua_State;
class b2Body;
class b2Fixture;
class b2Joint;
struct BodyWrapper;
struct FixtureWrapper;
struct JointWrapper;
namespace bind {
struct Object;
}

struct EngineState {
  // The requested screen size, set by trevik_init (not the window's size).
  int screen_x = 0;
  int screen_y = 0;
  // The window's current size as the scripts read it (screen_width,
  // screen_height; see trevik/core.h).
  int window_width = 0;
  int window_height = 0;
  // The engine's root frame: holds the performance bar and the UI layer.
  TableauFrame* world = nullptr;
  // Set by TriggerExit; the main loop ends after the current pass.
  bool exiting = false;
  // The scripts' UI layer; null while no Lua state runs.
  Layer* uilayer = nullptr;
  // Whether the performance bar is drawn ("Perfbar_Set").
  bool perfbar_enabled = false;
  // The one Lua state (L); null between luashutdown and the next luainit.
  lua_State* lua = nullptr;
  // The state string the scripts handed over at the last meltdown
  // (last_preserved_token); survives reloads.
  std::string preserved_token;
  // The sound cache by name and volume step, and the one-shot sources not
  // yet swept (sounds and ss; see trevik/core_sound.h).
  std::map<std::pair<std::string, float>, SoundSample*> sounds;
  std::vector<SoundSource> one_shots;
  // The physics module's registries (trevik/b2/): the script handles on each
  // Box2D body, fixture and joint, cleared when Box2D destroys what they
  // name (bwrapper_owned, fwrapper_owned, jwrapper_owned), and the
  // Body.position views of each body, cut loose when it goes.
  std::unordered_map<b2Body*, std::set<BodyWrapper*>> body_handles;
  std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>> fixture_handles;
  std::unordered_map<b2Joint*, std::set<JointWrapper*>> joint_handles;
  std::unordered_map<const b2Body*, std::vector<bind::Object*>> position_views;
};

// The one engine state, reached like window(). Never destroyed: frames and
// finalizers may still read it while the process exits.
EngineState* engine();

#endif  // TREVIK_CORE_STATE_H
