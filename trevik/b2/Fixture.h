// Fixtures as scripts hold them: a handle per fixture, cleared when the
// fixture, its body or its world goes, so a stale handle never reaches freed
// memory.
#ifndef TREVIK_B2_FIXTURE_H
#define TREVIK_B2_FIXTURE_H

#include <set>
#include <unordered_map>

#include <box2d/box2d.h>

// A script's handle to a fixture; `fixture` is null once it is destroyed.
struct FixtureWrapper {
  explicit FixtureWrapper(b2Fixture* f);
  ~FixtureWrapper();  // unregisters a live handle; the fixture stays on its body
  FixtureWrapper(const FixtureWrapper&) = delete;
  FixtureWrapper& operator=(const FixtureWrapper&) = delete;
  FixtureWrapper(FixtureWrapper&&) = delete;

  b2Fixture* fixture;
};

// Which handles refer to which fixture. Invariants: a handle with a pointer
// is in that pointer's set; a key is present only while its set is not empty.
extern std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>>& fwrapper_owned;

// Clears every handle of `fixture` (before Box2D frees it).
void ClearFixtureHandles(b2Fixture* fixture);
// A new handle for a fixture that has none; the engine check
// "!fwrapper_owned.count(newfixt)" stops the program otherwise.
FixtureWrapper WrapFixture(b2Fixture* newfixt);

// The fixture behind a handle, or std::invalid_argument when it is gone.
b2Fixture* LiveFixture(const FixtureWrapper& w);

// Material and filtering; each setter checks its value (0 to the module's
// range for friction, restitution, its threshold and density). A new
// density counts once Body:ResetMassData runs.
void SetFriction(FixtureWrapper& w, double friction);
void SetRestitution(FixtureWrapper& w, double restitution);
void SetRestitutionThreshold(FixtureWrapper& w, double threshold);
void SetDensity(FixtureWrapper& w, double density);
void SetSensor(FixtureWrapper& w, bool on);
// Writes the filter back and refilters the fixture's contacts.
void SetFilter(FixtureWrapper& w, const b2Filter& filter);

// Whether the world point lies inside the fixture's shape.
bool TestPoint(const FixtureWrapper& w, const b2Vec2& p);
// Casts the ray p1 -> p2 against the fixture (child `child`, from 1): on a hit
// true, the world point, the normal and the fraction along the ray.
struct FixtureHit {
  bool hit = false;
  b2Vec2 point, normal;
  float fraction = 0.0f;
};
FixtureHit RayCastFixture(const FixtureWrapper& w, const b2Vec2& p1, const b2Vec2& p2, int child);
// The fixture's bounding box for child `child` (from 1), as of the last step.
b2AABB GetFixtureAABB(const FixtureWrapper& w, int child);

#endif  // TREVIK_B2_FIXTURE_H
