// Menus (see OrboMenu.h).
//
// The menu never lets an item change the item list or the selection while
// it is asking the items: every pass records the actions the items return and
// carries them out afterwards (AskItems, HandleActions). An empty menu has
// no selection to act on: moves report no movement, paging and pointing
// divide by no cell size, and the confirm key does nothing.
#include "Orbo/OrboMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "Orbo/AssertSites.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboWindow.h"

namespace {

// Menu checks are reported under the widget library's source name, like the
// checks of the other widgets.
#define MENU_ASSERT_TEXT(cond, text) ASSERT_AT(cond, assert_site::kWidgetsFile, __LINE__, text)
// Reports a failed condition with the condition's own source text as the message.
#define MENU_ASSERT(cond) MENU_ASSERT_TEXT(cond, #cond)

// How long typed characters keep extending the type-ahead prefix, in the units of the dt that
// Think subtracts. Each match or extension restarts the count.
const int kTypeAheadMs = 300;

// Rounds a positive quotient up: 7 items at 2 per line give (7+2-1)/2 = 4 lines. The divisor is
// always items_per_line_, which the constructor clamps to at least 1.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Returns the input of the frame's window, or the global input when the frame has no window.
// OnKeyEvent treats a null result as having no input.
Input* InputOf(const OrboFrame* frame) {
  return frame->GetWindow() ? frame->GetWindow()->GetInput() : input();
}

// A label and a value side by side, as every item kind shows itself.
OrboFrame* MakeItemRow(const std::string& label, OrboFrame* value, const MenuView* view) {
  RowFrame* row = new RowFrame(2, 0.5f, 0.5f);
  // The label always uses the menu's text style, while values use the prompt style, so labels and
  // values can look different.
  row->SetCell(0, new TextFrame(label, view->GetTextStyle()), CellSize::Default, CellSize::Default);
  row->SetCell(1, value, CellSize::Default, CellSize::Default);
  return row;
}

// Every item kind draws its value cell in the text prompt view's style, whether or not the editor
// is open, so a value looks the same before and after editing.
const GuiTextStyle& PromptStyle(const MenuView* view) {
  return view->GetTextPromptView()->GetTextStyle();
}

// Compares byte by byte through tolower. The casts to unsigned char keep bytes above 127 valid
// arguments. An empty prefix matches every text.
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i])) return false;
  return true;
}

// Returns the event's first key, or kNoKey for an event with no keys, so callers can compare or
// name it without checking.
OrboKey FirstKey(const KeyEvent& event) { return event.keys.empty() ? kNoKey : event.keys[0]; }

// The value cell of a text prompt item: the open editor (cursor at the end
// when it gains the focus, no wider than the menu recommends), or the value
// as text when prompt is null.
OrboFrame* PromptValueFrame(BaseTextPromptFrame* prompt, const std::string& shown,
                            const MenuView* view) {
  if (!prompt) return new TextFrame(shown, PromptStyle(view));
  prompt->SetFocusGainBehavior(BaseTextPromptFrame::kCursorToEnd);
  return new MaxWidthFrame(prompt, kSizeLimitRec);
}

// What a key event does to a text prompt item's open editor: nothing (the
// editor takes it), close it keeping the typed value (Enter), or close it
// keeping the old one (Escape).
enum class PromptClose { kNone, kKeep, kDiscard };

// Only a press is considered, and only for the selected, confirmed item whose editor is open.
// Every other case leaves the event to the editor. Enter or keypad Enter keeps the value and
// Escape discards it, judged by the event's first key alone.
PromptClose PromptCloseOf(bool is_selected, bool is_confirmed, bool is_open,
                          const KeyEvent& event) {
  if (!is_selected || !is_confirmed || !is_open || !event.IsPress()) return PromptClose::kNone;
  OrboKey k = FirstKey(event);
  if (k == kKeyEnter || k == kKeyPadEnter) return PromptClose::kKeep;
  return k == kKeyEscape ? PromptClose::kDiscard : PromptClose::kNone;
}

}  // namespace

// ------------------------------------------------------------ DummyMenuFrame

DummyMenuFrame::ItemPing::ItemPing(DummyMenuFrame* menu, int item, bool is_centered)
    : Ping(menu, is_centered), item_(item) {}

// Asks the menu for the item's whole cell when the ping runs, not when it was made, so the ping
// uses the cell size of the latest layout.
void DummyMenuFrame::ItemPing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  static_cast<DummyMenuFrame*>(GetFrame())->GetItemCoords(item_, x1, y1, x2, y2);
}

