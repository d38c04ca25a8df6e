// The physics module in a bare Lua state: classes, constants and texts,
// references into owners, the handle registry, what a script gets wrong
// (Lua errors), cleared handles (engine checks, in child processes) and a
// seeded run of random operations.
#include "trevik/box2d.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "tests/support/CheckDeath.h"
#include "tests/support/RandomSeed.h"
#include "trevik/bind.h"
#include "tests/support/LuaScript.h"

namespace {

// A world with ground and one dynamic box, as most cases start.
const char kScene[] = R"(
  w = b2.World(b2.Vec2(0, -10), true)
  gd = b2.BodyDef()
  ground = w:CreateBody(gd)
  gs = b2.PolygonShape() gs:SetAsBox(50, 1)
  gf = ground:CreateFixture(gs)
  bd = b2.BodyDef() bd.type = b2.BodyDef.dynamicBody bd.position = b2.Vec2(0, 5)
  box = w:CreateBody(bd)
  bs = b2.PolygonShape() bs:SetAsBox(0.5, 0.5)
  bf = box:CreateFixture(bs, 1)
)";

// Fixture shared by the Lua-level tests. Each test gets its own Lua state, so globals set by one
// script never reach another. TearDown closes the state before it inspects the global handle
// registries bwrapper_owned and fwrapper_owned, so any body or fixture handle still registered
// after close fails the test.
class Box2dTest : public ::testing::Test {
 protected:
  // The module is loaded only after the standard libraries, because the scripts also use base
  // functions such as collectgarbage, pcall and getmetatable.
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    trevik_box2d_init(L);
  }
  // Closing first matters: lua_close collects every remaining userdata, and the tests expect that
  // collection to remove each registry entry. Checking before close would still see the handles
  // that the scene's globals hold.
  void TearDown() override {
    // L stays null if SetUp never reached luaL_newstate, so there is nothing to close.
    if (L) lua_close(L);
    EXPECT_TRUE(bwrapper_owned.empty());
    EXPECT_TRUE(fwrapper_owned.empty());
  }

  // "" when the chunk ran, else the error message.
  std::string Run(const std::string& code) { return LuaRun(L, code); }
  // tostring of the expression's value, or "error: <message>".
  std::string Eval(const std::string& expression) { return LuaEval(L, expression); }
  // Reads a global and returns the C++ object that bind::To<T> finds behind it. The pointer is
  // borrowed: it stays valid only while the Lua value is reachable, so tests use it right away.
  template <class T>
  T* Global(const char* name) {
    lua_getglobal(L, name);
    T* p = bind::To<T>(L, -1);
    // Popping the global keeps the stack balanced, so repeated lookups within a test do not grow
    // it.
    lua_pop(L, 1);
    return p;
  }

  // Null until SetUp runs; TearDown relies on this.
  lua_State* L = nullptr;
};

TEST_F(Box2dTest, ConstantsAndTexts) {
  ASSERT_EQ(Run(kScene), "");
  // Eight is also the upper bound in the "3 to 8 vertices" polygon errors below.
  EXPECT_EQ(Eval("b2.maxPolygonVertices"), "8");
  // Lua concatenates the three numbers as digits, so "012" shows that the body types are 0, 1 and
  // 2. The BodyDef.type setter enforces the same range.
  EXPECT_EQ(Eval("b2.BodyDef.staticBody .. b2.BodyDef.kinematicBody .. b2.BodyDef.dynamicBody"),
            "012");
  EXPECT_EQ(Eval("b2.Vec2(1.5, -2)"), "(1.5, -2)");
  // Six significant digits with an exponent form for large values: 1/3 prints as 0.333333 and 1e7
  // as 1e+07, as a %g format would print them.
  EXPECT_EQ(Eval("b2.Vec2(1/3, 1e7)"), "(0.333333, 1e+07)");
  struct Case {
    const char* expr;
    const char* prefix;
  } cases[] = {
      {"b2.RevoluteJointDef()", "[b2RevoluteJointDef 0x"},
      {"b2.FixtureDef()", "[b2FixtureDef 0x"},
      {"bf", "[b2FixtureWrapper 0x"},
      {"b2.CircleShape()", "[b2CircleShape 0x"},
      {"bs", "[b2PolygonShape 0x"},
      {"bd", "[b2BodyDef 0x"},
      {"w", "[b2World 0x"},
      {"box", "[b2BodyWrapper 0x"},
  };
  // Addresses change from run to run, so only the type prefix and the closing bracket are
  // compared. rfind(prefix, 0) == 0 is a starts-with test.
  for (const Case& c : cases) {
    std::string text = Eval(c.expr);
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << c.expr << " gave " << text;
    EXPECT_EQ(text.back(), ']') << text;
  }
  // The addresses are those of the Box2D objects.
  char expected[64];
  // Formatting the b2Body pointer with %p reproduces the whole text. The address shown is the
  // engine object's, not the Lua userdata's.
  snprintf(expected, sizeof(expected), "[b2BodyWrapper %p]",
           static_cast<void*>(Global<BodyWrapper>("box")->body));
  EXPECT_EQ(Eval("box"), expected);
  // A destroyed body's handle still prints, with the null address.
  ASSERT_EQ(Run("w:DestroyBody(box)"), "");
  // Destroying the body also clears the handle of its fixture bf, which then prints with address 0
  // as well.
  EXPECT_EQ(Eval("box"), "[b2BodyWrapper 0]");
  EXPECT_EQ(Eval("bf"), "[b2FixtureWrapper 0]");
  // The new body is created without keeping a handle; it only has to exist in world w.
  ASSERT_EQ(Run("w:CreateBody(bd)"), "");
  // The joint is built between ground and a fresh body. CreateJoint must return exactly one value,
  // and that value's metatable must be b2.RevoluteJoint itself, not a generic joint table.
  EXPECT_EQ(
      Eval("(function() local j = b2.RevoluteJointDef() j:Initialize(ground, w:CreateBody(bd), "
           "b2.Vec2(0, 0)) local r = {w:CreateJoint(j)} return #r .. ' ' .. "
           "tostring(getmetatable(r[1]) == b2.RevoluteJoint) end)()"),
      "1 true");
}

