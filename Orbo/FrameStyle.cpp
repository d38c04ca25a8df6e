// The default views and the module functions that make and release them.
//
// All drawing is in inclusive window pixels with the rectangle operations of
// the GL layer. Triangles are issued clockwise on screen whatever order the
// corners are named in, because the window culls the other winding.
#include "Orbo/FrameStyle.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "Orbo/Font.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboWindow.h"

// Starts with no font. InitDefaultFrameStyle replaces it with the same colour and numbers and the
// font it is given.
GuiTextStyle gGuiTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

// The current views. They are null until InitDefaultFrameStyle sets them and null again after
// ClearFrameStyle.
const InputBoxView* gInputBoxView = nullptr;
const TextPromptView* gTextPromptView = nullptr;
const ArrowView* gArrowView = nullptr;
const ButtonView* gButtonView = nullptr;
const SliderView* gSliderView = nullptr;
const WindowView* gWindowView = nullptr;
const MenuView* gMenuView = nullptr;
const DialogView* gDialogView = nullptr;

// Gives each view kind a static list, instances_, and a DeleteAll that deletes every view in it.
// DeleteAll swaps the list into a local first, so instances_ is already empty while the
// destructors run, and any change to it during the deletes cannot disturb the loop.
#define ORBO_VIEW_REGISTRY_DEFINE(Kind)            \
  std::vector<Kind*> Kind::instances_;             \
  void Kind::DeleteAll() {                         \
    std::vector<Kind*> doomed;                     \
    doomed.swap(instances_);                       \
    for (Kind* view : doomed) delete view;         \
  }

// One list per view kind. ClearFrameStyle empties all eight of them.
ORBO_VIEW_REGISTRY_DEFINE(InputBoxView)
ORBO_VIEW_REGISTRY_DEFINE(TextPromptView)
ORBO_VIEW_REGISTRY_DEFINE(ArrowView)
ORBO_VIEW_REGISTRY_DEFINE(ButtonView)
ORBO_VIEW_REGISTRY_DEFINE(SliderView)
ORBO_VIEW_REGISTRY_DEFINE(WindowView)
ORBO_VIEW_REGISTRY_DEFINE(MenuView)
ORBO_VIEW_REGISTRY_DEFINE(DialogView)

#undef ORBO_VIEW_REGISTRY_DEFINE

namespace {

// min(window width, window height); 0 without a window.
int Unit() {
  // With no window the unit is 0, so sizes scaled by it fall back to their fixed parts: a button
  // border of 2, a slider width of 2, a tab bevel of 2.
  OrboWindow* w = window();
  return w ? std::min(w->GetWidth(), w->GetHeight()) : 0;
}

void SetColor(const Color& color) { glColor4fv(color.GetData()); }

// A filled triangle with vertex coordinates, wound clockwise on screen.
void FillTriangle(float ax, float ay, float bx, float by, float cx, float cy) {
  // With y growing downwards a positive signed area is clockwise on screen.
  if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) < 0) {
    // Example: a=(0,0), b=(0,10), c=(10,0) gives 0*0 - 10*10 = -100. b and c are swapped, so the
    // corners run right, then down-left, which is clockwise with y growing downwards.
    std::swap(bx, cx);
    std::swap(by, cy);
  }
  // Immediate mode, drawn in whatever colour was set last.
  glBegin(GL_TRIANGLES);
  glVertex2f(ax, ay);
  glVertex2f(bx, by);
  glVertex2f(cx, cy);
  glEnd();
}

