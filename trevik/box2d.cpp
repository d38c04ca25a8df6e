// The physics module `b2`: the handle registries, the operations behind the
// script members, and their registration through the binding layer.
//
// Box2D 2.4 asserts on misuse (the Debian library keeps its assertions), so
// every value a script hands on is checked here first: numbers are finite
// and within kRange, iteration counts within 0 to 1,000, polygons are what
// Box2D keeps as polygons, bodies and fixtures belong where they are used,
// and a body's mass stays one Box2D accepts. Failing any of these is a Lua
// error (an exception the binding turns into one).
#include "trevik/box2d.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <lua.hpp>

#include "trevik/bind.h"
#include "trevik/box2d_draw.h"
#include "trevik/box2d_joints.h"
#include "trevik/debug.h"

// Registry of the script handles of each Box2D body. The BodyWrapper constructor adds a handle and
// its destructor removes it. ClearBodyHandles sets every listed handle's body to null and drops
// the entry, so a later use of such a handle fails the CHECK in its methods. An entry is erased
// once its set is empty, so a key exists only while handles of that body are listed.
std::unordered_map<b2Body*, std::set<BodyWrapper*>> bwrapper_owned;
// Registry of the script handles of each fixture, kept the same way. It is emptied by
// ClearFixtureHandles when the fixture is destroyed or its body's handles are cleared.
std::unordered_map<b2Fixture*, std::set<FixtureWrapper*>> fwrapper_owned;

namespace {

// The largest magnitude of a length, position, speed, density, friction or
// time step handed to Box2D: far beyond any game's scale, yet small enough
// that Box2D's float arithmetic on it (areas, inertias, a step's motion)
// stays finite.
constexpr double kRange = 1e9;
// Upper bound on both iteration counts Step passes on. The lower bound is 0.
constexpr int kMaxIterations = 1000;

// Formats a number for error messages with the stream's defaults, six significant digits. For
// example, kRange prints as "1e+09".
std::string NumberText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Accepts v only when it is finite and lo <= v <= hi, both ends included; NaN and infinities
// always throw. For example, CheckNumber("density", -1, 0, kRange) throws "density must be a
// number from 0 to 1e+09, got -1".
void CheckNumber(const char* what, double v, double lo, double hi) {
  if (std::isfinite(v) && v >= lo && v <= hi) return;
  throw std::invalid_argument(std::string(what) + " must be a number from " + NumberText(lo) +
                              " to " + NumberText(hi) + ", got " + NumberText(v));
}

// Tests each float coordinate separately, widened to double, for finiteness and a magnitude of at
// most kRange. The message shows both coordinates even when only one fails.
void CheckVec(const char* what, const b2Vec2& v) {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kRange &&
      std::fabs(v.y) <= kRange)
    return;
  throw std::invalid_argument(std::string(what) + " must have finite coordinates within " +
                              NumberText(kRange) + ", got (" + NumberText(v.x) + ", " +
                              NumberText(v.y) + ")");
}

