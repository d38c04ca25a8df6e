// Script textures and PNG screenshots of the front buffer.
#include "trevik/core_texture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <epoxy/gl.h>
#include <png.h>

#include "Orbo/Image.h"
#include "Orbo/InputStream.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboWindow.h"
#include "trevik/core_glutil.h"
#include "trevik/debug.h"

WrappedTex::WrappedTex(Texture* texture, Image* image, const std::string& name)
    : texture_(texture), image_(image), name_(name) {}

// Collection runs inside any script call, gl.Begin included, where OpenGL
// refuses deletions: the GL texture goes to the main loop's deletion queue.
WrappedTex::~WrappedTex() {
  unsigned int id = texture_->ReleaseGlId();
  if (id != 0) deferred_destruction().QueueGlName(GlNameKind::kTexture, id);
  delete texture_;
  delete image_;
}

int WrappedTex::GetWidth() const { return image_->GetWidth(); }
int WrappedTex::GetHeight() const { return image_->GetHeight(); }
int WrappedTex::GetInternalWidth() const { return image_->GetInternalWidth(); }
int WrappedTex::GetInternalHeight() const { return image_->GetInternalHeight(); }

void WrappedTex::SetTexture() const {
  require_gl();
  glEnable(GL_TEXTURE_2D);
  BindTexture(texture_);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(-0.5f / GetInternalWidth(), -0.5f / GetInternalHeight(), 0);
  glMatrixMode(GL_MODELVIEW);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void WrappedTex::Draw(double x, double y) const { Draw(x, y, GetWidth(), GetHeight()); }

void WrappedTex::Draw(double x, double y, double w, double h) const {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
    throw std::invalid_argument("the position and size must be finite numbers");
  SetTexture();
  // SetTexture moves every lookup half a texel towards the origin; starting
  // half a texel in puts each pixel's centre back on a texel's centre (at
  // whole-number scales, inside one texel), so both the nearest and the
  // linear filter give the texel itself.
  double iw = GetInternalWidth(), ih = GetInternalHeight();
  double s0 = 0.5 / iw, t0 = 0.5 / ih;
  double s1 = (GetWidth() + 0.5) / iw, t1 = (GetHeight() + 0.5) / ih;
  // Clockwise on screen (y grows downwards), the front face.
  glBegin(GL_QUADS);
  glTexCoord2d(s0, t0);
  glVertex2d(x, y);
  glTexCoord2d(s1, t0);
  glVertex2d(x + w, y);
  glTexCoord2d(s1, t1);
  glVertex2d(x + w, y + h);
  glTexCoord2d(s0, t1);
  glVertex2d(x, y + h);
  glEnd();
}

uint32_t WrappedTex::GetPixel(int x, int y) const {
  const WrappedTex* tex = this;
  if (!(x >= 0 && x < tex->GetWidth() && y >= 0 && y < tex->GetHeight()))
    LOG("Script error: GetPixel(%d, %d) is outside the %dx%d pixels of texture \"%.200s\"\n", x, y,
        GetWidth(), GetHeight(), name_.c_str());
  SCRIPT_CHECK(x >= 0 && x < tex->GetWidth() && y >= 0 && y < tex->GetHeight());
  // Images below 32 bits per pixel read into the following pixels; the read
  // stops at the end of the buffer and the missing bytes count as 0.
  size_t bytes_per_pixel = image_->GetBpp() / 8;
  size_t size = static_cast<size_t>(GetInternalWidth()) * GetInternalHeight() * bytes_per_pixel;
  size_t offset = (static_cast<size_t>(y) * GetInternalWidth() + x) * bytes_per_pixel;
  const unsigned char* data = image_->GetData();
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && offset + i < size; ++i)
    value |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
  return value;
}

std::string WrappedTex::ToString() const { return "<texture \"" + name_ + "\">"; }

