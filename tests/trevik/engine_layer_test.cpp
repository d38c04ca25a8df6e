// The scripts' key names in both directions and the UI layer's test pattern.
#include <csignal>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "tests/support/GlContext.h"
#include "trevik/core.h"
#include "trevik/core_keys.h"
#include "trevik/core_layer.h"

namespace {

// adapt reads a name as an OrboKey whose device is always -1 here. Named keys map to fixed
// indices, and "shift" matches "shift_left" at 155. Other names give their first character, so
// "zebra" is 'z', and "f2" and "delete" are 'f' and 'd'. A byte above 127 comes out signed: the
// first byte 0xC3 is 195, and 195 - 256 is -61.
TEST(KeyNamesTest, NamesReadAsKeys) {
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"mouse_left", 306},  {"mouse_right", 307},       {"mouse_middle", 308},
      {"mouse_wheel_up", 304}, {"mouse_wheel_down", 305}, {"arrow_left", 167},
      {"arrow_right", 166}, {"arrow_up", 168},          {"arrow_down", 169},
      {"enter", 13},        {"escape", 27},             {"printscreen", 153},
      {"shift", 155},       {"shift_left", 155},        {"shift_right", 156},
      {"ctrl", 157},        {"f2", 'f'},                {"delete", 'd'},
      {"a", 'a'},           {"zebra", 'z'},             {"7", '7'},
      {"`", '`'},           {"\xc3\xa9", -61},
  };
  for (const Case& c : cases) {
    OrboKey key = adapt(c.name);
    EXPECT_EQ(key.index, c.index) << c.name;
    EXPECT_EQ(key.device, -1) << c.name;
  }
}

// This is the reverse direction. Here 130 reads as "f2" and 190 as "delete", unlike adapt's
// reading. The result is "" for 155 and 157, for any device other than -1, for kNoKey and for
// upper-case 'A'.
TEST(KeyNamesTest, KeysReadAsEventNames) {
  struct Case {
    OrboKey key;
    const char* name;
  } cases[] = {
      {OrboKey(306, -1), "mouse_left"}, {OrboKey(305, -1), "mouse_wheel_down"},
      {OrboKey(130, -1), "f2"},         {OrboKey(190, -1), "delete"},
      {OrboKey(153, -1), "printscreen"}, {OrboKey(27, -1), "escape"},
      {OrboKey('q', -1), "q"},          {OrboKey('0', -1), "0"},
      {OrboKey('`', -1), "`"},          {OrboKey(155, -1), ""},
      {OrboKey(157, -1), ""},           {OrboKey('a', 0), ""},
      {OrboKey(0, -3), ""},             {kNoKey, ""},
      {OrboKey('A', -1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(key_event_name(c.key), c.name) << c.key.index;
  EXPECT_EQ(key_event_word(KeyEvent::Nothing), "nothing");
  EXPECT_EQ(key_event_word(KeyEvent::Release), "release");
  EXPECT_EQ(key_event_word(KeyEvent::Press), "press");
  EXPECT_EQ(key_event_word(KeyEvent::RepeatPress), "press_repeat");
  EXPECT_EQ(key_event_word(KeyEvent::DoublePress), "press_double");
  // A value outside the five events gives an empty word.
  EXPECT_EQ(key_event_word(9), "");
}

TEST(KeyNamesTest, EmptyNameEndsThroughTheCheck) {
  // An empty name fails the engine check on the name's size instead of reading a first character.
  EXPECT_EXIT(adapt(""), ::testing::KilledBySignal(SIGKILL), "id.size\\(\\) > 0");
}

// No input has arrived, so polling is false for a plain name and for a multi-byte one alike.
TEST(KeyNamesTest, PollingWithoutInputIsFalse) {
  EXPECT_FALSE(IsKeyDownFrameAdapter("a"));
  EXPECT_FALSE(WasKeyPressedAdapter("\xc3\xa9"));
}

TEST(TestPatternTest, FortySquaresAroundTheMiddle) {
  TestGlContext ctx(1024, 768);
  SKIP_WITHOUT_GL(ctx);
  phys_screenx = 1024;
  phys_screeny = 768;
  ctx.PixelProjection();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  draw_test_pattern();
  // Side 51; x from 257 to 767, y from 282 to 486.
  const uint32_t kRed = Rgba(255, 0, 0), kWhite = Rgba(255, 255, 255), kBlue = Rgba(0, 0, 255);
  // There are 10 columns (i from -5 to 4) and 4 rows (j from -2 to 1), so 40 squares of side 51
  // centred on (512, 384).
  for (int i = -5; i <= 4; ++i) {
    for (int j = -2; j <= 1; ++j) {
      int x0 = 512 + 51 * i, y0 = 384 + 51 * j;
      // C++ gives a negative remainder for odd negatives: i = -5, j = -2 gives -7 % 2 = -1. That
      // is why the test compares with != 0, which makes that square red.
      uint32_t expected = (i + j) % 2 != 0 ? kRed : kWhite;
      EXPECT_EQ(ctx.Pixel(x0, y0), expected) << i << "," << j;
      // The first and last pixel of each square, at offsets 0 and 50, pin down its exact extent.
      EXPECT_EQ(ctx.Pixel(x0 + 50, y0 + 50), expected) << i << "," << j;
    }
  }
  // Each of these four pixels lies one step outside the squares (x 257 to 766, y 282 to 485), so
  // it keeps the clear colour.
  EXPECT_EQ(ctx.Pixel(256, 300), kBlue);
  EXPECT_EQ(ctx.Pixel(767, 300), kBlue);
  EXPECT_EQ(ctx.Pixel(300, 281), kBlue);
  EXPECT_EQ(ctx.Pixel(300, 486), kBlue);
  // Here 4 + 1 is odd, giving red at that square's last pixel.
  EXPECT_EQ(ctx.Pixel(766, 485), kRed);  // square (4, 1)
}

}  // namespace