// The pointer as the stream prints it, used in the ToString texts.
std::string Address(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

// Builds "<tag><address>]". The tag is a non-type template parameter, so it must be a char array
// with linkage, such as the k...Tag arrays below, rather than a string literal.
template <const char* kTag, class T>
std::string Tagged(const T& object) {
  return std::string(kTag) + Address(&object) + "]";
}

// ---- Position views -----------------------------------------------------------

// Body.position hands out references into the body. Each is listed under its
// body, so that the body's end releases them all; a view collected first
// leaves the list.
struct ViewSlot {
  // The body whose position the view points into; it is also the key of the view's list in views.
  const b2Body* body;
  size_t index;  // its place in views[body]
};
// Each body's live position views, in no particular order. Because order does not matter,
// ForgetView can remove a view in constant time by moving the last entry into its place.
std::unordered_map<const b2Body*, std::vector<bind::Object*>> views;

// Release callback of a position view. It fills the leaving view's slot with the last view,
// updates that view's stored index, then pops. For example, with [A, B, C] and B leaving from
// index 1, C moves to index 1, C's index becomes 1, and the list is [A, C]. When the leaving view
// is the last entry, it is copied onto itself and popped. The callback does nothing when the
// body's list is already gone.
void ForgetView(bind::Object* o) noexcept {
  ViewSlot* slot = bind::Extra<ViewSlot>(o);
  auto it = views.find(slot->body);
  if (it == views.end()) return;
  std::vector<bind::Object*>& list = it->second;
  bind::Object* last = list.back();
  list[slot->index] = last;
  bind::Extra<ViewSlot>(last)->index = slot->index;
  list.pop_back();
  // Erasing the empty list keeps keys only for bodies that still have views.
  if (list.empty()) views.erase(it);
}

// Runs when a body's handles are cleared: hands each of the body's views to bind::Release, then
// drops the body's whole list.
void ReleaseViews(const b2Body* body) {
  auto it = views.find(body);
  if (it == views.end()) return;
  for (bind::Object* o : it->second) bind::Release(o);
  views.erase(it);
}

// Only PositionView pushes references whose release callback is ForgetView, so that callback marks
// a userdata as a position view. Any other value, or a non-userdata, gives false.
bool IsPositionView(lua_State* L, int idx) {
  const bind::Object* o = static_cast<const bind::Object*>(lua_touserdata(L, idx));
  return o && o->release == &ForgetView;
}

// Called by the Vec2 setters and Normalize, where stack index 1 is the Vec2 being changed. A view
// at that index points into the body's own position, so a write through it is refused.
void RefuseViewWrite(lua_State* L) {
  if (IsPositionView(L, 1)) throw std::invalid_argument("Body.position is a read-only view");
}

// ---- Clearing handles -----------------------------------------------------------

void ClearFixtureHandles(b2Fixture* fixture) {
  // Sets each handle of the fixture to null and drops its entry. It does nothing when the fixture
  // has no handles.
  auto it = fwrapper_owned.find(fixture);
  if (it == fwrapper_owned.end()) return;
  for (FixtureWrapper* w : it->second) w->fixture = nullptr;
  fwrapper_owned.erase(it);
}

// The body's fixtures' handles, then its own, then its position views.
void ClearBodyHandles(b2Body* body) {
  // The fixtures are cleared first, while the body and its fixture list still exist; nothing here
  // destroys the body.
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ClearFixtureHandles(f);
  auto it = bwrapper_owned.find(body);
  if (it != bwrapper_owned.end()) {
    for (BodyWrapper* w : it->second) w->body = nullptr;
    bwrapper_owned.erase(it);
  }
  // The views go last: they point into the body, which its caller destroys, or the world frees,
  // next.
  ReleaseViews(body);
}

// ---- What Box2D accepts ---------------------------------------------------------

// The area Box2D computes for a polygon (b2PolygonShape's centroid and mass),
// in the same float steps, so the same polygons pass.
float PolygonArea(const b2Vec2* vs, int count) {
  // Sums the signed areas of triangles fanned out from the first vertex, so counter-clockwise
  // order gives a positive area and clockwise a negative one. For the square (0,0), (1,0), (1,1),
  // (0,1), the four terms are 0, 0.5, 0.5 and 0, giving 1. The caller must pass at least one
  // vertex.
  float area = 0.0f;
  const b2Vec2 s = vs[0];
  for (int i = 0; i < count; ++i) {
    const b2Vec2 e1 = vs[i] - s;
    const b2Vec2 e2 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area;
}

// Why Box2D would not keep these vertices as a polygon, or null when it
// would. It welds vertices closer than half the linear slop, wraps the rest
// in a convex hull and asserts unless three or more remain, every edge has
// length and the area exceeds its epsilon: the same steps decide here.
const char* PolygonFault(const b2Vec2* vertices, int count) {
  // Holds at most b2_maxPolygonVertices points. The only caller has already limited count to that.
  b2Vec2 ps[b2_maxPolygonVertices];
  int n = 0;
  // Squared, so it compares directly with squared distances and no square root is taken.
  const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  // Keeps a vertex only if it lies at least half the slop from every vertex already kept; of two
  // close vertices, the earlier one stays. This is quadratic in count, which is at most
  // b2_maxPolygonVertices.
  for (int i = 0; i < count; ++i) {
    bool unique = true;
    for (int j = 0; j < n; ++j) {
      if (b2DistanceSquared(vertices[i], ps[j]) < weld) {
        unique = false;
        break;
      }
    }
    if (unique) ps[n++] = vertices[i];
  }
  if (n < 3) return "fewer than 3 vertices stay apart by half the linear slop (0.0025)";

  // The hull walk starts at the rightmost point, with the lowest y breaking ties; that point is
  // always on the hull.
  int i0 = 0;
  float x0 = ps[0].x;
  for (int i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int hull[b2_maxPolygonVertices];
  int m = 0;
  int ih = i0;
  // Gift wrapping: from the current hull point, pick the point with no other point to its right (a
  // negative cross product replaces the candidate), taking the farther one when two are collinear.
  // The walk stops when it returns to i0, and the m >= n guard ends it if float rounding keeps it
  // from closing.
  for (;;) {
    if (m >= n) return "the vertices do not form a convex hull";
    hull[m] = ih;
    int ie = 0;
    for (int j = 1; j < n; ++j) {
      // ie starts at 0; if point 0 is the current hull point, the next index becomes the first
      // candidate instead.
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  // A walk that closes after one or two points means every point lies on one line.
  if (m < 3) return "the vertices are collinear";

  // The hull in walk order. Every other point is left of each chosen edge, so the order is
  // counter-clockwise and a proper polygon gets a positive area from PolygonArea.
  b2Vec2 hulled[b2_maxPolygonVertices];
  for (int i = 0; i < m; ++i) hulled[i] = ps[hull[i]];
  // Every edge is checked, including the closing edge from the last vertex back to the first. The
  // negated comparison also fails on NaN.
  for (int i = 0; i < m; ++i) {
    const b2Vec2 edge = hulled[i + 1 < m ? i + 1 : 0] - hulled[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return "an edge has no length";
  }
  if (!(PolygonArea(hulled, m) > b2_epsilon)) return "the polygon has no area";
  return nullptr;
}

// Runs before a shape becomes a fixture. A circle needs a radius from 0 to kRange and a bounded
// centre. A polygon needs at least 3 vertices, which only a successful Set or SetAsBox leaves
// behind. Every other shape type is refused.
void CheckShape(const b2Shape* shape) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const b2CircleShape* c = static_cast<const b2CircleShape*>(shape);
      CheckNumber("CircleShape.m_radius", c->m_radius, 0, kRange);
      CheckVec("CircleShape.m_p", c->m_p);
      return;
    }
    case b2Shape::e_polygon:
      if (static_cast<const b2PolygonShape*>(shape)->m_count < 3)
        throw std::invalid_argument("the PolygonShape has no vertices yet (SetAsBox or Set)");
      return;
    default:
      throw std::invalid_argument("unsupported shape");
  }
}

// Box2D recomputes a dynamic body's mass when a fixture with density comes
// or any fixture goes, and asserts that the rotational inertia about the
// centre of mass stays positive; float rounding breaks that for a small shape
// far from the body's origin. This follows b2Body::ResetMassData over the
// fixtures the body would have (the new one first, as Box2D lists it).
bool InertiaStaysPositive(b2Body* body, const b2MassData* added, const b2Fixture* removed) {
  // Only a dynamic body gets this check; for any other type it passes at once.
  if (body->GetType() != b2_dynamicBody) return true;
  float mass = 0.0f;
  float inertia = 0.0f;
  b2Vec2 centre = b2Vec2_zero;
  // Accumulates total mass, the mass-weighted centre and the inertia about the body's origin, as
  // the mass recomputation does.
  auto add = [&](const b2MassData& md) {
    mass += md.mass;
    centre += md.mass * md.center;
    inertia += md.I;
  };
  // The added fixture's mass data goes first.
  if (added) add(*added);
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    // A zero-density fixture adds no mass and is skipped, as is the fixture being removed.
    if (f == removed || f->GetDensity() == 0.0f) continue;
    b2MassData md;
    f->GetMassData(&md);
    add(md);
  }
  // Turns the weighted sum into the centre of mass. With no mass, the centre stays at the origin.
  if (mass > 0.0f) centre *= 1.0f / mass;
  if (inertia > 0.0f && !body->IsFixedRotation()) {
    inertia -= mass * b2Dot(centre, centre);
    return inertia > 0.0f;
  }
  // With fixed rotation, or no inertia at all, there is nothing to check.
  return true;
}

// Message thrown when adding or removing a fixture fails InertiaStaysPositive.
const char kMassFault[] =
    "the body's rotational inertia would not be positive (a small shape far from the body's "
    "origin)";

// Checks the shape, density and friction. Only a positive density changes the body's mass, so only
// then is the new fixture's mass simulated against the body's other fixtures.
void CheckNewFixture(b2Body* body, const b2Shape* shape, double density, double friction) {
  CheckShape(shape);
  CheckNumber("density", density, 0, kRange);
  CheckNumber("friction", friction, 0, kRange);
  if (density > 0) {
    b2MassData md;
    shape->ComputeMass(&md, static_cast<float>(density));
    if (!InertiaStaysPositive(body, &md, nullptr)) throw std::invalid_argument(kMassFault);
  }
}

// Gravity is checked inside ScriptWorld's member initializer, so a bad value throws before the
// b2World base is constructed.
const b2Vec2& CheckedGravity(const b2Vec2& gravity) {
  CheckVec("gravity", gravity);
  return gravity;
}

}  // namespace

// ---- Handles ------------------------------------------------------------------------

BodyWrapper::BodyWrapper(b2Body* b) : body(b) { bwrapper_owned[body].insert(this); }

// A cleared handle is no longer in the registry, so there is nothing to remove.
BodyWrapper::~BodyWrapper() {
  if (!body) return;
  // A live handle must be listed under its body, since its constructor added it.
  CHECK(bwrapper_owned[body].count(this));
  std::set<BodyWrapper*>& set = bwrapper_owned[body];
  set.erase(this);
  // The entry is erased once empty, keeping keys only for bodies that still have handles.
  if (set.empty()) bwrapper_owned.erase(body);
}

// Returns a reference into the body itself, which PositionView wraps as a live view.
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
  CheckVec("linearvelocity", v);
  body->SetLinearVelocity(v);
}

