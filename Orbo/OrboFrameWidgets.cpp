// The basic widgets: text frames (TextFrame, the markup parser and layout of
// FancyTextFrame, FpsFrame), the simple frames (arrow, texture, box, input
// box and window frames) and the button family with its hot keys.
//
// A FancyTextFrame lays out in passes: insert soft breaks for the width (a
// space if the line has one, else a hyphen where one still fits, else a
// break after the character), split the result into runs of one style, then
// measure the runs and place them line by line on a common baseline.
#include "Orbo/OrboFrameWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Orbo/AssertSites.h"
#include "Orbo/Base.h"
#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"

namespace {

// Opens and closes each markup command block in FancyTextFrame text; one or more blocks in a row
// apply to the single character that follows the last of them.
const char kEscape = '\x01';

// The largest size factor markup may ask for.
const float kMaxMarkupSize = 1000;

// The texture frames' checks report pinned sites, so reports from every
// version read alike.
void CheckTexture(const Texture* texture, const AssertSite& site) {
  // A null texture, which LinearTexture gives when a stream does not decode, fails here and is
  // reported at the site the subclass passed in.
  ASSERT_SITE(texture != nullptr, site, "texture != 0");
}

// RepeatPress counts as a press here, so callers that must ignore auto-repeat test for it
// separately.
bool IsPressType(KeyEvent::Type type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

// Only lowercase digits count as hex in markup, so the scans in 'C' and 'F' blocks stop at an
// uppercase letter, which is then read as the next command: six digits followed by B set a colour
// and then bold.
bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Assumes c has passed IsLowerHexDigit: '7' gives 7, 'a' gives 10, 'f' gives 15.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Pins a 64-bit sum to [-kMaxTextExtent, kMaxTextExtent] before it narrows to int, so widths and
// positions built from many summed advances cannot wrap around.
int ClampExtent(int64_t v) {
  return (int)std::max<int64_t>(-kMaxTextExtent, std::min<int64_t>(v, kMaxTextExtent));
}

}  // namespace

// ----------------------------------------------------------- GuiTextStyle

GuiTextStyle::GuiTextStyle()
    : color(gGuiTextStyle.color), size(gGuiTextStyle.size), font(gGuiTextStyle.font),
      flags(gGuiTextStyle.flags) {}

// Each shorter constructor copies the fields it is not given from gGuiTextStyle at construction,
// so later changes to that global do not reach styles that already exist.
GuiTextStyle::GuiTextStyle(const Color& color_)
    : color(color_), size(gGuiTextStyle.size), font(gGuiTextStyle.font),
      flags(gGuiTextStyle.flags) {}

GuiTextStyle::GuiTextStyle(const Color& color_, float size_)
    : color(color_), size(size_), font(gGuiTextStyle.font), flags(gGuiTextStyle.flags) {}

GuiTextStyle::GuiTextStyle(const Color& color_, float size_, const Font* font_)
    : color(color_), size(size_), font(font_), flags(gGuiTextStyle.flags) {}

GuiTextStyle::GuiTextStyle(const Color& color_, float size_, const Font* font_, int flags_)
    : color(color_), size(size_), font(font_), flags(flags_) {}

// -------------------------------------------------------------- TextFrame

TextFrame::TextFrame(const std::string& text, const GuiTextStyle& style)
    : text_(text), style_(style), renderer_(nullptr), batch_(new TextBatch()),
      batch_valid_(false) {
  // RecomputeSize calls the font with no null check, so a null font is stopped here instead.
  ASSERT(style.font != 0);
}

// Releases the reference taken in RecomputeSize; a frame that was never sized holds none.
TextFrame::~TextFrame() {
  if (renderer_) TextRenderer::FreeRef(renderer_);
}

// Equal text returns early, so the cached batch, the checkpoints and the size all survive a
// redundant call.
void TextFrame::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  ForgetBatch();
  DirtySize();
}

// Both caches depend on the text and on the renderer; shrink_to_fit also returns the checkpoint
// memory, which grows with the length of the line.
void TextFrame::ForgetBatch() {
  batch_valid_ = false;
  checkpoints_.clear();
  checkpoints_.shrink_to_fit();
}

// The renderer, and with it the batch, is replaced at the next RecomputeSize only if the font
// hands back a different renderer for the new pixel height.
void TextFrame::SetTextSize(float size) {
  style_.size = size;
  DirtySize();
}

// The colour is only passed to Draw, so neither the batch nor the size has to change.
void TextFrame::SetColor(const Color& color) { style_.color = color; }

// size is a fraction of the window height: 0.05 in a 600-pixel window gives 30 pixels. With no
// window, a negative product or NaN the result is 0, and large values are capped at
// kMaxFontPixelHeight.
int TextFrame::GetFontPixelHeight(float size) {
  OrboWindow* w = window();
  if (!w) return 0;
  float pixels = w->GetHeight() * size;
  // Written so that NaN gives 0 as well.
  if (!(pixels >= 0)) return 0;
  return pixels >= kMaxFontPixelHeight ? kMaxFontPixelHeight : (int)pixels;
}

std::string TextFrame::GetType() const { return "TextFrame"; }

namespace {

enum class Reach { kNone, kRange, kAll };

// Which drawing-unit x positions of the rows y1 to y2 the current projection
// and model-view bring into the viewport: none (the rows are above or below
// it), the range [*x1, *x2], or all as far as this can tell (a map that
// turns, skews or has perspective).
Reach ViewportReach(double y1, double y2, double* x1, double* x2) {
  // Reads the matrices in effect when Render runs, so the answer follows the transform at drawing
  // time rather than the position set in SetPosition.
  GLfloat projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // Column-major: element (row r, column c) is m[c * 4 + r].
  double m[16];
  // m = projection × modelview, so one product maps drawing units straight to clip coordinates.
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) {
      double sum = 0;
      for (int k = 0; k < 4; k++) sum += (double)projection[k * 4 + r] * modelview[c * 4 + k];
      m[c * 4 + r] = sum;
    }
  }
  // Each axis moved and scaled on its own, depth not reaching x or y.
  if (m[1] != 0 || m[4] != 0 || m[8] != 0 || m[9] != 0 || m[3] != 0 || m[7] != 0 || m[11] != 0 ||
      m[15] != 1 || m[0] == 0 || m[5] == 0)
    return Reach::kAll;
  // With the checks above w is 1, so these are device y values and [-1, 1] is the viewport; for
  // example m[5] = -2/600 and m[13] = 1 map rows 0 and 600 to 1 and -1.
  double ya = m[5] * y1 + m[13], yb = m[5] * y2 + m[13];
  if (std::max(ya, yb) < -1 || std::min(ya, yb) > 1) return Reach::kNone;
  // Inverts x' = m[0]·x + m[12] at x' = -1 and x' = 1: m[0] = 2/800 and m[12] = -1 give 0 and 800.
  // A negative m[0] swaps the two ends, hence the min and max below.
  double xa = (-1 - m[12]) / m[0], xb = (1 - m[12]) / m[0];
  *x1 = std::min(xa, xb);
  *x2 = std::max(xa, xb);
  return Reach::kRange;
}

}  // namespace

