// Dialogs: the buttons each kind shows, answers by key and mouse, prompt
// results, what a dialog leaves behind (focus layers, frames, listeners),
// dialogs opened from a frame's key handler, the window closing under an
// open dialog, and the default look. Dialog calls block, so their input is
// scheduled ahead on the scripted clock, and a robot listener acts at given
// times from inside the dialog's own frame loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboDialog.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboScrollingFrame.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "tests/support/GuiWindow.h"
#include "tests/support/TestFrame.h"

namespace {

const OrboKey kY('y', kDeviceKeyboard), kN('n', kDeviceKeyboard);

int Now() { return int(OsScripted::GetTimeMicro() / 1000); }

// A key pressed at down and released at up, both ms from now.
void KeyAt(const OrboKey& key, int down, int up) {
  OsScripted::Key(key, true, Now() + down);
  OsScripted::Key(key, false, Now() + up);
}

// Runs actions at given times (ms from its start) from inside whatever
// frame loop is running, and stops a test that would wait forever.
class Robot : public KeyListener {
 public:
  Robot() : start_(Now()) { BeginKeyListening(); }
  void At(int ms, std::function<void()> action) { actions_.push_back({ms, std::move(action)}); }
  void OnKeyEvent(const KeyEvent& event) override {
    if (event.dt <= 0) return;
    int elapsed = Now() - start_;
    for (auto& action : actions_) {
      if (action.second && elapsed >= action.first) {
        auto run = std::move(action.second);
        action.second = nullptr;
        run();
      }
    }
    if (elapsed > 60000) {
      fprintf(stderr, "a dialog did not end within a minute\n");
      abort();
    }
  }