// Three ways of creating a fixture: shape alone, shape plus density, and a FixtureDef whose
// density, friction, filter and shape all reach the engine fixture.
TEST_F(Box2dTest, FixturesTakeTheirDensityAndFilter) {
  ASSERT_EQ(Run(kScene), "");
  ASSERT_EQ(Run(R"(
    c = b2.CircleShape() c.m_radius = 0.25 c.m_p.x = 1
    f0 = box:CreateFixture(c)
    f2 = box:CreateFixture(c, 2)
    fd = b2.FixtureDef() fd.shape = c fd.density = 3 fd.friction = 0.5
    fd.filter.categoryBits = 4 fd.filter.groupIndex = -2
    f3 = box:CreateFixture(fd)
  )"),
            "");
  // A fixture created from a shape alone gets density 0. 0, 2 and 3 are exact in float, so
  // EXPECT_EQ can compare them directly.
  EXPECT_EQ(Global<FixtureWrapper>("f0")->fixture->GetDensity(), 0.0f);
  EXPECT_EQ(Global<FixtureWrapper>("f2")->fixture->GetDensity(), 2.0f);
  b2Fixture* f3 = Global<FixtureWrapper>("f3")->fixture;
  EXPECT_EQ(f3->GetDensity(), 3.0f);
  EXPECT_FLOAT_EQ(f3->GetFriction(), 0.5f);
  EXPECT_EQ(f3->GetFilterData().categoryBits, 4);
  EXPECT_EQ(f3->GetFilterData().groupIndex, -2);
  // The cast relies on f3 having been created from circle c. The fixture's shape carries c's
  // offset (1) and radius (0.25).
  const b2CircleShape* circle = static_cast<const b2CircleShape*>(f3->GetShape());
  EXPECT_EQ(circle->m_p.x, 1.0f);
  EXPECT_EQ(circle->m_radius, 0.25f);
  // Reading fd.shape gives back the same Lua object that was assigned, not a new wrapper, so ==
  // holds.
  EXPECT_EQ(Eval("fd.shape == c"), "true");
  EXPECT_EQ(Eval("b2.FixtureDef().shape"), "nil");
}

TEST_F(Box2dTest, ReferencesIntoOwners) {
  ASSERT_EQ(Run(kScene), "");
  // Vec2Array elements, counted from 1, are references into the array.
  EXPECT_EQ(
      Eval("(function() local a = b2.Vec2Array(3) a:element(2).x = 5 "
           "a:element(3).y = 7 return a:element(2).x + a:element(3).y + a:element(1).x end)()"),
      "12");
  // Definition members are references: writing through them changes the owner.
  ASSERT_EQ(Run("d = b2.BodyDef() d.position.x = 3 c = b2.CircleShape() c.m_p.y = 4"), "");
  // Values written through d.position and c.m_p are still there when read back through the owners.
  EXPECT_EQ(Eval("d.position.x .. ' ' .. c.m_p.y"), "3 4");
  // References keep their owner alive: drop the owner, collect, use the reference.
  ASSERT_EQ(Run(R"(
    e = b2.Vec2Array(2):element(2) p = b2.BodyDef().position m = b2.CircleShape().m_p
    flt = b2.FixtureDef().filter
    collectgarbage() collectgarbage()
    e.x = 1 p.x = 2 m.x = 3 flt.maskBits = 5
  )"),
            "");
  EXPECT_EQ(Eval("e.x + p.x + m.x + flt.maskBits"), "11");
  // The shape a FixtureDef holds stays alive with it.
  ASSERT_EQ(Run(R"(
    fd = b2.FixtureDef() do local s = b2.PolygonShape() s:SetAsBox(0.2, 0.3) fd.shape = s end
    collectgarbage() collectgarbage()
    kept = box:CreateFixture(fd)
  )"),
            "");
  EXPECT_EQ(Global<FixtureWrapper>("kept")->fixture->GetShape()->GetType(), b2Shape::e_polygon);
  // linearvelocity is a copy; position follows the body.
  ASSERT_EQ(Run("v = box.linearvelocity v.x = 9 pos = box.position y0 = pos.y "
                "for i = 1, 30 do w:Step(1/60, 8, 3) end"),
            "");
  EXPECT_EQ(Eval("box.linearvelocity.x"), "0");
  EXPECT_EQ(Eval("pos.y < y0 and pos.y == box.position.y"), "true");
  // Views are read-only both for field writes and for mutating methods such as Normalize.
  EXPECT_NE(Run("pos.x = 1").find("Body.position is a read-only view"), std::string::npos);
  EXPECT_NE(Run("pos:Normalize()").find("Body.position is a read-only view"), std::string::npos);
  // On an ordinary Vec2, Normalize returns the previous length: for (3, 4) that is sqrt(9 + 16) =
  // 5.
  EXPECT_EQ(Eval("b2.Vec2(3, 4):Normalize()"), "5");
  // A position view outlives its body as a Lua error, never a read.
  ASSERT_EQ(Run("w:DestroyBody(box)"), "");
  // Once its body is destroyed, the view raises a Lua error mentioning "released" rather than
  // reading the freed body.
  EXPECT_NE(Run("return pos.y").find("released"), std::string::npos);
  // Collecting the released view afterwards must also succeed, so its finalizer copes with a body
  // that is gone.
  ASSERT_EQ(Run("collectgarbage()"), "");
}

