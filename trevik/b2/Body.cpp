// Body handles, their registry, and the checked operations on bodies.
//
// Box2D recomputes a dynamic body's mass when fixtures come and go and
// asserts that its rotational inertia stays positive; the checks here follow
// its arithmetic so a script meets a Lua error first.
#include "trevik/b2/Body.h"

#include <stdexcept>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Shape.h"
#include "trevik/b2/World.h"
#include "trevik/core_state.h"
#include "trevik/debug.h"

using b2check::kRange;

// A reference to the engine's body_handles map, bound during static initialisation; every handle
// below registers and unregisters through it.
std::unordered_map<b2Body*, std::set<BodyWrapper*>>& bwrapper_owned = engine()->body_handles;

namespace {

// Follows b2Body::ResetMassData over the fixtures the body would have (the
// new one first, as Box2D lists it); float rounding breaks the inertia's
// sign for a small shape far from the body's origin.
bool InertiaStaysPositive(b2Body* body, const b2MassData* added, const b2Fixture* removed,
                          bool as_dynamic = false, bool as_rotating = false) {
  // Box2D gives only dynamic bodies mass and inertia, so other bodies pass unless as_dynamic asks
  // for a test as if the body were dynamic.
  if (body->GetType() != b2_dynamicBody && !as_dynamic) return true;
  float mass = 0.0f;
  float inertia = 0.0f;
  b2Vec2 centre = b2Vec2_zero;
  // Sums mass, the mass-weighted centre and the inertia about the body's origin, in the same float
  // order Box2D uses.
  auto add = [&](const b2MassData& md) {
    mass += md.mass;
    centre += md.mass * md.center;
    inertia += md.I;
  };
  // The new fixture goes first because Box2D puts it at the head of the fixture list, and float
  // sums depend on their order.
  if (added) add(*added);
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    // Skips the fixture being removed and any zero-density fixture, as Box2D's own sum does.
    if (f == removed || f->GetDensity() == 0.0f) continue;
    b2MassData md;
    f->GetMassData(&md);
    add(md);
  }
  if (mass > 0.0f) centre *= 1.0f / mass;
  // Shifts the inertia to the centre of mass. Worked case: a circle of radius 0.001 at (1000, 0)
  // with density 1 has I = m(5e-7 + 1e6), but in float 1e6 + 5e-7 is 1e6, so subtracting m·1e6
  // leaves 0 and the fixture is refused.
  if (inertia > 0.0f && (as_rotating || !body->IsFixedRotation())) {
    inertia -= mass * b2Dot(centre, centre);
    return inertia > 0.0f;
  }
  // With no inertia, or fixed rotation, Box2D does not make this subtraction or assert on it.
  return true;
}

const char kMassFault[] =
    "the body's rotational inertia would not be positive (a small shape far from the body's "
    "origin)";

