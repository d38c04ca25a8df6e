// Text prompts: typing, deleting, integer reforming, cursor keys, word
// boundaries, mouse clicks and drags, pixel/position conversions and
// scrolling, all through scripted input in a real window; one picture.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "tests/support/GuiWindow.h"

namespace {

const OrboKey kShift = kKeyLeftShift, kControl = kKeyLeftControl;

class PromptTest : public GuiWindowTest {
 protected:
  // Two clicks 20 ms apart.
  void DoubleClick(int x, int y) {
    OsScripted::Cursor(x, y);
    for (int i = 0; i < 2; i++) {
      OsScripted::Key(kKeyMouseLeftButton, true);
      Frame(10);
      OsScripted::Key(kKeyMouseLeftButton, false);
      Frame(10);
    }
  }
  // Shows a focus frame holding frame and lets it take the focus.
  template <class W>
  W* Show(W* widget) {
    window()->AddFrame(widget, 0.5f, 0.5f, 0.5f, 0.5f, 0);
    Frame();
    return widget;
  }
  StringPromptFrame* StringPrompt(const std::string& text, int limit, float width = 0.5f) {
    return Show(new StringPromptWidget(text, limit, width, gTextPromptView, gInputBoxView))
        ->GetPrompt();
  }
  IntegerPromptFrame* IntegerPrompt(int value, int minimum, int maximum) {
    return Show(new IntegerPromptWidget(value, minimum, maximum, 0.5f, gTextPromptView,
                                        gInputBoxView))
        ->GetPrompt();
  }
  // The window x of boundary pos of a prompt.
  static int BoundaryX(const BaseTextPromptFrame* prompt, int pos) {
    int x1, x2;
    prompt->GetDummyPrompt()->GetCharacterExtents(pos, &x1, &x2);
    return prompt->GetX() + x1;
  }
  static void ExpectSelection(const BaseTextPromptFrame* prompt, int start, int end, int cursor) {
    EXPECT_EQ(prompt->GetSelectionStart(), start);
    EXPECT_EQ(prompt->GetSelectionEnd(), end);
    EXPECT_EQ(prompt->GetCursorPos(), cursor);
  }
  void WithKeyHeld(const OrboKey& held, const OrboKey& key) {
    Down(held);
    Tap(key);
    Up(held);
  }
};

TEST_F(PromptTest, GainingFocusByDefaultSelectsEverythingWithTheCursorAtTheEnd) {
  StringPromptFrame* prompt = StringPrompt("hello", 20);
  ExpectSelection(prompt, 0, 5, 5);
  // Typing replaces the selection.
  Type("x");
  EXPECT_EQ(prompt->Get(), "x");
}

TEST_F(PromptTest, FocusGainBehaviours) {
  const struct {
    int behavior;
    int start, end, cursor;
  } cases[] = {
      {BaseTextPromptFrame::kKeepCursor, 0, 0, 2},
      {BaseTextPromptFrame::kCursorToStart, 0, 0, 0},
      {BaseTextPromptFrame::kCursorToEnd, 5, 5, 5},
      {BaseTextPromptFrame::kSelectAll, 0, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behavior);
    StringPromptFrame* prompt = new StringPromptFrame("hello", 20, gTextPromptView);
    prompt->SetFocusGainBehavior(c.behavior);
    prompt->SetCursorPos(2, true);
    Show(new FocusFrame(prompt));
    ExpectSelection(prompt, c.start, c.end, c.cursor);
    window()->ClearFrames();
  }
}

TEST_F(PromptTest, StringPromptKeepsItsLengthLimitAndReplacesSelections) {
  StringPromptFrame* prompt = StringPrompt("", 3);
  Type("abcd");
  EXPECT_EQ(prompt->Get(), "abc") << "a fourth letter is refused";
  WithKeyHeld(kShift, kKeyLeft);
  WithKeyHeld(kShift, kKeyLeft);
  ExpectSelection(prompt, 1, 3, 1);
  Type("x");
  EXPECT_EQ(prompt->Get(), "ax");
  EXPECT_EQ(prompt->GetCursorPos(), 2);
  // Set cuts to the limit; characters outside 32..126 never go in.
  prompt->Set("wxyz");
  EXPECT_EQ(prompt->Get(), "wxy");
  EXPECT_FALSE(prompt->CanInsertCharacter('\n', true));
  EXPECT_FALSE(prompt->CanInsertCharacter(char(127), true));
  EXPECT_FALSE(prompt->CanInsertCharacter('~', false)) << "full";
}

TEST_F(PromptTest, BackspaceAndDeleteEditAtTheCursorOrTheSelection) {
  StringPromptFrame* prompt = StringPrompt("abcd", 20);
  Tap(kKeyEnd);
  Tap(kKeyBackspace);
  EXPECT_EQ(prompt->Get(), "abc");
  Tap(kKeyDelete);  // nothing after the cursor
  EXPECT_EQ(prompt->Get(), "abc");
  Tap(kKeyHome);
  Tap(kKeyBackspace);  // nothing before it
  Tap(kKeyDelete);
  EXPECT_EQ(prompt->Get(), "bc");
  WithKeyHeld(kShift, kKeyEnd);
  Tap(kKeyDelete);
  EXPECT_EQ(prompt->Get(), "");
  Tap(kKeyBackspace);
  Tap(kKeyDelete);
  EXPECT_EQ(prompt->GetCursorPos(), 0);
}

// Typed keys into a fresh integer prompt holding 0 with everything selected.
TEST_F(PromptTest, IntegerPromptReformsWhatIsTyped) {
  const struct {
    int minimum, maximum;
    std::string typed;
    std::string text;
    int value;
  } cases[] = {
      {0, 100, "0", "0", 0},
      {0, 100, "07", "7", 7},  // a leading zero goes
      {-5, 50, "-7", "-5", -5},
      {-5, 50, "99", "50", 50},
      {-5, 50, "-", "-", 0},    // a partial entry stays as typed
      {-50, 50, "-0", "-", 0},  // no zero after the minus
      {0, 100, "5-", "5", 5},   // "-" only at the start, and only for negative ranges
      {10, 100, "5", "5", 5},   // a positive number below the minimum stays
      {INT_MIN, INT_MAX, std::string(30, '9'), "2147483647", INT_MAX},
      {INT_MIN, INT_MAX, "-" + std::string(30, '9'), "-2147483648", INT_MIN},
      {0, 100, std::string(30, '7'), "100", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    IntegerPromptFrame* prompt = IntegerPrompt(0, c.minimum, c.maximum);
    Type(c.typed);
    EXPECT_EQ(prompt->GetText(), c.text);
    EXPECT_EQ(prompt->Get(), c.value);
    window()->ClearFrames();
  }
}

TEST_F(PromptTest, IntegerPromptRefusesAMinusWithANonNegativeMinimum) {
  IntegerPromptFrame* prompt = IntegerPrompt(12, 0, 100);
  Tap(kKeyHome);
  Type("-");
  Tap(kKeyEnd);
  Type("-");
  EXPECT_EQ(prompt->GetText(), "12");
  // Emptied, it reads 0.
  Tap(kKeyBackspace);
  Tap(kKeyBackspace);
  EXPECT_EQ(prompt->GetText(), "");
  EXPECT_EQ(prompt->Get(), 0);
  prompt->Set(1000);
  EXPECT_EQ(prompt->GetText(), "100");
  // A text set from outside past int's range reads saturated.
  prompt->SetText("99999999999999999999");
  EXPECT_EQ(prompt->Get(), INT_MAX);
}

TEST_F(PromptTest, ControlMovesByWordsAndShiftExtendsTheSelection) {
  StringPromptFrame* prompt = StringPrompt("hello world", 40);
  Tap(kKeyEnd);
  WithKeyHeld(kControl, kKeyLeft);
  EXPECT_EQ(prompt->GetCursorPos(), 6);
  WithKeyHeld(kControl, kKeyLeft);
  EXPECT_EQ(prompt->GetCursorPos(), 0);
  WithKeyHeld(kControl, kKeyRight);
  EXPECT_EQ(prompt->GetCursorPos(), 6);
  WithKeyHeld(kControl, kKeyRight);
  EXPECT_EQ(prompt->GetCursorPos(), 11);
  EXPECT_EQ(prompt->GetPrevWordBoundary(4), 0);
  EXPECT_EQ(prompt->GetNextWordBoundary(100), 11);
  EXPECT_EQ(prompt->GetPrevWordBoundary(-3), 0);

  prompt->Set("abc");
  Tap(kKeyEnd);
  WithKeyHeld(kShift, kKeyHome);
  ExpectSelection(prompt, 0, 3, 0);
  // Moving without Shift drops the selection.
  Tap(kKeyRight);
  ExpectSelection(prompt, 1, 1, 1);
}

TEST_F(PromptTest, AKeyHeldTheOtherWayBlocksTheMoveButIsHandled) {
  StringPromptFrame* prompt = StringPrompt("abc", 20);
  Tap(kKeyEnd);
  Tap(kKeyLeft);
  Down(kKeyRight);
  EXPECT_EQ(prompt->GetCursorPos(), 3);
  EXPECT_TRUE(prompt->OnKeyEvent(KeyEvent({kKeyLeft}, KeyEvent::Press, 0), false));
  EXPECT_EQ(prompt->GetCursorPos(), 3);
  Up(kKeyRight);
  // With num lock off the key pad moves the cursor too.
  Tap(kKeyPad7);
  EXPECT_EQ(prompt->GetCursorPos(), 0);
  Tap(kKeyPad1);
  EXPECT_EQ(prompt->GetCursorPos(), 3);
  // Keys that are neither edits nor moves are left to others.
  EXPECT_FALSE(prompt->OnKeyEvent(KeyEvent({kKeyEscape}, KeyEvent::Press, 0), false));
  EXPECT_FALSE(prompt->OnKeyEvent(KeyEvent({kKeyEnter}, KeyEvent::Press, 0), false));
}

TEST_F(PromptTest, MouseClicksPlaceTheCursorAndDoubleClicksSelectAWord) {
  StringPromptFrame* prompt = StringPrompt("hello world", 40);
  int y = prompt->GetY() + prompt->GetHeight() / 2;
  Click(BoundaryX(prompt, 2) + 1, y);  // left half of the third letter
  ExpectSelection(prompt, 2, 2, 2);
  Frames(15);  // no double click with what follows
  DoubleClick(BoundaryX(prompt, 2) + 1, y);
  ExpectSelection(prompt, 0, 6, 6);
  Frames(15);
  DoubleClick(BoundaryX(prompt, 8) + 1, y);
  ExpectSelection(prompt, 6, 11, 11);
}

TEST_F(PromptTest, DraggingSelectsFromThePressToThePointer) {
  StringPromptFrame* prompt = StringPrompt("hello world", 40);
  int y = prompt->GetY() + prompt->GetHeight() / 2;
  MoveMouse(BoundaryX(prompt, 1) + 1, y);
  Down(kKeyMouseLeftButton);
  // The pointer's new place reaches the prompt with the next frame's steps.
  MoveMouse(BoundaryX(prompt, 7) + 1, y);
  Frames(2);
  ExpectSelection(prompt, 1, 7, 7);
  EXPECT_TRUE(prompt->IsDragging());
  Up(kKeyMouseLeftButton);
  EXPECT_FALSE(prompt->IsDragging());
  ExpectSelection(prompt, 1, 7, 7);
  // Far outside the prompt the drag stops at the ends of the visible text.
  Frames(15);  // not a double click
  MoveMouse(BoundaryX(prompt, 3), y);
  Down(kKeyMouseLeftButton);
  MoveMouse(2000, y);
  Frames(2);
  EXPECT_EQ(prompt->GetCursorPos(), 11);
  MoveMouse(-2000, y);
  Frames(2);
  EXPECT_EQ(prompt->GetCursorPos(), 0);
  Up(kKeyMouseLeftButton);
}

TEST_F(PromptTest, PixelsAndPositionsAgree) {
  StringPromptFrame* prompt = StringPrompt("Wide iii", 40);
  const DummyTextPromptFrame* dummy = prompt->GetDummyPrompt();
  int n = int(prompt->GetText().size());
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    int x1, x2;
    dummy->GetCharacterExtents(i, &x1, &x2);
    int w = x2 - x1 + 1;
    ASSERT_GT(w, 0);
    EXPECT_EQ(dummy->PixelToCharacterPosition(x1 + w / 2), i);
    EXPECT_EQ(dummy->PixelToBoundaryPosition(x1), i) << "left half";
    EXPECT_EQ(dummy->PixelToBoundaryPosition(x2), i + 1) << "right half";
  }
  const int far[] = {INT_MIN / 2, -1, INT_MAX / 2};
  for (int x : far) {
    int c = dummy->PixelToCharacterPosition(x), b = dummy->PixelToBoundaryPosition(x);
    EXPECT_TRUE(c >= 0 && c < n);
    EXPECT_TRUE(b >= 0 && b <= n);
  }
  // Past the end the character is empty; the cursor spans the padding.
  int x1, x2;
  dummy->GetCharacterExtents(n, &x1, &x2);
  EXPECT_EQ(x2, x1 - 1);
  dummy->GetCursorExtents(n + 100, &x1, &x2);
  int e1, e2;
  dummy->GetCursorExtents(n, &e1, &e2);
  EXPECT_EQ(x1, e1);
  prompt->Set("");
  EXPECT_EQ(dummy->PixelToCharacterPosition(50), 0);
  EXPECT_EQ(dummy->PixelToBoundaryPosition(50), 0);
}

TEST_F(PromptTest, PositionsFromOutsideAreClampedToTheText) {
  StringPromptFrame* prompt = StringPrompt("abcdef", 20);
  prompt->SetCursorPos(100, true);
  EXPECT_EQ(prompt->GetCursorPos(), 6);
  prompt->GetDummyPrompt()->SetSelection(-4, 50);
  ExpectSelection(prompt, 0, 6, 6);
  // The text shrinks under a stale cursor, selection and queued pings.
  prompt->PingSelection();
  prompt->GetDummyPrompt()->SetText("ab");
  prompt->PingSelection();
  Frame();
  ExpectSelection(prompt, 0, 0, 2);
  prompt->SetCursorPos(-7, true);
  prompt->DeleteCharacter(false);
  prompt->SetCursorPos(2, true);
  prompt->DeleteCharacter(true);
  EXPECT_EQ(prompt->Get(), "ab");
  prompt->Set("");
  prompt->PingSelection();
  prompt->DeleteSelection();
  Frame();
  EXPECT_EQ(prompt->GetText(), "");
}

TEST_F(PromptTest, ALongTextScrollsToKeepTheCursorVisible) {
  StringPromptWidget* widget =
      Show(new StringPromptWidget("", 200, 0.1f, gTextPromptView, gInputBoxView));
  StringPromptFrame* prompt = widget->GetPrompt();
  Type("the quick brown fox jumps over the lazy dog");
  ASSERT_GT(prompt->GetWidth(), widget->GetWidth()) << "the text must be wider than the box";
  auto cursor_visible = [&] {
    int c1, c2;
    prompt->GetDummyPrompt()->GetCursorExtents(prompt->GetCursorPos(), &c1, &c2);
    return prompt->GetX() + c1 >= prompt->GetClipX1() && prompt->GetX() + c2 <= prompt->GetClipX2();
  };
  EXPECT_TRUE(cursor_visible());
  Tap(kKeyHome);
  EXPECT_TRUE(cursor_visible());
  EXPECT_EQ(widget->GetWidthFrame()->GetMaxSizeFrame()->GetXOffset(), 0);
  Tap(kKeyEnd);
  EXPECT_TRUE(cursor_visible());
  EXPECT_LT(widget->GetWidthFrame()->GetMaxSizeFrame()->GetXOffset(), 0);
  EXPECT_EQ(widget->GetWidth(), int(kWidth * 0.1f) + 4) << "box padding 1, prompt padding 1";
}

// The default views draw the box's background, the selection and the text.
TEST_F(PromptTest, DrawsTheBoxTheSelectionAndTheText) {
  StringPromptWidget* widget =
      Show(new StringPromptWidget("mmmm", 20, 0.3f, gTextPromptView, gInputBoxView));
  // Drawn with the whole text selected, as the window draws it.
  RenderWindow();
  auto pixel = [this](int x, int y) { return Pixel(x, y); };
  int x1 = widget->GetX(), y1 = widget->GetY();
  int x2 = x1 + widget->GetWidth() - 1, y2 = y1 + widget->GetHeight() - 1;
  EXPECT_EQ(pixel(x1, y1), (std::vector<int>{51, 51, 51})) << "border";
  EXPECT_EQ(pixel(x2 - 2, (y1 + y2) / 2), (std::vector<int>{255, 255, 255})) << "background";
  StringPromptFrame* prompt = widget->GetPrompt();
  int selection_x = BoundaryX(prompt, 0) + 1;
  // Somewhere in the selection's column is the selection colour, somewhere text.
  bool has_selection = false, has_text = false;
  for (int y = prompt->GetY(); y < prompt->GetY() + prompt->GetHeight(); y++) {
    std::vector<int> p = pixel(selection_x, y);
    has_selection |= p == std::vector<int>{153, 153, 255};
    has_text |= p[0] < 100 && p[1] < 100 && p[2] > 60;
  }
  EXPECT_TRUE(has_selection);
  EXPECT_TRUE(has_text);
}

// Edits, moves, clicks and drags in any order, with texts set from outside
// in between, keep every position inside the text and an integer prompt's
// typed value inside its range.
TEST_F(PromptTest, RandomEditsKeepPositionsInsideTheText) {
  const unsigned seed = 20261215;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const OrboKey keys[] = {
      OrboKey('a', -1), OrboKey('7', -1), OrboKey('-', -1), OrboKey(' ', -1), OrboKey('0', -1),
      kKeyBackspace,    kKeyDelete,       kKeyLeft,         kKeyRight,        kKeyHome,
      kKeyEnd,          kKeyPad4,         kKeyPad6,         kKeyEnter,        kKeyMouseLeftButton};
  const KeyEvent::Type types[] = {KeyEvent::Press, KeyEvent::RepeatPress, KeyEvent::DoublePress,
                                  KeyEvent::Release, KeyEvent::Nothing};
  StringPromptWidget* string_widget =
      new StringPromptWidget("start", 8, 0.1f, gTextPromptView, gInputBoxView);
  IntegerPromptWidget* integer_widget =
      new IntegerPromptWidget(5, -50, 300, 0.1f, gTextPromptView, gInputBoxView);
  window()->AddFrame(string_widget, 0.3f, 0.5f, 0.5f, 0.5f, 0);
  window()->AddFrame(integer_widget, 0.7f, 0.5f, 0.5f, 0.5f, 0);
  Frame();
  BaseTextPromptFrame* prompts[] = {string_widget->GetPrompt(), integer_widget->GetPrompt()};
  for (int step = 0; step < 3000; step++) {
    SCOPED_TRACE(step);
    BaseTextPromptFrame* prompt = prompts[uniform(0, 1)];
    switch (uniform(0, 9)) {
      case 0:
        if (prompt == prompts[0])
          prompt->SetText(std::string(uniform(0, 12), char(uniform(32, 126))));
        else
          integer_widget->GetPrompt()->Set(uniform(-100000, 100000));
        break;
      case 1:
        prompt->SetCursorPos(uniform(-5, 20), uniform(0, 1));
        prompt->GetDummyPrompt()->SetSelection(uniform(-5, 20), uniform(-5, 20));
        break;
      case 2:
        prompt->PingSelection();
        break;
      case 3:
        // The pointer and the buttons through real frames, now and then.
        OsScripted::Cursor(uniform(prompt->GetX() - 40, prompt->GetX() + prompt->GetWidth() + 40),
                           prompt->GetY() + 2);
        OsScripted::Key(kKeyMouseLeftButton, uniform(0, 1));
        Frame(uniform(1, 30));
        break;
      default: {
        KeyEvent event({keys[uniform(0, 14)]}, types[uniform(0, 4)], 0);
        prompt->OnKeyEvent(event, false);
        if (prompt == prompts[1] && event.IsPress() && prompt->GetText() != "" &&
            prompt->GetText() != "-") {
          int value = integer_widget->GetPrompt()->Get();
          EXPECT_TRUE(value <= 300 && value >= -50 && prompt->GetText().size() <= 3) << value;
        }
      }
    }
    for (const BaseTextPromptFrame* p : prompts) {
      int n = int(p->GetText().size());
      ASSERT_TRUE(0 <= p->GetSelectionStart() && p->GetSelectionStart() <= p->GetSelectionEnd() &&
                  p->GetSelectionEnd() <= n && 0 <= p->GetCursorPos() && p->GetCursorPos() <= n)
          << p->GetText();
    }
  }
  OsScripted::Key(kKeyMouseLeftButton, false);
  Frame();
}

}  // namespace