// Draws only the part of a line too long for one batch that can reach the viewport, and rebuilds
// the partial batch only when the set of characters in view changes.
void TextFrame::RenderLongLine() const {
  // Glyphs reach past their pen positions (bearings, shadows, italics) by
  // far less than this.
  const int64_t margin = 4 * (int64_t)renderer_->GetSize() + 64;
  double x1 = 0, x2 = 0;
  // The rows are widened by the margin so that glyphs reaching above or below the line still count
  // as visible.
  Reach reach = ViewportReach((double)GetY() - margin, (double)GetY() + height_ + margin, &x1, &x2);
  if (reach == Reach::kNone) return;
  // When the visible range cannot be bounded, the whole text is printed directly and the batch is
  // left untouched.
  if (reach == Reach::kAll) {
    renderer_->Print(GetX(), GetY(), text_, style_.color);
    return;
  }
  // The pen range to keep, relative to the line's first pen position (about
  // GetX(); the margin covers the first glyph's bearing).
  const double kFar = 1e15;
  // Clamping to ±1e15 before the cast keeps huge or infinite bounds, as a very small x scale
  // produces, inside int64_t.
  int64_t lo = (int64_t)std::max(-kFar, std::min(kFar, std::floor(x1) - GetX())) - margin;
  int64_t hi = (int64_t)std::max(-kFar, std::min(kFar, std::ceil(x2) - GetX())) + margin;
  // The pen range is compared with the one from the last call, so an unchanged view skips straight
  // to Draw.
  if (!batch_valid_ || lo != part_lo_ || hi != part_hi_) {
    size_t n = text_.size();
    // Checkpoints hold the pen position at every kCheckpointChars-th character. They are built
    // once per text and renderer, since ForgetBatch clears them, so a scroll searches them instead
    // of summing advances from the start.
    if (checkpoints_.empty()) {
      int64_t pen = 0;
      checkpoints_.reserve(n / kCheckpointChars + 1);
      for (size_t i = 0; i < n; i++) {
        if (i % kCheckpointChars == 0) checkpoints_.push_back(pen);
        pen += renderer_->GetAdvance(text_[i]);
      }
    }
    // The last checkpoint at or before lo, then the characters from there.
    size_t k =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), lo) - checkpoints_.begin();
    size_t i = (k > 0 ? k - 1 : 0) * kCheckpointChars;
    int64_t pen = checkpoints_[k > 0 ? k - 1 : 0];
    // Skips characters whose advance ends before lo; the first character kept is the one whose
    // advance reaches lo.
    while (i < n && pen + renderer_->GetAdvance(text_[i]) < lo)
      pen += renderer_->GetAdvance(text_[i++]);
    size_t begin = i;
    int64_t begin_pen = pen;
    while (i < n && pen <= hi) pen += renderer_->GetAdvance(text_[i++]);
    // A new pen range can still cover the same characters; then the existing batch is kept and
    // only the range below is recorded.
    if (!batch_valid_ || begin != part_begin_ || i != part_end_) {
      // The pen window passed to the build is clamped to the line's own extent [0, width_].
      renderer_->BuildPartialBatch(text_, begin, i, begin_pen, std::max<int64_t>(lo, 0),
                                   std::min<int64_t>(hi, width_), batch_.get());
      part_begin_ = begin;
      part_end_ = i;
      batch_valid_ = true;
    }
    part_lo_ = lo;
    part_hi_ = hi;
  }
  // Drawn at the frame's own position, the same call the full-batch path in Render makes.
  renderer_->Draw(*batch_, GetX(), GetY(), style_.color);
}

// Nothing is drawn before the first RecomputeSize, when there is no renderer, or for empty text.
// Text longer than kMaxBatchChars takes the partial path; other text builds its batch once and
// reuses it until ForgetBatch.
void TextFrame::Render() const {
  if (!renderer_ || text_.empty()) return;
  if (text_.size() > (size_t)TextRenderer::kMaxBatchChars) {
    RenderLongLine();
    return;
  }
  if (!batch_valid_) {
    renderer_->BuildBatch(text_, batch_.get());
    batch_valid_ = true;
  }
  renderer_->Draw(*batch_, GetX(), GetY(), style_.color);
}

// The position is clamped to the same ±kMaxTextExtent range that FancyTextFrame uses for its
// layout.
void TextFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  OrboFrame::SetPosition(ClampExtent(x), ClampExtent(y), clip_x1, clip_y1, clip_x2, clip_y2);
}

// The recommended size is ignored: the width is the text's own measure and the height is ascent
// plus descent plus one.
void TextFrame::RecomputeSize(int, int) {
  // Acquire before releasing, so an unchanged renderer is never destroyed.
  TextRenderer* renderer = style_.font->AddRef(GetFontPixelHeight(style_.size), style_.flags);
  if (renderer_) TextRenderer::FreeRef(renderer_);
  if (renderer != renderer_) ForgetBatch();
  renderer_ = renderer;
  // Measured as both the first and the last piece of a line, the same flags FancyTextFrame passes
  // for a run that fills a line alone.
  width_ = renderer_->GetTextWidth(text_, true, true);
  height_ = renderer_->GetAscent() + renderer_->GetDescent() + 1;
}

// --------------------------------------------------------- FancyTextFrame

std::map<unsigned, const Font*> FancyTextFrame::markup_fonts_;
// Handles start at 1 and only increase, so an unregistered handle is never handed out again and
// markup that names it fails to parse.
unsigned FancyTextFrame::next_markup_font_ = 1;

