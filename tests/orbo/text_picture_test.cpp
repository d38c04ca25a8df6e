// Text drawing compared pixel for pixel with stored pictures: a table of
// strings in every font variant and style, every markup command, bytes
// without glyphs, the empty string and a 10,000-character line, drawn in a
// real 1024 x 768 window (Xvfb, Mesa's software renderer) and read back.
//
// tests/data/text_pictures/<name>.png holds each expected picture (RGB, 512
// pixels wide). Any change to how text is drawn must keep every pixel. When a
// picture differs, three pictures go to <build>/text_pictures_failed/:
// <name>.actual.png (drawn now), <name>.expected.png (stored) and
// <name>.difference.png (the stored picture dimmed, every differing pixel in
// bright magenta), and the failure names them.
// QUORVEX_TEXT_PICTURES_WRITE=1 stores the pictures drawn now as the expected
// ones (only for a deliberate change of the pictures, e.g. a new default
// font); QUORVEX_TEXT_PICTURES_DUMP=<dir> writes each picture as
// <dir>/<name>.png to look at.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/OrboFrameWidgets.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"

namespace {

const char* kFontPath = QUORVEX_SOURCE_DIR "/data/Vorid.ttf";
const char* kStoreDir = QUORVEX_SOURCE_DIR "/tests/data/text_pictures";
const int kWindowWidth = 1024, kWindowHeight = 768;
const int kPictureWidth = 512;  // every picture's width; the height is the case's

struct Fonts {
  Font* plain = nullptr;
  ShadowFont* shadow = nullptr;       // down and right, dark
  ShadowFont* shadow_up = nullptr;    // up and left, light
  GradientFont* gradient = nullptr;   // two mid points
  unsigned shadow_handle = 0, gradient_handle = 0;
};
Fonts gFonts;

class WindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    OsScripted::Enable(true);
    System::Init();
    if (!window()->Create(kWindowWidth, kWindowHeight, false, OrboWindowSettings())) return;
    gFonts.plain = Font::Load(InputStream(kFontPath));
    gFonts.shadow = ShadowFont::Load(InputStream(kFontPath), 0.1f, 0.1f, 0.3f);
    gFonts.shadow_up = ShadowFont::Load(InputStream(kFontPath), -0.06f, -0.08f, 0.7f);
    gFonts.gradient = GradientFont::Load(InputStream(kFontPath), 1, 0.25f, {-0.4f, 0.3f},
                                         {0.8f, 0.5f});
    gFonts.shadow_handle = FancyTextFrame::RegisterMarkupFont(gFonts.shadow);
    gFonts.gradient_handle = FancyTextFrame::RegisterMarkupFont(gFonts.gradient);
    InitDefaultFrameStyle(gFonts.plain);
  }
  void TearDown() override {
    ClearFrameStyle();
    FancyTextFrame::UnregisterMarkupFont(gFonts.shadow_handle);
    FancyTextFrame::UnregisterMarkupFont(gFonts.gradient_handle);
    delete gFonts.plain;
    delete gFonts.shadow;
    delete gFonts.shadow_up;
    delete gFonts.gradient;
    gFonts = Fonts();
    System::ShutDown();
  }
};

::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

// A text size (fraction of the window height) that gives exactly px pixels.
float SizeFor(int px) { return (px + 0.5f) / kWindowHeight; }

const Color kWarm(1, 0.85f, 0.6f, 0.9f);

// The long line: 10,000 characters of printable ASCII in a varying order.
std::string LongLine() {
  std::string s;
  for (int i = 0; i < 10000; i++) s += char(32 + (i * 37 + i / 95) % 95);
  return s;
}

// Prints with a renderer of the font at px pixels and flags.
std::function<void()> Print(const Font* font, int px, unsigned flags, int x, int y,
                            std::string text, Color color = kWarm) {
  return [=] {
    TextRenderer* r = font->AddRef(px, flags);
    r->Print(x, y, text, color);
    TextRenderer::FreeRef(r);
  };
}

std::function<void()> Frame(std::string text, int px, unsigned flags, int x, int y,
                            Color color = kWarm, const Font* font = gFonts.plain) {
  return [=] {
    TextFrame frame(text, GuiTextStyle(color, SizeFor(px), font, flags));
    frame.UpdateSize(kWindowWidth, kWindowHeight);
    frame.SetPosition(x, y, 0, 0, kWindowWidth - 1, kWindowHeight - 1);
    frame.Render();
  };
}

