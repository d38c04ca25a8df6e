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
extern std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>> fwrapper_owned;

// Clears every handle of `fixture` (before Box2D frees it).
void ClearFixtureHandles(b2Fixture* fixture);
// A new handle for a fixture that has none; the engine check
// "!fwrapper_owned.count(newfixt)" stops the program otherwise.
FixtureWrapper WrapFixture(b2Fixture* newfixt);

#endif  // TREVIK_B2_FIXTURE_H
