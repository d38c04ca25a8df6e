// The world a script makes, and the checked operations behind World's members.
#ifndef TREVIK_B2_WORLD_H
#define TREVIK_B2_WORLD_H

#include <box2d/box2d.h>

#include "trevik/b2/Body.h"

class ScriptWorld;

// The one destruction listener of a world. Box2D calls it for the fixtures
// and joints it destroys on its own (those of a body being destroyed), so
// their handles are cleared before the memory goes.
class WorldDestructionListener : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;
};

// The world a script makes: Box2D's world with sleeping switched as asked.
// Going away, it clears every handle and position view of its bodies,
// fixtures and joints before Box2D frees them.
class ScriptWorld : public b2World {
 public:
  // Throws std::invalid_argument for a gravity that is not a finite number
  // within the module's range.
  ScriptWorld(const b2Vec2& gravity, bool allow_sleeping);
  ~ScriptWorld();

  // The world that owns `body` (every body a script reaches is in a ScriptWorld).
  static ScriptWorld* Of(b2Body* body) { return static_cast<ScriptWorld*>(body->GetWorld()); }

 private:
  WorldDestructionListener destruction_;
};

// The operations behind World's members; engine checks "world", "def" and
// "bwrap->body" stop the program, other faults throw std::invalid_argument.
BodyWrapper CreateBody(ScriptWorld* world, b2BodyDef* def);
void DestroyBody(ScriptWorld* world, BodyWrapper* bwrap);
void Step(ScriptWorld& world, double dt, int velocity_iterations, int position_iterations);

#endif  // TREVIK_B2_WORLD_H
