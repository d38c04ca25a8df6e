// The basic widgets.
//
// Text frames: one line of text in one style (TextFrame), text with inline
// markup wrapped to a width (FancyTextFrame), and the frame-rate display
// (FpsFrame). Text sizes are fractions of the window height, so text scales
// with the window. Frames share text renderers through the font's reference
// counts.
//
// Simple frames: an arrow, a stretched and a tiled texture, outlined and
// filled boxes, the input box that frames text prompts and the decorated
// window frame. They draw through the views of FrameStyle.h, which they hold
// by plain pointer and never own.
//
// Buttons are split the way every interactive widget is: DummyButtonFrame
// only draws and knows whether it is pressed, ButtonFrame turns key events
// into pressed and released state, and ButtonWidget puts it in a FocusFrame
// so it can take keyboard focus. HotKeyTracker gives any widget a set of keys
// that act on it wherever the focus is within its focus frame.
#ifndef ORBO_ORBOFRAMEWIDGETS_H
#define ORBO_ORBOFRAMEWIDGETS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/Color.h"
#include "Orbo/Input.h"
#include "Orbo/InputStream.h"
#include "Orbo/List.h"
#include "Orbo/OrboFrameBase.h"

struct AssertSite;

class ArrowView;
class ButtonView;
class ColFrame;
class Font;
class Image;
class InputBoxView;
class PaddedFrame;
class TextBatch;
class TextRenderer;
class Texture;
class WindowView;

// How text looks: colour, height as a fraction of the window height, font,
// and style flags (1 bold, 2 italic, 4 underline).
struct GuiTextStyle {
  // Copies the default style gGuiTextStyle.
  GuiTextStyle();
  // The given fields; the rest from gGuiTextStyle.
  explicit GuiTextStyle(const Color& color);
  GuiTextStyle(const Color& color, float size);
  GuiTextStyle(const Color& color, float size, const Font* font);
  GuiTextStyle(const Color& color, float size, const Font* font, int flags);

  Color color;
  float size;
  const Font* font;
  int flags;
};

// The default text style, set by InitDefaultFrameStyle (Orbo/FrameStyle.h).
extern GuiTextStyle gGuiTextStyle;

// One line of text in one style. Its size comes from the font and the window
// height; the recommended size is ignored. The frame keeps the batch of quads
// its text was last drawn with and draws it again while the text and the
// renderer (font, size, flags) stay the same; moving the frame or changing
// its colour keeps the batch too. A line longer than
// TextRenderer::kMaxBatchChars keeps a batch of only the glyphs that can
// reach the viewport (under a projection and model-view that neither turn nor
// skew), rebuilt when the frame moves so that others can; glyphs outside cost
// nothing per frame.
class TextFrame : public OrboFrame {
 public:
  // The style must have a font.
  TextFrame(const std::string& text, const GuiTextStyle& style);
  ~TextFrame() override;

  const std::string& GetText() const { return text_; }
  // Relays out only when the text changes.
  void SetText(const std::string& text);
  // Always relays out.
  void SetTextSize(float size);
  // No relayout.
  void SetColor(const Color& color);
  const GuiTextStyle& GetStyle() const { return style_; }
  // Null until the first size computation.
  const TextRenderer* GetRenderer() const { return renderer_; }

  // Whether the frame holds a batch built for its current text, to draw
  // again at the next Render.
  bool HasBatch() const { return batch_valid_; }

  // The pixel height of text of the given size in the current window (0
  // without a window), clamped to 0 to kMaxFontPixelHeight.
  static int GetFontPixelHeight(float size);
  static const int kMaxFontPixelHeight = 1 << 16;

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  // Positions are clamped to kMaxTextExtent pixels either way.
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  // Draws a line longer than kMaxBatchChars.
  void RenderLongLine() const;
  // Empties what is kept for the text (after a change of text or renderer).
  void ForgetBatch();

  std::string text_;
  GuiTextStyle style_;
  TextRenderer* renderer_;
  std::unique_ptr<TextBatch> batch_;  // built at the first Render after a change
  mutable bool batch_valid_;
  // Long lines: the pen position at every kCheckpointChars-th character
  // (built at their first drawing), the pen range the batch was chosen for
  // and the characters it holds.
  static const size_t kCheckpointChars = 1024;
  mutable std::vector<int64_t> checkpoints_;
  mutable int64_t part_lo_ = 0, part_hi_ = -1;
  mutable size_t part_begin_ = 0, part_end_ = 0;
};

