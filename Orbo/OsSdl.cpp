// The operating-system layer over SDL2 (Linux).
//
// Windows with an OpenGL 2.1 compatibility context, the event pump
// (keyboard, mouse, window and joystick events translated into raw input
// events through OsEventQueue), display modes, the cursor, message boxes, the
// clock and directory listings. When the scripted source is enabled
// (OsScripted.h) the clock, events, joysticks, display queries, window
// geometry, cursor and message boxes come from it instead.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "Orbo/Image.h"
#include "Orbo/Os.h"
#include "Orbo/OsEvents.h"
#include "Orbo/OsScripted.h"

// Last: it brings in Xlib's macros.
#include <SDL_syswm.h>
#include <poll.h>

struct OsWindowData {
  SDL_Window* window = nullptr;  // null for a scripted window without a display
  SDL_GLContext context = nullptr;
  std::string title;
  bool is_full_screen = false;
};

struct OsMutex {
  std::mutex mutex;
};

namespace {

typedef std::chrono::steady_clock Clock;

struct SdlState {
  Clock::time_point origin = Clock::now();
  Uint32 subsystems = 0;  // what Init started, for ShutDown
  bool has_video = false;
  std::vector<OsWindowData*> windows;
  OsEventQueue queue;
  OsJoystickSlots slots;
  std::map<SDL_JoystickID, SDL_Joystick*> joysticks;
  bool joysticks_changed = false;
  bool focus_lost = false;
  void (*quit_handler)() = nullptr;
  int x11_fd = -1;  // the X server connection, watched for its loss
  bool headless_requested = false;
  bool headless = false;  // windows are offscreen
  OsListener* listener = nullptr;
  // Added to SDL's event times: after a replay hands over to the devices,
  // event times go on from the replayed ones instead of jumping.
  int event_time_offset = 0;
};

SdlState& S() {
  static SdlState state;
  return state;
}

bool Scripted() { return OsScripted::IsEnabled(); }
// A window operation that acts on SDL: not scripted, or scripted with real windows.
bool RealWindow(OsWindowData* w) { return w != nullptr && w->window != nullptr; }
// Callers without the window record (input) pass null: the first live window.
OsWindowData* Resolve(OsWindowData* w);
bool HaveDisplayVariable(const char* name);

// SDL scancodes onto keyboard key indices: printable keys by their unshifted
// character on a US layout (letters lower case), the rest by fixed codes.
int MapScancode(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'a' + (code - SDL_SCANCODE_A);
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 129 + (code - SDL_SCANCODE_F1);
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return 178 + (code - SDL_SCANCODE_KP_1);
  switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_NONUSHASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    case SDL_SCANCODE_CAPSLOCK: return 150;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 151;
    case SDL_SCANCODE_SCROLLLOCK: return 152;
    case SDL_SCANCODE_PRINTSCREEN: return 153;
    case SDL_SCANCODE_PAUSE: return 154;
    case SDL_SCANCODE_LSHIFT: return 155;
    case SDL_SCANCODE_RSHIFT: return 156;
    case SDL_SCANCODE_LCTRL: return 157;
    case SDL_SCANCODE_RCTRL: return 158;
    case SDL_SCANCODE_LALT: return 159;
    case SDL_SCANCODE_RALT: return 160;
    case SDL_SCANCODE_LGUI: return 161;
    case SDL_SCANCODE_RGUI: return 162;
    case SDL_SCANCODE_RIGHT: return 166;
    case SDL_SCANCODE_LEFT: return 167;
    case SDL_SCANCODE_UP: return 168;
    case SDL_SCANCODE_DOWN: return 169;
    case SDL_SCANCODE_KP_DIVIDE: return 170;
    case SDL_SCANCODE_KP_MULTIPLY: return 171;
    case SDL_SCANCODE_KP_MINUS: return 172;
    case SDL_SCANCODE_KP_PLUS: return 173;
    case SDL_SCANCODE_KP_ENTER: return 174;
    case SDL_SCANCODE_KP_PERIOD: return 175;
    case SDL_SCANCODE_KP_EQUALS: return 176;
    case SDL_SCANCODE_KP_0: return 177;
    case SDL_SCANCODE_DELETE: return 190;
    case SDL_SCANCODE_HOME: return 191;
    case SDL_SCANCODE_INSERT: return 192;
    case SDL_SCANCODE_END: return 193;
    case SDL_SCANCODE_PAGEUP: return 194;
    case SDL_SCANCODE_PAGEDOWN: return 195;
    default: return -1;
  }
}

