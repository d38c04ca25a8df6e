// Text prompts: single-line editable text fields.
//
// The work is split as for buttons. DummyTextPromptFrame shows a TextFrame
// with a cursor and a selection through a TextPromptView and converts between
// pixels and character positions; BaseTextPromptFrame around it edits the
// text from key events and the mouse, asking its subclass whether a character
// may be inserted and how to normalise the text after an edit.
// StringPromptFrame takes printable characters up to a length limit,
// IntegerPromptFrame a decimal integer within a range. The two prompt widgets
// put a prompt into a fixed-width, horizontally scrolling input box inside a
// FocusFrame (what dialogs use).
//
// Positions are character indices: a cursor position or boundary lies in
// 0..length (boundary i is before character i). Every position handed in is
// clamped to the text, so no operation reads outside it.
#ifndef ORBO_ORBOPROMPT_H
#define ORBO_ORBOPROMPT_H

#include <string>

#include "Orbo/OrboFrameBase.h"

class MaxWidthFrame;
class InputBoxView;
class TextFrame;
class TextPromptView;

// Shows text with a cursor and a selection; does not edit.
class DummyTextPromptFrame : public SingleParentFrame {
 public:
  // The child is a TextFrame of text in the view's text style.
  DummyTextPromptFrame(const std::string& text, const TextPromptView* view);

  const std::string& GetText() const;
  // Nothing when unchanged; otherwise the cursor moves to the end and the
  // selection is dropped.
  void SetText(const std::string& text);
  int GetCursorPos() const { return cursor_pos_; }
  // Clamped to 0..length; restarts the cursor's blink.
  void SetCursorPos(int pos);
  int GetSelectionStart() const { return selection_start_; }
  int GetSelectionEnd() const { return selection_end_; }
  bool HasSelection() const { return selection_start_ != selection_end_; }
  // Stored ordered and clamped to 0..length; equal ends mean no selection.
  void SetSelection(int a, int b);
  // Milliseconds since the cursor last moved (the view blinks with it).
  int GetCursorTimer() const { return cursor_timer_; }
  TextFrame* GetTextFrame() const;

  // Pixels relative to the prompt's left edge. Character pos spans
  // [x1, x2] (an empty span past the last character); the cursor standing
  // at boundary pos spans [x1, x2].
  void GetCharacterExtents(int pos, int* x1, int* x2) const;
  void GetCursorExtents(int pos, int* x1, int* x2) const;
  // The character under x (0 for an empty text).
  int PixelToCharacterPosition(int x) const;
  // The boundary nearest to x: the left half of a character gives the
  // boundary before it, the right half the one after it.
  int PixelToBoundaryPosition(int x) const;
  // The width of character i as the text frame's renderer draws it (first
  // and last characters included); 0 outside the text or before layout.
  int GetCharWidth(int i) const;

  std::string GetType() const override;
  void Render() const override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  // Gaining focus restarts the blink; losing it drops the selection.
  void OnFocusChange() override;

 private:
  // The sum of the widths of characters 0 .. pos - 1.
  int GetOffset(int pos) const;
  int Length() const;

  int cursor_pos_;
  mutable int cursor_timer_;  // the view reduces it while drawing
  int selection_start_, selection_end_;
  int left_, top_, right_;
  const TextPromptView* view_;
};

// Edits the text of its DummyTextPromptFrame from key events and the mouse.
class BaseTextPromptFrame : public SingleParentFrame {
 public:
  // What gaining focus does to the cursor and selection.
  enum FocusGainBehavior {
    kKeepCursor = 0,
    kCursorToStart = 1,
    kCursorToEnd = 2,
    kSelectAll = 3,  // the default
  };

  // A request to show the characters on both sides of a cursor position.
  class CharacterPing : public Ping {
   public:
    CharacterPing(BaseTextPromptFrame* prompt, int pos);
    void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

   private:
    int pos_;
  };

  BaseTextPromptFrame(const std::string& text, const TextPromptView* view);

