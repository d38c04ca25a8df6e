// The operating-system layer: raw event rules, joystick slots, directory
// listings, the clock, the scripted source, and a real window under Xvfb.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Orbo/Image.h"
#include "Orbo/Os.h"
#include "Orbo/OsEvents.h"
#include "Orbo/OsScripted.h"

namespace {

// One expected event: a key and its press amount, where 0 means released.
struct Expected {
  OrboKey key;
  float amount;
};

// Every Take ends with one kNoKey event that carries the queue's state, so a batch holds one event
// more than the expected list, and that last one is checked separately.
void ExpectEvents(const std::vector<Os::KeyEvent>& events, const std::vector<Expected>& expected) {
  ASSERT_EQ(events.size(), expected.size() + 1);  // plus the final event
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(events[i].key, expected[i].key) << "event " << i;
    EXPECT_FLOAT_EQ(events[i].press_amount, expected[i].amount) << "event " << i;
  }
  EXPECT_EQ(events.back().key, kNoKey);
}

}  // namespace

// The trailing event takes its timestamp from SetPumpTime and its cursor from SetCursor, even when
// no key event was added.
TEST(OsEventQueueTest, EmptyBatchIsTheFinalEvent) {
  OsEventQueue q;
  q.SetCursor(40, 50);
  q.SetLocks(true, true);
  q.SetPumpTime(1234);
  std::vector<Os::KeyEvent> events = q.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, kNoKey);
  EXPECT_EQ(events[0].press_amount, 0);
  EXPECT_EQ(events[0].timestamp, 1234);
  EXPECT_EQ(events[0].cursor_x, 40);
  EXPECT_EQ(events[0].cursor_y, 50);
  EXPECT_FALSE(events[0].num_lock);
  EXPECT_FALSE(events[0].caps_lock);
  EXPECT_EQ(q.Take().size(), 1u);  // taking empties the queue
}

// The sign of the delta picks wheel up or down and its size becomes the press amount, so -1 gives
// WheelDown pressed by 1. A release with the same timestamp follows at once.
TEST(OsEventQueueTest, WheelNotchIsPressAndReleaseAtOneTime) {
  struct Case {
    float delta;
    OrboKey key;
    float amount;
  } cases[] = {{1, kKeyMouseWheelUp, 1}, {2.5f, kKeyMouseWheelUp, 2.5f}, {-1, kKeyMouseWheelDown, 1}};
  for (const Case& c : cases) {
    OsEventQueue q;
    q.AddWheel(c.delta, 70);
    std::vector<Os::KeyEvent> events = q.Take();
    ExpectEvents(events, {{c.key, c.amount}, {c.key, 0}});
    EXPECT_EQ(events[0].timestamp, 70);
    EXPECT_EQ(events[1].timestamp, 70);
  }
  OsEventQueue q;
  q.AddWheel(0, 70);  // horizontal-only movement
  EXPECT_EQ(q.Take().size(), 1u);
}

