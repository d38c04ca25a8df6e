// The physics module against physics: scenes whose outcome the laws of
// motion fix (bounces, impulses, sensors, bullets, ray casts, queries), the
// contact listener, the world's lock from every kind of callback, errors
// raised inside callbacks, handles and definitions that outlive what they
// name, and values scripts attach to bodies and fixtures.
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "tests/support/LuaScript.h"
#include "trevik/box2d.h"

namespace {

class Box2dPhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    trevik_box2d_init(L);
  }
  void TearDown() override {
    lua_close(L);
    EXPECT_TRUE(bwrapper_owned.empty());
    EXPECT_TRUE(fwrapper_owned.empty());
  }
  std::string Run(const std::string& code) { return LuaRun(L, code); }
  std::string Eval(const std::string& expr) { return LuaEval(L, expr); }
  double Number(const std::string& expr) { return std::stod(Eval(expr)); }

  lua_State* L = nullptr;
};

// Helpers every scene below uses.
const char kHelpers[] = R"(
  V = b2.Vec2
  function body(w, kind, x, y)
    local d = b2.BodyDef() d.type = kind d.position = V(x, y) return w:CreateBody(d)
  end
  function box(b, hx, hy, density)
    local s = b2.PolygonShape() s:SetAsBox(hx, hy) return b:CreateFixture(s, density or 1)
  end
  function ball(b, r, density)
    local s = b2.CircleShape() s.m_radius = r return b:CreateFixture(s, density or 1)
  end
  D, S = b2.BodyDef.dynamicBody, b2.BodyDef.staticBody
)";