// The bottom and right bevels of a raised box: inside (ix1, iy1, ix2, iy2)
// and face (fx1, fy1, fx2, fy2) in inclusive pixels; the shadow runs below
// and right of the face, meeting the inside's corners diagonally.
void DrawBevels(int ix1, int iy1, int ix2, int iy2, int fx1, int fy1, int fx2, int fy2) {
  // The bottom bevel exists only when the face ends above the inside's bottom row. Example: inside
  // 1..20, face 4..16. The strip covers rows 17..20 and columns 4..20, and the triangle (1,21)
  // (4,17) (4,21) fills the lower-left corner. Corners use edge coordinates, so pixel 20 ends at
  // 21.
  if (fy2 + 1 <= iy2) {
    GlUtils2d::FillRectangle(fx1, fy2 + 1, ix2, iy2);
    FillTriangle((float)ix1, (float)(iy2 + 1), (float)fx1, (float)(fy2 + 1), (float)fx1,
                 (float)(iy2 + 1));
  }
  // The right strip spans rows fy1..iy2 and overlaps the bottom strip in the corner. Its triangle
  // closes the top-right corner diagonally from (ix2+1, iy1) to the face's corner (fx2+1, fy1).
  if (fx2 + 1 <= ix2) {
    GlUtils2d::FillRectangle(fx2 + 1, fy1, ix2, iy2);
    FillTriangle((float)(ix2 + 1), (float)iy1, (float)(fx2 + 1), (float)fy1, (float)(ix2 + 1),
                 (float)fy1);
  }
}

}  // namespace

// ---------------------------------------------------------------- input box

DefaultInputBoxView::DefaultInputBoxView(const Color& background, const Color& border)
    : background_(background), border_(border) {}

// One pixel of padding on every side, the width of the border Render draws.
void DefaultInputBoxView::OnResize(int, int, int* left, int* top, int* right,
                                   int* bottom) const {
  *left = *top = *right = *bottom = 1;
}

void DefaultInputBoxView::Render(int x1, int y1, int x2, int y2,
                                 const PaddedFrame* content) const {
  SetColor(border_);
  GlUtils2d::DrawRectangle(x1, y1, x2, y2);
  // The background fills only when at least one pixel is left inside the border. x2 - x1 >= 2
  // means at least 3 columns.
  if (x2 - x1 >= 2 && y2 - y1 >= 2) {
    SetColor(background_);
    GlUtils2d::FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  }
  // Drawn last, so the content lies over the background.
  if (content) content->Render();
}

// -------------------------------------------------------------- text prompt

DefaultTextPromptView::DefaultTextPromptView(const Color& selection_color,
                                             const Color& cursor_color,
                                             const GuiTextStyle& text_style)
    : selection_color_(selection_color), cursor_color_(cursor_color), text_style_(text_style) {}

// Light blue selection, blue cursor, dark blue text.
DefaultTextPromptView::DefaultTextPromptView(const Font* font)
    : DefaultTextPromptView(Color(0.6f, 0.6f, 1, 1), Color(0, 0, 0.75f, 1),
                            GuiTextStyle(Color(0, 0, 0.5f, 1), 0.025f, font, 0)) {}

void DefaultTextPromptView::OnResize(int, int, const TextFrame* text, int* left, int* top,
                                     int* right, int* bottom) const {
  // The right padding is the width of a '|' (measured as both first and last in line) minus 1, so
  // a cursor after the last character still fits. Without a renderer the right padding is 0.
  const TextRenderer* renderer = text ? text->GetRenderer() : nullptr;
  *left = 1;
  *top = *bottom = 0;
  *right = renderer ? renderer->GetCharWidth('|', true, true) - 1 : 0;
}

// A 1000-tick blink: fully visible up to 400, fading linearly to 0 at 500, hidden up to 900, then
// fading back in. Example: t = 1450 wraps to 450 and gives 0.5.
float DefaultTextPromptView::GetCursorAlpha(int t) {
  t %= 1000;
  if (t <= 400) return 1;
  if (t <= 500) return 1 - (t - 400) / 100.0f;
  if (t <= 900) return 0;
  return (t - 900) / 100.0f;
}