float BodyWrapper::GetAngularVelocity() const {
  CHECK(body);
  return body->GetAngularVelocity();
}

void BodyWrapper::SetAngularVelocity(float w) {
  CHECK(body);
  CheckNumber("angularvelocity", w, -kRange, kRange);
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

FixtureWrapper::FixtureWrapper(b2Fixture* f) : fixture(f) { fwrapper_owned[fixture].insert(this); }

FixtureWrapper::~FixtureWrapper() {
  if (!fixture) return;
  CHECK(fwrapper_owned[fixture].count(this));
  std::set<FixtureWrapper*>& set = fwrapper_owned[fixture];
  set.erase(this);
  if (set.empty()) fwrapper_owned.erase(fixture);
}

// Accepts 0 to kMaxCount elements, each starting at (0, 0).
Vec2Array::Vec2Array(int count) {
  if (count < 0 || count > kMaxCount)
    throw std::invalid_argument("a Vec2Array holds 0 to " + std::to_string(kMaxCount) +
                                " elements, not " + std::to_string(count));
  items_.assign(static_cast<size_t>(count), b2Vec2(0.0f, 0.0f));
}

// Indices are 1-based, as in Lua. For example, with size 3, indices 1 to 3 are accepted and
// element(1) is items_[0].
b2Vec2& Vec2Array::element(int i) {
  if (i < 1 || i > size())
    throw std::out_of_range("index " + std::to_string(i) + " is outside 1 to " +
                            std::to_string(size()));
  return items_[static_cast<size_t>(i - 1)];
}

// The destruction listener clears joint handles whenever Box2D destroys joints on its own, as it
// does for a destroyed body's joints. The listener is one function-level static shared by every
// world.
ScriptWorld::ScriptWorld(const b2Vec2& gravity, bool allow_sleeping)
    : b2World(CheckedGravity(gravity)) {
  SetAllowSleeping(allow_sleeping);
  SetDestructionListener(JointDestructionListener());
}

// Clears every joint's handles, then every body's fixture, body and view handles, all before the
// b2World base destructor frees them.
ScriptWorld::~ScriptWorld() {
  ClearWorldJointHandles(this);
  for (b2Body* b = GetBodyList(); b; b = b->GetNext()) ClearBodyHandles(b);
}

// ---- Operations -----------------------------------------------------------------

BodyWrapper CreateBody(b2World* world, b2BodyDef* def) {
  // Only the new body's position is checked; the definition's other fields go to Box2D as they
  // are.
  CHECK(world);
  CHECK(def);
  CheckVec("BodyDef.position", def->position);
  b2Body* newbody = world->CreateBody(def);
  // The new body must have no handles yet: a destroyed body's entry was erased when its handles
  // were cleared.
  CHECK(!bwrapper_owned.count(newbody));
  return BodyWrapper(newbody);
}

void DestroyBody(b2World* world, BodyWrapper* bwrap) {
  // The handle must be live, and a body of another world is refused before anything changes.
  CHECK(bwrap->body);
  if (bwrap->body->GetWorld() != world)
    throw std::invalid_argument("the body belongs to another world");
  b2Body* body = bwrap->body;
  // Order matters. First the handles are cleared. Then the gear joints that turn this body's
  // joints are destroyed, since they hold raw pointers to them. Then Box2D destroys the body with
  // its fixtures and joints, and the destruction listener clears the joints' handles.
  ClearBodyHandles(body);
  ReleaseBodyJoints(world, body);
  world->DestroyBody(body);
}

FixtureWrapper CreateFixtureFromDef(BodyWrapper* body, b2FixtureDef* def) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  // A definition without a shape is refused before CheckNewFixture would dereference it.
  if (!def->shape) throw std::invalid_argument("FixtureDef.shape is not set");
  CheckNewFixture(body->body, def->shape, def->density, def->friction);
  return WrapFixture(body->body->CreateFixture(def));
}

