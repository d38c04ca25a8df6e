// Basic widgets: geometry of the simple frames, hot keys, buttons driven by
// scripted keyboard, mouse and joystick input, and one picture of the family
// read back from the window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/Image.h"
#include "Orbo/Input.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboScrollingFrame.h"
#include "Orbo/OrboSlider.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "tests/support/GuiWindow.h"
#include "tests/support/RandomSeed.h"
#include "tests/support/TestFrame.h"

namespace {

// Keyboard keys shared by the tests. kA is the usual hot key. kX is the key that a tracker or
// button holding only kA must ignore, until a test adds it as a hot key itself.
const OrboKey kA('a', -1), kX('x', -1);

// Builds a KeyEvent from a brace list of keys. dt defaults to 0, so only time-step events of type
// Nothing need to pass it; in the tracker test a dt of 10 becomes the frame_time.
KeyEvent Event(std::vector<OrboKey> keys, KeyEvent::Type type, int dt = 0) {
  return KeyEvent(keys, type, dt);
}

// ------------------------------------------------------------ HotKeyTracker

TEST(HotKeyTrackerTest, MatchingKeys) {
  // Each row asks whether a tracker with hot key hot reacts to key. kAnyKey accepts plain keys,
  // mouse buttons and joystick buttons. It rejects modifiers, mouse motion and wheel, joystick
  // axes and hats, derived GUI keys and a key on the any-joystick device. An explicit hot key
  // matches only itself.
  const struct {
    OrboKey hot, key;
    bool matches;
  } cases[] = {
      {kAnyKey, kA, true},
      {kAnyKey, kKeyMouseLeftButton, true},
      {kAnyKey, OrboKey(28, 0), true},  // a joystick button
      {kAnyKey, kKeyLeftShift, false},  // modifier
      {kAnyKey, kKeyEitherShift, false},
      {kAnyKey, kKeyMouseRight, false},  // motion
      {kAnyKey, kKeyMouseWheelUp, false},
      {kAnyKey, OrboKey(0, 0), false},   // joystick axis
      {kAnyKey, OrboKey(12, 0), false},  // joystick hat
      {kAnyKey, kGuiKeyConfirm, false},  // derived
      {kAnyKey, OrboKey(28, kDeviceAnyJoystick), false},
      {kA, kA, true},
      {kA, kX, false},
      {kGuiKeyConfirm, kGuiKeyConfirm, true},
  };
  // Both key names go into the failure message so a failing row can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(HotKeyTracker::IsMatchingKey(c.hot, c.key), c.matches)
        << c.hot.GetName() << " / " << c.key.GetName();
}

TEST(HotKeyTrackerTest, PressesRepeatsReleasesAndTimeSteps) {
  HotKeyTracker t;
  t.AddHotKey(kA);
  // With two hot keys, kA and the derived confirm key can be down at once, which is what
  // GetDownKeys counts below.
  t.AddHotKey(kGuiKeyConfirm);
  KeyEvent::Type type = KeyEvent::Release;
  // The event's derived kGuiKeyConfirm is a hot key, so even a release counts as a magnet. kX
  // matches no hot key and never does.
  EXPECT_TRUE(t.IsFocusMagnet(Event({kKeyEnter, kGuiKeyConfirm}, KeyEvent::Release)));
  EXPECT_FALSE(t.IsFocusMagnet(Event({kX}, KeyEvent::Press)));

  // A key matching no hot key is not handled, and the type it reports is Nothing.
  EXPECT_FALSE(t.OnKeyEvent(Event({kX}, KeyEvent::Press), &type));
  EXPECT_EQ(type, KeyEvent::Nothing);
  EXPECT_TRUE(t.OnKeyEvent(Event({kA}, KeyEvent::Press), &type));
  EXPECT_EQ(type, KeyEvent::Press);
  EXPECT_TRUE(t.GetKeyState().is_down);
  // The event carries both the physical key and its derived confirm key, and only confirm is a hot
  // key. The tracker now holds kA and confirm, two entries.
  EXPECT_TRUE(t.OnKeyEvent(Event({kKeyEnter, kGuiKeyConfirm}, KeyEvent::DoublePress), &type));
  EXPECT_EQ(type, KeyEvent::DoublePress);
  EXPECT_EQ(t.GetDownKeys().size(), 2);
  // A repeat is handled but holds nothing new.
  EXPECT_TRUE(t.OnKeyEvent(Event({kA}, KeyEvent::RepeatPress), &type));
  EXPECT_EQ(type, KeyEvent::RepeatPress);
  EXPECT_EQ(t.GetDownKeys().size(), 2);
  // A time step advances the state and is never handled.
  EXPECT_FALSE(t.OnKeyEvent(Event({}, KeyEvent::Nothing, 10), &type));
  EXPECT_EQ(t.GetKeyState().frame_time, 10);

  // Releasing kA is handled but reports type Nothing, because confirm keeps the tracker down. The
  // press ends only on the last release, which sets is_released_this_frame.
  EXPECT_TRUE(t.OnKeyEvent(Event({kA}, KeyEvent::Release), &type));
  EXPECT_EQ(type, KeyEvent::Nothing);
  EXPECT_TRUE(t.GetKeyState().is_down) << "confirm is still held";
  // A second release of a key no longer held is not handled.
  EXPECT_FALSE(t.OnKeyEvent(Event({kA}, KeyEvent::Release), &type)) << "not held any more";
  EXPECT_TRUE(t.OnKeyEvent(Event({kKeyEnter, kGuiKeyConfirm}, KeyEvent::Release), &type));
  EXPECT_FALSE(t.GetKeyState().is_down);
  EXPECT_TRUE(t.GetKeyState().is_released_this_frame);
}

TEST(HotKeyTrackerTest, RemovingAndClearing) {
  HotKeyTracker t;
  // AddHotKey returns a ListId that RemoveHotKey takes back.
  ListId a = t.AddHotKey(kA);
  ListId any = t.AddHotKey(kAnyKey);
  KeyEvent::Type type;
  // kA matches both hot keys, so it is held once through each of them.
  t.OnKeyEvent(Event({kA}, KeyEvent::Press), &type);
  EXPECT_EQ(t.GetDownKeys().size(), 2) << "held through both hot keys";
  // kAnyKey still matches the held key: it stays held.
  EXPECT_FALSE(t.RemoveHotKey(a));
  EXPECT_EQ(t.GetDownKeys().size(), 2);
  EXPECT_TRUE(t.RemoveHotKey(any)) << "down, and nothing held any more";
  EXPECT_TRUE(t.GetDownKeys().empty());
  EXPECT_TRUE(t.GetHotKeys().empty());

  t.AddHotKey(kX);
  t.OnKeyEvent(Event({kX}, KeyEvent::Press), &type);
  // Clear drops the held keys and the down state but keeps the hot keys.
  t.Clear();
  EXPECT_FALSE(t.GetKeyState().is_down);
  EXPECT_TRUE(t.GetDownKeys().empty());
  EXPECT_EQ(t.GetHotKeys().size(), 1);
  // GetFirst gives the ListId of the only remaining hot key. Removing it returns false because
  // nothing was down after Clear.
  EXPECT_FALSE(t.RemoveHotKey(t.GetHotKeys().GetFirst())) << "up already";
}

// ------------------------------------------------------------ death tests

TEST(TextureFrameDeathTest, MissingTextureStops) {
  // Prints fatal messages to stderr so EXPECT_EXIT can match them against the patterns below.
  SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
  // The expected messages are regular expressions, so the final dot is escaped. ImageFrame and
  // TiledTextureFrame each fail their own texture check.
  const char* kImage =
      "Assertion failed on line #175 of file Orbo/OrboFrameWidgets.cpp:\n\ntexture != 0\\.";
  const char* kTiled =
      "Assertion failed on line #209 of file Orbo/OrboFrameWidgets.cpp:\n\ntexture != 0\\.";
  // Both a null texture and a stream of a file that does not exist must end the process with code
  // 255.
  const Texture* none = nullptr;
  const std::string missing = "/nonexistent/picture.png";
  EXPECT_EXIT(ImageFrame(none, kWhite), ::testing::ExitedWithCode(255), kImage);
  EXPECT_EXIT(ImageFrame(InputStream(missing), kWhite), ::testing::ExitedWithCode(255), kImage);
  // The longer ImageFrame constructor reaches the same check.
  EXPECT_EXIT(ImageFrame(InputStream(missing), kBlack, 10, kWhite),
              ::testing::ExitedWithCode(255), kImage);
  EXPECT_EXIT(TiledTextureFrame(none, kWhite), ::testing::ExitedWithCode(255), kTiled);
  EXPECT_EXIT(TiledTextureFrame(InputStream(missing), kWhite), ::testing::ExitedWithCode(255),
              kTiled);
}

// ----------------------------------------------------- frames in the window

class WidgetTest : public GuiWindowTest {
 protected:
  // Adds the frame at the window's top-left corner (or at the given
  // fractions of the window) and lays it out.
  template <class T>
  T* Add(T* frame, float rel_x = 0, float rel_y = 0) {
    // The frame is added with zero size arguments, then one Frame lays it out so its geometry can
    // be read straight away.
    window()->AddFrame(frame, rel_x, rel_y, 0, 0, 0);
    Frame();
    return frame;
  }
  // A button around a fixed 60 x 20 content in its own focus frame.
  ButtonFrame* Button(FocusFrame** focus = nullptr) {
    // The fixed 60 x 20 TestFrame makes the button sizes in the tests predictable. The focus frame
    // wraps the button, and the caller adds the focus frame to the window.
    ButtonFrame* button = new ButtonFrame(new TestFrame(60, 20), gButtonView);
    FocusFrame* f = new FocusFrame(button);
    // The focus frame is handed back only when the caller asks for it.
    if (focus) *focus = f;
    return button;
  }
  // An image of one colour.
  static Image* Picture(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    // 24 bits per pixel means three bytes per pixel, written red, green, blue over the whole
    // internal width times height.
    Image* image = new Image(w, h, 24);
    unsigned char* p = image->GetData();
    for (int i = 0; i < image->GetInternalWidth() * image->GetInternalHeight(); i++)
      p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b;
    return image;
  }
};

TEST_F(WidgetTest, BoxesWrapTheirContent) {
  // rec_w and rec_h are the recommended size passed to UpdateSize. w and h are the expected
  // result. child_dx is the innermost content's offset from the box's corner on both axes. For
  // example, the window wraps 10 x 10 content into 16 x 16 with a 3-pixel inset, while empty boxes
  // take the whole recommended size.
  const struct {
    const char* name;
    OrboFrame* box;
    int rec_w, rec_h;
    int w, h, child_dx;
  } cases[] = {
      {"hollow", new HollowBoxFrame(new TestFrame(10, 10), kRed), 100, 50, 12, 12, 1},
      {"hollow empty", new HollowBoxFrame(nullptr, kRed), 100, 50, 100, 50, 0},
      {"solid", new SolidBoxFrame(new TestFrame(10, 10), kRed, false, kBlue), 100, 50, 10, 10, 0},
      {"solid bordered", new SolidBoxFrame(new TestFrame(10, 10), kRed, true, kBlue), 100, 50, 12,
       12, 1},
      {"solid empty", new SolidBoxFrame(nullptr, kRed, true, kBlue), 30, 40, 30, 40, 0},
      {"input box", new InputBoxFrame(new TestFrame(10, 10), gInputBoxView), 100, 50, 12, 12, 1},
      {"window", new WindowFrame(new TestFrame(10, 10), gWindowView), 100, 50, 16, 16, 3},
      {"arrow in 20 x 10", new ArrowFrame(ArrowFrame::kLeft, gArrowView), 20, 10, 10, 10, 0},
  };
  for (const auto& c : cases) {
    // The unique_ptr deletes each box at the end of its iteration.
    std::unique_ptr<OrboFrame> box(c.box);
    box->UpdateSize(c.rec_w, c.rec_h);
    // The box is placed at 5,7 inside the 1024 x 768 area, so each content offset is measured from
    // there.
    box->SetPosition(5, 7, 0, 0, 1023, 767);
    EXPECT_EQ(box->GetWidth(), c.w) << c.name;
    EXPECT_EQ(box->GetHeight(), c.h) << c.name;
    // Frames that are not SingleParentFrame have only their size checked.
    const SingleParentFrame* parent = dynamic_cast<const SingleParentFrame*>(box.get());
    if (!parent) continue;
    // The content, inside any padding frames.
    const OrboFrame* content = parent->GetChild();
    // Descends through nested single-parent frames to the innermost child. An empty box ends at
    // null and is skipped.
    while (content && dynamic_cast<const SingleParentFrame*>(content))
      content = static_cast<const SingleParentFrame*>(content)->GetChild();
    if (!content) continue;
    EXPECT_EQ(content->GetX(), 5 + c.child_dx) << c.name;
    EXPECT_EQ(content->GetY(), 7 + c.child_dx) << c.name;
  }
  // The hollow box reports the type name of its base class.
  EXPECT_EQ(HollowBoxFrame(nullptr, kRed).GetType(), "SingleParentFrame");
}

TEST_F(WidgetTest, WindowFrameTitleSitsAboveTheContent) {
  TestFrame* content = new TestFrame(200, 100);
  // Add places the frame at the window's corner, so the coordinates below are absolute.
  WindowFrame* frame = Add(new WindowFrame(content, "Title", gWindowView));
  ASSERT_NE(frame->GetTitleFrame(), nullptr);
  const OrboFrame* title = frame->GetTitleFrame()->GetChild();
  EXPECT_EQ(title->GetType(), "TextFrame");
  // The title text sits 2 pixels in, and the title frame is 2 pixels taller than the text.
  EXPECT_EQ(title->GetX(), 2);
  EXPECT_EQ(title->GetY(), 2);
  int title_height = frame->GetTitleFrame()->GetHeight();
  EXPECT_EQ(title_height, title->GetHeight() + 2);
  // The content sits 3 pixels in from the left and 3 below the title. That gives a width of 200 +
  // 6 and a height of the title plus 100 + 6.
  EXPECT_EQ(content->GetX(), 3);
  EXPECT_EQ(content->GetY(), title_height + 3);
  EXPECT_EQ(frame->GetWidth(), 206);
  EXPECT_EQ(frame->GetHeight(), title_height + 106);
  EXPECT_EQ(frame->GetType(), "WindowFrame");
  // A window built without a title has no title frame.
  EXPECT_EQ(WindowFrame(nullptr, gWindowView).GetTitleFrame(), nullptr);
}

TEST_F(WidgetTest, TextureFramesKeepOrFillTheirSize) {
  std::unique_ptr<Image> wide(Picture(200, 100, 255, 0, 0));
  // An ImageFrame built from an Image owns the texture it makes. The TiledTextureFrame below
  // shares that texture and does not own it.
  ImageFrame image(wide.get(), kWhite);
  EXPECT_TRUE(image.OwnsTexture());
  // The 200 x 100 picture keeps its aspect ratio at the smaller fitting scale. Asked for 100 x
  // 100, the width allows 0.5, giving 100 x 50. Asked for 400 x 100, the height allows 1, giving
  // 200 x 100.
  image.UpdateSize(100, 100);
  EXPECT_EQ(image.GetWidth(), 100);
  EXPECT_EQ(image.GetHeight(), 50);
  image.UpdateSize(400, 100);
  EXPECT_EQ(image.GetWidth(), 200);
  EXPECT_EQ(image.GetHeight(), 100);
  TiledTextureFrame tiled(image.GetTexture(), kWhite);
  EXPECT_FALSE(tiled.OwnsTexture());
  // The tiled frame fills the recommended size exactly.
  tiled.UpdateSize(333, 77);
  EXPECT_EQ(tiled.GetWidth(), 333);
  EXPECT_EQ(tiled.GetHeight(), 77);
}

TEST_F(WidgetTest, PressedButtonMovesItsContentWithoutRelayout) {
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  Add(focus);
  DummyButtonFrame* dummy = button->GetDummyButtonFrame();
  const OrboFrame* content = dummy->GetPaddedFrame()->GetChild();
  // In a 1024 x 768 window the default border is 4 pixels.
  EXPECT_EQ(button->GetWidth(), 67);
  EXPECT_EQ(button->GetHeight(), 27);
  EXPECT_EQ(content->GetX(), 3);
  // Pressing only moves the content one pixel right and down. The size is untouched, so no
  // relayout is requested.
  button->SetIsDown(ButtonFrame::kDown);
  EXPECT_FALSE(button->IsSizeDirty());
  // Placed again as the next frame would (a frame would also let the
  // button's own key handling lift it: nothing holds it down).
  window()->GetRootFrame()->SetPosition(0, 0, 0, 0, 1023, 767);
  EXPECT_EQ(content->GetX(), 4);
  EXPECT_EQ(content->GetY(), 4);
  EXPECT_EQ(button->GetWidth(), 67);
  // The drawn dummy button follows the pressed state.
  EXPECT_TRUE(dummy->IsDown());
  EXPECT_EQ(button->GetType(), "ButtonFrame");
  EXPECT_EQ(dummy->GetType(), "DummyButtonFrame");
}

TEST_F(WidgetTest, MouseReleaseCompletesAPressOnlyOverTheButton) {
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  Add(focus);
  // Press, leave, release outside: abandoned.
  MoveMouse(30, 10);
  Down(kKeyMouseLeftButton);
  EXPECT_TRUE(button->IsDown());
  EXPECT_TRUE(button->WasNewlyPressed());
  // Leaving with the mouse held draws the button up, but the button keeps tracking the held mouse.
  MoveMouse(300, 300);
  Frame();
  EXPECT_FALSE(button->IsDown());
  EXPECT_FALSE(button->GetDummyButtonFrame()->IsDown()) << "drawn up while the mouse is away";
  EXPECT_TRUE(button->IsMouseHeld());
  Up(kKeyMouseLeftButton);
  // A release away from the button abandons the press.
  EXPECT_FALSE(button->WasPressedFully());
  EXPECT_FALSE(button->IsMouseHeld());
  // Press, leave, come back, release over it: a full press.
  MoveMouse(30, 10);
  Down(kKeyMouseLeftButton);
  MoveMouse(300, 300);
  Frame();
  // Coming back over the button with the mouse still held makes it down again.
  MoveMouse(31, 11);
  Frame();
  EXPECT_TRUE(button->IsDown()) << "pressed again over the button";
  Up(kKeyMouseLeftButton);
  EXPECT_TRUE(button->WasPressedFully());
  EXPECT_FALSE(button->IsDown());
  Frame();
  EXPECT_FALSE(button->WasPressedFully()) << "cleared by the next Think";
  // A press that starts outside does nothing, not even when the held
  // button's repeats arrive over the button.
  MoveMouse(300, 300);
  Down(kKeyMouseLeftButton);
  MoveMouse(30, 10);
  // The loop runs 35 frames of holding. Because the press began outside, none of them counts.
  for (int t = 0; t < 700; t += 20) {
    Frame();
    EXPECT_FALSE(button->IsDown());
    EXPECT_FALSE(button->WasPressed());
  }
  Up(kKeyMouseLeftButton);
  EXPECT_FALSE(button->WasPressedFully());
}

TEST_F(WidgetTest, ConfirmFromEveryDeviceCompletesAPress) {
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  Add(focus);
  // Joystick bindings of the GUI keys are off by default.
  Input::ConfigureGuiKeys(true, true, true);
  // Enter, keypad Enter and joystick button 28 on the test joystick must each act as confirm.
  const OrboKey keys[] = {kKeyEnter, kKeyPadEnter, OrboKey(28, Joystick())};
  for (const OrboKey& key : keys) {
    Down(key);
    EXPECT_TRUE(button->IsDown()) << key.GetName();
    EXPECT_TRUE(button->IsConfirmHeld()) << key.GetName();
    Up(key);
    EXPECT_TRUE(button->WasPressedFully()) << key.GetName();
    // Advancing 300 ms runs the Think that clears WasPressedFully before the next key.
    Frame(300);
  }
  // Restores the default so later tests see joystick GUI keys off.
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(WidgetTest, ConfirmActsOnThePrimaryFocusOnly) {
  FocusFrame *fa, *fb;
  ButtonFrame* a = Button(&fa);
  ButtonFrame* b = Button(&fb);
  Add(fa);
  // b sits at the window's centre, 512,384 in the 1024 x 768 window, and the click below lands 5
  // pixels inside it.
  Add(fb, 0.5f, 0.5f);
  // The focus starts on the first added frame, so Enter presses only a.
  Tap(kKeyEnter);
  EXPECT_TRUE(a->WasPressedFully());
  EXPECT_FALSE(b->WasPressedFully());
  Frame(300);
  // A click moves the focus to b and presses it.
  Click(512 + 5, 384 + 5);
  EXPECT_EQ(window()->GetFocusFrame(), fb);
  EXPECT_TRUE(b->WasPressedFully());
}

TEST_F(WidgetTest, HeldHotKeyRepeatsButConfirmDoesNot) {
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  button->AddHotKey(kX);
  Add(focus);
  const struct {
    OrboKey key;
    int presses;  // frames with WasPressed over 700 ms of holding
  } cases[] = {
      {kX, 5},          // the press, then repeats at 500, 560, 620 and 680 ms
      {kKeyEnter, 1},  // the confirm key does not repeat
  };
  for (const auto& c : cases) {
    Down(c.key);
    EXPECT_TRUE(button->WasNewlyPressed()) << c.key.GetName();
    // Both counts start at 1 for the press seen right after Down. The loop then adds 34 frames at
    // 20 ms steps, from 20 to 680 ms.
    int pressed = 1, newly = 1;
    for (int t = 20; t < 700; t += 20) {
      Frame();
      pressed += button->WasPressed();
      newly += button->WasNewlyPressed();
      EXPECT_TRUE(button->IsDown()) << c.key.GetName() << " at " << t;
    }
    EXPECT_EQ(pressed, c.presses) << c.key.GetName();
    EXPECT_EQ(newly, 1) << c.key.GetName();
    Up(c.key);
    EXPECT_TRUE(button->WasPressedFully()) << c.key.GetName();
    Frame(300);
  }
}

TEST_F(WidgetTest, AnyKeyPressesForKeysAndButtonsNotModifiersOrMotion) {
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  button->AddHotKey(kAnyKey);
  Add(focus);
  const struct {
    OrboKey key;
    bool presses;
  } cases[] = {
      {kA, true},
      {kKeyMouseRightButton, true},
      {kKeyMouseLeftButton, true},  // the mouse is elsewhere: a hot key, not a click
      {kKeyLeftShift, false},
      {kKeyRightControl, false},
  };
  for (const auto& c : cases) {
    Down(c.key);
    EXPECT_EQ(button->IsDown(), c.presses) << c.key.GetName();
    Up(c.key);
    EXPECT_EQ(button->WasPressedFully(), c.presses) << c.key.GetName();
    Frame(300);
  }
  // Relative mouse motion alone must never press an any-key button.
  OsScripted::Motion(40, 40);
  for (int i = 0; i < 5; i++) {
    Frame();
    EXPECT_FALSE(button->IsDown()) << "mouse motion";
  }
}

TEST_F(WidgetTest, LosingTheFocusReleasesWithoutAFullPress) {
  FocusFrame *fa, *fb;
  ButtonFrame* a = Button(&fa);
  Button(&fb);
  a->AddHotKey(kX);
  Add(fa);
  Add(fb, 0.5f, 0.5f);
  Down(kX);
  EXPECT_TRUE(a->IsDown());
  // Tab moves the focus to b while x is still held. a is released without a full press, and the
  // later release of x completes nothing.
  Down(kKeyTab);
  EXPECT_EQ(window()->GetFocusFrame(), fb);
  EXPECT_FALSE(a->IsDown());
  EXPECT_FALSE(a->WasPressedFully());
  Up(kX);
  Up(kKeyTab);
  EXPECT_FALSE(a->WasPressedFully());
  EXPECT_FALSE(a->IsDown());
}

TEST_F(WidgetTest, RemovingTheHeldHotKeyReleasesWithoutAFullPress) {
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  ListId x = button->AddHotKey(kX);
  button->AddHotKey(kA);
  Add(focus);
  Down(kX);
  ASSERT_TRUE(button->IsDown());
  button->RemoveHotKey(x);
  EXPECT_FALSE(button->IsDown());
  EXPECT_FALSE(button->WasPressedFully());
  Up(kX);
  EXPECT_FALSE(button->WasPressedFully());
  // With the confirm key held too, the button stays down.
  ListId a = button->GetHotKeys().GetHotKeys().GetLast();
  Down(kA);
  Down(kKeyEnter);
  // Removing kA drops it, but the held confirm key keeps the button down, and releasing confirm
  // completes the press.
  button->RemoveHotKey(a);
  EXPECT_TRUE(button->IsDown());
  Up(kKeyEnter);
  EXPECT_TRUE(button->WasPressedFully());
  Up(kA);
}

TEST_F(WidgetTest, HotKeysPullTheFocus) {
  FocusFrame *fa, *fb;
  Button(&fa);
  ButtonFrame* b = Button(&fb);
  b->AddHotKey(kX);
  Add(fa);
  Add(fb, 0.5f, 0.5f);
  ASSERT_EQ(window()->GetFocusFrame(), fa);
  // A hot key of an unfocused button pulls the focus to it and presses it in the same event.
  Down(kX);
  EXPECT_EQ(window()->GetFocusFrame(), fb);
  EXPECT_TRUE(b->IsDown());
  Up(kX);
  EXPECT_TRUE(b->WasPressedFully());
}

TEST_F(WidgetTest, ButtonWidgetIsAFocusFrameAroundATextButton) {
  ButtonWidget* widget = Add(new ButtonWidget("OK", gGuiTextStyle, gButtonView));
  EXPECT_EQ(widget->GetType(), "ButtonWidget");
  EXPECT_EQ(window()->GetFocusFrame(), widget);
  const OrboFrame* text =
      widget->GetButtonFrame()->GetDummyButtonFrame()->GetPaddedFrame()->GetChild();
  EXPECT_EQ(text->GetType(), "TextFrame");
  // The text button adds 7 pixels on each axis, as the 60 x 20 content grew to 67 x 27.
  EXPECT_EQ(widget->GetWidth(), text->GetWidth() + 7);
  EXPECT_EQ(widget->GetHeight(), text->GetHeight() + 7);
  Tap(kKeyEnter);
  EXPECT_TRUE(widget->WasPressedFully());
}

// One picture of the family, checked where the default views put their colours.
TEST_F(WidgetTest, Picture) {
  std::unique_ptr<Image> red(Picture(64, 32, 255, 0, 0));
  FocusFrame* focus;
  ButtonFrame* button = Button(&focus);
  Add(focus, 0, 0);
  // Frames in the first row sit a quarter of the 1024 width apart, 256 pixels. The second row
  // starts a quarter of 768 down, at 192.
  Add(new SolidBoxFrame(new TestFrame(40, 40), kRed, true, kGreen), 0.25f, 0);
  TestFrame* inside = new TestFrame(40, 40);
  inside->SetFill(kBlue);
  Add(new HollowBoxFrame(inside, kYellow), 0.5f, 0);
  Add(new InputBoxFrame(new TestFrame(40, 20), gInputBoxView), 0.75f, 0);
  Add(new WindowFrame(new TestFrame(100, 60), "Title", gWindowView), 0, 0.25f);
  Add(new ImageFrame(red.get(), kWhite), 0.25f, 0.25f);
  // A borderless white box at 512,192 holds the arrow. The check at the centre of its 512-pixel
  // square is 512 + 256 = 768 by 192 + 256 = 448.
  Add(new SolidBoxFrame(new ArrowFrame(ArrowFrame::kUp, gArrowView), kWhite, false, kWhite), 0.5f,
      0.25f);
  Frame();
  // Each point lies inside one widget. The solid box's border is at x 256, and its fill is 20
  // pixels further in.
  EXPECT_TRUE(PixelsNear({
      {"button focus outline", 0, 10, Rgb(0, 0, 1)},
      {"button face", 30, 12, Rgb(0.9f, 0.9f, 0.9f)},
      {"solid box border", 256, 20, Rgb(0, 1, 0)},
      {"solid box fill", 276, 20, Rgb(1, 0, 0)},
      {"hollow box outline", 512, 20, Rgb(1, 1, 0)},
      {"hollow box content", 532, 20, Rgb(0, 0, 1)},
      {"input box border", 768, 10, Rgb(0.2f, 0.2f, 0.2f)},
      {"input box background", 778, 10, Rgb(1, 1, 1)},
      {"window border", 0, 232, Rgb(0.6f, 0.6f, 0.7f)},
      {"window body", 50, 192 + 60, Rgb(0.8f, 0.8f, 0.8f)},
      {"image", 256 + 50, 192 + 100, Rgb(1, 0, 0)},
      {"arrow", 768, 448, Rgb(0, 0, 0)},  // the centre of a 512-pixel square
      {"around the arrow", 513, 193, Rgb(1, 1, 1)},
  }));
  Down(kKeyEnter);
  EXPECT_TRUE(button->IsDown());
  // Holding confirm darkens the face at the same point.
  EXPECT_TRUE(Near(Pixel(30, 12), Rgb(0.75f, 0.75f, 0.77f))) << "pressed face";
  Up(kKeyEnter);
}

// Random keys, clicks, drags, wheel notches and window resizes over a
// screen of every widget of this family, sliders and scrolling frames
// included. Nothing may crash or leave a slider outside its range;
// QUORVEX_SEED repeats a failing run.
TEST_F(WidgetTest, RandomInputOverEveryWidget) {
  // The asserts print the seed of this run, so a failing run can be repeated.
  const unsigned seed = RandomRunSeed("widget random input");
  std::mt19937 rng(seed);
  // Draws an integer from 0 to n - 1.
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };

  ButtonWidget* ok = new ButtonWidget("OK", gGuiTextStyle, gButtonView);
  ok->AddHotKey(kA);
  window()->AddFrame(ok, 0.05f, 0.05f, 0, 0, 0);
  ButtonWidget* any = new ButtonWidget("Any", gGuiTextStyle, gButtonView);
  any->AddHotKey(kAnyKey);
  window()->AddFrame(new WindowFrame(any, "Window", gWindowView), 0.3f, 0.05f, 0, 0, 0);
  SliderFrame* slider = new SliderFrame(SliderFrame::kHorizontal, 10, 50, 20, gSliderView);
  slider->AddPageBackKey(kGuiKeyPageUp);
  slider->AddPageForwardKey(kGuiKeyPageDown);
  window()->AddFrame(new FocusFrame(new MaxWidthFrame(slider, 0.4f)), 0.05f, 0.3f, 0, 0, 0);
  // A vertical slider with all sizes zero tests the empty range, where the tab can only be at 0.
  SliderFrame* empty = new SliderFrame(SliderFrame::kVertical, 0, 0, 0, gSliderView);
  window()->AddFrame(new FocusFrame(new MaxHeightFrame(empty, 0.3f)), 0.9f, 0.3f, 0, 0, 0);
  // The 700 x 900 cell is larger than the scrolling frame, which is 0.4 of the window, so the
  // column must scroll.
  ColFrame* column = new ColFrame(3, 0, 0);
  column->SetCell(0, new TestFrame(700, 900), CellSize(), CellSize());
  column->SetCell(1, new ButtonWidget("Far", gGuiTextStyle, gButtonView), CellSize(), CellSize());
  column->SetCell(
      2, new InputBoxFrame(new SolidBoxFrame(nullptr, kRed, true, kBlue), gInputBoxView),
      CellSize(), CellSize());
  ScrollingFrame* scroll = new ScrollingFrame(column, gSliderView);
  window()->AddFrame(new RecSizeFrame(scroll, 0.4f, 0.4f), 0.5f, 0.5f, 0, 0, 0);
  window()->AddFrame(new HollowBoxFrame(new ArrowFrame(ArrowFrame::kDown, gArrowView), kGreen),
                     0.05f, 0.6f, 0, 0, 0);

  const OrboKey keys[] = {kKeyTab,  kKeyEnter,      kKeyEscape,      kKeyUp,       kKeyDown,
                          kKeyLeft, kKeyRight,      OrboKey(194, -1), OrboKey(195, -1), kA,
                          kX,       kKeyLeftShift, kKeyMouseLeftButton, kKeyMouseRightButton};
  // down remembers each key's state, so toggling sends alternating presses and releases and every
  // held key can be released at the end.
  std::vector<bool> down(sizeof(keys) / sizeof(keys[0]), false);
  const int kSteps = 700;
  for (int step = 0; step < kSteps; step++) {
    // Keys get two of the six choices, a third of all steps.
    switch (pick(6)) {
      case 0:
      case 1: {
        int k = pick((int)down.size());
        down[k] = !down[k];
        OsScripted::Key(keys[k], down[k]);
        break;
      }
      case 2:
        // The cursor ranges from -40 to 1059 across and -30 to 789 down, so it can leave the
        // window on every side.
        OsScripted::Cursor(pick(1100) - 40, pick(820) - 30);
        break;
      case 3:
        // Relative motion of -20 to 20 pixels on each axis.
        OsScripted::Motion(pick(41) - 20, pick(41) - 20);
        break;
      case 4:
        OsScripted::Wheel(pick(2) ? 1.0f : -1.0f);
        break;
      case 5:
        // One in eight of these steps resizes the window to 200 to 1024 wide by 150 to 768 high.
        if (pick(8) == 0) OsScripted::SetWindowSize(200 + pick(825), 150 + pick(619));
        break;
    }
    // A third of the frames are long, 1 to 600 ms, which is enough to reach key repeats. The rest
    // last 10 to 29 ms.
    Frame(pick(3) == 0 ? 1 + pick(600) : 10 + pick(20));
    for (const SliderFrame* s : {slider, empty}) {
      // The tab must stay between 0 and the total minus the tab size, clamped at 0 for the empty
      // slider.
      int max = std::max(s->GetTotalSize() - s->GetTabSize(), 0);
      ASSERT_GE(s->GetTabPosition(), 0) << "seed " << seed << " step " << step;
      ASSERT_LE(s->GetTabPosition(), max) << "seed " << seed << " step " << step;
    }
    const UnfocusableScrollingFrame* inner = scroll->GetScrollingFrame();
    // The column must always sit at the inner frame's corner minus its scroll offsets, on both
    // axes.
    ASSERT_EQ(column->GetX(), inner->GetX() - inner->GetHorzPosition()) << "seed " << seed;
    ASSERT_EQ(column->GetY(), inner->GetY() - inner->GetVertPosition()) << "seed " << seed;
  }
  // Releases every key still held so the end state is clean.
  for (size_t k = 0; k < down.size(); k++)
    if (down[k]) OsScripted::Key(keys[k], false);
  // Restores the window size for the following tests.
  OsScripted::SetWindowSize(kWidth, kHeight);
  Frame();
  EXPECT_EQ(window()->GetWidth(), kWidth);
}

}  // namespace
