// Body handles, their registry, and the checked operations on bodies.
//
// Box2D recomputes a dynamic body's mass when fixtures come and go and
// asserts that its rotational inertia stays positive; the checks here follow
// its arithmetic so a script meets a Lua error first.
#include "trevik/b2/Body.h"

#include <stdexcept>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Shape.h"
#include "trevik/debug.h"

using b2check::kRange;

std::unordered_map<b2Body*, std::set<BodyWrapper*>> bwrapper_owned;

namespace {

// Follows b2Body::ResetMassData over the fixtures the body would have (the
// new one first, as Box2D lists it); float rounding breaks the inertia's
// sign for a small shape far from the body's origin.
bool InertiaStaysPositive(b2Body* body, const b2MassData* added, const b2Fixture* removed) {
  if (body->GetType() != b2_dynamicBody) return true;
  float mass = 0.0f;
  float inertia = 0.0f;
  b2Vec2 centre = b2Vec2_zero;
  auto add = [&](const b2MassData& md) {
    mass += md.mass;
    centre += md.mass * md.center;
    inertia += md.I;
  };
  if (added) add(*added);
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    if (f == removed || f->GetDensity() == 0.0f) continue;
    b2MassData md;
    f->GetMassData(&md);
    add(md);
  }
  if (mass > 0.0f) centre *= 1.0f / mass;
  if (inertia > 0.0f && !body->IsFixedRotation()) {
    inertia -= mass * b2Dot(centre, centre);
    return inertia > 0.0f;
  }
  return true;
}

const char kMassFault[] =
    "the body's rotational inertia would not be positive (a small shape far from the body's "
    "origin)";

void CheckNewFixture(b2Body* body, const b2Shape* shape, double density, double friction) {
  CheckShape(shape);
  b2check::Number("density", density, 0, kRange);
  b2check::Number("friction", friction, 0, kRange);
  if (density > 0) {
    b2MassData md;
    shape->ComputeMass(&md, static_cast<float>(density));
    if (!InertiaStaysPositive(body, &md, nullptr)) throw std::invalid_argument(kMassFault);
  }
}

}  // namespace

BodyWrapper::BodyWrapper(b2Body* b) : body(b) { bwrapper_owned[body].insert(this); }

BodyWrapper::~BodyWrapper() {
  if (!body) return;
  CHECK(bwrapper_owned[body].count(this));
  std::set<BodyWrapper*>& set = bwrapper_owned[body];
  set.erase(this);
  if (set.empty()) bwrapper_owned.erase(body);
}

const b2Vec2& BodyWrapper::GetPosition() const {
  CHECK(body);
  return body->GetPosition();
}

float BodyWrapper::GetAngle() const {
  CHECK(body);
  return body->GetAngle();
}

b2Vec2 BodyWrapper::GetLinearVelocity() const {
  CHECK(body);
  return body->GetLinearVelocity();
}

void BodyWrapper::SetLinearVelocity(const b2Vec2& v) {
  CHECK(body);
  b2check::Vec("linearvelocity", v);
  body->SetLinearVelocity(v);
}

float BodyWrapper::GetAngularVelocity() const {
  CHECK(body);
  return body->GetAngularVelocity();
}

void BodyWrapper::SetAngularVelocity(float w) {
  CHECK(body);
  b2check::Number("angularvelocity", w, -kRange, kRange);
  body->SetAngularVelocity(w);
}

bool BodyWrapper::IsAwake() const {
  CHECK(body);
  return body->IsAwake();
}

void BodyWrapper::SetAwake(bool awake) {
  CHECK(body);
  body->SetAwake(awake);
}

void ClearBodyHandles(b2Body* body) {
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ClearFixtureHandles(f);
  auto it = bwrapper_owned.find(body);
  if (it != bwrapper_owned.end()) {
    for (BodyWrapper* w : it->second) w->body = nullptr;
    bwrapper_owned.erase(it);
  }
  ReleasePositionViews(body);
}

FixtureWrapper CreateFixtureFromDef(BodyWrapper* body, b2FixtureDef* def) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  if (!def->shape) throw std::invalid_argument("FixtureDef.shape is not set");
  CheckNewFixture(body->body, def->shape, def->density, def->friction);
  return WrapFixture(body->body->CreateFixture(def));
}

FixtureWrapper CreateFixtureFromShape(BodyWrapper* body, b2Shape* def) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  CheckNewFixture(body->body, def, 0, 0.2);
  return WrapFixture(body->body->CreateFixture(def, 0.0f));
}

FixtureWrapper CreateFixtureFromShapeDensity(BodyWrapper* body, b2Shape* def, float density) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  CheckNewFixture(body->body, def, density, 0.2);
  return WrapFixture(body->body->CreateFixture(def, density));
}

void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap) {
  CHECK(bwrap->body);
  CHECK(fwrap->fixture);
  b2Fixture* fixture = fwrap->fixture;
  if (fixture->GetBody() != bwrap->body)
    throw std::invalid_argument("the fixture belongs to another body");
  if (!InertiaStaysPositive(bwrap->body, nullptr, fixture)) throw std::invalid_argument(kMassFault);
  ClearFixtureHandles(fixture);
  bwrap->body->DestroyFixture(fixture);
}