FixtureWrapper CreateFixtureFromShape(BodyWrapper* body, b2Shape* def) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  // A fixture made from a shape alone has density 0 and Box2D's default friction of 0.2, so those
  // are the values checked.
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

FixtureWrapper WrapFixture(b2Fixture* newfixt) {
  // A newly created fixture must have no handles yet. On failure, the message gives the count of
  // handles found.
  CHECK(!fwrapper_owned.count(newfixt), "%d", static_cast<int>(fwrapper_owned[newfixt].size()));
  return FixtureWrapper(newfixt);
}

// Refuses a fixture of another body, and refuses removal when the mass Box2D recomputes without
// the fixture would lose positive inertia. Handles are cleared before Box2D destroys the fixture.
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

void RevoluteJointDefInitialize(b2RevoluteJointDef* def, BodyWrapper* a, BodyWrapper* b,
                                const b2Vec2& anchor) {
  // Both bodies must be live; the anchor is bounded before Box2D turns it into local anchors.
  CHECK(a->body);
  CHECK(b->body);
  CheckVec("anchor", anchor);
  def->Initialize(a->body, b->body, anchor);
}

void PolygonShapeSetFromVec2Array(b2PolygonShape* shape, Vec2Array* vertices) {
  // Runs in order: a vertex count from 3 to b2_maxPolygonVertices, each vertex bounded and named
  // by its 1-based number in errors, then PolygonFault. Set runs only after all these pass, so
  // Box2D never sees vertices it would assert on.
  const int count = vertices->size();
  if (count < 3 || count > b2_maxPolygonVertices)
    throw std::invalid_argument("a polygon has 3 to " + std::to_string(b2_maxPolygonVertices) +
                                " vertices, not " + std::to_string(count));
  for (int i = 0; i < count; ++i) {
    const std::string what = "vertex " + std::to_string(i + 1);
    CheckVec(what.c_str(), vertices->data()[i]);
  }
  if (const char* fault = PolygonFault(vertices->data(), count)) throw std::invalid_argument(fault);
  shape->Set(vertices->data(), count);
}

