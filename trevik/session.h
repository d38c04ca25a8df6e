// Recording a play session and replaying it frame-exactly, and the flags
// that go with it: --record=FILE, --replay=FILE, --replay-then-play,
// --frames=N, --shots=LIST, --shots-dir=DIR and --headless.
//
// Recording writes what the platform layer hands the game (session_file.h),
// flushed after every frame. A replay makes the platform layer's scripted
// source hand the game the recorded events, window state and frame times,
// with the random generator started from the recorded seed, and no waiting
// for the display: the clock reads the recorded times. The main loop calls
// these functions at fixed points (trevik/core.cpp).
#ifndef TREVIK_SESSION_H
#define TREVIK_SESSION_H

#include <string>

// After the flags are read, before System::Init: checks the session flags
// and reads the session to replay (a bad flag or file ends the program with
// status 2 and one log line), switches the platform layer to the scripted
// source for a replay and to the offscreen driver for --headless.
void session_configure();

// After the window exists and before the scripts boot: hooks into the
// frame, restarts the random generator from the recorded seed (replay) or
// writes the header (recording).
void session_begin();

// The clock sample the main loop starts from (replay: the recorded one).
int session_loop_start();

// The clock sample of a pass, taken after System::Think returned dt: what
// "UI_Loop" gets is this minus previous. Records the frame, or sets the
// clock to the recorded sample.
int session_loop_sample(int dt, int previous);

// After each pass: true when the game is to end now (--frames reached, or
// the replay's last frame done without --replay-then-play).
bool session_pass_done();

// At shutdown, after the scripts handed over their final state: logs it
// ("Final state: ...") and writes it to final-state.txt in the shots
// directory when one was given; closes the recording.
void session_end(const std::string& final_state);

#endif  // TREVIK_SESSION_H