TEST_F(Box2dPhysicsTest, ScenesBehaveAsPhysicsSays) {
  ASSERT_EQ(Run(kHelpers), "");
  // An elastic ball bounces back to the height it fell from, within 1%.
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, -10), true)
    ground = body(w, S, 0, 0)
    local e = b2.EdgeShape() e:SetTwoSided(V(-10, 0), V(10, 0))
    ground:CreateFixture(e).restitution = 1
    b = body(w, D, 0, 10.5)
    local f = ball(b, 0.5) f.restitution = 1
    local bounced, top = false, 0
    for i = 1, 6000 do
      w:Step(1 / 600, 8, 3)
      if b.linearvelocity.y > 0 then bounced = true end
      if bounced then top = math.max(top, b.position.y) end
      if bounced and b.linearvelocity.y < 0 then break end
    end
    peak = top
  )"),
            "");
  EXPECT_NEAR(Number("peak"), 10.5, 0.105);

  // An impulse changes momentum by exactly the impulse; off centre it also
  // changes the angular momentum by r x J.
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, 0), true)
    b = body(w, D, 1, 2)
    box(b, 1, 0.5, 3)
    b:ApplyLinearImpulseToCenter(V(3, -4))
    dvx, dvy = b.linearvelocity.x * b.mass, b.linearvelocity.y * b.mass
    b.linearvelocity = V(0, 0)
    b:ApplyLinearImpulse(V(0, 2), b:GetWorldPoint(V(1, 0)))
    spin = b.angularvelocity * b.inertia
  )"),
            "");
  EXPECT_EQ(Number("b.mass"), 6.0);
  EXPECT_NEAR(Number("dvx"), 3.0, 1e-5);
  EXPECT_NEAR(Number("dvy"), -4.0, 1e-5);
  EXPECT_NEAR(Number("spin"), 2.0, 1e-5);

  // A sensor reports the ball passing through it and does not stop it.
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, -10), true)
    local gate = body(w, S, 0, 0)
    local d = b2.FixtureDef() local s = b2.PolygonShape() s:SetAsBox(2, 0.5)
    d.shape = s d.isSensor = true
    sensor = gate:CreateFixture(d)
    b = body(w, D, 0, 3) ball(b, 0.25)
    touched = 0
    w:SetContactListener({BeginContact = function(c)
      if c:GetFixtureA() == sensor or c:GetFixtureB() == sensor then touched = touched + 1 end
    end})
    for i = 1, 120 do w:Step(1 / 60, 8, 3) end
  )"),
            "");
  EXPECT_EQ(Eval("touched"), "1");
  EXPECT_EQ(Eval("sensor.sensor"), "true");
  EXPECT_LT(Number("b.position.y"), -5.0);

  // A bullet at 200 m/s stops at a thin moving plank; without the flag it
  // may pass. The plank is dynamic: continuous collision against dynamic
  // bodies is what the flag asks for.
  ASSERT_EQ(Run(R"(
    function shoot(bullet)
      local w = b2.World(V(0, 0), true)
      local plank = body(w, D, 5, 0) box(plank, 0.02, 2, 100)
      local b = body(w, D, 0, 0) ball(b, 0.05)
      b.bullet = bullet
      b.linearvelocity = V(200, 0)
      for i = 1, 10 do w:Step(1 / 60, 8, 3) end
      return b.position.x
    end
    with_flag = shoot(true)
  )"),
            "");
  EXPECT_LT(Number("with_flag"), 5.0);

  // A ray cast, clipped to each hit, ends at the first fixture on the ray,
  // with the point and normal of its face.
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, 0), true)
    far = box(body(w, S, 10, 0), 1, 1)
    near = box(body(w, S, 5, 0), 1, 1)
    w:RayCast(V(0, 0), V(20, 0), function(f, p, n, fraction)
      hit, hp, hn = f, V(p.x, p.y), V(n.x, n.y)
      return fraction
    end)
  )"),
            "");
  EXPECT_EQ(Eval("hit == near"), "true");
  EXPECT_EQ(Eval("hp"), "(4, 0)");
  EXPECT_EQ(Eval("hn"), "(-1, 0)");
  EXPECT_NEAR(Number("select(3, near:RayCast(V(0, 0), V(20, 0)))"), 0.2, 1e-6);
  EXPECT_EQ(Eval("near:RayCast(V(0, 5), V(20, 5))"), "nil");

  // A query finds exactly the fixtures whose bounding box overlaps it.
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, 0), true)
    local all = {}
    for i = 0, 9 do for j = 0, 9 do
      all[#all + 1] = ball(body(w, S, i * 1.3, j * 0.7), 0.2 + 0.02 * i)
    end end
    local lo, hi = V(2.1, 1.05), V(6.3, 4.5)
    local found, want = {}, 0
    w:QueryAABB(lo, hi, function(f) found[f] = true end)
    mismatches = 0
    for _, f in ipairs(all) do
      local a, b = f:GetAABB()
      local overlaps = not (a.x > hi.x or a.y > hi.y or b.x < lo.x or b.y < lo.y)
      if overlaps then want = want + 1 end
      if overlaps ~= (found[f] == true) then mismatches = mismatches + 1 end
    end
    wanted = want
  )"),
            "");
  EXPECT_EQ(Eval("mismatches"), "0");
  EXPECT_GT(Number("wanted"), 5);

  // SetTransform places and turns a body; the frame conversions follow it.
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, 0), true)
    b = body(w, D, 0, 0) box(b, 1, 1)
    b:SetTransform(V(3, 4), math.pi / 2)
    wp = b:GetWorldPoint(V(1, 0))
    lp = b:GetLocalPoint(wp)
    wv = b:GetWorldVector(V(1, 0))
  )"),
            "");
  EXPECT_NEAR(Number("wp.x"), 3.0, 1e-6);
  EXPECT_NEAR(Number("wp.y"), 5.0, 1e-6);
  EXPECT_NEAR(Number("lp.x"), 1.0, 1e-6);
  EXPECT_NEAR(Number("wv.y"), 1.0, 1e-6);
  EXPECT_EQ(Eval("b.worldcenter"), "(3, 4)");
}

