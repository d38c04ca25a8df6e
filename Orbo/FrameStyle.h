// Frame styles: the view objects that measure and draw widgets, the default
// view of each kind, and the default text style.
//
// Widgets never draw themselves; they ask a view for padding and drawing.
// Views are small, stateless apart from colours and proportions, and shared
// by any number of widgets. Every view registers with its kind on
// construction and is deleted only by its kind's DeleteAll (through
// ClearFrameStyle), never one by one. Rectangles are inclusive window pixels.
// "Unit" below means min(window width, window height).
#ifndef ORBO_FRAMESTYLE_H
#define ORBO_FRAMESTYLE_H

#include <vector>

#include "Orbo/Color.h"
#include "Orbo/List.h"
#include "Orbo/OrboFrameWidgets.h"

class Font;
class PaddedFrame;

// Every view kind keeps the instances made of it; DeleteAll releases them.
#define ORBO_VIEW_REGISTRY(Kind)                     \
 public:                                              \
  Kind() { instances_.push_back(this); }              \
  virtual ~Kind() {}                                  \
  Kind(const Kind&) = delete;                         \
  Kind& operator=(const Kind&) = delete;              \
  static void DeleteAll();                            \
  static int GetNumInstances() { return (int)instances_.size(); } \
                                                      \
 private:                                             \
  static std::vector<Kind*> instances_;               \
                                                      \
 public:

class InputBoxView {
  ORBO_VIEW_REGISTRY(InputBoxView)
  // Padding around the content.
  virtual void OnResize(int rec_width, int rec_height, int* left, int* top, int* right,
                        int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, const PaddedFrame* content) const = 0;
};

class TextPromptView {
  ORBO_VIEW_REGISTRY(TextPromptView)
  virtual const GuiTextStyle& GetTextStyle() const = 0;
  // Padding around the prompt's text frame.
  virtual void OnResize(int rec_width, int rec_height, const TextFrame* text, int* left,
                        int* top, int* right, int* bottom) const = 0;
  // cursor_timer (ms) is reduced modulo 1000 and drives the cursor's blink.
  virtual void Render(int x1, int y1, int x2, int y2, int cursor_pos, int* cursor_timer,
                      int selection_start, int selection_end, bool is_focused,
                      const TextFrame* text) const = 0;
};

class ArrowView {
  ORBO_VIEW_REGISTRY(ArrowView)
  enum Direction { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };
  virtual void OnResize(int rec_width, int rec_height, Direction direction, int* width,
                        int* height) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, Direction direction) const = 0;
};

class ButtonView {
  ORBO_VIEW_REGISTRY(ButtonView)
  virtual void OnResize(int rec_width, int rec_height, bool is_down, int* left, int* top,
                        int* right, int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
                      const PaddedFrame* content) const = 0;
};

class SliderView {
  ORBO_VIEW_REGISTRY(SliderView)
  virtual const ArrowView* GetArrowView() const = 0;
  virtual const ButtonView* GetButtonView() const = 0;
  virtual int GetWidthOnResize(int rec_width, int rec_height, bool is_horizontal) const = 0;
  virtual int GetMinTabLengthOnResize(int rec_width, int rec_height,
                                      bool is_horizontal) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, bool is_horizontal, bool is_primary_focus,
                      int tab_x1, int tab_y1, int tab_x2, int tab_y2, const OrboFrame* dec_button,
                      const OrboFrame* inc_button) const = 0;
};

class WindowView {
  ORBO_VIEW_REGISTRY(WindowView)
  virtual const GuiTextStyle& GetTitleStyle() const = 0;
  virtual void OnResize(int rec_width, int rec_height, bool has_title, int* title_left,
                        int* title_top, int* title_right, int* title_bottom, int* inner_left,
                        int* inner_top, int* inner_right, int* inner_bottom) const = 0;
  // title is null for a window without a title.
  virtual void Render(int x1, int y1, int x2, int y2, const PaddedFrame* title,
                      const PaddedFrame* inner) const = 0;
};

class MenuView {
  ORBO_VIEW_REGISTRY(MenuView)
  virtual const GuiTextStyle& GetTextStyle() const = 0;
  virtual const TextPromptView* GetTextPromptView() const = 0;
  // Padding around each item.
  virtual void OnResize(int rec_width, int rec_height, int* left, int* top, int* right,
                        int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, int sel_x1, int sel_y1, int sel_x2,
                      int sel_y2, bool is_focused, const List<OrboFrame*>& items) const = 0;
};

