// Dialogs (see OrboDialog.h).
//
// A dialog lives only inside one call: it is built, added to the window in a
// fresh focus layer, run, removed (which unregisters its focus frames) and
// the layer popped before the call returns, so the caller's focus, frames
// and listeners are as they were. The loop runs System::Think itself, so
// everything else keeps running; it also ends when the window closes, since
// no frame would ever bring a button press then.
#include "Orbo/OrboDialog.h"

#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboScrollingFrame.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"

// Starts empty; Create calls Init before reading any list, so keys a caller adds before the first
// dialog stay in the list and the default key is appended after them.
List<OrboKey> DialogWidget::yes_keys_;
List<OrboKey> DialogWidget::no_keys_;
List<OrboKey> DialogWidget::okay_keys_;
List<OrboKey> DialogWidget::cancel_keys_;
bool DialogWidget::is_initialized_ = false;

// Runs its body once. A second call returns at the guard, so each list holds its default key only
// once however many dialogs are built.
void DialogWidget::Init() {
  if (is_initialized_) return;
  yes_keys_.push_back(OrboKey('y', kDeviceKeyboard));
  no_keys_.push_back(OrboKey('n', kDeviceKeyboard));
  okay_keys_.push_back(kGuiKeyConfirm);
  cancel_keys_.push_back(kGuiKeyCancel);
  is_initialized_ = true;
}

// Builds buttons in the fixed order Yes, No, Okay, Cancel, whatever flags are set, and keeps
// results[i] paired with buttons[i]. For example, yes, no and cancel set give buttons Yes, No,
// Cancel and results {Yes, No, Cancel}; Execute relies on that pairing.
OrboFrame* DialogWidget::Create(const std::string& title, const std::string& message,
                                const std::string& prompt, OrboFrame* prompt_frame, bool yes,
                                bool no, bool okay, bool cancel, const DialogView* view,
                                std::vector<ButtonWidget*>* buttons, std::vector<Result>* results) {
  Init();
  // Clearing first keeps indexes paired when the caller reuses the vectors.
  buttons->clear();
  results->clear();
  const struct {
    bool enabled;
    Result result;
    const char* label;
    const List<OrboKey>* keys;
  } kinds[] = {{yes, Yes, "Yes", &yes_keys_},
               {no, No, "No", &no_keys_},
               {okay, Okay, "Okay", &okay_keys_},
               {cancel, Cancel, "Cancel", &cancel_keys_}};
  for (const auto& kind : kinds) {
    if (!kind.enabled) continue;
    // The result is pushed in the same iteration as its button, so both vectors grow together and
    // share indexes.
    results->push_back(kind.result);
    ButtonWidget* button =
        new ButtonWidget(kind.label, view->GetButtonTextStyle(), view->GetButtonView());
    buttons->push_back(button);
    // Keys are copied onto the button when it is built; keys added to a list later reach only
    // dialogs created afterwards.
    for (const OrboKey& key : *kind.keys) button->GetButtonFrame()->AddHotKey(key);
  }

  int num_buttons = int(buttons->size());
  RowFrame* button_row = new RowFrame(num_buttons, 0.5f, 0.5f);
  for (int i = 0; i < num_buttons; i++)
    button_row->SetCell(i, (*buttons)[i], CellSize::Default, CellSize::Default);
  // Only horizontal spacing between the buttons; the row has a single line of cells.
  button_row->GetTable()->SetPadding(view->GetInnerHorzPadding(), 0);

  float text_justify = view->GetTextHorzJustify();
  FancyTextFrame* text = new FancyTextFrame(message, true, text_justify, view->GetTextStyle());

  // Three rows with a prompt (message, prompt row, buttons), otherwise two (message, buttons).
  ColFrame* column = new ColFrame(prompt_frame ? 3 : 2, 0.5f, 0.5f);
  column->SetCell(0, text, CellSize::Default, CellSize::Default, text_justify, 0.5f);
  if (prompt_frame) {
    RowFrame* prompt_row = new RowFrame(2, 0.5f, 0.5f);
    prompt_row->SetCell(0, new TextFrame(prompt, view->GetTextStyle()), CellSize::Default,
                        CellSize::Default);
    // The input cell gets CellSize::Max while its label keeps the default size.
    prompt_row->SetCell(1, prompt_frame, CellSize::Max, CellSize::Default);
    column->SetCell(1, prompt_row, CellSize::Default, CellSize::Default, text_justify, 0.5f);
  }
  // The buttons take the last row: index 2 under a prompt row, else 1.
  column->SetCell(prompt_frame ? 2 : 1, button_row, CellSize::Default, CellSize::Default,
                  view->GetButtonsHorzJustify(), 0.5f);
  column->GetTable()->SetPadding(0, view->GetInnerVertPadding());

  float left, top, right, bottom;
  view->GetPadding(&left, &top, &right, &bottom);
  // Each wrapper takes the frame before it as its child, so the returned RecSizeFrame owns the
  // whole tree, prompt_frame included.
  OrboFrame* body = new ScalingPaddedFrame(column, left, top, right, bottom);
  body = new ScrollingFrame(body, view->GetSliderView());
  body = new WindowFrame(body, title, view->GetWindowView());
  return new RecSizeFrame(body, view->GetRecWidth(), view->GetRecHeight());
}