void DefaultTextPromptView::Render(int x1, int y1, int, int y2, int cursor_pos,
                                   int* cursor_timer, int selection_start, int selection_end,
                                   bool is_focused, const TextFrame* text) const {
  if (!text) return;
  const TextRenderer* renderer = text->GetRenderer();
  const std::string& s = text->GetText();
  const int n = (int)s.size();
  // Left offset of every character boundary.
  std::vector<int> offsets(n + 1, 0);
  // offsets[i] is the pen position of character i, measured with the same first/last-in-line flags
  // as a text width. Example "ab": offsets = {0, width of 'a' as first, that plus width of 'b' as
  // last}. Without a renderer all offsets stay 0.
  if (renderer)
    for (int i = 0; i < n; i++)
      offsets[i + 1] = offsets[i] + renderer->GetCharWidth(s[i], i == 0, i == n - 1);
  *cursor_timer %= 1000;
  // The timer was first wrapped in place to below 1000, so it does not grow from call to call.
  float alpha = GetCursorAlpha(*cursor_timer);

  if (selection_start != selection_end) {
    // The ends are ordered and clamped to 0..n, so a backwards selection or a position past the
    // text still indexes offsets.
    int a = std::max(0, std::min(std::min(selection_start, selection_end), n));
    int b = std::max(0, std::min(std::max(selection_start, selection_end), n));
    // When the selected characters have zero width there is nothing to fill. The right edge is
    // offsets[b] - 1 because rectangles are inclusive.
    if (offsets[b] > offsets[a]) {
      SetColor(selection_color_);
      GlUtils2d::FillRectangle(text->GetX() + offsets[a], y1, text->GetX() + offsets[b] - 1, y2);
    }
  }
  // The text is drawn after the selection, so it shows over the highlight; the cursor comes after
  // both.
  text->Render();
  if (is_focused && renderer) {
    // The cursor is a printed '|' at the clamped character boundary. Its colour's alpha is scaled
    // by the blink alpha, so it fades instead of vanishing.
    int cursor = std::max(0, std::min(cursor_pos, n));
    Color color = cursor_color_;
    color.a *= alpha;
    renderer->Print(x1 + offsets[cursor], y1, "|", color);
  }
}

// -------------------------------------------------------------------- arrow

DefaultArrowView::DefaultArrowView(const Color& arrow_color) : arrow_color_(arrow_color) {}

// Always a square: the smaller of the two requested sizes.
void DefaultArrowView::OnResize(int rec_width, int rec_height, Direction, int* width,
                                int* height) const {
  *width = *height = std::min(rec_width, rec_height);
}

void DefaultArrowView::Render(int x1, int y1, int x2, int y2, Direction direction) const {
  // e is 35% of the width, rounded. Example: width 20 gives 7.5, truncated to 7. The centre is
  // then x1 + 19/2 + 1 = x1 + 10, in edge coordinates.
  int e = (int)((x2 - x1 + 1) * 0.35 + 0.5);
  float cx = (float)(x1 + (x2 - x1) / 2 + 1), cy = (float)(y1 + (y2 - y1) / 2 + 1);
  float f = (float)e;
  SetColor(arrow_color_);
  switch (direction) {
    // Each triangle spans about 2e+2 pixels across its base. FillTriangle fixes the winding, so
    // the corner order here does not matter.
    case kUp: FillTriangle(cx + f + 1, cy + f, cx - f - 1, cy + f, cx, cy - f - 2); break;
    case kRight: FillTriangle(cx - f - 1, cy + f + 1, cx - f - 1, cy - f - 1, cx + f + 1, cy); break;
    case kDown: FillTriangle(cx - f - 1, cy - f - 1, cx + f + 1, cy - f - 1, cx, cy + f + 1); break;
    case kLeft: FillTriangle(cx + f, cy - f - 1, cx + f, cy + f + 1, cx - f - 2, cy); break;
  }
}

// ------------------------------------------------------------------- button