// Checks the lock, the shape, and density and friction for range; only a positive density adds
// mass, so only then is the inertia test run on the would-be fixture list.
void CheckNewFixture(b2Body* body, const b2Shape* shape, double density, double friction) {
  ScriptWorld::Of(body)->CheckUnlocked("Body:CreateFixture");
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

// Registers this handle under its body so ClearBodyOwnHandles can null it when the body goes.
BodyWrapper::BodyWrapper(b2Body* b) : body(b) { bwrapper_owned[body].insert(this); }

// A cleared handle is no longer registered, so it returns at once; a live one is removed, and an
// empty set is erased to keep the map's key invariant.
BodyWrapper::~BodyWrapper() {
  if (!body) return;
  CHECK(bwrapper_owned[body].count(this));
  std::set<BodyWrapper*>& set = bwrapper_owned[body];
  set.erase(this);
  if (set.empty()) bwrapper_owned.erase(body);
}

const b2Vec2& BodyWrapper::GetPosition() const {
  // SCRIPT_CHECK stops the program on a cleared handle rather than raising a Lua error as LiveBody
  // does.
  SCRIPT_CHECK(body);
  return body->GetPosition();
}

float BodyWrapper::GetAngle() const {
  SCRIPT_CHECK(body);
  return body->GetAngle();
}

b2Vec2 BodyWrapper::GetLinearVelocity() const {
  SCRIPT_CHECK(body);
  return body->GetLinearVelocity();
}

void BodyWrapper::SetLinearVelocity(const b2Vec2& v) {
  SCRIPT_CHECK(body);
  b2check::Vec("linearvelocity", v);
  body->SetLinearVelocity(v);
}

float BodyWrapper::GetAngularVelocity() const {
  SCRIPT_CHECK(body);
  return body->GetAngularVelocity();
}

void BodyWrapper::SetAngularVelocity(float w) {
  SCRIPT_CHECK(body);
  b2check::Number("angularvelocity", w, -kRange, kRange);
  body->SetAngularVelocity(w);
}

bool BodyWrapper::IsAwake() const {
  SCRIPT_CHECK(body);
  return body->IsAwake();
}

void BodyWrapper::SetAwake(bool awake) {
  SCRIPT_CHECK(body);
  body->SetAwake(awake);
}

void ClearBodyHandles(b2Body* body) {
  // Fixture handles are cleared first, while the body's fixture list can still be walked.
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ClearFixtureHandles(f);
  ClearBodyOwnHandles(body);
}

void ClearBodyOwnHandles(const b2Body* body) {
  // The const_cast only makes the key type match for the lookup.
  auto it = bwrapper_owned.find(const_cast<b2Body*>(body));
  if (it != bwrapper_owned.end()) {
    // Nulling each handle makes any later use fail its check instead of reaching freed memory.
    for (BodyWrapper* w : it->second) w->body = nullptr;
    bwrapper_owned.erase(it);
  }
  ReleasePositionViews(body);
}

b2Fixture* CreateFixtureFromDef(BodyWrapper* body, b2FixtureDef* def) {
  SCRIPT_CHECK(body);
  SCRIPT_CHECK(def);
  SCRIPT_CHECK(body->body);
  // The shape must exist before CheckNewFixture reads it.
  if (!def->shape) throw std::invalid_argument("FixtureDef.shape is not set");
  b2check::Number("FixtureDef.restitution", def->restitution, 0, kRange);
  b2check::Number("FixtureDef.restitutionThreshold", def->restitutionThreshold, 0, kRange);
  CheckNewFixture(body->body, def->shape, def->density, def->friction);
  return body->body->CreateFixture(def);
}

b2Fixture* CreateFixtureFromShape(BodyWrapper* body, b2Shape* def) {
  SCRIPT_CHECK(body);
  SCRIPT_CHECK(def);
  SCRIPT_CHECK(body->body);
  // Checks density 0, which skips the mass test, and friction 0.2.
  CheckNewFixture(body->body, def, 0, 0.2);
  return body->body->CreateFixture(def, 0.0f);
}

b2Fixture* CreateFixtureFromShapeDensity(BodyWrapper* body, b2Shape* def, float density) {
  SCRIPT_CHECK(body);
  SCRIPT_CHECK(def);
  SCRIPT_CHECK(body->body);
  CheckNewFixture(body->body, def, density, 0.2);
  return body->body->CreateFixture(def, density);
}

// Checks the handles, that the fixture is the body's own, the lock, and then the inertia without
// this fixture, in that order.
b2Fixture* CheckDestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap) {
  SCRIPT_CHECK(bwrap->body);
  SCRIPT_CHECK(fwrap->fixture);
  b2Fixture* fixture = fwrap->fixture;
  if (fixture->GetBody() != bwrap->body)
    throw std::invalid_argument("the fixture belongs to another body");
  ScriptWorld::Of(bwrap->body)->CheckUnlocked("Body:DestroyFixture");
  if (!InertiaStaysPositive(bwrap->body, nullptr, fixture)) throw std::invalid_argument(kMassFault);
  return fixture;
}

void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap) {
  b2Fixture* fixture = CheckDestroyFixture(bwrap, fwrap);
  bwrap->body->DestroyFixture(fixture);
  ClearFixtureHandles(fixture);
}

b2Body* LiveBody(const BodyWrapper& w) {
  if (!w.body) throw std::invalid_argument("the body is gone (destroyed, or its world collected)");
  return w.body;
}

namespace {

// Checks the double against the range before narrowing, so a value beyond float's range is refused
// instead of turning into infinity.
float Scalar(const char* what, double v, double lo = -kRange, double hi = kRange) {
  b2check::Number(what, v, lo, hi);
  return static_cast<float>(v);
}

const b2Vec2& Vector(const char* what, const b2Vec2& v) {
  b2check::Vec(what, v);
  return v;
}

}  // namespace

void ApplyForce(BodyWrapper& w, const b2Vec2& force, const b2Vec2& point, bool wake) {
  LiveBody(w)->ApplyForce(Vector("force", force), Vector("point", point), wake);
}

void ApplyForceToCenter(BodyWrapper& w, const b2Vec2& force, bool wake) {
  LiveBody(w)->ApplyForceToCenter(Vector("force", force), wake);
}

void ApplyTorque(BodyWrapper& w, double torque, bool wake) {
  LiveBody(w)->ApplyTorque(Scalar("torque", torque), wake);
}

