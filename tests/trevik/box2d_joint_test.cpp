// Joints in a bare Lua state: every joint made from its definition with a
// handle of its class, joints behaving as the physics says (a motor reaches
// its speed, limits hold, a prismatic joint keeps its axis), stiffness from
// frequency, handles cleared with what they point to, gear joints refusing
// wrong or gone joints, and every value Box2D would assert on refused first.
#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>
#include <string>

#include "trevik/bind.h"
#include "trevik/box2d.h"

namespace {

// A world without gravity: a static ground and two unit dynamic boxes, a at
// (0, 0) and b at (2, 0).
const char kScene[] = R"(
  w = b2.World(b2.Vec2(0, 0), true)
  ground = w:CreateBody(b2.BodyDef())
  local function box(x, y)
    local d = b2.BodyDef() d.type = b2.BodyDef.dynamicBody d.position = b2.Vec2(x, y)
    local b = w:CreateBody(d)
    local s = b2.PolygonShape() s:SetAsBox(0.5, 0.5)
    b:CreateFixture(s, 1)
    return b
  end
  a = box(0, 0)
  b = box(2, 0)
  function step(n) for i = 1, n do w:Step(1 / 60, 8, 3) end end
  function revolute(body, anchor)
    local d = b2.RevoluteJointDef() d:Initialize(ground, body, anchor or body.position)
    return d
  end
)";

