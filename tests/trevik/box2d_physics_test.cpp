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
  EXPECT_EQ(Eval("select(2, pcall(w.RayCast, w, V(-9, 0.9), V(9, 0.9), "
                 "function() error(setmetatable({}, {__tostring = function() return 'own' end})) end))"),
            "own");
  EXPECT_EQ(Run("w:Step(0, 8, 3)"), "");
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

}  // namespace