// items_per_line is clamped to at least 1, so the column and row arithmetic never divides by zero.
// Padding and cell sizes stay 0 until the first RecomputeSize.
DummyMenuFrame::DummyMenuFrame(int items_per_line, bool is_row_major, float horz_justify,
                               float vert_justify, const MenuView* view)
    : items_per_line_(std::max(items_per_line, 1)),
      selection_(0),
      is_row_major_(is_row_major),
      horz_justify_(horz_justify),
      vert_justify_(vert_justify),
      left_(0),
      top_(0),
      right_(0),
      bottom_(0),
      cell_width_(0),
      cell_height_(0),
      view_(view) {}

// Inserts at index and shifts later items up; index may equal the count, which appends. The
// selection keeps its index, so an insert at or before it changes which item it names.
int DummyMenuFrame::AddItem(OrboFrame* frame, int index) {
  MENU_ASSERT(index >= 0 && index <= GetNumItems());
  item_ids_.insert(item_ids_.begin() + index, AddChild(frame));
  // A selection left past the end by Clear names an item again.
  SetSelection(selection_);
  return index;
}

// The caller owns the returned frame. The selection is clamped again for the shorter list:
// removing the last item while it is selected moves the selection up by one.
OrboFrame* DummyMenuFrame::RemoveItemNoDelete(int index) {
  MENU_ASSERT(index >= 0 && index < GetNumItems());
  ListId id = item_ids_[index];
  item_ids_.erase(item_ids_.begin() + index);
  OrboFrame* frame = RemoveChildNoDelete(id);
  DirtySize();
  SetSelection(selection_);
  return frame;
}

// Deletes the frame that was replaced.
void DummyMenuFrame::SetItem(int item, OrboFrame* frame) { delete SetItemNoDelete(item, frame); }

// The new frame gets a new child id, stored at the same index, so the item's place and the
// selection are unchanged. The old frame is returned to the caller, who owns it.
OrboFrame* DummyMenuFrame::SetItemNoDelete(int item, OrboFrame* frame) {
  MENU_ASSERT(item >= 0 && item < GetNumItems());
  OrboFrame* old = RemoveChildNoDelete(item_ids_[item]);
  item_ids_[item] = AddChild(frame);
  return old;
}

// Deletes every item frame but leaves selection_ as it was.
void DummyMenuFrame::Clear() {
  ClearChildren();
  item_ids_.clear();
  DirtySize();
}

OrboFrame* DummyMenuFrame::GetItem(int item) const {
  MENU_ASSERT(item >= 0 && item < GetNumItems());
  return GetChild(item_ids_[item]);
}

// Clamps to 0..count-1, using 0 for an empty menu. With 5 items, a request of 9 selects item 4 and
// a request of -2 selects item 0.
void DummyMenuFrame::SetSelection(int selection) {
  selection_ = GetNumItems() == 0 ? 0 : std::max(0, std::min(selection, GetNumItems() - 1));
}

// A row-major menu fills a row before starting the next; a column-major menu fills a column. With
// 7 items at 2 per line, row-major gives 2 columns and 4 rows, column-major 4 columns and 2 rows.
int DummyMenuFrame::GetNumCols() const {
  return is_row_major_ ? items_per_line_ : CeilDiv(GetNumItems(), items_per_line_);
}

int DummyMenuFrame::GetNumRows() const {
  return is_row_major_ ? CeilDiv(GetNumItems(), items_per_line_) : items_per_line_;
}

// Example, item 5 at 2 per line: row-major puts it in column 1 of row 2, column-major in column 2
// of row 1.
int DummyMenuFrame::GetItemCol(int item) const {
  return is_row_major_ ? item % items_per_line_ : item / items_per_line_;
}

int DummyMenuFrame::GetItemRow(int item) const {
  return is_row_major_ ? item / items_per_line_ : item % items_per_line_;
}

// The inverse of GetItemCol and GetItemRow. Returns -1 outside the grid, and also on an empty cell
// of a partly filled last line: with 7 items at 2 per line, row-major, column 1 of row 3 would be
// item 7.
int DummyMenuFrame::GetItemAt(int col, int row) const {
  if (col < 0 || row < 0 || col >= GetNumCols() || row >= GetNumRows()) return -1;
  int item = is_row_major_ ? row * items_per_line_ + col : col * items_per_line_ + row;
  return item < GetNumItems() ? item : -1;
}

// Gives the inclusive corners of the whole cell in the menu's own coordinates, padding included,
// using the cell size of the last RecomputeSize. The item itself sits left_ and top_ inside the
// cell.
void DummyMenuFrame::GetItemCoords(int item, int* x1, int* y1, int* x2, int* y2) const {
  *x1 = GetItemCol(item) * cell_width_;
  *y1 = GetItemRow(item) * cell_height_;
  *x2 = *x1 + cell_width_ - 1;
  *y2 = *y1 + cell_height_ - 1;
}

std::string DummyMenuFrame::GetType() const { return "DummyMenuFrame"; }

