// The library's process-wide system object: clock, frame counter, frame-rate
// measurement and frame pacing, and the owner of the window and the sound
// manager.
//
// System::Init starts it (and the operating-system layer); System::Think runs
// one frame of the whole library: pacing to the display's refresh rate when
// vertical sync is on, the event pump, sound, and the window's frame step
// (input, frame logic, rendering, presentation). Main thread only.
#ifndef ORBO_SYSTEM_H
#define ORBO_SYSTEM_H

#include <string>
#include <utility>
#include <vector>

#include "Orbo/Base.h"

class OrboWindow;
class SoundManager;

class System {
 public:
  // Starts the operating-system layer, creates the singleton (window object
  // not yet opened, sound manager), registers ShutDown with atexit, makes the
  // derived keys and the default frame style, and installs the system log
  // formatter and fatal-error handler unless others were installed earlier.
  static void Init();
  // Destroys the singleton (sound manager, window, font library, frame
  // style, operating-system layer); does nothing without one.
  static void ShutDown();

  // One frame; returns the milliseconds since the previous frame.
  int Think();
  // Called at the start of every Think, before the clock is read, with the
  // number the frame will have (GetFrameCount() + 1): a replayed session
  // sets the clock and the events of the frame there. Null for none.
  void SetFrameStartHook(void (*hook)(int frame)) { frame_start_hook_ = hook; }

  // Milliseconds / microseconds since the singleton was constructed.
  int GetTime() const;
  int64 GetTimeMicro() const;
  static void Sleep(int ms);
  // A modal alert.
  static void MessageBox(const std::string& title, const std::string& message);
  static void MessageBoxf(const std::string& title, const char* format, ...)
      __attribute__((format(printf, 2, 3)));

  // Full-screen modes at least min_width by min_height, ascending by width, then height.
  static std::vector<std::pair<int, int>> GetFullScreenModes(int min_width, int min_height);
  // The files of a directory (sorted by name) whose names end in "." plus one
  // of the extensions (case-sensitive); all files when extensions is empty.
  static std::vector<std::string> ListFiles(const std::string& directory,
                                            const std::vector<std::string>& extensions);
  static std::vector<std::string> ListSubdirectories(const std::string& directory);

  // The target start time of the next frame under vertical sync: the
  // previous frame's start plus its present time plus one refresh interval
  // (1000 / refresh rate in integer division; none for a rate of 0). Think
  // passes a present time of 0 when the swap interval could not be set.
  static int GetPacingTarget(int last_frame_time, int last_present_time, int refresh_rate);

  OrboWindow* GetWindow() const { return window_; }
  SoundManager* GetSoundManager() const { return sound_manager_; }
  // Completed Think calls.
  int GetFrameCount() const { return frame_count_; }
  // Frames per second over about the last second (0 until two samples exist).
  float GetFrameRate() const { return frame_rate_; }
  // The refresh rate last read (0 until read).
  int GetRefreshRate() const { return refresh_rate_; }

 private:
  System();
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // Records a frame-rate sample when due (see Think).
  void SampleFrameRate(int now);

  static const int kNumFrameRateSamples = 20;

  OrboWindow* window_;
  SoundManager* sound_manager_;
  int frame_count_;
  int refresh_check_countdown_;  // ms; at 0 or below the refresh rate is read again
  int refresh_rate_;             // Hz; 0 = unknown
  int last_present_time_;        // ms the previous frame's present took
  int start_time_;               // Os::GetTime() at construction
  int last_frame_time_;          // Os::GetTime() at the start of the previous Think
  int64 start_time_micro_;
  float frame_rate_;
  bool is_history_full_;
  int history_position_;
  int history_frame_counts_[kNumFrameRateSamples];
  int history_times_[kNumFrameRateSamples];
  void (*frame_start_hook_)(int frame) = nullptr;
};

// The singleton; null before System::Init and after System::ShutDown.
System* system();

#endif  // ORBO_SYSTEM_H