std::function<void()> Fancy(std::function<std::string()> text, bool wrap, float justify,
                            int width, int px = 19) {
  return [=] {
    FancyTextFrame frame(text(), wrap, justify, GuiTextStyle(kWarm, SizeFor(px), gFonts.plain, 0));
    frame.UpdateSize(width, kWindowHeight);
    frame.SetPosition(4, 4, 0, 0, kWindowWidth - 1, kWindowHeight - 1);
    frame.Render();
  };
}

// Draws under a changed matrix (one of GL_MODELVIEW or GL_TEXTURE), restored
// afterwards: text that does not land on whole pixels, or is turned, or whose
// texture coordinates are moved.
std::function<void()> Transformed(GLenum matrix, std::function<void()> change,
                                  std::function<void()> draw) {
  return [=] {
    glMatrixMode(matrix);
    glPushMatrix();
    change();
    glMatrixMode(GL_MODELVIEW);
    draw();
    glMatrixMode(matrix);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  };
}

std::function<std::string()> Text(const std::string& s) {
  return [s] { return s; };
}

struct PictureCase {
  const char* name;
  int height;  // rows read back from the top; the width is always 512
  std::function<void()> draw;
};

// Made after the window environment has loaded the fonts.
std::vector<PictureCase> Cases() {
  const Font* plain = gFonts.plain;
  const Font* shadow = gFonts.shadow;
  const Font* shadow_up = gFonts.shadow_up;
  const Font* gradient = gFonts.gradient;
  const std::string pangram = "The quick brown fox jumps over the lazy dog. 0123456789 {}[]|/?!";
  const int u = kFontUnderline, b = kFontBold, i = kFontItalic;
  return {
      {"plain_13", 24, Print(plain, 13, 0, 4, 4, pangram)},
      {"plain_19_white", 32, Print(plain, 19, 0, 4, 4, pangram, kWhite)},
      {"plain_odd_position", 40, Print(plain, 19, 0, 13, 11, "Odd pixel position")},
      {"bold", 32, Print(plain, 19, b, 4, 4, pangram)},
      {"italic", 32, Print(plain, 19, i, 4, 4, pangram)},
      {"bold_italic_underline", 32, Print(plain, 19, b | i | u, 4, 4, pangram)},
      {"underline_spaces", 24, Print(plain, 13, u, 4, 4, "  under  lined  ")},
      {"underline_large", 64, Print(plain, 40, u, 4, 4, "Wide_gy")},
      {"shadow", 40, Print(shadow, 24, 0, 4, 4, pangram)},
      {"shadow_underline", 40, Print(shadow, 24, u, 4, 4, "Shadow under")},
      {"shadow_up_left", 40, Print(shadow_up, 24, b, 8, 8, "Up and left")},
      {"gradient", 48, Print(gradient, 32, 0, 4, 4, "Gradient Agjy|")},
      {"gradient_underline_italic", 48, Print(gradient, 32, u | i, 4, 4, "Grad under")},
      {"no_glyphs", 32, Print(plain, 19, u, 4, 4, "A\xc3\xa9" "B\x80\xff C\t\x02" "D\x7f")},
      {"only_no_glyphs", 32, Print(plain, 19, u, 4, 4, "\x80\x81\xfe")},
      {"empty_print", 32, Print(plain, 19, u, 4, 4, "")},
      {"empty_frame", 32, Frame("", 19, u, 4, 4)},
      {"long_line_start", 32, Print(plain, 19, 0, 4, 4, LongLine())},
      {"long_line_end", 32,
       [] {
         TextRenderer* r = gFonts.plain->AddRef(19, kFontUnderline);
         std::string line = LongLine();
         r->Print(500 - r->GetTextWidth(line, true, true), 4, line, kWarm);
         TextRenderer::FreeRef(r);
       }},
      {"text_frame", 32, Frame("A text frame", 19, 0, 6, 5)},
      {"text_frame_shadow", 40, Frame("Frame with shadow", 24, u, 6, 5, kCyan, shadow)},
      {"markup_flags", 40,
       Fancy(Text("\x01" "B\x01" "bold\x01/B\x01 \x01I\x01italic\x01/I\x01 \x01U\x01under\x01/U\x01"
                  " \x01" "BIU\x01" "all\x01/B/I/U\x01 plain"),
             false, 0, 1000)},
      {"markup_colours", 40,
       Fancy(Text("\x01" "Cff0000\x01red \x01" "C00ff0080\x01green half \x01" "C4080ffff\x01"
                  "blue \x01" "Cffffff\x01white"),
             false, 0, 1000)},
      {"markup_sizes", 64,
       Fancy(Text("normal \x01S0.6\x01small \x01S2\x01" "big\x01S1\x01 back \x01S1.5\x01mid"),
             false, 0, 1000)},
      {"markup_justify_lines", 96,
       Fancy(Text("\x01J0\x01left\n\x01J1\x01right side\na much longer middle line\n"
                  "\x01J0.5\x01" "centre"),
             false, 0.5f, 1000)},
      {"markup_fonts", 48,
       Fancy([] {
         return Format("plain \x01" "F%x\x01shadow \x01" "F%x\x01gradient \x01U\x01under",
                       gFonts.shadow_handle, gFonts.gradient_handle);
       },
             false, 0, 1000, 24)},
      {"markup_wrap_hyphen", 160,
       Fancy(Text("Wrapped text with incomprehensibilities and \x01" "Cffff00\x01" "colour"
                  "\x01" "C00ffff\x01 inside a narrow frame"),
             true, 0.5f, 150)},
      {"markup_empty_lines", 96, Fancy(Text("first\n\n\x01U\x01third"), false, 1, 1000)},
      {"moved_half_pixel", 32,
       Transformed(GL_MODELVIEW, [] { glTranslatef(0.5f, 0.25f, 0); },
                   Print(plain, 19, 0, 4, 4, pangram))},
      {"scaled", 48,
       Transformed(GL_MODELVIEW, [] { glScalef(1.5f, 1.5f, 1); },
                   Print(shadow, 19, u, 4, 4, "Scaled shadow"))},
      {"rotated", 96,
       Transformed(GL_MODELVIEW, [] { glRotatef(8, 0, 0, 1); },
                   Frame("Turned a little", 24, 0, 10, 10))},
      {"turned_upside_down", 40,
       Transformed(GL_MODELVIEW, [] { glTranslatef(300, 36, 0); glScalef(-1, -1, 1); },
                   Print(shadow_up, 19, u, 4, 4, "Upside down"))},
      {"texture_matrix_moved", 32,
       Transformed(GL_TEXTURE, [] { glTranslatef(0.001f, 0.0005f, 0); },
                   Print(plain, 19, 0, 4, 4, pangram))},
  };
}