// Delegates with soft returns on and every line centred (justification 0.5).
FancyTextFrame::FancyTextFrame(const std::string& text, const GuiTextStyle& style)
    : FancyTextFrame(text, true, 0.5f, style) {}

FancyTextFrame::FancyTextFrame(const std::string& text, bool add_soft_returns,
                               float horz_justify, const GuiTextStyle& style)
    : text_(text), base_horz_justify_(horz_justify), base_style_(style),
      add_soft_returns_(add_soft_returns) {
  ASSERT(style.font != 0);
}

FancyTextFrame::~FancyTextFrame() {}

// The wrapped text, the runs and their TextFrame children are rebuilt at the next RecomputeSize.
void FancyTextFrame::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  DirtySize();
}

// The returned handle is what markup writes after 'F' in lowercase hex; handle 26, for example, is
// written as 1a.
unsigned FancyTextFrame::RegisterMarkupFont(const Font* font) {
  unsigned handle = next_markup_font_++;
  markup_fonts_[handle] = font;
  return handle;
}

void FancyTextFrame::UnregisterMarkupFont(unsigned handle) { markup_fonts_.erase(handle); }

std::string FancyTextFrame::GetType() const { return "FancyTextFrame"; }

// A strict decimal parser for markup numbers: an optional leading minus, digits and at most one
// dot, with no exponent form and no other characters.
bool FancyTextFrame::ParseNumber(const std::string& s, float* value) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  // Rejects a leading zero followed by another digit: "05" fails, while "0", "0.5" and "-0.5"
  // pass.
  if (s.size() - i > 1 && s[i] == '0' && s[i + 1] != '.') return false;
  if (i == s.size()) return false;
  bool has_dot = false, nonzero = false;
  float v = 0, scale = 1;
  for (size_t k = i; k < s.size(); k++) {
    char c = s[k];
    if (c == '.') {
      if (has_dot) return false;
      has_dot = true;
    } else if (c >= '0' && c <= '9') {
      if (c != '0') nonzero = true;
      if (has_dot) {
        scale /= 10;
        // Fraction digits add shrinking place values: "2.25" adds 0.2 and then 0.05 to 2.
        v += (c - '0') * scale;
      } else {
        v = v * 10 + (c - '0');
      }
    } else {
      return false;
    }
  }
  if (i == 1 && !nonzero) return false;  // "-0" and friends
  *value = i == 1 ? -v : v;
  return true;
}

// renderer stays null here; every caller pushes the status and then copies the renderer from the
// stack before measuring with it.
FancyTextFrame::ParseStatus FancyTextFrame::InitialStatus() const {
  ParseStatus status;
  status.pos = 0;
  status.horz_justify = base_horz_justify_;
  status.style = base_style_;
  status.renderer = nullptr;
  return status;
}

// Each stack entry owns one renderer reference, and ClearStack releases them all, so every path
// out of RecomputeSize calls it, including the malformed ones.
void FancyTextFrame::PushStatus(const ParseStatus& status, std::vector<ParseStatus>* stack) const {
  ParseStatus pushed = status;
  // The copy in status keeps its old renderer field; callers copy stack->back().renderer into it,
  // so the status borrows the reference the stack holds.
  pushed.renderer = status.style.font->AddRef(TextFrame::GetFontPixelHeight(status.style.size),
                                              status.style.flags);
  stack->push_back(pushed);
}

void FancyTextFrame::ClearStack(std::vector<ParseStatus>* stack) {
  for (ParseStatus& status : *stack) TextRenderer::FreeRef(status.renderer);
  stack->clear();
}

// Reads the character at status->pos. If command blocks come first, it applies them to status,
// reads the character after them, pushes the new status and reports a style change. Past the end
// of the text the character is 0.
FancyTextFrame::ParseResult FancyTextFrame::ParseNextCharacter(const std::string& text,
                                                               ParseStatus* status,
                                                               std::vector<ParseStatus>* stack,
                                                               char* out) const {
  const int n = (int)text.size();
  // Reads past the end yield 0, which ends the text for callers and, inside a block, falls to the
  // default case as malformed.
  auto at = [&](int i) -> char { return i < n ? text[i] : 0; };
  int& pos = status->pos;
  if (at(pos) != kEscape) {
    *out = at(pos++);
    return kPlainChar;
  }
  GuiTextStyle& style = status->style;
  // Blocks in a row are all applied before one character is read, so two adjacent blocks setting
  // bold and italic make a single style change.
  while (at(pos) == kEscape) {
    pos++;
    while (at(pos) != kEscape) {
      char command = at(pos++);
      switch (command) {
        case 'B': style.flags |= kFontBold; break;
        case 'I': style.flags |= kFontItalic; break;
        case 'U': style.flags |= kFontUnderline; break;
        case '/': {
          char what = at(pos++);
          if (what == 'B') style.flags &= ~kFontBold;
          else if (what == 'I') style.flags &= ~kFontItalic;
          else if (what == 'U') style.flags &= ~kFontUnderline;
          else return kMalformed;
          break;
        }
        // Six digits give RGB with alpha 1 and eight give RGBA, two digits per channel scaled by
        // 1/255: ff8000 gives (1, 128/255, 0, 1).
        case 'C': {
          int start = pos;
          while (IsLowerHexDigit(at(pos))) pos++;
          int digits = pos - start;
          if (digits != 6 && digits != 8) return kMalformed;
          float channel[4] = {0, 0, 0, 1};
          for (int k = 0; k < digits / 2; k++)
            channel[k] = (HexValue(text[start + 2 * k]) * 16 + HexValue(text[start + 2 * k + 1])) /
                         255.0f;
          style.color = Color(channel[0], channel[1], channel[2], channel[3]);
          break;
        }
        // One to eight hex digits naming a handle from RegisterMarkupFont; an unknown handle or a
        // null font is malformed.
        case 'F': {
          int start = pos;
          while (IsLowerHexDigit(at(pos))) pos++;
          if (pos == start || pos - start > 8) return kMalformed;
          unsigned handle = 0;
          for (int k = start; k < pos; k++) handle = handle * 16 + HexValue(text[k]);
          std::map<unsigned, const Font*>::const_iterator it = markup_fonts_.find(handle);
          if (it == markup_fonts_.end() || it->second == nullptr) return kMalformed;
          style.font = it->second;
          break;
        }
        // The number ends at the first character that is neither a digit nor a dot, which starts
        // the next command. S scales the base size, not the current one: S2 on a base of 0.04
        // gives 0.08. horz_justify is read at each line's first character, so a J block applies to
        // the first line that starts at or after it.
        case 'J':
        case 'S': {
          int start = pos;
          while ((at(pos) >= '0' && at(pos) <= '9') || at(pos) == '.') pos++;
          float value;
          if (!ParseNumber(text.substr(start, pos - start), &value)) return kMalformed;
          // Clamped where they enter, so layout arithmetic stays in range.
          if (command == 'J') status->horz_justify = std::min(value, 1.0f);
          else style.size = base_style_.size * std::min(value, kMaxMarkupSize);
          break;
        }
        default:  // an unknown letter, or the text ended inside the block
          return kMalformed;
      }
    }
    // Steps over the closing escape; another escape right after it opens the next block.
    pos++;  // the closing escape
  }
  *out = at(pos++);
  // Every style change pushes a new entry, even when the blocks left the style as it was.
  PushStatus(*status, stack);
  status->renderer = stack->back().renderer;
  return kStyleChanged;
}