// The selected cell is passed to the view in screen coordinates, or as all -1 for an empty menu.
// Only the children that overlap the clip rectangle are passed with it.
void DummyMenuFrame::Render() const {
  int sx1 = -1, sy1 = -1, sx2 = -1, sy2 = -1;
  if (GetNumItems() > 0) {
    GetItemCoords(selection_, &sx1, &sy1, &sx2, &sy2);
    sx1 += GetX(), sx2 += GetX(), sy1 += GetY(), sy2 += GetY();
  }
  List<OrboFrame*> visible;
  // Skips hidden children and any child wholly outside the inclusive clip. A child counts as
  // visible when its right edge passes clip_x1 and its left edge is at most clip_x2, and likewise
  // vertically.
  for (OrboFrame* child : GetChildren()) {
    if (child->IsShown() && child->GetX() + child->GetWidth() > GetClipX1() &&
        child->GetY() + child->GetHeight() > GetClipY1() && child->GetX() <= GetClipX2() &&
        child->GetY() <= GetClipY2())
      visible.push_back(child);
  }
  view_->Render(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1, sx1, sy1, sx2,
                sy2, IsInFocus(), visible);
}

// Places each item at its cell's origin plus the view's left and top padding. Every item gets the
// menu's own clip rectangle.
void DummyMenuFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (int i = 0; i < GetNumItems(); i++) {
    GetChild(item_ids_[i])
        ->SetPosition(x + left_ + GetItemCol(i) * cell_width_,
                      y + top_ + GetItemRow(i) * cell_height_, clip_x1, clip_y1, clip_x2, clip_y2);
  }
}

// The view first sets the padding around each item. Each item is offered an equal share of the
// recommendation minus the padding. Every cell then takes the widest and tallest item plus
// padding, so all cells are the same size. Example: width 200, 2 columns, padding 3 left and 5
// right gives items 100-8 = 92; items 60 and 80 wide make cells 88 wide and the menu 176.
void DummyMenuFrame::RecomputeSize(int rec_width, int rec_height) {
  view_->OnResize(rec_width, rec_height, &left_, &top_, &right_, &bottom_);
  // An empty menu has zero size and zero-sized cells; Page and GetPointedItem test for this before
  // they divide by the cell size.
  if (GetNumItems() == 0) {
    cell_width_ = cell_height_ = 0;
    width_ = height_ = 0;
    return;
  }
  int cols = GetNumCols(), rows = GetNumRows();
  int item_width = rec_width / cols - right_ - left_;
  int item_height = rec_height / rows - bottom_ - top_;
  int max_width = 0, max_height = 0;
  for (ListId id : item_ids_) {
    OrboFrame* item = GetChild(id);
    item->UpdateSize(item_width, item_height);
    max_width = std::max(max_width, item->GetWidth());
    max_height = std::max(max_height, item->GetHeight());
  }
  cell_width_ = max_width + left_ + right_;
  cell_height_ = max_height + top_ + bottom_;
  width_ = cell_width_ * cols;
  height_ = cell_height_ * rows;
}

// --------------------------------------------------------------- GuiMenuItem

GuiMenuItem::GuiMenuItem(OrboFrame* frame, const std::string& label)
    : frame_(frame), label_(label) {}

// The base item ignores every notification and leaves the action as Nothing.
void GuiMenuItem::Think(bool, bool, int, Action*) {}
bool GuiMenuItem::OnKeyEvent(bool, bool, const KeyEvent&, Action*) { return false; }
void GuiMenuItem::OnConfirmationChange(bool, bool, Action*) {}
void GuiMenuItem::OnSelectionChange(bool, Action*) {}

// ----------------------------------------------------------------- MenuFrame

MenuFrame::BasicItemBorderFactory::BasicItemBorderFactory(int pixel_padding, float scaling_padding,
                                                          int horz_mode, int vert_mode)
    : pixel_padding_(pixel_padding),
      scaling_padding_(scaling_padding),
      horz_mode_(horz_mode),
      vert_mode_(vert_mode) {}

// Wraps the holder from the inside out: first the width limit, then the height limit, then fixed
// padding, with scaling padding outermost. Any other mode adds no frame, so with no limits and no
// padding the holder is returned as it is.
OrboFrame* MenuFrame::BasicItemBorderFactory::GetBorderedItem(OrboFrame* holder) const {
  OrboFrame* frame = holder;
  switch (horz_mode_) {
    case kExact:
      frame = new ExactWidthFrame(frame);
      break;
    case kAtLeast:
      frame = new MinWidthFrame(frame, kSizeLimitRec, 0);
      break;
    case kAtMost:
      frame = new MaxWidthFrame(frame, kSizeLimitRec);
      break;
    default:
      break;
  }
  switch (vert_mode_) {
    case kExact:
      frame = new ExactHeightFrame(frame);
      break;
    case kAtLeast:
      frame = new MinHeightFrame(frame, kSizeLimitRec, 0);
      break;
    case kAtMost:
      frame = new MaxHeightFrame(frame, kSizeLimitRec);
      break;
    default:
      break;
  }
  if (pixel_padding_ > 0) frame = new PaddedFrame(frame, pixel_padding_);
  if (scaling_padding_ > 0) frame = new ScalingPaddedFrame(frame, scaling_padding_);
  return frame;
}

