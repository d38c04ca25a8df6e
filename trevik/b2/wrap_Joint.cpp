// Lua registration of JointDef, the joint definitions, b2.LinearStiffness,
// b2.AngularStiffness, Joint and each joint's class, and World's
// CreateJoint and DestroyJoint.
//
// A definition names its bodies by their handles, kept in the definition's
// environment: a body destroyed after the definition was filled has a
// cleared handle, whatever body Box2D puts at its address later, so the
// definition is refused instead of joining the newcomer.
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/World.h"
#include "trevik/b2/wrap.h"
#include "trevik/b2/wrap_support.h"

namespace {

// The body handles a definition names, kept in the definition's environment
// (under "bodyA" and "bodyB") so that the bodies are known by their handles:
// a destroyed body's handle is cleared, whatever body Box2D puts at its
// address later.
int GetDefBody(lua_State* L, const char* key) {
  // Returns what SetDefBody or RememberBodies stored under the key, which is the script's Body
  // handle or nil, rather than the raw body pointer.
  if (!bind::To<b2JointDef>(L, 1)) return luaL_error(L, "'JointDef.%s' needs a JointDef", key);
  bind::PushKept(L, 1, key);
  return 1;
}

int SetDefBody(lua_State* L, const char* key) {
  b2JointDef* def = bind::To<b2JointDef>(L, 1);
  if (!def) return luaL_error(L, "'JointDef.%s' needs a JointDef", key);
  BodyWrapper* body = nullptr;
  if (!lua_isnil(L, 3) && !(body = bind::To<BodyWrapper>(L, 3)))
    return luaL_error(L, "bad value for 'JointDef.%s': given %s, expected Body or nil", key,
                      luaL_typename(L, 3));
  // A handle whose body pointer was cleared is refused here. The key is "bodyA" or "bodyB", and
  // key[4] is its last letter: 'A' writes def->bodyA and anything else writes def->bodyB.
  if (body && !body->body)
    return luaL_error(L, "bad value for 'JointDef.%s': the Body was destroyed", key);
  (key[4] == 'A' ? def->bodyA : def->bodyB) = body ? body->body : nullptr;
  // The handle (or nil) is stored under the same key. CreateJointFrom later reads it back through
  // KeptBody to learn whether the body still lives.
  bind::Keep(L, 1, key, 3);
  return 0;
}

// Remembers the handles at stack indices a and b as the definition's bodies
// (the definition at 1), after Initialize filled it from them.
void RememberBodies(lua_State* L, int a, int b) {
  // Stores the handles at indices a and b under the same keys SetDefBody uses, so bodies set by
  // Initialize and bodies set by property look the same to CreateJointFrom.
  bind::Keep(L, 1, "bodyA", a);
  bind::Keep(L, 1, "bodyB", b);
}

// Pushes the kept value, converts it and pops it again, leaving the stack as it was. The result is
// null when nothing, nil or a non-Body was kept.
BodyWrapper* KeptBody(lua_State* L, int def, const char* key) {
  bind::PushKept(L, def, key);
  BodyWrapper* w = bind::To<BodyWrapper>(L, -1);
  lua_pop(L, 1);
  return w;
}

// Same as KeptBody, but for joint handles kept under "joint1" or "joint2".
JointWrapper* KeptJoint(lua_State* L, int def, const char* key) {
  bind::PushKept(L, def, key);
  JointWrapper* w = bind::To<JointWrapper>(L, -1);
  lua_pop(L, 1);
  return w;
}

// Builds the joint from a definition of type D and wraps it in the handle type JointDefInfo<D>
// names. For a gear definition, the kept joint handles are checked. For every other type, the kept
// body handles are checked, together with JointDefInfo<D>::kNoBodies. The kept handles are read
// rather than def->bodyA or bodyB, because only a handle shows that a body was destroyed.
template <class D>
JointHandle<typename JointDefInfo<D>::JointType> CreateJointFrom(lua_State* L, ScriptWorld& world,
                                                                 D& def) {
  // Stack: the world at 1, the definition at 2.
  if constexpr (std::is_same_v<D, b2GearJointDef>) {
    JointWrapper* j1 = KeptJoint(L, 2, "joint1");
    JointWrapper* j2 = KeptJoint(L, 2, "joint2");
    // The world must be unlocked before anything is created. This check comes after the kept
    // handles are read but before the definition's contents are checked.
    CheckUnlocked(&world, "World:CreateJoint");
    CheckGearJoints(&world, def, j1, j2);
  } else {
    BodyWrapper* a = KeptBody(L, 2, "bodyA");
    BodyWrapper* b = KeptBody(L, 2, "bodyB");
    CheckUnlocked(&world, "World:CreateJoint");
    CheckJointBodies(&world, def, a, b, JointDefInfo<D>::kNoBodies);
  }
  // Field values are checked last, after the bodies or joints pass, and only then is
  // world.CreateJoint called.
  CheckJointFields(def);
  return JointHandle<typename JointDefInfo<D>::JointType>(world.CreateJoint(&def));
}

// GearJointDef.joint1 and joint2: the definition keeps the handles.
int GetGearJoint(lua_State* L, const char* key) {
  if (!bind::To<b2GearJointDef>(L, 1))
    return luaL_error(L, "'GearJointDef.%s' needs a GearJointDef", key);
  bind::PushKept(L, 1, key);
  return 1;
}

int SetGearJoint(lua_State* L, const char* key) {
  b2GearJointDef* def = bind::To<b2GearJointDef>(L, 1);
  if (!def) return luaL_error(L, "'GearJointDef.%s' needs a GearJointDef", key);
  JointWrapper* joint = nullptr;
  if (!lua_isnil(L, 3) && !(joint = bind::To<JointWrapper>(L, 3)))
    return luaL_error(L, "bad value for 'GearJointDef.%s': given %s, expected Joint or nil", key,
                      luaL_typename(L, 3));
  // A handle whose joint is gone is refused. The key is "joint1" or "joint2", and key[5] is its
  // digit: '1' writes def->joint1 and any other digit writes def->joint2.
  if (joint && !joint->joint)
    return luaL_error(L, "bad value for 'GearJointDef.%s': the joint is gone", key);
  (key[5] == '1' ? def->joint1 : def->joint2) = joint ? joint->joint : nullptr;
  bind::Keep(L, 1, key, 3);
  return 0;
}

// ---- Handles --------------------------------------------------------------------

template <class T>
struct Getter;
// Splits a const, argument-free member function pointer of class J into its class and its result
// type, with references and const removed.
template <class R, class J>
struct Getter<R (J::*)() const> {
  using Joint = J;
  using Result = std::decay_t<R>;  // a copy: never a reference into the joint
};

// A Box2D getter of a joint of class J as a handle method.
template <auto M>
typename Getter<decltype(M)>::Result Read(
    const JointHandle<typename Getter<decltype(M)>::Joint>& h) {
  // Calls the getter on the joint the handle resolves through Get() and returns the decayed copy.
  return (h.Get()->*M)();
}

template <class T>
struct Setter;
// Matches one-argument setters, exposing the joint class and the return type for WriteNumber's
// signature.
template <class R, class J, class A>
struct Setter<R (J::*)(A)> {
  using Joint = J;
  using Result = R;
};

// A Box2D setter taking a number, checked against B first.
template <auto M, Bound B>
typename Setter<decltype(M)>::Result WriteNumber(
    const JointHandle<typename Setter<decltype(M)>::Joint>& h, double v) {
  // The handle is resolved before the value is checked. The value is then checked against bound B
  // and narrowed from Lua's double to the float Box2D takes.
  auto* joint = h.Get();
  CheckJointValue("the value", v, B);
  return (joint->*M)(static_cast<float>(v));
}

// Boolean setters need no check and pass the flag straight through.
template <auto M>
void WriteFlag(const JointHandle<typename Setter<decltype(M)>::Joint>& h, bool v) {
  (h.Get()->*M)(v);
}

template <auto M>
void WritePoint(const JointHandle<typename Setter<decltype(M)>::Joint>& h, const b2Vec2& v) {
  // Vector setters have their point checked by b2check::Vec under the name "the point" before the
  // call.
  auto* joint = h.Get();
  b2check::Vec("the point", v);
  (joint->*M)(v);
}

// A reading at a time step's inverse (motor force or torque).
template <class R, class J>
struct AtStep {
  // R and J are fixed by the enclosing class, so the member-pointer parameter M has a concrete
  // type that &J::GetMotorTorque or &J::GetMotorForce can match directly.
  template <R (J::*M)(float) const>
  static R Read(const JointHandle<J>& h, double inv_dt) {
    const J* joint = h.Get();
    // inv_dt must be non-negative, then is narrowed to float for Box2D.
    CheckJointValue("inv_dt", inv_dt, Bound::kNonNegative);
    return (joint->*M)(static_cast<float>(inv_dt));
  }
};

template <class J>
void SetLimits(const JointHandle<J>& h, double lower, double upper) {
  // Each limit may take any value on its own. CheckOrder then judges the pair, before Box2D's
  // SetLimits receives both as floats.
  J* joint = h.Get();
  CheckJointValue("lower", lower, Bound::kAny);
  CheckJointValue("upper", upper, Bound::kAny);
  CheckOrder("lower", lower, "upper", upper);
  joint->SetLimits(static_cast<float>(lower), static_cast<float>(upper));
}

// Joint:GetBodyA / GetBodyB: the body's handle (the same one the script
// holds, when it holds one).
int PushJointBody(lua_State* L, bool a) {
  // The error names the joint through h->name, so a dead handle reports its own joint class.
  JointWrapper* h = bind::To<JointWrapper>(L, 1);
  if (!h) return luaL_error(L, "Joint:GetBody%s needs a Joint", a ? "A" : "B");
  if (!h->joint)
    return luaL_error(L,
                      "Joint:GetBody%s: the %s is gone (destroyed, or one of its bodies or "
                      "its world was)",
                      a ? "A" : "B", h->name);
  // PushBodyOf finds the body's handle, so GetBodyA on a joint returns the Body the script already
  // holds, when it holds one.
  b2lua::PushBodyOf(L, a ? h->joint->GetBodyA() : h->joint->GetBodyB());
  return 1;
}

int PushGearJoint(lua_State* L, bool first) {
  // JointHandle<b2GearJoint> is only created by PushJoint for e_gearJoint, so once conversion
  // succeeds, h->joint is a b2GearJoint and the static_cast below relies on that.
  JointHandle<b2GearJoint>* h = bind::To<JointHandle<b2GearJoint>>(L, 1);
  if (!h) return luaL_error(L, "GearJoint:GetJoint%d needs a GearJoint", first ? 1 : 2);
  if (!h->joint)
    return luaL_error(L,
                      "GearJoint:GetJoint%d: the GearJoint is gone (destroyed, or one of its "
                      "bodies or its world was)",
                      first ? 1 : 2);
  b2GearJoint* gear = static_cast<b2GearJoint*>(h->joint);
  // PushJoint allocates a new handle, so each GetJoint1 or GetJoint2 call returns a new script
  // object for the same Box2D joint.
  PushJoint(L, first ? gear->GetJoint1() : gear->GetJoint2());
  return 1;
}

}  // namespace