DefaultButtonView::DefaultButtonView(float border_size, const Color& focus, const Color& border,
                                     const Color& highlight, const Color& shadow,
                                     const Color& face, const Color& pressed_face)
    : border_size_(border_size), focus_(focus), border_(border), highlight_(highlight),
      shadow_(shadow), face_(face), pressed_face_(pressed_face) {}

void DefaultButtonView::OnResize(int, int, bool is_down, int* left, int* top, int* right,
                                 int* bottom) const {
  // The border grows with the window. Pressing moves the padding one pixel right and down while
  // keeping the total. Example b = 5: up gives 4 left/top and 5 right/bottom; down gives 5 and 4.
  int b = (int)(Unit() * border_size_) + 2;
  *left = *top = b + (is_down ? 1 : 0) - 1;
  *right = *bottom = b - (is_down ? 1 : 0);
}

void DefaultButtonView::Render(int x1, int y1, int x2, int y2, bool is_down,
                               bool is_primary_focus, const PaddedFrame* content) const {
  // The face is placed from the content's actual padding when there is content; otherwise from the
  // same numbers OnResize would give.
  int left = 0, top = 0, right = 0, bottom = 0;
  if (content) {
    left = content->GetLeftPadding();
    top = content->GetTopPadding();
    right = content->GetRightPadding();
    bottom = content->GetBottomPadding();
  } else {
    OnResize(0, 0, is_down, &left, &top, &right, &bottom);
  }
  int fx1 = x1 + left, fy1 = y1 + top, fx2 = x2 - right, fy2 = y2 - bottom;

  SetColor(border_);
  GlUtils2d::DrawRectangle(x1, y1, x2, y2);
  if (x2 - x1 >= 2 && y2 - y1 >= 2) {
    // A pressed button is flat: shadow over the whole inside, with the face covering its middle.
    // An unpressed one gets the highlight, then the shadow bevels along the bottom and right.
    if (is_down) {
      SetColor(shadow_);
      GlUtils2d::FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    } else {
      SetColor(highlight_);
      GlUtils2d::FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
      SetColor(shadow_);
      DrawBevels(x1 + 1, y1 + 1, x2 - 1, y2 - 1, fx1, fy1, fx2, fy2);
    }
  }
  // The face is skipped when padding leaves it empty.
  if (fx2 >= fx1 && fy2 >= fy1) {
    SetColor(is_down ? pressed_face_ : face_);
    GlUtils2d::FillRectangle(fx1, fy1, fx2, fy2);
  }
  if (content) content->Render();
  // Focus redraws the outer border in the focus colour and adds a dotted rectangle one pixel
  // outside the face. 0x5555 lights every other pixel. Afterwards the stipple is set back to solid
  // and disabled, so later lines are unaffected.
  if (is_primary_focus) {
    SetColor(focus_);
    GlUtils2d::DrawRectangle(x1, y1, x2, y2);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x5555);
    GlUtils2d::DrawRectangle(fx1 - 1, fy1 - 1, fx2 + 1, fy2 + 1);
    glLineStipple(1, 0xffff);
    glDisable(GL_LINE_STIPPLE);
  }
}

// ------------------------------------------------------------------- slider

DefaultSliderView::DefaultSliderView(const ArrowView* arrow_view, const ButtonView* button_view,
                                     float width, float tab_border_size, const Color& track,
                                     const Color& track_edge, const Color& tab_border,
                                     const Color& tab_highlight, const Color& tab_shadow,
                                     const Color& tab_face)
    : arrow_view_(arrow_view), button_view_(button_view), width_(width),
      tab_border_size_(tab_border_size), track_(track), track_edge_(track_edge),
      tab_border_(tab_border), tab_highlight_(tab_highlight), tab_shadow_(tab_shadow),
      tab_face_(tab_face) {}

int DefaultSliderView::GetWidthOnResize(int, int, bool) const {
  // Never thinner than 2 pixels.
  return std::max(2, (int)(Unit() * width_));
}

