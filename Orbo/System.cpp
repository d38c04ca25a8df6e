// The system object: clock, frame pacing, frame-rate measurement and the
// frame driver (see System.h).
#include "Orbo/System.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/Sound.h"

namespace {

// The singleton: System::Init sets it, System::ShutDown deletes it and sets it back to null.
System* gSystem = nullptr;

// "[frame time file:line] message" while the system exists.
std::string SystemLogFormatter(const char* file, int line, const std::string& message) {
  // Before Init or after ShutDown there is no frame count or clock, so the line carries a
  // placeholder; otherwise GetTime's milliseconds are shown as seconds.
  if (!gSystem) return Format("[(sys uninit)  %10s:%4d] %s\n", file, line, message.c_str());
  return Format("[%3df %7.3fs %10s:%4d] %s\n", gSystem->GetFrameCount(),
                gSystem->GetTime() / 1000.0f, file, line, message.c_str());
}

void SystemFatalErrorHandler(const std::string& message) { System::MessageBox("Fatal Error", message); }

// The user asked to close the window.
void OnQuitRequest() {
  // Does nothing when there is no system or no window.
  if (gSystem && gSystem->GetWindow()) gSystem->GetWindow()->Destroy();
}

}  // namespace

System* system() { return gSystem; }

// start_time_ is declared before last_frame_time_, so it is set first and the first Think measures
// its dt from construction.
System::System()
    : window_(nullptr),
      sound_manager_(nullptr),
      frame_count_(0),
      refresh_check_countdown_(0),
      refresh_rate_(0),
      last_present_time_(0),
      start_time_(Os::GetTime()),
      last_frame_time_(start_time_),
      start_time_micro_(Os::GetTimeMicro()),
      frame_rate_(0),
      is_history_full_(false),
      history_position_(0) {
  std::fill(history_frame_counts_, history_frame_counts_ + kNumFrameRateSamples, 0);
  std::fill(history_times_, history_times_ + kNumFrameRateSamples, 0);
  window_ = new OrboWindow;
  sound_manager_ = new SoundManager;
}

// Parts go down in reverse order of creation: the sound manager before the window, and the
// operating-system layer last.
System::~System() {
  delete sound_manager_;
  sound_manager_ = nullptr;
  delete window_;
  window_ = nullptr;
  FreeTypeLibrary::ShutDown();
  ClearFrameStyle();
  Os::SetQuitHandler(nullptr);
  Os::ShutDown();
}

// Os::Init comes first because the constructor reads Os::GetTime and Os::GetTimeMicro; a second
// Init does nothing.
void System::Init() {
  if (gSystem) return;
  Os::Init();
  gSystem = new System;
  // Init can run again after ShutDown, so this flag keeps atexit from registering ShutDown twice.
  static bool registered = false;
  if (!registered) {
    atexit(&System::ShutDown);
    registered = true;
  }
  Os::SetQuitHandler(&OnQuitRequest);
  Input::InitDerivedKeys();
  InitDefaultFrameStyle(nullptr);
  SetLogFormatter(SystemLogFormatter, true);
  SetFatalErrorHandler(SystemFatalErrorHandler, true);
}

void System::ShutDown() {
  if (!gSystem) return;
  // The pointer stays set while the parts go down, so their log lines still
  // carry the frame and time.
  delete gSystem;
  gSystem = nullptr;
}

int System::GetPacingTarget(int last_frame_time, int last_present_time, int refresh_rate) {
  // For example, a frame that started at 1000 ms, presented in 3 ms, at 60 Hz gives 1000 + 3 + 16
  // = 1019.
  return last_frame_time + last_present_time + (refresh_rate > 0 ? 1000 / refresh_rate : 0);
}