// The menu's only child is the DummyMenuFrame, which lays out and draws the items. A null factory
// is replaced by one that adds no border. The last mouse position starts at -1, meaning none is
// recorded yet.
MenuFrame::MenuFrame(int items_per_line, bool is_row_major, const MenuView* view, int mouse_mode,
                     ItemBorderFactory* border_factory)
    : SingleParentFrame(new DummyMenuFrame(items_per_line, is_row_major, 0, 0, view)),
      border_factory_(border_factory
                          ? border_factory
                          : new BasicItemBorderFactory(0, 0, BasicItemBorderFactory::kNone,
                                                       BasicItemBorderFactory::kNone)),
      mouse_mode_(mouse_mode),
      is_confirmed_(false),
      last_mouse_x_(-1),
      last_mouse_y_(-1),
      type_ahead_timer_(0) {}

MenuFrame::~MenuFrame() {
  // The frames go with the child; the items never owned them.
  for (const ItemInfo& info : items_) delete info.item;
  // The factory is owned whether it was passed in or made by the constructor.
  delete border_factory_;
}

DummyMenuFrame* MenuFrame::GetDummyMenu() const { return static_cast<DummyMenuFrame*>(GetChild()); }

GuiMenuItem* MenuFrame::GetItem(int index) const {
  MENU_ASSERT(index >= 0 && index < GetNumItems());
  return items_[index].item;
}

int MenuFrame::GetSelection() const { return GetDummyMenu()->GetSelection(); }

std::string MenuFrame::GetType() const { return "MenuFrame"; }

// Each item's frame goes into its own holder, and the border factory wraps the holder. The holder
// is kept so HandleActions and SetBorderStyle can swap the frame inside without rebuilding the
// border.
int MenuFrame::AddItem(GuiMenuItem* item, int index) {
  EditableSingleParentFrame* holder = new EditableSingleParentFrame(item->GetFrame());
  GetDummyMenu()->AddItem(border_factory_->GetBorderedItem(holder), index);
  items_.insert(items_.begin() + index, ItemInfo{item, holder});
  return index;
}

// The confirmed item cannot be removed. Deleting the bordered frame takes the item's frame with
// it, and the item is deleted after it.
void MenuFrame::RemoveItem(int index) {
  MENU_ASSERT(!is_confirmed_ || GetSelection() != index);
  delete GetDummyMenu()->RemoveItemNoDelete(index);
  delete items_[index].item;
  items_.erase(items_.begin() + index);
}

// Unconfirms first, so the confirmed item hears OnConfirmationChange while it still exists. The
// frames then go with the dummy menu's children, and the items are deleted.
void MenuFrame::Clear() {
  Confirm(false);
  GetDummyMenu()->Clear();
  for (const ItemInfo& info : items_) delete info.item;
  items_.clear();
}

// Takes ownership of the new factory. For each item, its frame is lifted out of the old holder
// before SetItem deletes the old bordered chain; otherwise the frame would be deleted along with
// the old border. The frame is then rewrapped in a new holder.
void MenuFrame::SetBorderStyle(ItemBorderFactory* border_factory) {
  delete border_factory_;
  border_factory_ = border_factory;
  for (int i = 0; i < GetNumItems(); i++) {
    OrboFrame* frame = items_[i].holder->RemoveChildNoDelete();
    items_[i].holder = new EditableSingleParentFrame(frame);
    GetDummyMenu()->SetItem(i, border_factory_->GetBorderedItem(items_[i].holder));
  }
}

// Each item is asked with whether it is the selection as it stood before the pass. Actions are
// only checked during the loop and carried out after it, so no item sees the selection or
// confirmation change mid-pass. The select actions are allowed only while unconfirmed, and
// Unconfirm only from the confirmed, selected item. Any other action stops the program.
template <class Ask>
void MenuFrame::AskItems(Ask ask) {
  std::vector<PendingAction> actions;
  int selection = GetSelection();
  for (int i = 0; i < GetNumItems(); i++) {
    GuiMenuItem::Action action = GuiMenuItem::Nothing;
    ask(items_[i].item, i == selection, &action);
    switch (action) {
      case GuiMenuItem::Nothing:
        continue;
      case GuiMenuItem::Select:
      case GuiMenuItem::SelectAndPing:
      case GuiMenuItem::SelectAndConfirm:
        MENU_ASSERT(!is_confirmed_);
        break;
      case GuiMenuItem::Unconfirm:
        MENU_ASSERT_TEXT(is_confirmed_ && GetSelection() == i,
                         "is_confirmed_ && GetSelection() == item");
        break;
      default:
        MENU_ASSERT(false);
    }
    actions.push_back(PendingAction{i, action});
  }
  HandleActions(actions);
}

