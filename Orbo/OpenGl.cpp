// Textures, display lists, their registry and the 2D drawing helpers.
//
// GL objects follow the context: textures upload when a context is live (or
// when the window makes one), display lists compile on first call, and the
// window drops everything with GlDataManager::GlShutDownAll before it destroys
// its context, so owners never notice a window re-creation.
#include "Orbo/OpenGl.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Orbo/Image.h"

// Every Texture, DisplayList and DisplayLists adds its own pointer here in its constructor and
// removes it by the stored ListId in its destructor; GlInitAll and GlShutDownAll walk these lists.
// context_live_ starts false, so textures built before any window context wait for GlInitAll to
// upload them.
List<Texture*> GlDataManager::textures_;
List<DisplayList*> GlDataManager::display_lists_;
List<DisplayLists*> GlDataManager::multi_display_lists_;
bool GlDataManager::context_live_ = false;

// ---------------------------------------------------------------- Texture

Texture::Texture(const Image* image, int mag_filter, int min_filter)
    : gl_id_(0), image_(image), owns_image_(false), mag_filter_(mag_filter),
      min_filter_(min_filter) {
  ASSERT(image != 0);
  // Registration comes before the upload, so a texture made while no context is live is still
  // found and uploaded by the next GlInitAll.
  registry_id_ = GlDataManager::textures_.push_back(this);
  if (GlDataManager::IsContextLive()) GlInit();
}

Texture::~Texture() {
  // The GL name is deleted while the texture is still registered. The image is deleted only when
  // Load set owns_image_.
  GlShutDown();
  GlDataManager::textures_.erase(registry_id_);
  if (owns_image_) delete image_;
}

Texture* Texture::Load(InputStream input, int mag_filter, int min_filter) {
  Image* image = Image::Load(input);
  // A failed decode returns null and builds no texture.
  if (!image) return nullptr;
  Texture* texture = new Texture(image, mag_filter, min_filter);
  // The flag is set after construction, which is harmless: the constructor's upload only reads the
  // image, and the flag only matters in the destructor.
  texture->owns_image_ = true;
  return texture;
}

Texture* Texture::Load(InputStream input, const Color& transparent_color, int tolerance,
                       int mag_filter, int min_filter) {
  Image* image = Image::Load(input, transparent_color, tolerance);
  if (!image) return nullptr;
  Texture* texture = new Texture(image, mag_filter, min_filter);
  texture->owns_image_ = true;
  return texture;
}

// Maps bits per pixel to the GL format used both as the internal and the source format: 8 gives
// alpha only, 16 luminance and alpha, 24 RGB, and any other value RGBA.
static GLenum UploadFormat(int bpp) {
  switch (bpp) {
    case 8: return GL_ALPHA;
    case 16: return GL_LUMINANCE_ALPHA;
    case 24: return GL_RGB;
    default: return GL_RGBA;
  }
}

void Texture::GlInit() {
  ASSERT(gl_id_ == 0);
  glEnable(GL_TEXTURE_2D);
  glGenTextures(1, &gl_id_);
  glBindTexture(GL_TEXTURE_2D, gl_id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter_);
  // Image rows are tightly packed; 8- and 24-bit rows need not be 4-aligned.
  // A game's row length or skips would make the upload read past the image.
  {
    // The scope ends at the closing brace, so the game's pixel-store state and any bound unpack
    // buffer are back before GL_TEXTURE_2D is disabled.
    PixelStoreScope unpack(PixelStoreScope::kUnpack);
    GLenum format = UploadFormat(image_->GetBpp());
    gluBuild2DMipmaps(GL_TEXTURE_2D, format, image_->GetInternalWidth(),
                      image_->GetInternalHeight(), format, GL_UNSIGNED_BYTE, image_->GetData());
  }
  glDisable(GL_TEXTURE_2D);
}

void Texture::GlShutDown() {
  // Resetting gl_id_ to 0 lets GlShutDown run twice and keeps GlInit's assertion true for the next
  // upload.
  if (gl_id_ != 0) glDeleteTextures(1, &gl_id_);
  gl_id_ = 0;
}

// With gl_id_ at 0 the destructor deletes nothing, and GlInitAll sees the texture as not uploaded.
unsigned int Texture::ReleaseGlId() {
  unsigned int id = gl_id_;
  gl_id_ = 0;
  return id;
}

// Width and height are the picture's; the internal sizes are what was uploaded, and
// RenderRotatedTexture uses their ratio as the texture coordinate range.
int Texture::GetWidth() const { return image_->GetWidth(); }
int Texture::GetHeight() const { return image_->GetHeight(); }
int Texture::GetInternalWidth() const { return image_->GetInternalWidth(); }
int Texture::GetInternalHeight() const { return image_->GetInternalHeight(); }