// Copies text_ into out with '\n' inserted wherever a line would exceed rw pixels, keeping all
// markup in place; returns false on malformed markup. Each pass of the outer loop produces one
// output line and starts from the status where the previous line ended.
bool FancyTextFrame::AddSoftReturns(int rw, std::string* out,
                                    std::vector<ParseStatus>* stack) const {
  const int n = (int)text_.size();
  ParseStatus status = InitialStatus();
  out->clear();
  while (true) {
    // Each line pushes a renderer for its starting style, because widths are measured with
    // status.renderer.
    PushStatus(status, stack);
    status.renderer = stack->back().renderer;
    // Both marks start at line_start, so a mark still at line_start.pos means no space, or no
    // place for a hyphen, was found on the line.
    const ParseStatus line_start = status;
    ParseStatus space_mark = line_start, hyphen_mark = line_start;
    int width = 0;
    bool is_full = false;
    while (true) {
      char c;
      if (ParseNextCharacter(text_, &status, stack, &c) == kMalformed) return false;
      // A hard newline or the end of the text copies the rest of the line unchanged; the newline
      // itself is copied too, because status.pos is already past it.
      if (c == 0 || c == '\n') {
        out->append(text_, line_start.pos, std::min(status.pos, n) - line_start.pos);
        if (c == 0) return true;
        break;
      }
      // The status just before this character: after any command blocks in
      // front of it, so a break there keeps them on the line before and the
      // spaces after a break can be skipped.
      ParseStatus before = status;
      // The parse left pos one past the character, so the decrement points at the character
      // itself.
      before.pos--;
      const TextRenderer* renderer = status.renderer;
      if (c == ' ') space_mark = before;
      // The hyphen mark stays before the character, so a hyphenated line
      // never exceeds the width.
      if (width + renderer->GetCharWidth('-', false, true) <= rw) hyphen_mark = before;
      // The test measures the character as the last one on the line, and as the first when the
      // line is still empty, while the running width below adds it as not last.
      if (width + renderer->GetCharWidth(c, width == 0, true) > rw) {
        is_full = true;
        break;
      }
      width += renderer->GetCharWidth(c, width == 0, false);
    }
    // A line ended by a newline or by the end of the text needs no break; the loop starts the next
    // line.
    if (!is_full) continue;
    // Breaks at the last space: the line keeps everything before it and the spaces are dropped. If
    // "hello world" fits only as far as "hello wor", out gets "hello" and '\n', and the next line
    // starts at "world".
    if (space_mark.pos > line_start.pos) {
      out->append(text_, line_start.pos, space_mark.pos - line_start.pos);
      status = space_mark;
      while (status.pos < n && text_[status.pos] == ' ') status.pos++;
      // Trailing spaces after a soft break make no empty last line.
      if (status.pos >= n) return true;
      *out += '\n';
    } else if (hyphen_mark.pos > line_start.pos) {
      // With no space on the line, it breaks before the last character at which a hyphen still
      // fitted and appends the hyphen.
      out->append(text_, line_start.pos, hyphen_mark.pos - line_start.pos);
      *out += "-\n";
      status = hyphen_mark;
    } else {
      // Not even one character fits: it gets the line to itself. A break at
      // the very end would only add an empty line.
      out->append(text_, line_start.pos, std::min(status.pos, n) - line_start.pos);
      if (status.pos >= n) return true;
      *out += '\n';
    }
  }
}

// Used on malformed markup: the frame then has no children and is 0 by 0.
void FancyTextFrame::MakeEmpty() {
  ClearChildren();
  layout_.clear();
  wrapped_text_.clear();
  width_ = height_ = 0;
}

