// Lua registration of JointDef and the joint definitions, World:CreateJoint,
// and how definitions know their bodies.
#include <stdexcept>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/World.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"

namespace {

const char kRevoluteTag[] = "[b2RevoluteJointDef ";

int RevoluteInitialize(lua_State* L) {
  b2RevoluteJointDef* def = b2lua::Check<b2RevoluteJointDef>(L, 1, "RevoluteJointDef");
  BodyWrapper* a = b2lua::Check<BodyWrapper>(L, 2, "Body");
  BodyWrapper* b = b2lua::Check<BodyWrapper>(L, 3, "Body");
  const b2Vec2* anchor = b2lua::Check<b2Vec2>(L, 4, "anchor (Vec2)");
  b2lua::Guarded(L, "RevoluteJointDef:Initialize",
                 [&] { RevoluteJointDefInitialize(def, a, b, *anchor); });
  KeepDefBody(L, 1, "bodyA", 2);
  KeepDefBody(L, 1, "bodyB", 3);
  return 0;
}

}  // namespace

void KeepDefBody(lua_State* L, int def, const char* key, int body) { bind::Keep(L, def, key, body); }

void CheckDefBody(lua_State* L, int def, const char* key, const b2Body* body) {
  bind::PushKept(L, def, key);
  const BodyWrapper* w = bind::To<BodyWrapper>(L, -1);
  lua_pop(L, 1);
  if (!w || !w->body || w->body != body)
    throw std::invalid_argument(std::string("the definition's ") + key +
                                " is gone (destroyed since the definition named it)");
}

void PushJoint(lua_State* L, int, b2Joint*) { lua_pushnil(L); }

int CreateJointLua(lua_State* L) {
  ScriptWorld* world = b2lua::Check<ScriptWorld>(L, 1, "World");
  b2JointDef* def = b2lua::Check<b2JointDef>(L, 2, "JointDef");
  b2lua::Guarded(L, "World:CreateJoint", [&] {
    world->CheckUnlocked("CreateJoint");
    CheckJointDef(world, def);
    CheckDefBody(L, 2, "bodyA", def->bodyA);
    CheckDefBody(L, 2, "bodyB", def->bodyB);
  });
  world->CreateJoint(def);
  return 0;
}

void register_b2_joints(bind::Module& b2) {
  b2.Class<b2JointDef>("JointDef");

  b2.Class<b2RevoluteJointDef, b2JointDef>("RevoluteJointDef")
      .Constructor<>()
      .RawMethod("Initialize", &RevoluteInitialize)
      .ToString(&b2check::Tagged<kRevoluteTag, b2RevoluteJointDef>);
}
