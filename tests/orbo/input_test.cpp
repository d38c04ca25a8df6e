// Input: key state, repeat and double press timing, derived keys, mouse
// motion, wheel, joysticks, clear-all and characters, driven by scripted
// raw events and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orbo/Input.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"

namespace {

const OrboKey kA('a', -1);
const OrboKey kOne('1', -1);

// Records every event but the 10 ms step notifications, with the frame time.
class Recorder : public KeyListener {
 public:
  struct Entry {
    int time;
    KeyEvent event;
  };
  void OnKeyEvent(const KeyEvent& event) override {
    if (event.type == KeyEvent::Nothing) {
      steps++;
      last_step_dt = event.dt;
      return;
    }
    entries.push_back({now, event});
    // Characters are read during delivery, with the locks of the event.
    if (event.type == KeyEvent::Press) ascii.push_back(input()->GetAsciiValue(event.keys[0]));
  }
  // Frame times of the events of one type that contain key.
  std::vector<int> TimesOf(KeyEvent::Type type, const OrboKey& key) const {
    std::vector<int> times;
    for (const Entry& e : entries)
      if (e.event.type == type && e.event.HasKey(key)) times.push_back(e.time);
    return times;
  }
  std::vector<Entry> entries;
  std::vector<char> ascii;  // of each Press event's first key
  int now = 0;
  int steps = 0;
  int last_step_dt = -1;
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsScripted::Enable();
    System::Init();
    in_ = input();
    ASSERT_NE(in_, nullptr);
    recorder_.BeginKeyListening();
    Frame(0);  // the first frame starts the event clock at 0
  }
  void TearDown() override {
    recorder_.StopKeyListening();
    System::ShutDown();
    OsScripted::Disable();
  }
  // Advances the clock by ms and runs one frame of input.
  void Frame(int ms, bool clear_all = false) {
    OsScripted::AdvanceTime(ms);
    recorder_.now = Now();
    Os::Think();
    in_->Think(clear_all, ms);
  }
  // Frames of step ms until the clock reaches time.
  void RunUntil(int time, int step = 10) {
    while (Now() < time) Frame(std::min(step, time - Now()));
  }
  int Now() const { return int(OsScripted::GetTimeMicro() / 1000); }
  const Input::KeyState& State(const OrboKey& key) const { return *in_->GetKeyState(key); }
  std::vector<KeyEvent::Type> Types(const OrboKey& key) const {
    std::vector<KeyEvent::Type> types;
    for (const Recorder::Entry& e : recorder_.entries)
      if (e.event.HasKey(key)) types.push_back(e.event.type);
    return types;
  }
  // Plugs a joystick and runs frames until input has counted it.
  int Plug(int device_id) {
    int slot = OsScripted::PlugJoystick(device_id);
    int before = in_->GetNumJoysticks();
    for (int i = 0; i < 40 && in_->GetNumJoysticks() == before; i++) Frame(10);
    return slot;
  }

  Input* in_ = nullptr;
  Recorder recorder_;
};

TEST_F(InputTest, HoldingAKeyRepeatsAfter500ThenEvery60) {
  OsScripted::Key(kA, true);
  Frame(0);
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::Press, kA), std::vector<int>{0});
  EXPECT_TRUE(State(kA).is_down);
  EXPECT_TRUE(State(kA).is_pressed_this_frame);
  EXPECT_TRUE(State(kA).is_newly_pressed_this_frame);
  RunUntil(700);
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::RepeatPress, kA), (std::vector<int>{500, 560, 620, 680}));
  OsScripted::Key(kA, false);
  Frame(0);
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::Release, kA), std::vector<int>{700});
  EXPECT_TRUE(State(kA).is_released_this_frame);
  RunUntil(1500);
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::RepeatPress, kA).size(), 4u);
  EXPECT_EQ(recorder_.last_step_dt, 10);
}

