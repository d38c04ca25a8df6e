// Menus: grid geometry, moving and paging the selection, the mouse,
// type-ahead, the item kinds and their confirmation, empty menus, the
// checks on misuse, and the default look; through scripted input (keyboard,
// mouse and joystick) in a real window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboMenu.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "tests/support/GuiWindow.h"
#include "tests/support/TestFrame.h"

namespace {

// An item that only shows a fixed-size frame, optionally returning an action
// from its next key event.
class PlainItem : public GuiMenuItem {
 public:
  // The default size of 60 by 20 is what the grid test's 62 by 22 cells are built on.
  PlainItem(const std::string& label, int width = 60, int height = 20)
      : GuiMenuItem(new TestFrame(width, height, label), label) {}
  // An armed next_action_ is handed out on the next press or double press and then reset to
  // Nothing, so each armed action fires once. Releases never fire it, and the method returns false
  // for every event.
  bool OnKeyEvent(bool, bool, const KeyEvent& event, Action* action) override {
    bool is_press = event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress;
    if (is_press && next_action_ != Nothing) {
      *action = next_action_;
      next_action_ = Nothing;
    }
    return false;
  }
  Action next_action_ = Nothing;
};

class MenuTest : public GuiWindowTest {
 protected:
  // A menu in a focus frame at the top left of the window, or inside a
  // viewport of at most max_height pixels.
  MenuFrame* Show(MenuFrame* menu, float max_height = kSizeLimitNone) {
    OrboFrame* content = menu;
    // The MaxHeightFrame is wrapped around the menu only when a limit is given, so only the paging
    // test has a scrolling viewport.
    if (max_height != kSizeLimitNone) content = new MaxHeightFrame(menu, max_height);
    window()->AddFrame(new FocusFrame(content), 0, 0, 0, 0, 0);
    // One frame runs so the layout exists before a test reads positions or the selection.
    Frame();
    return menu;
  }
  MenuFrame* PlainMenu(int count, int per_line, bool row_major,
                       int mouse_mode = MenuFrame::kMouseHoverSelects) {
    MenuFrame* menu = new MenuFrame(per_line, row_major, gMenuView, mouse_mode);
    for (int i = 0; i < count; i++) menu->AddItem(new PlainItem("item" + std::to_string(i)));
    return menu;
  }
  // The window centre of an item's cell.
  static void ItemCentre(MenuFrame* menu, int item, int* x, int* y) {
    int x1, y1, x2, y2;
    // GetItemCoords gives coordinates inside the menu, so the menu's position is added. The
    // integer halving rounds down, so a cell from 0 to 61 has its centre at 31.
    menu->GetDummyMenu()->GetItemCoords(item, &x1, &y1, &x2, &y2);
    *x = menu->GetX() + (x1 + x2) / 2;
    *y = menu->GetY() + (y1 + y2) / 2;
  }
};

TEST_F(MenuTest, ItemsLieInAGridByTheirOrder) {
  // Each case lists the item count, the items per line and the order, then the expected grid size,
  // then one probe item with its column and row. For example, 5 items at 3 per line in row-major
  // order make 3 columns by 2 rows, with item 4 at column 1, row 1. In column-major order the
  // lines are columns of 3, so the grid is 2 columns by 3 rows and item 4 is again at (1, 1).
  const struct {
    int count, per_line;
    bool row_major;
    int cols, rows;
    int item, col, row;
  } cases[] = {
      {5, 3, true, 3, 2, 4, 1, 1},  {5, 3, false, 2, 3, 4, 1, 1},
      {5, 1, true, 1, 5, 3, 0, 3},  {2, 4, true, 4, 1, 1, 1, 0},
      {0, 3, true, 3, 0, -1, 0, 0}, {3, 0, true, 1, 3, 2, 0, 2},  // at least one item per line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.per_line << " per line");
    MenuFrame* menu = Show(PlainMenu(c.count, c.per_line, c.row_major));
    DummyMenuFrame* dummy = menu->GetDummyMenu();
    EXPECT_EQ(dummy->GetNumCols(), c.cols);
    EXPECT_EQ(dummy->GetNumRows(), c.rows);
    // The empty-menu case has no item to probe (item -1), so only its size of 0 by 0 is checked.
    if (c.item >= 0) {
      EXPECT_EQ(dummy->GetItemCol(c.item), c.col);
      EXPECT_EQ(dummy->GetItemRow(c.item), c.row);
      EXPECT_EQ(dummy->GetItemAt(c.col, c.row), c.item);
      // Cells are the largest item plus the view's padding of 1; items sit inside.
      EXPECT_EQ(dummy->GetCellWidth(), 62);
      EXPECT_EQ(dummy->GetCellHeight(), 22);
      EXPECT_EQ(menu->GetWidth(), 62 * c.cols);
      EXPECT_EQ(menu->GetHeight(), 22 * c.rows);
      OrboFrame* frame = dummy->GetItem(c.item);
      // Each item sits one padding pixel inside its cell. In the 5 by 3 row-major case, item 4 is
      // at column 1, so its x is the menu's x plus 1 plus 62.
      EXPECT_EQ(frame->GetX(), menu->GetX() + 1 + 62 * c.col);
      EXPECT_EQ(frame->GetY(), menu->GetY() + 1 + 22 * c.row);
    } else {
      EXPECT_EQ(menu->GetWidth(), 0);
      EXPECT_EQ(menu->GetHeight(), 0);
    }
    // A column just past the last one has no item, and GetItemAt reports that as -1.
    EXPECT_EQ(dummy->GetItemAt(c.cols, 0), -1);
    // Removing the menu lets each case start in an empty window.
    window()->ClearFrames();
  }
}

TEST_F(MenuTest, ArrowKeysMoveTheSelectionAndStopAtTheEnds) {
  MenuFrame* menu = Show(PlainMenu(5, 3, true));
  // The trace starts at item 0 in a grid of 3 columns by 2 rows holding 5 items. Right goes to 1
  // and Down to 4. Down then stays, since there is no third row, and Right stays, since item 5
  // does not exist. Left goes to 3, Up goes to 0, and later moves stay put.
  const struct {
    OrboKey key;
    int selection;
  } steps[] = {{kKeyRight, 1}, {kKeyDown, 4}, {kKeyDown, 4}, {kKeyRight, 4},
               {kKeyLeft, 3},  {kKeyUp, 0},   {kKeyUp, 0},   {kKeyLeft, 0}};
  for (const auto& step : steps) {
    Tap(step.key);
    EXPECT_EQ(menu->GetSelection(), step.selection) << step.key.GetName();
  }
  // At an end the move reports that it could not move.
  EXPECT_FALSE(menu->SelectUp(false));
  EXPECT_FALSE(menu->SelectLeft(false));
  menu->SetSelection(4);
  EXPECT_FALSE(menu->SelectDown(false));
  EXPECT_FALSE(menu->SelectRight(false));
  // Item 3 is already in the last row, yet Down still moves from it: it lands on the last item, 4.
  // The move only reports failure when the selection is the last item itself.
  menu->SetSelection(3);
  EXPECT_TRUE(menu->SelectDown(false)) << "not at the last item yet";
  EXPECT_EQ(menu->GetSelection(), 4) << "clamped to the last item";
}

TEST_F(MenuTest, PagingJumpsToTheEdgeOfTheViewThenByAView) {
  // 30 items of 22 pixel cells in a viewport of a fifth of the window height.
  MenuFrame* menu = Show(PlainMenu(30, 1, true), 0.2f);
  // view is the viewport height in pixels. (view - 1) / 22 is the row that holds the view's last
  // pixel: with view = 120, pixel 119 lies in row 5, so the first PageDown from 0 goes to item 5.
  int view = int(kHeight * 0.2f);
  Tap(kKeyPageDown);
  EXPECT_EQ(menu->GetSelection(), (view - 1) / 22) << "the last row the view reaches";
  // The frames give the viewport time to follow the selection before the next PageDown, whose jump
  // depends on what is in view.
  Frames(2);
  int first = menu->GetSelection();
  Tap(kKeyPageDown);
  int after_two = menu->GetSelection();
  EXPECT_GT(after_two, first);
  // The extra row in the bound allows for a row the view shows only in part.
  EXPECT_LE(after_two, first + view / 22 + 1) << "at most a view further";
  Frames(2);
  // Ten pages more than cover 30 items, so the selection must end clamped on item 29, and one more
  // page reports that it could not move.
  for (int i = 0; i < 10; i++) Tap(kKeyPageDown);
  EXPECT_EQ(menu->GetSelection(), 29);
  EXPECT_FALSE(menu->PageDown(false));
  for (int i = 0; i < 10; i++) Tap(kKeyPageUp);
  EXPECT_EQ(menu->GetSelection(), 0);
  EXPECT_FALSE(menu->PageUp(false));
  // The selection stays in view throughout.
  Tap(kKeyPageDown);
  Tap(kKeyPageDown);
  OrboFrame* selected = menu->GetDummyMenu()->GetItem(menu->GetSelection());
  EXPECT_GE(selected->GetY(), selected->GetClipY1());
  EXPECT_LE(selected->GetY() + selected->GetHeight() - 1, selected->GetClipY2());
}

TEST_F(MenuTest, ColumnMajorMenusPageSideways) {
  // 12 items at 2 per line in column-major order make 6 columns of 2. The expected item 10 is the
  // top cell of column 5.
  MenuFrame* menu = Show(PlainMenu(12, 2, false));
  Tap(kKeyPageDown);
  EXPECT_EQ(menu->GetSelection(), 10) << "the leftmost cell of the last column, unclipped";
  Tap(kKeyPageUp);
  EXPECT_EQ(menu->GetSelection(), 0);
}

TEST_F(MenuTest, TheMouseSelectsByHoverAndConfirmsByClick) {
  std::vector<std::string> choices = {"a", "b"};
  int choice = 0;
  MenuFrame* menu = PlainMenu(3, 1, true);
  // The added item is index 3 and cycles between two choices, so a confirmation shows as choice
  // going from 0 to 1.
  menu->AddItem(new StringSelectMenuItem("cycle", choices, 0, &choice, gMenuView));
  Show(menu);
  int x, y;
  ItemCentre(menu, 2, &x, &y);
  MoveMouse(x, y);
  Frames(2);
  EXPECT_EQ(menu->GetSelection(), 2);
  // Hovering selects the item under the pointer before a click arrives, so
  // one click confirms it.
  ItemCentre(menu, 3, &x, &y);
  Click(x, y);
  EXPECT_EQ(menu->GetSelection(), 3);
  // The click confirms the select item, which only steps its value and leaves the menu
  // unconfirmed, as the next line expects.
  EXPECT_EQ(choice, 1) << "confirmed by the click";
  EXPECT_FALSE(menu->IsConfirmed());
  Frames(15);

  // Clicks only: hovering does nothing.
  menu->SetMouseMode(MenuFrame::kMouseClicksOnly);
  ItemCentre(menu, 0, &x, &y);
  MoveMouse(x, y);
  Frames(2);
  EXPECT_EQ(menu->GetSelection(), 3);
  Click(x, y);
  EXPECT_EQ(menu->GetSelection(), 0);
  // Ignored: clicks do nothing either.
  menu->SetMouseMode(MenuFrame::kMouseIgnored);
  ItemCentre(menu, 1, &x, &y);
  Click(x, y);
  EXPECT_EQ(menu->GetSelection(), 0);
}

TEST_F(MenuTest, TypeAheadFindsLabelsByTheirStart) {
  // With the mouse ignored, the pointer cannot move the selection while the test types.
  MenuFrame* menu = new MenuFrame(1, true, gMenuView, MenuFrame::kMouseIgnored);
  for (const char* label : {"Apple", "apricot", "banana", "blueberry", "cherry"})
    menu->AddItem(new PlainItem(label));
  Show(menu);
  // "b" first selects banana (2), then "bl" narrows to blueberry (3).
  Type("bl");
  EXPECT_EQ(menu->GetSelection(), 3);
  EXPECT_EQ(menu->GetTypeAheadText(), "bl");
  Frames(20);  // 300 ms without a key: the text is forgotten
  EXPECT_EQ(menu->GetTypeAheadText(), "");
  Type("ap");
  // "ap" finds "Apple" ahead of "apricot" even though its A is upper case.
  EXPECT_EQ(menu->GetSelection(), 0) << "upper and lower case alike";
  Frames(20);
  Type("apr");
  EXPECT_EQ(menu->GetSelection(), 1);
  Frames(20);
  // A first letter that matches nothing is forgotten at once.
  Type("zc");
  // "z" matches no label and is dropped, so "c" starts a fresh search that picks cherry and leaves
  // the text "c".
  EXPECT_EQ(menu->GetSelection(), 4);
  EXPECT_EQ(menu->GetTypeAheadText(), "c");
}

TEST_F(MenuTest, AStringSelectItemCyclesOnEveryConfirmation) {
  int result = -1;
  MenuFrame* menu = new MenuFrame(1, true, gMenuView);
  // The item writes its start index to result at once, before any key is pressed.
  auto* item = new StringSelectMenuItem("Mode", {"easy", "normal", "hard"}, 0, &result, gMenuView);
  menu->AddItem(item);
  Show(menu);
  EXPECT_EQ(result, 0);
  // Each Enter steps one choice and wraps after the third: 0, 1, 2, 0, 1.
  for (int expected : {1, 2, 0, 1}) {
    Tap(kKeyEnter);
    EXPECT_EQ(result, expected);
    EXPECT_FALSE(menu->IsConfirmed());
  }
  // An index outside the choices starts clamped; no choices cycle nothing.
  int clamped = -1, none = -1;
  // These items are built on the stack only to see what they write when made. Start 9 with two
  // choices writes 1, and no choices write 0 even though 3 was asked for.
  StringSelectMenuItem high("x", {"a", "b"}, 9, &clamped, gMenuView);
  StringSelectMenuItem empty("y", {}, 3, &none, gMenuView);
  EXPECT_EQ(clamped, 1);
  EXPECT_EQ(none, 0);
  // This appends a choice-less item as index 1. Down selects it, and Enter then leaves its result
  // at 0 and the menu unconfirmed.
  menu->AddItem(new StringSelectMenuItem("z", {}, 0, &none, gMenuView));
  Tap(kKeyDown);
  Tap(kKeyEnter);
  EXPECT_EQ(none, 0);
  EXPECT_FALSE(menu->IsConfirmed());
  // These stack items were never added to a menu, so the test deletes their frames itself.
  delete high.GetFrame();
  delete empty.GetFrame();
}

TEST_F(MenuTest, AnIntegerItemEditsInPlace) {
  int result = 0;
  MenuFrame* menu = new MenuFrame(1, true, gMenuView);
  // The value starts at 3, and the editor keeps it between 0 and 99.
  auto* item = new IntegerPromptMenuItem("Lives", 3, 0, 99, &result, gMenuView);
  menu->AddItem(item);
  Show(menu);
  EXPECT_EQ(result, 3);
  // Unlike the select item, Enter here opens a prompt and leaves the menu confirmed while the
  // prompt is editing.
  Tap(kKeyEnter);
  ASSERT_TRUE(menu->IsConfirmed());
  ASSERT_NE(item->GetPrompt(), nullptr);
  // The prompt starts holding "3" with the cursor after it and no selection, so typing appends to
  // the value.
  EXPECT_EQ(item->GetPrompt()->GetCursorPos(), 1) << "the cursor at the end";
  EXPECT_EQ(item->GetPrompt()->GetSelectionEnd(), item->GetPrompt()->GetSelectionStart());
  Type("7");
  EXPECT_EQ(item->GetPrompt()->GetText(), "37");
  Tap(kKeyDown);  // keys go to the editor, not the menu
  EXPECT_TRUE(menu->IsConfirmed());
  Tap(kKeyEscape);
  EXPECT_FALSE(menu->IsConfirmed());
  EXPECT_EQ(result, 3) << "Escape keeps the old value";
  EXPECT_EQ(item->GetPrompt(), nullptr);
  Tap(kKeyEnter);
  // Thirty nines are far beyond the range of int, yet committing them stores the maximum, 99.
  Type(std::string(30, '9'));
  Tap(kKeyPadEnter);
  EXPECT_EQ(result, 99) << "thirty digits stay in range";
  EXPECT_EQ(item->GetValue(), 99);
  Tap(kKeyEnter);
  // Two backspaces erase "99", and committing the empty text stores 0.
  Tap(kKeyBackspace);
  Tap(kKeyBackspace);
  Tap(kKeyEnter);
  EXPECT_EQ(result, 0) << "an emptied editor reads 0";
}

TEST_F(MenuTest, AStringItemEditsInPlace) {
  std::string result;
  MenuFrame* menu = new MenuFrame(1, true, gMenuView);
  // The text starts as "ann" and may hold at most 5 characters.
  auto* item = new StringPromptMenuItem("Name", "ann", 5, &result, gMenuView);
  menu->AddItem(item);
  Show(menu);
  EXPECT_EQ(result, "ann");
  Tap(kKeyEnter);
  // Only "ab" of the typed text fits after "ann" before the limit of 5 is reached.
  Type("abcdef");
  Tap(kKeyEnter);
  EXPECT_EQ(result, "annab") << "cut at the length limit";
  Tap(kKeyEnter);
  Type("x");
  Tap(kKeyEscape);
  EXPECT_EQ(result, "annab");
}

TEST_F(MenuTest, AKeyItemTakesTheNextKeyFromAnyDevice) {
  OrboKey result = kNoKey;
  MenuFrame* menu = new MenuFrame(1, true, gMenuView, MenuFrame::kMouseIgnored);
  // The key starts as space; Escape cancels and Backspace clears.
  auto* item = new KeyPromptMenuItem("Jump", OrboKey(' ', kDeviceKeyboard), kKeyEscape,
                                     kKeyBackspace, &result, gMenuView);
  menu->AddItem(item);
  Show(menu);
  EXPECT_EQ(result, OrboKey(' ', kDeviceKeyboard));
  Tap(kKeyEnter);
  ASSERT_TRUE(menu->IsConfirmed());
  // Any key other than the cancel and clear keys is stored, and it ends the confirmation at once.
  Tap(OrboKey('k', kDeviceKeyboard));
  EXPECT_FALSE(menu->IsConfirmed());
  EXPECT_EQ(result, OrboKey('k', kDeviceKeyboard));
  Tap(kKeyEnter);
  Tap(kKeyEscape);
  EXPECT_EQ(result, OrboKey('k', kDeviceKeyboard)) << "the cancel key keeps it";
  Tap(kKeyEnter);
  Tap(kKeyBackspace);
  EXPECT_EQ(result, kNoKey) << "the clear key clears it";
  Tap(kKeyEnter);
  // The pointer is moved first, so the right button press comes from the mouse.
  MoveMouse(700, 500);
  Tap(kKeyMouseRightButton);
  EXPECT_EQ(result, kKeyMouseRightButton);
  int joystick = Joystick();
  ASSERT_GT(input()->GetNumJoysticks(), joystick);
  Tap(kKeyEnter);
  // The press and the release each get their own frame before the result is read.
  OsScripted::JoystickButton(joystick, 3, true);
  Frame();
  OsScripted::JoystickButton(joystick, 3, false);
  Frame();
  EXPECT_EQ(result, OrboKey(30, joystick));
  EXPECT_EQ(item->GetKey(), result);
}

TEST_F(MenuTest, JoystickAndKeyboardReachTheMenuThroughTheGuiKeys) {
  // The end of the test calls this again with the third flag false, so later tests get the setting
  // back.
  Input::ConfigureGuiKeys(true, true, true);
  std::vector<std::string> choices = {"off", "on"};
  int choice = 0;
  MenuFrame* menu = PlainMenu(2, 1, true, MenuFrame::kMouseIgnored);
  menu->AddItem(new StringSelectMenuItem("sound", choices, 0, &choice, gMenuView));
  Show(menu);
  int joystick = Joystick();
  for (int i = 0; i < 2; i++) {
    // Each pass pushes the stick to 0 on axis 1 and then recentres it to 128. The two passes move
    // the selection from 0 to 2.
    OsScripted::JoystickAxis(joystick, 1, 0);  // the stick down
    Frame();
    OsScripted::JoystickAxis(joystick, 1, 128);
    Frame();
  }
  EXPECT_EQ(menu->GetSelection(), 2);
  OsScripted::JoystickButton(joystick, 1, true);  // button #1 confirms
  Frame();
  OsScripted::JoystickButton(joystick, 1, false);
  Frame();
  EXPECT_EQ(choice, 1);
  Tap(kKeyPad8);  // the key pad's up
  EXPECT_EQ(menu->GetSelection(), 1);
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(MenuTest, AnEmptyMenuSelectsNothingAndDividesByNothing) {
  // The menu has 3 items per line and no items at all.
  MenuFrame* menu = Show(new MenuFrame(3, true, gMenuView));
  for (OrboKey key : {kKeyDown, kKeyUp, kKeyLeft, kKeyRight, kKeyPageDown, kKeyPageUp, kKeyEnter,
                      OrboKey('a', kDeviceKeyboard)})
    Tap(key);
  MoveMouse(menu->GetX(), menu->GetY());
  Click(menu->GetX(), menu->GetY());
  // With no items, the selection still reads 0, and nothing has confirmed.
  EXPECT_EQ(menu->GetSelection(), 0);
  EXPECT_FALSE(menu->IsConfirmed());
  // Member pointers run all eight moves through one check; every one must report that it could not
  // move.
  for (auto move : {&MenuFrame::SelectUp, &MenuFrame::SelectDown, &MenuFrame::SelectLeft,
                    &MenuFrame::SelectRight, &MenuFrame::PageUp, &MenuFrame::PageDown,
                    &MenuFrame::PageLeft, &MenuFrame::PageRight})
    EXPECT_FALSE((menu->*move)(true));
  // Filling and emptying it again keeps the selection on an item.
  menu->AddItem(new PlainItem("a"));
  menu->AddItem(new PlainItem("b"));
  menu->SetSelection(1);
  // The selection had been 1; after Clear and one new item it reads 0, a valid index again.
  menu->Clear();
  menu->AddItem(new PlainItem("c"));
  EXPECT_EQ(menu->GetSelection(), 0);
  // RemoveItem on the only item leaves the menu empty, and the next frame lays out zero items.
  menu->RemoveItem(0);
  EXPECT_EQ(menu->GetNumItems(), 0);
  Frame();
}

TEST_F(MenuTest, ItemsActThroughTheirActionsAfterThePass) {
  MenuFrame* menu = PlainMenu(3, 1, true, MenuFrame::kMouseIgnored);
  Show(menu);
  auto* third = static_cast<PlainItem*>(menu->GetItem(2));
  // No label here starts with 'q', so the key cannot move the selection by type-ahead; only the
  // armed action can.
  third->next_action_ = GuiMenuItem::SelectAndConfirm;
  Tap(OrboKey('q', kDeviceKeyboard));
  EXPECT_EQ(menu->GetSelection(), 2);
  // The action takes effect after the key pass: item 2 becomes selected and confirmed, although
  // item 0 held the selection.
  EXPECT_TRUE(menu->IsConfirmed());
  third->next_action_ = GuiMenuItem::Unconfirm;
  Tap(OrboKey('q', kDeviceKeyboard));
  EXPECT_FALSE(menu->IsConfirmed());
  static_cast<PlainItem*>(menu->GetItem(0))->next_action_ = GuiMenuItem::SelectAndPing;
  Tap(OrboKey('q', kDeviceKeyboard));
  EXPECT_EQ(menu->GetSelection(), 0);
  // Swapping the border style keeps the items and their order.
  menu->SetBorderStyle(
      new MenuFrame::BasicItemBorderFactory(2, 0.01f, MenuFrame::BasicItemBorderFactory::kAtLeast,
                                            MenuFrame::BasicItemBorderFactory::kExact));
  Frame();
  EXPECT_EQ(menu->GetNumItems(), 3);
  // After the border change, the cell must hold at least the 60-pixel item plus 2 on each side
  // plus 2, which is 66.
  EXPECT_GE(menu->GetDummyMenu()->GetCellWidth(), 60 + 2 * 2 + 2);
}

// Misuse of a menu is an invariant failure reported under the widget source.
TEST_F(MenuTest, MisuseFailsItsCheck) {
  // The threadsafe style runs each death statement in a freshly started copy of the test binary,
  // not in a fork of the process holding the live window.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto message = [](const std::string& condition) {
    std::string escaped;
    for (char c : condition) {
      // Regex special characters are escaped so the condition matches literally; for example,
      // "GetNumItems()" becomes "GetNumItems\(\)".
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
      escaped += c;
    }
    return "Assertion failed on line #[0-9]+ of file Orbo/OrboFrameWidgets.cpp:\n\n" + escaped +
           "\\.";
  };
  auto exits = ::testing::ExitedWithCode(255);
  // Inserting at index 1 in an empty menu breaks the rule that the index is at most the item
  // count.
  EXPECT_EXIT(DummyMenuFrame(1, true, 0, 0, gMenuView).AddItem(new TestFrame, 1), exits,
              message("index >= 0 && index <= GetNumItems()"));
  EXPECT_EXIT(DummyMenuFrame(1, true, 0, 0, gMenuView).RemoveItemNoDelete(0), exits,
              message("index >= 0 && index < GetNumItems()"));
  EXPECT_EXIT(DummyMenuFrame(1, true, 0, 0, gMenuView).SetItem(-1, new TestFrame), exits,
              message("item >= 0 && item < GetNumItems()"));
  // An empty menu cannot be confirmed.
  EXPECT_EXIT(MenuFrame(1, true, gMenuView).Confirm(true), exits, message("GetNumItems() > 0"));
  // The selection cannot change while the menu is confirmed.
  EXPECT_EXIT(
      {
        MenuFrame* menu = Show(PlainMenu(2, 1, true));
        menu->Confirm(true);
        menu->SetSelection(1);
      },
      exits, message("!IsConfirmed()"));
  // The confirmed and selected item cannot be removed.
  EXPECT_EXIT(
      {
        MenuFrame* menu = Show(PlainMenu(2, 1, true));
        menu->Confirm(true);
        menu->RemoveItem(0);
      },
      exits, message("!is_confirmed_ || GetSelection() != index"));
  // A Select action from an item fails while the menu is confirmed.
  EXPECT_EXIT(
      {
        MenuFrame* menu = Show(PlainMenu(2, 1, true));
        menu->Confirm(true);
        static_cast<PlainItem*>(menu->GetItem(1))->next_action_ = GuiMenuItem::Select;
        Tap(OrboKey('q', kDeviceKeyboard));
      },
      exits, message("!is_confirmed_"));
  // Unconfirm must come from the selected item of a confirmed menu; here the menu is not
  // confirmed.
  EXPECT_EXIT(
      {
        MenuFrame* menu = Show(PlainMenu(2, 1, true));
        static_cast<PlainItem*>(menu->GetItem(1))->next_action_ = GuiMenuItem::Unconfirm;
        Tap(OrboKey('q', kDeviceKeyboard));
      },
      exits, message("is_confirmed_ && GetSelection() == item"));
  // An action made from a plain integer hits the check whose condition is the literal false.
  EXPECT_EXIT(
      {
        MenuFrame* menu = Show(PlainMenu(2, 1, true));
        static_cast<PlainItem*>(menu->GetItem(0))->next_action_ = GuiMenuItem::Action(7);
        Tap(OrboKey('q', kDeviceKeyboard));
      },
      exits, message("false"));
  // The menu was never put in a window's focus frame, so confirming it fails the focus check.
  EXPECT_EXIT(
      {
        MenuFrame menu(1, true, gMenuView);
        menu.AddItem(new PlainItem("a"));
        menu.Confirm(true);
      },
      exits, message("GetWindow()->GetFocusFrame() == GetFocusFrame()"));
}

// The default view fills the selected cell and draws the items over it.
TEST_F(MenuTest, DrawsTheSelectionUnderTheItems) {
  int choice = 0;
  MenuFrame* menu = new MenuFrame(1, true, gMenuView, MenuFrame::kMouseIgnored);
  menu->AddItem(new StringSelectMenuItem("Colour", {"red", "green"}, 0, &choice, gMenuView));
  // Both items write the same variable; only their drawing is checked here.
  menu->AddItem(new StringSelectMenuItem("Shape", {"round", "square"}, 0, &choice, gMenuView));
  window()->AddFrame(new FocusFrame(menu), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  Frame();
  // The white clear makes any background left undrawn easy to tell from the selection colour and
  // the text. Black is restored afterwards for later frames.
  glClearColor(1, 1, 1, 1);
  RenderWindow();
  glClearColor(0, 0, 0, 1);
  // This counts the pixels in an inclusive window rectangle that pass is_colour. GL rows count
  // from the bottom, so the rectangle's bottom edge y2 becomes GL row height - 1 - y2.
  auto count = [](int x1, int y1, int x2, int y2, auto is_colour) {
    std::vector<unsigned char> p(size_t(x2 - x1 + 1) * (y2 - y1 + 1) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x1, window()->GetHeight() - 1 - y2, x2 - x1 + 1, y2 - y1 + 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p.data());
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += is_colour(p[i], p[i + 1], p[i + 2]);
    return n;
  };
  // A tolerance of 1 per channel allows for rounding in the blend.
  auto selection = [](int r, int g, int b) {
    return abs(r - 140) <= 1 && abs(g - 140) <= 1 && abs(b - 230) <= 1;
  };
  auto dark = [](int r, int g, int b) { return r < 60 && g < 60 && b < 140; };
  int x1, y1, x2, y2;
  menu->GetDummyMenu()->GetItemCoords(0, &x1, &y1, &x2, &y2);
  int ox = menu->GetX(), oy = menu->GetY();
  // More than a third of the selected cell must show the selection colour, with over ten dark
  // pixels of text drawn on top. The second cell must show no selection colour at all.
  EXPECT_GT(count(ox + x1, oy + y1, ox + x2, oy + y2, selection), (x2 - x1) * (y2 - y1) / 3);
  EXPECT_GT(count(ox + x1, oy + y1, ox + x2, oy + y2, dark), 10) << "the label and the value";
  menu->GetDummyMenu()->GetItemCoords(1, &x1, &y1, &x2, &y2);
  EXPECT_EQ(count(ox + x1, oy + y1, ox + x2, oy + y2, selection), 0);
  EXPECT_GT(count(ox + x1, oy + y1, ox + x2, oy + y2, dark), 10);
}

}  // namespace
