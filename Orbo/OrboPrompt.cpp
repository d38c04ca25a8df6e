// Text prompts (see OrboPrompt.h).
//
// Character widths come from the text frame's renderer with the first and
// last characters measured as such, the same widths the view uses to place
// the cursor and the selection. Every position that reaches the text is
// clamped first: cursor, selection, anchor, mouse and pings may all name
// positions outside the current text after an edit.
#include "Orbo/OrboPrompt.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboWindow.h"

namespace {

// When high is below low the result is low, so Clamp(5, 0, -1) gives 0; callers that pass length -
// 1 check for empty text first.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// The input that feeds the frame's window (the system's when detached).
Input* InputOf(const OrboFrame* frame) {
  return frame->GetWindow() ? frame->GetWindow()->GetInput() : input();
}

// A null input reads as no key held, so the movement checks below pass when there is no input.
bool IsKeyDown(const Input* in, const OrboKey& key) { return in && in->IsKeyDown(key); }

}  // namespace

// ------------------------------------------------------ DummyTextPromptFrame

DummyTextPromptFrame::DummyTextPromptFrame(const std::string& text, const TextPromptView* view)
    : SingleParentFrame(new TextFrame(text, view->GetTextStyle())),
      cursor_pos_(0),
      cursor_timer_(0),
      selection_start_(0),
      selection_end_(0),
      left_(0),
      top_(0),
      right_(0),
      view_(view) {}

TextFrame* DummyTextPromptFrame::GetTextFrame() const {
  return static_cast<TextFrame*>(GetChild());
}

const std::string& DummyTextPromptFrame::GetText() const { return GetTextFrame()->GetText(); }

int DummyTextPromptFrame::Length() const { return int(GetText().size()); }

// Equal text returns early and keeps the cursor and selection; BaseTextPromptFrame::SetText drops
// the selection itself for that case.
void DummyTextPromptFrame::SetText(const std::string& text) {
  if (text == GetText()) return;
  GetTextFrame()->SetText(text);
  // The cursor is set after the new text is in place so that it clamps against the new length.
  SetCursorPos(int(text.size()));
  selection_start_ = selection_end_ = 0;
}

void DummyTextPromptFrame::SetCursorPos(int pos) {
  cursor_pos_ = Clamp(pos, 0, Length());
  cursor_timer_ = 0;
}

// For example, SetSelection(7, 2) on a 5-character text stores start 2 and end 5.
void DummyTextPromptFrame::SetSelection(int a, int b) {
  selection_start_ = Clamp(std::min(a, b), 0, Length());
  selection_end_ = Clamp(std::max(a, b), 0, Length());
}

int DummyTextPromptFrame::GetCharWidth(int i) const {
  const std::string& text = GetText();
  const TextRenderer* renderer = GetTextFrame()->GetRenderer();
  int n = int(text.size());
  if (!renderer || i < 0 || i >= n) return 0;
  // For a one-character text both the first and last flags are true.
  return renderer->GetCharWidth(text[i], i == 0, i == n - 1);
}

// Widths are summed from the start on each call. With widths 5, 6, 7, GetOffset(2) is 11, and any
// pos of 3 or more gives the full 18.
int DummyTextPromptFrame::GetOffset(int pos) const {
  int end = Clamp(pos, 0, Length());
  int sum = 0;
  for (int i = 0; i < end; i++) sum += GetCharWidth(i);
  return sum;
}

// At pos == length the width is 0, so x2 is x1 - 1 and the span is empty; x1 includes the left_
// padding.
void DummyTextPromptFrame::GetCharacterExtents(int pos, int* x1, int* x2) const {
  *x1 = left_ + GetOffset(pos);
  *x2 = *x1 + GetCharWidth(pos) - 1;
}

// Unlike GetCharacterExtents, x1 here is the bare offset, and the span is left_ + right_ pixels
// wide.
void DummyTextPromptFrame::GetCursorExtents(int pos, int* x1, int* x2) const {
  *x1 = GetOffset(pos);
  *x2 = *x1 + left_ + right_ - 1;
}

