// Fixture handles and their registry.
#include "trevik/b2/Fixture.h"

#include <stdexcept>
#include <string>

#include "trevik/b2/Checks.h"
#include "trevik/core_state.h"
#include "trevik/debug.h"

using b2check::kRange;

// Maps each fixture to every live wrapper that points at it. A fixture with no wrapper has no key
// at all, and WrapFixture relies on that.
std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>>& fwrapper_owned =
    engine()->fixture_handles;

// operator[] creates the fixture's set when its first wrapper is made.
FixtureWrapper::FixtureWrapper(b2Fixture* f) : fixture(f) { fwrapper_owned[fixture].insert(this); }

FixtureWrapper::~FixtureWrapper() {
  // A wrapper whose fixture was cleared by ClearFixtureHandles is already out of the map, so there
  // is nothing to remove.
  if (!fixture) return;
  CHECK(fwrapper_owned[fixture].count(this));
  std::set<FixtureWrapper*>& set = fwrapper_owned[fixture];
  set.erase(this);
  // Erasing the empty set keeps the rule that a key means at least one wrapper.
  if (set.empty()) fwrapper_owned.erase(fixture);
}

// Nulls every wrapper of the fixture so that later LiveFixture calls throw. A fixture with no
// wrappers is left alone.
void ClearFixtureHandles(b2Fixture* fixture) {
  auto it = fwrapper_owned.find(fixture);
  if (it == fwrapper_owned.end()) return;
  for (FixtureWrapper* w : it->second) w->fixture = nullptr;
  fwrapper_owned.erase(it);
}

// The fixture must have no wrapper yet.
FixtureWrapper WrapFixture(b2Fixture* newfixt) {
  CHECK(!fwrapper_owned.count(newfixt), "%d", static_cast<int>(fwrapper_owned[newfixt].size()));
  return FixtureWrapper(newfixt);
}

b2Fixture* LiveFixture(const FixtureWrapper& w) {
  if (!w.fixture)
    throw std::invalid_argument("the fixture is gone (destroyed, or its body or world)");
  return w.fixture;
}

void SetFriction(FixtureWrapper& w, double friction) {
  b2check::Number("friction", friction, 0, kRange);
  LiveFixture(w)->SetFriction(static_cast<float>(friction));
}

void SetRestitution(FixtureWrapper& w, double restitution) {
  b2check::Number("restitution", restitution, 0, kRange);
  LiveFixture(w)->SetRestitution(static_cast<float>(restitution));
}

void SetRestitutionThreshold(FixtureWrapper& w, double threshold) {
  b2check::Number("restitutionthreshold", threshold, 0, kRange);
  LiveFixture(w)->SetRestitutionThreshold(static_cast<float>(threshold));
}

void SetDensity(FixtureWrapper& w, double density) {
  b2check::Number("density", density, 0, kRange);
  LiveFixture(w)->SetDensity(static_cast<float>(density));
}

void SetSensor(FixtureWrapper& w, bool on) { LiveFixture(w)->SetSensor(on); }

void SetFilter(FixtureWrapper& w, const b2Filter& filter) { LiveFixture(w)->SetFilterData(filter); }

bool TestPoint(const FixtureWrapper& w, const b2Vec2& p) {
  b2check::Vec("point", p);
  return LiveFixture(w)->TestPoint(p);
}

namespace {

// Turns the script's 1-based child into Box2D's 0-based index. For a shape with 3 children, child
// 3 gives 2, and child 4 throws "child 4 is outside 1 to 3".
int ChildIndex(const b2Fixture* f, int child) {
  const int count = f->GetShape()->GetChildCount();
  if (child < 1 || child > count)
    throw std::invalid_argument("child " + std::to_string(child) + " is outside 1 to " +
                                std::to_string(count));
  return child - 1;
}

}  // namespace

FixtureHit RayCastFixture(const FixtureWrapper& w, const b2Vec2& p1, const b2Vec2& p2, int child) {
  b2Fixture* f = LiveFixture(w);
  b2check::Vec("p1", p1);
  b2check::Vec("p2", p2);
  // Refuses a ray whose two ends are the same point.
  if (!((p2 - p1).LengthSquared() > 0.0f)) throw std::invalid_argument("the ray has no length");
  b2RayCastInput input;
  input.p1 = p1;
  input.p2 = p2;
  // A fraction of 1 limits hits to the segment from p1 to p2.
  input.maxFraction = 1.0f;
  b2RayCastOutput output;
  FixtureHit hit;
  if (f->RayCast(&output, input, ChildIndex(f, child))) {
    hit.hit = true;
    hit.normal = output.normal;
    hit.fraction = output.fraction;
    // The hit point is rebuilt from the fraction. For example, p1 (0,0), p2 (10,0) and fraction
    // 0.25 give (2.5, 0).
    hit.point = p1 + output.fraction * (p2 - p1);
  }
  return hit;
}

b2AABB GetFixtureAABB(const FixtureWrapper& w, int child) {
  b2Fixture* f = LiveFixture(w);
  // The child is checked first, so a bad child is reported even on a disabled body.
  const int index = ChildIndex(f, child);
  // Box2D keeps the boxes in the broad phase's proxies, which a disabled
  // body does not have.
  if (!f->GetBody()->IsEnabled())
    throw std::invalid_argument("the fixture has no bounding box while its body is disabled");
  return f->GetAABB(index);
}
