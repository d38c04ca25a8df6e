// Text frames: one line of text in one style (TextFrame), text with inline
// markup wrapped to a width (FancyTextFrame), and the frame-rate display
// (FpsFrame).
//
// Text sizes are fractions of the window height, so text scales with the
// window. Frames share text renderers through the font's reference counts.
#ifndef ORBO_ORBOFRAMEWIDGETS_H
#define ORBO_ORBOFRAMEWIDGETS_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/Color.h"
#include "Orbo/List.h"
#include "Orbo/OrboFrameBase.h"

class Font;
class TextBatch;
class TextRenderer;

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
// its colour keeps the batch too.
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
  std::string text_;
  GuiTextStyle style_;
  TextRenderer* renderer_;
  std::unique_ptr<TextBatch> batch_;  // built at the first Render after a change
  mutable bool batch_valid_;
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

#endif  // ORBO_ORBOFRAMEWIDGETS_H