// Every BeginContact has its EndContact, whether the bodies part, one is
// destroyed, its fixture goes, or it is switched off; PreSolve can disable a
// contact and PostSolve sees the impulses that stop a falling box.
TEST_F(Box2dPhysicsTest, ListenerGetsMatchedContactPairs) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, -10), true)
    ground = body(w, S, 0, 0) box(ground, 20, 0.5)
    boxes = {}
    for i = 1, 6 do local b = body(w, D, i * 2 - 7, 1 + i) box(b, 0.4, 0.4) boxes[i] = b end
    ghost = body(w, D, 8, 3) box(ghost, 0.4, 0.4)
    open, begins, ends, most_impulse, kept = {}, 0, 0, 0, nil
    local function key(c) return tostring(c:GetFixtureA()) .. tostring(c:GetFixtureB()) end
    w:SetContactListener({
      BeginContact = function(c)
        assert(c:IsTouching())
        begins = begins + 1 open[key(c)] = (open[key(c)] or 0) + 1 kept = c
      end,
      EndContact = function(c)
        ends = ends + 1 open[key(c)] = (open[key(c)] or 0) - 1
      end,
      PreSolve = function(c, old)
        assert(old.pointCount >= 0)
        if c:GetFixtureA():GetBody() == ghost or c:GetFixtureB():GetBody() == ghost then
          c:SetEnabled(false)
        end
      end,
      PostSolve = function(c, impulse)
        for i = 1, impulse.count do
          most_impulse = math.max(most_impulse, impulse:GetNormalImpulse(i))
        end
      end,
    })
    for i = 1, 180 do w:Step(1 / 60, 8, 3) end
    touching, ghost_y = #w:GetContacts(), ghost.position.y
    w:DestroyBody(boxes[1])
    boxes[2]:DestroyFixture(boxes[2]:GetFixtures()[1])
    boxes[3].enabled = false
    boxes[4].type = S
    boxes[5]:SetTransform(V(0, 50), 0)
    for i = 1, 60 do w:Step(1 / 60, 8, 3) end
    -- What is open now is exactly what touches now.
    local sum, negative = 0, 0
    for _, n in pairs(open) do sum = sum + n if n < 0 then negative = negative + 1 end end
    unmatched = sum - #w:GetContacts() + negative
    for _, b in ipairs(w:GetBodies()) do w:DestroyBody(b) end
    for _, n in pairs(open) do if n ~= 0 then unmatched = unmatched + 1 end end
  )"),
            "");
  EXPECT_GE(std::stoi(Eval("begins")), 6);
  EXPECT_GE(std::stoi(Eval("touching")), 6);
  EXPECT_LT(Number("ghost_y"), -5.0) << "PreSolve disabled its contact";
  EXPECT_GT(Number("most_impulse"), 0.0);
  EXPECT_EQ(Eval("unmatched"), "0");
  // A contact kept past its callback is a Lua error naming it.
  EXPECT_NE(Run("kept:IsTouching()").find("released"), std::string::npos);
  EXPECT_NE(Run("kept:GetFixtureA()").find("the contact is gone"), std::string::npos);
}

