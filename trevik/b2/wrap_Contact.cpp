// Lua registration of Contact and the values contact callbacks receive
// (Manifold, WorldManifold, ContactImpulse), and the contacts scripts poll.
//
// A Contact is a reference into Box2D's contact, released when its callback
// returns (or, for polled ones, before the world can free it): a kept one is
// a Lua error naming it, never a read of freed memory.
#include <stdexcept>
#include <string>

#include "trevik/b2/Checks.h"
#include "trevik/b2/World.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"

namespace {

// A contact's manifold in world coordinates, with its point count.
struct WorldManifold {
  // b2WorldManifold does not carry a point count, so the manifold's count is kept beside it for
  // Index.
  b2WorldManifold m;
  int count;
};

const char kContactGone[] =
    "the contact is gone (a Contact is valid only inside its callback, or until the next step)";

// bind::To gives null both for a value of the wrong type and for a released reference. An object
// whose ptr is null is reported as a contact that has gone.
b2Contact* CheckContact(lua_State* L) {
  bind::Object* o = static_cast<bind::Object*>(lua_touserdata(L, 1));
  b2Contact* c = bind::To<b2Contact>(L, 1);
  if (!c && o && !o->ptr) luaL_error(L, "%s", kContactGone);
  if (!c) luaL_error(L, "Contact expected, got %s", luaL_typename(L, 1));
  return c;
}

int GetFixtureA(lua_State* L) {
  b2lua::PushFixtureOf(L, CheckContact(L)->GetFixtureA());
  return 1;
}

int GetFixtureB(lua_State* L) {
  b2lua::PushFixtureOf(L, CheckContact(L)->GetFixtureB());
  return 1;
}

// Turns a script's index counted from 1 into one counted from 0. With count 2, i = 2 gives 1 and i
// = 3 throws "point 3 is outside 1 to 2". With count 0, every i throws.
int Index(int i, int count) {
  if (i < 1 || i > count)
    throw std::out_of_range("point " + std::to_string(i) + " is outside 1 to " +
                            std::to_string(count));
  return i - 1;
}

WorldManifold GetWorldManifold(b2Contact& c) {
  WorldManifold w;
  c.GetWorldManifold(&w.m);
  w.count = c.GetManifold()->pointCount;
  return w;
}

// Friction, restitution and the threshold must lie in 0 to kRange before they are narrowed to
// float.
float Checked(const char* what, double v) {
  b2check::Number(what, v, 0, b2check::kRange);
  return static_cast<float>(v);
}

// Takes the object out of its world's polled list when the object is released.
void ForgetPolledContact(bind::Object* o) noexcept {
  (*bind::Extra<ScriptWorld*>(o))->ForgetPolled(o);
}

}  // namespace

namespace b2lua {

void PushPolledContact(lua_State* L, ScriptWorld* world, b2Contact* contact) {
  bind::Object* o = bind::PushReference(L, contact, sizeof(ScriptWorld*), &ForgetPolledContact);
  *bind::Extra<ScriptWorld*>(o) = world;
  // Filed with the world so ReleasePolled can cut the object loose before a step or a destroyed
  // body frees the contact.
  world->AddPolled(o);
}

}  // namespace b2lua