// Wraps the text when asked, splits it into runs of one style, measures each run through a child
// TextFrame and places the runs on baselines. Malformed markup at any stage leaves the frame
// empty.
void FancyTextFrame::RecomputeSize(int rec_width, int rec_height) {
  std::vector<ParseStatus> stack;
  std::string text;
  if (add_soft_returns_) {
    // The width limit is capped at kMaxTextExtent, the same bound that ClampExtent keeps all
    // positions within.
    if (!AddSoftReturns(std::min(rec_width, kMaxTextExtent), &text, &stack)) {
      ClearStack(&stack);
      MakeEmpty();
      return;
    }
  } else {
    text = text_;
  }

  // Runs: split at style changes (empty runs there make nothing) and at line
  // ends (which always make a run, so empty lines keep their height).
  std::vector<std::vector<Run>> lines(1);
  std::vector<float> justify;
  ParseStatus status = InitialStatus();
  PushStatus(status, &stack);
  status.renderer = stack.back().renderer;
  // The first run starts in the base style; run.style is the style of every character added to it.
  Run run = {"", status.style};
  bool line_started = false;
  while (true) {
    char c;
    ParseResult result = ParseNextCharacter(text, &status, &stack, &c);
    if (result == kMalformed) {
      ClearStack(&stack);
      MakeEmpty();
      return;
    }
    if (result == kStyleChanged) {
      // An empty run at a style change is dropped; its renderer stays on the stack until
      // ClearStack.
      if (!run.text.empty()) lines.back().push_back(run);
      run = Run{"", status.style};
    }
    // Justification is taken once per line, after the blocks in front of its first character have
    // been applied.
    if (!line_started) {
      justify.push_back(status.horz_justify);
      line_started = true;
    }
    // A line end always stores the current run, even an empty one, so a blank line still has a run
    // whose ascent and descent give it height; the run keeps its style into the next line.
    if (c == '\n' || c == 0) {
      lines.back().push_back(run);
      run.text.clear();
      if (c == 0) break;
      lines.emplace_back();
      line_started = false;
      continue;
    }
    run.text += c;
  }

  // Measure.
  ClearChildren();
  layout_.clear();
  struct Measure {
    ListId id;
    int width, ascent, descent;
  };
  std::vector<std::vector<Measure>> measured(lines.size());
  std::vector<int64_t> line_width(lines.size(), 0);
  std::vector<int> line_ascent(lines.size(), 0);
  int frame_width = 0;
  for (size_t li = 0; li < lines.size(); li++) {
    for (size_t k = 0; k < lines[li].size(); k++) {
      // Each run becomes a child TextFrame; UpdateSize makes it acquire its renderer, which the
      // measurement below reads.
      TextFrame* frame = new TextFrame(lines[li][k].text, lines[li][k].style);
      ListId id = AddChild(frame);
      frame->UpdateSize(rec_width, rec_height);
      const TextRenderer* renderer = frame->GetRenderer();
      // Only the first run of a line is measured as first and only the last as last, so the run
      // widths add up to the width of the whole line.
      Measure m = {id,
                   renderer->GetTextWidth(lines[li][k].text, k == 0, k + 1 == lines[li].size()),
                   renderer->GetAscent(), renderer->GetDescent()};
      measured[li].push_back(m);
      line_width[li] += m.width;
      line_ascent[li] = std::max(line_ascent[li], m.ascent);
    }
    // Line widths are summed in 64 bits and clamped before being compared as int.
    line_width[li] = ClampExtent(line_width[li]);
    frame_width = std::max(frame_width, (int)line_width[li]);
  }

  // Place on each line's baseline. Positions stay within kMaxTextExtent.
  int y = 0;
  layout_.resize(lines.size());
  for (size_t li = 0; li < lines.size(); li++) {
    // Free space times the line's justification: a 300-pixel line in a 500-pixel frame with
    // justification 0.5 starts at x = 100.
    int64_t x = (int64_t)((frame_width - line_width[li]) * justify[li]);
    int bottom = y;
    for (const Measure& m : measured[li]) {
      // Each run's top is lowered by line_ascent minus its own ascent so that all runs of a line
      // share one baseline: ascents of 20 and 14 put the smaller run 6 pixels lower.
      layout_[li].push_back(
          RunPlacement{m.id, ClampExtent(x), ClampExtent((int64_t)y + line_ascent[li] - m.ascent)});
      x += m.width;
      bottom = std::max(bottom, ClampExtent((int64_t)y + m.ascent + 1 + m.descent));
    }
    y = bottom;
  }
  width_ = frame_width;
  height_ = y;
  // The wrapped text is kept with its markup and inserted line breaks.
  wrapped_text_ = text;
  ClearStack(&stack);
}

// Each run goes at the clamped origin plus its layout offset, and every child gets the frame's
// clip.
void FancyTextFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  x = ClampExtent(x);
  y = ClampExtent(y);
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (const std::vector<RunPlacement>& line : layout_)
    for (const RunPlacement& run : line)
      GetChild(run.id)->SetPosition(x + run.x, y + run.y, clip_x1, clip_y1, clip_x2, clip_y2);
}

// --------------------------------------------------------------- FpsFrame

FpsFrame::FpsFrame(const GuiTextStyle& style)
    : SingleParentFrame(nullptr), text_(new TextFrame("", style)) {
  // The TextFrame becomes the only child; text_ keeps a typed pointer to it for Think.
  SetChild(text_);
}

std::string FpsFrame::GetType() const { return "FpsFrame"; }

// Sets the text on every tick; SetText skips equal strings, so an unchanged rate leaves the size
// alone. Without a system it shows 0.00 fps.
void FpsFrame::Think(int dt) {
  System* s = system();
  text_->SetText(Format("%.2f fps", s ? s->GetFrameRate() : 0.0f));
  SingleParentFrame::Think(dt);
}

// ------------------------------------------------------------- ArrowFrame

ArrowFrame::ArrowFrame(Direction direction, const ArrowView* view)
    : direction_(direction), view_(view) {}

std::string ArrowFrame::GetType() const { return "ArrowFrame"; }

// Drawing and sizing are both delegated to the view, which gets the inclusive rectangle and the
// direction.
void ArrowFrame::Render() const {
  view_->Render(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1,
                static_cast<ArrowView::Direction>(direction_));
}

void ArrowFrame::RecomputeSize(int rec_width, int rec_height) {
  view_->OnResize(rec_width, rec_height, static_cast<ArrowView::Direction>(direction_), &width_,
                  &height_);
}

// ---------------------------------------------- ImageFrame, TiledTextureFrame

TexturedFrame::TexturedFrame(const Texture* texture, bool owns_texture, const Color& color,
                             const AssertSite& site)
    : texture_(texture), owns_texture_(owns_texture), color_(color) {
  // Runs after the subclass constructor has made any texture, so a stream that fails to decode is
  // reported at that subclass's site.
  CheckTexture(texture_, site);
}

// Only a texture the frame made itself is deleted; a texture passed in stays with whoever passed
// it.
TexturedFrame::~TexturedFrame() {
  if (owns_texture_) delete texture_;
}

namespace {

// The linear-filtered textures the texture frames make for themselves (null
// when the stream does not decode).
Texture* LinearTexture(const Image* image) { return new Texture(image, GL_LINEAR, GL_LINEAR); }
Texture* LinearTexture(const InputStream& input) {
  return Texture::Load(input, GL_LINEAR, GL_LINEAR);
}
Texture* LinearTexture(const InputStream& input, const Color& transparent_color, int tolerance) {
  return Texture::Load(input, transparent_color, tolerance, GL_LINEAR, GL_LINEAR);
}

}  // namespace

// Borrows the texture; the constructors below make their own and own it.
ImageFrame::ImageFrame(const Texture* texture, const Color& color)
    : TexturedFrame(texture, false, color, assert_site::kImageFrameTexture) {}

ImageFrame::ImageFrame(const Image* image, const Color& color)
    : TexturedFrame(LinearTexture(image), true, color, assert_site::kImageFrameTexture) {}

ImageFrame::ImageFrame(InputStream input, const Color& color)
    : TexturedFrame(LinearTexture(input), true, color, assert_site::kImageFrameTexture) {}

