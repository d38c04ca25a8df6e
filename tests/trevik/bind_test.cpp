// The binding layer: functions, overloads, classes, properties, inheritance,
// ownership and holders, errors and exceptions, driven by Lua snippets.
#include "trevik/bind.h"

#include <gtest/gtest.h>

#include "Orbo/Base.h"
#include "tests/support/CheckDeath.h"
#include "tests/support/LuaScript.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- Bound C++ test types ---------------------------------------------------

// Counts live instances, so tests can see exactly when Lua destroys them.
struct Counted {
  static int live;
  static int destroyed;
  int value = 0;
  Counted() { ++live; }
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  virtual ~Counted() {
    --live;
    ++destroyed;
  }
  int Get() const { return value; }
  void Set(int v) { value = v; }
};
int Counted::live = 0;
int Counted::destroyed = 0;

struct Vec {
  float x = 0, y = 0;
  Vec() = default;
  Vec(double ax, double ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}
  double Length2() const { return x * x + y * y; }
};

std::string VecText(const Vec& v) {
  return "(" + std::to_string(static_cast<int>(v.x)) + ", " + std::to_string(static_cast<int>(v.y)) +
         ")";
}

// A base without a vtable under a derived class with one: the base part is not
// at the start of the derived object, so passing derived as base must adjust.
struct Shape {
  int sides = 0;
  int Sides() const { return sides; }
};
struct Polygon : Shape {
  virtual ~Polygon() { ++polygons_destroyed; }
  Vec centre{1, 2};
  static int polygons_destroyed;
};
int Polygon::polygons_destroyed = 0;
struct Square : Polygon {
  Square() { sides = 4; }
};
struct Unrelated {};

int SidesOf(const Shape& s) { return s.sides; }
int SidesOrMinus(Shape* s) { return s ? s->sides : -1; }
std::string ShapeText(const Shape& s) { return "[Shape " + std::to_string(s.sides) + "]"; }

// Made through a holder by its constructor.
struct Ticket : Counted {
  explicit Ticket(int v) : Counted(v) {}
};

// The custom holder: releasing queues the object instead of deleting it.
std::vector<Counted*> gQueue;
struct Queuer {
  Counted* p;
  explicit Queuer(Counted* c) : p(c) {}
  ~Queuer() {
    if (p) gQueue.push_back(p);
  }
  Counted* get() const { return p; }
};
// A holder that gives its pointer through get_pointer, not get().
struct Deleter {
  Counted* p;
  explicit Deleter(Counted* c) : p(c) {}
  ~Deleter() { delete p; }
};
Counted* get_pointer(const Deleter& d) { return d.p; }

// Free functions of every argument and result kind.
int Add(int a, int b) { return a + b; }
double Half(double a) { return a / 2; }
bool Not(bool b) { return !b; }
std::string Greet(const std::string& s) { return "hello " + s; }
size_t Length(const char* s) { return std::string(s).size(); }
const char* MaybeText(bool give) { return give ? "text" : nullptr; }
std::tuple<int, bool, const char*> Three() { return {1, true, "three"}; }
unsigned char Byte(unsigned char b) { return b; }
enum class Colour { kRed = 1, kBlue = 2 };
int ColourIndex(Colour c) { return static_cast<int>(c) * 10; }
int Top(lua_State* L, int extra) { return lua_gettop(L) + extra; }

std::string Which(double) { return "number"; }
std::string Which2(const std::string&) { return "string"; }
std::string Which3(double, double) { return "two numbers"; }
std::string Which4(const Shape&) { return "shape"; }
std::string Which5(bool) { return "boolean"; }

void Throw() { throw std::runtime_error("it broke"); }
void ThrowOther() { throw 42; }
int ThrowWithCopy(Counted c) {
  if (c.value == 13) throw std::runtime_error("unlucky");
  return c.value;
}
Counted ThrowingValue(int v) {
  if (v < 0) throw std::invalid_argument("negative");
  return Counted(v);
}

Counted* gStatic = nullptr;
Counted* Borrowed() { return gStatic; }
Counted* NewCounted(int v) { return new Counted(v); }
std::unique_ptr<Counted> UniqueCounted(int v) { return std::make_unique<Counted>(v); }
Counted* NullCounted() { return nullptr; }
Counted MakeCounted(int v) { return Counted(v); }

// Returns a reference into its argument: used with KeepOwner.
Vec& CentreOf(Polygon& p) { return p.centre; }