// The first character is measured with its first flag and the middle ones with neither flag; the
// last character is never measured, so any x past the middle characters gives n - 1.
int DummyTextPromptFrame::PixelToCharacterPosition(int x) const {
  int n = Length();
  if (n == 0) return 0;
  // Example: widths 4, 5, 5, 6 with left_ 2 and x 13 give c = 7, then 2 after character 1 and -3
  // after character 2, so character 2 is returned.
  int c = x - left_ - GetCharWidth(0);
  if (c <= 0) return 0;
  const std::string& text = GetText();
  const TextRenderer* renderer = GetTextFrame()->GetRenderer();
  for (int i = 1; i <= n - 2; i++) {
    c -= renderer ? renderer->GetCharWidth(text[i], false, false) : 0;
    if (c <= 0) return i;
  }
  return n - 1;
}

// The walk starts halfway into character 0, and each step moves from the middle of character i to
// the middle of character i + 1: ceil(w / 2) plus floor(w_next / 2).
int DummyTextPromptFrame::PixelToBoundaryPosition(int x) const {
  int n = Length();
  if (n == 0) return 0;
  // Example: widths 4, 6, 8 with left_ 0 and x 9 give c = 7, then 2 after the first step (2 + 3),
  // then -5 after the second (3 + 4), so boundary 2 is returned; x lies in the right half of
  // character 1.
  int c = x - left_ - GetCharWidth(0) / 2;
  if (c <= 0) return 0;
  const std::string& text = GetText();
  const TextRenderer* renderer = GetTextFrame()->GetRenderer();
  // Without a renderer GetCharWidth(0) is 0, so any x right of left_ gives the end boundary.
  if (!renderer) return n;
  for (int i = 0; i <= n - 2; i++) {
    int w = renderer->GetCharWidth(text[i], i == 0, false);
    int w_next = renderer->GetCharWidth(text[i + 1], false, i + 1 == n - 1);
    c -= (w + 1) / 2 + w_next / 2;
    if (c <= 0) return i + 1;
  }
  return n;
}

std::string DummyTextPromptFrame::GetType() const { return "DummyTextPromptFrame"; }

void DummyTextPromptFrame::Render() const {
  // The right and bottom edges are inclusive. The timer is passed by address so the view can
  // change it through the mutable field.
  view_->Render(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1, cursor_pos_,
                &cursor_timer_, selection_start_, selection_end_, IsInFocus(), GetTextFrame());
}

void DummyTextPromptFrame::Think(int dt) {
  // Once the timer passes 1000000, taking it modulo 1000 keeps the blink phase: 1000250 becomes
  // 250.
  cursor_timer_ += dt;
  // The blink repeats every second; a prompt that is never drawn must not overflow.
  if (cursor_timer_ >= 1000000) cursor_timer_ %= 1000;
  GetTextFrame()->Think(dt);
}

void DummyTextPromptFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                       int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The text frame sits inside the padding that the view reported in RecomputeSize, under the same
  // clip rectangle.
  GetTextFrame()->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

void DummyTextPromptFrame::RecomputeSize(int rec_width, int rec_height) {
  TextFrame* text = GetTextFrame();
  // The text is sized first because the view's OnResize receives the measured text frame when it
  // chooses the padding.
  text->UpdateSize(rec_width, rec_height);
  int bottom = 0;
  view_->OnResize(rec_width, rec_height, text, &left_, &top_, &right_, &bottom);
  width_ = text->GetWidth() + left_ + right_;
  // The bottom padding is only used here; it is not kept like left_, top_ and right_.
  height_ = text->GetHeight() + top_ + bottom;
}

void DummyTextPromptFrame::OnFocusChange() {
  if (IsInFocus())
    cursor_timer_ = 0;
  else
    selection_start_ = selection_end_ = 0;
}

// ------------------------------------------------------- BaseTextPromptFrame

BaseTextPromptFrame::CharacterPing::CharacterPing(BaseTextPromptFrame* prompt, int pos)
    : Ping(prompt, false), pos_(pos) {}

// The result spans the cursor and the characters on both sides of it, across the prompt's full
// height.
void BaseTextPromptFrame::CharacterPing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  const BaseTextPromptFrame* prompt = static_cast<const BaseTextPromptFrame*>(GetFrame());
  const DummyTextPromptFrame* dummy = prompt->GetDummyPrompt();
  int n = int(dummy->GetText().size());
  // The text may have changed since the ping was queued.
  int p = Clamp(pos_, 0, n);
  int c1, c2;
  dummy->GetCursorExtents(p, &c1, &c2);
  *x1 = c1;
  *x2 = c2;
  if (n > 0) {
    int a1, a2, b1, b2;
    dummy->GetCharacterExtents(std::max(p - 1, 0), &a1, &a2);
    dummy->GetCharacterExtents(std::min(p, n - 1), &b1, &b2);
    *x1 = std::min(c1, a1);
    *x2 = std::max(b2, c2);
  }
  *y1 = 0;
  *y2 = std::max(prompt->GetHeight() - 1, 0);
}

