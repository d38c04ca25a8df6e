// The GUI demo's screen (see GuiDemoScreen.h).
#include "examples/GuiDemoScreen.h"

#include <vector>

#include "Orbo/FrameStyle.h"
#include "Orbo/OrboDialog.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboMenu.h"
#include "Orbo/OrboPrompt.h"
#include "Orbo/OrboScrollingFrame.h"
#include "Orbo/OrboSlider.h"
#include "Orbo/OrboWindow.h"

namespace {

// Names for difficulty_, which UpdateStatus uses directly as an index. The choice item below
// copies exactly three entries, so adding a name means changing that count too.
const char* const kDifficulties[] = {"Easy", "Normal", "Hard"};

// A key-picking item that ignores mouse motion, so moving the mouse while
// it waits does not bind "Mouse up".
class JumpKeyItem : public KeyPromptMenuItem {
 public:
  JumpKeyItem(OrboKey* result)
      : KeyPromptMenuItem("Jump key: ", OrboKey(' ', kDeviceKeyboard), kKeyEscape, kKeyBackspace,
                          result, gMenuView) {}
  bool IsValidKey(const OrboKey& key) const override { return !key.IsMotionKey(); }
};

// Builds the scrolling frame's content: a marked-up heading and an introduction, then twelve
// paragraphs that differ only in their number. Together they are long enough that the frame needs
// a slider at the window's default size.
std::string LongText() {
  std::string text =
      "\x01"
      "S1.3B\x01"
      "A scrolling frame\x01/BS1\x01\n"
      "This text is longer than its frame, so a slider appears beside it. Drag the tab, click "
      "the track or the arrows, turn the mouse wheel, or give this frame the focus (Tab) and "
      "use the arrow and page keys.\n\n";
  for (int i = 1; i <= 12; i++) {
    text += "Paragraph " + std::to_string(i) +
            ". Frames size themselves from the size their parent recommends, and the scrolling "
            "frame shows as much of its content as fits, adding sliders only when they are "
            "needed. Resize the window to see the text wrap again.\n\n";
  }
  return text;
}

// A label beside a frame that takes the rest of the row.
OrboFrame* Labelled(const std::string& label, OrboFrame* frame) {
  // Two cells: the label keeps its default width, and the Max width of cell 1 lets the wrapped
  // frame stretch over whatever the row has left.
  RowFrame* row = new RowFrame(2, 0, 0.5f);
  row->SetCell(0, new TextFrame(label + " ", gGuiTextStyle), CellSize::Default, CellSize::Default);
  row->SetCell(1, frame, CellSize::Max, CellSize::Default);
  return row;
}

}  // namespace