// Items replace their frames during notifications, for example through ResetFrame, so each holder
// is first given its item's current frame. The actions then run in item order, and each sees the
// state left by the earlier ones. SetSelection and Confirm here start passes of their own.
void MenuFrame::HandleActions(const std::vector<PendingAction>& actions) {
  for (const ItemInfo& info : items_)
    if (info.holder->GetChild() != info.item->GetFrame())
      info.holder->SetChild(info.item->GetFrame());
  for (const PendingAction& pending : actions) {
    switch (pending.action) {
      case GuiMenuItem::Select:
        SetSelection(pending.item);
        break;
      case GuiMenuItem::SelectAndPing:
        SetSelection(pending.item);
        PingSelection(false);
        break;
      case GuiMenuItem::SelectAndConfirm:
        SetSelection(pending.item);
        Confirm(true);
        break;
      case GuiMenuItem::Unconfirm:
        Confirm(false);
        break;
      default:
        break;
    }
  }
}

// Allowed only while unconfirmed. Every item is told, even when the clamped selection did not
// change.
void MenuFrame::SetSelection(int selection) {
  MENU_ASSERT(!IsConfirmed());
  GetDummyMenu()->SetSelection(selection);
  AskItems([](GuiMenuItem* item, bool is_selected, GuiMenuItem::Action* action) {
    item->OnSelectionChange(is_selected, action);
  });
}

void MenuFrame::SetSelectionAndPing(int selection, bool is_centered) {
  SetSelection(selection);
  PingSelection(is_centered);
}

// An empty menu gets no ping.
void MenuFrame::PingSelection(bool is_centered) {
  if (GetNumItems() == 0) return;
  AddPing(new DummyMenuFrame::ItemPing(GetDummyMenu(), GetSelection(), is_centered));
}

// Does nothing when the state is unchanged. Confirming demands focus for the menu's focus frame
// and requires that the window then has it, so the confirmed item gets the keys. Unconfirming
// forgets the last mouse position: the next key event records a fresh one, and a mouse that has
// not moved does not reselect.
void MenuFrame::Confirm(bool is_confirmed) {
  if (is_confirmed == is_confirmed_) return;
  if (is_confirmed) {
    MENU_ASSERT(GetNumItems() > 0);
    if (GetFocusFrame()) GetFocusFrame()->DemandFocus(false);
    MENU_ASSERT_TEXT(GetWindow() && GetWindow()->GetFocusFrame() == GetFocusFrame(),
                     "GetWindow()->GetFocusFrame() == GetFocusFrame()");
    PingSelection(false);
  } else {
    last_mouse_x_ = last_mouse_y_ = -1;
  }
  // Set before the items are asked, so the actions they return are checked against the new state.
  is_confirmed_ = is_confirmed;
  AskItems([is_confirmed](GuiMenuItem* item, bool is_selected, GuiMenuItem::Action* action) {
    item->OnConfirmationChange(is_selected, is_confirmed, action);
  });
}

// Adds the delta for the menu's order and lets SetSelection clamp the result. Returns true unless
// the selection was already at the end it moved toward. In a row-major menu left and right step
// one index, so they wrap between rows. Moving up from item 1 at 3 per line clamps -2 to 0 and
// returns true.
bool MenuFrame::Move(int delta_row_major, int delta_col_major, bool towards_start, bool ping) {
  int count = GetNumItems();
  if (count == 0) return false;
  int s = GetSelection();
  SetSelection(s + (GetDummyMenu()->IsRowMajor() ? delta_row_major : delta_col_major));
  if (ping) PingSelection(false);
  return towards_start ? s != 0 : s != count - 1;
}

bool MenuFrame::SelectLeft(bool ping) {
  return Move(-1, -GetDummyMenu()->GetItemsPerLine(), true, ping);
}
bool MenuFrame::SelectRight(bool ping) {
  return Move(1, GetDummyMenu()->GetItemsPerLine(), false, ping);
}
bool MenuFrame::SelectUp(bool ping) {
  return Move(-GetDummyMenu()->GetItemsPerLine(), -1, true, ping);
}
bool MenuFrame::SelectDown(bool ping) {
  return Move(GetDummyMenu()->GetItemsPerLine(), 1, false, ping);
}