ImageFrame::ImageFrame(InputStream input, const Color& transparent_color, int tolerance,
                       const Color& color)
    : TexturedFrame(LinearTexture(input, transparent_color, tolerance), true, color,
                    assert_site::kImageFrameTexture) {}

std::string ImageFrame::GetType() const { return "ImageFrame"; }

void ImageFrame::Render() const {
  const Texture* texture = GetTexture();
  // The texture coordinates end at width divided by internal width, so only the image area is
  // shown when the internal size is larger: a 100-pixel image in a 128-pixel texture uses u up to
  // 0.78125.
  GlUtils2d::RenderTexture(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1, 0, 0,
                           (float)texture->GetWidth() / texture->GetInternalWidth(),
                           (float)texture->GetHeight() / texture->GetInternalHeight(), true,
                           texture, GetColor());
}

// Passes the image's width-to-height ratio to SetToMaxSize along with the recommendation.
void ImageFrame::RecomputeSize(int rec_width, int rec_height) {
  SetToMaxSize(rec_width, rec_height, (float)GetTexture()->GetWidth() / GetTexture()->GetHeight());
}

TiledTextureFrame::TiledTextureFrame(const Texture* texture, const Color& color)
    : TexturedFrame(texture, false, color, assert_site::kTiledTextureFrameTexture) {}

TiledTextureFrame::TiledTextureFrame(const Image* image, const Color& color)
    : TexturedFrame(LinearTexture(image), true, color, assert_site::kTiledTextureFrameTexture) {}

TiledTextureFrame::TiledTextureFrame(InputStream input, const Color& color)
    : TexturedFrame(LinearTexture(input), true, color, assert_site::kTiledTextureFrameTexture) {}

TiledTextureFrame::TiledTextureFrame(InputStream input, const Color& transparent_color,
                                     int tolerance, const Color& color)
    : TexturedFrame(LinearTexture(input, transparent_color, tolerance), true, color,
                    assert_site::kTiledTextureFrameTexture) {}

std::string TiledTextureFrame::GetType() const { return "TiledTextureFrame"; }

void TiledTextureFrame::Render() const {
  // One repeat spans one image width and height from the top-left corner.
  const Texture* texture = GetTexture();
  // Coordinates go past 1 with the flag false: a 300-pixel-wide frame over a 100-pixel image gives
  // u up to 3.
  GlUtils2d::RenderTexture(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1, 0, 0,
                           (float)GetWidth() / texture->GetWidth(),
                           (float)GetHeight() / texture->GetHeight(), false, texture, GetColor());
}

// ------------------------------------------------ HollowBoxFrame, SolidBoxFrame

HollowBoxFrame::HollowBoxFrame(OrboFrame* content, const Color& color)
    : SingleParentFrame(content), color_(color) {}

// Draws the one-pixel outline first, then the child inside it, and the child only when it is
// shown.
void HollowBoxFrame::Render() const {
  glColor4fv(color_.GetData());
  GlUtils2d::DrawRectangle(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1);
  OrboFrame* child = GetChild();
  if (child && child->IsShown()) child->Render();
}

void HollowBoxFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The child is inset by the border, matching the 2 pixels RecomputeSize adds to each dimension.
  if (GetChild()) GetChild()->SetPosition(x + 1, y + 1, clip_x1, clip_y1, clip_x2, clip_y2);
}

void HollowBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  OrboFrame* child = GetChild();
  // Without content the box takes the whole recommendation.
  if (!child) {
    width_ = rec_width;
    height_ = rec_height;
    return;
  }
  // A 200 × 100 recommendation gives the child 198 × 98, and the box is the child's size plus 2 in
  // each dimension.
  child->UpdateSize(rec_width - 2, rec_height - 2);
  width_ = child->GetWidth() + 2;
  height_ = child->GetHeight() + 2;
}

SolidBoxFrame::SolidBoxFrame(OrboFrame* content, const Color& fill_color, bool has_border,
                             const Color& border_color)
    : SingleParentFrame(content),
      has_border_(has_border),
      fill_color_(fill_color),
      border_color_(border_color) {}

std::string SolidBoxFrame::GetType() const { return "SolidBoxFrame"; }

// Fills first and then draws the border over the edge pixels of the fill, so the border stays
// visible; the child is drawn last.
void SolidBoxFrame::Render() const {
  int x1 = GetX(), y1 = GetY(), x2 = GetX() + GetWidth() - 1, y2 = GetY() + GetHeight() - 1;
  glColor4fv(fill_color_.GetData());
  GlUtils2d::FillRectangle(x1, y1, x2, y2);
  if (has_border_) {
    glColor4fv(border_color_.GetData());
    GlUtils2d::DrawRectangle(x1, y1, x2, y2);
  }
  OrboFrame* child = GetChild();
  if (child && child->IsShown()) child->Render();
}

void SolidBoxFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                int clip_y2) {
  OrboFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // Inset and size growth follow the border: 1 pixel on each side with a border, none without.
  int b = has_border_ ? 1 : 0;
  if (GetChild()) GetChild()->SetPosition(x + b, y + b, clip_x1, clip_y1, clip_x2, clip_y2);
}

void SolidBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  OrboFrame* child = GetChild();
  if (!child) {
    width_ = rec_width;
    height_ = rec_height;
    return;
  }
  int b = has_border_ ? 1 : 0;
  child->UpdateSize(rec_width - 2 * b, rec_height - 2 * b);
  width_ = child->GetWidth() + 2 * b;
  height_ = child->GetHeight() + 2 * b;
}

// ---------------------------------------------------------- InputBoxFrame

InputBoxFrame::InputBoxFrame(OrboFrame* content, const InputBoxView* view)
    : SingleParentFrame(new PaddedFrame(content, 0)), view_(view) {}

// The constructor wraps the content in a PaddedFrame, so the child is always one.
PaddedFrame* InputBoxFrame::GetPaddedFrame() const {
  return static_cast<PaddedFrame*>(GetChild());
}

std::string InputBoxFrame::GetType() const { return "InputBoxFrame"; }

void InputBoxFrame::Render() const {
  view_->Render(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1,
                GetPaddedFrame());
}