int DefaultSliderView::GetMinTabLengthOnResize(int rec_width, int rec_height,
                                               bool is_horizontal) const {
  // Six pixels, or the whole available length when that is shorter.
  return std::min(6, is_horizontal ? rec_width : rec_height);
}

void DefaultSliderView::Render(int x1, int y1, int x2, int y2, bool is_horizontal, bool,
                               int tab_x1, int tab_y1, int tab_x2, int tab_y2,
                               const OrboFrame* dec_button, const OrboFrame* inc_button) const {
  // The buttons are drawn first. Their widths or heights are then cut from the start and end of
  // the track along its direction.
  if (dec_button) dec_button->Render();
  if (inc_button) inc_button->Render();
  int dec_w = dec_button ? dec_button->GetWidth() : 0, dec_h = dec_button ? dec_button->GetHeight() : 0;
  int inc_w = inc_button ? inc_button->GetWidth() : 0, inc_h = inc_button ? inc_button->GetHeight() : 0;

  // The track between the buttons; the tab reaches one pixel further along it.
  int tx1 = x1, ty1 = y1, tx2 = x2, ty2 = y2;
  if (is_horizontal) {
    tx1 += dec_w;
    tx2 -= inc_w;
    tab_x1--;
    tab_x2++;
  } else {
    ty1 += dec_h;
    ty2 -= inc_h;
    tab_y1--;
    tab_y2++;
  }
  if (tx2 >= tx1 && ty2 >= ty1) {
    SetColor(track_);
    GlUtils2d::FillRectangle(tx1, ty1, tx2, ty2);
  }

  int tab_w = tab_x2 - tab_x1 + 1, tab_h = tab_y2 - tab_y1 + 1;
  // The tab bevel is the unit-scaled size plus 2, but at most half of (shorter tab side - 2), and
  // at least 1. Example: a 20x8 tab caps it at 3.
  int b = std::min((int)(Unit() * tab_border_size_) + 2, std::min(tab_h - 2, tab_w - 2) / 2);
  b = std::max(b, 1);
  SetColor(tab_border_);
  GlUtils2d::DrawRectangle(tab_x1, tab_y1, tab_x2, tab_y2);
  // The tab's interior and bevels need at least one pixel inside its border in both directions.
  if (tab_w > 2 && tab_h > 2) {
    SetColor(tab_highlight_);
    GlUtils2d::FillRectangle(tab_x1 + 1, tab_y1 + 1, tab_x2 - 1, tab_y2 - 1);
    int fx1 = tab_x1 + b, fy1 = tab_y1 + b, fx2 = tab_x2 - b, fy2 = tab_y2 - b;
    SetColor(tab_shadow_);
    DrawBevels(tab_x1 + 1, tab_y1 + 1, tab_x2 - 1, tab_y2 - 1, fx1, fy1, fx2, fy2);
    if (fx2 >= fx1 && fy2 >= fy1) {
      SetColor(tab_face_);
      GlUtils2d::FillRectangle(fx1, fy1, fx2, fy2);
    }
  }

  // The track's two long edges are drawn after the tab, so these lines also run across it.
  if (tx2 >= tx1 && ty2 >= ty1) {
    SetColor(track_edge_);
    if (is_horizontal) {
      GlUtils2d::DrawLine(tx1, ty1, tx2, ty1);
      GlUtils2d::DrawLine(tx1, ty2, tx2, ty2);
    } else {
      GlUtils2d::DrawLine(tx1, ty1, tx1, ty2);
      GlUtils2d::DrawLine(tx2, ty1, tx2, ty2);
    }
  }
}

// ------------------------------------------------------------------- window

DefaultWindowView::DefaultWindowView(const Color& highlight, const Color& border,
                                     const Color& body, const GuiTextStyle& title_style)
    : highlight_(highlight), border_(border), body_(body), title_style_(title_style) {}

