// The physics module `b2` for scripts: worlds, bodies, fixtures from circle
// and polygon shapes or from definitions, collision filters and revolute
// joints, over Box2D 2.4.
//
// Bodies and fixtures live inside a world, so scripts never hold them
// directly: they hold handles (BodyWrapper, FixtureWrapper). The registries
// below know every handle of every body and fixture; destroying a body or a
// fixture through the module, or collecting its world, clears its handles,
// and a cleared handle used again fails the engine check instead of touching
// freed memory. Everything a script passes on to Box2D is checked first, so a
// script meets a Lua error where Box2D would assert or compute garbage.
#ifndef TREVIK_BOX2D_H
#define TREVIK_BOX2D_H

#include <set>
#include <unordered_map>
#include <vector>

#include <box2d/box2d.h>

struct lua_State;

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

// A script's handle to a fixture; `fixture` is null once it is destroyed.
struct FixtureWrapper {
  explicit FixtureWrapper(b2Fixture* f);
  ~FixtureWrapper();
  FixtureWrapper(const FixtureWrapper&) = delete;
  FixtureWrapper& operator=(const FixtureWrapper&) = delete;
  FixtureWrapper(FixtureWrapper&&) = delete;

  b2Fixture* fixture;
};

// A fixed-length array of vectors, to pass polygon vertices from a script.
class Vec2Array {
 public:
  static constexpr int kMaxCount = 1 << 20;
  // Throws std::invalid_argument for a count below 0 or above kMaxCount.
  explicit Vec2Array(int count);
  // Element i counted from 1; throws std::out_of_range naming i and the length.
  b2Vec2& element(int i);
  int size() const { return static_cast<int>(items_.size()); }
  const b2Vec2* data() const { return items_.data(); }

 private:
  std::vector<b2Vec2> items_;
};

// The world a script makes: Box2D's world with sleeping switched as asked.
// Going away, it clears every handle and position view of its bodies and
// fixtures before Box2D frees them.
class ScriptWorld : public b2World {
 public:
  // Throws std::invalid_argument for a gravity that is not a finite number
  // within the module's range.
  ScriptWorld(const b2Vec2& gravity, bool allow_sleeping);
  ~ScriptWorld();
};

// Which handles refer to which body and fixture (hashed: a handle is made
// and dropped per object, and nothing depends on their order). Invariants: a handle with a
// pointer is in that pointer's set; a key is present only while its set is
// not empty; a body or fixture has at most one handle.
extern std::unordered_map<b2Body*, std::set<BodyWrapper*>> bwrapper_owned;
extern std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>> fwrapper_owned;

// The operations behind the script members. Engine checks stop the program
// on a cleared handle ("body", "bwrap->body", ...); what a script can get
// wrong otherwise throws std::invalid_argument, a Lua error in the script.
BodyWrapper CreateBody(b2World* world, b2BodyDef* def);
void DestroyBody(b2World* world, BodyWrapper* bwrap);
FixtureWrapper CreateFixtureFromDef(BodyWrapper* body, b2FixtureDef* def);
FixtureWrapper CreateFixtureFromShape(BodyWrapper* body, b2Shape* def);
FixtureWrapper CreateFixtureFromShapeDensity(BodyWrapper* body, b2Shape* def, float density);
FixtureWrapper WrapFixture(b2Fixture* newfixt);
void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap);
void RevoluteJointDefInitialize(b2RevoluteJointDef* def, BodyWrapper* a, BodyWrapper* b,
                                const b2Vec2& anchor);
void PolygonShapeSetFromVec2Array(b2PolygonShape* shape, Vec2Array* vertices);

// Registers the module `b2` and sets b2.maxPolygonVertices.
void trevik_box2d_init(lua_State* L);

#endif  // TREVIK_BOX2D_H