 private:
  int start_;
  std::vector<std::pair<int, std::function<void()>>> actions_;
};

// The centre of a frame.
void CentreOf(const OrboFrame* frame, int* x, int* y) {
  *x = frame->GetX() + frame->GetWidth() / 2;
  *y = frame->GetY() + frame->GetHeight() / 2;
}

class DialogTest : public GuiWindowTest {
 protected:
  void SetUp() override {
    GuiWindowTest::SetUp();
    if (IsSkipped()) return;
    // Each frame of a dialog's loop waits one 10 ms refresh on the scripted
    // clock, so keys scheduled ahead arrive while the dialog runs.
    window()->SetVSync(true);
    OsScripted::SetRefreshRate(100);
  }
  void TearDown() override {
    if (font()) window()->SetVSync(false);
    GuiWindowTest::TearDown();
  }
};

TEST_F(DialogTest, EachKindShowsItsButtonsInOrder) {
  const struct {
    bool yes, no, okay, cancel;
    std::vector<DialogWidget::Result> results;
    std::vector<std::string> labels;
  } cases[] = {
      {false, false, true, false, {DialogWidget::Okay}, {"Okay"}},
      {false, false, true, true, {DialogWidget::Okay, DialogWidget::Cancel}, {"Okay", "Cancel"}},
      {true, true, false, false, {DialogWidget::Yes, DialogWidget::No}, {"Yes", "No"}},
      {true,
       true,
       false,
       true,
       {DialogWidget::Yes, DialogWidget::No, DialogWidget::Cancel},
       {"Yes", "No", "Cancel"}},
  };
  for (const auto& c : cases) {
    std::vector<ButtonWidget*> buttons;
    std::vector<DialogWidget::Result> results;
    OrboFrame* dialog = DialogWidget::Create("Title", "Message", "", nullptr, c.yes, c.no, c.okay,
                                             c.cancel, gDialogView, &buttons, &results);
    EXPECT_EQ(results, c.results);
    ASSERT_EQ(buttons.size(), c.labels.size());
    for (size_t i = 0; i < buttons.size(); i++) {
      const auto* dummy = buttons[i]->GetButtonFrame()->GetDummyButtonFrame();
      const auto* text = static_cast<const TextFrame*>(dummy->GetPaddedFrame()->GetChild());
      EXPECT_EQ(text->GetText(), c.labels[i]);
    }
    delete dialog;
  }
  // The default keys are added once, however often dialogs are made.
  DialogWidget::Init();
  EXPECT_EQ(DialogWidget::yes_keys_.size(), 1);
  EXPECT_EQ(DialogWidget::okay_keys_.front(), kGuiKeyConfirm);
  EXPECT_EQ(DialogWidget::cancel_keys_.front(), kGuiKeyCancel);
}

TEST_F(DialogTest, KeysAnswerAndReturnTheirButton) {
  const struct {
    OrboKey key;
    DialogWidget::Result result;
  } cases[] = {{kY, DialogWidget::Yes}, {kN, DialogWidget::No}, {kKeyEscape, DialogWidget::Cancel}};
  Robot robot;
  for (const auto& c : cases) {
    KeyAt(c.key, 50, 80);
    EXPECT_EQ(DialogWidget::TextYesNoCancel("Quit", "Really quit?"), c.result) << c.key.GetName();
  }
  KeyAt(kKeyEnter, 50, 80);
  EXPECT_EQ(DialogWidget::TextOkay("Note", "Saved."), DialogWidget::Okay);
  KeyAt(kKeyEscape, 50, 80);
  EXPECT_EQ(DialogWidget::TextOkayCancel("Note", "Save?"), DialogWidget::Cancel);
  // A joystick's first button is the confirm key once joystick GUI keys are on.
  int joystick = Joystick();
  Input::ConfigureGuiKeys(true, true, true);
  OsScripted::JoystickButton(joystick, 1, true, Now() + 50);
  OsScripted::JoystickButton(joystick, 1, false, Now() + 80);
  EXPECT_EQ(DialogWidget::TextOkayCancel("Note", "Save?"), DialogWidget::Okay);
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(DialogTest, HoldingAKeyAnswersOnlyWhenItIsReleased) {
  Robot robot;
  int start = Now();
  KeyAt(kY, 50, 900);
  EXPECT_EQ(DialogWidget::TextYesNo("Quit", "Really quit?"), DialogWidget::Yes);
  EXPECT_GE(Now() - start, 900);
}

TEST_F(DialogTest, AClickOnAButtonAnswers) {
  Robot robot;
  // The Okay button holds the focus of a dialog without a prompt.
  robot.At(100, [] {
    int x, y;
    CentreOf(window()->GetFocusFrame(), &x, &y);
    OsScripted::Cursor(x, y);
    KeyAt(kKeyMouseLeftButton, 10, 40);
  });
  EXPECT_EQ(DialogWidget::TextOkayCancel("Note", "Save?"), DialogWidget::Okay);
}

TEST_F(DialogTest, PromptsReturnWhatWasTyped) {
  Robot robot;
  // The prompt has the focus with its text selected: typing replaces it.
  KeyAt(OrboKey('a', kDeviceKeyboard), 50, 60);
  KeyAt(OrboKey('b', kDeviceKeyboard), 100, 110);
  KeyAt(kKeyEnter, 200, 230);
  EXPECT_EQ(DialogWidget::StringPromptOkay("Name", "Who are you?", "Name:", "old", 10), "ab");

  // Cancel still writes the text.
  std::string text;
  KeyAt(OrboKey('z', kDeviceKeyboard), 50, 60);
  KeyAt(kKeyEscape, 200, 230);
  EXPECT_EQ(DialogWidget::StringPromptOkayCancel("Name", "", "Name:", "old", 10, &text),
            DialogWidget::Cancel);
  EXPECT_EQ(text, "z");

  // An emptied integer prompt reads 0; thirty digits stay in range.
  KeyAt(kKeyBackspace, 50, 60);
  KeyAt(kKeyEnter, 200, 230);
  EXPECT_EQ(DialogWidget::IntegerPromptOkay("Count", "How many?", "Count:", 12, 0, 100), 0);
  int value = -1;
  for (int i = 0; i < 30; i++) KeyAt(OrboKey('9', kDeviceKeyboard), 50 + 40 * i, 60 + 40 * i);
  KeyAt(kKeyEnter, 1400, 1430);
  EXPECT_EQ(DialogWidget::IntegerPromptOkayCancel("Count", "", "Count:", 12, -1000, 1000, &value),
            DialogWidget::Okay);
  EXPECT_EQ(value, 1000);
}

// A frame that opens a dialog from its key handler, as a game's menu would.
class DialogOpener : public TestFrame {
 public:
  DialogOpener() : TestFrame(50, 50, "DialogOpener") {}
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override {
    TestFrame::OnKeyEvent(event, gained_focus);
    if (event.type != KeyEvent::Press || !event.HasKey(OrboKey('d', kDeviceKeyboard))) return false;
    answers.push_back(DialogWidget::TextYesNo("Question", "Yes or no?"));
    return true;
  }
  std::vector<DialogWidget::Result> answers;
};

// Counts the key events it hears.
class Counter : public KeyListener {
 public:
  void OnKeyEvent(const KeyEvent& event) override { presses += event.type == KeyEvent::Press; }
  int presses = 0;
};

TEST_F(DialogTest, ADialogFromAKeyHandlerLeavesEverythingAsItWas) {
  DialogOpener* opener = new DialogOpener;
  FocusFrame* focus = new FocusFrame(opener);
  FocusFrame* other = new FocusFrame(new TestFrame(20, 20));
  window()->AddFrame(focus, 0.2f, 0.2f, 0, 0, 0);
  window()->AddFrame(other, 0.8f, 0.8f, 0, 0, 1);
  Counter counter;
  counter.BeginKeyListening();
  Frame();
  ASSERT_EQ(window()->GetFocusFrame(), focus);
  int layers = window()->GetNumFocusLayers();
  int frames = window()->GetRootFrame()->GetNumChildren();
  std::string tree = window()->GetFrameContextString();
  Robot robot;

  KeyAt(OrboKey('d', kDeviceKeyboard), 20, 40);
  KeyAt(kN, 200, 230);
  for (int i = 0; i < 100 && opener->answers.empty(); i++) Frame();
  ASSERT_EQ(opener->answers, std::vector<DialogWidget::Result>{DialogWidget::No});
  Frame();
  EXPECT_EQ(window()->GetFocusFrame(), focus);
  EXPECT_TRUE(focus->GetIsInFocus());
  EXPECT_FALSE(other->GetIsInFocus());
  EXPECT_EQ(window()->GetNumFocusLayers(), layers);
  EXPECT_EQ(window()->GetRootFrame()->GetNumChildren(), frames);
  EXPECT_EQ(window()->GetFrameContextString(), tree);
  EXPECT_TRUE(counter.IsKeyListening());
  EXPECT_TRUE(window()->IsCreated());
  // Keys reach the frame and the listener as before.
  int presses = counter.presses;
  Tap(OrboKey('x', kDeviceKeyboard));
  EXPECT_EQ(counter.presses, presses + 1);
  EXPECT_GT(opener->key_events(), 0);
}

// A frame that opens a dialog from its Think, in the middle of the window's
// walk over the top-level frames.
class ThinkingOpener : public TestFrame {
 public:
  ThinkingOpener() : TestFrame(30, 30, "ThinkingOpener") {}
  void Think(int dt) override {
    TestFrame::Think(dt);
    if (!open_now) return;
    open_now = false;
    answers.push_back(DialogWidget::TextOkayCancel("Question", "Okay?"));
  }
  bool open_now = false;
  std::vector<DialogWidget::Result> answers;
};

TEST_F(DialogTest, ADialogFromAFrameThinkReturnsToTheTreeWalk) {
  // Frames before and after the opener in the root's list, so the walk
  // continues over both kinds after the dialog.
  std::vector<TestFrame*> frames;
  for (int i = 0; i < 12; i++) {
    frames.push_back(new TestFrame(10, 10));
    window()->AddFrame(frames.back(), 0.05f * i, 0.9f, 0, 0, 0);
  }
  ThinkingOpener* opener = new ThinkingOpener;
  window()->AddFrame(opener, 0.5f, 0.5f, 0, 0, 0);
  for (int i = 0; i < 12; i++) window()->AddFrame(new TestFrame(10, 10), 0.05f * i, 0.8f, 0, 0, 0);
  Frame();
  int count = window()->GetRootFrame()->GetNumChildren();
  Robot robot;
  opener->open_now = true;
  KeyAt(kKeyEscape, 100, 130);
  Frame();
  EXPECT_EQ(opener->answers, std::vector<DialogWidget::Result>{DialogWidget::Cancel});
  EXPECT_EQ(window()->GetRootFrame()->GetNumChildren(), count);
  EXPECT_EQ(window()->GetNumFocusLayers(), 1);
  Frame();
  EXPECT_EQ(frames.back()->GetX(), int(kWidth * 0.55f));
}

// Closing the window while a dialog is open ends the dialog, and the program
// goes on to end normally.
TEST_F(DialogTest, ClosingTheWindowEndsAnOpenDialog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DialogOpener* opener = new DialogOpener;
        FocusFrame* focus = new FocusFrame(opener);
        window()->AddFrame(focus, 0.5f, 0.5f, 0, 0, 0);
        Frame();
        int layers = window()->GetNumFocusLayers();
        Robot robot;
        KeyAt(OrboKey('d', kDeviceKeyboard), 20, 40);
        robot.At(200, [] { window()->Destroy(); });
        for (int i = 0; i < 100 && opener->answers.empty(); i++) Frame();
        bool intact = opener->answers == std::vector<DialogWidget::Result>{DialogWidget::No} &&
                      window()->GetNumFocusLayers() == layers &&
                      window()->GetFocusFrame() == focus &&
                      window()->GetRootFrame()->GetNumChildren() == 1 && !window()->IsCreated();
        fprintf(stderr, intact ? "dialog ended, state intact\n" : "state changed\n");
        window()->ClearFrames();
        System::ShutDown();
        exit(0);
      },
      ::testing::ExitedWithCode(0), "dialog ended, state intact");
}