// Changing the world's structure from any callback is refused with "world is
// locked"; the callback goes on, and the world works again afterwards.
TEST_F(Box2dPhysicsTest, EveryCallbackKindSeesTheWorldLocked) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    ops = {
      ["World:CreateBody"] = function(w, b) w:CreateBody(b2.BodyDef()) end,
      ["World:DestroyBody"] = function(w, b) w:DestroyBody(b) end,
      ["Body:CreateFixture"] = function(w, b) box(b, 1, 1) end,
      ["Body:DestroyFixture"] = function(w, b) b:DestroyFixture(b:GetFixtures()[1]) end,
      ["World:CreateJoint"] = function(w, b)
        local j = b2.RevoluteJointDef() j:Initialize(b, ground, V(0, 0)) w:CreateJoint(j)
      end,
      ["World:DestroyJoint"] = function(w, b, j) w:DestroyJoint(j) end,
      ["Body:SetTransform"] = function(w, b) b:SetTransform(V(1, 1), 0) end,
      ["Body.type"] = function(w, b) b.type = S end,
      ["Body.enabled"] = function(w, b) b.enabled = false end,
      ["Body.fixedrotation"] = function(w, b) b.fixedrotation = true end,
      ["Body:ResetMassData"] = function(w, b) b:ResetMassData() end,
      ["World:Step"] = function(w, b) w:Step(1 / 60, 8, 3) end,
    }
    function scene()
      local w = b2.World(V(0, -10), true)
      ground = body(w, S, 0, 0) box(ground, 5, 0.5)
      local b = body(w, D, 0, 0.9) box(b, 0.4, 0.4)
      local other = body(w, D, 3, 0.9) box(other, 0.4, 0.4)
      local d = b2.RevoluteJointDef() d:Initialize(other, ground, V(3, 0.5))
      return w, b, w:CreateJoint(d)
    end
    kinds = {
      BeginContact = function(w, fn) w:SetContactListener({BeginContact = fn}) w:Step(1 / 60, 8, 3) end,
      EndContact = function(w, fn, b)
        w:SetContactListener({EndContact = fn}) w:Step(1 / 60, 8, 3)
        b:SetTransform(V(0, 30), 0) w:Step(1 / 60, 8, 3)
      end,
      PreSolve = function(w, fn) w:SetContactListener({PreSolve = fn}) w:Step(1 / 60, 8, 3) end,
      PostSolve = function(w, fn) w:SetContactListener({PostSolve = fn}) w:Step(1 / 60, 8, 3) end,
      QueryAABB = function(w, fn) w:QueryAABB(V(-9, -9), V(9, 9), function() fn() return false end) end,
      RayCast = function(w, fn) w:RayCast(V(0, 9), V(0, -9), function() fn() return 0 end) end,
    }
    report = {}
    for kind, run in pairs(kinds) do
      for name, op in pairs(ops) do
        local w, b, j = scene()
        local called, message = false, nil
        run(w, function()
          if called then return end
          called = true
          local ok, e = pcall(op, w, b, j)
          message = not ok and e or "no error"
        end, b)
        w:SetContactListener(nil)
        local after = pcall(op, w, b, j)
        if not (called and message:find("world is locked: " .. name, 1, true)
                and not w.locked and after) then
          report[#report + 1] = kind .. " " .. name .. ": " .. tostring(message) .. " / after " .. tostring(after)
        end
      end
    end
    report = table.concat(report, "\n")
  )"),
            "");
  EXPECT_EQ(Eval("report"), "");
}