// For 8-bit values, 127 and 128 are both the centre. Above that, the + key gets (v - 127)/128, so
// 129 gives 2/128 and 191 gives 64/128. Below it, the - key gets (128 - v)/128, so 0 gives 1. The
// opposite key's release always comes first.
TEST(OsEventQueueTest, AxisValues) {
  const OrboKey pos(4, 1), neg(5, 1);  // axis 2 of joystick 1
  struct Case {
    int value;
    std::vector<Expected> events;
  } cases[] = {
      {255, {{neg, 0}, {pos, 1.0f}}},
      {0, {{pos, 0}, {neg, 1.0f}}},
      {127, {{neg, 0}, {pos, 0}}},
      {128, {{neg, 0}, {pos, 0}}},
      {129, {{neg, 0}, {pos, 2 / 128.0f}}},
      {126, {{pos, 0}, {neg, 2 / 128.0f}}},
      {191, {{neg, 0}, {pos, 64 / 128.0f}}},
  };
  for (const Case& c : cases) {
    OsEventQueue q;
    q.AddJoystickAxis8(1, 2, c.value, 5);
    SCOPED_TRACE(c.value);
    ExpectEvents(q.Take(), c.events);
  }
  // 16-bit values land on the same rule: centre released, the ends full.
  struct Case16 {
    int value;
    std::vector<Expected> events;
  } cases16[] = {
      {32767, {{neg, 0}, {pos, 1.0f}}}, {-32768, {{pos, 0}, {neg, 1.0f}}},
      {0, {{neg, 0}, {pos, 0}}}, {-1, {{neg, 0}, {pos, 0}}}, {255, {{neg, 0}, {pos, 0}}},
      {256, {{neg, 0}, {pos, 2 / 128.0f}}}};
  for (const Case16& c : cases16) {
    OsEventQueue q;
    q.AddJoystickAxis16(1, 2, c.value, 5);
    SCOPED_TRACE(c.value);
    ExpectEvents(q.Take(), c.events);
  }
  OsEventQueue q;
  // Axis 6 of joystick 0 would need indices 12 and 13, which belong to the first hat, so only the
  // trailing event comes out.
  q.AddJoystickAxis8(0, 6, 255, 5);  // slider: ignored
  EXPECT_EQ(q.Take().size(), 1u);
}

// Directions 0 to 7 go clockwise from up, and the odd ones press two neighbouring keys. Each
// value, even -1 or 8, emits all four hat keys (12 up, 13 right, 14 down, 15 left), so
// out-of-range values release all four.
TEST(OsEventQueueTest, HatDirections) {
  // Up, right, down, left pressed for each direction value.
  struct Case {
    int direction;
    bool up, right, down, left;
  } cases[] = {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 0, 1, 0, 0}, {3, 0, 1, 1, 0},
               {4, 0, 0, 1, 0}, {5, 0, 0, 1, 1}, {6, 0, 0, 0, 1}, {7, 1, 0, 0, 1},
               {-1, 0, 0, 0, 0}, {8, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    OsEventQueue q;
    q.AddJoystickHat(0, c.direction, 5);
    SCOPED_TRACE(c.direction);
    ExpectEvents(q.Take(), {{OrboKey(12, 0), float(c.up)},
                            {OrboKey(13, 0), float(c.right)},
                            {OrboKey(14, 0), float(c.down)},
                            {OrboKey(15, 0), float(c.left)}});
  }
}

// The expected batch is traced as follows. The motion at time 10 becomes a kNoKey event that
// carries dx and dy. At 20, joystick 0's release of button 2 (index 29) comes before joystick 1's
// button 1 (index 28). At 30, keyboard keys on device -1 come first, still in arrival order b then
// a, followed by joystick 0's buttons 1 and 32 (indices 28 and 59). Button 33 adds nothing.
TEST(OsEventQueueTest, ButtonsMotionAndOrder) {
  OsEventQueue q;
  q.AddJoystickButton(0, 1, true, 30);
  q.AddJoystickButton(0, 32, true, 30);
  q.AddJoystickButton(0, 33, true, 30);  // beyond the key space: ignored
  q.AddKey(OrboKey('b', -1), true, 30);
  q.AddKey(OrboKey('a', -1), true, 30);
  q.AddMotion(3, -4, 10);
  q.AddJoystickButton(1, 1, true, 20);
  q.AddJoystickButton(0, 2, false, 20);
  q.SetPumpTime(40);
  std::vector<Os::KeyEvent> e = q.Take();
  ASSERT_EQ(e.size(), 8u);
  // Time order; at one time devices ascending; one device keeps arrival order.
  EXPECT_EQ(e[0].key, kNoKey);
  EXPECT_EQ(e[0].dx, 3);
  EXPECT_EQ(e[0].dy, -4);
  EXPECT_EQ(e[1].key, OrboKey(29, 0));
  EXPECT_EQ(e[2].key, OrboKey(28, 1));
  EXPECT_EQ(e[3].key, OrboKey('b', -1));
  EXPECT_EQ(e[4].key, OrboKey('a', -1));
  EXPECT_EQ(e[5].key, OrboKey(28, 0));
  EXPECT_EQ(e[6].key, OrboKey(59, 0));
  // The trailing event is stamped with the pump time, which is later than every added event.
  EXPECT_EQ(e[7].timestamp, 40);
}