void PushJoint(lua_State* L, b2Joint* joint) {
  // A null joint, such as an unset gear input, is pushed as nil.
  if (!joint) {
    lua_pushnil(L);
    return;
  }
  // The handle type is chosen from the joint's runtime type, so a script gets the class with that
  // joint's methods. Types outside the list get a plain JointWrapper with only the shared Joint
  // methods.
  switch (joint->GetType()) {
// Each case allocates the typed handle, gives it to Lua through PushAdopted and returns at once,
// so cases never fall through.
#define QUORVEX_PUSH(type, J) \
  case type: bind::PushAdopted(L, new JointHandle<J>(joint)); return;
    QUORVEX_PUSH(e_revoluteJoint, b2RevoluteJoint)
    QUORVEX_PUSH(e_prismaticJoint, b2PrismaticJoint)
    QUORVEX_PUSH(e_distanceJoint, b2DistanceJoint)
    QUORVEX_PUSH(e_pulleyJoint, b2PulleyJoint)
    QUORVEX_PUSH(e_mouseJoint, b2MouseJoint)
    QUORVEX_PUSH(e_gearJoint, b2GearJoint)
    QUORVEX_PUSH(e_wheelJoint, b2WheelJoint)
    QUORVEX_PUSH(e_weldJoint, b2WeldJoint)
    QUORVEX_PUSH(e_frictionJoint, b2FrictionJoint)
    QUORVEX_PUSH(e_motorJoint, b2MotorJoint)
#undef QUORVEX_PUSH
    default: bind::PushAdopted(L, new JointWrapper(joint));
  }
}