// Works along one axis, using the selected cell's span a1..a2 in menu coordinates. The target line
// replaces the selection's row or column, and the other coordinate is kept. Example: cells 20
// high, frame at 100, clip 100..299, row 3 spanning 60..79 lies inside the clip. Paging back
// targets (100-100)/20 = row 0; paging forward targets (299-100)/20 = 9, which is then clamped to
// the last row.
bool MenuFrame::Page(bool is_horizontal, bool forward, bool ping) {
  DummyMenuFrame* dummy = GetDummyMenu();
  int count = GetNumItems();
  int cell = is_horizontal ? dummy->GetCellWidth() : dummy->GetCellHeight();
  if (count == 0 || cell <= 0) return false;
  int s = GetSelection();
  int x1, y1, x2, y2;
  dummy->GetItemCoords(s, &x1, &y1, &x2, &y2);
  // Along the paging axis: the cell's span a1..a2, the frame's position and
  // the clip's span, in 64 bits since an unclipped frame spans 2e9 pixels.
  int64_t a1 = is_horizontal ? x1 : y1, a2 = is_horizontal ? x2 : y2;
  int64_t pos = is_horizontal ? GetX() : GetY();
  int64_t c1 = is_horizontal ? GetClipX1() : GetClipY1();
  int64_t c2 = is_horizontal ? GetClipX2() : GetClipY2();
  int64_t target;
  if (!forward) {
    if (pos + a1 > c1 && pos + a2 <= c2)
      target = (c1 - pos) / cell;  // the first visible line
    else
      target = std::min(a1 - 1, a2 - (c2 - c1)) / cell;  // one view further back
  } else {
    if (pos + a1 >= c1 && pos + a2 < c2)
      target = (c2 - pos) / cell;  // the last visible line
    else
      target = std::max(a2 + 1, a1 + (c2 - c1)) / cell;
  }
  int col = dummy->GetItemCol(s), row = dummy->GetItemRow(s);
  int lines = is_horizontal ? dummy->GetNumCols() : dummy->GetNumRows();
  // The target is clamped to the grid's lines before it is narrowed back to int.
  int line = int(std::max<int64_t>(0, std::min<int64_t>(target, lines - 1)));
  (is_horizontal ? col : row) = line;
  int n = dummy->GetItemsPerLine();
  // A cell past the last item of a partly filled line falls to the last item through
  // SetSelection's clamp. The return value follows Move's rule.
  SetSelection(dummy->IsRowMajor() ? row * n + col : col * n + row);
  if (ping) PingSelection(false);
  return forward ? s != count - 1 : s != 0;
}

bool MenuFrame::PageUp(bool ping) { return Page(false, false, ping); }
bool MenuFrame::PageDown(bool ping) { return Page(false, true, ping); }
bool MenuFrame::PageLeft(bool ping) { return Page(true, false, ping); }
bool MenuFrame::PageRight(bool ping) { return Page(true, true, ping); }

// Returns -1 when the point is not visible or the cells have no size. Otherwise the point's offset
// from the menu's top-left is divided by the cell size, and GetItemAt turns the cell into an item.
int MenuFrame::GetPointedItem(int mouse_x, int mouse_y) const {
  const DummyMenuFrame* dummy = GetDummyMenu();
  if (!IsPointVisible(mouse_x, mouse_y) || dummy->GetCellWidth() <= 0 ||
      dummy->GetCellHeight() <= 0)
    return -1;
  return dummy->GetItemAt((mouse_x - GetX()) / dummy->GetCellWidth(),
                          (mouse_y - GetY()) / dummy->GetCellHeight());
}

// Appends the character and selects the first item whose label starts with the prefix. When
// nothing matches, a one-character prefix is dropped and the key is left unhandled. A longer
// prefix is kept and the key counts as handled, so later characters also fail to match until Think
// clears the text.
bool MenuFrame::TypeAhead(char ch) {
  type_ahead_text_ += ch;
  for (int i = 0; i < GetNumItems(); i++) {
    if (StartsWithIgnoringCase(items_[i].item->GetLabel(), type_ahead_text_)) {
      SetSelectionAndPing(i, false);
      type_ahead_timer_ = kTypeAheadMs;
      return true;
    }
  }
  if (type_ahead_text_.size() == 1) {
    type_ahead_text_.clear();
    return false;
  }
  type_ahead_timer_ = kTypeAheadMs;
  return true;
}