// A slot that keeps the object it points to alive, through raw accessors.
struct Slot {
  Counted* item = nullptr;
};
int GetItem(lua_State* L) {
  if (!bind::To<Slot>(L, 1)) return luaL_error(L, "not a Slot");
  bind::PushKept(L, 1, "item");
  return 1;
}
int SetItem(lua_State* L) {
  Slot* slot = bind::To<Slot>(L, 1);
  Counted* item = bind::To<Counted>(L, 3);
  if (!slot || (!item && !lua_isnil(L, 3))) return luaL_error(L, "expected a Slot and a Counted");
  slot->item = item;
  bind::Keep(L, 1, "item", 3);
  return 0;
}

// References into memory Lua does not manage: its manager releases them.
Vec gOutside;
std::vector<bind::Object*> gOutsideRefs;
int gForgotten = 0;
void ForgetOutside(bind::Object* o) noexcept {
  ++gForgotten;
  for (auto& r : gOutsideRefs)
    if (r == o) r = nullptr;
}
int PeekOutside(lua_State* L) {
  bind::Object* o = bind::PushReference(L, &gOutside, sizeof(int), &ForgetOutside);
  *bind::Extra<int>(o) = 7;
  gOutsideRefs.push_back(o);
  return 1;
}
void CutOutside() {
  for (bind::Object* o : gOutsideRefs)
    if (o) bind::Release(o);
  gOutsideRefs.clear();
}

// ---- Fixture -----------------------------------------------------------------

class BindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::live = 0;
    Counted::destroyed = 0;
    Polygon::polygons_destroyed = 0;
    gQueue.clear();
    L = luaL_newstate();
    luaL_openlibs(L);
    Register();
  }
  void TearDown() override {
    if (L) lua_close(L);
    for (Counted* c : gQueue) delete c;
    gQueue.clear();
  }

  void Register() {
    bind::Module g(L);
    g.Function("Add", &Add)
        .Function("Half", &Half)
        .Function("Not", &Not)
        .Function("Greet", &Greet)
        .Function("Length", &Length)
        .Function("MaybeText", &MaybeText)
        .Function("Three", &Three)
        .Function("Byte", &Byte)
        .Function("ColourIndex", &ColourIndex)
        .Function("Top", &Top)
        .Function("Twice", [](double v) { return 2 * v; })
        .Function("Which", &Which)
        .Function("Which", &Which2)
        .Function("Which", &Which3)
        .Function("Which", &Which4)
        .Function("Which", &Which5)
        .Function("Throw", &Throw)
        .Function("ThrowOther", &ThrowOther)
        .Function("ThrowWithCopy", &ThrowWithCopy)
        .Function("ThrowingValue", &ThrowingValue)
        .Function("Borrowed", &Borrowed)
        .Function("NewCounted", &NewCounted, bind::Adopt{})
        .Function("QueuedCounted", &NewCounted, bind::HeldBy<Queuer>{})
        .Function("UniqueCounted", &UniqueCounted)
        .Function("NullCounted", &NullCounted, bind::Adopt{})
        .Function("MakeCounted", &MakeCounted)
        .Function("SidesOf", &SidesOf)
        .Function("SidesOrMinus", &SidesOrMinus)
        .Function("CentreOf", &CentreOf, bind::KeepOwner{})
        .Function("CentreOfLoose", &CentreOf)
        .Constant("kAnswer", 42);

    g.Class<Counted>("Counted")
        .CacheMethods()
        .Constructor<>()
        .Constructor<int>()
        .Method("Get", &Counted::Get)
        .Method("Set", &Counted::Set)
        .Property("value", &Counted::value);
    g.Class<Vec>("Vec")
        .Constructor<>()
        .Constructor<double, double>()
        .Method("Length2", &Vec::Length2)
        .Property("x", &Vec::x)
        .Property("y", &Vec::y)
        .Property("both", [](const Vec& v) { return v.x; },
                  [](Vec& v, double value) { v.x = v.y = static_cast<float>(value); })
        .Constant("kDims", 2)
        .Static("Zero", [] { return Vec(); })
        .ToString(&VecText);
    g.Class<Shape>("Shape").Method("Sides", &Shape::Sides).ToString(&ShapeText);
    g.Class<Polygon, Shape>("Polygon")
        .Constructor<>()
        .Property("centre", &Polygon::centre)
        .ReadOnly("sides", &Polygon::sides)
        .ReadOnly("count", [](const Polygon& p) { return p.sides * 10; });
    g.Class<Square, Polygon>("Square").Constructor<>();
    g.Class<Unrelated>("Unrelated").Constructor<>();
    g.Class<Slot>("Slot").Constructor<>().RawProperty("item", &GetItem, &SetItem);
    g.Raw("PeekOutside", &PeekOutside).Function("CutOutside", &CutOutside);
    g.Class<Ticket, Counted>("QueuedMake").Held<Queuer>().Constructor<int>();

    bind::Module m(L, "mod");
    m.Function("Add", &Add).Constant("kTwo", 2);
  }

  // "" when the chunk ran, else the error message.
  std::string Run(const std::string& code) { return LuaRun(L, code); }

  // tostring of the expression's value, or "error: <message>".
  std::string Eval(const std::string& expression) { return LuaEval(L, expression); }

  void FullGc() {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

  lua_State* L = nullptr;
};