// Attach hands out the lowest free slot. Detach returns the freed slot, or -1 for an id it does
// not hold. GetCount is one past the highest occupied slot, so it shrinks only when the top slot
// is freed. An id of -1 is refused.
TEST(OsJoystickSlotsTest, UnplugKeepsNumbersAndReusesSlots) {
  OsJoystickSlots slots;
  EXPECT_EQ(slots.Attach(100), 0);
  EXPECT_EQ(slots.Attach(200), 1);
  EXPECT_EQ(slots.GetCount(), 2);
  EXPECT_EQ(slots.Detach(100), 0);
  EXPECT_EQ(slots.Find(200), 1);  // the other joystick keeps its number
  EXPECT_EQ(slots.GetCount(), 2);  // still covers slot 1
  EXPECT_EQ(slots.GetNumOccupied(), 1);
  EXPECT_EQ(slots.Attach(300), 0);  // the next one takes the empty slot
  EXPECT_EQ(slots.Detach(200), 1);
  EXPECT_EQ(slots.GetCount(), 1);
  EXPECT_EQ(slots.Detach(200), -1);
  EXPECT_EQ(slots.Detach(300), 0);
  EXPECT_EQ(slots.GetCount(), 0);
  EXPECT_EQ(slots.Attach(-1), -1);
}

// Each listing sorts by byte value, so ".hidden" and "C.png" come before the lower-case names, and
// it includes dot files. Files and directories are listed apart from each other. A missing path,
// or a path naming a file, gives an empty list.
TEST(OsTest, ListFilesAndSubdirectoriesSortedByName) {
  char pattern[] = "/tmp/quorvex_os_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path dir(pattern);
  for (const char* name : {"b.png", "a.txt", "C.png", ".hidden"}) std::ofstream(dir / name) << "x";
  std::filesystem::create_directory(dir / "zdir");
  std::filesystem::create_directory(dir / "adir");
  EXPECT_EQ(Os::ListFiles(dir.string()),
            (std::vector<std::string>{".hidden", "C.png", "a.txt", "b.png"}));
  EXPECT_EQ(Os::ListSubdirectories(dir.string()), (std::vector<std::string>{"adir", "zdir"}));
  EXPECT_TRUE(Os::ListFiles((dir / "missing").string()).empty());
  EXPECT_TRUE(Os::ListSubdirectories((dir / "a.txt").string()).empty());
  std::filesystem::remove_all(dir);
}

TEST(OsTest, ClockAndThreads) {
  // Sleep takes milliseconds and the clock gives microseconds, so a 2 ms sleep must show at least
  // 2000.
  int64 a = Os::GetTimeMicro();
  Os::Sleep(2);
  int64 b = Os::GetTimeMicro();
  EXPECT_GT(b, a);
  EXPECT_GE(b - a, 2000);

  // The thread body is a lambda with no captures, so the flag is static and the mutex reaches the
  // thread through the void* argument.
  static std::atomic<int> ran(0);
  OsMutex* mutex = Os::NewMutex();
  Os::AcquireMutex(mutex);
  Os::StartThread([](void* arg) {
    OsMutex* m = static_cast<OsMutex*>(arg);
    Os::AcquireMutex(m);
    ran = 1;
    Os::ReleaseMutex(m);
  }, mutex);
  Os::Sleep(5);
  EXPECT_EQ(ran.load(), 0);  // blocked on the mutex
  Os::ReleaseMutex(mutex);
  // This polls for up to about 500 ms, because the thread's wake-up time is not fixed.
  for (int i = 0; i < 500 && ran.load() == 0; i++) Os::Sleep(1);
  EXPECT_EQ(ran.load(), 1);
  Os::AcquireMutex(mutex);  // the thread has released it
  Os::ReleaseMutex(mutex);
  Os::DeleteMutex(mutex);
}

