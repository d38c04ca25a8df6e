// Random input over a screen holding one of every widget family (the GUI
// demo's screen): key presses and holds, mouse moves, clicks, drags, the
// wheel and window resizes, delivered by a listener from inside whatever
// frame loop runs, so the dialogs the screen's buttons open get the same
// treatment. Prompts must keep their cursor and selection inside their text
// and the menu its selection inside its items; the sanitizer build checks
// the rest. QUORVEX_SEED repeats a failing run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Orbo/Input.h"
#include "Orbo/OrboDialog.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboMenu.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "examples/GuiDemoScreen.h"
#include "tests/support/GuiWindow.h"
#include "tests/support/RandomSeed.h"

namespace {

int Now() { return int(OsScripted::GetTimeMicro() / 1000); }

bool PromptIsConsistent(const BaseTextPromptFrame* prompt) {
  int n = int(prompt->GetText().size());
  return 0 <= prompt->GetSelectionStart() &&
         prompt->GetSelectionStart() <= prompt->GetSelectionEnd() &&
         prompt->GetSelectionEnd() <= n && 0 <= prompt->GetCursorPos() &&
         prompt->GetCursorPos() <= n;
}

// Acts on every 10 ms input step: random events while its budget lasts,
// then only the keys that close dialogs.
class RandomInput : public KeyListener {
 public:
  RandomInput(unsigned seed, int budget, GuiDemoScreen* screen)
      : random_(seed), budget_(budget), screen_(screen) {
    BeginKeyListening();
  }

  void OnKeyEvent(const KeyEvent& event) override {
    if (event.dt <= 0) return;
    steps_++;
    Check();
    if (budget_ > 0) {
      budget_--;
      Act();
    } else if (steps_ % 10 == 0) {
      // Escape closes the dialogs that have Cancel, Enter the others.
      OrboKey key = (steps_ / 10) % 2 ? kKeyEscape : kKeyEnter;
      OsScripted::Key(key, true, Now() + 1);
      OsScripted::Key(key, false, Now() + 5);
    }
  }

  bool IsDone() const { return budget_ <= 0; }
  int GetSteps() const { return steps_; }
  int GetFailures() const { return failures_; }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void Check() {
    const BaseTextPromptFrame* prompts[] = {screen_->GetNamePrompt()->GetPrompt(),
                                            screen_->GetCountPrompt()->GetPrompt()};
    for (const BaseTextPromptFrame* prompt : prompts) failures_ += !PromptIsConsistent(prompt);
    const MenuFrame* menu = screen_->GetMenu();
    failures_ += menu->GetSelection() < 0 || menu->GetSelection() >= menu->GetNumItems();
    if (failures_ == 1 && !reported_) {
      reported_ = true;
      ADD_FAILURE() << "inconsistent widget state at step " << steps_;
    }
  }

  void Act() {
    static const OrboKey kKeys[] = {
        OrboKey('a', -1), OrboKey('e', -1), OrboKey('n', -1), OrboKey('y', -1), OrboKey('z', -1),
        OrboKey('0', -1), OrboKey('7', -1), OrboKey('9', -1), OrboKey(' ', -1), OrboKey('-', -1),
        kKeyLeft,         kKeyRight,        kKeyUp,           kKeyDown,         kKeyHome,
        kKeyEnd,          kKeyBackspace,    kKeyDelete,       kKeyEnter,        kKeyEscape,
        kKeyTab,          kKeyLeftShift,    kKeyLeftControl,  kKeyPageUp,       kKeyPageDown,
        kKeyPad4,         kKeyPad6,         kKeyPad1,         kKeyPad7,         kKeyPadEnter};
    const int num_keys = int(sizeof(kKeys) / sizeof(kKeys[0]));
    int now = Now();
    int width = window()->GetWidth(), height = window()->GetHeight();
    int roll = Uniform(0, 99);
    if (roll < 20) {
      // A key pressed now and released after a tap or a hold long enough to repeat.
      OrboKey key = kKeys[Uniform(0, num_keys - 1)];
      OsScripted::Key(key, true, now + 1);
      OsScripted::Key(key, false, now + Uniform(5, Uniform(0, 9) ? 150 : 900));
    } else if (roll < 45) {
      OsScripted::Cursor(Uniform(-20, width + 20), Uniform(-20, height + 20));
    } else if (roll < 55) {
      // A click, or a drag when the pointer moves before the release; now
      // and then on a button that opens a dialog.
      const ButtonWidget* target = nullptr;
      if (Uniform(0, 7) == 0)
        target = Uniform(0, 1) ? screen_->GetMessageButton() : screen_->GetAskButton();
      if (target && window()->GetNumFocusLayers() == 1)
        OsScripted::Cursor(target->GetX() + target->GetWidth() / 2,
                           target->GetY() + target->GetHeight() / 2);
      else
        OsScripted::Cursor(Uniform(0, width - 1), Uniform(0, height - 1));
      OrboKey button = Uniform(0, 5) ? kKeyMouseLeftButton : kKeyMouseRightButton;
      OsScripted::Key(button, true, now + 1);
      OsScripted::Key(button, false, now + Uniform(5, 600));
    } else if (roll < 58) {
      OsScripted::Wheel(Uniform(0, 1) ? 1.0f : -1.0f);
    } else if (roll < 59) {
      OsScripted::SetWindowSize(Uniform(100, 1024), Uniform(100, 768));
    }
  }

  std::mt19937 random_;
  int budget_;
  GuiDemoScreen* screen_;
  int steps_ = 0;
  int failures_ = 0;
  bool reported_ = false;
};

class GuiRandomTest : public GuiWindowTest {};

TEST_F(GuiRandomTest, EveryWidgetSurvivesRandomInput) {
  const unsigned seed = RandomRunSeed("GUI random input");
  RecordProperty("seed", std::to_string(seed));
  // Frames wait one 50 ms refresh on the scripted clock (five input steps
  // each), so scheduled keys reach dialogs that run their own loop.
  window()->SetVSync(true);
  OsScripted::SetRefreshRate(20);
  int layers = window()->GetNumFocusLayers();
  {
    GuiDemoScreen screen;
    RandomInput random(seed, 1200, &screen);
    int frames = 0;
    // Until the budget is spent and no dialog is left open; a dialog keeps
    // this loop inside Poll while it runs.
    while (!random.IsDone() || window()->GetNumFocusLayers() != layers) {
      ASSERT_LT(frames++, 20000) << "the run did not end";
      system()->Think();
      screen.Poll();
      ASSERT_TRUE(window()->IsCreated());
    }
    // Let pending releases arrive.
    for (int i = 0; i < 30; i++) {
      system()->Think();
      screen.Poll();
    }
    EXPECT_EQ(random.GetFailures(), 0);
    EXPECT_EQ(window()->GetNumFocusLayers(), layers);
    printf("%d input steps, %d dialogs opened; %s\n", random.GetSteps(), screen.GetNumDialogs(),
           screen.GetStatus().c_str());
  }
  OsScripted::SetWindowSize(kWidth, kHeight);
  window()->SetVSync(false);
  system()->Think();
  EXPECT_EQ(window()->GetRootFrame()->GetNumChildren(), 0);
}

}  // namespace