// An error inside a callback is raised from the call that ran Box2D, with the
// callback's own place and traceback; the rest of that step's callbacks are
// skipped and the world is usable again.
TEST_F(Box2dPhysicsTest, ErrorsInCallbacksComeOutOfStepQueryAndRayCast) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, -10), true)
    ground = body(w, S, 0, 0) box(ground, 20, 0.5)
    for i = 1, 5 do local b = body(w, D, i * 2 - 6, 0.9) box(b, 0.4, 0.4) end
    calls = 0
    w:SetContactListener({BeginContact = function(c)
      calls = calls + 1
      error("the listener broke")
    end})
  )"),
            "");
  const std::string step = Run("w:Step(1 / 60, 8, 3)");
  EXPECT_EQ(step.rfind("[string \"", 0), 0u) << step;
  EXPECT_NE(step.find(":8: the listener broke\nstack traceback:\n\t[C]: in function 'error'"),
            std::string::npos)
      << step;
  EXPECT_NE(step.find("stack traceback:"), std::string::npos) << step;
  EXPECT_EQ(Eval("calls"), "1");
  EXPECT_EQ(Eval("w.locked"), "false");
  EXPECT_EQ(Run("w:SetContactListener(nil) w:Step(1 / 60, 8, 3)"), "");

  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"w:QueryAABB(V(-9, -9), V(9, 9), function(f) n = (n or 0) + 1 error('query broke') end)",
       "query broke"},
      {"w:RayCast(V(-9, 0.9), V(9, 0.9), function() error({}) end)", ""},
      {"w:RayCast(V(-9, 0.9), V(9, 0.9), function() return 'far' end)",
       "returns a number from -1 to 1"},
      {"w:RayCast(V(-9, 0.9), V(9, 0.9), function() return 2 end)", "not 2"},
      {"w:RayCast(V(0, 0), V(0, 0), function() end)", "the ray has no length"},
      {"w:QueryAABB(V(0, 0), V(0/0, 1), function() end)", "upper must have finite"},
      {"w:Step(1e-40, 8, 3)", "time step must be 0 or at least 1e-05"},
      {"w:Step(1e-6, 8, 3)", "time step must be 0 or at least"},
      {"w:SetContactListener({BeginContact = 5})", "BeginContact is a number, not a function"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Run(c.code).find(c.error), std::string::npos) << c.code << " gave " << Run(c.code);
    EXPECT_EQ(Eval("w.locked"), "false");
  }
  EXPECT_EQ(Eval("n"), "1") << "the query stopped at its first error";
  EXPECT_EQ(
      Eval("select(2, pcall(w.RayCast, w, V(-9, 0.9), V(9, 0.9), "
           "function() error(setmetatable({}, {__tostring = function() return 'own' end})) end))"),
      "own");
  EXPECT_EQ(Run("w:Step(0, 8, 3)"), "");
}

// What the new members take is checked before Box2D sees it; each refusal is
// a Lua error naming what was wrong, and chains and edges that pass work.
TEST_F(Box2dPhysicsTest, NewMembersRefuseWhatBox2dWouldAssertOn) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, -10), true)
    b = body(w, D, 0, 5) f = box(b, 0.5, 0.5)
    g = body(w, S, 0, 0)
    nan, inf = 0/0, 1/0
    gone = body(w, D, 9, 9) w:DestroyBody(gone)
  )"),
            "");
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"b2.ChainShape():CreateLoop({V(0, 0), V(1, 0)})", "a loop has 3 to"},
      {"b2.ChainShape():CreateChain({V(0, 0)})", "a chain has 2 to"},
      {"b2.ChainShape():CreateChain({V(0, 0), V(0.001, 0), V(1, 1)})",
       "vertices 1 and 2 are not farther apart than the linear slop"},
      {"b2.ChainShape():CreateLoop({V(0, 0), V(1, 0), V(0, 0.001)})", "vertices 3 and 1"},
      {"b2.ChainShape():CreateChain({V(0, 0), 5})", "vertex 2 is not a Vec2"},
      {"b2.ChainShape():CreateChain({V(0, 0), V(nan, 1)})", "vertex 2 must have finite"},
      {"g:CreateFixture(b2.ChainShape())", "the ChainShape has no vertices yet"},
      {"b2.EdgeShape():SetTwoSided(V(0, 0), V(0, 0.001))", "not longer than the linear slop"},
      {"g:CreateFixture(b2.EdgeShape())", "the EdgeShape has no length yet"},
      {"b2.PolygonShape():GetVertex(1)", "vertex 1 is outside 1 to 0"},
      {"b:ApplyForce(V(nan, 0), V(0, 0))", "vector must have finite"},
      {"b:ApplyForceToCenter(V(0, 0), 'yes')", "bad arguments to 'Body:ApplyForceToCenter'"},
      {"b:ApplyLinearImpulse(V(1, 0), V(inf, 0))", "point must have finite"},
      {"b:ApplyTorque(inf)", "torque must be"},
      {"b:SetTransform(V(0, 0), nan)", "angle must be"},
      {"b:SetTransform(V(1e10, 0), 0)", "position must have finite coordinates within"},
      {"b.type = 3", "type must be a number from 0 to 2"},
      {"b.type = 1.5", "type is 0, 1 or 2"},
      {"b.lineardamping = -1", "lineardamping must be a number from 0"},
      {"b.gravityscale = nan", "gravityscale must be"},
      {"gone:ApplyForceToCenter(V(1, 0))", "the body is gone"},
      {"gone:GetFixtures()", "the body is gone"},
      {"f.friction = -1", "friction must be"},
      {"f.restitution = inf", "restitution must be"},
      {"f.density = -2", "density must be"},
      {"f:GetAABB(2)", "child 2 is outside 1 to 1"},
      {"b.enabled = false local ok, e = pcall(f.GetAABB, f) b.enabled = true error(e)",
       "no bounding box while its body is disabled"},
      {"f:RayCast(V(0, 0), V(0, 0))", "the ray has no length"},
      {"local d = b2.FixtureDef() d.shape = b2.CircleShape() d.restitution = -1 b:CreateFixture(d)",
       "FixtureDef.restitution must be"},
      {"local d = b2.BodyDef() d.angularDamping = -1 w:CreateBody(d)",
       "BodyDef.angularDamping must be"},
      {"local d = b2.BodyDef() d.linearVelocity = V(nan, 0) w:CreateBody(d)",
       "BodyDef.linearVelocity must have finite"},
      {"w.gravity = V(0, inf)", "gravity must have finite"},
      {"w:QueryAABB(V(0, 0), V(1, 1), 5)", "function expected, got number"},
  };
  for (const Case& c : cases) {
    const std::string error = Run(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n gave: " << error;
  }
  // What passes works: a loop the box lands on, an edge, a chain from a Vec2Array.
  ASSERT_EQ(Run(R"(
    local loop = b2.ChainShape()
    loop:CreateLoop({V(-5, -1), V(5, -1), V(5, 1), V(-5, 1)})
    g:CreateFixture(loop)
    local a = b2.Vec2Array(3) a:element(1).x = -3 a:element(2).x = 0 a:element(3).x = 3
    local chain = b2.ChainShape() chain:CreateChain(a)
    count = chain:GetVertexCount() .. " " .. tostring(chain:GetVertex(3))
    for i = 1, 120 do w:Step(1 / 60, 8, 3) end
  )"),
            "");
  EXPECT_EQ(Eval("count"), "3 (3, 0)");
  EXPECT_NEAR(Number("b.position.y"), 1.5, 0.05) << "the box rests on the loop's top edge";
}

