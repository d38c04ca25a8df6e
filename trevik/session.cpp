// Recording and replaying sessions, --frames and --shots (see session.h).
//
// Recording listens to the platform layer (OsListener) and keeps the facts
// of the current pass until the main loop samples the clock for "UI_Loop";
// the whole pass then goes to the file in one write and is flushed, so a
// crash later keeps every frame before it. A replay feeds the scripted
// source at the start of every System::Think (the frame start hook): the
// clock is set to the recorded time before the frame reads it, the events,
// window size, position, focus and joysticks of the frame are queued, and a
// recorded close request is repeated. The scripted display reports a refresh
// rate whose interval is 0 ms, so frame pacing never waits.
#include "trevik/session.h"

#include <png.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <epoxy/gl.h>

#include "Orbo/Base.h"
#include "Orbo/OpenGl.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"
#include "trevik/args.h"
#include "trevik/core_lua.h"
#include "trevik/session_file.h"
#include "trevik/version.h"

DEFINE_string(record, "", "Record the session (input, frame times, seed) into this file");
DEFINE_string(replay, "", "Replay a recorded session from this file, then exit");
DEFINE_bool(replay_then_play, false, "After the replay, go on with the real devices");
DEFINE_int(frames, 0, "End the game after this many frames (0: no limit)");
// Both forms are parsed by ParseShots; frame numbers count from 1, as CurrentFrame does.
DEFINE_string(shots, "", "Save the frames with these numbers as PNG (60,120,600 or every:100)");
DEFINE_string(shots_dir, "", "Directory for --shots pictures and final-state.txt (default: .)");
DEFINE_bool(headless, false, "Run without a window system (offscreen OpenGL)");

namespace {

// All session state lives in the one instance reached through State(); the listener callbacks, the
// replay hook and the session_* functions all read and write it.
struct SessionState {
  bool recording = false;
  bool replaying = false;
  FILE* file = nullptr;  // the recording
  std::string file_name;
  Session replay;
  // Filled by the listener during a pass and completed by session_loop_sample, which writes it out
  // and resets it to an empty SessionFrame.
  SessionFrame pending;  // the recording's current pass
  // The last reported values. A listener callback records a fact only when it differs from these,
  // so a size or position reported unchanged every pass adds no line.
  bool has_last_size = false;
  int last_width = 0, last_height = 0;
  int last_x = 0, last_y = 0;
  bool last_in_focus = true;
  int last_joystick_count = 0;
  // The sum of the recorded dt values of the frames replayed so far. For example, dt 16 then 17
  // gives 33, which is handed to the scripted clock as 33000 µs.
  int64 replay_clock = 0;  // ms: the frame start times add up here
  // Starts at the header's start and gains each frame's loop_ms, so the clock sample after a pass
  // matches the recorded one.
  int loop_clock = 0;      // ms: the "UI_Loop" samples add up here
  // Passes counted by session_pass_done for --frames, whether or not a replay runs.
  int passes = 0;
  std::set<int> shots;
  int shots_every = 0;
  std::string shots_dir = ".";
  bool write_final_state = false;
  bool replay_done = false;
};

SessionState& State() {
  static SessionState state;
  return state;
}

[[noreturn]] void Refuse(const std::string& message) {
  LOG("%s", message.c_str());
  fflush(stdout);
  exit(2);
}

// "60,120,600" or "every:100".
bool ParseShots(const std::string& text, std::set<int>* frames, int* every) {
  // "every:" with nothing after it, trailing characters, zero or a negative step are all refused.
  if (text.compare(0, 6, "every:") == 0) {
    char* end = nullptr;
    long n = strtol(text.c_str() + 6, &end, 10);
    if (text.size() == 6 || *end != '\0' || n < 1 || n > INT_MAX) return false;
    *every = int(n);
    return true;
  }
  size_t at = 0;
  // The loop runs while at <= size so that the item after the last comma is read. An empty item,
  // as in "60,,120" or a trailing comma, fails. For "60,120" the items are "60" and then "120"; at
  // becomes 7 and the loop ends.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(at, comma - at);
    char* end = nullptr;
    long n = strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 1 || n > INT_MAX) return false;
    frames->insert(int(n));
    at = comma + 1;
  }
  return !frames->empty();
}