TEST_F(InputTest, SecondPressWithin200IsADoublePress) {
  struct Case {
    int gap;  // ms from the first press to the second
    KeyEvent::Type second;
  } cases[] = {{100, KeyEvent::DoublePress}, {190, KeyEvent::DoublePress},
               {200, KeyEvent::Press}, {250, KeyEvent::Press}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    recorder_.entries.clear();
    RunUntil(Now() + 1000);  // let earlier timers run out
    int t0 = Now();
    OsScripted::Key(kA, true);
    Frame(0);
    OsScripted::Key(kA, false, t0 + 50);
    OsScripted::Key(kA, true, t0 + c.gap);
    OsScripted::Key(kA, false, t0 + c.gap + 5);
    RunUntil(t0 + c.gap + 10);
    std::vector<KeyEvent::Type> expected = {KeyEvent::Press, KeyEvent::Release, c.second,
                                            KeyEvent::Release};
    EXPECT_EQ(Types(kA), expected);
  }
  // After a double press the timer is reset: a third press at once is a Press.
  RunUntil(Now() + 1000);
  recorder_.entries.clear();
  int t0 = Now();
  OsScripted::Key(kA, true, t0);
  OsScripted::Key(kA, false, t0 + 20);
  OsScripted::Key(kA, true, t0 + 40);
  OsScripted::Key(kA, false, t0 + 60);
  OsScripted::Key(kA, true, t0 + 80);
  RunUntil(t0 + 100);
  EXPECT_EQ(Types(kA), (std::vector<KeyEvent::Type>{KeyEvent::Press, KeyEvent::Release,
                                                    KeyEvent::DoublePress, KeyEvent::Release,
                                                    KeyEvent::Press}));
}

TEST_F(InputTest, ShiftIsDownWhileEitherShiftIs) {
  int t0 = Now();
  OsScripted::Key(kKeyLeftShift, true, t0 + 10);
  OsScripted::Key(kKeyRightShift, true, t0 + 20);
  OsScripted::Key(kKeyLeftShift, false, t0 + 30);
  OsScripted::Key(kKeyRightShift, false, t0 + 40);
  RunUntil(t0 + 25);
  EXPECT_TRUE(State(kKeyEitherShift).is_down);
  RunUntil(t0 + 35);
  EXPECT_TRUE(State(kKeyEitherShift).is_down);
  RunUntil(t0 + 50);
  EXPECT_FALSE(State(kKeyEitherShift).is_down);
  ASSERT_EQ(recorder_.entries.size(), 4u);
  const std::vector<OrboKey> k0 = {kKeyLeftShift, kKeyEitherShift};
  const std::vector<OrboKey> k1 = {kKeyRightShift, kKeyEitherShift};
  EXPECT_EQ(recorder_.entries[0].event.keys, k0);
  EXPECT_EQ(recorder_.entries[0].event.type, KeyEvent::Press);
  EXPECT_EQ(recorder_.entries[1].event.keys, k1);
  EXPECT_EQ(recorder_.entries[1].event.type, KeyEvent::Press);
  EXPECT_EQ(recorder_.entries[2].event.keys, std::vector<OrboKey>{kKeyLeftShift});
  EXPECT_EQ(recorder_.entries[2].event.type, KeyEvent::Release);
  EXPECT_EQ(recorder_.entries[3].event.keys, k1);
  EXPECT_EQ(recorder_.entries[3].event.type, KeyEvent::Release);
}

TEST_F(InputTest, TabSelectsNextOrWithShiftPrevious) {
  struct Case {
    bool shift, alt;
    std::vector<OrboKey> keys;
  } cases[] = {{false, false, {kKeyTab, kGuiKeySelectNext}},
               {true, false, {kKeyTab, kGuiKeySelectPrev}},
               {false, true, {kKeyTab}}};
  for (const Case& c : cases) {
    RunUntil(Now() + 300);  // no double presses across cases
    recorder_.entries.clear();
    if (c.shift) OsScripted::Key(kKeyLeftShift, true);
    if (c.alt) OsScripted::Key(kKeyLeftAlt, true);
    Frame(10);
    recorder_.entries.clear();
    OsScripted::Key(kKeyTab, true);
    Frame(10);
    ASSERT_EQ(recorder_.entries.size(), 1u);
    EXPECT_EQ(recorder_.entries[0].event.keys, c.keys);
    EXPECT_EQ(recorder_.entries[0].event.type, KeyEvent::Press);
    OsScripted::Key(kKeyTab, false);
    OsScripted::Key(kKeyLeftShift, false);
    OsScripted::Key(kKeyLeftAlt, false);
    Frame(10);
  }
}