// ---- Registration -------------------------------------------------------------------

namespace {

// Box2D writes the four corners first, and the area is checked after. A zero half-extent gives
// zero area: with hx 0, every corner has x = 0.
void SetAsBox(b2PolygonShape& shape, double hx, double hy, const b2Vec2& centre, double angle) {
  CheckNumber("half width", hx, 0, kRange);
  CheckNumber("half height", hy, 0, kRange);
  CheckVec("centre", centre);
  CheckNumber("angle", angle, -kRange, kRange);
  shape.SetAsBox(static_cast<float>(hx), static_cast<float>(hy), centre, static_cast<float>(angle));
  if (!(PolygonArea(shape.m_vertices, shape.m_count) > b2_epsilon)) {
    // With a count of 0, CheckShape refuses the shape as a fixture shape until a later SetAsBox or
    // Set succeeds.
    shape.m_count = 0;  // refused: the shape has no vertices, as before its first box
    throw std::invalid_argument("the box has no area");
  }
}

// The time step may be negative within kRange. The iteration counts are checked as doubles against
// 0 to 1,000.
void Step(ScriptWorld& world, double dt, int velocity_iterations, int position_iterations) {
  CheckNumber("time step", dt, -kRange, kRange);
  CheckNumber("velocity iterations", velocity_iterations, 0, kMaxIterations);
  CheckNumber("position iterations", position_iterations, 0, kMaxIterations);
  world.Step(static_cast<float>(dt), velocity_iterations, position_iterations);
}

// Body.position: a read-only view that follows the body until it goes.
int PositionView(lua_State* L) {
  // Pushes a binding reference to the body's position with room for a ViewSlot, then lists it
  // under the body. If adding it to the list fails, for example from an allocation failure, the
  // reference is released and a Lua error is raised; the try block keeps the C++ exception from
  // leaving this Lua function.
  BodyWrapper* w = bind::To<BodyWrapper>(L, 1);
  if (!w) return luaL_error(L, "'Body.position' needs a Body");
  const b2Vec2& position = w->GetPosition();
  bind::Object* o = bind::PushReference(L, &position, sizeof(ViewSlot), &ForgetView);
  std::vector<bind::Object*>* list = nullptr;
  try {
    list = &views[w->body];
    list->push_back(o);
  } catch (...) {
    list = nullptr;
  }
  if (!list) {
    bind::Release(o);
    return luaL_error(L, "not enough memory");
  }
  *bind::Extra<ViewSlot>(o) = ViewSlot{w->body, list->size() - 1};
  return 1;
}

// FixtureDef.shape: the definition keeps the shape it points to alive.
int GetDefShape(lua_State* L) {
  // Returns the Lua value kept under "shape", not a new wrapper built from def->shape.
  if (!bind::To<b2FixtureDef>(L, 1)) return luaL_error(L, "'FixtureDef.shape' needs a FixtureDef");
  bind::PushKept(L, 1, "shape");
  return 1;
}

// Nil clears the shape, and any other non-shape value is refused. The definition holds only a raw
// pointer, so the Lua shape is kept in the definition's environment and lives as long as the
// definition refers to it.
int SetDefShape(lua_State* L) {
  b2FixtureDef* def = bind::To<b2FixtureDef>(L, 1);
  if (!def) return luaL_error(L, "'FixtureDef.shape' needs a FixtureDef");
  b2Shape* shape = nullptr;
  if (!lua_isnil(L, 3) && !(shape = bind::To<b2Shape>(L, 3)))
    return luaL_error(L, "bad value for 'FixtureDef.shape': given %s, expected Shape or nil",
                      luaL_typename(L, 3));
  def->shape = shape;
  bind::Keep(L, 1, "shape", 3);
  return 0;
}

// For example, the vector (1, 2.5) prints as "(1, 2.5)".
std::string Vec2Text(const b2Vec2& v) {
  std::ostringstream out;
  out << "(" << static_cast<double>(v.x) << ", " << static_cast<double>(v.y) << ")";
  return out.str();
}

// Prefixes for Tagged; each ends in a space before the address.
const char kFixtureDefTag[] = "[b2FixtureDef ";
const char kCircleTag[] = "[b2CircleShape ";
const char kPolygonTag[] = "[b2PolygonShape ";
const char kShapeTag[] = "[b2Shape ";
const char kBodyDefTag[] = "[b2BodyDef ";
const char kWorldTag[] = "[b2World ";

}  // namespace