int System::Think() {
  if (frame_start_hook_) frame_start_hook_(frame_count_ + 1);
  bool vsync = window_->IsVSyncRequested();
  // The rate is read on the first frame with vsync, then again once the countdown (1000 ms, less
  // each frame's dt) runs out.
  if (refresh_check_countdown_ <= 0 && vsync) {
    refresh_rate_ = Os::GetRefreshRate();
    refresh_check_countdown_ = 1000;
  }
  int now = Os::GetTime();
  if (vsync) {
    // Counting the present time only makes sense when presenting waited for
    // the display; a slow present that does not wait (a software renderer,
    // a refused swap interval) would be paid twice.
    int present = window_->IsVSyncActive() ? last_present_time_ : 0;
    int target = GetPacingTarget(last_frame_time_, present, refresh_rate_);
    // Sleep may return early, so the clock is read again until the target is reached.
    while (now < target) {
      Os::Sleep(target - now);
      now = Os::GetTime();
    }
  }
  int dt = now - last_frame_time_;
  // Only its sign matters; stopping at 0 keeps it from wrapping in long runs without vsync.
  refresh_check_countdown_ = std::max(0, refresh_check_countdown_ - dt);
  last_frame_time_ = now;
  SampleFrameRate(now);
  Os::Think();
  // The window's step comes last and reports how long its present took, which paces the next
  // frame.
  sound_manager_->Think();
  last_present_time_ = window_->Think(dt);
  frame_count_++;
  return dt;
}

// Keeps a ring of 20 samples taken at least 50 ms apart, so the rate covers about the last second:
// for example, 60 frames since the oldest sample, 1000 ms ago, gives 60.
void System::SampleFrameRate(int now) {
  const int n = kNumFrameRateSamples;
  bool is_empty = history_position_ == 0 && !is_history_full_;
  int newest = (history_position_ + n - 1) % n;
  // The first sample is always taken; later ones within 50 ms of the newest are skipped.
  if (!is_empty && now - history_times_[newest] < 50) return;
  history_frame_counts_[history_position_] = frame_count_;
  history_times_[history_position_] = now;
  // Until the ring is full the oldest is index 0; once full it is the next slot, the one written
  // after this one.
  int oldest = is_history_full_ ? (history_position_ + 1) % n : 0;
  // Skips the very first sample, which would compare with itself, and a zero or negative span,
  // which would divide by zero.
  if (oldest != history_position_ && now > history_times_[oldest]) {
    frame_rate_ = float(frame_count_ - history_frame_counts_[oldest]) * 1000.0f /
                  float(now - history_times_[oldest]);
  }
  history_position_ = (history_position_ + 1) % n;
  if (history_position_ == 0) is_history_full_ = true;
}

int System::GetTime() const { return Os::GetTime() - start_time_; }

int64 System::GetTimeMicro() const { return Os::GetTimeMicro() - start_time_micro_; }

void System::Sleep(int ms) { Os::Sleep(ms); }

void System::MessageBox(const std::string& title, const std::string& message) {
  Os::MessageBox(title, message);
}

void System::MessageBoxf(const std::string& title, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Format(format, args);
  va_end(args);
  Os::MessageBox(title, message);
}

std::vector<std::pair<int, int>> System::GetFullScreenModes(int min_width, int min_height) {
  std::vector<std::pair<int, int>> modes;
  for (const std::pair<int, int>& mode : Os::GetFullScreenModes())
    if (mode.first >= min_width && mode.second >= min_height) modes.push_back(mode);
  return modes;
}

std::vector<std::string> System::ListFiles(const std::string& directory,
                                           const std::vector<std::string>& extensions) {
  std::vector<std::string> result;
  for (const std::string& name : Os::ListFiles(directory)) {
    // An empty extension list lets every file through.
    bool passes = extensions.empty();
    for (size_t i = 0; i < extensions.size() && !passes; i++) {
      const std::string& ext = extensions[i];
      // The extension must follow a '.', and the name must be longer so that index stays in range:
      // "a.png" matches "png", "png" does not.
      passes = name.size() > ext.size() && name[name.size() - ext.size() - 1] == '.' &&
               name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    }
    if (passes) result.push_back(name);
  }
  return result;
}

std::vector<std::string> System::ListSubdirectories(const std::string& directory) {
  return Os::ListSubdirectories(directory);
}