void UpdateLocks(Uint16 mod) {
  S().queue.SetLocks((mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0);
}

void SetCursorFromWindow(Uint32 window_id, int x, int y) {
  int wx = 0, wy = 0;
  if (SDL_Window* w = SDL_GetWindowFromID(window_id)) SDL_GetWindowPosition(w, &wx, &wy);
  S().queue.SetCursor(wx + x, wy + y);
}

// The first hat's bitmask as a direction 0 (up) clockwise to 7; -1 centred.
int HatDirection(Uint8 v) {
  switch (v) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 1;
    case SDL_HAT_RIGHT: return 2;
    case SDL_HAT_RIGHTDOWN: return 3;
    case SDL_HAT_DOWN: return 4;
    case SDL_HAT_LEFTDOWN: return 5;
    case SDL_HAT_LEFT: return 6;
    case SDL_HAT_LEFTUP: return 7;
    default: return -1;
  }
}

// The user asked to close the window.
void RequestQuit() {
  SdlState& s = S();
  if (s.listener) s.listener->OnQuitRequest();
  if (s.quit_handler) s.quit_handler();
}

void HandleEvent(const SDL_Event& e) {
  SdlState& s = S();
  int time = int(e.common.timestamp) + s.event_time_offset;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      UpdateLocks(e.key.keysym.mod);
      if (e.key.repeat) break;  // input simulates its own repeat
      int index = MapScancode(e.key.keysym.scancode);
      if (e.type == SDL_KEYDOWN)
        LOG(index >= 0 ? "known key pressed %d" : "unknown key pressed %d",
            int(e.key.keysym.scancode));
      if (index >= 0) s.queue.AddKey(OrboKey(index, kDeviceKeyboard), e.type == SDL_KEYDOWN, time);
      break;
    }
    case SDL_MOUSEMOTION:
      UpdateLocks(SDL_GetModState());
      SetCursorFromWindow(e.motion.windowID, e.motion.x, e.motion.y);
      s.queue.AddMotion(e.motion.xrel, e.motion.yrel, time);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      UpdateLocks(SDL_GetModState());
      SetCursorFromWindow(e.button.windowID, e.button.x, e.button.y);
      OrboKey key = e.button.button == SDL_BUTTON_LEFT     ? kKeyMouseLeftButton
                    : e.button.button == SDL_BUTTON_RIGHT  ? kKeyMouseRightButton
                    : e.button.button == SDL_BUTTON_MIDDLE ? kKeyMouseMiddleButton
                                                           : kNoKey;
      if (key != kNoKey) s.queue.AddKey(key, e.type == SDL_MOUSEBUTTONDOWN, time);
      break;
    }
    case SDL_MOUSEWHEEL: {
      UpdateLocks(SDL_GetModState());
      float d = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) d = -d;
      s.queue.AddWheel(d, time);  // horizontal movement is ignored
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.focus_lost = true;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) RequestQuit();
      break;
    case SDL_QUIT: RequestQuit(); break;
    case SDL_JOYDEVICEADDED: {
      SDL_Joystick* joystick = SDL_JoystickOpen(e.jdevice.which);
      if (!joystick) {
        LOG("Couldn't open joystick %d: %s", int(e.jdevice.which), SDL_GetError());
        break;
      }
      SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
      if (s.joysticks.count(id)) break;  // already open
      s.joysticks[id] = joystick;
      int slot = s.slots.Attach(int(id));
      LOG("Joystick #%d connected: %s", slot + 1, SDL_JoystickName(joystick));
      s.joysticks_changed = true;
      break;
    }
    case SDL_JOYDEVICEREMOVED: {
      auto it = s.joysticks.find(e.jdevice.which);
      if (it == s.joysticks.end()) break;
      SDL_JoystickClose(it->second);
      s.joysticks.erase(it);
      int slot = s.slots.Detach(int(e.jdevice.which));
      LOG("Joystick #%d disconnected", slot + 1);
      s.joysticks_changed = true;
      break;
    }
    case SDL_JOYAXISMOTION:
      s.queue.AddJoystickAxis16(s.slots.Find(e.jaxis.which), e.jaxis.axis, e.jaxis.value, time);
      break;
    case SDL_JOYHATMOTION:
      if (e.jhat.hat == 0)
        s.queue.AddJoystickHat(s.slots.Find(e.jhat.which), HatDirection(e.jhat.value), time);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      s.queue.AddJoystickButton(s.slots.Find(e.jbutton.which), e.jbutton.button + 1,
                                e.type == SDL_JOYBUTTONDOWN, time);
      break;
    default:
      break;
  }
}