// The shortest step taken leaves a resting stack at rest; shorter ones are
// refused (above, in the table of errors).
TEST_F(Box2dPhysicsTest, ShortestStepKeepsRestingBodiesAtRest) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, -10), true)
    local ground = body(w, S, 0, 0) box(ground, 5, 0.5)
    stack = {}
    for i = 1, 5 do local b = body(w, D, 0, 0.5 + i * 0.8) box(b, 0.4, 0.4) stack[i] = b end
    for i = 1, 240 do w:Step(1 / 60, 8, 3) end
    fastest = 0
    for i = 1, 100 do
      w:Step(1e-5, 8, 3)
      for _, b in ipairs(stack) do fastest = math.max(fastest, b.linearvelocity:Length()) end
    end
  )"),
            "");
  EXPECT_LT(Number("fastest"), 0.05);
}

// A definition made before its body was destroyed never joins the body that
// took the destroyed one's memory.
TEST_F(Box2dPhysicsTest, DefinitionsKnowBodiesThatWereDestroyed) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, 0), true)
    a = body(w, D, 0, 0) box(a, 1, 1)
    b = body(w, D, 3, 0) box(b, 1, 1)
    j = b2.RevoluteJointDef() j:Initialize(a, b, V(1.5, 0))
    old = tostring(a)
    w:DestroyBody(a)
    c = body(w, D, 50, 50) box(c, 1, 1)
  )"),
            "");
  // Box2D hands the freed block to the next body: the fault this guards against.
  EXPECT_EQ(Eval("tostring(c) == old"), "true");
  EXPECT_NE(Run("w:CreateJoint(j)").find("a body of the joint is not in this world (destroyed"),
            std::string::npos);
  EXPECT_EQ(Eval("w:GetJointCount()"), "0");
  EXPECT_EQ(Eval("c.position"), "(50, 50)");
  // A joint made afresh is listed by both its bodies.
  ASSERT_EQ(Run("j:Initialize(c, b, V(2, 0)) w:CreateJoint(j)"), "");
  EXPECT_EQ(Eval("#b:GetJoints() .. ' ' .. #c:GetJoints()"), "1 1");
  EXPECT_EQ(Eval("c:GetJoints()[1]:GetBodyA() == c"), "true");
}