// anchor_ starts at -1; SetSelection clamps it, so until it is set it acts as 0.
BaseTextPromptFrame::BaseTextPromptFrame(const std::string& text, const TextPromptView* view)
    : SingleParentFrame(new DummyTextPromptFrame(text, view)),
      focus_gain_behavior_(kSelectAll),
      is_dragging_(false),
      anchor_(-1) {}

DummyTextPromptFrame* BaseTextPromptFrame::GetDummyPrompt() const {
  return static_cast<DummyTextPromptFrame*>(GetChild());
}

const std::string& BaseTextPromptFrame::GetText() const { return GetDummyPrompt()->GetText(); }
int BaseTextPromptFrame::GetCursorPos() const { return GetDummyPrompt()->GetCursorPos(); }
int BaseTextPromptFrame::GetSelectionStart() const { return GetDummyPrompt()->GetSelectionStart(); }
int BaseTextPromptFrame::GetSelectionEnd() const { return GetDummyPrompt()->GetSelectionEnd(); }

void BaseTextPromptFrame::SetCursorPos(int pos, bool move_anchor) {
  GetDummyPrompt()->SetCursorPos(pos);
  // The anchor takes the clamped cursor, not the raw pos.
  if (move_anchor) anchor_ = GetDummyPrompt()->GetCursorPos();
}

void BaseTextPromptFrame::SetText(const std::string& text) {
  GetDummyPrompt()->SetText(text);
  // The dummy keeps the selection when the text is unchanged, so it is cleared here in every case.
  GetDummyPrompt()->SetSelection(0, 0);
  anchor_ = GetDummyPrompt()->GetCursorPos();
}

void BaseTextPromptFrame::SelectFromAnchor() {
  GetDummyPrompt()->SetSelection(anchor_, GetDummyPrompt()->GetCursorPos());
}

int BaseTextPromptFrame::GetPrevWordBoundary(int pos) const {
  const std::string& t = GetText();
  // The position is clamped to length - 1 so that t[n] can be read. It then moves back until it
  // reaches the start or a non-space just after a space; for "ab cd" and pos 4 the result is 3.
  int n = t.empty() ? 0 : Clamp(pos, 0, int(t.size()) - 1);
  while (n > 0 && !(t[n - 1] == ' ' && t[n] != ' ')) n--;
  return n;
}

int BaseTextPromptFrame::GetNextWordBoundary(int pos) const {
  const std::string& t = GetText();
  int length = int(t.size());
  int i = t.empty() ? 0 : Clamp(pos, 0, length - 1);
  // Positions below 1 are returned as they are. Otherwise it moves forward to the next word start
  // or to the length; for "ab cd", pos 1 gives 3 and pos 4 gives 5.
  if (i < 1) return i;
  while (i < length && !(t[i - 1] == ' ' && t[i] != ' ')) i++;
  return i;
}

void BaseTextPromptFrame::InsertCharacter(char ch) {
  std::string text = GetText();
  // The cursor is read before SetText, which moves it to the end; it is then restored one past the
  // inserted character.
  int cursor = GetCursorPos();
  text.insert(text.begin() + cursor, ch);
  SetText(text);
  SetCursorPos(cursor + 1, true);
}

void BaseTextPromptFrame::DeleteCharacter(bool forward) {
  std::string text = GetText();
  // Forward deletes the character at the cursor, and backward the one before it; an index outside
  // the text leaves everything unchanged.
  int b = forward ? GetCursorPos() : GetCursorPos() - 1;
  if (b < 0 || b >= int(text.size())) return;
  text.erase(b, 1);
  SetText(text);
  SetCursorPos(b, true);
}

void BaseTextPromptFrame::DeleteSelection() {
  std::string text = GetText();
  int start = GetSelectionStart(), end = GetSelectionEnd();
  // The selection is stored ordered and clamped, so the erase stays in range. An empty selection
  // erases nothing but still moves the cursor and anchor to its start and ends any drag.
  text.erase(start, end - start);
  SetText(text);
  SetCursorPos(start, true);
  is_dragging_ = false;
}