// Enable runs before Init and Disable runs after ShutDown, so the whole Os lifetime in each test
// uses the scripted source.
class OsScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsScripted::Enable();
    Os::Init();
  }
  void TearDown() override {
    Os::ShutDown();
    OsScripted::Disable();
  }
};

// A scripted rate of 0 is reported as 60, and any other rate passes through unchanged.
TEST_F(OsScriptedTest, RefreshRateZeroIsSixty) {
  OsScripted::SetRefreshRate(0);
  EXPECT_EQ(Os::GetRefreshRate(), 60);
  OsScripted::SetRefreshRate(75);
  EXPECT_EQ(Os::GetRefreshRate(), 75);
}

// A new window starts in focus and unchanged. After a focus loss, the changed flag is set on the
// first query only and cleared by it.
TEST_F(OsScriptedTest, FocusLossIsReportedOnce) {
  OsWindowData* w = Os::CreateWindow("t", -1, -1, 200, 100, false, 0, nullptr, true);
  ASSERT_NE(w, nullptr);
  bool in_focus = false, changed = true;
  Os::GetWindowFocusState(w, &in_focus, &changed);
  EXPECT_TRUE(in_focus);
  EXPECT_FALSE(changed);
  OsScripted::SetFocus(false);
  Os::GetWindowFocusState(w, &in_focus, &changed);
  EXPECT_FALSE(in_focus);
  EXPECT_TRUE(changed);
  Os::GetWindowFocusState(w, &in_focus, &changed);
  EXPECT_FALSE(changed);
  int width = 0, height = 0;
  Os::GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  Os::DestroyWindow(w);
}

// Modes come back sorted by width and then height, and the repeated 640x480 appears once.
TEST_F(OsScriptedTest, FullScreenModesSortedWithoutDuplicates) {
  OsScripted::SetFullScreenModes({{1024, 768}, {640, 480}, {1024, 600}, {640, 480}});
  EXPECT_EQ(Os::GetFullScreenModes(),
            (std::vector<std::pair<int, int>>{{640, 480}, {1024, 600}, {1024, 768}}));
}

// Think takes only the scripted events whose time is not after the clock. At 100, the press and
// the trailing event come out, while the release at 130 waits. After the clock moves to 150, the
// release keeps its own time of 130 and the trailing event gets 150.
TEST_F(OsScriptedTest, PumpStampsTheFinalEventAndFutureKeysWait) {
  OsScripted::AdvanceTime(100);
  OsScripted::Key(OrboKey('a', -1), true);
  OsScripted::Key(OrboKey('a', -1), false, 130);  // later than the clock
  Os::Think();
  std::vector<Os::KeyEvent> e = Os::GetInputEvents(nullptr);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].timestamp, 100);
  EXPECT_EQ(e[1].timestamp, 100);
  OsScripted::AdvanceTime(50);
  Os::Think();
  e = Os::GetInputEvents(nullptr);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].timestamp, 130);
  EXPECT_EQ(e[0].press_amount, 0);
  EXPECT_EQ(e[1].timestamp, 150);
}