// Values attached to bodies and fixtures live as long as the object, go with
// it, and never keep a collected world alive.
TEST_F(Box2dPhysicsTest, UserDataLivesWithItsObject) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    seen = setmetatable({}, {__mode = "k"})
    w = b2.World(V(0, 0), true)
    b = body(w, D, 0, 0) f = box(b, 1, 1)
    do
      local tag = {name = "crate", world = w}
      seen[tag] = true
      b.userdata = tag
      f.userdata = "lid"
    end
    b = nil f = nil
    collectgarbage() collectgarbage()
    local only = w:GetBodies()[1]
    name, lid = only.userdata.name, only:GetFixtures()[1].userdata
    same = only:GetFixtures()[1]:GetBody() == only and only:GetWorld() == w
    w:DestroyBody(only)
    collectgarbage() collectgarbage()
    left = 0 for _ in pairs(seen) do left = left + 1 end
    -- A world whose body's value refers back to it is still collected.
    worlds = setmetatable({}, {__mode = "k"})
    do
      local w2 = b2.World(V(0, 0), true)
      local b2_ = body(w2, D, 0, 0)
      b2_.userdata = {w2}
      -- Enough method calls for both handles to cache their methods.
      for i = 1, 8 do b2_:ApplyForceToCenter(V(1, 0)) w2:GetBodyCount() end
      assert(type(debug.getmetatable(b2_).__index) == "table")
      assert(type(debug.getmetatable(w2).__index) == "table")
      worlds[w2] = true
      kept_body = b2_
    end
    collectgarbage() collectgarbage() collectgarbage()
    alive = 0 for _ in pairs(worlds) do alive = alive + 1 end
  )"),
            "");
  EXPECT_EQ(Eval("name"), "crate");
  EXPECT_EQ(Eval("lid"), "lid");
  EXPECT_EQ(Eval("same"), "true");
  EXPECT_EQ(Eval("left"), "0");
  EXPECT_EQ(Eval("alive"), "0");
  EXPECT_NE(Run("local x = kept_body.userdata").find("the body is gone"), std::string::npos);
  EXPECT_NE(Run("kept_body:ApplyForceToCenter(V(1, 0))").find("the body is gone"),
            std::string::npos);
}

// Reading Body.position while the collector finalizes the body's world (it
// runs inside the view's own allocation) is a Lua error, never a read of the
// freed world.
TEST_F(Box2dPhysicsTest, PositionOfACollectedWorldIsAnError) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    outcomes = {}
    for i = 1, 20 do
      collectgarbage("restart")
      local w = b2.World(V(0, 0), true)
      local b = body(w, D, i, 0)
      local read = function() return b.position end
      -- From here every allocation runs a whole collection, finalizers too.
      collectgarbage("setpause", 0) collectgarbage("setstepmul", 1e6)
      collectgarbage("collect")
      w = nil
      local ok, e = pcall(read)
      collectgarbage("setpause", 200) collectgarbage("setstepmul", 200)
      outcomes[ok and "read" or e:match("the body's world is gone") or e] = true
      if not ok then break end
    end
  )"),
            "");
  EXPECT_EQ(Eval("outcomes[\"the body's world is gone\"]"), "true") << Eval("next(outcomes)");
}