DefaultWindowView::DefaultWindowView(const Font* font)
    : DefaultWindowView(Color(0.9f, 0.9f, 0.95f, 1), Color(0.6f, 0.6f, 0.7f, 1),
                        Color(0.8f, 0.8f, 0.8f, 1),
                        GuiTextStyle(Color(0, 0, 0, 1), 0.025f, font, 0)) {}

void DefaultWindowView::OnResize(int, int, bool, int* title_left, int* title_top,
                                 int* title_right, int* title_bottom, int* inner_left,
                                 int* inner_top, int* inner_right, int* inner_bottom) const {
  *title_left = *title_top = 2;
  *title_right = *title_bottom = 0;
  *inner_left = *inner_top = *inner_right = *inner_bottom = 3;
}

void DefaultWindowView::Render(int x1, int y1, int x2, int y2, const PaddedFrame* title,
                               const PaddedFrame* inner) const {
  int title_height = title ? title->GetHeight() : 0;
  // The title band is two quads whose colours change per vertex, so GL blends highlight, then
  // border colour, then highlight. Example title height 20: top y1+1, middle y1+6, bottom y1+21.
  if (title) {
    // Highlight at the top, border colour a quarter down, highlight again at
    // the bottom of the band.
    float left = (float)(x1 + 1), right = (float)x2;
    float top = (float)(y1 + 1), middle = (float)(y1 + 1 + title_height / 4);
    float bottom = (float)(y1 + title_height + 1);
    glBegin(GL_QUADS);
    SetColor(highlight_);
    glVertex2f(left, top);
    glVertex2f(right, top);
    SetColor(border_);
    glVertex2f(right, middle);
    glVertex2f(left, middle);
    glVertex2f(left, middle);
    glVertex2f(right, middle);
    SetColor(highlight_);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
  }
  SetColor(border_);
  GlUtils2d::DrawRectangle(x1, y1, x2, y2);
  // The rings and body start below the title band, or at the top without a title.
  int t = title ? y1 + title_height : y1;
  // Each inner ring is drawn only while there is room for it. The checks grow by 2 per ring, and
  // the body needs 6.
  if (x2 - x1 >= 2 && y2 - t >= 2) {
    SetColor(highlight_);
    GlUtils2d::DrawRectangle(x1 + 1, t + 1, x2 - 1, y2 - 1);
  }
  if (x2 - x1 >= 4 && y2 - t >= 4) {
    SetColor(border_);
    GlUtils2d::DrawRectangle(x1 + 2, t + 2, x2 - 2, y2 - 2);
  }
  if (x2 - x1 >= 6 && y2 - t >= 6) {
    SetColor(body_);
    GlUtils2d::FillRectangle(x1 + 3, t + 3, x2 - 3, y2 - 3);
  }
  // The title and inner frames are drawn last, over the band and the body.
  if (title) title->Render();
  if (inner) inner->Render();
}

// --------------------------------------------------------------------- menu

DefaultMenuView::DefaultMenuView(const GuiTextStyle& text_style,
                                 const TextPromptView* text_prompt_view,
                                 const Color& focused_selection,
                                 const Color& unfocused_selection)
    : text_style_(text_style), text_prompt_view_(text_prompt_view),
      focused_selection_(focused_selection), unfocused_selection_(unfocused_selection) {}

void DefaultMenuView::OnResize(int, int, int* left, int* top, int* right, int* bottom) const {
  *left = *top = *right = *bottom = 1;
}

void DefaultMenuView::Render(int, int, int, int, int sel_x1, int sel_y1, int sel_x2, int sel_y2,
                             bool is_focused, const List<OrboFrame*>& items) const {
  // The selection rectangle, in the focused or unfocused colour, goes under the items. The items
  // are then drawn in list order.
  if (sel_x2 >= sel_x1 && sel_y2 >= sel_y1) {
    SetColor(is_focused ? focused_selection_ : unfocused_selection_);
    GlUtils2d::FillRectangle(sel_x1, sel_y1, sel_x2, sel_y2);
  }
  for (const OrboFrame* item : items) item->Render();
}