namespace {

template <class J>
using H = JointHandle<J>;

template <class D>
std::string DefText(const D& d) {
  return "[b2" + std::string(bind::InfoOf<D>()->name) + " " + b2check::Address(&d) + "]";
}

// Registers the definition class D (a JointDef) with its constructor, a
// property for each field of its table and its text.
template <class D>
auto Definition(bind::Module& b2) {
  // Each definition is registered as a subclass of b2JointDef, so it inherits bodyA, bodyB and
  // collideConnected. The builder is returned so callers can add Initialize or more properties.
  auto c = b2.Class<D, b2JointDef>(JointDefInfo<D>::kName);
  c.template Constructor<>().ToString(&DefText<D>);
  for (const JointDefField<D>& f : JointDefInfo<D>::Fields()) {
    // A field entry is registered by the first member it sets, in the order vector, number, then
    // flag. An entry with neither vec nor number is taken as a flag.
    if (f.vec)
      c.Property(f.name, f.vec);
    else if (f.number)
      c.Property(f.name, f.number);
    else
      c.Property(f.name, f.flag);
  }
  return c;
}

// A vector Initialize takes, checked under its name (an axis must have length).
struct InitVector {
  // Name used in error messages for this vector.
  const char* name;
  const b2Vec2* v;
  // When true, the vector goes through CheckAxis instead of the plain finite-vector check.
  bool axis = false;
};

// The common part of a definition's Initialize(a, b, ...): both bodies live,
// every vector checked, then `fill` (Box2D's Initialize) given the bodies, and
// the bodies' handles (at 2 and 3) kept by the definition (at 1).
template <class F>
void Initialize(lua_State* L, const BodyWrapper& a, const BodyWrapper& b,
                std::initializer_list<InitVector> vectors, F&& fill) {
  // Both bodies are checked before any vector, and fill runs only after every check passes, so a
  // refused call leaves the definition unchanged.
  b2Body* ba = LiveBody(a, "body A");
  b2Body* bb = LiveBody(b, "body B");
  for (const InitVector& v : vectors) {
    if (v.axis)
      CheckAxis(v.name, *v.v);
    else
      b2check::Vec(v.name, *v.v);
  }
  fill(ba, bb);
  // Relies on the method-call layout: definition at 1, body A at 2, body B at 3, so those handles
  // are the ones kept.
  RememberBodies(L, 2, 3);
}

// The methods of joints with a limit and a motor (revolute, prismatic, wheel).
template <class J, class C>
void LimitAndMotor(C& c) {
  // Registers the shared limit and motor methods on the typed handle class J. The motor speed
  // accepts any value.
  c.Method("IsLimitEnabled", &Read<&J::IsLimitEnabled>)
      .Method("EnableLimit", &WriteFlag<&J::EnableLimit>)
      .Method("GetLowerLimit", &Read<&J::GetLowerLimit>)
      .Method("GetUpperLimit", &Read<&J::GetUpperLimit>)
      .Method("SetLimits", &SetLimits<J>)
      .Method("IsMotorEnabled", &Read<&J::IsMotorEnabled>)
      .Method("EnableMotor", &WriteFlag<&J::EnableMotor>)
      .Method("GetMotorSpeed", &Read<&J::GetMotorSpeed>)
      .Method("SetMotorSpeed", &WriteNumber<&J::SetMotorSpeed, Bound::kAny>);
}

}  // namespace

