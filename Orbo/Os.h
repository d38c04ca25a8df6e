// The operating-system layer: the only place where the library touches the
// platform.
//
// A set of static operations with one backend behind them (SDL2, in
// Orbo/OsSdl.cpp): the window and its OpenGL context, the event pump,
// keyboard, mouse and joystick input, display modes, the cursor, the clock,
// sleeping, message boxes, directory listings, threads and mutexes. Tests can
// switch the input, clock and window state to a scripted source
// (Orbo/OsScripted.h) so that everything above runs without a display.
// Nothing above this header includes SDL.
#ifndef ORBO_OS_H
#define ORBO_OS_H

#include <string>
#include <utility>
#include <vector>

#include "Orbo/Base.h"
#include "Orbo/OrboKey.h"

class Image;
class OsListener;
struct OsWindowData;  // opaque record per window, owned by the backend
struct OsMutex;       // opaque mutex

class Os {
 public:
  // One input event as GetInputEvents returns it.
  struct KeyEvent {
    OrboKey key;         // the key that changed; kNoKey for motion and the final event
    float press_amount;  // 0 released; 1 keys/buttons; wheel delta; (0, 1] for axes
    int dx, dy;          // mouse motion in pixels (motion events only), dy downwards
    int timestamp;       // ms on the backend's monotonic event clock
    int cursor_x, cursor_y;  // cursor in screen coordinates at the event
    bool num_lock, caps_lock;
  };

  // ---- Process and time ----
  // Records the clock origin, opens events and joysticks. The working directory
  // is the engine's to choose (the game directory); this layer leaves it alone.
  // Losing the X server connection later ends the process at once with status
  // 1, after the log line "Lost the connection to the display; exiting": no
  // shutdown work is attempted on a dead connection.
  static void Init();
  static void ShutDown();
  // Before Init: true runs without a window system (SDL's offscreen driver,
  // an OpenGL context through EGL, no X server). Without it, Init logs "no
  // display: running without a window" when there is no display to open
  // windows on (no DISPLAY or WAYLAND_DISPLAY), and SDL falls back to the
  // same driver.
  static void SetHeadless(bool is_headless);
  // Whether windows are offscreen (asked for, or no display was found).
  static bool IsHeadless();
  // What the layer hands upwards is shown to the listener (null: nobody);
  // the session recorder is one. Not owned.
  static void SetListener(OsListener* listener);
  // Milliseconds since Init, truncated.
  static int GetTime();
  // Microseconds since Init.
  static int64 GetTimeMicro();
  static void Sleep(int ms);
  // Pumps every pending event into the queue, then WindowThink for each live window.
  static void Think();
  // A modal alert; returns when dismissed.
  static void MessageBox(const std::string& title, const std::string& message);
  // Names of the regular files / subdirectories of a directory, sorted by
  // name; "." and ".." are never listed; an unreadable directory gives none.
  static std::vector<std::string> ListFiles(const std::string& directory);
  static std::vector<std::string> ListSubdirectories(const std::string& directory);
  // Called (from inside Think) when the user asks to close the window; the
  // system installs a handler that destroys the window.
  static void SetQuitHandler(void (*handler)());

  // ---- Display ----
  // The main display's refresh rate in Hz; 60 when it is not reported.
  static int GetRefreshRate();
  // Distinct (width, height) modes of the main display, ascending by width, then height.
  static std::vector<std::pair<int, int>> GetFullScreenModes();
  // The main display's usable area (without panels and docks); false when
  // it is not known.
  static bool GetUsableDisplayArea(int* width, int* height);

  // ---- Windows ----
  // The queries (size, position, focus, minimised) take null for the first live window.
  // Opens a window with an OpenGL 2.1 context (RGBA, double buffer, depth of
  // at least 24 bits) and makes it current. (-1, -1) places it at (100, 100).
  // Full screen needs an exact display mode. Null on failure.
  static OsWindowData* CreateWindow(const std::string& title, int x, int y, int width,
                                    int height, bool is_full_screen, short stencil_bits,
                                    const Image* icon, bool is_resizable);
  static void DestroyWindow(OsWindowData* window);
  static void SetTitle(OsWindowData* window, const std::string& title);
  static void SetIcon(OsWindowData* window, const Image* icon);
  static void GetWindowSize(OsWindowData* window, int* width, int* height);
  static void SetWindowSize(OsWindowData* window, int width, int height);
  // Desktop full screen (the window covers the display in its current mode)
  // or back to a window; false when the system refused.
  static bool SetWindowFullScreen(OsWindowData* window, bool is_full_screen);
  static void GetWindowPosition(OsWindowData* window, int* x, int* y);
  // focus_changed is true exactly once after a focus loss ("Lost focus" is logged).
  static void GetWindowFocusState(OsWindowData* window, bool* is_in_focus, bool* focus_changed);
  static bool IsWindowMinimized(OsWindowData* window);
  // Makes the window's context current.
  static void WindowThink(OsWindowData* window);
  static void SwapBuffers(OsWindowData* window);
  static void SetCurrentContext(OsWindowData* window);
  // Swap interval 1 (on) or 0 (off) for every live window. False when the
  // driver refused it for a window ("Can't set the swap interval" is
  // logged): presenting then does not wait for the display.
  static bool EnableVSync(bool is_enabled);

  // ---- Input ----
  // Every event since the previous call in time order, then one final event
  // (kNoKey, stamped at the last pump time, current cursor). Never empty.
  static std::vector<KeyEvent> GetInputEvents(OsWindowData* window);
  static void RefreshJoysticks(OsWindowData* window);
  // Joystick numbers in use are always below this count: it is the length of
  // the slot table (the highest occupied slot + 1).
  static int GetNumJoysticks(OsWindowData* window);
  // True once after a joystick arrived or left since the previous call.
  static bool HaveJoysticksChanged();
  static void ShowMouseCursor(bool is_shown);
  // Moves the cursor to screen coordinates.
  static void SetMousePosition(int x, int y);

  // ---- Threads ----
  // Starts a detached thread running function(argument); prints "Error forking thread" on failure.
  static void StartThread(void (*function)(void*), void* argument);
  static OsMutex* NewMutex();
  static void DeleteMutex(OsMutex* mutex);
  static void AcquireMutex(OsMutex* mutex);
  static void ReleaseMutex(OsMutex* mutex);
};

// Sees what the operating-system layer hands to the layers above, at the
// moment it hands it over, from either backend: what a recorded session
// must hold to hand the same things over again. Main thread only.
class OsListener {
 public:
  virtual ~OsListener() = default;
  // The batch GetInputEvents returns, its final event included.
  virtual void OnInputEvents(const std::vector<Os::KeyEvent>& events) = 0;
  // What GetWindowSize, GetWindowPosition and GetWindowFocusState answer.
  virtual void OnWindowSize(int width, int height) = 0;
  virtual void OnWindowPosition(int x, int y) = 0;
  virtual void OnWindowFocus(bool is_in_focus, bool focus_changed) = 0;
  // HaveJoysticksChanged answered true / GetNumJoysticks answered count.
  virtual void OnJoysticksChanged() = 0;
  virtual void OnJoystickCount(int count) = 0;
  // The user asked to close the window (the quit handler runs next).
  virtual void OnQuitRequest() = 0;
  // SwapBuffers is about to present the back buffer, which holds the frame.
  virtual void OnPresent() = 0;
};

#endif  // ORBO_OS_H