// The view picks the padding for the recommendation. SetPadding dirties the size only when the
// totals change, so UpdateSize is called here either way.
void InputBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  int left, top, right, bottom;
  view_->OnResize(rec_width, rec_height, &left, &top, &right, &bottom);
  PaddedFrame* padded = GetPaddedFrame();
  padded->SetPadding(left, top, right, bottom);
  padded->UpdateSize(rec_width, rec_height);
  width_ = padded->GetWidth();
  height_ = padded->GetHeight();
}

// ------------------------------------------------------------ WindowFrame

WindowFrame::WindowFrame(OrboFrame* content, const WindowView* view)
    : SingleParentFrame(nullptr),
      title_frame_(nullptr),
      inner_frame_(new PaddedFrame(content, 0)),
      view_(view) {
  SetChild(inner_frame_);
}

// With a title, a two-cell column holds the padded title at its default height above the padded
// content, which takes the rest (Max).
WindowFrame::WindowFrame(OrboFrame* content, const std::string& title, const WindowView* view)
    : SingleParentFrame(nullptr),
      title_frame_(new PaddedFrame(new TextFrame(title, view->GetTitleStyle()), 0)),
      inner_frame_(new PaddedFrame(content, 0)),
      view_(view) {
  // Cells default to left justification (0) and vertical centring (0.5).
  ColFrame* column = new ColFrame(2, 0, 0.5f);
  column->SetCell(0, title_frame_, CellSize(CellSize::Default), CellSize(CellSize::Default));
  column->SetCell(1, inner_frame_, CellSize(CellSize::Default), CellSize(CellSize::Max));
  SetChild(column);
}

std::string WindowFrame::GetType() const { return "WindowFrame"; }

// The view draws the window from both padded frames; title_frame_ is null when there is no title.
void WindowFrame::Render() const {
  view_->Render(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1, title_frame_,
                inner_frame_);
}

// The view sets both paddings before the child is sized; without a title it still writes the title
// values, but they are not used.
void WindowFrame::RecomputeSize(int rec_width, int rec_height) {
  int tl, tt, tr, tb, il, it, ir, ib;
  view_->OnResize(rec_width, rec_height, title_frame_ != nullptr, &tl, &tt, &tr, &tb, &il, &it,
                  &ir, &ib);
  if (title_frame_) title_frame_->SetPadding(tl, tt, tr, tb);
  inner_frame_->SetPadding(il, it, ir, ib);
  GetChild()->UpdateSize(rec_width, rec_height);
  width_ = GetChild()->GetWidth();
  height_ = GetChild()->GetHeight();
}

// ---------------------------------------------------------- HotKeyTracker

ListId HotKeyTracker::AddHotKey(const OrboKey& key) { return hot_keys_.push_back(key); }

// Drops held keys that no remaining hot key matches. Returns true when the tracker was down and
// nothing is held any more, which tells the caller to release.
bool HotKeyTracker::RemoveHotKey(ListId id) {
  hot_keys_.erase(id);
  for (ListId d = down_keys_.GetFirst(); !d.IsNull();) {
    ListId next = down_keys_.GetNext(d);
    bool matched = false;
    // The || stops calling IsMatchingKey once a match has been found.
    for (const OrboKey& hot : hot_keys_) matched = matched || IsMatchingKey(hot, down_keys_[d]);
    if (!matched) down_keys_.erase(d);
    d = next;
  }
  return key_state_.is_down && down_keys_.empty();
}

// Forgets every held key and marks the state as up.
void HotKeyTracker::Clear() {
  down_keys_.clear();
  key_state_.SetIsDown(false, true);
}

// kAnyKey matches every key except modifier, motion and derived keys; any other hot key needs an
// exact match.
bool HotKeyTracker::IsMatchingKey(const OrboKey& hot_key, const OrboKey& key) {
  if (hot_key == kAnyKey) return !key.IsModifierKey() && !key.IsMotionKey() && !key.IsDerivedKey();
  return hot_key == key;
}

// True when any hot key matches any key of the event, whatever the event's type.
bool HotKeyTracker::IsFocusMagnet(const KeyEvent& event) const {
  for (const OrboKey& hot : hot_keys_)
    for (const OrboKey& key : event.keys)
      if (IsMatchingKey(hot, key)) return true;
  return false;
}

// Time events only advance the key state. A release drops the held keys the event names, and a
// press records each matching key unless it is a repeat. It returns true only when a hot key was
// involved, and *type is set only for presses.
bool HotKeyTracker::OnKeyEvent(const KeyEvent& event, KeyEvent::Type* type) {
  *type = KeyEvent::Nothing;
  if (event.dt > 0) {
    key_state_.OnDt(event.dt);
    return false;
  }
  bool handled = false;
  if (event.type == KeyEvent::Release) {
    // next is read before d is erased, so the walk goes on from a live id.
    for (ListId d = down_keys_.GetFirst(); !d.IsNull();) {
      ListId next = down_keys_.GetNext(d);
      if (event.HasKey(down_keys_[d])) {
        down_keys_.erase(d);
        handled = true;
      }
      d = next;
    }
  } else if (IsPressType(event.type)) {
    for (const OrboKey& hot : hot_keys_) {
      for (const OrboKey& key : event.keys) {
        if (!IsMatchingKey(hot, key)) continue;
        handled = true;
        // A key matched by two hot keys, say kAnyKey and the key itself, is recorded twice; a
        // release erases every copy.
        if (event.type != KeyEvent::RepeatPress) down_keys_.push_back(key);
      }
    }
  }
  if (!handled) return false;
  // is_down follows whether any key is still held.
  key_state_.SetIsDown(!down_keys_.empty(), false);
  if (IsPressType(event.type)) *type = event.type;
  return true;
}

// ------------------------------------------------------- DummyButtonFrame

DummyButtonFrame::DummyButtonFrame(OrboFrame* content, const ButtonView* view)
    : SingleParentFrame(new PaddedFrame(content, 0)),
      is_down_(false),
      view_(view),
      rec_width_(-1),
      rec_height_(-1) {}

// The padding is recomputed from the last recommendation so the content moves for the pressed
// look; rec_width_ and rec_height_ are -1 until the first RecomputeSize.
void DummyButtonFrame::SetIsDown(bool is_down) {
  if (is_down == is_down_) return;
  is_down_ = is_down;
  int left, top, right, bottom;
  view_->OnResize(rec_width_, rec_height_, is_down_, &left, &top, &right, &bottom);
  GetPaddedFrame()->SetPadding(left, top, right, bottom);
}