// The X server went away (killed, the session ended). Nothing can be drawn,
// presented or even closed on a dead connection, and Xlib would go on to
// exit() through every shutdown handler, each of them working on it (a
// window teardown there can spin forever). The program ends here instead,
// at once and without a crash report: losing the display is not a failure of
// the game.
int OnDisplayLost(void*) {
  LOG("Lost the connection to the display; exiting");
  fflush(nullptr);
  _exit(1);
}

// Installs OnDisplayLost as Xlib's I/O error handler when SDL drives X11.
// Xlib is SDL's (loaded at run time), so the handler is set through the
// library SDL already loaded rather than by linking it.
void HandleDisplayLoss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  LOG("Video driver: %s", driver ? driver : "none");
  if (driver == nullptr || strcmp(driver, "x11") != 0) return;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  typedef int (*IoErrorHandler)(void*);
  typedef IoErrorHandler (*SetIoErrorHandler)(IoErrorHandler);
  auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set != nullptr) set(&OnDisplayLost);
  dlclose(xlib);  // SDL keeps its own reference
}

// Notes the X server connection of a new window. When the server goes away
// while the game has nothing to send (it is sleeping between frames, say),
// Xlib does not notice; the event pump then watches the socket itself.
void WatchDisplayConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    S().x11_fd = ConnectionNumber(info.info.x11.display);
}

// True when the X server closed the connection.
bool IsDisplayConnectionLost() {
  if (S().x11_fd < 0) return false;
  struct pollfd watch = {S().x11_fd, POLLRDHUP, 0};
  return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

void InitSubsystem(Uint32 flag, const char* what) {
  if (SDL_InitSubSystem(flag) == 0) {
    S().subsystems |= flag;
  } else {
    LOG("SDL could not start %s: %s", what, SDL_GetError());
  }
}

std::vector<std::string> ListDirectory(const std::string& directory, bool want_directories) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    bool is_dir = it->is_directory(type_ec);
    bool is_file = it->is_regular_file(type_ec);
    if (want_directories ? is_dir : is_file) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HaveDisplayVariable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0';
}

OsWindowData* Resolve(OsWindowData* w) {
  if (w || S().windows.empty()) return w;
  return S().windows.front();
}

}  // namespace

// ---- Process and time ----

