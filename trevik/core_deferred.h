// The engine's one deferred-destruction queue.
//
// Scripts own text frames, performance scopes and OpenGL names through the
// Lua garbage collector, which may run inside any script call, including
// while the frame tree is drawing or a gl.Begin is open. Such things are
// therefore never destroyed at collection: their holders queue them here,
// and the main loop drains the queue once per pass at a fixed point where no
// frame code and no drawing runs (drain_deferred_destruction): first the
// objects, in queue order, then the OpenGL names, kind by kind in the order
// of GlNameKind, each kind in queue order.
#ifndef TREVIK_CORE_DEFERRED_H
#define TREVIK_CORE_DEFERRED_H

#include <cstdint>
#include <utility>
#include <vector>

// A queued destruction; deleting it destroys its object.
struct DontKillMeBro_KillerBase {
  virtual ~DontKillMeBro_KillerBase() {}
};

// Deletes one T when it is itself deleted.
template <class T>
struct DontKillMeBro_Killer : DontKillMeBro_KillerBase {
  explicit DontKillMeBro_Killer(T* object) : object_(object) {}
  ~DontKillMeBro_Killer() override { delete object_; }
  T* object_;
};

// The kinds of OpenGL names the queue holds, in the order they are deleted
// (display lists first, textures last).
enum class GlNameKind { kList, kShader, kProgram, kFramebuffer, kRenderbuffer, kTexture };
constexpr int kGlNameKinds = 6;

class DeferredDestruction {
 public:
  // Queues an object's destruction; the queue owns the killer.
  void QueueObject(DontKillMeBro_KillerBase* killer) { objects.push_back(killer); }
  // Queues an OpenGL name for deletion.
  void QueueGlName(GlNameKind kind, uint32_t name) { names(kind).push_back(name); }

  // Destroys every object queued so far, in queue order. Destructions that
  // queue further ones leave them for the next drain. A no-op when nothing is
  // queued.
  void DrainObjects();
  // Deletes every queued name, kind by kind in GlNameKind order, each kind in
  // queue order, and empties the lists. Needs the OpenGL context; no OpenGL
  // call when nothing is queued.
  void DrainGlNames();

  std::vector<uint32_t>& names(GlNameKind kind) { return gl_names[static_cast<int>(kind)]; }

  // Waiting objects and names, in queue order.
  std::vector<DontKillMeBro_KillerBase*> objects;
  std::vector<uint32_t> gl_names[kGlNameKinds];
};

// The process-wide queue. It is never destroyed: holders may still release
// objects while the process exits.
DeferredDestruction& deferred_destruction();

// The queue's lists under their long-standing names.
extern std::vector<DontKillMeBro_KillerBase*>& to_be_killed;
extern std::vector<uint32_t>& to_delete_lists;
extern std::vector<uint32_t>& to_delete_shaders;
extern std::vector<uint32_t>& to_delete_programs;
extern std::vector<uint32_t>& to_delete_framebuffers;
extern std::vector<uint32_t>& to_delete_renderbuffers;
extern std::vector<uint32_t>& to_delete_textures;

// deferred_destruction().DrainObjects().
void drain_to_be_killed();
// The main loop's drain: the objects, then the OpenGL names
// (trevik_glutil_tick).
void drain_deferred_destruction();

// An owning pointer whose release policy D decides what happens to the
// object when the holder dies still owning it: D::Release(T*).
template <class T, class D>
class auto_ptr_customized {
 public:
  explicit auto_ptr_customized(T* object = nullptr) : object_(object) {}
  auto_ptr_customized(auto_ptr_customized&& other) : object_(other.release()) {}
  auto_ptr_customized& operator=(auto_ptr_customized&& other) {
    reset(other.release());
    return *this;
  }
  ~auto_ptr_customized() { reset(nullptr); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  // Gives up ownership without releasing.
  T* release() { return std::exchange(object_, nullptr); }
  void reset(T* object) {
    T* old = std::exchange(object_, object);
    if (old) D::Release(old);
  }

 private:
  T* object_;
};

template <class T, class D>
T* get_pointer(const auto_ptr_customized<T, D>& holder) {
  return holder.get();
}

// The release policy of script-owned frames and performance scopes: the
// object is queued for destruction at the next drain, not deleted.
template <class T>
class DontKillMeBro : public auto_ptr_customized<T, DontKillMeBro<T>> {
 public:
  using auto_ptr_customized<T, DontKillMeBro<T>>::auto_ptr_customized;
  static void Release(T* object) {
    deferred_destruction().QueueObject(new DontKillMeBro_Killer<T>(object));
  }
};

#endif  // TREVIK_CORE_DEFERRED_H
