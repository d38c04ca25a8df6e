// Lua registration of Body and BodyDef, and the Body.position views.
#include <string>
#include <unordered_map>
#include <vector>

#include "trevik/b2/Body.h"
#include "trevik/b2/Checks.h"
#include "trevik/b2/wrap.h"

namespace {

const char kBodyDefTag[] = "[b2BodyDef ";

// Body.position hands out references into the body. Each is listed under its
// body, so that the body's end releases them all; a view collected first
// leaves the list.
struct ViewSlot {
  const b2Body* body;
  size_t index;  // its place in views[body]
};
std::unordered_map<const b2Body*, std::vector<bind::Object*>> views;

void ForgetView(bind::Object* o) noexcept {
  ViewSlot* slot = bind::Extra<ViewSlot>(o);
  auto it = views.find(slot->body);
  if (it == views.end()) return;
  std::vector<bind::Object*>& list = it->second;
  bind::Object* last = list.back();
  list[slot->index] = last;
  bind::Extra<ViewSlot>(last)->index = slot->index;
  list.pop_back();
  if (list.empty()) views.erase(it);
}

// Body.position: a read-only view that follows the body until it goes.
int PositionView(lua_State* L) {
  BodyWrapper* w = bind::To<BodyWrapper>(L, 1);
  if (!w) return luaL_error(L, "'Body.position' needs a Body");
  const b2Vec2& position = w->GetPosition();
  bind::Object* o = bind::PushReference(L, &position, sizeof(ViewSlot), &ForgetView);
  // Making the view may have run the collector, and with it the finalizer of
  // the body's world: then the body is gone and the view points into freed
  // memory. Cut it loose before anything reads it.
  if (!w->body) {
    bind::Release(o);
    return luaL_error(L, "Body.position: the body's world is gone");
  }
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

}  // namespace

bool IsPositionView(lua_State* L, int idx) {
  const bind::Object* o = static_cast<const bind::Object*>(lua_touserdata(L, idx));
  return o && o->release == &ForgetView;
}

void ReleasePositionViews(const b2Body* body) {
  auto it = views.find(body);
  if (it == views.end()) return;
  for (bind::Object* o : it->second) bind::Release(o);
  views.erase(it);
}

void register_b2_bodies(bind::Module& b2) {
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
      .ToString(
          [](const BodyWrapper& w) { return "[b2BodyWrapper " + b2check::Address(w.body) + "]"; });

  b2.Class<b2BodyDef>("BodyDef")
      .Constructor<>()
      .Property("position", &b2BodyDef::position)
      .Property(
          "type", [](const b2BodyDef& d) { return static_cast<int>(d.type); },
          [](b2BodyDef& d, int type) {
            b2check::Number("BodyDef.type", type, b2_staticBody, b2_dynamicBody);
            d.type = static_cast<b2BodyType>(type);
          })
      .Constant("dynamicBody", b2_dynamicBody)
      .Constant("kinematicBody", b2_kinematicBody)
      .Constant("staticBody", b2_staticBody)
      .ToString(&b2check::Tagged<kBodyDefTag, b2BodyDef>);
}
