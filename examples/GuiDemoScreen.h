// The GUI demo's screen: one of every widget family in one window.
//
// Left, from the top: a title, a settings menu (a value item, a key-picking
// item, a choice item and a name item), a slider, a string prompt, an
// integer prompt, two buttons (one opens a message dialog, the other a
// prompt dialog) and a line showing the current values. Right: a scrolling
// frame over a long text. Used by examples/gui_demo.cpp, the random-input
// test and the GUI benchmark.
#ifndef EXAMPLES_GUIDEMOSCREEN_H
#define EXAMPLES_GUIDEMOSCREEN_H

#include <string>

#include "Orbo/List.h"
#include "Orbo/OrboKey.h"

class ButtonWidget;
class IntegerPromptWidget;
class MenuFrame;
class OrboFrame;
class ScrollingFrame;
class SliderFrame;
class StringPromptWidget;
class TextFrame;

class GuiDemoScreen {
 public:
  // Builds the screen with the default views and adds it to window() as a
  // top-level frame filling the window.
  GuiDemoScreen();
  // Removes the screen from the window.
  ~GuiDemoScreen();
  GuiDemoScreen(const GuiDemoScreen&) = delete;
  GuiDemoScreen& operator=(const GuiDemoScreen&) = delete;

  // After each System::Think: opens a dialog for a button pressed this frame
  // (the call returns when the dialog closes) and shows the values.
  void Poll();

  OrboFrame* GetRoot() const { return root_; }
  MenuFrame* GetMenu() const { return menu_; }
  SliderFrame* GetSlider() const { return slider_; }
  ScrollingFrame* GetScroller() const { return scroller_; }
  StringPromptWidget* GetNamePrompt() const { return name_prompt_; }
  IntegerPromptWidget* GetCountPrompt() const { return count_prompt_; }
  ButtonWidget* GetMessageButton() const { return message_button_; }
  ButtonWidget* GetAskButton() const { return ask_button_; }
  // The line of values, as last shown.
  std::string GetStatus() const;
  // Dialogs opened so far.
  int GetNumDialogs() const { return num_dialogs_; }

 private:
  void UpdateStatus();

  // What the menu's items write to.
  int volume_;
  OrboKey jump_key_;
  int difficulty_;
  std::string player_;

  OrboFrame* root_;
  ListId root_id_;
  MenuFrame* menu_;
  SliderFrame* slider_;
  ScrollingFrame* scroller_;
  StringPromptWidget* name_prompt_;
  IntegerPromptWidget* count_prompt_;
  ButtonWidget* message_button_;
  ButtonWidget* ask_button_;
  TextFrame* status_;
  int num_dialogs_;
};

#endif  // EXAMPLES_GUIDEMOSCREEN_H
