// The catalogue of engine functions and classes that the scripts see,
// registered into every new Lua state through the binding layer. The
// detailed behaviour of each lives with its subsystem; this file only says
// which Lua name reaches what.
#include "trevik/core_api.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include "Orbo/Input.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/System.h"
#include "trevik/bind.h"
#include "trevik/core.h"
#include "trevik/core_deferred.h"
#include "trevik/core_frames.h"
#include "trevik/core_glutil.h"
#include "trevik/core_keys.h"
#include "trevik/core_layer.h"
#include "trevik/core_lua.h"
#include "trevik/core_sound.h"
#include "trevik/core_texture.h"
#include "trevik/os.h"
#include "trevik/perfbar.h"
#include "trevik/version.h"

namespace {

// Checks require_gl before touching the projection matrix, as the ViaGl wrappers below do for the
// frame methods.
void engine_gluPerspective(double fovy, double aspect, double z_near, double z_far) {
  require_gl();
  gluPerspective(fovy, aspect, z_near, z_far);
}
// False while there is no window, before start-up has created it or after shutdown.
bool WindowInFocus() { return window() != nullptr && window()->IsInFocus(); }
// The window's current size: it follows resizing (the pixel projection does).
int GetScreenY() { return screen_height; }
int GetScreenX() { return screen_width; }
// Only stores the flag; nothing is shown or hidden here.
void Perfbar_Set(bool enabled) { perfbar_enabled = enabled; }
std::string GetMidName() { return game_midname; }
// Seconds since start from the system clock's microseconds: monotonic, and
// steered like every other time when the clock is scripted.
double GetTime() { return system() ? system()->GetTimeMicro() / 1e6 : 0.0; }
// Does nothing while there is no window.
void SetWindowTitle(const std::string& title) {
  if (window()) window()->SetTitle(title);
}
// False without a window, else whatever SetFullScreenDesktop reports.
bool SetFullscreen(bool on) { return window() && window()->SetFullScreenDesktop(on); }
// Whether the driver took the swap interval; the window then paces to it.
bool SetVSyncFromScript(bool on) {
  // False until the window is created, so a script calling this early learns that nothing changed.
  if (!window() || !window()->IsCreated()) return false;
  // The window's own setting is changed first; the result returned is only that of
  // Os::EnableVSync, so the window may be set while the driver refuses.
  window()->SetVSync(on);
  return Os::EnableVSync(on);
}
// Does nothing while there is no input system.
void ShowMouseCursor(bool shown) {
  if (input()) input()->ShowMouseCursor(shown);
}
// Both mouse coordinates read 0 while there is no input system.
int GetMouseY() { return input() ? input()->GetMouseY() : 0; }
int GetMouseX() { return input() ? input()->GetMouseX() : 0; }
// The text Lua shows for a WrappedTex, registered through ToString at the end of the catalogue.
std::string WrappedTexText(const WrappedTex& tex) { return tex.ToString(); }

// Calls the member F of a base class on a T, so that the binding layer sees
// the registered class T as the receiver.
template <class T, auto F, class = decltype(F)>
struct Via;
// Matches a const member pointer of a base B and takes the derived T. For example,
// Via<ScriptTextFrame, &OrboFrame::GetX>::Call takes a const ScriptTextFrame& and returns what
// GetX returns. The call compiles because T derives from B.
template <class T, auto F, class R, class B, class... A>
struct Via<T, F, R (B::*)(A...) const> {
  static R Call(const T& self, A... a) { return (self.*F)(a...); }
};
// The non-const form takes T&. Only plain const and non-const member pointers match these two
// forms. The primary template is left undefined, so any other pointer type fails to compile.
template <class T, auto F, class R, class B, class... A>
struct Via<T, F, R (B::*)(A...)> {
  static R Call(T& self, A... a) { return (self.*F)(a...); }
};

// The same for methods that may lay out text, build a glyph atlas or draw:
// refused with a Lua error where OpenGL cannot take that work.
template <class T, auto F, class = decltype(F)>
struct ViaGl;
// require_gl runs before the member, so the method is never entered when the call is refused.
template <class T, auto F, class R, class B, class... A>
struct ViaGl<T, F, R (B::*)(A...) const> {
  static R Call(const T& self, A... a) {
    require_gl();
    return (self.*F)(a...);
  }
};
// Same as the const form above, for members that change the frame.
template <class T, auto F, class R, class B, class... A>
struct ViaGl<T, F, R (B::*)(A...)> {
  static R Call(T& self, A... a) {
    require_gl();
    return (self.*F)(a...);
  }
};

}  // namespace