// A real window through the SDL backend: open, clear, swap, read back.
TEST(OsWindowTest, OpensClearsAndSwaps) {
  // Without an X display, for example when Xvfb is not running, no window can open, so the test is
  // skipped instead of failing.
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Os::Init();
  OsWindowData* w = Os::CreateWindow("Quorvex test", -1, -1, 160, 120, false, 8, nullptr, false);
  if (!w) {
    Os::ShutDown();
    GTEST_SKIP() << "no OpenGL window available";
  }
  Os::Think();
  int width = 0, height = 0;
  Os::GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  Os::SetCurrentContext(w);
  Os::EnableVSync(false);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  glViewport(0, 0, 160, 120);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Os::SwapBuffers(w);
  // After the swap, the back buffer is cleared to blue, and glReadPixels reads the back buffer by
  // default, so the centre pixel must be blue and not the red shown before the swap.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {0, 0, 0, 0};
  glReadPixels(80, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 255);
  Os::SetTitle(w, "renamed");
  // OsWindowData is not an SDL type, so the SDL window is reached through the current GL context
  // to check the title and flags.
  SDL_Window* sdl_window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(sdl_window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl_window), "renamed");
  EXPECT_EQ(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_RESIZABLE, 0u);  // as asked
  // Icons of every image depth.
  for (int bpp : {8, 16, 24, 32}) {
    Image icon(16, 16, bpp);
    Os::SetIcon(w, &icon);
  }
  // Even with nothing pressed, the batch ends in the kNoKey event.
  std::vector<Os::KeyEvent> events = Os::GetInputEvents(w);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().key, kNoKey);
  EXPECT_GE(Os::GetRefreshRate(), 1);
  Os::DestroyWindow(w);
  Os::ShutDown();
}