// ------------------------------------------------------------------- dialog

DefaultDialogView::DefaultDialogView(const InputBoxView* input_box_view,
                                     const ButtonView* button_view,
                                     const SliderView* slider_view,
                                     const TextPromptView* text_prompt_view,
                                     const WindowView* window_view, const Font* font)
    : input_box_view_(input_box_view), button_view_(button_view), slider_view_(slider_view),
      text_prompt_view_(text_prompt_view), window_view_(window_view),
      text_style_(Color(0, 0, 0, 1), 0.025f, font, 0),
      button_text_style_(Color(0, 0, 0.25f, 1), 0.025f, font, 0), vert_justify_(0.4f),
      rec_width_(0.7f), rec_height_(0.6f), text_horz_justify_(0), buttons_horz_justify_(0.5f),
      padding_left_(0.02f), padding_top_(0.02f), padding_right_(0.02f), padding_bottom_(0.02f),
      inner_horz_padding_(0.03f), inner_vert_padding_(0.03f) {}

// Padding fractions as set in the constructor, 0.02 on every side.
void DefaultDialogView::GetPadding(float* left, float* top, float* right, float* bottom) const {
  *left = padding_left_;
  *top = padding_top_;
  *right = padding_right_;
  *bottom = padding_bottom_;
}

// ------------------------------------------------------------------ module

void InitDefaultFrameStyle(Font* font) {
  // Cleared first, so calling this again drops the previous views and resets the globals before
  // the new ones are made.
  ClearFrameStyle();
  gGuiTextStyle = GuiTextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
  DefaultInputBoxView* input_box = new DefaultInputBoxView();
  DefaultTextPromptView* text_prompt = new DefaultTextPromptView(font);
  DefaultArrowView* arrow = new DefaultArrowView();
  DefaultButtonView* button = new DefaultButtonView();
  // The slider keeps the arrow and button views made just above. The dialog below keeps five of
  // these views, so they must outlive both.
  DefaultSliderView* slider = new DefaultSliderView(arrow, button);
  DefaultWindowView* window_view = new DefaultWindowView(font);
  // The menu gets its own prompt view, with a lighter selection colour (0.75) than the main
  // prompt's (0.6).
  DefaultTextPromptView* menu_prompt = new DefaultTextPromptView(
      Color(0.75f, 0.75f, 1, 1), Color(0, 0, 0.75f, 1),
      GuiTextStyle(Color(0, 0, 0.5f, 1), 0.025f, font, 0));
  DefaultMenuView* menu =
      new DefaultMenuView(GuiTextStyle(Color(0, 0, 0, 1), 0.025f, font, 0), menu_prompt);
  DefaultDialogView* dialog =
      new DefaultDialogView(input_box, button, slider, text_prompt, window_view, font);
  // The globals are set only after every view has been made.
  gInputBoxView = input_box;
  gTextPromptView = text_prompt;
  gArrowView = arrow;
  gButtonView = button;
  gSliderView = slider;
  gWindowView = window_view;
  gMenuView = menu;
  gDialogView = dialog;
}

void ClearFrameStyle() {
  // Every kind's list is emptied, then each global goes back to null, as before
  // InitDefaultFrameStyle.
  InputBoxView::DeleteAll();
  TextPromptView::DeleteAll();
  ArrowView::DeleteAll();
  ButtonView::DeleteAll();
  SliderView::DeleteAll();
  WindowView::DeleteAll();
  MenuView::DeleteAll();
  DialogView::DeleteAll();
  gInputBoxView = nullptr;
  gTextPromptView = nullptr;
  gArrowView = nullptr;
  gButtonView = nullptr;
  gSliderView = nullptr;
  gWindowView = nullptr;
  gMenuView = nullptr;
  gDialogView = nullptr;
}
