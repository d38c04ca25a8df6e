// The library's OpenGL layer: textures, display lists, the registry that
// re-creates them with the GL context, and pixel-exact 2D drawing.
//
// Everything here draws in window pixel coordinates: one unit is one pixel,
// the origin is the top-left corner and y grows downwards (the window sets up
// that projection). All calls happen on the main thread with the context
// current.
#ifndef ORBO_OPENGL_H
#define ORBO_OPENGL_H

#include <epoxy/gl.h>

#include "Orbo/Base.h"
#include "Orbo/Color.h"
#include "Orbo/InputStream.h"
#include "Orbo/List.h"

class Image;

// An Image uploaded as a mipmapped 2D texture. The texture keeps the image so
// that it can upload it again whenever the GL context is re-created.
class Texture {
 public:
  // Registers the texture and uploads it at once when a GL context is live
  // (see GlDataManager::IsContextLive); otherwise the upload waits for the
  // next GlDataManager::GlInitAll. The image must outlive the texture.
  Texture(const Image* image, int mag_filter, int min_filter);
  // Deletes the GL texture, unregisters, and deletes the image when owned.
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Decodes an image (null when that fails) and makes a texture owning it.
  static Texture* Load(InputStream input, int mag_filter, int min_filter);
  // The same with colour-key transparency: pixels within tolerance of
  // transparent_color become transparent.
  static Texture* Load(InputStream input, const Color& transparent_color, int tolerance,
                       int mag_filter, int min_filter);

  // Uploads the image with all mipmap levels; the texture must not be uploaded.
  void GlInit();
  // Deletes the GL texture if there is one.
  void GlShutDown();
  // Gives up the GL texture without deleting it and returns its name (0 when
  // there is none); the caller deletes it later, at a point where OpenGL
  // accepts the deletion. A later GlInitAll uploads the texture again.
  unsigned int ReleaseGlId();

  unsigned int GetGlId() const { return gl_id_; }
  const Image* GetImage() const { return image_; }
  int GetWidth() const;
  int GetHeight() const;
  int GetInternalWidth() const;
  int GetInternalHeight() const;

 private:
  friend void BindTexture(const Texture* texture);
  unsigned int gl_id_;  // 0 while not uploaded
  const Image* image_;
  bool owns_image_;
  int mag_filter_, min_filter_;
  ListId registry_id_;
};

// Binds the texture to GL_TEXTURE_2D. Drawing a texture that is not uploaded
// is a programming error and stops the program.
inline void BindTexture(const Texture* texture) {
  ASSERT(texture->gl_id_);
  glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
}

// Sets the pixel-store state that the library's own uploads or read-backs
// need (tightly packed rows, nothing skipped or swapped, no pixel buffer
// object bound) and gives back the state it found when it goes out of scope.
// Whatever a game set with glPixelStore neither steers nor is changed by the
// library's transfers. Must not be used between glBegin and glEnd.
class PixelStoreScope {
 public:
  enum Direction { kUnpack, kPack };
  explicit PixelStoreScope(Direction direction);
  ~PixelStoreScope();
  PixelStoreScope(const PixelStoreScope&) = delete;
  PixelStoreScope& operator=(const PixelStoreScope&) = delete;

 private:
  static const int kParameters = 8;
  Direction direction_;
  GLint saved_[kParameters];
  GLint saved_buffer_;
};

// One display list, compiled on its first Call and after every context
// re-creation.
class DisplayList {
 public:
  DisplayList();
  virtual ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  // Calls the list; the first call records it while drawing.
  void Call();
  // Deletes the GL list; the next Call records it again.
  void Clear();
  bool IsCompiled() const { return gl_id_ != 0; }

 protected:
  // Issues the GL commands to record.
  virtual void Render() = 0;

 private:
  unsigned int gl_id_;
  ListId registry_id_;
};

// n display lists with consecutive names, compiled together on first use.
class DisplayLists {
 public:
  explicit DisplayLists(int n);
  virtual ~DisplayLists();
  DisplayLists(const DisplayLists&) = delete;
  DisplayLists& operator=(const DisplayLists&) = delete;