void register_b2_joints(bind::Module& b2) {
  // The base definition class owns the kept-handle body properties that every joint definition
  // inherits.
  b2.Class<b2JointDef>("JointDef")
      .RawProperty(
          "bodyA", [](lua_State* L) { return GetDefBody(L, "bodyA"); },
          [](lua_State* L) { return SetDefBody(L, "bodyA"); })
      .RawProperty(
          "bodyB", [](lua_State* L) { return GetDefBody(L, "bodyB"); },
          [](lua_State* L) { return SetDefBody(L, "bodyB"); })
      .Property("collideConnected", &b2JointDef::collideConnected);

  auto distance = Definition<b2DistanceJointDef>(b2);
  distance.Method("Initialize", [](lua_State* L, b2DistanceJointDef& d, BodyWrapper& a,
                                   BodyWrapper& b, const b2Vec2& anchor_a, const b2Vec2& anchor_b) {
    // The two anchors are checked as plain vectors before Box2D's Initialize fills the definition.
    Initialize(L, a, b, {{"anchorA", &anchor_a}, {"anchorB", &anchor_b}},
               [&](b2Body* ba, b2Body* bb) { d.Initialize(ba, bb, anchor_a, anchor_b); });
  });
  auto friction = Definition<b2FrictionJointDef>(b2);
  friction.Method("Initialize", [](lua_State* L, b2FrictionJointDef& d, BodyWrapper& a,
                                   BodyWrapper& b, const b2Vec2& anchor) {
    Initialize(L, a, b, {{"anchor", &anchor}},
               [&](b2Body* ba, b2Body* bb) { d.Initialize(ba, bb, anchor); });
  });
  // A gear definition has no bodies or Initialize of its own here. It names two joints, which are
  // kept like the bodies so CreateJointFrom can find them.
  auto gear = Definition<b2GearJointDef>(b2);
  gear.RawProperty(
          "joint1", [](lua_State* L) { return GetGearJoint(L, "joint1"); },
          [](lua_State* L) { return SetGearJoint(L, "joint1"); })
      .RawProperty(
          "joint2", [](lua_State* L) { return GetGearJoint(L, "joint2"); },
          [](lua_State* L) { return SetGearJoint(L, "joint2"); });
  auto motor = Definition<b2MotorJointDef>(b2);
  motor.Method("Initialize", [](lua_State* L, b2MotorJointDef& d, BodyWrapper& a, BodyWrapper& b) {
    // A motor definition takes no vectors, so only body liveness is checked before fill.
    Initialize(L, a, b, {}, [&](b2Body* ba, b2Body* bb) { d.Initialize(ba, bb); });
  });
  // The mouse definition gets only its generated field properties, with no Initialize.
  Definition<b2MouseJointDef>(b2);
  auto prismatic_def = Definition<b2PrismaticJointDef>(b2);
  prismatic_def.Method("Initialize", [](lua_State* L, b2PrismaticJointDef& d, BodyWrapper& a,
                                        BodyWrapper& b, const b2Vec2& anchor, const b2Vec2& axis) {
    // The axis is flagged so it is checked with CheckAxis, as the axis must have length.
    Initialize(L, a, b, {{"anchor", &anchor}, {"axis", &axis, true}},
               [&](b2Body* ba, b2Body* bb) { d.Initialize(ba, bb, anchor, axis); });
  });
  auto pulley = Definition<b2PulleyJointDef>(b2);
  pulley.Method("Initialize", [](lua_State* L, b2PulleyJointDef& d, BodyWrapper& a, BodyWrapper& b,
                                 const b2Vec2& ground_a, const b2Vec2& ground_b,
                                 const b2Vec2& anchor_a, const b2Vec2& anchor_b, double ratio) {
    Initialize(L, a, b,
               {{"groundAnchorA", &ground_a},
                {"groundAnchorB", &ground_b},
                {"anchorA", &anchor_a},
                {"anchorB", &anchor_b}},
               [&](b2Body* ba, b2Body* bb) {
                 // The ratio is checked inside fill, after all four vectors have passed. A ratio
                 // of 0 passes the non-negative check but fails the epsilon test and throws, and
                 // NaN fails the > comparison, so it throws too.
                 CheckJointValue("ratio", ratio, Bound::kNonNegative);
                 if (!(ratio > b2_epsilon)) throw std::invalid_argument("ratio must be above 0");
                 d.Initialize(ba, bb, ground_a, ground_b, anchor_a, anchor_b,
                              static_cast<float>(ratio));
               });
  });
  auto revolute_def = Definition<b2RevoluteJointDef>(b2);
  revolute_def.Method("Initialize", [](lua_State* L, b2RevoluteJointDef& def, BodyWrapper& a,
                                       BodyWrapper& b, const b2Vec2& anchor) {
    // Revolute uses its own RevoluteJointDefInitialize instead of the shared helper. It still
    // keeps the handles at 2 and 3 afterwards, like the helper.
    RevoluteJointDefInitialize(&def, &a, &b, anchor);
    RememberBodies(L, 2, 3);
  });
  auto weld = Definition<b2WeldJointDef>(b2);
  weld.Method("Initialize", [](lua_State* L, b2WeldJointDef& d, BodyWrapper& a, BodyWrapper& b,
                               const b2Vec2& anchor) {
    Initialize(L, a, b, {{"anchor", &anchor}},
               [&](b2Body* ba, b2Body* bb) { d.Initialize(ba, bb, anchor); });
  });
  auto wheel_def = Definition<b2WheelJointDef>(b2);
  wheel_def.Method("Initialize", [](lua_State* L, b2WheelJointDef& d, BodyWrapper& a,
                                    BodyWrapper& b, const b2Vec2& anchor, const b2Vec2& axis) {
    Initialize(L, a, b, {{"anchor", &anchor}, {"axis", &axis, true}},
               [&](b2Body* ba, b2Body* bb) { d.Initialize(ba, bb, anchor, axis); });
  });

  b2.Function("LinearStiffness",
              [](double frequency, double ratio, const BodyWrapper& a, const BodyWrapper& b) {
                // The first argument picks the linear form (true) or the angular form (false) of
                // the same stiffness computation.
                return JointStiffness(true, frequency, ratio, a, b);
              });
  b2.Function("AngularStiffness",
              [](double frequency, double ratio, const BodyWrapper& a, const BodyWrapper& b) {
                return JointStiffness(false, frequency, ratio, a, b);
              });

  b2.Class<JointWrapper>("Joint")
      .RawMethod(
          "GetBodyA", [](lua_State* L) { return PushJointBody(L, true); }, 1)
      .RawMethod(
          "GetBodyB", [](lua_State* L) { return PushJointBody(L, false); }, 1)
      .Method("GetAnchorA", [](const JointWrapper& h) { return h.Live()->GetAnchorA(); })
      .Method("GetAnchorB", [](const JointWrapper& h) { return h.Live()->GetAnchorB(); })
      .Method("GetReactionForce",
              [](const JointWrapper& h, double inv_dt) {
                // The joint is resolved before inv_dt is checked, so a dead joint is reported
                // first.
                b2Joint* j = h.Live();
                CheckJointValue("inv_dt", inv_dt, Bound::kNonNegative);
                return j->GetReactionForce(static_cast<float>(inv_dt));
              })
      .Method("GetReactionTorque",
              [](const JointWrapper& h, double inv_dt) {
                b2Joint* j = h.Live();
                CheckJointValue("inv_dt", inv_dt, Bound::kNonNegative);
                return j->GetReactionTorque(static_cast<float>(inv_dt));
              })
      .Method("GetCollideConnected",
              [](const JointWrapper& h) { return h.Live()->GetCollideConnected(); })
      .Method("IsEnabled", [](const JointWrapper& h) { return h.Live()->IsEnabled(); })
      .ToString([](const JointWrapper& h) {
        // The text combines the wrapper's joint name with the joint's address.
        return std::string("[b2") + h.name + " " + b2check::Address(h.joint) + "]";
      });

  using Distance = b2DistanceJoint;
  // Lengths, stiffness and damping are refused when negative. Each typed joint class derives from
  // Joint and so also has the shared methods.
  b2.Class<H<Distance>, JointWrapper>("DistanceJoint")
      .Method("GetLocalAnchorA", &Read<&Distance::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Distance::GetLocalAnchorB>)
      .Method("GetLength", &Read<&Distance::GetLength>)
      .Method("SetLength", &WriteNumber<&Distance::SetLength, Bound::kNonNegative>)
      .Method("GetMinLength", &Read<&Distance::GetMinLength>)
      .Method("SetMinLength", &WriteNumber<&Distance::SetMinLength, Bound::kNonNegative>)
      .Method("GetMaxLength", &Read<&Distance::GetMaxLength>)
      .Method("SetMaxLength", &WriteNumber<&Distance::SetMaxLength, Bound::kNonNegative>)
      .Method("GetCurrentLength", &Read<&Distance::GetCurrentLength>)
      .Method("GetStiffness", &Read<&Distance::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Distance::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Distance::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Distance::SetDamping, Bound::kNonNegative>);

  using Friction = b2FrictionJoint;
  b2.Class<H<Friction>, JointWrapper>("FrictionJoint")
      .Method("GetLocalAnchorA", &Read<&Friction::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Friction::GetLocalAnchorB>)
      .Method("GetMaxForce", &Read<&Friction::GetMaxForce>)
      .Method("SetMaxForce", &WriteNumber<&Friction::SetMaxForce, Bound::kNonNegative>)
      .Method("GetMaxTorque", &Read<&Friction::GetMaxTorque>)
      .Method("SetMaxTorque", &WriteNumber<&Friction::SetMaxTorque, Bound::kNonNegative>);

  using Gear = b2GearJoint;
  // The joint getters are raw methods, so they can return a new typed handle through PushJoint.
  b2.Class<H<Gear>, JointWrapper>("GearJoint")
      .RawMethod(
          "GetJoint1", [](lua_State* L) { return PushGearJoint(L, true); }, 1)
      .RawMethod(
          "GetJoint2", [](lua_State* L) { return PushGearJoint(L, false); }, 1)
      .Method("GetRatio", &Read<&Gear::GetRatio>)
      .Method("SetRatio", &WriteNumber<&Gear::SetRatio, Bound::kAny>);

  using Motor = b2MotorJoint;
  // The correction factor is checked with kFraction, while both offsets accept any value.
  b2.Class<H<Motor>, JointWrapper>("MotorJoint")
      .Method("GetLinearOffset", &Read<&Motor::GetLinearOffset>)
      .Method("SetLinearOffset", &WritePoint<&Motor::SetLinearOffset>)
      .Method("GetAngularOffset", &Read<&Motor::GetAngularOffset>)
      .Method("SetAngularOffset", &WriteNumber<&Motor::SetAngularOffset, Bound::kAny>)
      .Method("GetMaxForce", &Read<&Motor::GetMaxForce>)
      .Method("SetMaxForce", &WriteNumber<&Motor::SetMaxForce, Bound::kNonNegative>)
      .Method("GetMaxTorque", &Read<&Motor::GetMaxTorque>)
      .Method("SetMaxTorque", &WriteNumber<&Motor::SetMaxTorque, Bound::kNonNegative>)
      .Method("GetCorrectionFactor", &Read<&Motor::GetCorrectionFactor>)
      .Method("SetCorrectionFactor", &WriteNumber<&Motor::SetCorrectionFactor, Bound::kFraction>);

  using Mouse = b2MouseJoint;
  b2.Class<H<Mouse>, JointWrapper>("MouseJoint")
      .Method("GetTarget", &Read<&Mouse::GetTarget>)
      .Method("SetTarget", &WritePoint<&Mouse::SetTarget>)
      .Method("GetMaxForce", &Read<&Mouse::GetMaxForce>)
      .Method("SetMaxForce", &WriteNumber<&Mouse::SetMaxForce, Bound::kNonNegative>)
      .Method("GetStiffness", &Read<&Mouse::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Mouse::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Mouse::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Mouse::SetDamping, Bound::kNonNegative>);

  using Prismatic = b2PrismaticJoint;
  // Kept in a variable so that LimitAndMotor can add the limit and motor methods after the chain
  // ends.
  auto prismatic = b2.Class<H<Prismatic>, JointWrapper>("PrismaticJoint");
  prismatic.Method("GetLocalAnchorA", &Read<&Prismatic::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Prismatic::GetLocalAnchorB>)
      .Method("GetLocalAxisA", &Read<&Prismatic::GetLocalAxisA>)
      .Method("GetReferenceAngle", &Read<&Prismatic::GetReferenceAngle>)
      .Method("GetJointTranslation", &Read<&Prismatic::GetJointTranslation>)
      .Method("GetJointSpeed", &Read<&Prismatic::GetJointSpeed>)
      .Method("GetMaxMotorForce", &Read<&Prismatic::GetMaxMotorForce>)
      .Method("SetMaxMotorForce", &WriteNumber<&Prismatic::SetMaxMotorForce, Bound::kNonNegative>)
      .Method("GetMotorForce", &AtStep<float, Prismatic>::Read<&Prismatic::GetMotorForce>);
  LimitAndMotor<Prismatic>(prismatic);

  using Pulley = b2PulleyJoint;
  // The pulley class has only getters: no setter is registered for any of its values.
  b2.Class<H<Pulley>, JointWrapper>("PulleyJoint")
      .Method("GetGroundAnchorA", &Read<&Pulley::GetGroundAnchorA>)
      .Method("GetGroundAnchorB", &Read<&Pulley::GetGroundAnchorB>)
      .Method("GetLengthA", &Read<&Pulley::GetLengthA>)
      .Method("GetLengthB", &Read<&Pulley::GetLengthB>)
      .Method("GetRatio", &Read<&Pulley::GetRatio>)
      .Method("GetCurrentLengthA", &Read<&Pulley::GetCurrentLengthA>)
      .Method("GetCurrentLengthB", &Read<&Pulley::GetCurrentLengthB>);

  using Revolute = b2RevoluteJoint;
  auto revolute = b2.Class<H<Revolute>, JointWrapper>("RevoluteJoint");
  revolute.Method("GetLocalAnchorA", &Read<&Revolute::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Revolute::GetLocalAnchorB>)
      .Method("GetReferenceAngle", &Read<&Revolute::GetReferenceAngle>)
      .Method("GetJointAngle", &Read<&Revolute::GetJointAngle>)
      .Method("GetJointSpeed", &Read<&Revolute::GetJointSpeed>)
      .Method("GetMaxMotorTorque", &Read<&Revolute::GetMaxMotorTorque>)
      .Method("SetMaxMotorTorque", &WriteNumber<&Revolute::SetMaxMotorTorque, Bound::kNonNegative>)
      .Method("GetMotorTorque", &AtStep<float, Revolute>::Read<&Revolute::GetMotorTorque>);
  LimitAndMotor<Revolute>(revolute);

  using Weld = b2WeldJoint;
  b2.Class<H<Weld>, JointWrapper>("WeldJoint")
      .Method("GetLocalAnchorA", &Read<&Weld::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Weld::GetLocalAnchorB>)
      .Method("GetReferenceAngle", &Read<&Weld::GetReferenceAngle>)
      .Method("GetStiffness", &Read<&Weld::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Weld::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Weld::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Weld::SetDamping, Bound::kNonNegative>);

  using Wheel = b2WheelJoint;
  // The wheel class has its own methods plus those added by LimitAndMotor, including stiffness and
  // damping.
  auto wheel = b2.Class<H<Wheel>, JointWrapper>("WheelJoint");
  wheel.Method("GetLocalAnchorA", &Read<&Wheel::GetLocalAnchorA>)
      .Method("GetLocalAnchorB", &Read<&Wheel::GetLocalAnchorB>)
      .Method("GetLocalAxisA", &Read<&Wheel::GetLocalAxisA>)
      .Method("GetJointTranslation", &Read<&Wheel::GetJointTranslation>)
      .Method("GetJointLinearSpeed", &Read<&Wheel::GetJointLinearSpeed>)
      .Method("GetJointAngle", &Read<&Wheel::GetJointAngle>)
      .Method("GetJointAngularSpeed", &Read<&Wheel::GetJointAngularSpeed>)
      .Method("GetMaxMotorTorque", &Read<&Wheel::GetMaxMotorTorque>)
      .Method("SetMaxMotorTorque", &WriteNumber<&Wheel::SetMaxMotorTorque, Bound::kNonNegative>)
      .Method("GetMotorTorque", &AtStep<float, Wheel>::Read<&Wheel::GetMotorTorque>)
      .Method("GetStiffness", &Read<&Wheel::GetStiffness>)
      .Method("SetStiffness", &WriteNumber<&Wheel::SetStiffness, Bound::kNonNegative>)
      .Method("GetDamping", &Read<&Wheel::GetDamping>)
      .Method("SetDamping", &WriteNumber<&Wheel::SetDamping, Bound::kNonNegative>);
  LimitAndMotor<Wheel>(wheel);
}