TEST_F(InputTest, WheelNotchesPressRepeatAndReleaseLater) {
  int t0 = Now();
  OsScripted::Wheel(2, t0 + 10);
  RunUntil(t0 + 20);
  EXPECT_EQ(recorder_.entries.size(), 1u);
  EXPECT_EQ(recorder_.entries[0].event.keys,
            (std::vector<OrboKey>{kKeyMouseWheelUp, kGuiKeyScrollUp}));
  EXPECT_EQ(recorder_.entries[0].event.type, KeyEvent::Press);
  EXPECT_FLOAT_EQ(State(kKeyMouseWheelUp).press_amount, 2);
  EXPECT_TRUE(State(kKeyMouseWheelUp).is_down);
  // A second notch while down repeats; the release comes 150 ms after the last.
  OsScripted::Wheel(1, t0 + 100);
  RunUntil(t0 + 240);  // the steps up to t0 + 230 have run: 140 ms since the notch
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::RepeatPress, kKeyMouseWheelUp).size(), 1u);
  EXPECT_TRUE(State(kKeyMouseWheelUp).is_down);
  RunUntil(t0 + 250);
  EXPECT_FALSE(State(kKeyMouseWheelUp).is_down);
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::Release, kKeyMouseWheelUp), std::vector<int>{t0 + 250});
  OsScripted::Wheel(-3);
  Frame(10);
  EXPECT_FLOAT_EQ(State(kKeyMouseWheelDown).press_amount, 3);
}

TEST_F(InputTest, MouseMotionAmounts) {
  const OrboKey keys[4] = {kKeyMouseUp, kKeyMouseRight, kKeyMouseDown, kKeyMouseLeft};
  struct Case {
    int dx, dy;
    float sensitivity;
    float amounts[4];  // up, right, down, left
  } cases[] = {{0, -10, 1, {3, 0, 0, 0}},
               {20, 0, 1, {0, 6, 0, 0}},
               {-5, 5, 1, {0, 0, 1.5f, 1.5f}},
               {0, -10, 2, {6, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " x" << c.sensitivity);
    RunUntil(Now() / 10 * 10 + 300);  // everything released; t0 on the step grid
    in_->SetMouseSensitivity(c.sensitivity);
    int t0 = Now();
    OsScripted::Motion(c.dx, c.dy, t0 + 1);
    RunUntil(t0 + 11);  // the step at t0 + 10 turns the motion into amounts
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(State(keys[i]).press_amount, c.amounts[i]) << i;
      EXPECT_EQ(State(keys[i]).is_down, c.amounts[i] > 0) << i;
    }
    // Released 100 ms after the motion stopped (the step at t0 + 20 saw none).
    RunUntil(t0 + 120);
    for (int i = 0; i < 4; i++) EXPECT_EQ(State(keys[i]).is_down, c.amounts[i] > 0) << i;
    EXPECT_EQ(State(keys[0]).press_amount, 0);  // down with amount 0 meanwhile
    RunUntil(t0 + 121);
    for (int i = 0; i < 4; i++) EXPECT_FALSE(State(keys[i]).is_down) << i;
  }
  EXPECT_EQ(in_->GetMouseX(), 15);  // the cursor followed the motion: 20 - 5
}