// Runs in this order: children, items, mouse hover, navigation, confirm, click, then type-ahead.
// While the menu is confirmed it claims every event, so the confirmed item keeps the keys.
bool MenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // The items' frames (an open editor among them) see the event first.
  bool handled = SingleParentFrame::OnKeyEvent(event, gained_focus);
  AskItems([&](GuiMenuItem* item, bool is_selected, GuiMenuItem::Action* action) {
    if (item->OnKeyEvent(is_selected, is_confirmed_, event, action)) handled = true;
  });
  if (is_confirmed_ || handled) return true;

  Input* in = InputOf(this);
  if (!in) return false;
  int mouse_x = in->GetMouseX(), mouse_y = in->GetMouseY();
  // The first event after construction or after unconfirming only records the mouse position.
  if (last_mouse_x_ == -1 && last_mouse_y_ == -1) {
    last_mouse_x_ = mouse_x;
    last_mouse_y_ = mouse_y;
  }
  int pointed = GetPointedItem(mouse_x, mouse_y);
  // Hover selects only when the mouse has moved since the recorded position, so a still mouse over
  // an item does not undo keyboard moves.
  if (mouse_mode_ == kMouseHoverSelects && pointed >= 0 &&
      (mouse_x != last_mouse_x_ || mouse_y != last_mouse_y_)) {
    last_mouse_x_ = mouse_x;
    last_mouse_y_ = mouse_y;
    SetSelectionAndPing(pointed, false);
  }

  // Only presses move, page, confirm, click or type.
  if (!event.IsPress()) return false;
  bool row_major = GetDummyMenu()->IsRowMajor();
  if (event.HasKey(kGuiKeyUp) && SelectUp(true)) handled = true;
  if (event.HasKey(kGuiKeyDown) && SelectDown(true)) handled = true;
  if (event.HasKey(kGuiKeyRight) && SelectRight(true)) handled = true;
  if (event.HasKey(kGuiKeyLeft) && SelectLeft(true)) handled = true;
  // Either page key pages across lines: vertically in a row-major menu, whose lines are rows, and
  // horizontally in a column-major one.
  if ((event.HasKey(kGuiKeyPageUp) || event.HasKey(kGuiKeyPageLeft)) &&
      (row_major ? PageUp(true) : PageLeft(true)))
    handled = true;
  if ((event.HasKey(kGuiKeyPageDown) || event.HasKey(kGuiKeyPageRight)) &&
      (row_major ? PageDown(true) : PageRight(true)))
    handled = true;
  // Nothing to confirm in an empty menu.
  if (event.HasKey(kGuiKeyConfirm) && GetNumItems() > 0) {
    Confirm(true);
    handled = true;
  }
  if (is_confirmed_) return true;

  // Clicking the selected item confirms it, and clicking another item selects it. A click that
  // also brought the focus only selects, so the first click into an unfocused menu never confirms.
  if ((event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress) &&
      event.HasKey(kGuiKeyPrimaryClick) && pointed >= 0 && mouse_mode_ != kMouseIgnored) {
    if (pointed == GetSelection() && !gained_focus)
      Confirm(true);
    else
      SetSelectionAndPing(pointed, false);
    handled = true;
  }

  if (!handled && !is_confirmed_) {
    // Reached only when no earlier step handled the event, and only for printable ASCII 32..126
    // from the event's first key.
    char ch = in->GetAsciiValue(FirstKey(event));
    if (ch >= 32 && ch <= 126 && TypeAhead(ch)) handled = true;
  }
  return handled;
}

// The timer counts down by dt. The prefix is cleared at the first Think after the timer drops
// below 1, so it lasts about kTypeAheadMs after the last matching or extending character. Items
// think after the children.
void MenuFrame::Think(int dt) {
  SingleParentFrame::Think(dt);
  if (type_ahead_timer_ < 1)
    type_ahead_text_.clear();
  else
    type_ahead_timer_ -= dt;
  AskItems([&](GuiMenuItem* item, bool is_selected, GuiMenuItem::Action* action) {
    item->Think(is_selected, is_confirmed_, dt, action);
  });
}

// ----------------------------------------------------------------- the items

StringSelectMenuItem::StringSelectMenuItem(const std::string& label,
                                           const std::vector<std::string>& choices,
                                           int initial_index, int* result, const MenuView* view)
    : GuiMenuItem(nullptr, label),
      choices_(choices),
      index_(choices.empty() ? 0 : std::max(0, std::min(initial_index, int(choices.size()) - 1))),
      result_(result),
      value_frame_(new TextFrame(choices.empty() ? "" : choices[index_], PromptStyle(view))) {
  // The row holds value_frame_, which OnConfirmationChange retexts in place. The clamped index is
  // written to *result at once, so the caller's variable is valid before any interaction.
  SetFrame(MakeItemRow(label, value_frame_, view));
  *result_ = index_;
}

// Confirming the selected item steps to the next choice, wrapping from the last to the first, and
// asks to unconfirm at once, so each confirm cycles: with 3 choices, index 2 goes to 0. With no
// choices the item only unconfirms.
void StringSelectMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed,
                                                Action* action) {
  if (!is_selected || !is_confirmed) return;
  if (!choices_.empty()) {
    index_ = (index_ + 1) % int(choices_.size());
    *result_ = index_;
    value_frame_->SetText(choices_[index_]);
  }
  *action = Unconfirm;
}

IntegerPromptMenuItem::IntegerPromptMenuItem(const std::string& label, int value, int minimum,
                                             int maximum, int* result, const MenuView* view)
    : GuiMenuItem(nullptr, label),
      value_(value),
      minimum_(minimum),
      maximum_(maximum),
      result_(result),
      view_(view),
      prompt_(nullptr) {
  // Starts closed, showing the value as text, and reports the initial value at once.
  ResetFrame(false);
  *result_ = value_;
}