// Reads the back buffer of the default framebuffer (the frame about to be
// presented) into <dir>/<frame>.png, whatever read state the game left.
void SaveShot(int frame) {
  SessionState& s = State();
  int w = window()->GetWidth(), h = window()->GetHeight();
  if (w <= 0 || h <= 0) return;
  std::vector<unsigned char> pixels(size_t(w) * h * 4);
  {
    PixelStoreScope pack(PixelStoreScope::kPack);
    GLint framebuffer = 0, read_buffer = GL_BACK;
    // The read framebuffer binding and the read buffer are saved and restored around the read, so
    // the shot works whatever was bound and leaves both as they were.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(GLenum(read_buffer));
    if (framebuffer != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
  }
  // The frame number is zero-padded to six digits, so frame 60 becomes 000060.png and the files
  // sort in frame order.
  std::string path = Format("%s/%06d.png", s.shots_dir.c_str(), frame);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = PNG_FORMAT_RGBA;
  // OpenGL's rows run bottom-up: a negative stride writes them top-down.
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -w * 4, nullptr)) {
    LOG("Can't save frame %d to %s: %s", frame, path.c_str(), image.message);
    png_image_free(&image);
  }
}

// The number of the frame in progress, counted from 1: with 4 frames done it is 5. It is 0 before
// the system exists.
int CurrentFrame() { return system() ? system()->GetFrameCount() + 1 : 0; }

// Listens to the platform layer: the recording's facts and the shots.
class SessionListener : public OsListener {
 public:
  void OnInputEvents(const std::vector<Os::KeyEvent>& events) override {
    SessionState& s = State();
    if (!s.recording || events.empty()) return;
    // The last entry of each batch is taken as the pump record (its time and cursor) and the
    // others as events. A later batch in the same pass replaces both.
    s.pending.events.assign(events.begin(), events.end() - 1);
    const Os::KeyEvent& last = events.back();
    s.pending.has_pump = true;
    s.pending.pump_time = last.timestamp;
    s.pending.pump_x = last.cursor_x;
    s.pending.pump_y = last.cursor_y;
  }
  void OnWindowSize(int width, int height) override {
    SessionState& s = State();
    // The first size is always recorded; later ones are recorded only when they change.
    if (!s.recording || (s.has_last_size && width == s.last_width && height == s.last_height))
      return;
    s.has_last_size = true;
    s.last_width = width, s.last_height = height;
    s.pending.has_size = true;
    s.pending.width = width, s.pending.height = height;
  }
  void OnWindowPosition(int x, int y) override {
    SessionState& s = State();
    // Compared with the last position, which starts at 0,0, so a window first placed at 0,0 adds
    // no position line.
    if (!s.recording || (x == s.last_x && y == s.last_y)) return;
    s.last_x = x, s.last_y = y;
    s.pending.has_position = true;
    s.pending.x = x, s.pending.y = y;
  }
  void OnWindowFocus(bool is_in_focus, bool focus_changed) override {
    SessionState& s = State();
    if (!s.recording || (is_in_focus == s.last_in_focus && !focus_changed)) return;
    s.last_in_focus = is_in_focus;
    s.pending.has_focus = true;
    s.pending.in_focus = is_in_focus;
    // focus_lost stays set once any callback of the pass has reported a change.
    s.pending.focus_lost = s.pending.focus_lost || focus_changed;
  }
  void OnJoysticksChanged() override {
    SessionState& s = State();
    if (!s.recording) return;
    s.pending.has_joysticks = true;
    s.pending.joysticks_changed = true;
    // Records the count as last reported through OnJoystickCount; a later OnJoystickCount in the
    // same pass overwrites it.
    s.pending.joystick_count = s.last_joystick_count;
  }
  void OnJoystickCount(int count) override {
    SessionState& s = State();
    if (!s.recording || count == s.last_joystick_count) return;
    s.last_joystick_count = count;
    s.pending.has_joysticks = true;
    s.pending.joystick_count = count;
  }
  void OnQuitRequest() override {
    if (State().recording) State().pending.quit = true;
  }
  void OnPresent() override {
    SessionState& s = State();
    int frame = CurrentFrame();
    // A frame is shot when it is listed or is a multiple of the step: every:100 shoots 100, 200
    // and so on.
    if (s.shots.count(frame) || (s.shots_every > 0 && frame % s.shots_every == 0)) SaveShot(frame);
  }
};

