// Dialogs: modal message and prompt boxes.
//
// A titled window frame with a wrapped message, an optional labelled prompt
// and a row of buttons chosen from Yes, No, Okay and Cancel. A dialog call
// blocks its caller: it opens a focus layer, adds the dialog to the window
// and keeps the whole system running (System::Think, frame after frame)
// until one of its buttons completes a press; then it removes the dialog,
// closes the layer and returns which button it was. It may be called from
// inside a frame step (a key handler, a menu item). DialogWidget holds only
// static operations and the key lists every dialog's buttons get.
//
// The buttons' keys: "y" for Yes, "n" for No, the confirm key for Okay and
// the cancel key for Cancel. They make a button a focus magnet, so pressing
// one moves the focus to its button and presses it.
#ifndef ORBO_ORBODIALOG_H
#define ORBO_ORBODIALOG_H

#include <string>
#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/List.h"
#include "Orbo/OrboKey.h"

class ButtonWidget;
class OrboFrame;

class DialogWidget {
 public:
  enum Result { Yes = 0, No = 1, Okay = 2, Cancel = 3 };

  // Message boxes with the named buttons. If the window closes while one is
  // open, it returns at once with the result of its last button.
  static Result TextOkay(const std::string& title, const std::string& message,
                         const DialogView* view = gDialogView);
  static Result TextOkayCancel(const std::string& title, const std::string& message,
                               const DialogView* view = gDialogView);
  static Result TextYesNo(const std::string& title, const std::string& message,
                          const DialogView* view = gDialogView);
  static Result TextYesNoCancel(const std::string& title, const std::string& message,
                                const DialogView* view = gDialogView);

  // A string prompt labelled prompt, starting at value; returns the text.
  static std::string StringPromptOkay(const std::string& title, const std::string& message,
                                      const std::string& prompt, const std::string& value,
                                      int length_limit, const DialogView* view = gDialogView);
  // *result gets the text whichever button ends the dialog.
  static Result StringPromptOkayCancel(const std::string& title, const std::string& message,
                                       const std::string& prompt, const std::string& value,
                                       int length_limit, std::string* result,
                                       const DialogView* view = gDialogView);
  // An integer prompt; returns the text read as an integer (0 when empty,
  // not clamped to the range).
  static int IntegerPromptOkay(const std::string& title, const std::string& message,
                               const std::string& prompt, int value, int minimum, int maximum,
                               const DialogView* view = gDialogView);
  static Result IntegerPromptOkayCancel(const std::string& title, const std::string& message,
                                        const std::string& prompt, int value, int minimum,
                                        int maximum, int* result,
                                        const DialogView* view = gDialogView);

  // Building blocks of the above.
  static Result DoText(const std::string& title, const std::string& message, bool yes, bool no,
                       bool okay, bool cancel, const DialogView* view = gDialogView);
  static Result DoStringPrompt(const std::string& title, const std::string& message,
                               const std::string& prompt, const std::string& value,
                               int length_limit, std::string* result, bool okay, bool cancel,
                               const DialogView* view = gDialogView);
  static Result DoIntegerPrompt(const std::string& title, const std::string& message,
                                const std::string& prompt, int value, int minimum, int maximum,
                                int* result, bool okay, bool cancel,
                                const DialogView* view = gDialogView);
  // The dialog frame (owned by the caller until added to the window), with
  // its buttons and their results in the order Yes, No, Okay, Cancel.
  // prompt_frame (owned by the dialog) may be null; prompt labels it.
  static OrboFrame* Create(const std::string& title, const std::string& message,
                           const std::string& prompt, OrboFrame* prompt_frame, bool yes, bool no,
                           bool okay, bool cancel, const DialogView* view,
                           std::vector<ButtonWidget*>* buttons, std::vector<Result>* results);
  // Runs frames until a button completes a press and returns its result
  // (the first in order when several complete in one frame). If the window
  // closes meanwhile: the last button's result, Cancel without buttons.
  static Result Execute(const std::vector<ButtonWidget*>& buttons,
                        const std::vector<Result>& results);
  // Adds the default keys to the lists, once.
  static void Init();

  // The hot keys of every button of each kind; callers may add more.
  static List<OrboKey> yes_keys_, no_keys_, okay_keys_, cancel_keys_;
  static bool is_initialized_;

 private:
  DialogWidget() = delete;
};

#endif  // ORBO_ORBODIALOG_H