void ApplyLinearImpulse(BodyWrapper& w, const b2Vec2& impulse, const b2Vec2& point, bool wake) {
  LiveBody(w)->ApplyLinearImpulse(Vector("impulse", impulse), Vector("point", point), wake);
}

void ApplyLinearImpulseToCenter(BodyWrapper& w, const b2Vec2& impulse, bool wake) {
  LiveBody(w)->ApplyLinearImpulseToCenter(Vector("impulse", impulse), wake);
}

void ApplyAngularImpulse(BodyWrapper& w, double impulse, bool wake) {
  LiveBody(w)->ApplyAngularImpulse(Scalar("impulse", impulse), wake);
}

void SetTransform(BodyWrapper& w, const b2Vec2& position, double angle) {
  b2Body* body = LiveBody(w);
  // The lock is checked before the position and angle are checked.
  ScriptWorld::Of(body)->CheckUnlocked("Body:SetTransform");
  body->SetTransform(Vector("position", position), Scalar("angle", angle));
}

void ResetMassData(BodyWrapper& w) {
  b2Body* body = LiveBody(w);
  ScriptWorld::Of(body)->CheckUnlocked("Body:ResetMassData");
  // Tests the current fixtures as Box2D is about to sum them.
  if (!InertiaStaysPositive(body, nullptr, nullptr)) throw std::invalid_argument(kMassFault);
  body->ResetMassData();
}

b2Vec2 GetWorldPoint(const BodyWrapper& w, const b2Vec2& local) {
  return LiveBody(w)->GetWorldPoint(Vector("point", local));
}

b2Vec2 GetLocalPoint(const BodyWrapper& w, const b2Vec2& world) {
  return LiveBody(w)->GetLocalPoint(Vector("point", world));
}

b2Vec2 GetWorldVector(const BodyWrapper& w, const b2Vec2& local) {
  return LiveBody(w)->GetWorldVector(Vector("vector", local));
}

b2Vec2 GetLocalVector(const BodyWrapper& w, const b2Vec2& world) {
  return LiveBody(w)->GetLocalVector(Vector("vector", world));
}

b2Vec2 GetLinearVelocityFromWorldPoint(const BodyWrapper& w, const b2Vec2& world) {
  return LiveBody(w)->GetLinearVelocityFromWorldPoint(Vector("point", world));
}

b2Vec2 GetLinearVelocityFromLocalPoint(const BodyWrapper& w, const b2Vec2& local) {
  return LiveBody(w)->GetLinearVelocityFromLocalPoint(Vector("point", local));
}

void CheckBodyType(BodyWrapper& w, double type) {
  b2Body* body = LiveBody(w);
  // The range check allows 1.5, so a second check demands a whole number.
  b2check::Number("type", type, b2_staticBody, b2_dynamicBody);
  if (type != static_cast<int>(type)) throw std::invalid_argument("type is 0, 1 or 2");
  ScriptWorld::Of(body)->CheckUnlocked("Body.type");
  // Only a change to dynamic can bring in inertia, and as_dynamic tests the body as dynamic before
  // its type changes.
  if (type == b2_dynamicBody && !InertiaStaysPositive(body, nullptr, nullptr, true))
    throw std::invalid_argument(kMassFault);
}

void SetBullet(BodyWrapper& w, bool on) { LiveBody(w)->SetBullet(on); }

void SetFixedRotation(BodyWrapper& w, bool on) {
  b2Body* body = LiveBody(w);
  ScriptWorld::Of(body)->CheckUnlocked("Body.fixedrotation");
  // Freeing rotation brings the inertia subtraction back, so as_rotating tests as if the body
  // already rotated; fixing rotation needs no test.
  if (!on && !InertiaStaysPositive(body, nullptr, nullptr, false, true))
    throw std::invalid_argument(kMassFault);
  body->SetFixedRotation(on);
}

void SetGravityScale(BodyWrapper& w, double scale) {
  LiveBody(w)->SetGravityScale(Scalar("gravityscale", scale));
}

void SetLinearDamping(BodyWrapper& w, double damping) {
  // Damping must be non-negative, while gravity scale may be any value within ±kRange.
  LiveBody(w)->SetLinearDamping(Scalar("lineardamping", damping, 0, kRange));
}

void SetAngularDamping(BodyWrapper& w, double damping) {
  LiveBody(w)->SetAngularDamping(Scalar("angulardamping", damping, 0, kRange));
}

void SetSleepingAllowed(BodyWrapper& w, bool on) { LiveBody(w)->SetSleepingAllowed(on); }