  // Compiles all lists when needed, then calls count lists whose indices
  // (0 to n - 1) are given in ids of the given GL type (glCallLists).
  void Call(int count, unsigned type, const void* ids);
  // Deletes the lists; the next Call compiles them again.
  void Clear();
  int GetCount() const { return n_; }
  bool IsCompiled() const { return base_ != 0; }

 protected:
  // Records list i.
  virtual void Render(int i) = 0;

 private:
  int n_;
  unsigned int base_;
  ListId registry_id_;
};

// Process-wide registries of every texture and display list, so that the
// window can drop and re-create all GL objects with its context.
class GlDataManager {
 public:
  // Uploads every registered texture in registration order and marks the
  // context live, so textures made from now on upload at once. The window
  // calls it right after creating its GL context.
  static void GlInitAll();
  // Deletes every GL texture and display list and marks the context gone.
  // The window calls it before destroying its context.
  static void GlShutDownAll();
  static bool IsContextLive() { return context_live_; }

 private:
  friend class Texture;
  friend class DisplayList;
  friend class DisplayLists;
  static List<Texture*> textures_;
  static List<DisplayList*> display_lists_;
  static List<DisplayLists*> multi_display_lists_;
  static bool context_live_;
};

// Whether the projection and model-view matrices with the viewport map model
// space onto window pixels one to one (an axis-aligned unit scale, mirrored or
// not, a whole-pixel offset, depth moving nothing sideways, no perspective)
// and the texture matrix leaves coordinates as they are. A texture drawn with
// one texel per model unit is then sampled at texel centres, where nearest
// and linear filtering give the same colours.
bool IsPixelExactTransform(const GLfloat projection[16], const GLfloat modelview[16],
                           const GLfloat texture[16], const GLint viewport[4]);
// The same for the current GL state (the active texture unit's matrix).
bool IsPixelExactTransform();

// Bounds how much drawing a software renderer holds at once. Mesa's llvmpipe
// and softpipe keep every triangle of a frame in memory until something makes
// them draw it, normally the buffer swap, and a frame of text alone can queue
// tens of thousands of quads. The library reports what it draws; every
// kQuadsPerFence quads the queue waits until the renderer has finished the
// slice before, so it holds about two slices and draws while the frame is
// still being built. Hardware drivers bound their own queues: for them, and
// without sync objects, it does nothing. GlDataManager starts and ends it with
// the context.
class DrawQueue {
 public:
  static const int kQuadsPerFence = 500;
  // Call outside glBegin/glEnd and display-list compilation.
  static void AddQuads(int count);
  static bool IsLimiting() { return limiting_; }

 private:
  friend class GlDataManager;
  static void ContextCreated();
  static void ContextDestroyed();
  static bool limiting_;
  static int quads_;
  static GLsync fence_;
};

// 2D primitives in window pixels with inclusive integer coordinates. The
// current colour applies unless a colour is passed.
class GlUtils2d {
 public:
  // A segment between the two pixel centres; both end pixels are always lit.
  static void DrawLine(int x1, int y1, int x2, int y2);
  // The outline through the four corner pixels.
  static void DrawRectangle(int x1, int y1, int x2, int y2);
  // Covers exactly the pixels from (min x, min y) to (max x, max y).
  static void FillRectangle(int x1, int y1, int x2, int y2);
  // The texture over the pixels FillRectangle would cover, (tu1, tv1) at the
  // top-left corner and (tu2, tv2) at the bottom-right. With clamp the wrap
  // modes are GL_CLAMP for this draw only.
  static void RenderTexture(int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                            float tv2, bool clamp, const Texture* texture, const Color& color);
  // The texture's picture on a square of side |x2 - x1| + 1 centred on the
  // rectangle, turned clockwise by angle degrees; flipped mirrors it.
  static void RenderRotatedTexture(int x1, int y1, int x2, int y2, float angle, bool is_flipped,
                                   const Texture* texture, const Color& color);
};

#endif  // ORBO_OPENGL_H