namespace {

// Each pushed event is stamped with the current ticks. The ASSERT inside a helper returns only
// from the helper, so the test itself goes on.
void Push(SDL_Event e) {
  e.common.timestamp = SDL_GetTicks();
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A nonzero repeat marks an auto-repeated key; mod carries the lock and modifier bits.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode code, Uint16 mod = 0, Uint8 repeat = 0) {
  SDL_Event e = {};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// Keeps only the events whose device is not the given one.
std::vector<Os::KeyEvent> Without(const std::vector<Os::KeyEvent>& events, int device) {
  std::vector<Os::KeyEvent> kept;
  for (const Os::KeyEvent& e : events)
    if (e.key.device != device) kept.push_back(e);
  return kept;
}

}  // namespace

// The SDL backend's translation: SDL events pushed into its own queue come
// out as raw events, and a virtual joystick arrives, reports and leaves.
TEST(OsSdlTest, TranslatesKeyboardMouseAndJoystickEvents) {
  // Scripting is turned off before Init so that this test runs on the SDL backend.
  OsScripted::Disable();
  Os::Init();
  Os::Think();
  Os::GetInputEvents(nullptr);  // whatever the system had queued
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_CAPS));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_CAPS, 1));  // auto-repeat: ignored
  Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_NUM));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SLASH));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_APPLICATION));  // no key: ignored
  SDL_Event b = {};
  b.type = SDL_MOUSEBUTTONDOWN;
  // Left, right and middle each give a key. X1 gives none, since the expected list has nothing for
  // it.
  for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1}) {
    b.button.button = button;
    Push(b);
  }
  SDL_Event w = {};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 1;
  w.wheel.preciseY = 1;
  Push(w);
  // With the flipped direction, the same y of 1 comes out as wheel down.
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling: the other way
  Push(w);
  SDL_Event m = {};
  m.type = SDL_MOUSEMOTION;
  m.motion.xrel = 3;
  m.motion.yrel = -2;
  Push(m);
  Os::Think();
  // Events from joystick 0 are dropped in case a real joystick is attached to the machine.
  std::vector<Os::KeyEvent> e = Without(Os::GetInputEvents(nullptr), 0);
  struct Expected {
    OrboKey key;
    float amount;
  } expected[] = {{OrboKey('a', -1), 1},    {OrboKey('a', -1), 0},    {kKeyPadEnter, 1},
                  {kKeyRightShift, 1},      {OrboKey('/', -1), 1},    {kKeyMouseLeftButton, 1},
                  {kKeyMouseRightButton, 1}, {kKeyMouseMiddleButton, 1}, {kKeyMouseWheelUp, 1},
                  {kKeyMouseWheelUp, 0},    {kKeyMouseWheelDown, 1},  {kKeyMouseWheelDown, 0},
                  {kNoKey, 0},              {kNoKey, 0}};
  ASSERT_EQ(e.size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < e.size(); i++) {
    EXPECT_EQ(e[i].key, expected[i].key) << i;
    EXPECT_FLOAT_EQ(e[i].press_amount, expected[i].amount) << i;
  }
  // The lock flags follow the mod bits of each event: caps lock comes from the first A press, and
  // num lock from the key pad Enter.
  EXPECT_TRUE(e[0].caps_lock);
  EXPECT_FALSE(e[0].num_lock);
  EXPECT_TRUE(e[2].num_lock);
  EXPECT_EQ(e[12].dx, 3);
  EXPECT_EQ(e[12].dy, -2);
  for (size_t i = 1; i < e.size(); i++) EXPECT_LE(e[i - 1].timestamp, e[i].timestamp);

  // A close request goes to the quit handler; a focus loss is reported once.
  static bool quit = false;
  // The handler lambda has no captures, so it sets a static flag.
  Os::SetQuitHandler([] { quit = true; });
  SDL_Event q = {};
  q.type = SDL_QUIT;
  Push(q);
  SDL_Event f = {};
  f.type = SDL_WINDOWEVENT;
  f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(f);
  Os::Think();
  EXPECT_TRUE(quit);
  // The handler is cleared so that later Think calls do not reach this lambda.
  Os::SetQuitHandler(nullptr);
  bool in_focus = true, changed = false;
  Os::GetWindowFocusState(nullptr, &in_focus, &changed);
  EXPECT_TRUE(changed);
  Os::GetWindowFocusState(nullptr, &in_focus, &changed);
  EXPECT_FALSE(changed);
  // The queue is drained so that the joystick checks start from an empty batch.
  Os::GetInputEvents(nullptr);

  // A virtual joystick: arrival, axis, button and hat, then removal.
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 3, 1);
  if (index < 0) {
    Os::ShutDown();
    GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  }
  Os::Think();
  // The change flag is true once after the joystick arrives and cleared by that read.
  EXPECT_TRUE(Os::HaveJoysticksChanged());
  EXPECT_FALSE(Os::HaveJoysticksChanged());
  EXPECT_EQ(Os::GetNumJoysticks(nullptr), 1);
  Os::GetInputEvents(nullptr);
  SDL_Joystick* j = SDL_JoystickOpen(index);
  ASSERT_NE(j, nullptr);
  // SDL counts axes, buttons and hats from 0. Axis 1 at its minimum is fully on its - key, index
  // 3. Button 2 is index 28 + 2 = 30. A right-up hat presses the up and right keys.
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  SDL_JoystickSetVirtualButton(j, 2, 1);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
  Os::Think();
  std::vector<Os::KeyEvent> je;
  for (const Os::KeyEvent& k : Os::GetInputEvents(nullptr))
    if (k.key.device == 0) je.push_back(k);
  // This returns the last amount sent for the key, or -1 if the key never appeared, so an expected
  // 0 means a release event did arrive.
  auto amount_of = [&](const OrboKey& key) {
    float a = -1;
    for (const Os::KeyEvent& k : je)
      if (k.key == key) a = k.press_amount;
    return a;
  };
  EXPECT_FLOAT_EQ(amount_of(OrboKey(3, 0)), 1.0f);  // axis 1 negative: "down"
  EXPECT_FLOAT_EQ(amount_of(OrboKey(2, 0)), 0);
  EXPECT_FLOAT_EQ(amount_of(OrboKey(30, 0)), 1);  // button 3
  EXPECT_FLOAT_EQ(amount_of(OrboKey(12, 0)), 1);  // hat up
  EXPECT_FLOAT_EQ(amount_of(OrboKey(13, 0)), 1);  // hat right
  EXPECT_FLOAT_EQ(amount_of(OrboKey(14, 0)), 0);
  EXPECT_FLOAT_EQ(amount_of(OrboKey(15, 0)), 0);
  SDL_JoystickClose(j);
  // After detaching, the joystick leaves on the next Think, and the change flag and the count show
  // it.
  SDL_JoystickDetachVirtual(index);
  Os::Think();
  EXPECT_TRUE(Os::HaveJoysticksChanged());
  EXPECT_EQ(Os::GetNumJoysticks(nullptr), 0);
  Os::ShutDown();
}