// Extracts the message without the "chunk:line:" position prefix.
std::string Message(const std::string& e) {
  size_t p = e.find(": ");
  if (e.rfind("[string", 0) == 0 && p != std::string::npos) return e.substr(p + 2);
  return e;
}

// ---- Functions ----------------------------------------------------------------

TEST_F(BindTest, FunctionsConvertArgumentsAndResults) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Add(2, 3)", "5"},
      {"Add(2.9, -3.9)", "-1"},  // integers truncate toward zero
      {"Half(3)", "1.5"},
      {"Not(false)", "true"},
      {"Greet('you')", "hello you"},
      {"Length('four')", "4"},
      {"MaybeText(true)", "text"},
      {"MaybeText(false)", "nil"},
      {"select('#', Three())", "3"},
      {"select(3, Three())", "three"},
      {"Byte(255)", "255"},
      {"ColourIndex(2)", "20"},
      {"Top(5)", "6"},  // lua_State* takes no Lua argument
      {"Twice(4)", "8"},
      {"kAnswer", "42"},
      {"mod.Add(1, 1)", "2"},
      {"mod.kTwo", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.first), c.second) << c.first;
}

TEST_F(BindTest, ArgumentsOfTheWrongKindRaiseOneClearError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Add(1)", "bad arguments to 'Add': given (number 1), expected (number, number)"},
      {"Add('1', 2)", "bad arguments to 'Add': given (string, number 2), expected (number, number)"},
      {"Add(1, 2, 3)",
       "bad arguments to 'Add': given (number 1, number 2, number 3), expected (number, number)"},
      {"Not(nil)", "bad arguments to 'Not': given (nil), expected (boolean)"},
      {"Greet(5)", "bad arguments to 'Greet': given (number 5), expected (string)"},
      {"Add(1e300, 0)",
       "bad arguments to 'Add': given (number 1e+300, number 0), expected (number, number)"},
      {"Add(math.huge, 0)", "bad arguments to 'Add': given (number inf, number 0), expected (number, number)"},
      {"Byte(256)", "bad arguments to 'Byte': given (number 256), expected (number)"},
      {"Byte(-1)", "bad arguments to 'Byte': given (number -1), expected (number)"},
      {"mod.Add()", "bad arguments to 'mod.Add': given (), expected (number, number)"},
      {"SidesOf(Unrelated())", "bad arguments to 'SidesOf': given (Unrelated), expected (Shape)"},
      {"SidesOf(io.stdout)", "bad arguments to 'SidesOf': given (userdata), expected (Shape)"},
      {"SidesOf(nil)", "bad arguments to 'SidesOf': given (nil), expected (Shape)"},
      {"SidesOrMinus({})", "bad arguments to 'SidesOrMinus': given (table), expected (Shape or nil)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Message(Run(c.first)), c.second) << c.first;
  // The position of the calling script is in front.
  EXPECT_EQ(Run("\nAdd(1)"), "[string \"...\"]:2: bad arguments to 'Add': given (number 1), expected (number, number)");
}

TEST_F(BindTest, OverloadsAreChosenByCountThenTypesInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Which(1)", "number"},         {"Which('a')", "string"},
      {"Which(1, 2)", "two numbers"}, {"Which(Square())", "shape"},
      {"Which(true)", "boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.first), c.second) << c.first;
  EXPECT_EQ(Message(Run("Which({})")),
            "bad arguments to 'Which': given (table), expected (number) or (string) or "
            "(number, number) or (Shape) or (boolean)");
}

// ---- Classes ----------------------------------------------------------------

TEST_F(BindTest, ConstructorsMethodsPropertiesConstantsAndToString) {
  EXPECT_EQ(Eval("Vec(3, 4):Length2()"), "25");
  EXPECT_EQ(Eval("Vec():Length2()"), "0");
  EXPECT_EQ(Eval("Vec(1, 2).y"), "2");
  EXPECT_EQ(Run("v = Vec(1, 2); v.x = 7.5; assert(v.x == 7.5)"), "");
  EXPECT_EQ(Eval("Vec(5, 6)"), "(5, 6)");
  EXPECT_EQ(Run("v = Vec(); v.both = 3; assert(v.x == 3 and v.y == 3 and v.both == 3)"), "");
  EXPECT_EQ(Eval("Vec.kDims"), "2");
  EXPECT_EQ(Eval("Vec.Zero().x"), "0");
  EXPECT_EQ(Eval("Counted(9).value"), "9");
  EXPECT_EQ(Run("c = Counted(1); c:Set(4); assert(c:Get() == 4 and c.value == 4)"), "");
  EXPECT_EQ(Eval("Vec(1, 2).missing"), "nil");
  EXPECT_EQ(Eval("getmetatable(Vec()) == Vec"), "true");
}

TEST_F(BindTest, ClassErrorsNameTheClass) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Shape()", "class 'Shape' has no constructor"},
      {"Vec('a')", "bad arguments to 'Vec': given (string), expected () or (number, number)"},
      {"Vec(1, 2).z = 1", "class 'Vec' has no property 'z'"},
      {"Vec(1, 2).x = 'a'", "bad value for 'Vec.x': given string, expected number"},
      {"Polygon().sides = 3", "property 'Polygon.sides' is read-only"},
      {"Vec(1, 2).Length2()", "bad arguments to 'Vec:Length2': given (), expected (Vec)"},
      {"Vec().Length2(Counted())",
       "bad arguments to 'Vec:Length2': given (Counted), expected (Vec)"},
      {"local v = Vec(); v.Length2(5)", "bad arguments to 'Vec:Length2': given (number 5), expected (Vec)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Message(Run(c.first)), c.second) << c.first;
  // A missing method is Lua's own error, naming the method.
  EXPECT_NE(Run("Vec():Nope()").find("Nope"), std::string::npos);
}

TEST_F(BindTest, DerivedPassesWhereBaseIsExpected) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SidesOf(Square())", "4"},          // reference to base, pointer adjusted
      {"SidesOrMinus(Square())", "4"},     // pointer to base
      {"SidesOrMinus(nil)", "-1"},         // nil is a null pointer
      {"Square():Sides()", "4"},           // base method through the metatable walk
      {"Square().sides", "4"},             // base property
      {"Square().count", "40"},            // getter function
      {"Square().centre.y", "2"},          // member of the intermediate base
      {"Square()", "[Shape 4]"},           // inherited __tostring
      {"Which(Polygon())", "shape"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.first), c.second) << c.first;
}