void Os::Init() {
  SdlState& s = S();
  s.origin = Clock::now();
  if (Scripted() && !OsScripted::UsesRealWindows()) return;
  if (s.headless_requested) {
    // Over SDL_VIDEODRIVER too: asking for no window means no window.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  } else if (!HaveDisplayVariable("DISPLAY") && !HaveDisplayVariable("WAYLAND_DISPLAY") &&
             !(getenv("SDL_VIDEODRIVER") && strcmp(getenv("SDL_VIDEODRIVER"), "offscreen") == 0)) {
    // Someone on a terminal without a display would otherwise see nothing happen.
    LOG("no display: running without a window");
  }
  InitSubsystem(SDL_INIT_EVENTS, "events");
  InitSubsystem(SDL_INIT_VIDEO, "video");
  s.has_video = (s.subsystems & SDL_INIT_VIDEO) != 0;
  if (s.has_video) HandleDisplayLoss();
  const char* driver = s.has_video ? SDL_GetCurrentVideoDriver() : nullptr;
  s.headless = driver != nullptr && strcmp(driver, "offscreen") == 0;
  if (!Scripted()) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    InitSubsystem(SDL_INIT_JOYSTICK, "joysticks");  // connected devices arrive as events
  }
}

void Os::ShutDown() {
  SdlState& s = S();
  for (auto& j : s.joysticks) SDL_JoystickClose(j.second);
  s.joysticks.clear();
  s.slots.Clear();
  s.queue.Clear();
  s.focus_lost = false;
  s.joysticks_changed = false;
  if (s.subsystems) SDL_QuitSubSystem(s.subsystems);
  s.x11_fd = -1;
  s.subsystems = 0;
  s.has_video = false;
  s.headless = false;
  s.event_time_offset = 0;
}

void Os::SetHeadless(bool is_headless) { S().headless_requested = is_headless; }
bool Os::IsHeadless() { return S().headless; }
void Os::SetListener(OsListener* listener) { S().listener = listener; }

void OsScripted::HandOverToDevices() {
  SdlState& s = S();
  int64 now_us = OsScripted::GetTimeMicro();
  int pump_time = OsScripted::GetLastPumpTime();
  OsScripted::Disable();
  // The clock and the event times go on from where the scripted ones were.
  s.origin = Clock::now() - std::chrono::microseconds(now_us);
  s.event_time_offset = pump_time - int(SDL_GetTicks());
  if (!(s.subsystems & SDL_INIT_EVENTS)) InitSubsystem(SDL_INIT_EVENTS, "events");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (!(s.subsystems & SDL_INIT_JOYSTICK)) InitSubsystem(SDL_INIT_JOYSTICK, "joysticks");
}

int Os::GetTime() { return int(GetTimeMicro() / 1000); }

int64 Os::GetTimeMicro() {
  if (Scripted()) return OsScripted::GetTimeMicro();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - S().origin).count();
}

void Os::Sleep(int ms) {
  if (Scripted()) return OsScripted::Sleep(ms);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Os::Think() {
  SdlState& s = S();
  if (Scripted()) {
    OsScripted::Queue();  // stamps the pump time
    if (OsScripted::TakeQuitRequest()) RequestQuit();
    if (OsScripted::UsesRealWindows()) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      // The scripted size is the user's: real windows follow it.
      int width = 0, height = 0;
      OsScripted::GetWindowSize(&width, &height);
      for (OsWindowData* w : s.windows) {
        int real_width = 0, real_height = 0;
        if (!RealWindow(w)) continue;
        SDL_GetWindowSize(w->window, &real_width, &real_height);
        if (real_width != width || real_height != height) SDL_SetWindowSize(w->window, width, height);
      }
    }
  } else if (s.subsystems & SDL_INIT_EVENTS) {
    if (IsDisplayConnectionLost()) OnDisplayLost(nullptr);
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (s.has_video) {
      int x = 0, y = 0;
      SDL_GetGlobalMouseState(&x, &y);
      s.queue.SetCursor(x, y);
    }
    s.queue.SetPumpTime(int(SDL_GetTicks()) + s.event_time_offset);
  }
  // A quit handler may have destroyed windows; iterate over a copy.
  std::vector<OsWindowData*> windows = s.windows;
  for (OsWindowData* w : windows) WindowThink(w);
}