// Clears the window to a dark blue, draws, and reads the top-left 512 x
// height pixels as RGB rows from the top.
std::vector<uint8_t> Picture(const PictureCase& c) {
  OrboWindow::SetUpGlState(kWindowWidth, kWindowHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWindowWidth, kWindowHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.1f, 0.15f, 0.3f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  c.draw();
  const int w = kPictureWidth;
  std::vector<uint8_t> bottom_up(size_t(w) * c.height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, kWindowHeight - c.height, w, c.height, GL_RGB, GL_UNSIGNED_BYTE,
               bottom_up.data());
  std::vector<uint8_t> rows(bottom_up.size());
  for (int y = 0; y < c.height; y++)
    std::copy_n(&bottom_up[size_t(c.height - 1 - y) * w * 3], w * 3, &rows[size_t(y) * w * 3]);
  return rows;
}

// An RGB picture, rows from the top.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

bool WritePng(const std::string& path, const Rgb& picture) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.bytes.data(), 0, nullptr) != 0;
}

// The stored picture at path as RGB; false when it is missing or unreadable.
bool ReadPng(const std::string& path, Rgb* picture) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = image.width;
  picture->height = image.height;
  picture->bytes.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, picture->bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// The expected picture dimmed to a quarter, with every pixel that differs
// from the actual one in bright magenta; the number of such pixels goes to
// *differing. Both pictures have the same size.
Rgb Difference(const Rgb& expected, const Rgb& actual, int* differing) {
  Rgb difference = expected;
  *differing = 0;
  for (size_t k = 0; k + 2 < expected.bytes.size(); k += 3) {
    bool same = std::equal(&expected.bytes[k], &expected.bytes[k] + 3, &actual.bytes[k]);
    if (!same) ++*differing;
    for (int channel = 0; channel < 3; channel++)
      difference.bytes[k + channel] =
          same ? expected.bytes[k + channel] / 4 : (channel == 1 ? 0 : 255);
  }
  return difference;
}

