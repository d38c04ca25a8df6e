// The scripted source behind the operating-system layer, for tests.
//
// Enable() before System::Init (or before the first Os call) switches the
// clock, the event pump, joysticks, display queries, window geometry and
// focus, the cursor and message boxes from SDL to the state kept here, so the
// input manager, the clock and frame pacing run deterministically without a
// display. Raw events go through the same queue rules as the SDL backend's.
// With real_windows set, CreateWindow still opens a real SDL window with an
// OpenGL context (for tests that draw), while input and time stay scripted.
#ifndef ORBO_OSSCRIPTED_H
#define ORBO_OSSCRIPTED_H

#include <string>
#include <utility>
#include <vector>

#include "Orbo/OsEvents.h"

class OsScripted {
 public:
  // Switches to the scripted source and resets all of its state; the clock starts at 0.
  static void Enable(bool real_windows = false);
  // Back to the SDL backend.
  static void Disable();
  static bool IsEnabled();
  static bool UsesRealWindows();

  // ---- Clock: Os::GetTime and GetTimeMicro read it; Os::Sleep advances it. ----
  static void SetTimeMicro(int64 us);
  static void AdvanceTime(int ms);
  static int64 GetTimeMicro();
  // Every Os::Sleep argument since Enable, in order.
  // Os::Sleep in scripted mode: records ms and advances the clock by it.
  static void Sleep(int ms);
  static const std::vector<int>& GetSleeps();
  static void ClearSleeps();

  // ---- Raw events, stamped with the given time (default: the clock now). ----
  // A key stamped later than the clock waits for the pump that reaches its time.
  // The queue that Os::Think's pump time and Os::GetInputEvents use.
  static OsEventQueue& Queue();
  static void Key(const OrboKey& key, bool is_down, int time = kNow);
  static void Motion(int dx, int dy, int time = kNow);
  static void Wheel(float d, int time = kNow);
  static void Cursor(int x, int y);  // screen coordinates
  static void Locks(bool num_lock, bool caps_lock);
  // Joysticks: plugging returns the slot number; unplugging frees it.
  static int PlugJoystick(int device_id);
  static void UnplugJoystick(int device_id);
  static void JoystickAxis(int joystick, int axis, int value8, int time = kNow);
  static void JoystickHat(int joystick, int direction, int time = kNow);
  static void JoystickButton(int joystick, int usage, bool is_down, int time = kNow);
  // One event exactly as given (a recorded one): no translation, its own
  // time, cursor and locks. The queue's sort keeps recorded batches as they were.
  static void Deliver(const Os::KeyEvent& event);
  // The pump time stamped on the final event by the last Os::Think.
  static int GetLastPumpTime();
  // The pump time stamped on the final event by the next Os::Think (default: the clock).
  static void SetPumpTimeOverride(int ms);
  static void ClearPumpTimeOverride();

  // ---- Display, window and cursor state ----
  static void SetRefreshRate(int hz);  // 0 is reported as 60, as the SDL backend does
  static void SetFullScreenModes(const std::vector<std::pair<int, int>>& modes);
  static void SetWindowPosition(int x, int y);
  static void SetWindowSize(int width, int height);
  // The usable display area Os::GetUsableDisplayArea reports; (0, 0), the
  // default, means unknown.
  static void SetUsableArea(int width, int height);
  static bool GetUsableArea(int* width, int* height);
  // The display size desktop full screen gives the window (default 1920 by
  // 1080), and whether the window is in full screen now.
  static void SetDisplaySize(int width, int height);
  static bool SetFullScreen(bool is_full_screen);
  static bool IsFullScreen();
  static void SetFocus(bool is_in_focus);  // losing focus also sets the lost-focus report
  // Focus and the lost-focus report exactly as given (a recorded frame's).
  static void SetFocusState(bool is_in_focus, bool focus_lost);
  static void SetMinimized(bool is_minimized);
  static void GetWindowSize(int* width, int* height);
  static void GetWindowPosition(int* x, int* y);
  static bool IsInFocus();
  static bool TakeFocusLost();
  static bool IsMinimized();
  static bool IsCursorShown();
  static int GetShowCursorCalls();
  static void SetCursorShown(bool is_shown);
  static std::pair<int, int> GetWarpedCursor();  // the last Os::SetMousePosition
  static void RecordWarp(int x, int y);
  static void RecordVSync(bool is_enabled);
  static bool IsVSyncEnabled();
  // The driver refuses the swap interval (as under Xvfb): Os::EnableVSync
  // reports failure.
  static void SetSwapIntervalRefused(bool is_refused);
  static bool IsSwapIntervalRefused();
  // Os::SwapBuffers advances the clock by this many milliseconds (default 0).
  static void SetSwapTime(int ms);
  static int GetSwapTime();
  // The user resizes the window to width by height when the pump reaches
  // `time`; only a window created resizable takes the new size.
  static void UserResize(int width, int height, int time = kNow);
  static void SetWindowResizable(bool is_resizable);
  static int GetRefreshRate();
  static const std::vector<std::pair<int, int>>& GetFullScreenModes();

  // ---- Message boxes: recorded and written to stderr instead of shown ("title: message"). ----
  static void RecordMessageBox(const std::string& title, const std::string& message);
  static const std::vector<std::string>& GetMessageBoxes();

  // Whether the joysticks changed since the last call (a plug or an unplug).
  static bool TakeJoysticksChanged();
  static int GetNumJoysticks();
  // Joysticks 0 .. count - 1 plugged in, the others not; changed as given.
  static void SetJoysticks(int count, bool changed);

  // ---- Closing: the next Os::Think calls the quit handler (the user closed the window). ----
  static void RequestQuit();
  static bool TakeQuitRequest();

  // Back to the real devices while running (a replay that goes on as a game):
  // the clock and event times continue from the scripted ones, the windows
  // stay. Defined by the backend.
  static void HandOverToDevices();

  static const int kNow = -0x7fffffff;
};

#endif  // ORBO_OSSCRIPTED_H