// Checks how the body and fixture registries follow Lua handles, body destruction and world
// collection.
TEST_F(Box2dTest, RegistryFollowsHandlesAndWorlds) {
  ASSERT_EQ(Run(kScene), "");
  // The scene registers two bodies (ground, box) and two fixtures (gf, bf).
  EXPECT_EQ(bwrapper_owned.size(), 2u);
  EXPECT_EQ(fwrapper_owned.size(), 2u);
  // A raw pointer is kept so the body can still be watched after its handle is gone; world w still
  // owns it.
  b2Body* body = Global<BodyWrapper>("box")->body;
  // Dropping the handle unregisters it; the body keeps falling.
  ASSERT_EQ(Run("box = nil bf = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(bwrapper_owned.count(body), 0u);
  EXPECT_EQ(fwrapper_owned.size(), 1u);
  const float y0 = body->GetPosition().y;
  ASSERT_EQ(Run("for i = 1, 20 do w:Step(1/60, 8, 3) end"), "");
  // The body, now without a handle, keeps being simulated by w's steps.
  EXPECT_LT(body->GetPosition().y, y0);
  // A second world keeps its own bodies; collecting the first clears only its handles.
  ASSERT_EQ(Run(R"(
    w2 = b2.World(b2.Vec2(0, 0), false)
    other = w2:CreateBody(b2.BodyDef()) of = other:CreateFixture(gs)
    view = ground.position
    w = nil collectgarbage() collectgarbage()
  )"),
            "");
  EXPECT_EQ(Global<BodyWrapper>("ground")->body, nullptr);
  EXPECT_EQ(Global<FixtureWrapper>("gf")->fixture, nullptr);
  EXPECT_NE(Global<BodyWrapper>("other")->body, nullptr);
  EXPECT_EQ(bwrapper_owned.size(), 1u);
  EXPECT_EQ(fwrapper_owned.size(), 1u);
  EXPECT_NE(Run("return view.x").find("released"), std::string::npos);
  // Destroying a body clears its handle and those of its fixtures.
  ASSERT_EQ(Run("w2:DestroyBody(other)"), "");
  EXPECT_EQ(Global<FixtureWrapper>("of")->fixture, nullptr);
  EXPECT_TRUE(bwrapper_owned.empty());
  EXPECT_TRUE(fwrapper_owned.empty());
}

// What a script can get wrong ends in a Lua error naming it, and Box2D never
// sees it.
TEST_F(Box2dTest, BadArgumentsAreLuaErrors) {
  // The preamble adds a second world w2 with body far for cross-world cases, plus arr, which
  // builds a Vec2Array from flat coordinates: arr(0, 0, 1, 0) gives the two vertices (0, 0) and
  // (1, 0). nan and inf are kept in globals for the cases.
  ASSERT_EQ(Run(kScene + std::string(R"(
    w2 = b2.World(b2.Vec2(0, 0), true)
    far = w2:CreateBody(bd)
    function arr(...) local t = {...} local a = b2.Vec2Array(#t / 2)
      for i = 1, #t / 2 do a:element(i).x = t[2 * i - 1] a:element(i).y = t[2 * i] end
      return a end
    nan, inf = 0/0, 1/0
  )")),
            "");
  // Each case's code runs on its own in the shared state; the test only requires the error message
  // to contain the given text. Cases that succeed or raise other text fail with the code and the
  // message shown.
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"b2.Vec2Array(3):element(0)", "index 0 is outside 1 to 3"},
      {"b2.Vec2Array(3):element(4)", "index 4 is outside 1 to 3"},
      {"b2.Vec2Array(-1)", "holds 0 to 1048576 elements, not -1"},
      {"b2.Vec2Array(2^20 + 1)", "not 1048577"},
      {"b2.Vec2Array(2^40)", "bad arguments to 'Vec2Array'"},
      {"b2.PolygonShape():Set(arr(0, 0, 1, 0))", "a polygon has 3 to 8 vertices, not 2"},
      {"b2.PolygonShape():Set(b2.Vec2Array(9))", "a polygon has 3 to 8 vertices, not 9"},
      {"b2.PolygonShape():Set(arr(0, 0, 1, 1, 2, 2))", "collinear"},
      {"b2.PolygonShape():Set(arr(0, 0, 0.001, 0, 1, 1))", "fewer than 3 vertices stay apart"},
      {"b2.PolygonShape():Set(arr(0, 0, 1, 0, nan, 1))", "vertex 3 must have finite"},
      {"b2.PolygonShape():Set(arr(0, 0, 1e-4, 0, 0, 1e-4, 1e-4, 1e-4))", "fewer than 3"},
      {"b2.PolygonShape():SetAsBox(0, 1)", "the box has no area"},
      {"local s = b2.PolygonShape() s:SetAsBox(1, 1) pcall(s.SetAsBox, s, 1e-30, 1) "
       "box:CreateFixture(s, 1)",
       "has no vertices yet"},
      {"b2.PolygonShape():SetAsBox(1, inf)", "half height must be a number"},
      {"b2.PolygonShape():SetAsBox(1, 1, b2.Vec2(nan, 0), 0)", "centre must have finite"},
      {"box:CreateFixture(b2.PolygonShape(), 1)", "has no vertices yet"},
      {"box:CreateFixture(bs, -1)", "density must be a number from 0"},
      {"box:CreateFixture(bs, nan)", "density must be"},
      {"local c = b2.CircleShape() c.m_radius = -1 box:CreateFixture(c)", "m_radius must be"},
      {"local c = b2.CircleShape() c.m_radius = inf box:CreateFixture(c)", "m_radius must be"},
      {"local c = b2.CircleShape() c.m_p.x = nan box:CreateFixture(c)", "m_p must have finite"},
      {"box:CreateFixture(b2.FixtureDef())", "FixtureDef.shape is not set"},
      {"local d = b2.FixtureDef() d.shape = bs d.friction = -1 box:CreateFixture(d)",
       "friction must be"},
      {"local d = b2.FixtureDef() d.shape = 5", "expected Shape or nil"},
      // A small circle far from the body's origin: Box2D would assert on its inertia.
      {"local c = b2.CircleShape() c.m_radius = 0.001 c.m_p.x = 1000 "
       "local b = w:CreateBody(bd) b:CreateFixture(c, 1)",
       "rotational inertia would not be positive"},
      {"w:Step(nan, 8, 3)", "time step must be"},
      {"w:Step(inf, 8, 3)", "time step must be"},
      {"w:Step(1/60, 1001, 3)", "velocity iterations must be a number from 0 to 1000"},
      {"w:Step(1/60, 8, -1)", "position iterations must be"},
      {"b2.World(b2.Vec2(0, nan), true)", "gravity must have finite"},
      {"local d = b2.BodyDef() d.position.y = inf w:CreateBody(d)", "BodyDef.position"},
      {"box.linearvelocity = b2.Vec2(nan, 0)", "linearvelocity must have finite"},
      {"box.angularvelocity = -inf", "angularvelocity must be"},
      {"bd.type = 3", "BodyDef.type must be a number from 0 to 2"},
      {"bd.type = -1", "BodyDef.type must be"},
      {"box:DestroyFixture(gf)", "the fixture belongs to another body"},
      {"w:DestroyBody(far)", "the body belongs to another world"},
      {"w:CreateJoint(b2.RevoluteJointDef())", "has no bodies"},
      {"local j = b2.RevoluteJointDef() j:Initialize(box, box, b2.Vec2(0, 0)) w:CreateJoint(j)",
       "two different bodies"},
      {"local j = b2.RevoluteJointDef() j:Initialize(box, far, b2.Vec2(0, 0)) w:CreateJoint(j)",
       "not in this world"},
      {"local j = b2.RevoluteJointDef() j:Initialize(box, ground, b2.Vec2(0, inf))", "anchor"},
      {"w:DestroyBody(nil)", "bad arguments to 'World:DestroyBody'"},
      {"box:DestroyFixture(nil)", "bad arguments to 'Body:DestroyFixture'"},
      {"box:CreateFixture(bs, 'x')", "bad arguments to 'Body:CreateFixture'"},
      {"box.angle = 1", "read-only"},
      {"b2.Body()", "has no constructor"},
  };
  // Cases run in order in one state, so each case creates its own locals; only kScene's globals
  // and the preamble's are shared.
  for (const Case& c : cases) {
    std::string error = Run(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n gave: " << error;
  }
  // A joint whose body was destroyed after Initialize is refused too.
  ASSERT_EQ(Run("j = b2.RevoluteJointDef() j:Initialize(box, ground, b2.Vec2(0, 5)) "
                "w:DestroyBody(box)"),
            "");
  EXPECT_NE(Run("w:CreateJoint(j)").find("not in this world"), std::string::npos);
}

// Cleared handles and nil definitions end the program through the engine
// check, each with its own text.
TEST(Box2dDeathTest, ClearedHandlesFailTheirCheck) {
  // Each case is appended to kScene and run in a fresh state inside EXPECT_CHECK_FAILURE. The
  // expected text is the expression the engine check names. Cleared handles and nil self or
  // definition arguments reach that check, while the wrong-argument cases above remain Lua errors.
  struct Case {
    const char* code;
    const char* check;
  } cases[] = {
      {"w:DestroyBody(box) local a = box.angle", "body"},
      {"w:DestroyBody(box) box.awake = true", "body"},
      {"w:DestroyBody(box) local p = box.position", "body"},
      {"w:DestroyBody(box) box:CreateFixture(bs)", "body->body"},
      {"w:DestroyBody(box) box:DestroyFixture(bf)", "bwrap->body"},
      {"w:DestroyBody(box) w:DestroyBody(box)", "bwrap->body"},
      {"box:DestroyFixture(bf) box:DestroyFixture(bf)", "fwrap->fixture"},
      {"w:DestroyBody(box) b2.RevoluteJointDef():Initialize(box, ground, b2.Vec2(0, 0))",
       "a->body"},
      {"w:DestroyBody(box) b2.RevoluteJointDef():Initialize(ground, box, b2.Vec2(0, 0))",
       "b->body"},
      {"box:CreateFixture(nil)", "def"},
      {"box:CreateFixture(nil, 1)", "def"},
      {"w:CreateBody(nil)", "def"},
      {"w.CreateBody(nil, bd)", "world"},
      {"box.CreateFixture(nil, bs)", "body"},
  };
  // A child that ends in a Lua error instead prints that error and leaves through _exit(0). _exit
  // skips static destructors and atexit handlers in the child, and the Lua state is never closed
  // there.
  for (const Case& c : cases) {
    // Labels any failure with the script that caused it.
    SCOPED_TRACE(c.code);
    EXPECT_CHECK_FAILURE(
        {
          lua_State* L = luaL_newstate();
          luaL_openlibs(L);
          trevik_box2d_init(L);
          if (luaL_dostring(L, (std::string(kScene) + c.code).c_str()) != 0)
            fprintf(stderr, "lua error: %s\n", lua_tostring(L, -1));
          _exit(0);
        },
        c.check);
  }
}

// Random operations on random handles, dropped references and collections:
// each step ends in success, a Lua error or the engine check (which ends the
// run in its child process); never in a sanitizer report or a crash.
const char kRandomRun[] = R"(
  local seed, steps = ...
  math.randomseed(seed)
  local R = math.random
  local worlds, bodies, fixtures, shapes, views, joints = {}, {}, {}, {}, {}, {}
  local function pick(t) if #t > 0 then return t[R(#t)] end end
  -- Mostly sizes and positions a game would use, sometimes what it should not.
  local function num()
    local k = R(40)
    if k == 1 then return 0/0 elseif k == 2 then return 1/0 elseif k == 3 then return -1e12
    elseif k == 4 then return -R() elseif k == 5 then return 1e-6 elseif k == 6 then return 500 end
    return 0.05 + R() * 2
  end
  local function vec() return b2.Vec2(num(), num()) end
  -- Uses of cleared handles end the run through the check; make them rare.
  local function rare() return R(400) == 1 end
  local weights = {1, 3, 3, 4, 1, 1, 3, 4, 2, 1, 1, 3, 4, 1, 4, 3, 2, 1, 2, 2, 2}
  local total = 0 for _, w in ipairs(weights) do total = total + w end
  local function flag() return R(2) == 1 end
  local function live(h) return not tostring(h):find(" 0]") end
  -- A joint of a random kind between two random bodies (or, for a gear, two
  -- random joints), every field random.
  local function joint_def(a, b)
    local k, d = R(10)
    if k == 1 then
      d = b2.DistanceJointDef() d:Initialize(a, b, vec(), vec())
      d.length, d.minLength, d.maxLength = num(), num(), num()
      d.stiffness, d.damping = num(), num()
    elseif k == 2 then
      d = b2.FrictionJointDef() d:Initialize(a, b, vec()) d.maxForce, d.maxTorque = num(), num()
    elseif k == 3 then
      d = b2.MotorJointDef() d:Initialize(a, b) d.linearOffset = vec() d.angularOffset = num()
      d.maxForce, d.maxTorque, d.correctionFactor = num(), num(), R() * 1.2
    elseif k == 4 then
      d = b2.MouseJointDef() d.bodyA = a d.bodyB = b d.target = vec()
      d.maxForce, d.stiffness, d.damping = num(), num(), num()
    elseif k == 5 then
      d = b2.PrismaticJointDef() d:Initialize(a, b, vec(), vec())
      d.enableLimit, d.lowerTranslation, d.upperTranslation = flag(), num() - 1, num()
      d.enableMotor, d.maxMotorForce, d.motorSpeed = flag(), num(), num()
    elseif k == 6 then
      d = b2.PulleyJointDef() d:Initialize(a, b, vec(), vec(), vec(), vec(), num())
    elseif k == 7 then
      d = b2.RevoluteJointDef() d:Initialize(a, b, vec())
      d.enableLimit, d.lowerAngle, d.upperAngle = flag(), num() - 1, num()
      d.enableMotor, d.maxMotorTorque, d.motorSpeed = flag(), num(), num()
    elseif k == 8 then
      d = b2.WeldJointDef() d:Initialize(a, b, vec()) d.stiffness, d.damping = num(), num()
    elseif k == 9 then
      d = b2.WheelJointDef() d:Initialize(a, b, vec(), vec())
      d.enableLimit, d.lowerTranslation, d.upperTranslation = flag(), num() - 1, num()
      d.enableMotor, d.maxMotorTorque, d.motorSpeed = flag(), num(), num()
      d.stiffness, d.damping = num(), num()
    else
      local j1, j2 = pick(joints), pick(joints)
      d = b2.GearJointDef() d.joint1 = j1 and j1[2] d.joint2 = j2 and j2[2] d.ratio = num()
    end
    d.collideConnected = flag()
    return d
  end
  -- What a running joint is asked, by the kind of arguments each member takes.
  local joint_calls = {
    {"GetAnchorA"}, {"GetAnchorB"}, {"GetReactionForce", num}, {"GetReactionTorque", num},
    {"IsEnabled"}, {"GetCollideConnected"}, {"GetJointAngle"}, {"GetJointSpeed"},
    {"GetJointTranslation"}, {"GetJointLinearSpeed"}, {"SetMotorSpeed", num}, {"EnableMotor", flag},
    {"EnableLimit", flag}, {"SetLimits", num, num}, {"SetMaxMotorTorque", num},
    {"SetMaxMotorForce", num}, {"GetMotorTorque", num}, {"GetMotorForce", num},
    {"SetTarget", vec}, {"GetTarget"}, {"SetStiffness", num}, {"SetDamping", num},
    {"SetMaxForce", num}, {"SetMaxTorque", num}, {"SetCorrectionFactor", num},
    {"SetLinearOffset", vec}, {"SetAngularOffset", num}, {"SetLength", num},
    {"SetMinLength", num}, {"SetMaxLength", num}, {"GetCurrentLength"}, {"SetRatio", num},
    {"GetJoint1"}, {"GetJoint2"}, {"GetCurrentLengthA"}, {"GetLocalAxisA"}, {"GetLowerLimit"},
  }
  local contacts = {}
  local function any()
    local k = R(6)
    if k == 1 then return num() elseif k == 2 then return vec() elseif k == 3 then return flag()
    elseif k == 4 then return pick(worlds) elseif k == 5 then return {n = num()} end
    return nil
  end
  -- Members of bodies, fixtures, shapes and contacts, by the kind of
  -- arguments each takes; properties are written with a random value.
  local body_calls = {
    {"ApplyForce", vec, vec}, {"ApplyForce", vec, vec, flag}, {"ApplyForceToCenter", vec},
    {"ApplyTorque", num, flag}, {"ApplyLinearImpulse", vec, vec}, {"ApplyLinearImpulseToCenter", vec},
    {"ApplyAngularImpulse", num}, {"SetTransform", vec, num}, {"ResetMassData"},
    {"GetWorldPoint", vec}, {"GetLocalPoint", vec}, {"GetWorldVector", vec},
    {"GetLocalVector", vec}, {"GetLinearVelocityFromWorldPoint", vec},
    {"GetLinearVelocityFromLocalPoint", vec}, {"GetFixtures"}, {"GetJoints"}, {"GetWorld"},
    {"GetContacts"},
  }
  local body_props = {
    type = function() return R(10) == 1 and num() or R(0, 2) end, bullet = flag,
    fixedrotation = flag, gravityscale = num, lineardamping = num, angulardamping = num,
    sleepingallowed = flag, enabled = flag, userdata = any,
  }
  local body_reads = {"mass", "inertia", "worldcenter", "localcenter", "type", "userdata"}
  local fixture_calls = {
    {"GetBody"}, {"GetType"}, {"TestPoint", vec}, {"RayCast", vec, vec},
    {"RayCast", vec, vec, function() return R(0, 3) end}, {"GetAABB"},
    {"GetAABB", function() return R(0, 3) end},
  }
  local fixture_props = {
    friction = num, restitution = num, restitutionthreshold = num, density = num, sensor = flag,
    userdata = any,
  }
  local contact_calls = {
    {"GetFixtureA"}, {"GetFixtureB"}, {"GetChildIndexA"}, {"IsTouching"}, {"IsEnabled"},
    {"SetEnabled", flag}, {"SetFriction", num}, {"ResetFriction"}, {"SetRestitution", num},
    {"ResetRestitution"}, {"SetRestitutionThreshold", num}, {"SetTangentSpeed", num},
    {"GetManifold"}, {"GetWorldManifold"},
  }
  local function call(object, calls)
    local c = calls[R(#calls)]
    local args = {}
    for i = 2, #c do args[#args + 1] = c[i]() end
    return object[c[1]](object, unpack(args))
  end
  local ops
  -- Callbacks try a few random operations (depth-limited), sometimes raise,
  -- sometimes keep what they were given.
  local depth = 0
  local function meddle(...)
    if depth >= 2 then return end
    depth = depth + 1
    for i = 1, R(0, 3) do
      local k = R(#ops)
      if k ~= 1 then pcall(ops[k]) end
    end
    depth = depth - 1
    local c = ...
    if R(4) == 1 and type(c) == "userdata" then contacts[#contacts + 1] = c end
    if R(30) == 1 then error("callback error " .. R(100)) end
  end
  ops = {
    function()
      if #worlds < 3 or R(20) == 1 then worlds[#worlds + 1] = b2.World(vec(), R(2) == 1) end
    end,
    function()
      local w = pick(worlds) if not w then return end
      local d = b2.BodyDef() d.type = R(0, 2) d.position = vec()
      bodies[#bodies + 1] = {w, w:CreateBody(d)}
    end,
    function()
      local s
      if R(2) == 1 then s = b2.CircleShape() s.m_radius = num() s.m_p = vec()
      elseif R(2) == 1 then s = b2.PolygonShape() s:SetAsBox(num(), num(), vec(), num())
      else
        s = b2.PolygonShape() local n = R(0, 10) local a = b2.Vec2Array(n)
        for i = 1, n do a:element(i).x = num() a:element(i).y = num() end
        s:Set(a)
      end
      shapes[#shapes + 1] = s
    end,
    function()
      local b, s = pick(bodies), pick(shapes) if not (b and s) then return end
      if tostring(b[2]):find(" 0]") and not rare() then return end
      local f
      if R(3) == 1 then f = b[2]:CreateFixture(s)
      elseif R(2) == 1 then f = b[2]:CreateFixture(s, num())
      else
        local d = b2.FixtureDef() d.shape = s d.density = num() d.friction = num()
        d.filter.groupIndex = R(-5, 5) f = b[2]:CreateFixture(d)
      end
      fixtures[#fixtures + 1] = {b[2], f}
    end,
    function()
      local f = pick(fixtures) if not f then return end
      if (tostring(f[2]):find(" 0]") or tostring(f[1]):find(" 0]")) and not rare() then return end
      f[1]:DestroyFixture(f[2])
    end,
    function()
      local b = pick(bodies) if not b then return end
      if tostring(b[2]):find(" 0]") and not rare() then return end
      b[1]:DestroyBody(b[2])
    end,
    function()
      local w = pick(worlds) if w then w:Step(R() < 0.9 and 1/60 or num(), R(0, 12), R(0, 5)) end
    end,
    function()
      local b = pick(bodies) if not b then return end
      if tostring(b[2]):find(" 0]") and not rare() then return end
      local k = R(6)
      if k == 1 then views[#views + 1] = b[2].position
      elseif k == 2 then b[2].linearvelocity = vec()
      elseif k == 3 then b[2].angularvelocity = num()
      elseif k == 4 then b[2].awake = R(2) == 1
      elseif k == 5 then local x = b[2].angle + b[2].linearvelocity.x + b[2].angularvelocity
      else
        local o = pick(bodies)
        if o and not tostring(o[2]):find(" 0]") then
          local j = b2.RevoluteJointDef() j:Initialize(b[2], o[2], vec()) b[1]:CreateJoint(j)
        end
      end
    end,
    function() local v = pick(views) if v then local s = v.x + v.y end end,
    function()
      local t = ({worlds, bodies, fixtures, shapes, views, joints})[R(6)]
      if #t > 0 then table.remove(t, R(#t)) end
    end,
    function() collectgarbage(R(2) == 1 and "collect" or "step") end,
    function()
      local a, b = pick(bodies), pick(bodies) if not (a and b) then return end
      for i = 1, 5 do if b[1] == a[1] then break end b = pick(bodies) end
      if not (live(a[2]) and live(b[2])) and not rare() then return end
      local w = R(10) == 1 and pick(worlds) or a[1]
      joints[#joints + 1] = {w, w:CreateJoint(joint_def(a[2], b[2]))}
    end,
    function()
      local j = pick(joints) if not j then return end
      local call = joint_calls[R(#joint_calls)]
      local f = j[2][call[1]]
      if type(f) ~= "function" then return end
      local args = {}
      for i = 2, #call do args[#args + 1] = call[i]() end
      local r = f(j[2], unpack(args))
      if call[1]:find("^GetJoint%d") and r then joints[#joints + 1] = {j[1], r} end
    end,
    function()
      local j = pick(joints) if j then (R(10) == 1 and pick(worlds) or j[1]):DestroyJoint(j[2]) end
    end,
    function()
      local b = pick(bodies) if not b then return end
      local k = R(3)
      if k == 1 then
        local r = call(b[2], body_calls)
        if type(r) == "table" then
          for _, v in ipairs(r) do
            if tostring(v):find("Contact") then contacts[#contacts + 1] = v
            elseif tostring(v):find("Fixture") then fixtures[#fixtures + 1] = {b[2], v} end
          end
        end
      elseif k == 2 then
        local names = {} for n in pairs(body_props) do names[#names + 1] = n end
        table.sort(names)
        local n = names[R(#names)]
        b[2][n] = body_props[n]()
      else
        local x = b[2][body_reads[R(#body_reads)]]
      end
    end,
    function()
      local f = pick(fixtures) if not f then return end
      local k = R(4)
      if k == 1 then call(f[2], fixture_calls)
      elseif k == 2 then
        local names = {} for n in pairs(fixture_props) do names[#names + 1] = n end
        table.sort(names)
        local n = names[R(#names)]
        f[2][n] = fixture_props[n]()
      elseif k == 3 then
        local flt = f[2].filter flt.maskBits = R(0, 65535) flt.groupIndex = R(-3, 3)
        f[2].filter = flt
      else
        local x = f[2].friction + f[2].restitution + f[2].density + (f[2].sensor and 1 or 0)
      end
    end,
    function()
      local s
      local k = R(4)
      if k == 1 then s = b2.EdgeShape() s:SetTwoSided(vec(), vec())
      elseif k == 2 then s = b2.EdgeShape() s:SetOneSided(vec(), vec(), vec(), vec())
      else
        s = b2.ChainShape()
        local t = {} for i = 1, R(0, 6) do t[i] = vec() end
        if R(5) == 1 then t[#t + 1] = 5 end
        if k == 3 then s:CreateLoop(t)
        elseif R(2) == 1 then s:CreateChain(t) else s:CreateChain(t, vec(), vec()) end
      end
      shapes[#shapes + 1] = s
      local sh = pick(shapes)
      if sh then local x = sh:GetVertexCount() sh:GetVertex(R(0, 9)) end
    end,
    function()
      local w = pick(worlds) if not w then return end
      if R(5) == 1 then w:SetContactListener(nil) return end
      local t = {}
      for _, n in ipairs({"BeginContact", "EndContact", "PreSolve", "PostSolve"}) do
        if R(3) > 1 then t[n] = meddle end
      end
      w:SetContactListener(t)
    end,
    function()
      local w = pick(worlds) if not w then return end
      if R(2) == 1 then
        w:QueryAABB(vec(), vec(), function(f)
          meddle(f)
          if R(5) == 1 then fixtures[#fixtures + 1] = {f:GetBody(), f} end
          return R(8) ~= 1
        end)
      else
        w:RayCast(vec(), vec(), function(f, p, n, fraction)
          meddle(f)
          local k = R(5)
          return k == 1 and -1 or k == 2 and 0 or k == 3 and fraction or k == 4 and 1 or any()
        end)
      end
    end,
    function()
      local c = pick(contacts)
      if c then call(c, contact_calls) end
      local w = pick(worlds)
      if w and R(3) == 1 then
        for _, c in ipairs(w:GetContacts()) do contacts[#contacts + 1] = c end
        local x = w:GetBodyCount() + w:GetJointCount() + w:GetContactCount()
        w.gravity = vec()
        w:SetAllowSleeping(flag()) w:SetContinuousPhysics(flag())
        for _, b in ipairs(w:GetBodies()) do if R(4) == 1 then bodies[#bodies + 1] = {w, b} end end
      end
      if #contacts > 50 then table.remove(contacts, 1) end
    end,
    function()
      local w = pick(worlds) if not w then return end
      local d = b2.BodyDef() d.type = R(0, 2) d.position = vec() d.angle = num()
      d.linearVelocity = vec() d.angularVelocity = num() d.linearDamping = num()
      d.angularDamping = num() d.gravityScale = num() d.bullet = flag() d.fixedRotation = flag()
      d.allowSleep = flag() d.awake = flag() d.enabled = flag()
      local b = w:CreateBody(d)
      bodies[#bodies + 1] = {w, b}
      local s = pick(shapes)
      if s then
        local fd = b2.FixtureDef() fd.shape = s fd.density = num() fd.restitution = num()
        fd.isSensor = flag() fd.restitutionThreshold = num()
        fixtures[#fixtures + 1] = {b, b:CreateFixture(fd)}
      end
    end,
  }
  local errors = 0
  for i = 1, steps do
    local k = R(total)
    local op = 1
    while k > weights[op] do k = k - weights[op] op = op + 1 end
    local ok, e = pcall(ops[op])
    if not ok then errors = errors + 1 if os.getenv("B2_RANDOM_VERBOSE") then io.stderr:write(e, "\n") end end
  end
  io.stderr:write(string.format("%d steps, %d Lua errors, %d worlds, %d bodies, %d fixtures, "
                                .. "%d joints\n", steps, errors, #worlds, #bodies, #fixtures,
                                #joints))
  return errors
)";

// Runs kRandomRun 16 times, each in its own child via EXPECT_EXIT, with 5000 steps per run. In
// each step, R(48), the sum of the 21 weights, chooses an operation by subtracting weights in
// order. For example, k = 5 passes op 1 (weight 1, leaves 4) and op 2 (weight 3, leaves 1), then
// stops at op 3, which creates a shape.
TEST(Box2dRandomTest, RandomOperationsEndInSuccessErrorOrCheck) {
  // Each of the 16 runs takes the next seed from the base.
  const unsigned base = RandomRunSeed("b2 random operations, base");
  for (unsigned run = 0; run < 16; ++run) {
    const unsigned seed = base + run;
    // Puts the seed in any failure message so the run can be repeated. Setting B2_RANDOM_VERBOSE
    // in the environment makes the chunk print each caught Lua error.
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The two pushed numbers become the chunk's seed and steps varargs. The single result is the
    // chunk's count of caught Lua errors, which is not inspected.
    EXPECT_EXIT(
        {
          lua_State* L = luaL_newstate();
          luaL_openlibs(L);
          trevik_box2d_init(L);
          luaL_loadstring(L, kRandomRun);
          lua_pushnumber(L, seed);
          lua_pushnumber(L, 5000);
          if (lua_pcall(L, 2, 1, 0) != 0) {
            // Each operation runs under pcall, so reaching here means an error escaped the chunk
            // itself. Exit status 1 is rejected by the predicate below.
            fprintf(stderr, "run failed: %s\n", lua_tostring(L, -1));
            _exit(1);
          }
          lua_close(L);
          if (!bwrapper_owned.empty() || !fwrapper_owned.empty() || !jwrapper_owned.empty()) {
            fprintf(stderr, "registry not empty after close\n");
            _exit(1);
          }
          fprintf(stderr, "random run done\n");
          _exit(0);
        },
        [](int status) {
          // The predicate accepts a clean exit 0 or a child ended by SIGKILL. In either case,
          // stderr must also match the pattern: either the run's final line, or an engine check at
          // a trevik/b2 source file naming one of the listed handle expressions. A check on any
          // other expression does not match and fails the test.
          return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                 (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        },
        "random run done|Error at trevik/b2/[A-Za-z_]+\\.cpp:[0-9]+ - (body|body->body|bwrap->body|"
        "fwrap->fixture|a->body|b->body)\n");
  }
}

}  // namespace
