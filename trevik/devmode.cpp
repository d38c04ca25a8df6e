// Development mode: the error screen and the watch on data/.
//
// The error screen is drawn by the UI layer in place of the scripts'
// "render" while the scripts are broken. It must work whatever the scripts
// left behind: GL state (matrices, programs, framebuffers, enables) is set
// to what it needs and the matrices are put back afterwards, the font is the
// runtime's own, and when even that fails the test pattern is drawn.
#include "trevik/devmode.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "Orbo/Base.h"
#include "Orbo/Font.h"
#include "Orbo/InputStream.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboWindow.h"
#include "trevik/core_layer.h"
#include "trevik/core_lua.h"
#include "trevik/os.h"

namespace {

// ---------------------------------------------------------------------------
// The kept frame

std::vector<unsigned char> kept_pixels;  // RGBA rows from the bottom
int kept_width = 0, kept_height = 0;

// The font of the error screen, loaded once and kept for the run (reloads
// must not grow memory).
Font* screen_font = nullptr;
bool font_tried = false;
bool said_fallback = false;

Font* error_font() {
  if (!font_tried) {
    font_tried = true;
    std::string path = runtimeFile("data/Vorid.ttf");
    if (!path.empty()) screen_font = Font::Load(InputStream(path));
    if (screen_font == nullptr)
      LOG("The error screen has no font (the runtime's data/Vorid.ttf did not load); it shows "
          "the test pattern, the message is in the log");
  }
  return screen_font;
}

// Where the drawing starts in the window (the bars of desktop full screen).
int origin_x() { return window() && window()->IsCreated() ? window()->GetViewportX() : 0; }
int origin_y() { return window() && window()->IsCreated() ? window()->GetViewportY() : 0; }

// Sets the state the error screen draws with, whatever the scripts set.
void reset_gl_state(int width, int height) {
  while (glGetError() != GL_NO_ERROR) {
  }
  if (epoxy_gl_version() >= 20) glUseProgram(0);
  if (epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object"))
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  else if (epoxy_has_gl_extension("GL_EXT_framebuffer_object"))
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (epoxy_gl_version() >= 15) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  if (epoxy_gl_version() >= 13) glActiveTexture(GL_TEXTURE0);
  glViewport(origin_x(), origin_y(), width, height);
  for (GLenum cap :
       {GL_DEPTH_TEST,      GL_STENCIL_TEST,  GL_SCISSOR_TEST,   GL_CULL_FACE,     GL_LIGHTING,
        GL_ALPHA_TEST,      GL_FOG,           GL_COLOR_LOGIC_OP, GL_TEXTURE_1D,    GL_TEXTURE_2D,
        GL_TEXTURE_GEN_S,   GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,  GL_TEXTURE_GEN_Q, GL_CLIP_PLANE0,
        GL_CLIP_PLANE1,     GL_CLIP_PLANE2,   GL_CLIP_PLANE3,    GL_CLIP_PLANE4,   GL_CLIP_PLANE5,
        GL_POLYGON_STIPPLE, GL_COLOR_MATERIAL})
    glDisable(cap);
  if (epoxy_gl_version() >= 12) glDisable(GL_TEXTURE_3D);
  if (epoxy_gl_version() >= 13) glDisable(GL_TEXTURE_CUBE_MAP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPixelZoom(1, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The font draws codes 0 to 127: tabs become spaces, other bytes '?'.
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t')
      out += "    ";
    else if (c == '\r')
      continue;
    else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
      out += '?';
    else
      out += c;
  }
  return out;
}

struct ScreenLine {
  std::string text;
  Color color;
};

// Splits text at newlines and wraps each line to fit width pixels.
void add_wrapped(const TextRenderer* renderer, const std::string& text, int width,
                 const Color& color, std::vector<ScreenLine>* lines, size_t max_lines) {
  size_t begin = 0;
  while (begin <= text.size() && lines->size() < max_lines) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = printable(text.substr(begin, end - begin));
    do {
      size_t fit = line.size();
      while (fit > 1 && renderer->GetTextWidth(line.substr(0, fit), true, true) > width) {
        size_t guess = fit * width / (renderer->GetTextWidth(line.substr(0, fit), true, true) + 1);
        fit = guess < fit ? (guess > 1 ? guess : 1) : fit - 1;
      }
      lines->push_back({line.substr(0, fit), color});
      line.erase(0, fit);
    } while (!line.empty() && lines->size() < max_lines);
    begin = end + 1;
  }
}

void draw_screen(int width, int height) {
  reset_gl_state(width, height);
  if (!kept_pixels.empty() && kept_width == width && kept_height == height &&
      epoxy_gl_version() >= 14) {
    PixelStoreScope store(PixelStoreScope::kUnpack);
    glWindowPos2i(origin_x(), origin_y());
    glDrawPixels(kept_width, kept_height, GL_RGBA, GL_UNSIGNED_BYTE, kept_pixels.data());
  } else {
    glColor4f(0.08f, 0.08f, 0.1f, 1);
    glRecti(0, 0, width, height);
  }
  // Glyph atlases upload only into a live context.
  Font* font = GlDataManager::IsContextLive() ? error_font() : nullptr;
  if (font == nullptr) {
    draw_test_pattern();
    return;
  }
  const int size = height / 40 > 10 ? height / 40 : 10;
  TextRenderer* renderer = font->AddRef(size, 0);
  const ScriptError& error = script_error();
  const int margin = size;
  const int line_height = size + size / 3;
  const size_t max_lines = static_cast<size_t>((height - 2 * margin) / line_height);
  std::vector<ScreenLine> lines;
  const Color title(1, 0.45f, 0.4f, 1), text(1, 1, 1, 1), faint(0.75f, 0.8f, 0.9f, 1);
  std::string where = error.file.empty() ? std::string("(no script position)")
                                         : error.file + ":" + std::to_string(error.line);
  add_wrapped(renderer, "Script error in " + error.entry + " at " + where, width - 2 * margin,
              title, &lines, max_lines);
  add_wrapped(renderer, error.message, width - 2 * margin, text, &lines, max_lines);
  if (!error.traceback.empty() && error.message.find("stack traceback:") == std::string::npos)
    add_wrapped(renderer, error.traceback, width - 2 * margin, faint, &lines, max_lines);
  // The keys always show: the last line is theirs.
  if (lines.size() >= max_lines && !lines.empty()) lines.pop_back();
  lines.push_back({"F12 reloads (so does saving a file under data/)  -  Escape quits", title});
  glColor4f(0, 0, 0, 0.55f);
  glRecti(margin / 2, margin / 2, width - margin / 2,
          margin + static_cast<int>(lines.size()) * line_height + margin / 2);
  for (size_t i = 0; i < lines.size(); ++i)
    renderer->Print(margin, margin + static_cast<int>(i) * line_height, lines[i].text,
                    lines[i].color);
  TextRenderer::FreeRef(renderer);
}

// ---------------------------------------------------------------------------
// The watch on data/

int watch_fd = -1;
std::map<int, std::string> watched;  // watch descriptor -> directory
bool change_pending = false;
std::chrono::steady_clock::time_point last_change;
// Saves come in bursts (an editor writes, renames, sets attributes; a
// checkout writes many files): one reload after the burst has settled.
const std::chrono::milliseconds kQuietTime(150);

void watch_tree(const std::string& directory) {
  const uint32_t mask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                        IN_DELETE_SELF | IN_ONLYDIR;
  int wd = inotify_add_watch(watch_fd, directory.c_str(), mask);
  if (wd < 0) return;
  watched[wd] = directory;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;
    if (it->is_directory(type_error) && !it->is_symlink(type_error))
      watch_tree(it->path().string());
  }
}

// The window's size; without a window (a test's context), the viewport's.
void screen_size(int* width, int* height) {
  if (window() && window()->IsCreated()) {
    *width = window()->GetWidth();
    *height = window()->GetHeight();
    return;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  *width = viewport[2];
  *height = viewport[3];
}

}  // namespace

void capture_last_frame() {
  kept_pixels.clear();
  screen_size(&kept_width, &kept_height);
  if (kept_width <= 0 || kept_height <= 0) return;
  kept_pixels.resize(static_cast<size_t>(kept_width) * kept_height * 4);
  if (epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object"))
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  PixelStoreScope store(PixelStoreScope::kPack);
  // The back buffer: after a swap drivers keep the presented picture there
  // (the front buffer of a composited or virtual display often reads
  // black), and an error inside "render" leaves the part already drawn.
  glReadBuffer(GL_BACK);
  glReadPixels(origin_x(), origin_y(), kept_width, kept_height, GL_RGBA, GL_UNSIGNED_BYTE,
               kept_pixels.data());
  glReadBuffer(GL_BACK);
  while (glGetError() != GL_NO_ERROR) {
  }
  // Dimmed, so the message reads over any picture.
  for (size_t i = 0; i < kept_pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c)
      kept_pixels[i + c] = static_cast<unsigned char>(kept_pixels[i + c] * 3 / 10);
    kept_pixels[i + 3] = 255;
  }
}

void forget_last_frame() {
  kept_pixels.clear();
  kept_pixels.shrink_to_fit();
}

void draw_error_screen() {
  int width = 0, height = 0;
  screen_size(&width, &height);
  GLdouble projection[16], modelview[16], texture[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_TEXTURE_MATRIX, texture);
  try {
    draw_screen(width, height);
  } catch (const std::exception& e) {
    if (!said_fallback)
      LOG("The error screen could not be drawn (%s); it shows the test pattern", e.what());
    said_fallback = true;
    draw_test_pattern();
  }
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixd(texture);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(modelview);
}

void start_watching_data() {
  if (watch_fd >= 0) return;
  watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd < 0) {
    LOG("Cannot watch data/ for changes (%s); F12 still reloads", strerror(errno));
    return;
  }
  watch_tree("data");
  LOG("Watching %d directories under data/: a change reloads the scripts",
      static_cast<int>(watched.size()));
}

void stop_watching_data() {
  if (watch_fd < 0) return;
  close(watch_fd);
  watch_fd = -1;
  watched.clear();
  change_pending = false;
}

bool data_changed() {
  if (watch_fd < 0) return false;
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = read(watch_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const struct inotify_event* event =
          reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += sizeof(struct inotify_event) + event->len;
      if (event->mask & IN_IGNORED) {
        watched.erase(event->wd);
        continue;
      }
      change_pending = true;
      last_change = std::chrono::steady_clock::now();
      auto dir = watched.find(event->wd);
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR) && event->len &&
          dir != watched.end())
        watch_tree(dir->second + "/" + event->name);
    }
  }
  if (!change_pending || std::chrono::steady_clock::now() - last_change < kQuietTime) return false;
  change_pending = false;
  return true;
}