// Text with inline markup, optionally wrapped to the recommended width with
// soft line breaks and hyphens. Each run of equally styled text on a line
// becomes a child TextFrame.
//
// Markup: the byte 0x01 opens a command block and closes it; several
// commands may stand back to back inside. Commands: B, I, U set bold, italic,
// underline; /B, /I, /U clear them; C + 6 or 8 lowercase hex digits sets the
// colour (rrggbb or rrggbbaa); F + lowercase hex digits selects a font
// registered with RegisterMarkupFont; J + number sets the line's
// justification (0 left, 0.5 centre, 1 right); S + number sets the size to
// the base size times the number (J is clamped to 0 to 1, S to at most 1000).
// Malformed markup leaves the frame empty. Each run is a TextFrame, so runs
// keep their batches while the frame's layout stays the same.
class FancyTextFrame : public MultiParentFrame {
 public:
  // Wraps and centres.
  FancyTextFrame(const std::string& text, const GuiTextStyle& style);
  FancyTextFrame(const std::string& text, bool add_soft_returns, float horz_justify,
                 const GuiTextStyle& style);
  ~FancyTextFrame() override;

  const std::string& GetText() const { return text_; }
  void SetText(const std::string& text);

  // Makes a font selectable in markup; returns its handle, written in markup
  // as lowercase hex ("F1a" for 26). The font must stay alive while
  // registered.
  static unsigned RegisterMarkupFont(const Font* font);
  static void UnregisterMarkupFont(unsigned handle);

  // The text with the soft breaks of the last layout ("\n" and "-\n"
  // inserted), and the number of lines.
  const std::string& GetWrappedText() const { return wrapped_text_; }
  int GetNumLines() const { return (int)layout_.size(); }
  // The run frames of a line, in order, with their positions in the frame.
  struct RunPlacement {
    ListId id;
    int x, y;
  };
  const std::vector<RunPlacement>& GetLine(int line) const { return layout_[line]; }
  const TextFrame* GetRunFrame(ListId id) const { return (const TextFrame*)GetChild(id); }

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  // Positions are clamped to kMaxTextExtent pixels either way.
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

  // The markup parser's state at one point of the text.
  struct ParseStatus {
    int pos;
    float horz_justify;
    GuiTextStyle style;
    TextRenderer* renderer;  // held by the parse stack entry that owns it
  };
  enum ParseResult { kPlainChar = 0, kStyleChanged = 1, kMalformed = 2 };
  // Reads the next character at status->pos, applying any command blocks
  // before it; on a style change the new status is pushed on the stack with
  // a renderer for its style. At the end of the text the character is 0.
  ParseResult ParseNextCharacter(const std::string& text, ParseStatus* status,
                                 std::vector<ParseStatus>* stack, char* out) const;
  // The number reader of J and S: an optional "-", digits with at most one
  // dot, no leading zero unless it is the whole integer part.
  static bool ParseNumber(const std::string& s, float* value);

 private:
  struct Run {
    std::string text;
    GuiTextStyle style;
  };
  ParseStatus InitialStatus() const;
  void PushStatus(const ParseStatus& status, std::vector<ParseStatus>* stack) const;
  static void ClearStack(std::vector<ParseStatus>* stack);
  // Inserts soft breaks for width rw; false on malformed markup.
  bool AddSoftReturns(int rw, std::string* out, std::vector<ParseStatus>* stack) const;
  void MakeEmpty();

  std::string text_;
  float base_horz_justify_;
  GuiTextStyle base_style_;
  bool add_soft_returns_;
  std::vector<std::vector<RunPlacement>> layout_;
  std::string wrapped_text_;

  static std::map<unsigned, const Font*> markup_fonts_;
  static unsigned next_markup_font_;
};

// Shows the system's frame rate as "%.2f fps".
class FpsFrame : public SingleParentFrame {
 public:
  explicit FpsFrame(const GuiTextStyle& style);
  std::string GetType() const override;
  void Think(int dt) override;
  const TextFrame* GetTextFrame() const { return text_; }

 private:
  TextFrame* text_;  // the child
};

// ------------------------------------------------------------ simple frames

// An arrow pointing one way, drawn by an ArrowView (the default one is a
// filled triangle in a square).
class ArrowFrame : public OrboFrame {
 public:
  // The values of ArrowView::Direction.
  enum Direction { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

  ArrowFrame(Direction direction, const ArrowView* view);
  Direction GetDirection() const { return direction_; }
  const ArrowView* GetView() const { return view_; }

  std::string GetType() const override;
  void Render() const override;
  // The size the view asks for.
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  Direction direction_;
  const ArrowView* view_;
};

// What ImageFrame and TiledTextureFrame hold: a texture, borrowed or owned,
// and the tint it is drawn with.
class TexturedFrame : public OrboFrame {
 public:
  // Deletes the texture when owned.
  ~TexturedFrame() override;

  const Texture* GetTexture() const { return texture_; }
  bool OwnsTexture() const { return owns_texture_; }
  // The tint the texture is drawn with.
  const Color& GetColor() const { return color_; }
  void SetColor(const Color& color) { color_ = color; }