class DialogView {
  ORBO_VIEW_REGISTRY(DialogView)
  virtual const TextPromptView* GetTextPromptView() const = 0;
  virtual const InputBoxView* GetInputBoxView() const = 0;
  virtual const WindowView* GetWindowView() const = 0;
  virtual const ButtonView* GetButtonView() const = 0;
  virtual const SliderView* GetSliderView() const = 0;
  virtual const GuiTextStyle& GetTextStyle() const = 0;
  virtual const GuiTextStyle& GetButtonTextStyle() const = 0;
  virtual float GetVertJustify() const = 0;
  // Fractions of the window width and height.
  virtual float GetRecWidth() const = 0;
  virtual float GetRecHeight() const = 0;
  virtual float GetTextHorzJustify() const = 0;
  virtual float GetButtonsHorzJustify() const = 0;
  // Fractions of the unit.
  virtual void GetPadding(float* left, float* top, float* right, float* bottom) const = 0;
  virtual float GetInnerHorzPadding() const = 0;
  virtual float GetInnerVertPadding() const = 0;
};

#undef ORBO_VIEW_REGISTRY

// ------------------------------------------------------------ the defaults

class DefaultInputBoxView : public InputBoxView {
 public:
  explicit DefaultInputBoxView(const Color& background = Color(1, 1, 1, 1),
                               const Color& border = Color(0.2f, 0.2f, 0.2f, 1));
  // 1 on every side.
  void OnResize(int rec_width, int rec_height, int* left, int* top, int* right,
                int* bottom) const override;
  // Border outline, background inside, then the content.
  void Render(int x1, int y1, int x2, int y2, const PaddedFrame* content) const override;

 private:
  Color background_, border_;
};

class DefaultTextPromptView : public TextPromptView {
 public:
  DefaultTextPromptView(const Color& selection_color, const Color& cursor_color,
                        const GuiTextStyle& text_style);
  // The defaults with the given font.
  explicit DefaultTextPromptView(const Font* font);
  const GuiTextStyle& GetTextStyle() const override { return text_style_; }
  // Left 1, right wide enough for the cursor after the last character.
  void OnResize(int rec_width, int rec_height, const TextFrame* text, int* left, int* top,
                int* right, int* bottom) const override;
  void Render(int x1, int y1, int x2, int y2, int cursor_pos, int* cursor_timer,
              int selection_start, int selection_end, bool is_focused,
              const TextFrame* text) const override;
  // The cursor's alpha t ms into its one-second blink.
  static float GetCursorAlpha(int t);

 private:
  Color selection_color_, cursor_color_;
  GuiTextStyle text_style_;
};

class DefaultArrowView : public ArrowView {
 public:
  explicit DefaultArrowView(const Color& arrow_color = Color(0, 0, 0, 1));
  // A square of side min(rec_width, rec_height).
  void OnResize(int rec_width, int rec_height, Direction direction, int* width,
                int* height) const override;
  // One filled triangle.
  void Render(int x1, int y1, int x2, int y2, Direction direction) const override;

 private:
  Color arrow_color_;
};

class DefaultButtonView : public ButtonView {
 public:
  DefaultButtonView(float border_size = 0.003f, const Color& focus = Color(0, 0, 1, 1),
                    const Color& border = Color(0.2f, 0.2f, 0.2f, 1),
                    const Color& highlight = Color(1, 1, 1, 1),
                    const Color& shadow = Color(0.5f, 0.5f, 0.5f, 1),
                    const Color& face = Color(0.9f, 0.9f, 0.9f, 1),
                    const Color& pressed_face = Color(0.75f, 0.75f, 0.77f, 1));
  // b = (int)(unit * border size) + 2; a pressed button's content moves one
  // pixel right and down.
  void OnResize(int rec_width, int rec_height, bool is_down, int* left, int* top, int* right,
                int* bottom) const override;
  void Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
              const PaddedFrame* content) const override;

 private:
  float border_size_;
  Color focus_, border_, highlight_, shadow_, face_, pressed_face_;
};

class DefaultSliderView : public SliderView {
 public:
  DefaultSliderView(const ArrowView* arrow_view, const ButtonView* button_view,
                    float width = 0.03f, float tab_border_size = 0.003f,
                    const Color& track = Color(0.7f, 0.7f, 0.7f, 1),
                    const Color& track_edge = Color(0.2f, 0.2f, 0.2f, 1),
                    const Color& tab_border = Color(0.2f, 0.2f, 0.2f, 1),
                    const Color& tab_highlight = Color(1, 1, 1, 1),
                    const Color& tab_shadow = Color(0.5f, 0.5f, 0.5f, 1),
                    const Color& tab_face = Color(0.9f, 0.9f, 0.9f, 1));
  const ArrowView* GetArrowView() const override { return arrow_view_; }
  const ButtonView* GetButtonView() const override { return button_view_; }
  // max(2, (int)(unit * width)).
  int GetWidthOnResize(int rec_width, int rec_height, bool is_horizontal) const override;
  // min(6, the recommended length along the slider).
  int GetMinTabLengthOnResize(int rec_width, int rec_height, bool is_horizontal) const override;
  void Render(int x1, int y1, int x2, int y2, bool is_horizontal, bool is_primary_focus,
              int tab_x1, int tab_y1, int tab_x2, int tab_y2, const OrboFrame* dec_button,
              const OrboFrame* inc_button) const override;

