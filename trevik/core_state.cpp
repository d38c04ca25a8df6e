// The engine core's state and the long-standing names that reach it.
#include "trevik/core_state.h"

#include "trevik/core.h"
#include "trevik/core_layer.h"
#include "trevik/core_lua.h"
#include "trevik/core_sound.h"
#include "trevik/perfbar.h"

// Built on the first call, so a static initializer in another file that calls engine() gets the
// state even before this file's own initializers have run.
EngineState* engine() {
  static EngineState* const state = new EngineState;
  return state;
}

// Each name is bound once, at static initialization, to a member of the one state, so writing
// through a name or through engine() changes the same field.
int& phys_screenx = engine()->screen_x;
int& phys_screeny = engine()->screen_y;
int& screen_width = engine()->window_width;
int& screen_height = engine()->window_height;
TableauFrame*& world = engine()->world;
bool& exiting = engine()->exiting;
Layer*& uilayer = engine()->uilayer;
bool& perfbar_enabled = engine()->perfbar_enabled;
lua_State*& L = engine()->lua;
std::string& last_preserved_token = engine()->preserved_token;
std::map<std::pair<std::string, float>, SoundSample*>& sounds = engine()->sounds;
std::vector<SoundSource>& ss = engine()->one_shots;