class Box2dJointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    trevik_box2d_init(L);
    ASSERT_EQ(Run(kScene), "");
  }
  void TearDown() override {
    lua_close(L);
    EXPECT_TRUE(jwrapper_owned.empty());
    EXPECT_TRUE(bwrapper_owned.empty());
  }

  std::string Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
    lua_pop(L, 1);
    return message;
  }
  std::string Eval(const std::string& expr) {
    std::string error = Run("result = tostring(" + expr + ")");
    if (!error.empty()) return "error: " + error;
    lua_getglobal(L, "result");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  double Number(const std::string& expr) {
    std::string error = Run("result = " + expr);
    EXPECT_EQ(error, "") << expr;
    lua_getglobal(L, "result");
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  // The error of running code, "" when it ran.
  void ExpectError(const std::string& code, const std::string& part) {
    std::string error = Run(code);
    EXPECT_NE(error.find(part), std::string::npos) << code << "\n gave: " << error;
  }

  lua_State* L = nullptr;
};

TEST_F(Box2dJointTest, EveryDefinitionMakesAJointOfItsClass) {
  // Each line fills a definition `d` (the bodies a and b, or for the gear two
  // joints), creates it and expects the class.
  struct Case {
    const char* fill;
    const char* cls;
  } cases[] = {
      {"d = b2.DistanceJointDef() d:Initialize(a, b, a.position, b.position)", "DistanceJoint"},
      {"d = b2.FrictionJointDef() d:Initialize(a, b, b2.Vec2(1, 0))", "FrictionJoint"},
      {"d = b2.MotorJointDef() d:Initialize(a, b)", "MotorJoint"},
      {"d = b2.MouseJointDef() d.bodyA = ground d.bodyB = b d.target = b2.Vec2(2, 0) "
       "d.maxForce = 100",
       "MouseJoint"},
      {"d = b2.PrismaticJointDef() d:Initialize(a, b, b2.Vec2(1, 0), b2.Vec2(1, 0))",
       "PrismaticJoint"},
      {"d = b2.PulleyJointDef() d:Initialize(a, b, b2.Vec2(0, 5), b2.Vec2(2, 5), a.position, "
       "b.position, 1)",
       "PulleyJoint"},
      {"d = b2.RevoluteJointDef() d:Initialize(a, b, b2.Vec2(1, 0))", "RevoluteJoint"},
      {"d = b2.WeldJointDef() d:Initialize(a, b, b2.Vec2(1, 0))", "WeldJoint"},
      {"d = b2.WheelJointDef() d:Initialize(a, b, b.position, b2.Vec2(0, 1))", "WheelJoint"},
      {"d = b2.GearJointDef() d.joint1 = w:CreateJoint(revolute(a)) "
       "d.joint2 = w:CreateJoint(revolute(b)) d.ratio = 2",
       "GearJoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    ASSERT_EQ(Run(c.fill), "");
    ASSERT_EQ(Run("j = w:CreateJoint(d)"), "");
    EXPECT_EQ(Eval(std::string("getmetatable(j) == b2.") + c.cls), "true");
    EXPECT_EQ(Eval("tostring(j):match('^%[b2(%a+) 0x%x+%]$')"), c.cls);
    EXPECT_EQ(Eval("tostring(d):match('^%[b2(%a+) 0x%x+%]$')"), std::string(c.cls) + "Def");
    // Joint's own members reach every class.
    EXPECT_EQ(Run("local p = j:GetAnchorA().x + j:GetAnchorB().y local f = j:GetReactionForce(60) "
                  "local t = j:GetReactionTorque(60) assert(j:IsEnabled()) "
                  "local c = j:GetCollideConnected()"),
              "");
  }
  // The gear's joints come back with their class; the definitions remember
  // what they name.
  EXPECT_EQ(Eval("getmetatable(j:GetJoint1()) == b2.RevoluteJoint"), "true");
  EXPECT_EQ(Eval("j:GetRatio()"), "2");
  EXPECT_EQ(Eval("getmetatable(d.joint1) == b2.RevoluteJoint"), "true");
  ASSERT_EQ(Run("r = b2.RevoluteJointDef() r:Initialize(a, b, b2.Vec2(1, 0))"), "");
  EXPECT_EQ(Eval("r.bodyA == a and r.bodyB == b"), "true");
  // A joint gives back the very handles of its bodies.
  EXPECT_EQ(Eval("(function() local j = w:CreateJoint(r) "
                 "return j:GetBodyA() == a and j:GetBodyB() == b end)()"),
            "true");
  EXPECT_EQ(Eval("b2.RevoluteJointDef().bodyA"), "nil");
}

// Every field of every definition is a property, and World:CreateJoint
// refuses a bad value in it naming the definition and the field: vectors
// must be finite, numbers finite and within their range.
TEST_F(Box2dJointTest, EveryDefinitionFieldIsAPropertyAndChecked) {
  ASSERT_EQ(Run(R"lua(
    fills = {
      DistanceJointDef = function(d) d:Initialize(a, b, a.position, b.position) end,
      FrictionJointDef = function(d) d:Initialize(a, b, b2.Vec2(1, 0)) end,
      GearJointDef = function(d)
        d.joint1 = w:CreateJoint(revolute(a)) d.joint2 = w:CreateJoint(revolute(b))
      end,
      MotorJointDef = function(d) d:Initialize(a, b) end,
      MouseJointDef = function(d) d.bodyA = ground d.bodyB = b d.target = b2.Vec2(2, 0) end,
      PrismaticJointDef = function(d) d:Initialize(a, b, b2.Vec2(1, 0), b2.Vec2(1, 0)) end,
      PulleyJointDef = function(d)
        d:Initialize(a, b, b2.Vec2(0, 5), b2.Vec2(2, 5), a.position, b.position, 1)
      end,
      RevoluteJointDef = function(d) d:Initialize(a, b, b2.Vec2(1, 0)) end,
      WeldJointDef = function(d) d:Initialize(a, b, b2.Vec2(1, 0)) end,
      WheelJointDef = function(d) d:Initialize(a, b, b.position, b2.Vec2(0, 1)) end,
    }
    fields = {
      DistanceJointDef = "v:localAnchorA v:localAnchorB n:length n:minLength n:maxLength "
        .. "n:stiffness n:damping",
      FrictionJointDef = "v:localAnchorA v:localAnchorB n:maxForce n:maxTorque",
      GearJointDef = "n:ratio",
      MotorJointDef = "v:linearOffset n:angularOffset n:maxForce n:maxTorque n:correctionFactor",
      MouseJointDef = "v:target n:maxForce n:stiffness n:damping",
      PrismaticJointDef = "v:localAnchorA v:localAnchorB v:localAxisA n:referenceAngle "
        .. "f:enableLimit n:lowerTranslation n:upperTranslation f:enableMotor "
        .. "n:maxMotorForce n:motorSpeed",
      PulleyJointDef = "v:groundAnchorA v:groundAnchorB v:localAnchorA v:localAnchorB "
        .. "n:lengthA n:lengthB n:ratio",
      RevoluteJointDef = "v:localAnchorA v:localAnchorB n:referenceAngle f:enableLimit "
        .. "n:lowerAngle n:upperAngle f:enableMotor n:motorSpeed n:maxMotorTorque",
      WeldJointDef = "v:localAnchorA v:localAnchorB n:referenceAngle n:stiffness n:damping",
      WheelJointDef = "v:localAnchorA v:localAnchorB v:localAxisA f:enableLimit "
        .. "n:lowerTranslation n:upperTranslation f:enableMotor n:maxMotorTorque "
        .. "n:motorSpeed n:stiffness n:damping",
    }
    report = {}
    local bad = {v = b2.Vec2(0 / 0, 0), n = 0 / 0, f = "yes"}
    local want = {v = " must have finite coordinates", n = " must be a number from "}
    for def, list in pairs(fields) do
      for kind, name in list:gmatch("(%a):(%a+)") do
        local d = b2[def]() fills[def](d)
        local ok, e
        if kind == "f" then
          d[name] = not d[name]
          ok, e = pcall(function() d[name] = bad.f end)
          if ok or not e:find("bad value for '" .. def .. "." .. name .. "'", 1, true) then
            report[#report + 1] = def .. "." .. name .. ": " .. tostring(e)
          end
        else
          d[name] = bad[kind]
          ok, e = pcall(w.CreateJoint, w, d)
          if ok or not e:find(def .. "." .. name .. want[kind], 1, true) then
            report[#report + 1] = def .. "." .. name .. ": " .. tostring(e)
          end
        end
      end
    end
    table.sort(report)
    report = table.concat(report, "\n")
  )lua"),
            "");
  EXPECT_EQ(Eval("report"), "");
}

TEST_F(Box2dJointTest, AMotorReachesItsSpeed) {
  // A revolute motor at 3 rad/s with torque to spare turns a free box up to
  // its speed within a second, and holds it.
  ASSERT_EQ(Run("d = revolute(a) d.enableMotor = true d.motorSpeed = 3 d.maxMotorTorque = 1000 "
                "j = w:CreateJoint(d) step(60)"),
            "");
  EXPECT_NEAR(Number("j:GetJointSpeed()"), 3, 0.003);
  EXPECT_NEAR(Number("a.angularvelocity"), 3, 0.003);
  EXPECT_NEAR(Number("j:GetJointAngle()"), Number("a.angle"), 1e-5);
  // The torque it spends is what the box's friction-free spin needs: none.
  EXPECT_NEAR(Number("j:GetMotorTorque(60)"), 0, 1e-3);
  // A running joint takes a new speed and direction.
  ASSERT_EQ(Run("j:SetMotorSpeed(-1) step(60)"), "");
  EXPECT_NEAR(Number("j:GetJointSpeed()"), -1, 0.001);
  // A weak motor spins a heavy load up by torque = inertia * acceleration:
  // inertia of a unit box of density 1 about its centre is 1/6.
  ASSERT_EQ(Run("j:SetMotorSpeed(100) j:SetMaxMotorTorque(0.5) a.angularvelocity = 0 step(30)"),
            "");
  EXPECT_NEAR(Number("a.angularvelocity"), 0.5 / (1.0 / 6.0) * 0.5, 0.01);
  EXPECT_NEAR(Number("j:GetMotorTorque(60)"), 0.5, 1e-4);

  // A prismatic motor drives a box along its axis at its speed.
  ASSERT_EQ(Run("p = b2.PrismaticJointDef() p:Initialize(ground, b, b.position, b2.Vec2(0, 1)) "
                "p.enableMotor = true p.motorSpeed = 2 p.maxMotorForce = 1000 "
                "pj = w:CreateJoint(p) b.awake = true step(60)"),
            "");
  EXPECT_NEAR(Number("pj:GetJointSpeed()"), 2, 0.002);
  EXPECT_NEAR(Number("b.linearvelocity.y"), 2, 0.002);
}

TEST_F(Box2dJointTest, LimitsHold) {
  // A 2 m plank hinged at one end under gravity, limited to [-0.25, 0.5]
  // rad, is flung up against its upper limit, falls against the lower one,
  // and never passes either by more than Box2D's angular slop (2 degrees).
  ASSERT_EQ(Run(R"(
    w = b2.World(b2.Vec2(0, -10), true)
    ground = w:CreateBody(b2.BodyDef())
    local bd = b2.BodyDef() bd.type = b2.BodyDef.dynamicBody bd.position = b2.Vec2(1, 0)
    bob = w:CreateBody(bd)
    local s = b2.PolygonShape() s:SetAsBox(1, 0.1) bob:CreateFixture(s, 1)
    local d = b2.RevoluteJointDef() d:Initialize(ground, bob, b2.Vec2(0, 0))
    d.enableLimit = true d.lowerAngle = -0.25 d.upperAngle = 0.5
    j = w:CreateJoint(d)
    bob.linearvelocity = b2.Vec2(0, 4) bob.angularvelocity = 4
    lowest, highest = 0, 0
    for i = 1, 600 do
      w:Step(1 / 60, 8, 3)
      lowest = math.min(lowest, j:GetJointAngle()) highest = math.max(highest, j:GetJointAngle())
    end
  )"),
            "");
  const double slop = 2.0 / 180.0 * M_PI;
  EXPECT_GT(Number("lowest"), -0.25 - slop);
  EXPECT_LT(Number("lowest"), -0.25 + 0.01);  // it does reach the limit
  EXPECT_LT(Number("highest"), 0.5 + slop);
  EXPECT_GT(Number("highest"), 0.5 - 0.01);
  EXPECT_EQ(Eval("j:IsLimitEnabled()"), "true");
  EXPECT_EQ(Eval("j:GetLowerLimit() .. ' ' .. j:GetUpperLimit()"), "-0.25 0.5");
  // Limits changed on a running joint hold too: hanging down (-pi/2) is
  // beyond the new lower limit, where it comes to rest.
  ASSERT_EQ(Run("j:SetLimits(-1.2, -1) for i = 1, 600 do w:Step(1 / 60, 8, 3) end"), "");
  EXPECT_NEAR(Number("j:GetJointAngle()"), -1.2, slop);

  // A prismatic joint's translation limit stops a falling box.
  ASSERT_EQ(Run(R"(
    local bd = b2.BodyDef() bd.type = b2.BodyDef.dynamicBody bd.position = b2.Vec2(10, 0)
    box = w:CreateBody(bd)
    local s = b2.PolygonShape() s:SetAsBox(0.5, 0.5) box:CreateFixture(s, 1)
    local d = b2.PrismaticJointDef() d:Initialize(ground, box, box.position, b2.Vec2(0, 1))
    d.enableLimit = true d.lowerTranslation = -3 d.upperTranslation = 1
    pj = w:CreateJoint(d)
    for i = 1, 300 do w:Step(1 / 60, 8, 3) end
  )"),
            "");
  EXPECT_NEAR(Number("pj:GetJointTranslation()"), -3, 0.01);
  EXPECT_NEAR(Number("box.position.y"), -3, 0.01);
}

TEST_F(Box2dJointTest, APrismaticJointKeepsItsAxis) {
  // A box on a slanted axis, pushed off the axis by gravity and a sideways
  // velocity, moves only along it: its offset from the anchor stays parallel
  // to the axis, and the translation is that offset's length along it.
  ASSERT_EQ(Run(R"(
    w = b2.World(b2.Vec2(-3, -10), true)
    ground = w:CreateBody(b2.BodyDef())
    local bd = b2.BodyDef() bd.type = b2.BodyDef.dynamicBody bd.position = b2.Vec2(1, 1)
    box = w:CreateBody(bd)
    local s = b2.PolygonShape() s:SetAsBox(0.5, 0.25) box:CreateFixture(s, 1)
    local d = b2.PrismaticJointDef() d:Initialize(ground, box, box.position, b2.Vec2(2, 1))
    j = w:CreateJoint(d)
    box.linearvelocity = b2.Vec2(0, 5)
    worst = 0
    for i = 1, 240 do
      w:Step(1 / 60, 8, 3)
      local p = box.position
      local off = b2.Vec2(p.x - 1, p.y - 1)
      worst = math.max(worst, math.abs(off.x * 1 - off.y * 2) / math.sqrt(5))
    end
    travelled = (box.position.x - 1) * 2 / math.sqrt(5) + (box.position.y - 1) / math.sqrt(5)
  )"),
            "");
  EXPECT_LT(Number("worst"), 1e-3);
  EXPECT_LT(Number("travelled"), -5);  // it slid a long way down the axis
  EXPECT_NEAR(Number("j:GetJointTranslation()"), Number("travelled"), 1e-3);
  EXPECT_NEAR(Number("box.angle"), 0, 1e-4);  // and did not turn
  EXPECT_NEAR(Number("j:GetLocalAxisA().x"), 2 / std::sqrt(5.0), 1e-6);
}

TEST_F(Box2dJointTest, StiffnessFromFrequency) {
  // Box2D's formulas: mass = mA mB / (mA + mB) (one of them when the other is
  // static), omega = 2 pi f, stiffness = mass omega^2, damping = 2 mass
  // ratio omega; the angular ones use the inertias.
  const double omega = 2 * M_PI * 2;
  EXPECT_NEAR(Number("select(1, b2.LinearStiffness(2, 0.5, a, b))"), 0.5 * omega * omega, 1e-3);
  EXPECT_NEAR(Number("select(2, b2.LinearStiffness(2, 0.5, a, b))"), 2 * 0.5 * 0.5 * omega, 1e-4);
  EXPECT_NEAR(Number("select(1, b2.LinearStiffness(2, 0.5, ground, a))"), omega * omega, 1e-3);
  EXPECT_NEAR(Number("select(1, b2.AngularStiffness(2, 0.5, ground, a))"),
              (1.0 / 6.0) * omega * omega, 1e-4);
  // A weld joint softened to 1 Hz wobbles and settles; one made rigid holds.
  ASSERT_EQ(Run("local d = b2.WeldJointDef() d:Initialize(a, b, b2.Vec2(1, 0)) "
                "d.stiffness, d.damping = b2.AngularStiffness(1, 0.7, a, b) wj = w:CreateJoint(d) "
                "wj:SetDamping(wj:GetDamping() * 2)"),
            "");
  EXPECT_GT(Number("wj:GetStiffness()"), 0);
  ExpectError("b2.LinearStiffness(-1, 0.5, a, b)", "frequency_hz must be a number from 0");
  ExpectError("b2.LinearStiffness(1, 0/0, a, b)", "damping_ratio must be");
  ExpectError("w:DestroyBody(b) b2.LinearStiffness(1, 1, a, b)", "body B was destroyed");
}

TEST_F(Box2dJointTest, ClearedHandlesAreLuaErrors) {
  ASSERT_EQ(Run("j1 = w:CreateJoint(revolute(a)) j2 = w:CreateJoint(revolute(b)) "
                "local g = b2.GearJointDef() g.joint1 = j1 g.joint2 = j2 gear = w:CreateJoint(g) "
                "dist = b2.DistanceJointDef() dist:Initialize(a, b, a.position, b.position) "
                "d = w:CreateJoint(dist) copy = gear:GetJoint1()"),
            "");
  // Destroying a joint clears its handles, and destroys (and clears) the gear
  // turning it, which would point at freed memory otherwise.
  ASSERT_EQ(Run("w:DestroyJoint(j1)"), "");
  ExpectError("j1:GetJointAngle()", "the RevoluteJoint is gone");
  ExpectError("j1:GetBodyB()", "Joint:GetBodyB: the RevoluteJoint is gone");
  ExpectError("copy:GetAnchorA()", "the RevoluteJoint is gone");
  ExpectError("gear:GetRatio()", "the GearJoint is gone");
  ExpectError("gear:GetJoint2()", "the GearJoint is gone");
  ExpectError("w:DestroyJoint(j1)", "the RevoluteJoint is gone");
  EXPECT_EQ(Eval("j1"), "[b2RevoluteJoint 0]");
  // Destroying a body clears the handles of its joints.
  ASSERT_EQ(Run("w:DestroyBody(b)"), "");
  ExpectError("j2:GetJointSpeed()", "the RevoluteJoint is gone");
  ExpectError("d:GetLength()", "the DistanceJoint is gone");
  // A gear whose joint's other body (the ground) goes, goes with it.
  ASSERT_EQ(Run("j3 = w:CreateJoint(revolute(a))"), "");
  ASSERT_EQ(Run(R"(
    local bd = b2.BodyDef() bd.type = b2.BodyDef.dynamicBody bd.position = b2.Vec2(5, 5)
    c = w:CreateBody(bd) local s = b2.CircleShape() s.m_radius = 0.5 c:CreateFixture(s, 1)
    hub = w:CreateBody(b2.BodyDef())
    local r = b2.RevoluteJointDef() r:Initialize(hub, c, c.position) j4 = w:CreateJoint(r)
    local g = b2.GearJointDef() g.joint1 = j3 g.joint2 = j4 gear2 = w:CreateJoint(g)
    w:DestroyBody(hub)
  )"),
            "");
  ExpectError("gear2:GetRatio()", "the GearJoint is gone");
  ExpectError("j4:GetJointAngle()", "the RevoluteJoint is gone");
  EXPECT_EQ(Run("j3:GetJointAngle() for i = 1, 10 do w:Step(1 / 60, 8, 3) end"), "");
  // A world collected clears all its joints' handles.
  ASSERT_EQ(Run("w = nil ground, a, b, c, hub = nil collectgarbage() collectgarbage()"), "");
  ExpectError("j3:GetJointAngle()", "the RevoluteJoint is gone");
  // A joint of another world is refused.
  ASSERT_EQ(Run(kScene), "");
  ASSERT_EQ(Run("j = w:CreateJoint(revolute(a)) w2 = b2.World(b2.Vec2(0, 0), true)"), "");
  ExpectError("w2:DestroyJoint(j)", "the joint belongs to another world");
}

TEST_F(Box2dJointTest, GearJointsRefuseWrongOrGoneJoints) {
  ASSERT_EQ(Run(R"(
    rj = w:CreateJoint(revolute(a))
    local p = b2.PrismaticJointDef() p:Initialize(ground, b, b.position, b2.Vec2(1, 0))
    pj = w:CreateJoint(p)
    local dd = b2.DistanceJointDef() dd:Initialize(a, b, a.position, b.position)
    dj = w:CreateJoint(dd)
    function gear(j1, j2) local g = b2.GearJointDef() g.joint1 = j1 g.joint2 = j2 return g end
  )"),
            "");
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"w:CreateJoint(gear(rj, dj))",
       "GearJointDef.joint2 must be a RevoluteJoint or a PrismaticJoint, not a DistanceJoint"},
      {"w:CreateJoint(gear(dj, pj))", "GearJointDef.joint1 must be a RevoluteJoint"},
      {"w:CreateJoint(gear(rj, nil))", "GearJointDef.joint2 is not set"},
      {"w:CreateJoint(b2.GearJointDef())", "GearJointDef.joint1 is not set"},
      {"w:CreateJoint(gear(rj, w:CreateJoint(revolute(a, b2.Vec2(0.5, 0)))))",
       "the two joints of a gear must move different bodies"},
      {"local g = gear(rj, pj) g.ratio = 1/0 w:CreateJoint(g)", "GearJointDef.ratio must be"},
      {"local p = b2.PrismaticJointDef() p:Initialize(ground, b, b.position, b2.Vec2(1, 0)) "
       "local pj2 = w:CreateJoint(p) local g = gear(rj, pj2) w:DestroyJoint(pj2) w:CreateJoint(g)",
       "GearJointDef.joint2 is gone"},
      {"local g = b2.GearJointDef() local gone = w:CreateJoint(revolute(b)) "
       "w:DestroyJoint(gone) g.joint1 = gone",
       "the joint is gone"},
      {"local g = b2.GearJointDef() g.joint1 = a", "expected Joint or nil"},
  };
  for (const Case& c : cases) ExpectError(c.code, c.error);
  // A gear of a joint in another world.
  ASSERT_EQ(Run("local keep = w w2 = b2.World(b2.Vec2(0, 0), true) "
                "local g2 = w2:CreateBody(b2.BodyDef()) "
                "local d = b2.BodyDef() d.type = b2.BodyDef.dynamicBody local x = w2:CreateBody(d) "
                "local s = b2.CircleShape() s.m_radius = 1 x:CreateFixture(s, 1) "
                "local r = b2.RevoluteJointDef() r:Initialize(g2, x, b2.Vec2(0, 0)) "
                "far = w2:CreateJoint(r)"),
            "");
  ExpectError("w:CreateJoint(gear(rj, far))", "GearJointDef.joint2 is not in this world");
  // A correct gear turns its second joint at the ratio.
  ASSERT_EQ(Run("local g = gear(rj, pj) g.ratio = 2 gj = w:CreateJoint(g) "
                "a.angularvelocity = 1 step(30)"),
            "");
  EXPECT_NEAR(Number("rj:GetJointAngle() + 2 * pj:GetJointTranslation()"), 0, 1e-3);
}

TEST_F(Box2dJointTest, WhatBox2dWouldAssertOnIsRefused) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      // Definitions.
      {"local d = b2.MouseJointDef() d.bodyA = ground d.bodyB = a d.stiffness = -1 "
       "w:CreateJoint(d)",
       "MouseJointDef.stiffness must be a number from 0"},
      {"local d = b2.MouseJointDef() d.bodyA = ground d.bodyB = a d.target = b2.Vec2(0/0, 0) "
       "w:CreateJoint(d)",
       "MouseJointDef.target must have finite coordinates"},
      {"local d = b2.MouseJointDef() w:CreateJoint(d)",
       "the joint definition has no bodies (set bodyA and bodyB)"},
      {"local d = revolute(a) d.lowerAngle = 1 d.upperAngle = 0.5 w:CreateJoint(d)",
       "RevoluteJointDef.lowerAngle (1) is above RevoluteJointDef.upperAngle (0.5)"},
      {"local d = revolute(a) d.maxMotorTorque = -5 w:CreateJoint(d)",
       "RevoluteJointDef.maxMotorTorque must be a number from 0"},
      {"local d = b2.PrismaticJointDef() d:Initialize(ground, a, a.position, b2.Vec2(0, 0))",
       "axis has no length"},
      {"local d = b2.PrismaticJointDef() d:Initialize(ground, a, a.position, b2.Vec2(1, 0)) "
       "d.localAxisA = b2.Vec2(0, 0) w:CreateJoint(d)",
       "PrismaticJointDef.localAxisA has no length"},
      {"local d = b2.PrismaticJointDef() d:Initialize(ground, a, a.position, b2.Vec2(1, 0)) "
       "d.lowerTranslation = 2 w:CreateJoint(d)",
       "PrismaticJointDef.lowerTranslation (2) is above"},
      {"local d = b2.WheelJointDef() d:Initialize(ground, a, a.position, b2.Vec2(1e-9, 0))",
       "axis has no length"},
      {"local d = b2.PulleyJointDef() d:Initialize(a, b, b2.Vec2(0, 5), b2.Vec2(2, 5), "
       "a.position, b.position, 0)",
       "ratio must be above 0"},
      {"local d = b2.PulleyJointDef() d:Initialize(a, b, b2.Vec2(0, 5), b2.Vec2(2, 5), "
       "a.position, b.position, 1) d.ratio = 0 w:CreateJoint(d)",
       "PulleyJointDef.ratio must be above 0"},
      {"local d = b2.MotorJointDef() d:Initialize(a, b) d.correctionFactor = 2 w:CreateJoint(d)",
       "MotorJointDef.correctionFactor must be a number from 0 to 1"},
      {"local d = b2.DistanceJointDef() d:Initialize(a, b, a.position, b.position) "
       "d.minLength = 3 d.maxLength = 2 w:CreateJoint(d)",
       "DistanceJointDef.minLength (3) is above"},
      {"local d = b2.DistanceJointDef() d:Initialize(a, b, a.position, b.position) "
       "d.stiffness = 1/0 w:CreateJoint(d)",
       "DistanceJointDef.stiffness must be"},
      {"local d = b2.WeldJointDef() d:Initialize(a, b, b2.Vec2(1e12, 0))", "anchor must have"},
      {"local d = b2.FrictionJointDef() d:Initialize(a, b, b2.Vec2(0, 0)) d.maxForce = -1 "
       "w:CreateJoint(d)",
       "FrictionJointDef.maxForce must be"},
      {"local d = b2.WeldJointDef() d:Initialize(a, a, b2.Vec2(0, 0)) w:CreateJoint(d)",
       "a joint needs two different bodies"},
      {"local d = b2.WeldJointDef() d.bodyA = a w:CreateJoint(d)",
       "has no bodies (call Initialize)"},
      // Running joints.
      {"w:CreateJoint(revolute(a)):SetLimits(1, 0)", "lower (1) is above upper (0)"},
      {"w:CreateJoint(revolute(a)):SetMaxMotorTorque(-1)", "the value must be a number from 0"},
      {"w:CreateJoint(revolute(a)):SetMotorSpeed(0/0)", "the value must be a number from -1e+09"},
      {"w:CreateJoint(revolute(a)):GetMotorTorque(-60)", "inv_dt must be"},
      {"local d = b2.MouseJointDef() d.bodyA = ground d.bodyB = a "
       "w:CreateJoint(d):SetTarget(b2.Vec2(1/0, 0))",
       "the point must have finite coordinates"},
      {"local d = b2.MouseJointDef() d.bodyA = ground d.bodyB = a "
       "w:CreateJoint(d):SetStiffness(-2)",
       "the value must be a number from 0"},
      {"local d = b2.MotorJointDef() d:Initialize(a, b) w:CreateJoint(d):SetCorrectionFactor(1.5)",
       "the value must be a number from 0 to 1"},
      {"local d = b2.FrictionJointDef() d:Initialize(a, b, b2.Vec2(0, 0)) "
       "w:CreateJoint(d):SetMaxTorque(-1)",
       "the value must be a number from 0"},
      {"local d = b2.WheelJointDef() d:Initialize(ground, a, a.position, b2.Vec2(0, 1)) "
       "w:CreateJoint(d):SetLimits(0, -1)",
       "lower (0) is above upper (-1)"},
      {"local d = b2.PrismaticJointDef() d:Initialize(ground, a, a.position, b2.Vec2(1, 0)) "
       "w:CreateJoint(d):SetMaxMotorForce(-1)",
       "the value must be a number from 0"},
      {"local r1 = w:CreateJoint(revolute(a)) local r2 = w:CreateJoint(revolute(b)) "
       "local g = b2.GearJointDef() g.joint1 = r1 g.joint2 = r2 w:CreateJoint(g):SetRatio(0/0)",
       "the value must be"},
      // Wrong arguments.
      {"w:CreateJoint(nil)", "bad arguments to 'World:CreateJoint'"},
      {"w:DestroyJoint(a)", "bad arguments to 'World:DestroyJoint'"},
      {"local d = b2.WeldJointDef() d.bodyA = 5", "expected Body or nil"},
  };
  for (const Case& c : cases) ExpectError(c.code, c.error);
}

TEST_F(Box2dJointTest, DefinitionsKnowABodyDestroyedAfterTheyNamedIt) {
  // Box2D hands a destroyed body's memory to the next body made: the
  // definition must not join the newcomer.
  struct Case {
    const char* fill;
  } cases[] = {
      {"d = revolute(a)"},
      {"d = b2.WeldJointDef() d:Initialize(a, ground, b2.Vec2(0, 0))"},
      {"d = b2.MouseJointDef() d.bodyA = ground d.bodyB = a"},
      {"d = b2.DistanceJointDef() d:Initialize(ground, a, b2.Vec2(0, 0), b2.Vec2(1, 0))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    ASSERT_EQ(Run(c.fill), "");
    ASSERT_EQ(Run("old = tostring(a) w:DestroyBody(a) "
                  "local bd = b2.BodyDef() bd.type = b2.BodyDef.dynamicBody "
                  "bd.position = b2.Vec2(50, 50) a = w:CreateBody(bd)"),
              "");
    EXPECT_EQ(Eval("tostring(a) == old"), "true");  // the memory was reused
    ExpectError("w:CreateJoint(d)", "a body of the joint is not in this world");
    EXPECT_EQ(Eval("a.position.x"), "50");
  }
}

}  // namespace