SessionListener& Listener() {
  static SessionListener listener;
  return listener;
}

// The frame start hook of a replay: the recorded frame, handed over through
// the scripted source before the frame reads anything.
void ReplayFrame(int number) {
  SessionState& s = State();
  // Frames past the end of the recording, or after replay_done, get nothing from here. Frame n
  // uses entry n-1.
  if (s.replay_done || number < 1 || number > int(s.replay.frames.size())) return;
  const SessionFrame& f = s.replay.frames[size_t(number) - 1];
  s.replay_clock += f.dt;
  OsScripted::SetTimeMicro(s.replay_clock * 1000);
  if (f.has_size) OsScripted::SetWindowSize(f.width, f.height);
  if (f.has_position) OsScripted::SetWindowPosition(f.x, f.y);
  if (f.has_focus) OsScripted::SetFocusState(f.in_focus, f.focus_lost);
  if (f.has_joysticks) OsScripted::SetJoysticks(f.joystick_count, f.joysticks_changed);
  // The events come first, then the cursor and pump time that the recording took from the batch's
  // last entry.
  for (const Os::KeyEvent& e : f.events) OsScripted::Deliver(e);
  if (f.has_pump) {
    OsScripted::Cursor(f.pump_x, f.pump_y);
    OsScripted::SetPumpTimeOverride(f.pump_time);
  }
  if (f.quit) OsScripted::RequestQuit();
}

std::string GameName() {
  char directory[PATH_MAX];
  // The name is the last component of the working directory. The root gives an empty component and
  // so "/", and a failing getcwd gives "?".
  if (!getcwd(directory, sizeof directory)) return "?";
  std::string path = directory;
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "/" : name;
}

void WriteRecording(const std::string& text) {
  SessionState& s = State();
  if (!s.file) return;
  // Each write is flushed at once. On a short write or a failed flush the file is closed and set
  // to null, so every later call returns at the top, while recording stays true.
  if (fwrite(text.data(), 1, text.size(), s.file) != text.size() || fflush(s.file) != 0) {
    LOG("Recording into %s failed; the rest of the session is not recorded", s.file_name.c_str());
    fclose(s.file);
    s.file = nullptr;
  }
}

}  // namespace

void session_configure() {
  SessionState& s = State();
  // The flags are checked in this order, and the first failure ends the program through Refuse.
  if (!FLAGS_record.empty() && !FLAGS_replay.empty())
    Refuse("--record and --replay cannot be used together");
  if (FLAGS_replay_then_play && FLAGS_replay.empty())
    Refuse("--replay-then-play needs --replay=FILE");
  if (FLAGS_frames < 0)
    Refuse(Format("--frames=%d: the number of frames cannot be negative", FLAGS_frames));
  if (!FLAGS_shots.empty() && !ParseShots(FLAGS_shots, &s.shots, &s.shots_every))
    Refuse("--shots=" + FLAGS_shots + ": expected frame numbers like 60,120,600 or every:100");
  if (!FLAGS_shots_dir.empty()) {
    s.shots_dir = FLAGS_shots_dir;
    // Giving a shots directory also turns on final-state.txt, which session_end writes.
    s.write_final_state = true;
    if (access(s.shots_dir.c_str(), W_OK) != 0)
      Refuse("--shots-dir=" + s.shots_dir + ": not a writable directory");
  }
  Os::SetHeadless(FLAGS_headless);
  if (!FLAGS_replay.empty()) {
    std::string error;
    if (!ReadSessionFile(FLAGS_replay, &s.replay, &error))
      Refuse("Session " + FLAGS_replay + " refused: " + error);
    s.replaying = true;
    OsScripted::Enable(true);
    // An interval of 0 ms: pacing never waits, the recorded times rule.
    OsScripted::SetRefreshRate(1000000);
  }
  if (!FLAGS_record.empty()) {
    // Opened with "w", so an existing file is truncated.
    s.file = fopen(FLAGS_record.c_str(), "w");
    if (!s.file) Refuse("--record=" + FLAGS_record + ": the file cannot be written");
    s.file_name = FLAGS_record;
    s.recording = true;
  }
}