TEST_F(InputTest, JoystickAxisAmountsPassTheDeadZone) {
  ASSERT_EQ(Plug(7), 0);
  ASSERT_EQ(in_->GetNumJoysticks(), 1);
  struct Case {
    float reported, amount;
  } cases[] = {{0.1f, 0}, {0.2f, 0}, {0.6f, 0.5f}, {1.0f, 1.0f}, {-1.0f, 0}};
  for (const Case& c : cases) {
    in_->SetNonDerivedKeyPressAmount(OrboKey(0, 0), c.reported);
    EXPECT_NEAR(State(OrboKey(0, 0)).press_amount, c.amount, 1e-6) << c.reported;
    EXPECT_EQ(State(OrboKey(0, 0)).is_down, c.amount > 0) << c.reported;
    EXPECT_EQ(State(OrboKey(0, kDeviceAnyJoystick)).is_down, c.amount > 0) << c.reported;
  }
  in_->SetNonDerivedKeyPressAmount(OrboKey(0, 0), 0);
  // Through the raw events: 8-bit values onto amounts, then the dead zone.
  struct RawCase {
    int value;
    float pos, neg;
  } raw[] = {{255, 1, 0}, {0, 0, 1}, {128, 0, 0}, {191, (0.5f - 0.2f) / 0.8f, 0}};
  for (const RawCase& c : raw) {
    OsScripted::JoystickAxis(0, 1, c.value);
    Frame(10);
    EXPECT_NEAR(State(OrboKey(2, 0)).press_amount, c.pos, 1e-6) << c.value;
    EXPECT_NEAR(State(OrboKey(3, 0)).press_amount, c.neg, 1e-6) << c.value;
  }
  // The stick's "up" (index 2) drives the any-joystick key and the GUI key
  // once joystick GUI keys are configured.
  Input::ConfigureGuiKeys(true, true, true);
  recorder_.entries.clear();
  OsScripted::JoystickAxis(0, 1, 255);
  Frame(10);
  EXPECT_TRUE(State(kGuiKeyUp).is_down);
  EXPECT_EQ(recorder_.entries.size(), 0u);  // already down: no new press
  OsScripted::JoystickAxis(0, 1, 128);
  OsScripted::JoystickButton(0, 1, true);
  Frame(10);
  ASSERT_FALSE(recorder_.entries.empty());
  EXPECT_EQ(recorder_.entries.back().event.keys,
            (std::vector<OrboKey>{OrboKey(28, 0), OrboKey(28, kDeviceAnyJoystick), kGuiKeyConfirm}));
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(InputTest, UnpluggingAndReplugging) {
  ASSERT_EQ(Plug(100), 0);
  ASSERT_EQ(Plug(200), 1);
  EXPECT_EQ(in_->GetNumJoysticks(), 2);
  OsScripted::JoystickButton(1, 3, true);
  Frame(10);
  EXPECT_TRUE(State(OrboKey(30, 1)).is_down);
  // Joystick 0 leaves: joystick 1 keeps its number and its trackers.
  OsScripted::UnplugJoystick(100);
  RunUntil(Now() + 300);
  EXPECT_EQ(in_->GetNumJoysticks(), 2);
  // Joystick 1 leaves: the count drops; stale events for it are dropped.
  OsScripted::UnplugJoystick(200);
  RunUntil(Now() + 300);
  EXPECT_EQ(in_->GetNumJoysticks(), 0);
  EXPECT_EQ(in_->GetKeyState(OrboKey(30, 1)), nullptr);
  OsScripted::JoystickButton(1, 3, true);
  OsScripted::JoystickAxis(5, 0, 255);
  Frame(10);
  EXPECT_EQ(in_->GetKeyState(OrboKey(0, 5)), nullptr);
  // A new joystick takes slot 0; its events are dropped until it is counted.
  EXPECT_EQ(OsScripted::PlugJoystick(300), 0);
  OsScripted::JoystickButton(0, 1, true);
  Frame(10);
  EXPECT_EQ(in_->GetNumJoysticks(), 0);
  for (int i = 0; i < 40 && in_->GetNumJoysticks() == 0; i++) Frame(10);
  EXPECT_EQ(in_->GetNumJoysticks(), 1);
  OsScripted::JoystickButton(0, 1, true);
  Frame(10);
  EXPECT_TRUE(State(OrboKey(28, 0)).is_down);
}

TEST_F(InputTest, ClearAllReleasesEverythingAndSkipsTheFrame) {
  OsScripted::Key(kA, true);
  OsScripted::Key(kKeyLeftControl, true);
  Frame(10);
  ASSERT_TRUE(State(kKeyEitherControl).is_down);
  recorder_.entries.clear();
  OsScripted::Key(kOne, true);
  Frame(10, true);
  EXPECT_FALSE(State(kA).is_down);
  EXPECT_FALSE(State(kKeyLeftControl).is_down);
  EXPECT_FALSE(State(kKeyEitherControl).is_down);
  EXPECT_FALSE(State(kOne).is_down);  // this frame's events were ignored
  EXPECT_EQ(recorder_.TimesOf(KeyEvent::Release, kA).size(), 1u);
  ASSERT_EQ(recorder_.entries.size(), 2u);
  EXPECT_EQ(recorder_.entries[1].event.keys,
            (std::vector<OrboKey>{kKeyLeftControl, kKeyEitherControl}));
  EXPECT_EQ(recorder_.entries[1].event.type, KeyEvent::Release);
}

TEST_F(InputTest, ClearAllFramesDoNotLeaveTimeToCatchUp) {
  // An hour out of focus: every frame clears all.
  for (int i = 0; i < 6; i++) Frame(600000, true);
  recorder_.steps = 0;
  Frame(20);
  EXPECT_EQ(recorder_.steps, 2);
}

TEST_F(InputTest, AsciiValues) {
  struct Case {
    std::vector<OrboKey> held;
    bool num_lock, caps_lock;
    OrboKey key;
    char ascii;
  } cases[] = {
      {{}, false, false, kA, 'a'},
      {{kKeyLeftShift}, false, false, kA, 'A'},
      {{}, false, true, kA, 'A'},
      {{kKeyRightShift}, false, true, kA, 'a'},
      {{kKeyLeftControl}, false, false, kA, 0},
      {{kKeyRightAlt}, false, false, kA, 0},
      {{kKeyLeftShift}, false, false, kOne, '!'},
      {{kKeyLeftShift}, false, false, OrboKey('0', -1), ')'},
      {{kKeyLeftShift}, false, true, OrboKey('/', -1), '?'},
      {{}, false, false, OrboKey('`', -1), '`'},
      {{kKeyLeftShift}, false, false, OrboKey('`', -1), '`'},
      {{}, true, false, kKeyPad7, '7'},
      {{}, false, false, kKeyPad7, 0},
      {{}, false, false, kKeyPadEnter, 13},
      {{}, false, false, kKeyBackspace, 8},
      {{}, false, false, kKeyF1, 0},
      {{}, false, false, kKeyMouseLeftButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.GetName());
    OsScripted::Locks(c.num_lock, c.caps_lock);
    RunUntil(Now() + 300);
    for (const OrboKey& k : c.held) OsScripted::Key(k, true);
    Frame(10);
    recorder_.ascii.clear();
    OsScripted::Key(c.key, true);
    Frame(10);
    ASSERT_EQ(recorder_.ascii.size(), 1u);
    EXPECT_EQ(recorder_.ascii[0], c.ascii);
    for (const OrboKey& k : c.held) OsScripted::Key(k, false);
    OsScripted::Key(c.key, false);
    Frame(10);
  }
}

TEST_F(InputTest, GetKeyPressFilters) {
  struct Case {
    std::vector<OrboKey> pressed;
    bool clicks, modifiers, motion;
    OrboKey expected;
  } cases[] = {
      {{kKeyMouseLeftButton, kKeyLeftShift, kA}, false, false, false, kA},
      {{kKeyMouseLeftButton, kA}, true, false, false, kKeyMouseLeftButton},
      {{kKeyLeftShift, kA}, false, true, false, kKeyLeftShift},
      {{kKeyLeftShift}, false, false, false, kNoKey},
  };
  for (const Case& c : cases) {
    for (const OrboKey& k : c.pressed) OsScripted::Key(k, true);
    Frame(10);
    EXPECT_EQ(in_->GetKeyPress(c.clicks, c.modifiers, c.motion), c.expected);
    for (const OrboKey& k : c.pressed) OsScripted::Key(k, false);
    Frame(10);
    EXPECT_EQ(in_->GetKeyPress(true, true, true), kNoKey);
  }
  OsScripted::Wheel(1);
  Frame(10);
  EXPECT_EQ(in_->GetKeyPress(false, false, false), kNoKey);
  EXPECT_EQ(in_->GetKeyPress(false, false, true), kKeyMouseWheelUp);
}

TEST_F(InputTest, DerivedKeyBindingsAndNames) {
  OrboKey fire = Input::AllocateDerivedKey("Fire");
  EXPECT_EQ(fire, OrboKey(kNumBasicDerivedKeys, kDeviceDerived));
  EXPECT_EQ(fire.GetName(), "Fire");
  Input::BindDerivedKey(fire, OrboKey(' ', -1), kKeyEitherControl, true);
  Frame(10);
  OsScripted::Key(OrboKey(' ', -1), true);
  Frame(10);
  EXPECT_FALSE(State(fire).is_down);
  OsScripted::Key(kKeyLeftControl, true);
  Frame(10);
  EXPECT_TRUE(State(fire).is_down);  // settled by the update after Control's press
  Input::UnbindDerivedKey(fire);
  recorder_.entries.clear();
  Frame(10);
  EXPECT_FALSE(State(fire).is_down);
  ASSERT_EQ(recorder_.entries.size(), 1u);
  EXPECT_EQ(recorder_.entries[0].event.keys, std::vector<OrboKey>{fire});
  EXPECT_EQ(recorder_.entries[0].event.type, KeyEvent::Release);
  Input::ClearDerivedKeys();
  EXPECT_EQ(Input::GetNumDerivedKeys(), kNumBasicDerivedKeys);
  Frame(10);
}

TEST_F(InputTest, CursorHiddenOnlyInsideTheWindow) {
  OsScripted::SetWindowPosition(100, 50);
  in_->ShowMouseCursor(false);
  // The window is not open (size 0): the cursor stays shown.
  EXPECT_TRUE(OsScripted::IsCursorShown());
  Frame(10);  // reads the window position
  in_->SetMousePosition(10, 20);
  EXPECT_EQ(OsScripted::GetWarpedCursor(), (std::pair<int, int>{110, 70}));
  OsScripted::Cursor(110, 70);
  Frame(10);
  EXPECT_EQ(in_->GetMouseX(), 10);
  EXPECT_EQ(in_->GetMouseY(), 20);
}

TEST_F(InputTest, WaitForKeyPressEndsWhenThereIsNoWindow) {
  EXPECT_EQ(in_->WaitForKeyPress(false, false, false), kNoKey);
}

TEST_F(InputTest, AssertionsOnKeysOutOfRange) {
  EXPECT_DEATH(in_->GetKeyState(OrboKey(314, -1)), "key.index >= 0 && key.index < kNumKeyboardKeys");
  EXPECT_DEATH(in_->GetKeyState(OrboKey(60, -2)), "key.index >= 0 && key.index < kNumJoystickKeys");
  EXPECT_DEATH(in_->GetKeyState(OrboKey(99, -3)),
               "key.index >= 0 && key.index < GetNumDerivedKeys()");
  EXPECT_DEATH(in_->GetKeyState(OrboKey(0, -4)),
               "key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys");
  EXPECT_DEATH(Input::BindDerivedKey(kKeyEitherShift, kA),
               "index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys()");
  EXPECT_DEATH(Input::BindDerivedKey(kGuiKeyUp, kA, kGuiKeyDown, true),
               "modifiers\\[i\\].device != kDeviceDerived \\|\\| modifiers\\[i\\].index < index");
}

}  // namespace