 private:
  const ArrowView* arrow_view_;
  const ButtonView* button_view_;
  float width_, tab_border_size_;
  Color track_, track_edge_, tab_border_, tab_highlight_, tab_shadow_, tab_face_;
};

class DefaultWindowView : public WindowView {
 public:
  DefaultWindowView(const Color& highlight, const Color& border, const Color& body,
                    const GuiTextStyle& title_style);
  explicit DefaultWindowView(const Font* font);
  const GuiTextStyle& GetTitleStyle() const override { return title_style_; }
  // Title padding 2, 2, 0, 0; inner padding 3 on every side.
  void OnResize(int rec_width, int rec_height, bool has_title, int* title_left, int* title_top,
                int* title_right, int* title_bottom, int* inner_left, int* inner_top,
                int* inner_right, int* inner_bottom) const override;
  void Render(int x1, int y1, int x2, int y2, const PaddedFrame* title,
              const PaddedFrame* inner) const override;

 private:
  Color highlight_, border_, body_;
  GuiTextStyle title_style_;
};

class DefaultMenuView : public MenuView {
 public:
  DefaultMenuView(const GuiTextStyle& text_style, const TextPromptView* text_prompt_view,
                  const Color& focused_selection = Color(0.55f, 0.55f, 0.9f, 1),
                  const Color& unfocused_selection = Color(0.7f, 0.7f, 0.95f, 1));
  const GuiTextStyle& GetTextStyle() const override { return text_style_; }
  const TextPromptView* GetTextPromptView() const override { return text_prompt_view_; }
  // 1 on every side.
  void OnResize(int rec_width, int rec_height, int* left, int* top, int* right,
                int* bottom) const override;
  // The selection, then every item in order.
  void Render(int x1, int y1, int x2, int y2, int sel_x1, int sel_y1, int sel_x2, int sel_y2,
              bool is_focused, const List<OrboFrame*>& items) const override;

 private:
  GuiTextStyle text_style_;
  const TextPromptView* text_prompt_view_;
  Color focused_selection_, unfocused_selection_;
};

class DefaultDialogView : public DialogView {
 public:
  DefaultDialogView(const InputBoxView* input_box_view, const ButtonView* button_view,
                    const SliderView* slider_view, const TextPromptView* text_prompt_view,
                    const WindowView* window_view, const Font* font);
  const TextPromptView* GetTextPromptView() const override { return text_prompt_view_; }
  const InputBoxView* GetInputBoxView() const override { return input_box_view_; }
  const WindowView* GetWindowView() const override { return window_view_; }
  const ButtonView* GetButtonView() const override { return button_view_; }
  const SliderView* GetSliderView() const override { return slider_view_; }
  const GuiTextStyle& GetTextStyle() const override { return text_style_; }
  const GuiTextStyle& GetButtonTextStyle() const override { return button_text_style_; }
  float GetVertJustify() const override { return vert_justify_; }
  float GetRecWidth() const override { return rec_width_; }
  float GetRecHeight() const override { return rec_height_; }
  float GetTextHorzJustify() const override { return text_horz_justify_; }
  float GetButtonsHorzJustify() const override { return buttons_horz_justify_; }
  void GetPadding(float* left, float* top, float* right, float* bottom) const override;
  float GetInnerHorzPadding() const override { return inner_horz_padding_; }
  float GetInnerVertPadding() const override { return inner_vert_padding_; }

 private:
  const InputBoxView* input_box_view_;
  const ButtonView* button_view_;
  const SliderView* slider_view_;
  const TextPromptView* text_prompt_view_;
  const WindowView* window_view_;
  GuiTextStyle text_style_, button_text_style_;
  float vert_justify_, rec_width_, rec_height_;
  float text_horz_justify_, buttons_horz_justify_;
  float padding_left_, padding_top_, padding_right_, padding_bottom_;
  float inner_horz_padding_, inner_vert_padding_;
};

// The current default view of each kind; invalid between ClearFrameStyle and
// the next InitDefaultFrameStyle.
extern const InputBoxView* gInputBoxView;
extern const TextPromptView* gTextPromptView;
extern const ArrowView* gArrowView;
extern const ButtonView* gButtonView;
extern const SliderView* gSliderView;
extern const WindowView* gWindowView;
extern const MenuView* gMenuView;
extern const DialogView* gDialogView;

// Releases every view, then sets gGuiTextStyle and makes and publishes the
// default views, all with the given font (which may be null until a font is
// loaded).
void InitDefaultFrameStyle(Font* font);
// Deletes every registered view of every kind.
void ClearFrameStyle();

#endif  // ORBO_FRAMESTYLE_H