void session_begin() {
  SessionState& s = State();
  // The listener is installed only when its callbacks are needed: for a recording or for shots.
  if (s.recording || !s.shots.empty() || s.shots_every > 0) Os::SetListener(&Listener());
  if (!s.replaying) return;
  const SessionHeader& h = s.replay.header;
  LOG("Replaying %s: %zu frames", FLAGS_replay.c_str(), s.replay.frames.size());
  // A mismatch is only logged; the replay goes on.
  if (h.engine != game_version || h.game != GameName())
    LOG("The session was recorded with engine %s on the game \"%s\"; this is engine %s on \"%s\": "
        "the replay may go another way",
        h.engine.c_str(), h.game.c_str(), game_version, GameName().c_str());
  reseed_random(h.seed);
  // From here on, every System::Think starts with ReplayFrame.
  system()->SetFrameStartHook(&ReplayFrame);
}

int session_loop_start() {
  SessionState& s = State();
  if (s.replaying) {
    // The clock is set to the recorded start before the sample below is taken, so a replay starts
    // from the header's start.
    s.loop_clock = s.replay.header.start;
    OsScripted::SetTimeMicro(int64(s.loop_clock) * 1000);
  }
  int start = system()->GetTime();
  if (s.recording) {
    SessionHeader h;
    h.engine = game_version;
    h.game = GameName();
    h.seed = random_start_seed();
    h.width = window()->GetWidth();
    h.height = window()->GetHeight();
    // The header's start is this same sample, which a replay restores in the branch above.
    h.start = start;
    WriteRecording(SessionHeaderText(h));
  }
  return start;
}

int session_loop_sample(int dt, int previous) {
  SessionState& s = State();
  // CurrentFrame has already moved on to the next pass, so one less names the pass that just ran.
  int number = CurrentFrame() - 1;  // the pass that just ran
  if (s.replaying && !s.replay_done && number >= 1 && number <= int(s.replay.frames.size())) {
    const SessionFrame& f = s.replay.frames[size_t(number) - 1];
    if (f.has_loop) {
      s.loop_clock += f.loop_ms;
      OsScripted::SetTimeMicro(int64(s.loop_clock) * 1000);
    }
  }
  int now = system()->GetTime();
  if (s.recording) {
    s.pending.number = number;
    s.pending.dt = dt;
    s.pending.has_loop = true;
    // loop_ms is what the pass took by the clock; a replay adds it to loop_clock so the same
    // difference comes back.
    s.pending.loop_ms = now - previous;
    std::string text;
    AppendSessionFrameText(s.pending, &text);
    // Reset before writing, so the next pass starts empty even when the write fails.
    s.pending = SessionFrame();
    WriteRecording(text);
  }
  return now;
}

bool session_pass_done() {
  SessionState& s = State();
  s.passes++;
  // --frames counts passes, so it also ends a replay early.
  if (FLAGS_frames > 0 && s.passes >= FLAGS_frames) {
    LOG("Ending after %d frames", s.passes);
    return true;
  }
  // The replay ends once the number of frames done reaches the recorded count.
  if (!s.replaying || s.replay_done || system()->GetFrameCount() < int(s.replay.frames.size()))
    return false;
  s.replay_done = true;
  if (!FLAGS_replay_then_play) {
    LOG("Replay finished after %d frames", system()->GetFrameCount());
    return true;
  }
  LOG("Replay finished after %d frames; the real devices take over", system()->GetFrameCount());
  // Removing the hook stops ReplayFrame, and the scripted source then hands over to the devices.
  system()->SetFrameStartHook(nullptr);
  OsScripted::HandOverToDevices();
  return false;
}

void session_end(const std::string& final_state) {
  SessionState& s = State();
  // The listener is removed first, so no callback runs during shutdown.
  Os::SetListener(nullptr);
  // The final state is logged only when some session feature is in use.
  bool active =
      s.recording || s.replaying || FLAGS_frames > 0 || !s.shots.empty() || s.shots_every > 0;
  if (active) LOG("Final state: %s", final_state.c_str());
  if (s.write_final_state) {
    std::string path = s.shots_dir + "/final-state.txt";
    FILE* out = fopen(path.c_str(), "w");
    if (!out || fwrite(final_state.data(), 1, final_state.size(), out) != final_state.size())
      LOG("Can't write %s", path.c_str());
    if (out) fclose(out);
  }
  if (s.file) {
    fclose(s.file);
    s.file = nullptr;
  }
}