void BaseTextPromptFrame::PingSelection() {
  // The anchor end is pinged only when there is a selection; the cursor is always pinged.
  if (GetDummyPrompt()->HasSelection()) AddPing(new CharacterPing(this, anchor_));
  AddPing(new CharacterPing(this, GetCursorPos()));
}

std::string BaseTextPromptFrame::GetType() const { return "BaseTextPromptFrame"; }

void BaseTextPromptFrame::OnFocusChange() {
  if (!IsInFocus()) return;
  int length = int(GetText().size());
  // kKeepCursor and any unknown value reach the default and change nothing.
  switch (focus_gain_behavior_) {
    case kCursorToStart:
    case kCursorToEnd:
      SetCursorPos(focus_gain_behavior_ == kCursorToStart ? 0 : length, true);
      SelectFromAnchor();
      PingSelection();
      break;
    case kSelectAll:
      // The anchor stays at 0 while the cursor goes to the end, so Shift with an arrow key changes
      // the all-text selection from its start.
      anchor_ = 0;
      SetCursorPos(length, false);
      GetDummyPrompt()->SetSelection(0, length);
      break;
    default:
      break;
  }
}

// The mouse is handled first, then deletion, typing and cursor movement; keys that none of these
// handle return false and change nothing.
bool BaseTextPromptFrame::OnKeyEvent(const KeyEvent& event, bool) {
  Input* in = InputOf(this);
  if (!in) return false;
  DummyTextPromptFrame* dummy = GetDummyPrompt();
  int length = int(GetText().size());

  // The mouse: clicks place the anchor, double clicks select a word, and a
  // held button drags the cursor over what is visible.
  const Input::KeyState* click = in->GetKeyState(kGuiKeyPrimaryClick);
  // This runs on every event while the button is held, not only on click events, so a drag follows
  // the mouse between presses.
  if (click && click->is_down) {
    int mouse_x = in->GetMouseX(), mouse_y = in->GetMouseY();
    bool over = IsPointVisibleInFocusFrame(mouse_x, mouse_y);
    int x = mouse_x - GetX();
    bool holds_click = event.HasKey(kGuiKeyPrimaryClick);
    bool selected_word = false;
    // For "ab cd", a double press on 'd' (c = 4) gives s = 3 and e = 5, selecting "cd" with the
    // anchor at its start and the cursor at its end.
    if (holds_click && event.type == KeyEvent::DoublePress && over) {
      int c = dummy->PixelToCharacterPosition(x);
      int s = GetPrevWordBoundary(c);
      int e = GetNextWordBoundary(c + 1);
      anchor_ = s;
      SetCursorPos(e, false);
      dummy->SetSelection(s, e);
      selected_word = true;
    } else if (holds_click &&
               (event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress) && over) {
      // A single press puts the anchor at the nearest boundary and starts a drag; the cursor is
      // set in the block below.
      anchor_ = dummy->PixelToBoundaryPosition(x);
      is_dragging_ = true;
    }
    // The drag keeps the cursor within the boundaries shown inside the clip rectangle. On the
    // press itself that range widens by one each way, for example 3..8 becomes 2..9, and
    // PingSelection then asks for the extra character to be shown.
    if (is_dragging_) {
      int p = dummy->PixelToBoundaryPosition(x);
      int lo = dummy->PixelToBoundaryPosition(GetClipX1() - GetX());
      int hi = dummy->PixelToBoundaryPosition(GetClipX2() - GetX());
      if (holds_click && event.IsPress()) {
        lo = std::max(lo - 1, 0);
        hi = std::min(hi + 1, length);
      }
      p = std::max(lo, std::min(p, hi));
      SetCursorPos(p, false);
      dummy->SetSelection(anchor_, p);
    }
    // The event is consumed only when it carries the click itself; other events held during a drag
    // still go on to the keyboard handling below.
    if ((is_dragging_ || selected_word) && holds_click) {
      PingSelection();
      return true;
    }
  } else {
    is_dragging_ = false;
  }

  if (event.type == KeyEvent::Nothing || event.type == KeyEvent::Release) return false;
  // Only the first key of the event is considered, and an ASCII value of 0 skips typing.
  OrboKey k = event.keys.empty() ? kNoKey : event.keys[0];
  char a = in->GetAsciiValue(k);

  // Deleting.
  if (k == kKeyBackspace || k == kKeyDelete) {
    // At either end of the text no character is deleted, yet the event is still handled and
    // pinged.
    if (dummy->HasSelection())
      DeleteSelection();
    else if (k == kKeyBackspace && GetCursorPos() > 0)
      DeleteCharacter(false);
    else if (k == kKeyDelete && GetCursorPos() < length)
      DeleteCharacter(true);
    ReformText();
    PingSelection();
    return true;
  }

  // Typing; a character replaces the selection only when it may go in.
  if (a != 0 && CanInsertCharacter(a, true)) {
    if (!dummy->HasSelection()) {
      if (CanInsertCharacter(a, false)) {
        InsertCharacter(a);
        ReformText();
      }
    } else {
      std::string text = GetText();
      int start = dummy->GetSelectionStart(), end = dummy->GetSelectionEnd();
      int anchor = anchor_, cursor = GetCursorPos();
      DeleteSelection();
      if (CanInsertCharacter(a, false)) {
        InsertCharacter(a);
        ReformText();
      } else {
        // Example: in an integer prompt holding "12" with "1" selected, typing '0' would put a
        // zero at position 0 of "2", which is refused, so "12" comes back.
        dummy->SetText(text);
        // The selection is restored after the text because the dummy's SetText clears it whenever
        // the text changes.
        dummy->SetSelection(start, end);
        anchor_ = anchor;
        SetCursorPos(cursor, false);
      }
    }
    PingSelection();
    return true;
  }

  // Moving the cursor. A key held the other way blocks the move (the event
  // still counts as handled).
  bool num_lock = in->IsNumLockOn();
  int cursor = GetCursorPos();
  // For example, holding Right while pressing Left leaves the cursor where it is. The keypad keys
  // count as arrows only with Num Lock off.
  bool can_move_left = cursor > 0 && !IsKeyDown(in, kKeyRight) && !IsKeyDown(in, kKeyEnd) &&
                       (num_lock || (!IsKeyDown(in, kKeyPad6) && !IsKeyDown(in, kKeyPad1)));
  bool can_move_right = cursor < length && !IsKeyDown(in, kKeyLeft) && !IsKeyDown(in, kKeyHome) &&
                        (num_lock || (!IsKeyDown(in, kKeyPad4) && !IsKeyDown(in, kKeyPad7)));
  const Input::KeyState* control = in->GetKeyState(kKeyEitherControl);
  bool is_control = control && control->is_down_this_frame;
  int new_pos = cursor;
  if (k == kKeyLeft || (k == kKeyPad4 && !num_lock)) {
    // Control moves by words from one step over: GetPrevWordBoundary(cursor - 1), or
    // GetNextWordBoundary(cursor + 1) for the right arrow.
    if (can_move_left) new_pos = is_control ? GetPrevWordBoundary(cursor - 1) : cursor - 1;
  } else if (k == kKeyHome || (k == kKeyPad7 && !num_lock)) {
    if (can_move_left) new_pos = 0;
  } else if (k == kKeyRight || (k == kKeyPad6 && !num_lock)) {
    if (can_move_right) new_pos = is_control ? GetNextWordBoundary(cursor + 1) : cursor + 1;
  } else if (k == kKeyEnd || (k == kKeyPad1 && !num_lock)) {
    if (can_move_right) new_pos = length;
  } else {
    return false;
  }
  // Without Shift the anchor follows the cursor, so SelectFromAnchor leaves the selection empty.
  // With Shift the anchor stays and the selection extends to the cursor.
  SetCursorPos(new_pos, !IsKeyDown(in, kKeyEitherShift));
  is_dragging_ = false;
  SelectFromAnchor();
  PingSelection();
  return true;
}