// A ray cast calls its function straight away when the fixture's handle is
// already filed, and through the protected dispatcher when a handle must be
// made: both give the same fixtures, points and errors. A cast inside a
// cast's function leaves the outer point and normal as they were.
TEST_F(Box2dPhysicsTest, RayCastHitsAndErrorsAreTheSameWithNewAndFiledHandles) {
  ASSERT_EQ(Run(kHelpers), "");
  ASSERT_EQ(Run(R"(
    w = b2.World(V(0, 0), true)
    for i = 1, 5 do box(body(w, S, i * 3, 0), 0.5, 0.5) end
    function cast()
      local hits = {}
      w:RayCast(V(0, 0), V(20, 0), function(f, p, n, fraction)
        hits[#hits + 1] = {f = f, x = p.x, nx = n.x, fraction = fraction}
        return 1
      end)
      table.sort(hits, function(a, b) return a.fraction < b.fraction end)
      return hits
    end
    function describe(hits)
      local t = {}
      for _, h in ipairs(hits) do
        t[#t + 1] = string.format("%g@%g/%g", h.f:GetBody().position.x, h.x, h.nx)
      end
      return table.concat(t, " ")
    end
  )"),
            "");
  const char kHits[] = "3@2.5/-1 6@5.5/-1 9@8.5/-1 12@11.5/-1 15@14.5/-1";
  // No handle is filed yet: the fixtures were made and their handles collected.
  ASSERT_EQ(Run("collectgarbage('collect') first = cast()"), "");
  EXPECT_EQ(Eval("describe(first)"), kHits);
  ASSERT_EQ(Run("second = cast()"), "");
  EXPECT_EQ(Eval("describe(second)"), kHits);
  EXPECT_EQ(Eval("first[1].f == second[1].f and first[5].f == second[5].f"), "true");

  struct Case {
    const char* fn;
    const char* error;
  } cases[] = {
      {"function() error('the ray broke') end",
       "[string \"w:RayCast(V(0, 0), V(20, 0), function() err...\"]:1: the ray broke\n"
       "stack traceback:\n\t[C]: in function 'error'\n"},
      {"function() return 'far' end",
       "the RayCast function returns a number from -1 to 1 (-1 skips the fixture, 0 stops, a "
       "fraction clips the ray, 1 goes on), not string\nstack traceback:"},
      // The Lua stack grows (and moves) before the error: the message
      // handler is still found.
      {"function() local function deep(n) if n == 0 then error('deep down') end "
       "return deep(n - 1) + 1 end deep(3000) end",
       "[string \"w:RayCast(V(0, 0), V(20, 0), function() loc...\"]:1: deep down\n"
       "stack traceback:\n\t[C]: in function 'error'\n"},
  };
  for (const Case& c : cases) {
    for (const char* handles : {"fresh", "filed"}) {
      if (handles[0] == 'f' && handles[1] == 'r') {
        ASSERT_EQ(Run("first, second = nil, nil collectgarbage('collect')"), "");
      } else {
        ASSERT_EQ(Run("kept = cast()"), "");
      }
      const std::string error = Run(std::string("w:RayCast(V(0, 0), V(20, 0), ") + c.fn + ")");
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << handles << " handles: " << error;
      EXPECT_EQ(Eval("w.locked"), "false");
    }
  }

  ASSERT_EQ(Run(R"(
    seen = {}
    w:RayCast(V(0, 0), V(20, 0), function(f, p, n, fraction)
      w:RayCast(V(6, -5), V(6, 5), function(g, q, m) seen.inner = tostring(q) return 0 end)
      seen.outer = tostring(p) .. " " .. tostring(n)
      return 0
    end)
  )"),
            "");
  EXPECT_EQ(Eval("seen.inner"), "(6, -0.5)");
  EXPECT_NE(Eval("seen.outer"), "");
  EXPECT_EQ(Eval("seen.outer:find('(-1, 0)', 1, true) ~= nil"), "true") << Eval("seen.outer");
}

}  // namespace