void register_b2_joint_methods(
    bind::ClassBuilder<ScriptWorld, std::unique_ptr<ScriptWorld>>& world) {
// CreateJoint is registered ten times under one name, each entry taking a different definition
// class and returning the handle type that class maps to.
#define QUORVEX_CREATE(Def)   \
  world.Method("CreateJoint", \
               [](lua_State* L, ScriptWorld& w, Def& def) { return CreateJointFrom(L, w, def); });
  QUORVEX_CREATE(b2DistanceJointDef)
  QUORVEX_CREATE(b2FrictionJointDef)
  QUORVEX_CREATE(b2GearJointDef)
  QUORVEX_CREATE(b2MotorJointDef)
  QUORVEX_CREATE(b2MouseJointDef)
  QUORVEX_CREATE(b2PrismaticJointDef)
  QUORVEX_CREATE(b2PulleyJointDef)
  QUORVEX_CREATE(b2RevoluteJointDef)
  QUORVEX_CREATE(b2WeldJointDef)
  QUORVEX_CREATE(b2WheelJointDef)
#undef QUORVEX_CREATE
  world.Method("DestroyJoint", [](ScriptWorld& w, JointWrapper& h) {
    // The order is: the joint must be live, the world must be unlocked, and the joint must belong
    // to this world (judged by body A's world). Only then are the joint and its dependent gears
    // destroyed.
    b2Joint* joint = h.Live();
    CheckUnlocked(&w, "World:DestroyJoint");
    if (joint->GetBodyA()->GetWorld() != &w)
      throw std::invalid_argument("the joint belongs to another world");
    DestroyJointAndGears(&w, joint);
  });
}