// The four value members are initialised before the menu items are built, because each item is
// given the address of one of them and writes the user's choice there.
GuiDemoScreen::GuiDemoScreen() : volume_(0), jump_key_(kNoKey), difficulty_(0), num_dialogs_(0) {
  // The menu.
  menu_ = new MenuFrame(1, true, gMenuView);
  menu_->AddItem(new IntegerPromptMenuItem("Volume: ", 80, 0, 100, &volume_, gMenuView));
  menu_->AddItem(new JumpKeyItem(&jump_key_));
  // The item is built from the three names and starts at index 1, "Normal"; it writes the chosen
  // index into difficulty_.
  menu_->AddItem(new StringSelectMenuItem(
      "Difficulty: ", std::vector<std::string>(kDifficulties, kDifficulties + 3), 1, &difficulty_,
      gMenuView));
  menu_->AddItem(new StringPromptMenuItem("Player: ", "Ann", 12, &player_, gMenuView));
  OrboFrame* menu_window =
      new WindowFrame(new FocusFrame(menu_), "Settings (Enter edits)", gWindowView);

  slider_ = new SliderFrame(SliderFrame::kHorizontal, 10, 110, 50, gSliderView);
  name_prompt_ = new StringPromptWidget("Quorvex", 20, 0.25f, gTextPromptView, gInputBoxView);
  count_prompt_ = new IntegerPromptWidget(3, -10, 10, 0.1f, gTextPromptView, gInputBoxView);

  message_button_ = new ButtonWidget("Show a message", gGuiTextStyle, gButtonView);
  ask_button_ = new ButtonWidget("Ask a question", gGuiTextStyle, gButtonView);
  RowFrame* buttons = new RowFrame(2, 0, 0.5f);
  buttons->SetCell(0, message_button_, CellSize::Default, CellSize::Default);
  buttons->SetCell(1, ask_button_, CellSize::Default, CellSize::Default);
  buttons->GetTable()->SetPadding(0.02f, 0);

  status_ = new TextFrame("", GuiTextStyle(Color(0.1f, 0.3f, 0.1f, 1), 0.022f));

  // Eight cells, filled as indexes 0 to 7 below; a new row needs a larger count here.
  ColFrame* left = new ColFrame(8, 0, 0);
  left->SetCell(0, new TextFrame("Quorvex GUI demo", GuiTextStyle(Color(0, 0, 0.4f, 1), 0.04f)),
                CellSize::Default, CellSize::Default);
  left->SetCell(1, menu_window, CellSize::Default, CellSize::Default);
  // The slider is wrapped in a FocusFrame so that Tab can reach it. Its Max width lets it fill the
  // row beside the "Zoom" label.
  left->SetCell(2, Labelled("Zoom", new FocusFrame(slider_)), CellSize::Max, CellSize::Default);
  left->SetCell(3, Labelled("Name", name_prompt_), CellSize::Default, CellSize::Default);
  left->SetCell(4, Labelled("Count", count_prompt_), CellSize::Default, CellSize::Default);
  left->SetCell(5, buttons, CellSize::Default, CellSize::Default);
  left->SetCell(6, status_, CellSize::Default, CellSize::Default);
  left->SetCell(7, new TextFrame("Tab moves the focus; Escape closes dialogs.", gGuiTextStyle),
                CellSize::Default, CellSize::Default);
  left->GetTable()->SetPadding(0, 0.02f);

  scroller_ =
      new ScrollingFrame(new FancyTextFrame(LongText(), true, 0, gGuiTextStyle), gSliderView);

  RowFrame* screen = new RowFrame(2, 0, 0);
  // The controls column keeps its default width, and the scroller's Max width gives the text every
  // remaining pixel.
  screen->SetCell(0, new ScalingPaddedFrame(left, 0.02f), CellSize::Default, CellSize::Default);
  // The text takes what the controls leave.
  screen->SetCell(1, new ScalingPaddedFrame(scroller_, 0.02f), CellSize::Max, CellSize::Default);
  root_ = new SolidBoxFrame(screen, Color(0.93f, 0.93f, 0.9f, 1), false, Color(0, 0, 0, 1));
  // The id is kept so the destructor can remove exactly this frame. UpdateStatus runs once here so
  // the status line has text before the first Poll.
  root_id_ = window()->AddFrame(root_, 0, 0, 0, 0, 0);
  UpdateStatus();
}

GuiDemoScreen::~GuiDemoScreen() { window()->RemoveFrame(root_id_); }

void GuiDemoScreen::Poll() {
  if (message_button_->WasPressedFully()) {
    // Counted before the dialog opens, so GetNumDialogs also includes a dialog that is still
    // showing.
    num_dialogs_++;
    DialogWidget::TextOkay("A message",
                           "Dialogs block the caller and keep the program running. Press Enter, "
                           "click Okay, or press Escape.");
  }
  if (ask_button_->WasPressedFully()) {
    num_dialogs_++;
    // The prompt's current text seeds the dialog. The prompt is changed only when the dialog
    // returns Okay; Cancel or Escape leaves it as it was.
    std::string name = name_prompt_->GetPrompt()->Get();
    if (DialogWidget::StringPromptOkayCancel("A question", "What should the player be called?",
                                             "Name:", name, 20, &name) == DialogWidget::Okay)
      name_prompt_->GetPrompt()->Set(name);
  }
  // Runs on every Poll, so values changed this frame through the menu, slider or prompts show up
  // in the same frame.
  UpdateStatus();
}

std::string GuiDemoScreen::GetStatus() const { return status_->GetText(); }

void GuiDemoScreen::UpdateStatus() {
  // For example, volume_ 80, difficulty_ 1 and a count of 3 give a line starting "Volume 80, jump
  // <key name>, Normal, …" and ending "count 3". The count prompt's value goes through %d, and the
  // name prompt's value goes through %s.
  status_->SetText(Format("Volume %d, jump %s, %s, %s; zoom %d; %s, count %d", volume_,
                          jump_key_.GetName().c_str(), kDifficulties[difficulty_], player_.c_str(),
                          slider_->GetTabPosition(), name_prompt_->GetPrompt()->Get().c_str(),
                          count_prompt_->GetPrompt()->Get()));
}