// Compares the picture drawn now with the stored one, exactly; on a
// difference writes the three pictures and fails naming them.
void ExpectStoredPicture(const std::string& name, const Rgb& actual) {
  const std::string stored = std::string(kStoreDir) + "/" + name + ".png";
  Rgb expected;
  if (!ReadPng(stored, &expected)) {
    ADD_FAILURE() << name << ": no stored picture " << stored
                  << " (QUORVEX_TEXT_PICTURES_WRITE=1 stores the pictures drawn now)";
    return;
  }
  const bool same_size = expected.width == actual.width && expected.height == actual.height;
  if (same_size && expected.bytes == actual.bytes) return;
  const std::string failed = std::string(QUORVEX_BINARY_DIR) + "/text_pictures_failed/" + name;
  std::filesystem::create_directories(std::filesystem::path(failed).parent_path());
  WritePng(failed + ".actual.png", actual);
  WritePng(failed + ".expected.png", expected);
  if (!same_size) {
    ADD_FAILURE() << name << " is " << actual.width << " x " << actual.height
                  << " but the stored picture " << stored << " is " << expected.width << " x "
                  << expected.height << "; see " << failed << ".actual.png and " << failed
                  << ".expected.png";
    return;
  }
  int differing = 0;
  WritePng(failed + ".difference.png", Difference(expected, actual, &differing));
  ADD_FAILURE() << name << " differs from " << stored << " in " << differing << " pixels; see "
                << failed << ".actual.png, " << failed << ".expected.png and " << failed
                << ".difference.png";
}

TEST(TextPictureTest, EveryPictureMatchesItsStoredPicture) {
  if (!gFonts.plain) GTEST_SKIP() << "no window with an OpenGL context";
  const char* dump_dir = getenv("QUORVEX_TEXT_PICTURES_DUMP");
  const bool write = getenv("QUORVEX_TEXT_PICTURES_WRITE") != nullptr;
  if (write) std::filesystem::create_directories(kStoreDir);
  // Pictures of an earlier failed run would be taken for this run's.
  std::error_code ignored;
  std::filesystem::remove_all(std::string(QUORVEX_BINARY_DIR) + "/text_pictures_failed", ignored);
  for (const PictureCase& c : Cases()) {
    const Rgb picture{kPictureWidth, c.height, Picture(c)};
    if (dump_dir) WritePng(std::string(dump_dir) + "/" + c.name + ".png", picture);
    if (write) {
      EXPECT_TRUE(WritePng(std::string(kStoreDir) + "/" + c.name + ".png", picture)) << c.name;
    } else {
      ExpectStoredPicture(c.name, picture);
    }
  }
  // Sanity of the table itself: the pictures that draw nothing are blank,
  // the others are not.
  for (const PictureCase& c : Cases()) {
    std::vector<uint8_t> rgb = Picture(c);
    bool blank = true;
    for (size_t k = 0; k < rgb.size(); k += 3)
      if (rgb[k] != rgb[0] || rgb[k + 1] != rgb[1] || rgb[k + 2] != rgb[2]) blank = false;
    std::string name = c.name;
    bool should_be_blank = name == "empty_print" || name == "empty_frame" ||
                           name == "only_no_glyphs";
    EXPECT_EQ(blank, should_be_blank) << name;
  }
  if (write) printf("stored the pictures in %s\n", kStoreDir);
}

// A caller's fog (here one that would paint everything red) never reaches
// the text, and is the same afterwards.
TEST(TextPictureTest, TheCallersFogDoesNotReachTheText) {
  if (!gFonts.plain) GTEST_SKIP() << "no window with an OpenGL context";
  for (const PictureCase& c : Cases()) {
    std::string name = c.name;
    if (name != "plain_13" && name != "shadow_underline" && name != "gradient" &&
        name != "text_frame")
      continue;
    std::vector<uint8_t> plain = Picture(c);
    const GLfloat red[4] = {1, 0, 0, 1};
    PictureCase fogged = c;
    fogged.draw = [&c, &red] {
      glEnable(GL_FOG);
      glFogfv(GL_FOG_COLOR, red);
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, 1);
      glFogf(GL_FOG_END, 0.5f);
      c.draw();
      GLfloat after[4];
      glGetFloatv(GL_FOG_COLOR, after);
      EXPECT_TRUE(glIsEnabled(GL_FOG));
      EXPECT_EQ(after[0], 1);
      EXPECT_EQ(after[1], 0);
      glDisable(GL_FOG);
    };
    EXPECT_EQ(Picture(fogged), plain) << name;
  }
}

}  // namespace