// Polls instead of waiting on callbacks. Each pass checks the window, runs one system step in
// which the buttons handle their input, then scans the buttons in index order, so the lowest index
// wins a tie.
DialogWidget::Result DialogWidget::Execute(const std::vector<ButtonWidget*>& buttons,
                                           const std::vector<Result>& results) {
  for (;;) {
    // Checked before each Think. The fallback is the last enabled button: Yes/No gives No, Okay
    // alone gives Okay, and Yes/No/Cancel gives Cancel.
    if (!window() || !window()->IsCreated()) return results.empty() ? Cancel : results.back();
    // Runs the whole system one step, nested inside whatever frame step called the dialog.
    system()->Think();
    for (size_t i = 0; i < buttons.size(); i++)
      if (buttons[i]->GetButtonFrame()->WasPressedFully()) return results[i];
  }
}

namespace {

// The dialog in its own focus layer for the length of one call.
class OpenDialog {
 public:
  // The vertical justify is passed in both vertical slots, as 0.5 is in both horizontal ones.
  OpenDialog(OrboFrame* dialog, const DialogView* view) {
    float v = view->GetVertJustify();
    id_ = window()->AddFrame(dialog, 0.5f, v, 0.5f, v, 0);
  }
  // Removes the frame before popping the focus layer, so the dialog's focus frames are
  // unregistered while their own layer is still the top one. This runs on every return from the
  // enclosing scope.
  ~OpenDialog() {
    window()->RemoveFrame(id_);
    window()->PopFocus();
  }

 private:
  // Handle from AddFrame, needed to remove exactly this frame.
  ListId id_;
};

}  // namespace

DialogWidget::Result DialogWidget::DoText(const std::string& title, const std::string& message,
                                          bool yes, bool no, bool okay, bool cancel,
                                          const DialogView* view) {
  // The layer is pushed before OpenDialog adds the frame, so the dialog's focus frames register in
  // the new layer and not in the caller's.
  window()->PushFocus();
  std::vector<ButtonWidget*> buttons;
  std::vector<Result> results;
  OrboFrame* dialog =
      Create(title, message, "", nullptr, yes, no, okay, cancel, view, &buttons, &results);
  // Lives until the return value has been computed, so the dialog stays in the window for all of
  // Execute.
  OpenDialog open(dialog, view);
  return Execute(buttons, results);
}

namespace {

// A prompt dialog: pushes its focus layer, then builds the widget with
// make_widget so it is made inside that layer, runs the dialog until a
// button completes a press, and stores what the prompt holds in *result
// before the dialog closes.
template <class MakeWidget, class Value>
DialogWidget::Result RunPromptDialog(const std::string& title, const std::string& message,
                                     const std::string& prompt, MakeWidget make_widget,
                                     Value* result, bool okay, bool cancel,
                                     const DialogView* view) {
  window()->PushFocus();
  auto* widget = make_widget();
  std::vector<ButtonWidget*> buttons;
  std::vector<DialogWidget::Result> results;
  // A space is appended to the label to separate it from the input. Only Okay and Cancel can
  // appear on a prompt dialog.
  OrboFrame* dialog = DialogWidget::Create(title, message, prompt + " ", widget, false, false,
                                           okay, cancel, view, &buttons, &results);
  OpenDialog open(dialog, view);
  // *result is read before open is destroyed at return, so the prompt widget is still part of the
  // dialog in the window when it is read.
  DialogWidget::Result button = DialogWidget::Execute(buttons, results);
  *result = widget->GetPrompt()->Get();
  return button;
}

}  // namespace

