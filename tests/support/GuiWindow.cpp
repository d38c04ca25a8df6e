// The widget tests' window (see GuiWindow.h).
#include "tests/support/GuiWindow.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/Os.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"

namespace {

// Non-null only when StartOnce opened the window and loaded the font; SetUp, TearDown and
// SKIP_WITHOUT_GUI_WINDOW take it as the sign that the GUI can be used.
Font* gFont = nullptr;
// Set on the first call, so a start that failed is not tried again by later tests.
bool gTried = false;
// The slot PlugJoystick returned, kept for the rest of the process; -1 until Joystick first runs.
int gJoystick = -1;

// Starts the system once; the atexit hook of System::Init shuts it down.
void StartOnce() {
  if (gTried) return;
  gTried = true;
  // Without an X display nothing starts and gFont stays null, so every test skips.
  if (!getenv("DISPLAY")) return;
  OsScripted::Enable(true);
  System::Init();
  OsScripted::SetWindowPosition(0, 0);
  OsScripted::SetFocus(true);
  // A window that cannot be created also leaves gFont null.
  if (!window()->Create(GuiWindowTest::kWidth, GuiWindowTest::kHeight, false,
                        OrboWindowSettings()))
    return;
  gFont = Font::Load(InputStream(QUORVEX_SOURCE_DIR "/data/Vorid.ttf"));
  InitDefaultFrameStyle(gFont);
}

}  // namespace

Font* GuiWindowTest::font() { return gFont; }

void GuiWindowTest::SetUp() {
  StartOnce();
  if (!gFont) GTEST_SKIP() << "no window with an OpenGL context";
  OsScripted::SetFocus(true);
  // Parks the cursor on the last pixel, (1023, 767), before the first frame of the test.
  OsScripted::Cursor(kWidth - 1, kHeight - 1);
  Frame();
}

void GuiWindowTest::TearDown() {
  if (!gFont) return;
  // Releases the keys a test left down, so the next test starts with none held.
  for (const OrboKey& key : held_) OsScripted::Key(key, false);
  held_.clear();
  window()->ClearFrames();
  Frame();
  Frame(200);  // past any double-press window
}

void GuiWindowTest::Frame(int ms) {
  // The scripted clock moves first, so both the OS poll and the window's think see the new time.
  OsScripted::AdvanceTime(ms);
  Os::Think();
  window()->Think(ms);
}

void GuiWindowTest::Down(const OrboKey& key) {
  OsScripted::Key(key, true);
  held_.push_back(key);
  Frame();
}

void GuiWindowTest::Up(const OrboKey& key) {
  OsScripted::Key(key, false);
  // Erases every copy of the key, so a key pressed twice and released once no longer counts as
  // held.
  held_.erase(std::remove(held_.begin(), held_.end(), key), held_.end());
  Frame();
}

void GuiWindowTest::MoveMouse(int x, int y) {
  OsScripted::Cursor(x, y);
  Frame();
}

void GuiWindowTest::Click(int x, int y) {
  OsScripted::Cursor(x, y);
  Down(kKeyMouseLeftButton);
  Up(kKeyMouseLeftButton);
}

int GuiWindowTest::Joystick() {
  if (gJoystick < 0) {
    gJoystick = OsScripted::PlugJoystick(1);
    // Up to 40 frames of 10 ms (400 ms of scripted time) until input reports a joystick; the slot
    // is returned whether or not one appeared.
    for (int i = 0; i < 40 && input()->GetNumJoysticks() == 0; i++) Frame(10);
  }
  return gJoystick;
}

void GuiWindowTest::RenderWindow() {
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The top edge is y = 0 and the bottom is the window height, so drawing uses window pixels with
  // y growing downward.
  glOrtho(0, window()->GetWidth(), window()->GetHeight(), 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  window()->GetRootFrame()->Render();
}

std::vector<int> GuiWindowTest::Pixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL rows count from the bottom, so y = 0 reads row 767 when kHeight is 768.
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

std::vector<int> GuiWindowTest::Rgb(float r, float g, float b) {
  // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  return {int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f)};
}

bool GuiWindowTest::Near(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  // Vectors of different lengths fail even when the channels they share all match.
  return a.size() == b.size();
}

::testing::AssertionResult GuiWindowTest::PixelsNear(const std::vector<ExpectedPixel>& pixels) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (const ExpectedPixel& p : pixels) {
    std::vector<int> seen = Pixel(p.x, p.y);
    if (Near(seen, p.rgb)) continue;
    // The first miss turns the success into a failure; each later miss is joined to it with "; ".
    if (result)
      result = ::testing::AssertionFailure();
    else
      result << "; ";
    result << p.what << " at " << p.x << ", " << p.y << ": " << seen[0] << " " << seen[1]
           << " " << seen[2];
  }
  return result;
}