 protected:
  // A null texture stops the program (asserts "texture != 0", reported at
  // the pinned site, Orbo/AssertSites.h).
  TexturedFrame(const Texture* texture, bool owns_texture, const Color& color,
                const AssertSite& site);

 private:
  const Texture* texture_;
  bool owns_texture_;
  Color color_;
};

// A picture stretched over the frame, keeping its aspect ratio: the largest
// size of the image's proportions within the recommended size. Every
// constructor needs a texture: a null one, or a stream that does not decode,
// stops the program (asserts "texture != 0").
class ImageFrame : public TexturedFrame {
 public:
  // Not owned; must outlive the frame.
  ImageFrame(const Texture* texture, const Color& color);
  // A linear-filtered texture of the image, owned; the image must outlive the frame.
  ImageFrame(const Image* image, const Color& color);
  // The decoded stream, owned.
  ImageFrame(InputStream input, const Color& color);
  // The decoded stream with pixels within tolerance of transparent_color made
  // transparent, owned.
  ImageFrame(InputStream input, const Color& transparent_color, int tolerance, const Color& color);

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
};

// A texture repeated over the frame from its top-left corner at its own
// pixel size. The frame takes the recommended size. Constructors as ImageFrame.
class TiledTextureFrame : public TexturedFrame {
 public:
  TiledTextureFrame(const Texture* texture, const Color& color);
  TiledTextureFrame(const Image* image, const Color& color);
  TiledTextureFrame(InputStream input, const Color& color);
  TiledTextureFrame(InputStream input, const Color& transparent_color, int tolerance,
                    const Color& color);

  std::string GetType() const override;
  void Render() const override;
};

// A one-pixel outline around the content (which may be null: then the frame
// takes the recommended size).
class HollowBoxFrame : public SingleParentFrame {
 public:
  HollowBoxFrame(OrboFrame* content, const Color& color);
  const Color& GetColor() const { return color_; }

  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  Color color_;
};

// A filled rectangle behind the content, optionally outlined (the outline
// takes one pixel on every side). Without content it takes the recommended size.
class SolidBoxFrame : public SingleParentFrame {
 public:
  SolidBoxFrame(OrboFrame* content, const Color& fill_color, bool has_border,
                const Color& border_color);
  const Color& GetFillColor() const { return fill_color_; }
  const Color& GetBorderColor() const { return border_color_; }
  bool HasBorder() const { return has_border_; }

  std::string GetType() const override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  bool has_border_;
  Color fill_color_;
  Color border_color_;
};

// The box a text prompt sits in: the content padded and drawn as the
// InputBoxView says.
class InputBoxFrame : public SingleParentFrame {
 public:
  InputBoxFrame(OrboFrame* content, const InputBoxView* view);
  // The PaddedFrame around the content (the child).
  PaddedFrame* GetPaddedFrame() const;
  const InputBoxView* GetView() const { return view_; }

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  const InputBoxView* view_;
};

// A decorated window: an optional title bar above the content, both padded
// and drawn by the WindowView. With a title the child is a two-cell column
// (title, then the content taking the remaining height); without, the child
// is the padded content itself.
class WindowFrame : public SingleParentFrame {
 public:
  WindowFrame(OrboFrame* content, const WindowView* view);
  // The title is a TextFrame in the view's title style.
  WindowFrame(OrboFrame* content, const std::string& title, const WindowView* view);
  // Null without a title.
  PaddedFrame* GetTitleFrame() const { return title_frame_; }
  PaddedFrame* GetInnerFrame() const { return inner_frame_; }
  const WindowView* GetView() const { return view_; }

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  PaddedFrame* title_frame_;
  PaddedFrame* inner_frame_;
  const WindowView* view_;
};

// ------------------------------------------------------------------ buttons

// A set of keys that act on a widget. It tracks which of them are held and
// keeps one key state for all of them: down while any is held. kAnyKey as a
// hot key matches every key that is not a modifier, motion or derived key.
class HotKeyTracker {
 public:
  HotKeyTracker() {}

  // Appends a hot key; the id removes it.
  ListId AddHotKey(const OrboKey& key);
  // Erases the hot key and forgets held keys no remaining hot key matches.
  // True when the key state is down and no held key is left: the owner
  // should then release.
  bool RemoveHotKey(ListId id);
  // Forgets the held keys and sets the key state up; the hot keys stay.
  void Clear();
  const List<OrboKey>& GetHotKeys() const { return hot_keys_; }
  // The concrete keys now held that matched a hot key.
  const List<OrboKey>& GetDownKeys() const { return down_keys_; }