DialogWidget::Result DialogWidget::DoStringPrompt(const std::string& title,
                                                  const std::string& message,
                                                  const std::string& prompt,
                                                  const std::string& value, int length_limit,
                                                  std::string* result, bool okay, bool cancel,
                                                  const DialogView* view) {
  // Captures by reference, which holds only because RunPromptDialog calls the lambda at once,
  // before this function returns.
  auto make_widget = [&] {
    return new StringPromptWidget(value, length_limit, kSizeLimitRec, view->GetTextPromptView(),
                                  view->GetInputBoxView());
  };
  // Value is deduced as std::string from result, so the string widget's Get must be assignable to
  // it.
  return RunPromptDialog(title, message, prompt, make_widget, result, okay, cancel, view);
}

DialogWidget::Result DialogWidget::DoIntegerPrompt(const std::string& title,
                                                   const std::string& message,
                                                   const std::string& prompt, int value,
                                                   int minimum, int maximum, int* result, bool okay,
                                                   bool cancel, const DialogView* view) {
  // value, minimum and maximum go to the widget unchanged; this function does no range check of
  // its own.
  auto make_widget = [&] {
    return new IntegerPromptWidget(value, minimum, maximum, kSizeLimitRec,
                                   view->GetTextPromptView(), view->GetInputBoxView());
  };
  // Value is deduced as int here.
  return RunPromptDialog(title, message, prompt, make_widget, result, okay, cancel, view);
}

DialogWidget::Result DialogWidget::TextOkay(const std::string& title, const std::string& message,
                                            const DialogView* view) {
  // Okay is the only button, so a closed window also yields Okay.
  return DoText(title, message, false, false, true, false, view);
}

DialogWidget::Result DialogWidget::TextOkayCancel(const std::string& title,
                                                  const std::string& message,
                                                  const DialogView* view) {
  // If the window closes, Cancel is returned, since it is the last button.
  return DoText(title, message, false, false, true, true, view);
}

DialogWidget::Result DialogWidget::TextYesNo(const std::string& title, const std::string& message,
                                             const DialogView* view) {
  // If the window closes, No is returned, since it is the last button.
  return DoText(title, message, true, true, false, false, view);
}

DialogWidget::Result DialogWidget::TextYesNoCancel(const std::string& title,
                                                   const std::string& message,
                                                   const DialogView* view) {
  // If the window closes, Cancel is returned, since it is the last button.
  return DoText(title, message, true, true, false, true, view);
}

std::string DialogWidget::StringPromptOkay(const std::string& title, const std::string& message,
                                           const std::string& prompt, const std::string& value,
                                           int length_limit, const DialogView* view) {
  std::string result;
  // The Result is dropped because Okay is the only button that can end this dialog.
  DoStringPrompt(title, message, prompt, value, length_limit, &result, true, false, view);
  return result;
}

DialogWidget::Result DialogWidget::StringPromptOkayCancel(
    const std::string& title, const std::string& message, const std::string& prompt,
    const std::string& value, int length_limit, std::string* result, const DialogView* view) {
  // The returned Result tells which button ended the dialog; *result is written either way.
  return DoStringPrompt(title, message, prompt, value, length_limit, result, true, true, view);
}

int DialogWidget::IntegerPromptOkay(const std::string& title, const std::string& message,
                                    const std::string& prompt, int value, int minimum, int maximum,
                                    const DialogView* view) {
  // RunPromptDialog assigns result on every path, so the 0 is only a defined starting value.
  int result = 0;
  DoIntegerPrompt(title, message, prompt, value, minimum, maximum, &result, true, false, view);
  return result;
}

DialogWidget::Result DialogWidget::IntegerPromptOkayCancel(const std::string& title,
                                                           const std::string& message,
                                                           const std::string& prompt, int value,
                                                           int minimum, int maximum, int* result,
                                                           const DialogView* view) {
  // As with the string version, *result is written whichever button is pressed.
  return DoIntegerPrompt(title, message, prompt, value, minimum, maximum, result, true, true, view);
}
