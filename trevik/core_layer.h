// The scripts' UI layer: a frame in `world` whose drawing is the scripts'
// "render" entry point. The key events and key names the scripts see are in
// trevik/core_keys.h.
#ifndef TREVIK_CORE_LAYER_H
#define TREVIK_CORE_LAYER_H

#include "Orbo/OrboFrameBase.h"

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

#endif  // TREVIK_CORE_LAYER_H
