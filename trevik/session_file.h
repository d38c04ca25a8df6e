// Session files: a recorded run of a game as text, and the reader that
// refuses anything malformed with the number of the offending line.
//
// A session holds what the platform layer handed the game, frame by frame:
// the input events of each frame (its final event too), the window's size,
// position and focus when they changed, joystick changes, the user's request
// to close the window, and the time each frame took, with a header naming the
// engine version, the game, the random generator's seed and the window size.
// The header is a block of the engine's key/value text format; every other
// line is one fact of one frame: a kind, then key=value fields. "#" starts a
// comment, blank lines are skipped. The format is documented in the
// scripting guide ("Recording and replaying a session").
#ifndef TREVIK_SESSION_FILE_H
#define TREVIK_SESSION_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Orbo/Os.h"

struct SessionHeader {
  int format = 1;
  std::string engine;  // the recording engine's version
  std::string game;    // the name of the game's directory
  uint32_t seed = 0;   // the random generator's seed when the game started
  int width = 0;       // the window size the game asked for
  int height = 0;
  int start = 0;  // the clock (ms since start) when the main loop began
};

// One pass of the main loop.
struct SessionFrame {
  int number = 0;  // 1 for the first pass
  int dt = 0;      // ms the clock gave the frame (what the frame step got)
  bool has_loop = false;
  int loop_ms = 0;                   // what "UI_Loop" received
  std::vector<Os::KeyEvent> events;  // the batch without its final event
  bool has_pump = false;
  int pump_time = 0, pump_x = 0, pump_y = 0;  // the final event: time and cursor
  bool has_size = false;
  int width = 0, height = 0;
  bool has_position = false;
  int x = 0, y = 0;
  bool has_focus = false;
  bool in_focus = true, focus_lost = false;
  bool has_joysticks = false;
  bool joysticks_changed = false;
  int joystick_count = 0;
  bool quit = false;  // the user asked to close the window
};

struct Session {
  SessionHeader header;
  std::vector<SessionFrame> frames;  // numbered 1, 2, 3, ... without gaps
};

// Limits the reader holds every file to.
const int kSessionMaxLine = 1024;             // characters per line
const size_t kSessionMaxBytes = 256u << 20;   // whole file
const int kSessionMaxWindow = 8192;           // window width and height
const int kSessionMaxTimeJump = 3600 * 1000;  // ms between successive event times, and per frame

// Reads a session from memory. False with *error = "line N: what is wrong"
// (or a message about the whole file) for anything malformed.
bool ParseSession(const char* data, size_t size, Session* session, std::string* error);
// Reads a file; a file that cannot be read is an error too.
bool ReadSessionFile(const std::string& path, Session* session, std::string* error);

// The header block, with the comment that opens a file.
std::string SessionHeaderText(const SessionHeader& header);
// Appends the lines of one frame.
void AppendSessionFrameText(const SessionFrame& frame, std::string* out);

#endif  // TREVIK_SESSION_FILE_H