// Never change: the script names below (games call them).
void register_engine_api(lua_State* L) {
  // Each name below becomes a global of the state L.
  bind::Module g(L);
  // Several script names differ from the C++ ones they reach: SetVSync reaches SetVSyncFromScript,
  // and the two key queries go through adapters. Texture passes bind::Adopt to the binding layer.
  g.Function("gluPerspective", &engine_gluPerspective)
      .Function("WindowInFocus", &WindowInFocus)
      .Function("GetScreenY", &GetScreenY)
      .Function("GetScreenX", &GetScreenX)
      .Raw("debugstack_annotated", &debugstack_annotated)
      .Raw("get_stack_entry", &get_stack_entry)
      .Function("Perfbar_Set", &Perfbar_Set)
      .Function("MakeConfigDirectory", &makeConfigDirectory)
      .Function("GetConfigDirectory", &getConfigDirectory)
      .Function("GetDesktopDirectory", &getDesktopDirectory)
      .Function("GetMidName", &GetMidName)
      .Function("GetTime", &GetTime)
      .Function("SetWindowTitle", &SetWindowTitle)
      .Function("SetVSync", &SetVSyncFromScript)
      .Function("SetFullscreen", &SetFullscreen)
      .Function("ScreenshotTo", &ScreenshotTo)
      .Function("ShowMouseCursor", &ShowMouseCursor)
      .Function("GetMouseY", &GetMouseY)
      .Function("GetMouseX", &GetMouseX)
      .Function("TriggerExit", &TriggerExit)
      .Function("ControlSound_Core", &ControlSound_Core)
      .Function("PlaySound_Core", &PlaySound_Core)
      .Function("StopAllSounds", &StopAllSounds)
      .Function("PauseAllSounds", &PauseAllSounds)
      .Function("ResumeAllSounds", &ResumeAllSounds)
      .Function("SetMasterVolume", &SetMasterVolume)
      .Function("GetMasterVolume", &GetMasterVolume)
      .Function("WasKeyPressed_Frame", &WasKeyPressedAdapter)
      .Function("IsKeyDownFrame", &IsKeyDownFrameAdapter)
      .Function("SetNoTexture", &SetNoTexture)
      .Function("Text_SetColor", &Text_SetColor)
      .Function("Texture", &LoadWrappedTex, bind::Adopt{});

  // The Lua class name is kept exactly as written. Resume reaches SoundSource::Play. Volume,
  // pitch, seek and pan go through the Sound_ free functions rather than members.
  g.Class<SoundSource>("SourceSource_Make")
      .Method("Stop", &SoundSource::Stop)
      .Method("Pause", &SoundSource::Pause)
      .Method("Resume", &SoundSource::Play)
      .Method("IsPlaying", &SoundSource::IsPlaying)
      .Method("SetVolume", &Sound_SetVolume)
      .Method("SetPitch", &Sound_SetPitch)
      .Method("SetLooping", &SoundSource::SetLooping)
      .Method("Tell", &SoundSource::Tell)
      .Method("Seek", &Sound_Seek)
      .Method("SetPan", &Sound_SetPan);
  // Held through DontKillMeBro, whose killers are queued in to_be_killed and deleted by the
  // deferred drain. Plain getters go through Via. Anything that may lay out, size or draw goes
  // through ViaGl, GetText being the exception.
  g.Class<ScriptFancyTextFrame>("FancyTextFrame_Make")
      .Held<DontKillMeBro<ScriptFancyTextFrame>>()
      .Constructor<std::string>()
      .Method("GetX", &Via<ScriptFancyTextFrame, &OrboFrame::GetX>::Call)
      .Method("GetY", &Via<ScriptFancyTextFrame, &OrboFrame::GetY>::Call)
      .Method("GetClipX1", &Via<ScriptFancyTextFrame, &OrboFrame::GetClipX1>::Call)
      .Method("GetClipY1", &Via<ScriptFancyTextFrame, &OrboFrame::GetClipY1>::Call)
      .Method("GetClipX2", &Via<ScriptFancyTextFrame, &OrboFrame::GetClipX2>::Call)
      .Method("GetClipY2", &Via<ScriptFancyTextFrame, &OrboFrame::GetClipY2>::Call)
      .Method("SetPosition", &ViaGl<ScriptFancyTextFrame, &OrboFrame::SetPosition>::Call)
      .Method("UpdateSize", &ViaGl<ScriptFancyTextFrame, &OrboFrame::UpdateSize>::Call)
      .Method("Render", &ViaGl<ScriptFancyTextFrame, &OrboFrame::Render>::Call)
      .Method("SetText", &ViaGl<ScriptFancyTextFrame, &FancyTextFrame::SetText>::Call)
      .Method("GetText", &Via<ScriptFancyTextFrame, &FancyTextFrame::GetText>::Call)
      .Method("GetHeight", &Via<ScriptFancyTextFrame, &OrboFrame::GetHeight>::Call);
  // Unlike the fancy frame this one also exposes GetWidth. SetColor is its one setter through Via,
  // so it is not refused where OpenGL cannot work.
  g.Class<ScriptTextFrame>("TextFrame_Make")
      .Held<DontKillMeBro<ScriptTextFrame>>()
      .Constructor<std::string>()
      .Method("GetX", &Via<ScriptTextFrame, &OrboFrame::GetX>::Call)
      .Method("GetY", &Via<ScriptTextFrame, &OrboFrame::GetY>::Call)
      .Method("GetClipX1", &Via<ScriptTextFrame, &OrboFrame::GetClipX1>::Call)
      .Method("GetClipY1", &Via<ScriptTextFrame, &OrboFrame::GetClipY1>::Call)
      .Method("GetClipX2", &Via<ScriptTextFrame, &OrboFrame::GetClipX2>::Call)
      .Method("GetClipY2", &Via<ScriptTextFrame, &OrboFrame::GetClipY2>::Call)
      .Method("GetWidth", &Via<ScriptTextFrame, &OrboFrame::GetWidth>::Call)
      .Method("GetHeight", &Via<ScriptTextFrame, &OrboFrame::GetHeight>::Call)
      .Method("SetPosition", &ViaGl<ScriptTextFrame, &OrboFrame::SetPosition>::Call)
      .Method("UpdateSize", &ViaGl<ScriptTextFrame, &OrboFrame::UpdateSize>::Call)
      .Method("Render", &ViaGl<ScriptTextFrame, &OrboFrame::Render>::Call)
      .Method("SetTextSize", &ViaGl<ScriptTextFrame, &TextFrame::SetTextSize>::Call)
      .Method("SetColor", &Via<ScriptTextFrame, &TextFrame::SetColor>::Call)
      .Method("SetText", &ViaGl<ScriptTextFrame, &TextFrame::SetText>::Call)
      .Method("GetText", &Via<ScriptTextFrame, &TextFrame::GetText>::Call);
  // Takes three numbers on construction. It is held the same way as the frames, so its deletion
  // waits for the deferred drain.
  g.Class<PerfBarManager>("Perfbar_Init")
      .Held<DontKillMeBro<PerfBarManager>>()
      .Constructor<float, float, float>()
      .Method("Destroy", &PerfBarManager::Destroy);
  // Draw is registered twice under one name, for the two-number and the four-number form. The
  // static_casts are needed because the address of an overloaded member cannot be taken without
  // naming its type.
  g.Class<WrappedTex>("WrappedTex_Internal")
      .Method("GetWidth", &WrappedTex::GetWidth)
      .Method("GetHeight", &WrappedTex::GetHeight)
      .Method("GetInternalWidth", &WrappedTex::GetInternalWidth)
      .Method("GetInternalHeight", &WrappedTex::GetInternalHeight)
      .Method("SetTexture", &WrappedTex::SetTexture)
      .Method("Draw", static_cast<void (WrappedTex::*)(double, double) const>(&WrappedTex::Draw))
      .Method("Draw", static_cast<void (WrappedTex::*)(double, double, double, double) const>(
                          &WrappedTex::Draw))
      .Method("GetPixel", &WrappedTex::GetPixel)
      .ToString(&WrappedTexText);
}

