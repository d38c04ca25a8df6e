// Key identifiers: names, composed joystick names and the predicates.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Orbo/Input.h"
#include "Orbo/OrboKey.h"

TEST(OrboKeyTest, Names) {
  // Called first so the derived keys checked below, the device -3 Shift and the Gui constants, are
  // set up before any name is asked for.
  Input::InitDerivedKeys();
  // The joystick rows show the layout: indices 0 to 11 are axis pairs, even for + and odd for -,
  // where the first two axes are named right/left and up/down; 12 to 27 are four hats of up,
  // right, down, left; 28 to 59 are 32 buttons. Names count from 1, so index 4 is axis #3 +.
  struct Case {
    OrboKey key;
    const char* name;
  } cases[] = {
      {OrboKey(97, -1), "A"},
      {OrboKey(122, -1), "Z"},
      {OrboKey(32, -1), "Space bar"},
      {OrboKey(-2, -1), "None"},
      {OrboKey(-1, -1), "Any"},
      {OrboKey(48, -1), "0"},
      {OrboKey(92, -1), "\\"},
      {OrboKey(39, -1), "'"},
      {OrboKey(13, -1), "Enter"},
      {OrboKey(140, -1), "F12"},
      {OrboKey(174, -1), "Key pad enter"},
      {OrboKey(186, -1), "Key pad 9"},
      {OrboKey(195, -1), "Page down"},
      {OrboKey(304, -1), "Mouse wheel up"},
      {OrboKey(313, -1), "Mouse button #8"},
      {OrboKey(100 + 100, -1), ""},  // no key at 200
      {OrboKey(65, -1), ""},         // upper-case codes are not keys
      {OrboKey(0, 0), "Joystick #1 right"},
      {OrboKey(3, 1), "Joystick #2 down"},
      {OrboKey(2, 0), "Joystick #1 up"},
      {OrboKey(1, 0), "Joystick #1 left"},
      {OrboKey(4, 0), "Joystick #1 axis #3 +"},
      {OrboKey(5, -2), "Joystick axis #3 -"},
      {OrboKey(11, 0), "Joystick #1 axis #6 -"},
      {OrboKey(13, 0), "Joystick #1 hat #1 right"},
      {OrboKey(27, 0), "Joystick #1 hat #4 left"},
      {OrboKey(28, 2), "Joystick #3 button #1"},
      {OrboKey(59, -2), "Joystick button #32"},
      {OrboKey(0, -3), "Shift"},
      {kGuiKeyConfirm, "Gui confirm"},
      {kGuiKeySelectPrev, "Gui select prev"},
  };
  // Index and device go into the failure message so a failing row can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(c.key.GetName(), c.name) << "key (" << c.key.index << ", " << c.key.device << ")";
}

TEST(OrboKeyTest, Predicates) {
  EXPECT_TRUE(OrboKey(0, -3).IsJoystickKey());
  EXPECT_TRUE(OrboKey(5, -2).IsJoystickKey());
  EXPECT_TRUE(OrboKey(5, -2).IsDerivedKey());
  EXPECT_FALSE(kNoKey.IsKeyboardKey());
  EXPECT_FALSE(kAnyKey.IsKeyboardKey());
  // Every index from 300 up to kNumKeyboardKeys is a mouse key and never a keyboard key.
  for (int i = 300; i < kNumKeyboardKeys; i++) {
    EXPECT_FALSE(OrboKey(i, -1).IsKeyboardKey()) << i;
    EXPECT_TRUE(OrboKey(i, -1).IsMouseKey()) << i;
  }
  EXPECT_TRUE(kKeyMouseWheelUp.IsMotionKey());
  EXPECT_FALSE(kKeyMouseLeftButton.IsMotionKey());
  EXPECT_TRUE(OrboKey(12, 0).IsMotionKey());
  EXPECT_FALSE(OrboKey(28, 0).IsMotionKey());
  EXPECT_FALSE(kKeyLeftGui.IsModifierKey());
  EXPECT_FALSE(kKeyCapsLock.IsModifierKey());
  EXPECT_TRUE(kKeyRightAlt.IsModifierKey());
  EXPECT_TRUE(kKeyEitherControl.IsModifierKey());
  EXPECT_FALSE(kGuiKeyPageUp.IsModifierKey());
  EXPECT_FALSE(kKeyPause.IsTrackable());
  EXPECT_FALSE(kNoKey.IsTrackable());
  EXPECT_TRUE(OrboKey(154, 0).IsTrackable());
  // The number getters count from 0, unlike the names: index 7 gives axis 7/2 = 3; index 18 gives
  // hat (18 - 12)/4 = 1, and (18 - 12)%4 = 2 is down; index 40 gives button 40 - 28 = 12.
  EXPECT_TRUE(OrboKey(7, 0).IsJoystickAxisNeg());
  EXPECT_EQ(OrboKey(7, 0).GetJoystickAxisNumber(), 3);
  EXPECT_TRUE(OrboKey(18, 0).IsJoystickHatDown());
  EXPECT_EQ(OrboKey(18, 0).GetJoystickHatNumber(), 1);
  EXPECT_EQ(OrboKey(40, 0).GetJoystickButtonNumber(), 12);
  EXPECT_EQ(kKeyEnter, kKeyReturn);
  // Equality compares the device as well, so the same index on joystick 0 is a different key.
  EXPECT_NE(kKeyEnter, OrboKey(13, 0));
}

// Index 60 is one past button #32 at 59, so naming it fails an assertion and exits with 255. dup2
// points standard output at standard error, which is where EXPECT_EXIT matches the pattern.
TEST(OrboKeyDeathTest, JoystickIndexOutOfRange) {
  // The default fatal-error handler writes to standard output.
  EXPECT_EXIT({
    dup2(2, 1);
    OrboKey(60, 0).GetName();
  }, ::testing::ExitedWithCode(255),
              "Assertion failed on line #[0-9]+ of file Orbo/Input.cpp:\n\nfalse\\.");
}