// With a real window (under Xvfb), WaitForKeyPress runs whole frames until a
// key that passes the filters is pressed; input and time stay scripted.
TEST(InputWindowTest, WaitForKeyPressRunsFramesUntilAKey) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  OsScripted::Enable(true);
  System::Init();
  if (!window()->Create(200, 150, false, OrboWindowSettings())) {
    System::ShutDown();
    OsScripted::Disable();
    GTEST_SKIP() << "no OpenGL window available";
  }
  window()->SetVSync(true);  // each frame sleeps one scripted refresh interval
  OsScripted::SetRefreshRate(100);
  int now = int(OsScripted::GetTimeMicro() / 1000);
  OsScripted::Key(kKeyLeftShift, true, now + 15);
  OsScripted::Key(kKeyMouseLeftButton, true, now + 25);
  OsScripted::Key(OrboKey('q', -1), true, now + 45);
  OsScripted::Key(OrboKey('q', -1), false, now + 70);
  EXPECT_EQ(input()->WaitForKeyPress(false, false, false), OrboKey('q', -1));
  EXPECT_GE(system()->GetFrameCount(), 2);
  // The hidden cursor is hidden only while it is over the window in focus.
  OsScripted::Cursor(10, 10);
  system()->Think();
  input()->ShowMouseCursor(false);
  EXPECT_FALSE(OsScripted::IsCursorShown());
  OsScripted::Cursor(500, 10);
  system()->Think();
  system()->Think();
  EXPECT_TRUE(OsScripted::IsCursorShown());
  input()->ShowMouseCursor(true);
  window()->Destroy();
  EXPECT_EQ(input()->WaitForKeyPress(false, false, false), kNoKey);
  System::ShutDown();
  OsScripted::Disable();
}