int GetBodyContacts(lua_State* L) {
  BodyWrapper* w = b2lua::Check<BodyWrapper>(L, 1, "Body");
  if (!w->body) return luaL_error(L, "Body:GetContacts: the body is gone");
  ScriptWorld* world = ScriptWorld::Of(w->body);
  lua_newtable(L);
  int n = 0;
  for (b2ContactEdge* e = w->body->GetContactList(); e; e = e->next) {
    // Contacts whose bounding boxes overlap but whose shapes do not touch are left out.
    if (!e->contact->IsTouching()) continue;
    b2lua::PushPolledContact(L, world, e->contact);
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

void register_b2_contacts(bind::Module& b2) {
  b2.Class<b2Contact>("Contact")
      .RawMethod("GetFixtureA", &GetFixtureA, 1)
      .RawMethod("GetFixtureB", &GetFixtureB, 1)
      .Method("GetChildIndexA", [](const b2Contact& c) { return c.GetChildIndexA() + 1; })
      .Method("GetChildIndexB", [](const b2Contact& c) { return c.GetChildIndexB() + 1; })
      .Method("IsTouching", [](const b2Contact& c) { return c.IsTouching(); })
      .Method("IsEnabled", [](const b2Contact& c) { return c.IsEnabled(); })
      .Method("SetEnabled", [](b2Contact& c, bool on) { c.SetEnabled(on); })
      .Method("GetFriction", [](const b2Contact& c) { return c.GetFriction(); })
      .Method("SetFriction", [](b2Contact& c, double f) { c.SetFriction(Checked("friction", f)); })
      .Method("ResetFriction", [](b2Contact& c) { c.ResetFriction(); })
      .Method("GetRestitution", [](const b2Contact& c) { return c.GetRestitution(); })
      .Method("SetRestitution",
              [](b2Contact& c, double r) { c.SetRestitution(Checked("restitution", r)); })
      .Method("ResetRestitution", [](b2Contact& c) { c.ResetRestitution(); })
      .Method("GetRestitutionThreshold",
              [](const b2Contact& c) { return c.GetRestitutionThreshold(); })
      .Method("SetRestitutionThreshold",
              [](b2Contact& c, double t) {
                c.SetRestitutionThreshold(Checked("restitution threshold", t));
              })
      .Method("GetTangentSpeed", [](const b2Contact& c) { return c.GetTangentSpeed(); })
      .Method("SetTangentSpeed",
              [](b2Contact& c, double s) {
                // Unlike friction, a tangent speed may be negative.
                b2check::Number("tangent speed", s, -b2check::kRange, b2check::kRange);
                c.SetTangentSpeed(static_cast<float>(s));
              })
      .Method("GetManifold", [](b2Contact& c) { return *c.GetManifold(); })
      .Method("GetWorldManifold", &GetWorldManifold)
      .ToString([](const b2Contact& c) { return "[b2Contact " + b2check::Address(&c) + "]"; });

  b2.Class<b2Manifold>("Manifold")
      .ReadOnly("pointCount", [](const b2Manifold& m) { return m.pointCount; })
      .ReadOnly("type", [](const b2Manifold& m) { return static_cast<int>(m.type); })
      .ReadOnly("localNormal", [](const b2Manifold& m) { return m.localNormal; })
      .ReadOnly("localPoint", [](const b2Manifold& m) { return m.localPoint; })
      .Method("GetPoint", [](const b2Manifold& m,
                             int i) { return m.points[Index(i, m.pointCount)].localPoint; })
      .Method(
          "GetNormalImpulse",
          [](const b2Manifold& m, int i) { return m.points[Index(i, m.pointCount)].normalImpulse; })
      .Method("GetTangentImpulse", [](const b2Manifold& m, int i) {
        return m.points[Index(i, m.pointCount)].tangentImpulse;
      });

  b2.Class<WorldManifold>("WorldManifold")
      .ReadOnly("pointCount", [](const WorldManifold& w) { return w.count; })
      .ReadOnly("normal", [](const WorldManifold& w) { return w.m.normal; })
      .Method("GetPoint",
              [](const WorldManifold& w, int i) { return w.m.points[Index(i, w.count)]; })
      .Method("GetSeparation",
              [](const WorldManifold& w, int i) { return w.m.separations[Index(i, w.count)]; });

  b2.Class<b2ContactImpulse>("ContactImpulse")
      .ReadOnly("count", [](const b2ContactImpulse& c) { return c.count; })
      .Method("GetNormalImpulse",
              [](const b2ContactImpulse& c, int i) { return c.normalImpulses[Index(i, c.count)]; })
      .Method("GetTangentImpulse", [](const b2ContactImpulse& c, int i) {
        return c.tangentImpulses[Index(i, c.count)];
      });
}