PaddedFrame* DummyButtonFrame::GetPaddedFrame() const {
  return static_cast<PaddedFrame*>(GetChild());
}

std::string DummyButtonFrame::GetType() const { return "DummyButtonFrame"; }

void DummyButtonFrame::Render() const {
  view_->Render(GetX(), GetY(), GetX() + GetWidth() - 1, GetY() + GetHeight() - 1, is_down_,
                IsPrimaryFocus(), GetPaddedFrame());
}

void DummyButtonFrame::RecomputeSize(int rec_width, int rec_height) {
  rec_width_ = rec_width;
  rec_height_ = rec_height;
  int left, top, right, bottom;
  view_->OnResize(rec_width, rec_height, is_down_, &left, &top, &right, &bottom);
  PaddedFrame* padded = GetPaddedFrame();
  padded->SetPadding(left, top, right, bottom);
  padded->UpdateSize(rec_width, rec_height);
  width_ = padded->GetWidth();
  height_ = padded->GetHeight();
}

// ------------------------------------------------------------ ButtonFrame

ButtonFrame::ButtonFrame(OrboFrame* content, const ButtonView* view)
    : SingleParentFrame(new DummyButtonFrame(content, view)),
      ping_on_press_(true),
      is_confirm_held_(false),
      is_full_press_(false),
      is_mouse_held_(false) {}

ListId ButtonFrame::AddHotKey(const OrboKey& key) { return hot_keys_.AddHotKey(key); }

// Releases only when the hot keys held the button and none remains held, and then only if neither
// confirm nor the mouse still holds it.
void ButtonFrame::RemoveHotKey(ListId id) {
  if (!hot_keys_.RemoveHotKey(id)) return;
  // No held key is left: the hot keys no longer hold the button.
  hot_keys_.Clear();
  if (!is_confirm_held_ && !is_mouse_held_) SetIsDown(kUpWithoutFullPress);
}

DummyButtonFrame* ButtonFrame::GetDummyButtonFrame() const {
  return static_cast<DummyButtonFrame*>(GetChild());
}

// Acts only on a change of down state. kUpWithFullPress sets is_full_press_ until the next Think,
// and going down pings the button's whole relative area (0, 0)–(1, 1) when ping_on_press_ is set.
void ButtonFrame::SetIsDown(DownType down_type) {
  bool is_down = down_type == kDown;
  DummyButtonFrame* dummy = GetDummyButtonFrame();
  if (is_down == dummy->IsDown()) return;
  dummy->SetIsDown(is_down);
  key_state_.SetIsDown(is_down, true);
  if (down_type == kUpWithFullPress) is_full_press_ = true;
  if (is_down && ping_on_press_) AddPing(new RelativePing(this, 0, 0, 1, 1, false));
}

std::string ButtonFrame::GetType() const { return "ButtonFrame"; }

bool ButtonFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  if (event.dt > 0) key_state_.OnDt(event.dt);
  KeyEvent::Type type;
  bool handled = hot_keys_.OnKeyEvent(event, &type);
  bool press_like = IsPressType(type);

  // The confirm key acts on the primary focus only; it does not repeat.
  if (IsPrimaryFocus() && event.HasKey(kGuiKeyConfirm)) {
    if (event.type == KeyEvent::Release) {
      is_confirm_held_ = false;
      handled = true;
    } else if (event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress) {
      is_confirm_held_ = true;
      press_like = true;
      handled = true;
    }
  }

  // The mouse position comes from the window's input; with no window the mouse never counts as
  // over the button.
  Input* in = GetWindow() ? GetWindow()->GetInput() : nullptr;
  bool is_mouse_over = in && IsPointVisible(in->GetMouseX(), in->GetMouseY());
  bool was_held = is_mouse_held_;
  if (event.HasKey(kGuiKeyPrimaryClick)) {
    if (event.type == KeyEvent::Release) {
      if (was_held) {
        is_mouse_held_ = false;
        handled = true;
      }
    } else if (IsPressType(event.type) && is_mouse_over) {
      // A repeat press only continues a hold that already exists; it never starts one, for example
      // when the pointer moves onto the button while the button is already pressed.
      if (event.type != KeyEvent::RepeatPress) is_mouse_held_ = true;
      if (is_mouse_held_) {
        press_like = true;
        handled = true;
      }
    }
  }

  // Held keys or confirm hold the button down. Otherwise a mouse over the button decides: held
  // means down, and not held means up with a full press. Otherwise a mouse hold from before this
  // event ends without a full press.
  DownType down_type;
  if (hot_keys_.GetKeyState().is_down || is_confirm_held_) {
    down_type = kDown;
  } else if (is_mouse_over) {
    down_type = is_mouse_held_ ? kDown : kUpWithFullPress;
  } else {
    down_type = was_held ? kUpWithoutFullPress : kUpWithFullPress;
  }
  SetIsDown(down_type);

  if (press_like) {
    // Marked the way the input manager marks derived keys.
    if (!IsPressType(event.type)) ASSERT(false);
    key_state_.is_pressed_this_frame = true;
    // A repeat counts as pressed this frame but not as newly pressed.
    if (event.type != KeyEvent::RepeatPress) key_state_.is_newly_pressed_this_frame = true;
  }
  // The child also receives the event; the event counts as handled if either the child or the
  // button handled it.
  return SingleParentFrame::OnKeyEvent(event, gained_focus) || handled;
}

void ButtonFrame::Think(int dt) {
  key_state_.Think();
  hot_keys_.GetKeyState().Think();
  // is_full_press_ lasts from the SetIsDown that set it until this Think.
  is_full_press_ = false;
  SingleParentFrame::Think(dt);
}

bool ButtonFrame::IsFocusMagnet(const KeyEvent& event) const {
  return hot_keys_.IsFocusMagnet(event);
}

// Losing focus drops every hold and releases the button without counting a full press.
void ButtonFrame::OnFocusChange() {
  if (IsInFocus()) return;
  is_confirm_held_ = false;
  is_mouse_held_ = false;
  hot_keys_.Clear();
  SetIsDown(kUpWithoutFullPress);
}

// ----------------------------------------------------------- ButtonWidget

ButtonWidget::ButtonWidget(const std::string& text, const GuiTextStyle& style,
                           const ButtonView* view)
    : FocusFrame(new ButtonFrame(new TextFrame(text, style), view)) {}

std::string ButtonWidget::GetType() const { return "ButtonWidget"; }
