// Fixture handles and their registry.
#include "trevik/b2/Fixture.h"

#include "trevik/debug.h"

std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>> fwrapper_owned;

FixtureWrapper::FixtureWrapper(b2Fixture* f) : fixture(f) { fwrapper_owned[fixture].insert(this); }

FixtureWrapper::~FixtureWrapper() {
  if (!fixture) return;
  CHECK(fwrapper_owned[fixture].count(this));
  std::set<FixtureWrapper*>& set = fwrapper_owned[fixture];
  set.erase(this);
  if (set.empty()) fwrapper_owned.erase(fixture);
}

void ClearFixtureHandles(b2Fixture* fixture) {
  auto it = fwrapper_owned.find(fixture);
  if (it == fwrapper_owned.end()) return;
  for (FixtureWrapper* w : it->second) w->fixture = nullptr;
  fwrapper_owned.erase(it);
}

FixtureWrapper WrapFixture(b2Fixture* newfixt) {
  CHECK(!fwrapper_owned.count(newfixt), "%d", static_cast<int>(fwrapper_owned[newfixt].size()));
  return FixtureWrapper(newfixt);
}