// --------------------------------------------------------- StringPromptFrame

StringPromptFrame::StringPromptFrame(const std::string& text, int length_limit,
                                     const TextPromptView* view)
    : BaseTextPromptFrame(text, view), length_limit_(length_limit) {}

std::string StringPromptFrame::GetType() const { return "StringPromptFrame"; }

void StringPromptFrame::Set(const std::string& text) {
  // A negative limit gives an empty text.
  SetText(text.substr(0, size_t(std::max(length_limit_, 0))));
}

bool StringPromptFrame::CanInsertCharacter(char ch, bool character_only) const {
  if (ch < 32 || ch > 126) return false;
  // With character_only the length is ignored. Otherwise there must be room: length below the
  // limit.
  return character_only || int(GetText().size()) < length_limit_;
}

// -------------------------------------------------------- IntegerPromptFrame

IntegerPromptFrame::IntegerPromptFrame(int value, int minimum, int maximum,
                                       const TextPromptView* view)
    : BaseTextPromptFrame(Format("%d", value), view), minimum_(minimum), maximum_(maximum) {
  // The initial text is normalised as well, so a value of 500 with a maximum of 100 shows "100".
  ReformText();
}

std::string IntegerPromptFrame::GetType() const { return "IntegerPromptFrame"; }

int IntegerPromptFrame::Get() const {
  // strtol stops at the first non-digit, and the long result is then bounded to int.
  long value = strtol(GetText().c_str(), nullptr, 10);
  return int(std::max<long>(INT_MIN, std::min<long>(value, INT_MAX)));
}