WrappedTex* LoadWrappedTex(const std::string& name) {
  require_gl();
  const std::string candidates[] = {"data/" + name + ".png", "data/" + name + ".jpg",
                                    name + ".png", name + ".jpg"};
  for (const std::string& path : candidates) {
    Image* image = Image::Load(InputStream(path));
    if (image == nullptr) continue;
    Texture* texture = new Texture(image, GL_LINEAR, GL_LINEAR);
    return new WrappedTex(texture, image, name);
  }
  return nullptr;
}

void SetNoTexture() {
  require_gl();
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

namespace {

// libpng reports write errors here (a full disk, say): back to write_png.
[[noreturn]] void png_write_failed(png_structp png, png_const_charp message) {
  LOG("Screenshot: the PNG writer failed: %s\n", message);
  png_longjmp(png, 1);
}

void png_write_warning(png_structp, png_const_charp) {}

// Reads what is on screen: the front buffer. Some X servers (Xvfb with
// Mesa's software renderer among them) give nothing but zero bytes for the
// front buffer of a double-buffered window; the back buffer then still holds
// the frame that was just presented, so it is read instead.
void read_presented_frame(int w, int h, std::vector<unsigned char>* pixels) {
  if (pixels->empty()) return;
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
  for (unsigned char byte : *pixels)
    if (byte != 0) return;
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
}

// Writes the rows as an RGBA PNG; false when libpng reported an error. No
// C++ object lives in this frame, so the error's longjmp skips nothing.
bool write_png(FILE* file, int w, int h, png_bytep* rows) {
  png_structp png_ptr =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_write_failed, png_write_warning);
  CHECK(png_ptr);
  png_infop info_ptr = png_create_info_struct(png_ptr);
  CHECK(info_ptr);
  if (setjmp(png_jmpbuf(png_ptr))) {
    png_destroy_write_struct(&png_ptr, &info_ptr);
    return false;
  }
  png_init_io(png_ptr, file);
  png_set_IHDR(png_ptr, info_ptr, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png_ptr, info_ptr, rows);
  png_write_png(png_ptr, info_ptr, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png_ptr, &info_ptr);
  return true;
}

// Removes what a failed screenshot left at path, but only a regular file
// that is still the one written (never a device such as /dev/full).
bool remove_partial(const std::string& path, const struct stat& written) {
  struct stat now;
  if (!S_ISREG(written.st_mode) || stat(path.c_str(), &now) != 0) return false;
  return now.st_dev == written.st_dev && now.st_ino == written.st_ino && unlink(path.c_str()) == 0;
}

}  // namespace

bool ScreenshotTo(const std::string& path) {
  require_gl();
  // The file system would see the path only up to the byte: another file.
  if (path.find('\0') != std::string::npos) {
    LOG("Screenshot to %s refused: the path holds a NUL byte\n", path.c_str());
    return false;
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  int w = window()->GetWidth(), h = window()->GetHeight();
  LOG("screeny %dx%d\n", w, h);
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  {
    // The game's pack state and read buffer stay as they were.
    PixelStoreScope pack(PixelStoreScope::kPack);
    GLint read_buffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    read_presented_frame(w, h, &pixels);
    glReadBuffer(static_cast<GLenum>(read_buffer));
  }

  // OpenGL rows run bottom-up: the buffer's last row is the top of the screen.
  std::vector<png_bytep> rows(h);
  for (int i = 0; i < h; ++i) rows[i] = pixels.data() + static_cast<size_t>(h - 1 - i) * w * 4;
  bool ok = write_png(file, w, h, rows.data());
  int error = 0;
  if (ok && (fflush(file) != 0 || ferror(file))) ok = false, error = errno;
  struct stat written;
  if (fstat(fileno(file), &written) != 0) written.st_mode = 0;
  if (fclose(file) != 0 && ok) ok = false, error = errno;
  if (ok) return true;
  bool removed = remove_partial(path, written);
  LOG("Screenshot to %s failed%s%s%s\n", path.c_str(), error ? ": " : "", error ? strerror(error) : "",
      removed ? "; the partial file was removed" : "");
  return false;
}