  const std::string& GetText() const;
  // Replaces the text (cursor to the end when it changed), drops the
  // selection and moves the anchor to the cursor.
  void SetText(const std::string& text);
  // With move_anchor the selection's fixed end follows the cursor.
  void SetCursorPos(int pos, bool move_anchor);
  int GetCursorPos() const;
  int GetSelectionStart() const;
  int GetSelectionEnd() const;
  int GetAnchor() const { return anchor_; }
  bool IsDragging() const { return is_dragging_; }
  // Word starts: only the space character separates words.
  int GetPrevWordBoundary(int pos) const;
  int GetNextWordBoundary(int pos) const;
  // Edits at the cursor; the cursor ends after the insertion or at the
  // deleted character. No effect where there is nothing to delete.
  void InsertCharacter(char ch);
  void DeleteCharacter(bool forward);
  void DeleteSelection();
  // Asks the enclosing scrollers to show the cursor (and the anchor).
  void PingSelection();
  void SetFocusGainBehavior(int behavior) { focus_gain_behavior_ = behavior; }
  int GetFocusGainBehavior() const { return focus_gain_behavior_; }
  DummyTextPromptFrame* GetDummyPrompt() const;

  // Whether ch may go in. character_only asks about the character alone;
  // otherwise about inserting it at the cursor into the current text.
  virtual bool CanInsertCharacter(char ch, bool character_only) const = 0;
  // Normalises the text after an edit.
  virtual void ReformText() = 0;

  std::string GetType() const override;
  // Editing, cursor keys (Shift extends the selection, Control moves by
  // words), clicks, double clicks (select a word) and drags.
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void OnFocusChange() override;

 private:
  // The selection runs from the anchor to the cursor.
  void SelectFromAnchor();

  int focus_gain_behavior_;
  bool is_dragging_;
  int anchor_;
};

// Printable characters (32 to 126), at most length limit of them.
class StringPromptFrame : public BaseTextPromptFrame {
 public:
  StringPromptFrame(const std::string& text, int length_limit, const TextPromptView* view);
  const std::string& Get() const { return GetText(); }
  // Cut to the length limit.
  void Set(const std::string& text);
  int GetLengthLimit() const { return length_limit_; }

  std::string GetType() const override;
  bool CanInsertCharacter(char ch, bool character_only) const override;
  void ReformText() override {}

 private:
  int length_limit_;
};

// A decimal integer. Typing past either end of the range turns the text into
// that end; partial entries ("", "-", a number below a positive minimum) stay
// as typed.
class IntegerPromptFrame : public BaseTextPromptFrame {
 public:
  IntegerPromptFrame(int value, int minimum, int maximum, const TextPromptView* view);
  // The text read as a decimal integer: "" and "-" read 0; not clamped to
  // the range (a number beyond int saturates).
  int Get() const;
  void Set(int value);
  int GetMinimum() const { return minimum_; }
  int GetMaximum() const { return maximum_; }

  std::string GetType() const override;
  bool CanInsertCharacter(char ch, bool character_only) const override;
  void ReformText() override;

 private:
  int minimum_, maximum_;
};

// A string prompt in an input box of a fixed width (a fraction of the window
// width, or kSizeLimitRec for the recommended width) that scrolls the text
// horizontally to keep the cursor in view.
class StringPromptWidget : public FocusFrame {
 public:
  StringPromptWidget(const std::string& text, int length_limit, float width,
                     const TextPromptView* prompt_view, const InputBoxView* box_view);
  StringPromptFrame* GetPrompt() const { return prompt_; }
  MaxWidthFrame* GetWidthFrame() const { return width_frame_; }
  std::string GetType() const override;

 private:
  MaxWidthFrame* width_frame_;
  StringPromptFrame* prompt_;
};

// An integer prompt in an input box, as StringPromptWidget.
class IntegerPromptWidget : public FocusFrame {
 public:
  IntegerPromptWidget(int value, int minimum, int maximum, float width,
                      const TextPromptView* prompt_view, const InputBoxView* box_view);
  IntegerPromptFrame* GetPrompt() const { return prompt_; }
  MaxWidthFrame* GetWidthFrame() const { return width_frame_; }
  std::string GetType() const override;

 private:
  MaxWidthFrame* width_frame_;
  IntegerPromptFrame* prompt_;
};

#endif  // ORBO_ORBOPROMPT_H
