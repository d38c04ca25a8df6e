// The world a script makes, and the checked operations behind World's members.
#ifndef TREVIK_B2_WORLD_H
#define TREVIK_B2_WORLD_H

#include <vector>

#include <box2d/box2d.h>

#include "trevik/b2/Body.h"
#include "trevik/b2/Callbacks.h"

namespace bind {
struct Object;
}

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
  static ScriptWorld* Of(const b2Body* body) {
    return static_cast<ScriptWorld*>(const_cast<b2World*>(body->GetWorld()));
  }

  // Locked while Box2D steps and while any script callback of this world may
  // run (contact listener, query, ray cast): nothing may then change the
  // world's structure.
  bool Locked() const { return IsLocked() || busy > 0; }
  // Throws std::invalid_argument "world is locked: <call> ..." when locked.
  void CheckUnlocked(const char* call) const;

  // Installs or removes the contact listener in Box2D (the script's table is
  // kept by the Lua side): without one, a step calls no script code.
  void Listen(bool on);
  bool listening() const { return listening_; }

  // Contact objects handed out by GetContacts: released before anything can
  // destroy the contacts they point to (a step, a destroyed body or fixture,
  // a changed body type or enabled flag) and when the world goes.
  void AddPolled(bind::Object* o);
  void ForgetPolled(bind::Object* o);
  void ReleasePolled();

  ScriptContactListener contacts;
  int busy = 0;        // callback scopes open on this world
  bool noted = false;  // its Lua object is filed where its bodies find it

 private:
  WorldDestructionListener destruction_;
  bool listening_ = false;
  std::vector<bind::Object*> polled_;
};

// The operations behind World's members; engine checks "world", "def" and
// "bwrap->body" stop the program, other faults throw std::invalid_argument.
BodyWrapper CreateBody(ScriptWorld* world, b2BodyDef* def);
// Checks what World:CreateBody takes (BodyDef's numbers, the lock).
void CheckBodyDef(ScriptWorld* world, const b2BodyDef* def);
// The checks of World:Step: numbers, the shortest step, the lock.
void CheckStep(const ScriptWorld& world, double dt, int velocity_iterations,
               int position_iterations);
// The shortest time step taken: Box2D divides by the step, and shorter
// steps make its contact solver overshoot (resting bodies jump) until, below
// about 1e-38 s, the division overflows and the solver asserts.
constexpr double kMinTimeStep = 1e-5;

#endif  // TREVIK_B2_WORLD_H