void trevik_box2d_init(lua_State* L) {
  // Registration order sets the module's layout. Classes come first, then World's joint methods
  // through RegisterWorldJoints, then the joint classes and constants.
  bind::Module b2(L, "b2");
  b2.Class<b2Vec2>("Vec2")
      .Constructor<>()
      .Constructor<float, float>()
      .Property(
          "x", [](const b2Vec2& v) { return v.x; },
          [](lua_State* L, b2Vec2& v, float x) {
            // Writes through a Body.position view are refused; other Vec2s change freely.
            RefuseViewWrite(L);
            v.x = x;
          })
      .Property(
          "y", [](const b2Vec2& v) { return v.y; },
          [](lua_State* L, b2Vec2& v, float y) {
            RefuseViewWrite(L);
            v.y = y;
          })
      .Method("Length", &b2Vec2::Length)
      .Method("LengthSquared", &b2Vec2::LengthSquared)
      .Method("Normalize",
              [](lua_State* L, b2Vec2& v) {
                RefuseViewWrite(L);
                return v.Normalize();
              })
      .ToString(&Vec2Text);

  // element returns a reference into the array's own storage, registered with bind::KeepOwner.
  b2.Class<Vec2Array>("Vec2Array")
      .Constructor<int>()
      .Method("element", &Vec2Array::element, bind::KeepOwner{});

  // Three CreateFixture overloads: a FixtureDef; a shape with density 0; or a shape and a density.
  b2.Class<BodyWrapper>("Body")
      .Method("CreateFixture", &CreateFixtureFromDef)
      .Method("CreateFixture", &CreateFixtureFromShape)
      .Method("CreateFixture", &CreateFixtureFromShapeDensity)
      .Method("DestroyFixture",
              [](BodyWrapper& bwrap, FixtureWrapper& fwrap) { DestroyFixture(&bwrap, &fwrap); })
      .RawProperty("position", &PositionView)
      .ReadOnly("angle", &BodyWrapper::GetAngle)
      .Property("linearvelocity", &BodyWrapper::GetLinearVelocity, &BodyWrapper::SetLinearVelocity)
      .Property("angularvelocity", &BodyWrapper::GetAngularVelocity,
                &BodyWrapper::SetAngularVelocity)
      .Property("awake", &BodyWrapper::IsAwake, &BodyWrapper::SetAwake)
      .ToString([](const BodyWrapper& w) { return "[b2BodyWrapper " + Address(w.body) + "]"; });

  // The world is large (Box2D's step stack is inside it): it lives on the
  // heap, so that making one does not count as 100 KB of Lua garbage.
  auto world = b2.Class<ScriptWorld>("World").Held<std::unique_ptr<ScriptWorld>>();
  // A world is built from gravity and the allow-sleeping flag.
  world
      .Constructor<const b2Vec2&, bool>()
      .Method("CreateBody",
              [](ScriptWorld* world, b2BodyDef* def) { return CreateBody(world, def); })
      .Method("DestroyBody",
              [](ScriptWorld& world, BodyWrapper& bwrap) { DestroyBody(&world, &bwrap); })
      .Method("Step", &Step)
      .Method("ClearForces", [](ScriptWorld& world) { world.ClearForces(); })
      .Method("DrawDebug",
              [](ScriptWorld& world) { DrawWorldDebug(&world, DebugDrawView{}, kDrawDefault); })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale) {
                // The DrawDebug overloads fill in what is omitted: with only a scale, the offset
                // is (0, 0) and y is not flipped.
                DrawWorldDebug(&world, DebugDrawView{scale, 0, 0, false}, kDrawDefault);
              })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale, double x, double y) {
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, false}, kDrawDefault);
              })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale, double x, double y, bool flip_y) {
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, flip_y}, kDrawDefault);
              })
      .Method("DrawDebug",
              [](ScriptWorld& world, double scale, double x, double y, bool flip_y, double flags) {
                // flags arrives as a Lua number: it must be whole and within 0 to kDrawAll before
                // it is cast to uint32_t. For example, 2.5 and -1 are refused.
                if (!(flags >= 0 && flags <= kDrawAll && flags == std::floor(flags)))
                  throw std::invalid_argument("flags must combine the bits of b2.Draw, got " +
                                              NumberText(flags));
                DrawWorldDebug(&world, DebugDrawView{scale, x, y, flip_y},
                               static_cast<uint32_t>(flags));
              })
      .ToString([](const ScriptWorld& w) {
        // Shows the address of the b2World base.
        return std::string(kWorldTag) + Address(static_cast<const b2World*>(&w)) + "]";
      });
  RegisterWorldJoints(world);

  b2.Class<b2BodyDef>("BodyDef")
      .Constructor<>()
      .Property("position", &b2BodyDef::position)
      .Property(
          "type", [](const b2BodyDef& d) { return static_cast<int>(d.type); },
          [](b2BodyDef& d, int type) {
            // BodyDef.type accepts any value from static to dynamic, with kinematic between them.
            CheckNumber("BodyDef.type", type, b2_staticBody, b2_dynamicBody);
            d.type = static_cast<b2BodyType>(type);
          })
      .Constant("dynamicBody", b2_dynamicBody)
      .Constant("kinematicBody", b2_kinematicBody)
      .Constant("staticBody", b2_staticBody)
      .ToString(&Tagged<kBodyDefTag, b2BodyDef>);

  // The base class that PolygonShape and CircleShape derive from, so either can be passed where a
  // Shape is expected.
  b2.Class<b2Shape>("Shape").ToString(&Tagged<kShapeTag, b2Shape>);

  b2.Class<b2PolygonShape, b2Shape>("PolygonShape")
      .Constructor<>()
      .Method("SetAsBox",
              [](b2PolygonShape& s, double hx, double hy) { SetAsBox(s, hx, hy, b2Vec2_zero, 0); })
      .Method("SetAsBox", &SetAsBox)
      .Method("Set", [](b2PolygonShape& s, Vec2Array& v) { PolygonShapeSetFromVec2Array(&s, &v); })
      .ToString(&Tagged<kPolygonTag, b2PolygonShape>);

  // The radius and centre are written unchecked here; CheckShape checks them when a fixture is
  // made from the shape.
  b2.Class<b2CircleShape, b2Shape>("CircleShape")
      .Constructor<>()
      .Property("m_p", &b2CircleShape::m_p)
      .Property("m_radius", &b2Shape::m_radius)
      .ToString(&Tagged<kCircleTag, b2CircleShape>);

  b2.Class<FixtureWrapper>("Fixture").ToString(
      [](const FixtureWrapper& w) { return "[b2FixtureWrapper " + Address(w.fixture) + "]"; });

  // Density and friction are written unchecked here; CheckNewFixture checks them at CreateFixture.
  b2.Class<b2FixtureDef>("FixtureDef")
      .Constructor<>()
      .RawProperty("shape", &GetDefShape, &SetDefShape)
      .Property("density", &b2FixtureDef::density)
      .Property("friction", &b2FixtureDef::friction)
      .Property("filter", &b2FixtureDef::filter)
      .ToString(&Tagged<kFixtureDefTag, b2FixtureDef>);

  b2.Class<b2Filter>("Filter")
      .Property("categoryBits", &b2Filter::categoryBits)
      .Property("maskBits", &b2Filter::maskBits)
      .Property("groupIndex", &b2Filter::groupIndex);

  RegisterJointClasses(b2);

  // The module table is pushed so RegisterDebugDrawConstants can fill it, then popped to leave the
  // Lua stack as it was.
  b2.Constant("maxPolygonVertices", b2_maxPolygonVertices);
  lua_getglobal(L, "b2");
  RegisterDebugDrawConstants(L);
  lua_pop(L, 1);
}
