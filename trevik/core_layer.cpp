// The scripts' UI layer and the test pattern it may draw.
#include "trevik/core_layer.h"

#include <epoxy/gl.h>
#include <lua.hpp>

#include "trevik/core.h"
#include "trevik/core_lua.h"
#include "trevik/debug.h"
#include "trevik/devmode.h"
#include "trevik/perfbar.h"

template <class Base>
Destroyable<Base>::~Destroyable() {
  // A frame that was never added to `world` keeps its null id and skips the removal.
  if (!world_id_.IsNull()) world->RemoveChildNoDelete(world_id_);
}
// Layer's base needs this destructor, and it is defined only in this file, so the instantiation is
// spelled out here.
template class Destroyable<OrboFrame>;

void draw_test_pattern() {
  // Ten columns (i from -5 to 4) by four rows (j from -2 to 1) of side s; for an 800-pixel-wide
  // screen, s is 40 and the pattern spans 400 by 160.
  int s = phys_screenx / 20;
  int cx = phys_screenx / 2, cy = phys_screeny / 2;
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  for (int i = -5; i <= 4; ++i) {
    for (int j = -2; j <= 1; ++j) {
      // A negative odd sum gives -1, so the test is != 0 rather than == 1.
      if ((i + j) % 2 != 0) glColor3f(1, 0, 0);
      else glColor3f(1, 1, 1);
      int x0 = cx + s * i, x1 = cx + s * (i + 1);
      int y0 = cy + s * j, y1 = cy + s * (j + 1);
      glVertex2i(x0, y0);
      glVertex2i(x1, y0);
      glVertex2i(x1, y1);
      glVertex2i(x0, y1);
    }
  }
  glEnd();
}

void Layer::Render() const {
  PerfStack scope(0.5f, 0, 0);
  ScriptResult result;
  if (!script_broken()) call_entry_point("render", ScriptFailure::kInGame, {}, &result);
  // Checked again because the call itself may have broken the scripts.
  if (script_broken()) {
    draw_error_screen();
    return;
  }
  if (result.type == LUA_TBOOLEAN && result.boolean) draw_test_pattern();
}

void create_uilayer() {
  uilayer = new Layer;
  // The id lets the destructor take the layer out of `world` when delete_uilayer runs.
  uilayer->world_id_ = world->AddChild(uilayer, 0.5f, 0.5f, 0.5f, 0.5f, 0);
}

void delete_uilayer() {
  delete uilayer;
  uilayer = nullptr;
}
