// The GUI test harness (see GuiHarness.h).
#include "tests/support/GuiHarness.h"

#include <cstdlib>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/InputStream.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"

namespace gui_harness {

namespace {

// Owned here: Open loads it and Close deletes it.
Font* gFont = nullptr;

}  // namespace

bool Environment::is_open_ = false;
std::string Environment::reason_;

bool Open(int width, int height, std::string* reason) {
  if (!getenv("DISPLAY")) {
    *reason = "no display";
    return false;
  }
  // The scripted backend is turned on before System::Init, and the failure paths undo these steps
  // in reverse order.
  OsScripted::Enable(true);
  System::Init();
  if (!window()->Create(width, height, false, OrboWindowSettings())) {
    System::ShutDown();
    OsScripted::Disable();
    *reason = "no OpenGL window available";
    return false;
  }
  gFont = Font::Load(InputStream(std::string(QUORVEX_SOURCE_DIR) + "/data/Vorid.ttf"));
  if (!gFont) {
    *reason = "the default font does not load";
    // Close handles this partly opened state, because its system() check guards the frame
    // teardown.
    Close();
    return false;
  }
  InitDefaultFrameStyle(gFont);
  // One frame with no advance of scripted time runs before any test input.
  Frame(0);
  return true;
}

void Close() {
  if (system()) {
    window()->ClearFrames();
    ClearFrameStyle();
  }
  delete gFont;
  gFont = nullptr;
  System::ShutDown();
  OsScripted::Disable();
}

Font* GetFont() { return gFont; }

void Frame(int ms) {
  OsScripted::AdvanceTime(ms);
  system()->Think();
}

void Frames(int count, int ms) {
  for (int i = 0; i < count; i++) Frame(ms);
}

void Down(const OrboKey& key) {
  OsScripted::Key(key, true);
  Frame();
}

void Up(const OrboKey& key) {
  OsScripted::Key(key, false);
  Frame();
}

void Tap(const OrboKey& key) {
  Down(key);
  Up(key);
}

void Type(const std::string& text) {
  for (char c : text) {
    // Only characters with an obvious key are typed; any other character fails the test and is
    // skipped, while the rest of the text is still typed.
    bool known = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';
    EXPECT_TRUE(known) << "no key types '" << c << "'";
    if (known) Tap(OrboKey(c, kDeviceKeyboard));
  }
}

void MoveMouse(int x, int y) { OsScripted::Cursor(x, y); }

void Click(int x, int y) {
  MoveMouse(x, y);
  Down(kKeyMouseLeftButton);
  Up(kKeyMouseLeftButton);
}

void DoubleClick(int x, int y) {
  // Each of the four button changes is followed by a 10 ms frame instead of Click's 20 ms default.
  MoveMouse(x, y);
  OsScripted::Key(kKeyMouseLeftButton, true);
  Frame(10);
  OsScripted::Key(kKeyMouseLeftButton, false);
  Frame(10);
  OsScripted::Key(kKeyMouseLeftButton, true);
  Frame(10);
  OsScripted::Key(kKeyMouseLeftButton, false);
  Frame(10);
}

// The result is kept in statics, which SKIP_WITHOUT_GUI reads in each test.
void Environment::SetUp() { is_open_ = Open(width_, height_, &reason_); }

void Environment::TearDown() {
  // Close runs only after a successful Open, because a failed Open has already undone its own
  // steps.
  if (is_open_) Close();
  is_open_ = false;
}

}  // namespace gui_harness
