// Script-owned frames and deferred destruction.
//
// Scripts own text frames and performance scopes through the Lua garbage
// collector, which may run inside any script call, including while the
// frame tree is drawing. Such objects are therefore never destroyed at
// collection: their holder queues a killer in to_be_killed, and the main
// loop drains the queue at a fixed point where no frame code runs.
#ifndef TREVIK_CORE_FRAMES_H
#define TREVIK_CORE_FRAMES_H

#include <string>
#include <utility>
#include <vector>

#include "Orbo/OrboFrameWidgets.h"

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

// Destructions waiting for the next drain, in queue order.
extern std::vector<DontKillMeBro_KillerBase*> to_be_killed;

// Destroys everything queued so far, in queue order. Destructions that queue
// further ones leave them for the next drain. A no-op when nothing is queued.
void drain_to_be_killed();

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
  static void Release(T* object) { to_be_killed.push_back(new DontKillMeBro_Killer<T>(object)); }
};

// The text frames scripts make ("TextFrame_Make", "FancyTextFrame_Make"):
// the given text in the default text style. They are not added to any
// window; scripts lay them out and draw them from "render".
class ScriptTextFrame : public TextFrame {
 public:
  explicit ScriptTextFrame(const std::string& text) : TextFrame(text, gGuiTextStyle) {}
};
class ScriptFancyTextFrame : public FancyTextFrame {
 public:
  explicit ScriptFancyTextFrame(const std::string& text) : FancyTextFrame(text, gGuiTextStyle) {}
};

// The script function "Text_SetColor": sets the frame's colour directly.
void Text_SetColor(ScriptTextFrame& frame, float red, float green, float blue, float alpha);

#endif  // TREVIK_CORE_FRAMES_H