// -------------------------------------------------------- PixelStoreScope

namespace {

// The pack and unpack arrays and kTransferValues must stay in the same order, index by index, and
// each must have kParameters (8) entries.
const GLenum kUnpackParameters[] = {GL_UNPACK_ALIGNMENT,  GL_UNPACK_ROW_LENGTH,
                                    GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS,
                                    GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
                                    GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};
const GLenum kPackParameters[] = {GL_PACK_ALIGNMENT,  GL_PACK_ROW_LENGTH,
                                  GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS,
                                  GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,
                                  GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
// Alignment 1, everything else 0 (false).
const GLint kTransferValues[] = {1, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Saved and set one by one rather than with glPushClientAttrib: a game may
// have filled the client attribute stack.
PixelStoreScope::PixelStoreScope(Direction direction) : direction_(direction), saved_buffer_(0) {
  const GLenum* names = direction == kUnpack ? kUnpackParameters : kPackParameters;
  for (int i = 0; i < kParameters; ++i) {
    // Prefilling with the transfer value means that, if the query leaves the entry unwritten, the
    // destructor writes back the transfer value instead of garbage.
    saved_[i] = kTransferValues[i];
    glGetIntegerv(names[i], &saved_[i]);
    glPixelStorei(names[i], kTransferValues[i]);
  }
  // While a pixel buffer is bound, GL reads a transfer's data pointer as an offset into that
  // buffer; unbinding makes it a client memory address again. It is rebound in the destructor only
  // when it was nonzero.
  glGetIntegerv(direction == kUnpack ? GL_PIXEL_UNPACK_BUFFER_BINDING : GL_PIXEL_PACK_BUFFER_BINDING,
                &saved_buffer_);
  if (saved_buffer_ != 0)
    glBindBuffer(direction == kUnpack ? GL_PIXEL_UNPACK_BUFFER : GL_PIXEL_PACK_BUFFER, 0);
}

PixelStoreScope::~PixelStoreScope() {
  const GLenum* names = direction_ == kUnpack ? kUnpackParameters : kPackParameters;
  for (int i = 0; i < kParameters; ++i) glPixelStorei(names[i], saved_[i]);
  if (saved_buffer_ != 0)
    glBindBuffer(direction_ == kUnpack ? GL_PIXEL_UNPACK_BUFFER : GL_PIXEL_PACK_BUFFER,
                 static_cast<GLuint>(saved_buffer_));
}

// ------------------------------------------------------------ DisplayList

DisplayList::DisplayList() : gl_id_(0) {
  registry_id_ = GlDataManager::display_lists_.push_back(this);
}

DisplayList::~DisplayList() {
  Clear();
  GlDataManager::display_lists_.erase(registry_id_);
}

// The first call records with GL_COMPILE_AND_EXECUTE, so it draws as well; later calls only
// replay. After Clear or GlShutDownAll, gl_id_ is 0 and the next call records again.
void DisplayList::Call() {
  if (gl_id_ != 0) {
    glCallList(gl_id_);
    return;
  }
  gl_id_ = glGenLists(1);
  glNewList(gl_id_, GL_COMPILE_AND_EXECUTE);
  Render();
  glEndList();
}

void DisplayList::Clear() {
  if (gl_id_ != 0) glDeleteLists(gl_id_, 1);
  gl_id_ = 0;
}

DisplayLists::DisplayLists(int n) : n_(n), base_(0) {
  ASSERT(n > 0);
  registry_id_ = GlDataManager::multi_display_lists_.push_back(this);
}

DisplayLists::~DisplayLists() {
  Clear();
  GlDataManager::multi_display_lists_.erase(registry_id_);
}

void DisplayLists::Call(int count, unsigned type, const void* ids) {
  if (base_ == 0) {
    // Lists are compiled with GL_COMPILE, so they draw only through the glCallLists below.
    // glListBase offsets each index: with base 40, index 2 calls list 42. The base stays set after
    // the call.
    base_ = glGenLists(n_);
    for (int i = 0; i < n_; i++) {
      glNewList(base_ + i, GL_COMPILE);
      Render(i);
      glEndList();
    }
  }
  glListBase(base_);
  glCallLists(count, type, ids);
}

void DisplayLists::Clear() {
  if (base_ != 0) glDeleteLists(base_, n_);
  base_ = 0;
}

// ---------------------------------------------------------- GlDataManager

void GlDataManager::GlInitAll() {
  // The flag is set and the draw queue set up before the uploads. Only textures with no GL name
  // upload: those never uploaded or given up through ReleaseGlId. Display lists are not compiled
  // here; they compile on their next Call.
  context_live_ = true;
  DrawQueue::ContextCreated();
  for (Texture* texture : textures_)
    if (texture->GetGlId() == 0) texture->GlInit();
}

void GlDataManager::GlShutDownAll() {
  // The draw queue's fence is deleted before the context is marked gone.
  for (Texture* texture : textures_) texture->GlShutDown();
  for (DisplayList* list : display_lists_) list->Clear();
  for (DisplayLists* lists : multi_display_lists_) lists->Clear();
  DrawQueue::ContextDestroyed();
  context_live_ = false;
}

// ------------------------------------------------------ Pixel exactness

bool IsPixelExactTransform(const GLfloat projection[16], const GLfloat modelview[16],
                           const GLfloat texture[16], const GLint viewport[4]) {
  // Matrices are column-major: element (row r, column c) is m[c * 4 + r].
  double m[16];
  // m = projection × modelview. Both are column-major, so entry (r, c) sums projection(r, k) ×
  // modelview(k, c).
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      double sum = 0;
      for (int k = 0; k < 4; k++) sum += (double)projection[k * 4 + r] * modelview[c * 4 + k];
      m[c * 4 + r] = sum;
    }
  // Scale and offset may be off by float rounding (a viewport that is not a
  // power of two); these bounds keep every on-screen position within a
  // thousandth of a pixel, far from changing which texel is sampled.
  const double kScaleSlack = 1e-6, kOffsetSlack = 1e-3;
  auto near = [](double v, double target, double slack) { return std::fabs(v - target) <= slack; };
  // The bottom row must be (0, 0, 0, 1): no perspective divide.
  if (!near(m[3], 0, kScaleSlack) || !near(m[7], 0, kScaleSlack) ||
      !near(m[11], 0, kScaleSlack) || !near(m[15], 1, kScaleSlack))
    return false;
  // Window x = (ndc x + 1) * width / 2 + viewport x; likewise y.
  for (int axis = 0; axis < 2; axis++) {
    // For x (axis 0) these are m[4] and m[8], the y and z inputs to x. The scale check uses m[0]
    // for x and m[5] for y. Example: glOrtho over a 640 viewport gives m[0] = 1/320 and half =
    // 320, which passes; m[12] = -1 gives offset 0. A 0.5-unit translation gives offset 0.5, which
    // fails.
    int other = 1 - axis;
    double half = viewport[2 + axis] / 2.0;
    if (!near(m[other * 4 + axis], 0, kScaleSlack) || !near(m[8 + axis], 0, kScaleSlack))
      return false;
    if (!near(std::fabs(m[axis * 5] * half), 1, kScaleSlack)) return false;
    double offset = (m[12 + axis] + 1) * half + viewport[axis];
    if (!near(offset, std::round(offset), kOffsetSlack)) return false;
  }
  // The texture matrix must be exactly the identity (indices 0, 5, 10 and 15 are the diagonal),
  // with no slack.
  for (int k = 0; k < 16; k++)
    if (texture[k] != (k % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

bool IsPixelExactTransform() {
  GLfloat projection[16], modelview[16], texture[16];
  GLint viewport[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_TEXTURE_MATRIX, texture);
  glGetIntegerv(GL_VIEWPORT, viewport);
  return IsPixelExactTransform(projection, modelview, texture, viewport);
}

// -------------------------------------------------------------- DrawQueue

bool DrawQueue::limiting_ = false;
int DrawQueue::quads_ = 0;
GLsync DrawQueue::fence_ = nullptr;

void DrawQueue::ContextCreated() {
  // Limiting needs a software renderer, matched by its renderer string, and fence syncs, either
  // from GL 3.2 or later (epoxy reports 32) or from GL_ARB_sync. The fence is only nulled here
  // because ContextDestroyed already deleted the old one.
  const char* renderer = (const char*)glGetString(GL_RENDERER);
  bool software = renderer && (strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe"));
  limiting_ = software && (epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_sync"));
  quads_ = 0;
  fence_ = nullptr;
}

void DrawQueue::ContextDestroyed() {
  if (fence_) glDeleteSync(fence_);
  fence_ = nullptr;
  quads_ = 0;
  limiting_ = false;
}

void DrawQueue::AddQuads(int count) {
  // Example: counts of 300 and then 300 reach 600, so the counter resets to 0, dropping the extra
  // 100. The code waits on the fence set at the previous threshold, then sets a new one. The first
  // threshold only sets a fence.
  if (!limiting_ || count <= 0) return;
  quads_ += count;
  if (quads_ < kQuadsPerFence) return;
  quads_ = 0;
  if (fence_) {
    // A second at most: a renderer that never signals must not hang the game.
    const GLuint64 kWaitNanoseconds = 1000000000ull;
    // The flush bit makes sure the fence is sent to the renderer, so the wait can end. The result
    // is ignored, and drawing goes on after a timeout.
    glClientWaitSync(fence_, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
    glDeleteSync(fence_);
  }
  fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// -------------------------------------------------------------- GlUtils2d

void GlUtils2d::DrawLine(int x1, int y1, int x2, int y2) {
  glBegin(GL_LINES);
  // Adding 0.5 puts each vertex on a pixel centre.
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
  // Line rasterisation leaves out the last pixel (diamond-exit rule); points
  // make both ends certain.
  glBegin(GL_POINTS);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
}

void GlUtils2d::DrawRectangle(int x1, int y1, int x2, int y2) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glVertex2f(x1 + 0.5f, y2 + 0.5f);
  glEnd();
}

void GlUtils2d::FillRectangle(int x1, int y1, int x2, int y2) {
  // The larger edges get +1 so the inclusive range is covered: x1 = 5 and x2 = 2 give left 2 and
  // right 6, which covers pixels 2 to 5.
  float left = (float)std::min(x1, x2), right = (float)std::max(x1, x2) + 1;
  float top = (float)std::min(y1, y2), bottom = (float)std::max(y1, y2) + 1;
  glBegin(GL_QUADS);
  glVertex2f(left, top);
  glVertex2f(right, top);
  glVertex2f(right, bottom);
  glVertex2f(left, bottom);
  glEnd();
}

void GlUtils2d::RenderTexture(int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                              float tv2, bool clamp, const Texture* texture, const Color& color) {
  glColor4fv(color.GetData());
  glEnable(GL_TEXTURE_2D);
  BindTexture(texture);
  if (clamp) {
    // Wrap mode is stored in the bound texture object, so it is set back to GL_REPEAT afterwards,
    // whatever the texture had before.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
  float left = (float)std::min(x1, x2), right = (float)std::max(x1, x2) + 1;
  float top = (float)std::min(y1, y2), bottom = (float)std::max(y1, y2) + 1;
  glBegin(GL_QUADS);
  glTexCoord2f(tu1, tv1);
  glVertex2f(left, top);
  glTexCoord2f(tu2, tv1);
  glVertex2f(right, top);
  glTexCoord2f(tu2, tv2);
  glVertex2f(right, bottom);
  glTexCoord2f(tu1, tv2);
  glVertex2f(left, bottom);
  glEnd();
  if (clamp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  glDisable(GL_TEXTURE_2D);
}

void GlUtils2d::RenderRotatedTexture(int x1, int y1, int x2, int y2, float angle, bool is_flipped,
                                     const Texture* texture, const Color& color) {
  float a = angle * 3.1415927f / 180;
  float s = std::sin(a), c = std::cos(a);
  glColor4fv(color.GetData());
  glEnable(GL_TEXTURE_2D);
  BindTexture(texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);

  // The side comes from the x extent only; y only places the centre. A and B are the half side
  // turned by the angle. Example: x and y from 0 to 9 at 0° give u = 10 and centre (5, 5), so the
  // corners are (0, 0), (10, 0), (10, 10) and (0, 10). At 90° the first corner is (10, 0): the
  // picture's top-left lands top-right, a clockwise turn with y pointing down.
  float u = (float)(std::abs(x2 - x1) + 1);
  float cx = (x1 + x2 + 1) / 2.0f, cy = (y1 + y2 + 1) / 2.0f;
  float A = s * u / 2, B = c * u / 2;
  // Only the picture part of the padded image is mapped: a width of 100 in an internal width of
  // 128 gives umax = 0.78125.
  float umax = (float)texture->GetWidth() / texture->GetInternalWidth();
  float vmax = (float)texture->GetHeight() / texture->GetInternalHeight();
  float left = 0, right = umax;
  // Flipping swaps the u ends, which mirrors the picture across its vertical axis before the turn.
  if (is_flipped) std::swap(left, right);

  glBegin(GL_QUADS);
  glTexCoord2f(left, 0);
  glVertex2f(cx - B + A, cy - A - B);
  glTexCoord2f(right, 0);
  glVertex2f(cx + B + A, cy + A - B);
  glTexCoord2f(right, vmax);
  glVertex2f(cx + B - A, cy + A + B);
  glTexCoord2f(left, vmax);
  glVertex2f(cx - B - A, cy - A + B);
  glEnd();

  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glDisable(GL_TEXTURE_2D);
}