  // key matches hot_key: equal, or hot_key is kAnyKey and key is not a
  // modifier, motion or derived key.
  static bool IsMatchingKey(const OrboKey& hot_key, const OrboKey& key);
  // Some hot key matches some key of the event (of any type).
  bool IsFocusMagnet(const KeyEvent& event) const;
  // Follows the event. A time step (dt above 0) advances the key state and
  // is never handled. Otherwise handled when a hot key matches a key of the
  // event (a release only when a held key came up); *type is then the
  // event's type for presses, repeats and double presses, else Nothing.
  bool OnKeyEvent(const KeyEvent& event, KeyEvent::Type* type);

  // Down while any held key matched; the owner calls its Think once per frame.
  Input::KeyState& GetKeyState() { return key_state_; }
  const Input::KeyState& GetKeyState() const { return key_state_; }

 private:
  Input::KeyState key_state_;
  List<OrboKey> hot_keys_;
  List<OrboKey> down_keys_;
};

// A button that only draws: its content padded and drawn up or down by a
// ButtonView.
class DummyButtonFrame : public SingleParentFrame {
 public:
  DummyButtonFrame(OrboFrame* content, const ButtonView* view);
  // Takes the view's padding for the new state at once (no relayout: the
  // default view's padding sums stay the same, so the content just moves).
  void SetIsDown(bool is_down);
  bool IsDown() const { return is_down_; }
  // The PaddedFrame around the content (the child).
  PaddedFrame* GetPaddedFrame() const;
  const ButtonView* GetView() const { return view_; }

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  bool is_down_;
  const ButtonView* view_;
  // The recommendation of the last size computation, for SetIsDown.
  int rec_width_, rec_height_;
};

// A button: a DummyButtonFrame driven by key events. It goes down while a
// hot key is held, while the confirm key is held with the button as primary
// focus, or while the primary click is held over it; it comes up completing
// a full press when the last of these is released over it, and without one
// when the focus leaves or the held mouse moves off it (moving back presses
// it again). Press flags last from the key event to the button's next Think.
class ButtonFrame : public SingleParentFrame {
 public:
  enum DownType {
    kDown = 0,
    kUpWithoutFullPress = 1,  // abandoned: focus lost, or the held mouse left
    kUpWithFullPress = 2,     // released over the button
  };

  ButtonFrame(OrboFrame* content, const ButtonView* view);

  ListId AddHotKey(const OrboKey& key);
  // A button left with no held key comes up without a full press (unless the
  // confirm key or the mouse still holds it).
  void RemoveHotKey(ListId id);
  const HotKeyTracker& GetHotKeys() const { return hot_keys_; }

  bool IsDown() const { return key_state_.is_down; }
  // Went down, or a hot key or mouse repeat arrived, since the last Think.
  bool WasPressed() const { return key_state_.is_pressed_this_frame; }
  // A press or double press (not a repeat) since the last Think.
  bool WasNewlyPressed() const { return key_state_.is_newly_pressed_this_frame; }
  // Came up completing a press since the last Think.
  bool WasPressedFully() const { return is_full_press_; }
  // Moves the button to the state; going down pings the button into view
  // when ping on press is set. Used by the button's own key handling.
  void SetIsDown(DownType down_type);

  DummyButtonFrame* GetDummyButtonFrame() const;
  const Input::KeyState& GetKeyState() const { return key_state_; }
  bool IsConfirmHeld() const { return is_confirm_held_; }
  bool IsMouseHeld() const { return is_mouse_held_; }
  bool GetPingOnPress() const { return ping_on_press_; }

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  // Starts a new frame of press flags, then lets the content think.
  void Think(int dt) override;
  // The hot keys pull the focus.
  bool IsFocusMagnet(const KeyEvent& event) const override;
  // Losing the focus releases the button without a full press.
  void OnFocusChange() override;

 protected:
  void SetPingOnPress(bool ping_on_press) { ping_on_press_ = ping_on_press; }

 private:
  bool ping_on_press_;
  bool is_confirm_held_;
  HotKeyTracker hot_keys_;
  Input::KeyState key_state_;
  bool is_full_press_;
  bool is_mouse_held_;
};

// A button with a text label that takes keyboard focus: a FocusFrame around
// a ButtonFrame around a TextFrame.
class ButtonWidget : public FocusFrame {
 public:
  ButtonWidget(const std::string& text, const GuiTextStyle& style, const ButtonView* view);
  ButtonFrame* GetButtonFrame() const { return static_cast<ButtonFrame*>(GetChild()); }
  ListId AddHotKey(const OrboKey& key) { return GetButtonFrame()->AddHotKey(key); }
  bool IsDown() const { return GetButtonFrame()->IsDown(); }
  bool WasPressed() const { return GetButtonFrame()->WasPressed(); }
  bool WasPressedFully() const { return GetButtonFrame()->WasPressedFully(); }

  std::string GetType() const override;
};

#endif  // ORBO_ORBOFRAMEWIDGETS_H