void Os::MessageBox(const std::string& title, const std::string& message) {
  if (Scripted()) return OsScripted::RecordMessageBox(title, message);
  SDL_Window* parent = S().windows.empty() ? nullptr : S().windows.front()->window;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(),
                               parent) != 0) {
    // No display to show it on: the text still reaches the user.
    fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  }
}

std::vector<std::string> Os::ListFiles(const std::string& directory) {
  return ListDirectory(directory, false);
}

std::vector<std::string> Os::ListSubdirectories(const std::string& directory) {
  return ListDirectory(directory, true);
}

void Os::SetQuitHandler(void (*handler)()) { S().quit_handler = handler; }

// ---- Display ----

int Os::GetRefreshRate() {
  int rate = 0;
  if (Scripted()) {
    rate = OsScripted::GetRefreshRate();
  } else if (S().has_video) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) rate = mode.refresh_rate;
  }
  return rate > 0 ? rate : 60;
}

std::vector<std::pair<int, int>> Os::GetFullScreenModes() {
  std::vector<std::pair<int, int>> modes;
  if (Scripted()) {
    modes = OsScripted::GetFullScreenModes();
  } else if (S().has_video) {
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; i++) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back({mode.w, mode.h});
    }
  }
  std::sort(modes.begin(), modes.end());
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}

bool Os::GetUsableDisplayArea(int* width, int* height) {
  *width = *height = 0;
  if (Scripted()) return OsScripted::GetUsableArea(width, height);
  SDL_Rect area;
  if (!S().has_video || SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
    return false;
  *width = area.w;
  *height = area.h;
  return true;
}

// ---- Windows ----

void Os::SetIcon(OsWindowData* window, const Image* icon) {
  if (!RealWindow(window) || !icon || !icon->GetData()) return;
  int w = icon->GetWidth(), h = icon->GetHeight(), bpp = icon->GetBpp();
  if (w <= 0 || h <= 0 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return;
  // Any image depth as RGBA rows (8 bits: alpha over white; 16: luminance, alpha).
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const unsigned char* p = icon->GetPixel(x, y);
      unsigned char* q = &rgba[(size_t(y) * w + x) * 4];
      switch (bpp) {
        case 8: q[0] = q[1] = q[2] = 255, q[3] = p[0]; break;
        case 16: q[0] = q[1] = q[2] = p[0], q[3] = p[1]; break;
        case 24: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255; break;
        default: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3]; break;
      }
    }
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window->window, surface);
  SDL_FreeSurface(surface);
}

OsWindowData* Os::CreateWindow(const std::string& title, int x, int y, int width, int height,
                               bool is_full_screen, short stencil_bits, const Image* icon,
                               bool is_resizable) {
  SdlState& s = S();
  if (width <= 0 || height <= 0) return nullptr;
  if (Scripted() && !OsScripted::UsesRealWindows()) {
    OsWindowData* w = new OsWindowData;
    w->title = title;
    w->is_full_screen = is_full_screen;
    OsScripted::SetWindowSize(width, height);
    OsScripted::SetWindowResizable(is_resizable);
    s.windows.push_back(w);
    return w;
  }
  if (!s.has_video) {
    LOG("Can't open a window: no video");
    return nullptr;
  }
  SDL_DisplayMode mode = {};
  if (is_full_screen) {
    // The exact size with at least 24 colour bits, at the rate closest to 65 Hz.
    bool found = false;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w != width || m.h != height) continue;
      if (SDL_BITSPERPIXEL(m.format) < 24) continue;
      if (!found || abs(m.refresh_rate - 65) < abs(mode.refresh_rate - 65)) mode = m;
      found = true;
    }
    if (!found) {
      LOG("No full-screen mode of %d,%d", width, height);
      return nullptr;
    }
  }
  if (x == -1 && y == -1) x = y = 100;
  Uint32 flags = SDL_WINDOW_OPENGL | (is_resizable ? SDL_WINDOW_RESIZABLE : 0);
  SDL_Window* window = nullptr;
  for (int depth : {32, 24}) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, std::max<int>(0, stencil_bits));
    window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (window) break;
  }
  if (!window) {
    LOG("Can't open a window: %s", SDL_GetError());
    return nullptr;
  }
  if (is_full_screen) {
    if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
      LOG("Can't enter full screen: %s", SDL_GetError());
      SDL_DestroyWindow(window);
      return nullptr;
    }
    LOG("Entering fullscreen with dimensions %d,%d", width, height);
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    LOG("Can't create an OpenGL context: %s", SDL_GetError());
    SDL_DestroyWindow(window);
    return nullptr;
  }
  SDL_GL_MakeCurrent(window, context);
  WatchDisplayConnection(window);
  OsWindowData* w = new OsWindowData;
  w->window = window;
  w->context = context;
  w->title = title;
  w->is_full_screen = is_full_screen;
  s.windows.push_back(w);
  if (Scripted()) {
    OsScripted::SetWindowSize(width, height);
    OsScripted::SetWindowResizable(is_resizable);
  }
  if (icon) SetIcon(w, icon);
  return w;
}

