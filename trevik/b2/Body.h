// Bodies as scripts hold them: a handle per body, cleared when the body or
// its world goes, and the checked operations behind Body's members.
#ifndef TREVIK_B2_BODY_H
#define TREVIK_B2_BODY_H

#include <set>
#include <unordered_map>

#include <box2d/box2d.h>

#include "trevik/b2/Fixture.h"

// A script's handle to a body; `body` is null once the body is destroyed.
// Handles are made in place (inside the Lua object) and never move.
struct BodyWrapper {
  explicit BodyWrapper(b2Body* b);
  ~BodyWrapper();  // unregisters a live handle; the body stays in its world
  BodyWrapper(const BodyWrapper&) = delete;
  BodyWrapper& operator=(const BodyWrapper&) = delete;
  BodyWrapper(BodyWrapper&&) = delete;

  // The accessors behind the properties; each checks "body" first.
  const b2Vec2& GetPosition() const;  // the body's origin, inside the body
  float GetAngle() const;             // radians
  b2Vec2 GetLinearVelocity() const;   // a copy, metres per second
  void SetLinearVelocity(const b2Vec2& v);
  float GetAngularVelocity() const;  // radians per second
  void SetAngularVelocity(float w);
  bool IsAwake() const;
  void SetAwake(bool awake);

  b2Body* body;
};

// Which handles refer to which body (hashed: a handle is made and dropped
// per object, and nothing depends on their order). Invariants: a handle with
// a pointer is in that pointer's set; a key is present only while its set is
// not empty; a body has at most one handle.
extern std::unordered_map<b2Body*, std::set<BodyWrapper*>> bwrapper_owned;

// Clears the handles of the body's fixtures, then its own, then releases its
// position views: called before Box2D frees the body.
void ClearBodyHandles(b2Body* body);
// Releases every Body.position view of `body` (kept by the Lua side).
void ReleasePositionViews(const b2Body* body);

// The operations behind Body's members. Engine checks stop the program on a
// cleared handle ("body", "body->body", "bwrap->body", ...); what a script
// can get wrong otherwise throws std::invalid_argument, a Lua error.
FixtureWrapper CreateFixtureFromDef(BodyWrapper* body, b2FixtureDef* def);
FixtureWrapper CreateFixtureFromShape(BodyWrapper* body, b2Shape* def);
FixtureWrapper CreateFixtureFromShapeDensity(BodyWrapper* body, b2Shape* def, float density);
void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap);

#endif  // TREVIK_B2_BODY_H