void IntegerPromptFrame::Set(int value) {
  SetText(Format("%d", value));
  // Set(-5) with a minimum of 0 shows "0", while Set(3) with a minimum of 10 stays "3", a partial
  // entry.
  ReformText();
}

bool IntegerPromptFrame::CanInsertCharacter(char ch, bool character_only) const {
  if (!character_only) {
    const std::string& text = GetText();
    int cursor = GetCursorPos();
    // '-' may go in only at the start. A '0' may not lead an existing text or follow a leading
    // '-'. On an empty text, '0' is allowed.
    if (ch == '-' && cursor != 0) return false;
    if (ch == '0' && cursor == 0 && !text.empty()) return false;
    if (ch == '0' && cursor == 1 && !text.empty() && text[0] == '-') return false;
  }
  if (ch >= '0' && ch <= '9') return true;
  // A minus sign is accepted only when the range allows negative values.
  return ch == '-' && minimum_ < 0;
}

void IntegerPromptFrame::ReformText() {
  std::string t = GetText();
  while (t.compare(0, 2, "-0") == 0) t.erase(1, 1);
  while (t.size() > 1 && t[0] == '0') t.erase(0, 1);
  // Past an end of the range (longer, or as long and greater byte by byte,
  // which for a leading "-" means more negative): that end.
  auto beyond = [&t](const std::string& end) {
    // For equal lengths the byte comparison follows digit order. With a maximum of 250, "300"
    // becomes "250"; with a minimum of -40, "-45" becomes "-40".
    return t.size() > end.size() || (t.size() == end.size() && t > end);
  };
  if (!t.empty() && t[0] == '-') {
    std::string minimum = Format("%d", minimum_);
    if (beyond(minimum)) t = minimum;
  } else {
    std::string maximum = Format("%d", maximum_);
    if (beyond(maximum)) t = maximum;
  }
  // If the normalised text differs, SetText moves the cursor to the end.
  SetText(t);
}

// ------------------------------------------------------------ prompt widgets

namespace {

// The input box around a prompt: exactly width wide (wider text scrolls).
OrboFrame* MakePromptBox(OrboFrame* prompt, float width, const InputBoxView* box_view,
                         MaxWidthFrame** width_frame) {
  *width_frame = new MaxWidthFrame(new MinWidthFrame(prompt, width, 0), width);
  // The minimum and maximum frames share one width, which fixes it. The padding adds 1 pixel
  // around the prompt, and the maximum-width frame is returned through the out parameter.
  return new InputBoxFrame(new PaddedFrame(*width_frame, 1), box_view);
}

}  // namespace

StringPromptWidget::StringPromptWidget(const std::string& text, int length_limit, float width,
                                       const TextPromptView* prompt_view,
                                       const InputBoxView* box_view)
    : FocusFrame(nullptr),
      width_frame_(nullptr),
      prompt_(new StringPromptFrame(text, length_limit, prompt_view)) {
  // prompt_ and width_frame_ point into the child tree that is built here.
  SetChild(MakePromptBox(prompt_, width, box_view, &width_frame_));
}

std::string StringPromptWidget::GetType() const { return "StringPromptWidget"; }

IntegerPromptWidget::IntegerPromptWidget(int value, int minimum, int maximum, float width,
                                         const TextPromptView* prompt_view,
                                         const InputBoxView* box_view)
    : FocusFrame(nullptr),
      width_frame_(nullptr),
      prompt_(new IntegerPromptFrame(value, minimum, maximum, prompt_view)) {
  // Same construction as StringPromptWidget, with an integer prompt inside.
  SetChild(MakePromptBox(prompt_, width, box_view, &width_frame_));
}

std::string IntegerPromptWidget::GetType() const { return "IntegerPromptWidget"; }