void Os::DestroyWindow(OsWindowData* window) {
  if (!window) return;
  SdlState& s = S();
  LOG("Destroying window %s", window->title.c_str());
  s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), window), s.windows.end());
  if (window->context) SDL_GL_DeleteContext(window->context);
  if (window->window) SDL_DestroyWindow(window->window);
  delete window;
}

void Os::SetTitle(OsWindowData* window, const std::string& title) {
  if (!window) return;
  window->title = title;
  if (RealWindow(window)) SDL_SetWindowTitle(window->window, title.c_str());
}

void Os::GetWindowSize(OsWindowData* window, int* width, int* height) {
  window = Resolve(window);
  *width = *height = 0;
  if (Scripted()) {
    OsScripted::GetWindowSize(width, height);
  } else if (RealWindow(window)) {
    SDL_GetWindowSize(window->window, width, height);
  }
  if (S().listener) S().listener->OnWindowSize(*width, *height);
}

void Os::SetWindowSize(OsWindowData* window, int width, int height) {
  if (Scripted()) OsScripted::SetWindowSize(width, height);
  if (RealWindow(window)) SDL_SetWindowSize(window->window, width, height);
}

bool Os::SetWindowFullScreen(OsWindowData* window, bool is_full_screen) {
  bool ok = true;
  if (Scripted()) ok = OsScripted::SetFullScreen(is_full_screen);
  if (RealWindow(window))
    ok = SDL_SetWindowFullscreen(window->window,
                                 is_full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
  return ok;
}

void Os::GetWindowPosition(OsWindowData* window, int* x, int* y) {
  window = Resolve(window);
  *x = *y = 0;
  if (Scripted()) {
    OsScripted::GetWindowPosition(x, y);
  } else if (RealWindow(window)) {
    SDL_GetWindowPosition(window->window, x, y);
  }
  if (S().listener) S().listener->OnWindowPosition(*x, *y);
}

void Os::GetWindowFocusState(OsWindowData* window, bool* is_in_focus, bool* focus_changed) {
  window = Resolve(window);
  if (Scripted()) {
    *is_in_focus = OsScripted::IsInFocus();
    *focus_changed = OsScripted::TakeFocusLost();
  } else {
    // An offscreen window has no other window to lose the focus to: it
    // counts as in focus, so a headless run (and a session recorded
    // headless, when replayed) reads its keys.
    *is_in_focus =
        RealWindow(window) && (S().headless || window->is_full_screen ||
                               (SDL_GetWindowFlags(window->window) & SDL_WINDOW_INPUT_FOCUS) != 0);
    *focus_changed = S().focus_lost;
    S().focus_lost = false;
  }
  if (window && window->is_full_screen) *is_in_focus = true;
  if (*focus_changed) LOG("Lost focus");
  if (S().listener) S().listener->OnWindowFocus(*is_in_focus, *focus_changed);
}

bool Os::IsWindowMinimized(OsWindowData* window) {
  window = Resolve(window);
  if (Scripted()) return OsScripted::IsMinimized();
  return RealWindow(window) && (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void Os::WindowThink(OsWindowData* window) {
  if (RealWindow(window) && window->context) SDL_GL_MakeCurrent(window->window, window->context);
}

void Os::SwapBuffers(OsWindowData* window) {
  if (S().listener) S().listener->OnPresent();
  if (Scripted()) OsScripted::AdvanceTime(OsScripted::GetSwapTime());
  if (RealWindow(window)) SDL_GL_SwapWindow(window->window);
}

void Os::SetCurrentContext(OsWindowData* window) {
  if (!window || (!window->context && !(Scripted() && !OsScripted::UsesRealWindows()))) {
    printf("No agl context, can't set context.\n");
    return;
  }
  WindowThink(window);
}

bool Os::EnableVSync(bool is_enabled) {
  bool accepted = true;
  if (Scripted()) {
    OsScripted::RecordVSync(is_enabled);
    accepted = !OsScripted::IsSwapIntervalRefused();
  }
  // Under the scripted clock nothing waits for the display: the real
  // windows present at once (the scripted request is recorded above).
  int interval = is_enabled && !Scripted() ? 1 : 0;
  for (OsWindowData* w : S().windows) {
    if (!RealWindow(w) || !w->context) continue;
    SDL_GL_MakeCurrent(w->window, w->context);
    if (SDL_GL_SetSwapInterval(interval) != 0) {
      LOG("Can't set the swap interval: %s", SDL_GetError());
      if (!Scripted()) accepted = false;
    }
  }
  return accepted;
}

// ---- Input ----

std::vector<Os::KeyEvent> Os::GetInputEvents(OsWindowData*) {
  std::vector<KeyEvent> events = Scripted() ? OsScripted::Queue().Take() : S().queue.Take();
  if (S().listener) S().listener->OnInputEvents(events);
  return events;
}

void Os::RefreshJoysticks(OsWindowData*) {
  // Arrivals and removals update the slots as the pump sees them.
}

int Os::GetNumJoysticks(OsWindowData*) {
  int count = Scripted() ? OsScripted::GetNumJoysticks() : S().slots.GetCount();
  if (S().listener) S().listener->OnJoystickCount(count);
  return count;
}

bool Os::HaveJoysticksChanged() {
  bool changed;
  if (Scripted()) {
    changed = OsScripted::TakeJoysticksChanged();
  } else {
    changed = S().joysticks_changed;
    S().joysticks_changed = false;
  }
  if (changed && S().listener) S().listener->OnJoysticksChanged();
  return changed;
}

void Os::ShowMouseCursor(bool is_shown) {
  if (Scripted()) return OsScripted::SetCursorShown(is_shown);
  if (S().has_video) SDL_ShowCursor(is_shown ? SDL_ENABLE : SDL_DISABLE);
}

void Os::SetMousePosition(int x, int y) {
  if (Scripted()) return OsScripted::RecordWarp(x, y);
  if (S().has_video) SDL_WarpMouseGlobal(x, y);
}

// ---- Threads ----

void Os::StartThread(void (*function)(void*), void* argument) {
  try {
    std::thread(function, argument).detach();
  } catch (const std::exception&) {
    printf("Error forking thread\n");
  }
}

OsMutex* Os::NewMutex() { return new OsMutex; }
void Os::DeleteMutex(OsMutex* mutex) { delete mutex; }
void Os::AcquireMutex(OsMutex* mutex) { mutex->mutex.lock(); }
void Os::ReleaseMutex(OsMutex* mutex) { mutex->mutex.unlock(); }
