// A whole GUI for widget tests: the system with the scripted platform
// backend and a real window (Xvfb and Mesa), the default font and frame
// style, and input driven frame by frame through scripted events.
//
// Window coordinates equal screen coordinates (the scripted window sits at
// 0, 0). Each frame advances the scripted clock, then runs system()->Think(),
// so key events reach frames exactly as in a running program.
#ifndef TESTS_SUPPORT_GUIHARNESS_H
#define TESTS_SUPPORT_GUIHARNESS_H

#include <gtest/gtest.h>

#include <string>

#include "Orbo/OrboKey.h"

class Font;

namespace gui_harness {

// Starts the system with a width x height window once per process; false
// (and a reason) when no window can be made. Later calls reset the focus
// layers and remove every top-level frame.
bool Open(int width, int height, std::string* reason);
// Shuts the system down.
void Close();
Font* GetFont();

// One frame after ms of scripted time.
void Frame(int ms = 20);
void Frames(int count, int ms = 20);
// Key down now, one frame, key up, one frame.
void Tap(const OrboKey& key);
void Down(const OrboKey& key);
void Up(const OrboKey& key);
// Taps every character's key (lower-case letters, digits, space, '-');
// other characters fail the test.
void Type(const std::string& text);
// Moves the pointer (window pixels); takes effect at the next frame.
void MoveMouse(int x, int y);
// Left button down and up at (x, y), one frame each.
void Click(int x, int y);
// Two clicks 40 ms apart (a double click).
void DoubleClick(int x, int y);

// The environment for a test file: opens the window before the tests and
// closes it after them.
class Environment : public ::testing::Environment {
 public:
  Environment(int width, int height) : width_(width), height_(height) {}
  void SetUp() override;
  void TearDown() override;
  static bool IsOpen() { return is_open_; }
  static const std::string& Reason() { return reason_; }

 private:
  int width_, height_;
  static bool is_open_;
  static std::string reason_;
};

}  // namespace gui_harness

// Skips the test when the environment has no window.
#define SKIP_WITHOUT_GUI() \
  if (!gui_harness::Environment::IsOpen()) GTEST_SKIP() << gui_harness::Environment::Reason()

#endif  // TESTS_SUPPORT_GUIHARNESS_H