// ---- Ownership ----------------------------------------------------------------

// Counted caches methods: an object that mostly calls them gets a metatable
// and a method table of its own, one that mostly reads properties the
// class's metatable that counts nothing, and scripts see no difference.
TEST_F(BindTest, MethodCachesChangeNothingScriptsSee) {
  EXPECT_EQ(Run("c, other = Counted(1), Counted(2)\n"
                "for i = 1, 10 do c:Set(i) end\n"
                "assert(c:Get() == 10 and c.value == 10)\n"
                "c.value = 3; assert(c:Get() == 3 and c.missing == nil)\n"
                "assert(getmetatable(c) == Counted and getmetatable(other) == Counted)\n"
                "assert(debug.getmetatable(c) ~= debug.getmetatable(other))\n"
                "cache = debug.getmetatable(c).__index\n"
                "assert(type(rawget(cache, 'Set')) == 'function' and type(rawget(cache, 'Get')) == 'function')\n"
                "assert(rawget(cache, 'value') == nil)"),
            "");
  EXPECT_EQ(Message(Run("c.nope = 1")), "class 'Counted' has no property 'nope'");
  EXPECT_EQ(Message(Run("c.Get = 1")), "class 'Counted' has no property 'Get'");
  // The method table's lookup, reached by a script, reads its own object
  // whatever it is given.
  EXPECT_EQ(Run("local lookup = rawget(cache, '__index')\n"
                "assert(lookup({}, 'value') == 3 and lookup(Vec(), 'value') == 3)\n"
                "assert(lookup(1) == nil and lookup() == nil and lookup(c, 'nope') == nil)"),
            "");
  EXPECT_EQ(Run("local p, q = Counted(1), Counted(2)\n"
                "for i = 1, 10 do local v = p.value + q.value end\n"
                "assert(p:Get() == 1 and q:Get() == 2 and getmetatable(p) == Counted)\n"
                "local mt = debug.getmetatable(p)\n"
                "assert(type(mt.__index) == 'function' and debug.getmetatable(q) == mt)\n"
                "assert(mt ~= debug.getmetatable(Counted()) and mt ~= debug.getmetatable(c))"),
            "");
  EXPECT_EQ(Run("c, other, cache = nil, nil, nil"), "");
  FullGc();
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(BindTest, ConstructedValuesDieWhenCollected) {
  EXPECT_EQ(Run("local a, b = Counted(1), Counted(2)"), "");
  EXPECT_EQ(Counted::live, 2);
  FullGc();
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(Counted::destroyed, 2);
}

TEST_F(BindTest, AdoptedPointersAreDeletedAndBorrowedOnesAreNot) {
  Counted stat(5);
  gStatic = &stat;
  EXPECT_EQ(Run("b = Borrowed(); assert(b.value == 5); b.value = 6; b = nil"), "");
  EXPECT_EQ(Run("a = NewCounted(3); u = UniqueCounted(4); v = MakeCounted(8)"), "");
  EXPECT_EQ(Eval("a:Get() + u:Get() + v:Get()"), "15");
  EXPECT_EQ(Eval("NullCounted()"), "nil");
  EXPECT_EQ(Eval("Borrowed() ~= nil"), "true");
  EXPECT_EQ(Counted::live, 4);
  EXPECT_EQ(Run("a, u, v = nil, nil, nil"), "");
  FullGc();
  EXPECT_EQ(Counted::live, 1);
  EXPECT_EQ(stat.value, 6);
  gStatic = nullptr;
}

TEST_F(BindTest, HolderReleasePolicyDecidesWhatCollectionDoes) {
  EXPECT_EQ(Run("q = QueuedCounted(1); m = QueuedMake(2); assert(m:Get() == 2)"), "");
  EXPECT_EQ(Run("q, m = nil, nil"), "");
  FullGc();
  // Queued, not deleted: the objects are still alive and valid.
  ASSERT_EQ(gQueue.size(), 2u);
  EXPECT_EQ(Counted::live, 2);
  EXPECT_EQ(gQueue[0]->value + gQueue[1]->value, 3);
  // A state closing releases through the holder as well.
  EXPECT_EQ(Run("keep = QueuedCounted(7)"), "");
  lua_close(L);
  L = nullptr;
  ASSERT_EQ(gQueue.size(), 3u);
  EXPECT_EQ(gQueue[2]->value, 7);
}

TEST_F(BindTest, HolderMayGiveItsPointerThroughGetPointer) {
  bind::PushHeld<Deleter>(L, new Counted(11));
  lua_setglobal(L, "d");
  EXPECT_EQ(Eval("d:Get()"), "11");
  EXPECT_EQ(Run("d = nil"), "");
  FullGc();
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(BindTest, MemberReferenceKeepsItsOwnerAlive) {
  // A bound-class data member reads as a reference into the owner.
  EXPECT_EQ(Run("p = Polygon(); p.centre.x = 9; assert(p.centre.x == 9)"), "");
  EXPECT_EQ(Run("c = p.centre; k = CentreOf(Square()); p = nil"), "");
  FullGc();
  EXPECT_EQ(Polygon::polygons_destroyed, 0);
  EXPECT_EQ(Eval("c.x + k.y"), "11");
  EXPECT_EQ(Run("c = nil"), "");
  FullGc();
  EXPECT_EQ(Polygon::polygons_destroyed, 1);
  EXPECT_EQ(Run("k = nil"), "");
  FullGc();
  EXPECT_EQ(Polygon::polygons_destroyed, 2);
  // Without KeepOwner the owner goes.
  EXPECT_EQ(Run("local s = Square(); loose = CentreOfLoose(s)"), "");
  FullGc();
  EXPECT_EQ(Polygon::polygons_destroyed, 3);
}

TEST_F(BindTest, ObjectsPushedAndReadFromCpp) {
  Counted c(3);
  bind::PushBorrowed(L, &c);
  EXPECT_EQ(bind::To<Counted>(L, -1), &c);
  EXPECT_EQ(bind::To<Vec>(L, -1), nullptr);
  lua_pop(L, 1);
  lua_pushnumber(L, 1);
  EXPECT_EQ(bind::To<Counted>(L, -1), nullptr);
  lua_pop(L, 1);
  bind::PushAdopted(L, new Square);
  Square* s = bind::To<Square>(L, -1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(bind::To<Shape>(L, -1), static_cast<Shape*>(s));
  lua_pop(L, 1);
  FullGc();
  EXPECT_EQ(Polygon::polygons_destroyed, 1);
}

// ---- Exceptions ---------------------------------------------------------------

TEST_F(BindTest, ExceptionsBecomeLuaErrors) {
  EXPECT_EQ(Message(Run("Throw()")), "Throw: it broke");
  EXPECT_EQ(Message(Run("ThrowOther()")), "ThrowOther: unknown C++ exception");
  EXPECT_EQ(Message(Run("ThrowingValue(-1)")), "ThrowingValue: negative");
  EXPECT_EQ(Eval("ThrowingValue(3):Get()"), "3");
  // The by-value copy made for the call is destroyed on the way out.
  EXPECT_EQ(Message(Run("ThrowWithCopy(Counted(13))")), "ThrowWithCopy: unlucky");
  EXPECT_EQ(Eval("ThrowWithCopy(Counted(12))"), "12");
  FullGc();
  EXPECT_EQ(Counted::live, 0);
  // The state is still usable.
  EXPECT_EQ(Eval("Add(1, 1)"), "2");
}

TEST_F(BindTest, MetamethodsRejectForeignObjects) {
  // The real metatable is out of reach; the class table stands in for it.
  EXPECT_EQ(Eval("getmetatable(Vec()).kDims"), "2");
  EXPECT_EQ(Eval("getmetatable(Vec)"), "false");
  // A collected-and-reused object never reaches freed memory.
  EXPECT_EQ(Run("local mt = debug.getmetatable(Counted()); mt.__gc(io.stdout); "
                "local c = Counted(1); mt.__gc(c); assert(SidesOrMinus(nil) == -1); "
                "released = c"),
            "");
  EXPECT_EQ(Message(Run("released:Get()")),
            "bad arguments to 'Counted:Get': given (Counted (released)), expected (Counted)");
}

// The debug library gives scripts the real metatables: a table, a string,
// a light or foreign userdata, or another class's object wearing one is still
// no object of that class.
TEST_F(BindTest, ForgedObjectsAreRejected) {
  ASSERT_EQ(Run("counted_mt = debug.getmetatable(Counted(1)) vec_mt = debug.getmetatable(Vec()) "
                "for k in pairs(debug.getregistry()) do "
                "  if type(k) == 'userdata' and not getmetatable(k) then light = k end end"),
            "");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Counted(1).Get(setmetatable({}, counted_mt))",
       "bad arguments to 'Counted:Get': given (table), expected (Counted)"},
      {"return setmetatable({}, vec_mt).x", "bad arguments to 'Vec.x': given (table)"},
      {"tostring(setmetatable({}, vec_mt))", "bad arguments to 'Vec:__tostring'"},
      // Another class's object, smaller than a Counted: its storage is never read as one.
      {"local v = Vec(1, 2) debug.setmetatable(v, counted_mt) return v:Get()",
       "bad arguments to 'Counted:Get': given (Vec), expected (Counted)"},
      {"local s = Square() debug.setmetatable(s, vec_mt) s.x = 1",
       "bad value for 'Vec.x': given number 1, expected number"},
      {"local p = newproxy() debug.setmetatable(p, counted_mt) return p:Get()",
       "bad arguments to 'Counted:Get': given (userdata)"},
      {"local f = io.tmpfile() debug.setmetatable(f, counted_mt) return f:Get()",
       "bad arguments to 'Counted:Get': given (userdata)"},
      {"debug.setmetatable(light, counted_mt) return light:Get()",
       "bad arguments to 'Counted:Get': given (userdata)"},
      {"debug.setmetatable('', counted_mt) return string.rep('x', 64):Get()",
       "bad arguments to 'Counted:Get': given (string)"},
  };
  ASSERT_NE(Eval("light"), "nil");
  for (const auto& c : cases) {
    std::string message = Message(Run(c.first));
    EXPECT_EQ(message.rfind(c.second, 0), 0u) << c.first << "\n gave: " << message;
  }
  // An object wearing another class's metatable is still itself, and is
  // still freed as itself.
  ASSERT_EQ(Run("debug.setmetatable('', nil) debug.setmetatable(light, nil) "
                "worn = Counted(3) debug.setmetatable(worn, vec_mt)"),
            "");
  EXPECT_EQ(Eval("Counted(1).Get(worn)"), "3");
  ASSERT_EQ(Run("worn = nil"), "");
  FullGc();
  EXPECT_EQ(Counted::live, 0);
}

// The debug library reaches the tables behind a class (its members and
// setters, through the real metatable); a script can put anything there.
// Whatever it puts, a property access only ever calls a descriptor the
// binding made. Upvalues of C functions are out of the debug library's reach.
struct Tampering {
  const char* name;
  const char* code;    // runs after kTamperingSetUp
  const char* result;  // what the code returns, or its error message
};

const char kTamperingSetUp[] =
    "vec_mt = debug.getmetatable(Vec()) poly_mt = debug.getmetatable(Polygon()) "
    "getter = vec_mt.__members.x "  // a genuine descriptor
    "for k in pairs(debug.getregistry()) do "
    "  if type(k) == 'userdata' and not getmetatable(k) then light = k end end ";

class BindTamperingTest : public BindTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(BindTamperingTest, IsALuaErrorOrHarmless) {
  const Tampering& t = GetParam();
  ASSERT_EQ(Run("s = Slot() s.item = Counted(1)"), "");  // a kept value: one more registry key
  std::string e = Run(std::string(kTamperingSetUp) + "result = tostring((function() " + t.code +
                      " end)())");
  if (e.empty()) {
    lua_getglobal(L, "result");
    e = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  EXPECT_EQ(Message(e).rfind(t.result, 0), 0u) << t.code << "\n gave: " << Message(e);
  // The state is still usable.
  EXPECT_EQ(Eval("Vec(3, 4):Length2()"), "25");
}

INSTANTIATE_TEST_SUITE_P(
    DebugLibrary, BindTamperingTest,
    ::testing::Values(
        // The layer relies on this: a bound function keeps its descriptor.
        Tampering{"UpvaluesOfBoundFunctions",
                  "local a = select('#', debug.setupvalue(Half, 1, getter)) "
                  "local b = select('#', debug.getupvalue(Which, 1)) return a .. b .. Half(1)",
                  "000.5"},
        // Foreign values in a getter slot are handed back as they are; in a
        // setter slot they are no setter.
        Tampering{"UserdataForGetter",
                  "rawset(vec_mt.__members, 'x', newproxy()) return type(Vec().x)", "userdata"},
        Tampering{"LightUserdataForGetter",
                  "rawset(vec_mt.__members, 'x', light) return Vec().x == light", "true"},
        Tampering{"ObjectForGetter",
                  "rawset(vec_mt.__members, 'x', Polygon()) return tostring(Vec().x):sub(1, 6)",
                  "[Shape"},
        Tampering{"InheritedUserdataForGetter",
                  "rawset(poly_mt.__members, 'sides', newproxy()) return type(Square().sides)",
                  "userdata"},
        Tampering{"ComputedUserdataForGetter",
                  "setmetatable(poly_mt.__members, {__index = function() return io.stdout end}) "
                  "return Square().nothing == io.stdout",
                  "true"},
        Tampering{"FileForSetter",
                  "rawset(vec_mt.__setters, 'x', io.stdout) local v = Vec() v.x = 1",
                  "property 'Vec.x' is read-only"},
        Tampering{"ObjectForSetter",
                  "rawset(vec_mt.__setters, 'z', Polygon()) local v = Vec() v.z = 1",
                  "class 'Vec' has no property 'z'"},
        // A genuine descriptor checks its own arguments, whatever table holds it.
        Tampering{"OtherClassesGetter",
                  "rawset(vec_mt.__members, 'sides', poly_mt.__members.sides) "
                  "return Vec().sides",
                  "bad arguments to 'Polygon.sides': given (Vec), expected (Polygon)"},
        Tampering{"GetterForSetter",
                  "rawset(vec_mt.__setters, 'y', poly_mt.__members.sides) local v = Vec() "
                  "v.y = 1",
                  "bad value for 'Polygon.sides'"}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

// A bound object's environment holds what it keeps alive: the debug
// library neither gives it out nor replaces it, and still works on other values.
TEST_F(BindTest, EnvironmentsOfBoundObjectsAreOutOfReach) {
  ASSERT_EQ(Run("c = CentreOf(Polygon()) s = Slot() s.item = Counted(1) p = newproxy()"), "");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"debug.setfenv(c, {})", "'setfenv' cannot change the environment of a bound object"},
      {"debug.getfenv(c)[1] = nil", "'getfenv' cannot give the environment of a bound object"},
      {"debug.setfenv(s, {})", "'setfenv' cannot change the environment of a bound object"},
      {"debug.getfenv(Vec())", "'getfenv' cannot give the environment of a bound object"},
      {"local t = {} assert(debug.setfenv(p, t) == p and debug.getfenv(p) == t)", ""},
      {"assert(debug.getfenv(print) == _G)", ""},
      {"debug.setfenv(1, {})", "'setfenv' cannot change environment of given object"},
  };
  for (const auto& c : cases) EXPECT_EQ(Message(Run(c.first)), c.second) << c.first;
  FullGc();
  EXPECT_EQ(Counted::live, 1);
  EXPECT_EQ(Eval("c.x + s.item:Get()"), "2");
  // Registering again leaves one guard.
  Register();
  EXPECT_EQ(Message(Run("debug.setfenv(c, {})")),
            "'setfenv' cannot change the environment of a bound object");
}

TEST_F(BindTest, RawPropertiesKeptValuesAndReleasedReferences) {
  // A kept value lives as long as its holder holds it.
  ASSERT_EQ(Run("s = Slot() s.item = Counted(5)"), "");
  FullGc();
  EXPECT_EQ(Counted::live, 1);
  EXPECT_EQ(Eval("s.item:Get()"), "5");
  EXPECT_EQ(Message(Run("s.item = 5")), "expected a Slot and a Counted");
  ASSERT_EQ(Run("s.item = nil"), "");
  FullGc();
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(Eval("s.item"), "nil");
  // A reference works until its manager releases it, then fails the type check.
  gOutside = Vec(3, 4);
  gForgotten = 0;
  ASSERT_EQ(Run("r = PeekOutside() r.x = 6 PeekOutside()"), "");
  EXPECT_EQ(gOutside.x, 6.0f);
  EXPECT_EQ(*bind::Extra<int>(gOutsideRefs.at(0)), 7);
  FullGc();
  EXPECT_EQ(gForgotten, 1);  // the dropped one
  CutOutside();
  EXPECT_EQ(Message(Run("return r.y")),
            "bad arguments to 'Vec.y': given (Vec (released)), expected (Vec)");
  ASSERT_EQ(Run("r = nil"), "");
  FullGc();
  EXPECT_EQ(gForgotten, 1);  // released: its manager has already let go
}

TEST_F(BindTest, ResultOfAClassNotRegisteredInThisStateIsALuaError) {
  lua_State* other = luaL_newstate();
  bind::Module(other).Function("MakeCounted", &MakeCounted);
  ASSERT_NE(luaL_dostring(other, "MakeCounted(1)"), 0);
  EXPECT_EQ(Message(lua_tostring(other, -1)), "class 'Counted' is not registered in this state");
  lua_close(other);
  EXPECT_EQ(Counted::live, 0);
}

// Two states with the same classes: each recognises only its own objects,
// and closing one leaves the other working.
TEST_F(BindTest, SeveralStatesKeepTheirClassesApart) {
  EXPECT_EQ(Run("keep = Square(); v = Vec(1, 2)"), "");
  lua_State* other = luaL_newstate();
  luaL_openlibs(other);
  std::swap(L, other);
  Register();
  EXPECT_EQ(Run("mine = Square()"), "");
  EXPECT_EQ(Eval("SidesOf(mine)"), "4");
  // The first state's objects are still recognised (through the registry).
  lua_getglobal(other, "v");
  EXPECT_NE(bind::To<Vec>(other, -1), nullptr);
  lua_pop(other, 1);
  lua_close(L);
  L = other;
  EXPECT_EQ(Eval("SidesOf(keep) + v:Length2()"), "9");
  FullGc();
}

void RegisterWithoutBase() {
  FatalToStderr();
  bind::Module(luaL_newstate()).Class<Polygon, Shape>("Polygon");
}

void AddPropertyAfterDerived() {
  FatalToStderr();
  bind::Module g(luaL_newstate());
  auto shape = g.Class<Shape>("Shape");
  g.Class<Polygon, Shape>("Polygon");
  shape.Property("sides", &Shape::sides);
}

void RegisterTooManyAccessors() {
  FatalToStderr();
  auto vec = bind::Module(luaL_newstate()).Class<Vec>("Vec");
  for (int i = 0; i < 1100; ++i) vec.Property(("p" + std::to_string(i)).c_str(), &Vec::x);
}

TEST(BindDeathTest, RegistrationMistakesAreFatal) {
  EXPECT_EXIT(RegisterTooManyAccessors(), ::testing::ExitedWithCode(255),
              "bind: more than 1024 property accessors \\('Vec.p");
  EXPECT_EXIT(RegisterWithoutBase(), ::testing::ExitedWithCode(255),
              "the base class of 'Polygon' is not registered");
  EXPECT_EXIT(AddPropertyAfterDerived(), ::testing::ExitedWithCode(255),
              "property 'Shape.sides' added after a derived class was registered");
}

// ---- Allocation ---------------------------------------------------------------

int gAllocations = 0;
void* CountingAlloc(void*, void* ptr, size_t osize, size_t nsize) {
  if (nsize == 0) {
    free(ptr);
    return nullptr;
  }
  if (nsize > osize) ++gAllocations;
  return realloc(ptr, nsize);
}

TEST(BindAllocationTest, CallsWithNumbersBooleansAndObjectsDoNotAllocate) {
  lua_State* L = lua_newstate(&CountingAlloc, nullptr);
  luaL_openlibs(L);
  bind::Module(L)
      .Function("F", +[](double, bool, const Shape&) {})
      .Function("G", +[](int a) { return a; });
  bind::Module(L).Class<Shape>("Shape").Method("Sides", &Shape::Sides);
  bind::Module(L).Class<Polygon, Shape>("Polygon").Constructor<>().Property("sides", &Polygon::sides);
  ASSERT_EQ(luaL_loadstring(L,
                            "local p = Polygon() return function(n) for i = 1, n do "
                            "F(i, true, p); G(i); p:Sides(); p.sides = i; local s = p.sides end end"),
            0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  lua_gc(L, LUA_GCSTOP, 0);
  lua_pushvalue(L, -1);
  lua_pushnumber(L, 10);
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);  // warm up
  gAllocations = 0;
  lua_pushnumber(L, 10000);
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(gAllocations, 0);
  lua_close(L);
}

}  // namespace
