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
extern std::unordered_map<b2Body*, std::set<BodyWrapper*>>& bwrapper_owned;

// Clears the handles of the body's fixtures, then its own, then releases its
// position views: called before Box2D frees the body.
void ClearBodyHandles(b2Body* body);
// Clears the body's own handles and views only (its fixtures' went through
// the world's destruction listener); `body` is used as a key, never read.
void ClearBodyOwnHandles(const b2Body* body);
// Releases every Body.position view of `body` (kept by the Lua side).
void ReleasePositionViews(const b2Body* body);

// The operations behind Body's members. Engine checks stop the program on a
// cleared handle ("body", "body->body", "bwrap->body", ...); what a script
// can get wrong otherwise throws std::invalid_argument, a Lua error.
// The three forms of Body:CreateFixture; each returns the new fixture, which
// has no handle yet.
b2Fixture* CreateFixtureFromDef(BodyWrapper* body, b2FixtureDef* def);
b2Fixture* CreateFixtureFromShape(BodyWrapper* body, b2Shape* def);
b2Fixture* CreateFixtureFromShapeDensity(BodyWrapper* body, b2Shape* def, float density);
void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap);
// Body:DestroyFixture's checks; returns the fixture to destroy.
b2Fixture* CheckDestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap);

// The body behind a handle, or std::invalid_argument when it is gone. The
// members added after the first set refuse a cleared handle this way (a Lua
// error) instead of through the engine check.
b2Body* LiveBody(const BodyWrapper& w);

// Forces, impulses and moves. Points and vectors are in world coordinates
// (metres, newtons, newton-seconds); `wake` wakes a sleeping body first.
void ApplyForce(BodyWrapper& w, const b2Vec2& force, const b2Vec2& point, bool wake);
void ApplyForceToCenter(BodyWrapper& w, const b2Vec2& force, bool wake);
void ApplyTorque(BodyWrapper& w, double torque, bool wake);
void ApplyLinearImpulse(BodyWrapper& w, const b2Vec2& impulse, const b2Vec2& point, bool wake);
void ApplyLinearImpulseToCenter(BodyWrapper& w, const b2Vec2& impulse, bool wake);
void ApplyAngularImpulse(BodyWrapper& w, double impulse, bool wake);
// Refused while the world is locked.
void SetTransform(BodyWrapper& w, const b2Vec2& position, double angle);
// Recomputes mass, centre and inertia from the fixtures' densities.
void ResetMassData(BodyWrapper& w);

// Coordinate changes between the body's frame and the world's.
b2Vec2 GetWorldPoint(const BodyWrapper& w, const b2Vec2& local);
b2Vec2 GetLocalPoint(const BodyWrapper& w, const b2Vec2& world);
b2Vec2 GetWorldVector(const BodyWrapper& w, const b2Vec2& local);
b2Vec2 GetLocalVector(const BodyWrapper& w, const b2Vec2& world);
b2Vec2 GetLinearVelocityFromWorldPoint(const BodyWrapper& w, const b2Vec2& world);
b2Vec2 GetLinearVelocityFromLocalPoint(const BodyWrapper& w, const b2Vec2& local);

// Properties: getters read the live body; setters check their value.
// Body.type's checks: a type 0 to 2, the lock, a dynamic body's inertia.
void CheckBodyType(BodyWrapper& w, double type);
void SetBullet(BodyWrapper& w, bool on);
void SetFixedRotation(BodyWrapper& w, bool on);  // refused while locked
void SetGravityScale(BodyWrapper& w, double scale);
void SetLinearDamping(BodyWrapper& w, double damping);
void SetAngularDamping(BodyWrapper& w, double damping);
void SetSleepingAllowed(BodyWrapper& w, bool on);

#endif  // TREVIK_B2_BODY_H