// The default views draw the window body, the buttons and the prompt's box.
TEST_F(DialogTest, DrawsTheWindowTheButtonsAndThePrompt) {
  std::vector<ButtonWidget*> buttons;
  std::vector<DialogWidget::Result> results;
  StringPromptWidget* prompt =
      new StringPromptWidget("text", 10, kSizeLimitRec, gTextPromptView, gInputBoxView);
  OrboFrame* dialog = DialogWidget::Create("Title", "A message.", "Name:", prompt, false, false,
                                           true, true, gDialogView, &buttons, &results);
  window()->AddFrame(dialog, 0.5f, 0.4f, 0.5f, 0.4f, 0);
  Frame();
  RenderWindow();
  auto pixel = [this](int x, int y) { return Pixel(x, y); };
  // The body just inside the bottom-left corner of the window frame.
  EXPECT_EQ(pixel(dialog->GetX() + 4, dialog->GetY() + dialog->GetHeight() - 5),
            (std::vector<int>{204, 204, 204}));
  // The Cancel button's face below its label (the Okay button has the focus ring).
  ButtonFrame* cancel = buttons[1]->GetButtonFrame();
  std::vector<int> face =
      pixel(cancel->GetX() + cancel->GetWidth() / 2, cancel->GetY() + cancel->GetHeight() - 5);
  for (int channel : face) EXPECT_NEAR(channel, 230, 1);
  // The prompt's box is white inside.
  EXPECT_EQ(pixel(prompt->GetX() + prompt->GetWidth() - 3, prompt->GetY() + 2),
            (std::vector<int>{255, 255, 255}));
}

}  // namespace