// When confirmed, builds a new integer editor over the current value, bounded by minimum and
// maximum. When unconfirmed, drops the editor pointer and shows text. The menu puts the new frame
// into the holder in HandleActions after the pass.
void IntegerPromptMenuItem::ResetFrame(bool is_confirmed) {
  prompt_ = is_confirmed
                ? new IntegerPromptFrame(value_, minimum_, maximum_, view_->GetTextPromptView())
                : nullptr;
  SetFrame(MakeItemRow(GetLabel(), PromptValueFrame(prompt_, Format("%d", value_), view_), view_));
}

// On Enter the editor's value becomes both value_ and *result; on Escape both stay as they were.
// Either way the item asks to unconfirm, and OnConfirmationChange then rebuilds the text view.
bool IntegerPromptMenuItem::OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                                       Action* action) {
  PromptClose close = PromptCloseOf(is_selected, is_confirmed, prompt_ != nullptr, event);
  if (close == PromptClose::kNone) return false;
  if (close == PromptClose::kKeep) *result_ = value_ = prompt_->Get();
  *action = Unconfirm;
  return true;
}

// Only the selected item rebuilds its frame; the action is left unused.
void IntegerPromptMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed, Action*) {
  if (is_selected) ResetFrame(is_confirmed);
}

StringPromptMenuItem::StringPromptMenuItem(const std::string& label, const std::string& value,
                                           int length_limit, std::string* result,
                                           const MenuView* view)
    : GuiMenuItem(nullptr, label),
      value_(value),
      length_limit_(length_limit),
      result_(result),
      view_(view),
      prompt_(nullptr) {
  ResetFrame(false);
  *result_ = value_;
}

// Works like the integer item, but with a string editor limited to length_limit.
void StringPromptMenuItem::ResetFrame(bool is_confirmed) {
  prompt_ = is_confirmed
                ? new StringPromptFrame(value_, length_limit_, view_->GetTextPromptView())
                : nullptr;
  SetFrame(MakeItemRow(GetLabel(), PromptValueFrame(prompt_, value_, view_), view_));
}

// Same close rules as the integer item: Enter stores the edited string in value_ and *result,
// Escape keeps the old one.
bool StringPromptMenuItem::OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                                      Action* action) {
  PromptClose close = PromptCloseOf(is_selected, is_confirmed, prompt_ != nullptr, event);
  if (close == PromptClose::kNone) return false;
  if (close == PromptClose::kKeep) *result_ = value_ = prompt_->Get();
  *action = Unconfirm;
  return true;
}

void StringPromptMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed, Action*) {
  if (is_selected) ResetFrame(is_confirmed);
}

KeyPromptMenuItem::KeyPromptMenuItem(const std::string& label, const OrboKey& key,
                                     const OrboKey& cancel_key, const OrboKey& clear_key,
                                     OrboKey* result, const MenuView* view)
    : GuiMenuItem(nullptr, label),
      key_(key),
      cancel_key_(cancel_key),
      clear_key_(clear_key),
      result_(result),
      view_(view) {
  ResetFrame(false);
  *result_ = key_;
}

// While confirmed, the value cell is an empty DummyTextPromptFrame; the chosen key itself arrives
// through OnKeyEvent.
void KeyPromptMenuItem::ResetFrame(bool is_confirmed) {
  OrboFrame* value;
  if (is_confirmed)
    value = new DummyTextPromptFrame("", view_->GetTextPromptView());
  else
    value = new TextFrame(key_.GetName(), PromptStyle(view_));
  SetFrame(MakeItemRow(GetLabel(), value, view_));
}

// Accepts every key, so the first key of any press ends the prompt.
bool KeyPromptMenuItem::IsValidKey(const OrboKey&) const { return true; }

// Only presses and double presses count, and only for the selected, confirmed item. The cancel key
// keeps the old key, the clear key stores kNoKey, and any other valid first key is stored in both
// key_ and *result. Each case asks to unconfirm. Cancel is checked before clear, so a key set as
// both cancels.
bool KeyPromptMenuItem::OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                                   Action* action) {
  if (!is_selected || !is_confirmed) return false;
  if (event.type != KeyEvent::Press && event.type != KeyEvent::DoublePress) return false;
  if (event.HasKey(cancel_key_)) {
    *action = Unconfirm;
    return true;
  }
  if (event.HasKey(clear_key_)) {
    key_ = *result_ = kNoKey;
    *action = Unconfirm;
    return true;
  }
  OrboKey k = FirstKey(event);
  if (!IsValidKey(k)) return false;
  key_ = *result_ = k;
  *action = Unconfirm;
  return true;
}

void KeyPromptMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed, Action*) {
  if (is_selected) ResetFrame(is_confirmed);
}
