// A fixture for widget tests: the system's 1024 x 768 window with a real
// OpenGL context (Xvfb and Mesa in the test command), scripted input and
// time, the default font and the default frame style. The system starts
// once per process, at the first test that needs it, so death tests (which
// gtest runs first) fork before any window exists. Without a display the
// tests skip.
#ifndef TESTS_SUPPORT_GUIWINDOW_H
#define TESTS_SUPPORT_GUIWINDOW_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orbo/OrboKey.h"

class Font;
class OrboFrame;

class GuiWindowTest : public ::testing::Test {
 public:
  static constexpr int kWidth = 1024, kHeight = 768;
  // The default font; null when no window could be opened.
  static Font* font();

 protected:

  // Skips when no window can be opened; clears the frames and the keys of
  // the previous test and puts the window in focus.
  void SetUp() override;
  // Releases held keys and removes every top-level frame.
  void TearDown() override;

  // One frame of the window (frames think, input, layout, pings, render)
  // after advancing the clock by ms.
  void Frame(int ms = 20);
  // count frames of 20 ms.
  void Frames(int count) {
    for (int i = 0; i < count; i++) Frame();
  }
  // A raw key report, then one frame.
  void Down(const OrboKey& key);
  void Up(const OrboKey& key);
  void Tap(const OrboKey& key) {
    Down(key);
    Up(key);
  }
  // Taps the key of every character (lower-case letters, digits, space, "-").
  void Type(const std::string& text) {
    for (char c : text) Tap(OrboKey(c, kDeviceKeyboard));
  }
  // The cursor moves to (x, y) in window pixels, then one frame.
  void MoveMouse(int x, int y);
  // Left button down and up at (x, y).
  void Click(int x, int y);
  // The joystick slot plugged for this process (plugged on first use).
  int Joystick();

  // Clears the back buffer to the clear colour and draws every frame of the
  // window in window pixels, as a frame does, without swapping, so Pixel
  // reads the result.
  void RenderWindow();
  // Red, green, blue of the pixel at (x, y) from the top left, as drawn by
  // the last frame.
  std::vector<int> Pixel(int x, int y);
  static std::vector<int> Rgb(float r, float g, float b);
  // Each channel within tolerance.
  static bool Near(const std::vector<int>& a, const std::vector<int>& b, int tolerance = 2);
  // A pixel the last drawing should show, named for the failure message.
  struct ExpectedPixel {
    const char* what;
    int x, y;
    std::vector<int> rgb;
  };
  // Success when every pixel is Near its colour; otherwise the message names
  // each one that is not, where it is and what it holds.
  ::testing::AssertionResult PixelsNear(const std::vector<ExpectedPixel>& pixels);

 private:
  std::vector<OrboKey> held_;
};

#define SKIP_WITHOUT_GUI_WINDOW() \
  if (!GuiWindowTest::font()) GTEST_SKIP() << "no window with an OpenGL context"

#endif  // TESTS_SUPPORT_GUIWINDOW_H
